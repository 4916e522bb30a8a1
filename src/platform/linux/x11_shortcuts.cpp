/*
 * Registers global shortcuts as key grabs on the X root window and sends each matching key press
 * to one handler. Every public call moves to the GUI thread through call_on_gui, and grabs_ is
 * read and changed only there. grab parses the accelerator text into a keycode and a modifier
 * mask, then either joins a grab already held for those keys or grabs four lock variants. The
 * first successful grab installs a GDK root-window filter that feeds handle_key_press.
 * Unregistering drops one text and releases the X grab only when no text is left; the destructor
 * releases every grab and the filter.
 */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status  // Xlib's macro; ours is a type

#include "platform/linux/x11_shortcuts.hpp"

#include <algorithm>
#include <array>

#include "features/shortcuts/accelerator.hpp"
#include "platform/linux/gui_thread.hpp"
#include "platform/linux/key_names.hpp"

namespace tolvik::linux_desktop {
namespace {

// NumLock (Mod2) and CapsLock (Lock) must not stop a shortcut from firing.
constexpr std::array<unsigned, 4> kLockVariants{0, Mod2Mask, LockMask, Mod2Mask | LockMask};

// Looks the key up through keysym_name; an unknown code gives NoSymbol, which grab then rejects.
KeySym keysym_of(const std::string& code) {
  const auto name = keysym_name(code);
  return name ? XStringToKeysym(name->c_str()) : NoSymbol;
}

// Alt maps to Mod1 and Super to Mod4; any other accelerator bit is dropped.
unsigned x11_modifiers(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & Accelerator::kShift) mask |= ShiftMask;
  if (modifiers & Accelerator::kControl) mask |= ControlMask;
  if (modifiers & Accelerator::kAlt) mask |= Mod1Mask;
  if (modifiers & Accelerator::kSuper) mask |= Mod4Mask;
  return mask;
}

// Null on a non-X GDK backend, which makes grab fail and makes ungrab do nothing.
Display* x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

// Runs for every X event on the root window and looks only at key presses. A press that matches a
// grab is removed, so GTK does not handle it as well.
GdkFilterReturn filter_key_press(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
  auto* self = static_cast<X11GlobalShortcuts*>(data);
  return self->handle_key_press(event->xkey.keycode, event->xkey.state) ? GDK_FILTER_REMOVE
                                                                        : GDK_FILTER_CONTINUE;
}

// The grab that a text was registered for.
template <class Grabs>
auto find_text(Grabs& grabs, std::string_view text) {
  // A linear scan, because grabs_ is keyed by keys, not text; returns end() when no grab holds
  // this exact text.
  return std::find_if(grabs.begin(), grabs.end(),
                      [&](const auto& held) { return held.second.count(std::string(text)) > 0; });
}

}  // namespace

X11GlobalShortcuts::X11GlobalShortcuts() = default;

X11GlobalShortcuts::~X11GlobalShortcuts() {
  // Done on the GUI thread, where grabs_ and the filter are handled everywhere else.
  call_on_gui([this] {
    for (const auto& [grab, texts] : grabs_) ungrab(grab);
    if (filter_installed_) {
      gdk_window_remove_filter(gdk_get_default_root_window(), filter_key_press, this);
    }
  });
}

bool X11GlobalShortcuts::handle_key_press(unsigned keycode, unsigned state) {
  // Drops Lock, Mod2 and button bits. Example: Control+F with NumLock on arrives as Mod2|Control
  // and still matches the grab stored with Control alone.
  const unsigned relevant = state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
  if (!grabs_.count(Grab{keycode, relevant})) return false;
  if (on_press_) on_press_();
  return true;
}

Status X11GlobalShortcuts::grab(const std::string& accelerator) {
  const auto parsed = parse_accelerator(accelerator);
  if (!parsed) return parsed.failure();
  Display* display = x11_display();
  if (!display) return fail("Global shortcuts need an X11 display");
  const KeySym keysym = keysym_of(parsed->key);
  // XKeysymToKeycode gives 0 when no key in the current keymap has this keysym, so one check
  // covers that case and NoSymbol.
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (keycode == 0) return fail("The key " + parsed->key + " is not on this keyboard");

  const Grab grab{keycode, x11_modifiers(parsed->modifiers)};
  // Another spelling of the same keys, such as "ctrl+shift+f" after "Ctrl+Shift+F", only adds its
  // text, and X is not asked again.
  if (const auto held = grabs_.find(grab); held != grabs_.end()) {
    held->second.insert(accelerator);
    return {};
  }
  GdkDisplay* gdk_display = gdk_display_get_default();
  const ::Window root = DefaultRootWindow(display);
  // X reports errors later, not from each call; the trap collects any raised by the four XGrabKey
  // calls, and the pop waits for them before the check.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned variant : kLockVariants) {
    XGrabKey(display, keycode, grab.modifiers | variant, root, True, GrabModeAsync, GrabModeAsync);
  }
  const int error = gdk_x11_display_error_trap_pop(gdk_display);
  if (error != 0) {
    // Some variants may have been grabbed before one failed; ungrab releases all four and ignores
    // errors for the ones that were never held.
    ungrab(grab);
    return fail(error == BadAccess ? "The shortcut " + accelerator + " is taken by another program"
                                   : "The shortcut " + accelerator + " could not be registered");
  }
  // One filter serves every grab. It stays installed until destruction, even after all grabs are
  // removed.
  if (!filter_installed_) {
    gdk_window_add_filter(gdk_get_default_root_window(), filter_key_press, this);
    filter_installed_ = true;
  }
  grabs_[grab].insert(accelerator);
  return {};
}

void X11GlobalShortcuts::ungrab(const Grab& grab) {
  Display* display = x11_display();
  if (!display) return;
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned variant : kLockVariants) {
    XUngrabKey(display, grab.keycode, grab.modifiers | variant, DefaultRootWindow(display));
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  // Sent now, so that another program may take the keys at once.
  XFlush(display);
}

Status X11GlobalShortcuts::register_shortcut(std::string_view accelerator) {
  // The lambda captures by reference, so this relies on call_on_gui running it before returning,
  // as the Status it hands back shows.
  return call_on_gui([&] { return grab(std::string(accelerator)); });
}

Status X11GlobalShortcuts::unregister_shortcut(std::string_view accelerator) {
  return call_on_gui([&]() -> Status {
    const auto it = find_text(grabs_, accelerator);
    if (it == grabs_.end())
      return fail("The shortcut " + std::string(accelerator) + " is not registered");
    it->second.erase(std::string(accelerator));
    // The X grab goes only with the last text that named these keys.
    if (it->second.empty()) {
      ungrab(it->first);
      grabs_.erase(it);
    }
    return {};
  });
}

bool X11GlobalShortcuts::is_registered(std::string_view accelerator) const {
  return call_on_gui([&] { return find_text(grabs_, accelerator) != grabs_.end(); });
}

}  // namespace tolvik::linux_desktop
