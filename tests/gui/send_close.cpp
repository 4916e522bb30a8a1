// Test helper: asks an X11 window to close the way a window manager does (WM_DELETE_WINDOW).
//   tolvik_send_close <window id> [--expect-minimise]
// With --expect-minimise it then waits (up to 30 s) for the window's request to be minimised,
// which a window manager would carry out, and fails when none comes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool minimise_requested(Display* display, ::Window window) {
  const Atom change_state = XInternAtom(display, "WM_CHANGE_STATE", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.window == window &&
          event.xclient.message_type == change_state && event.xclient.data.l[0] == IconicState) {
        return true;
      }
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ConnectionNumber(display), &readable);
    timeval wait{0, 100000};
    select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool expect_minimise = argc == 3 && std::strcmp(argv[2], "--expect-minimise") == 0;
  if (argc != 2 && !expect_minimise) {
    std::fprintf(stderr, "usage: tolvik_send_close <window id> [--expect-minimise]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const auto window = static_cast<::Window>(std::strtoul(argv[1], nullptr, 0));
  // A client minimises itself through a message to the root window; listening from before the
  // close, this helper sees it as a window manager would.
  if (expect_minimise) XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  int status = 0;
  if (expect_minimise && !minimise_requested(display, window)) {
    std::fprintf(stderr, "the window did not ask to be minimised\n");
    status = 1;
  }
  XCloseDisplay(display);
  return status;
}
