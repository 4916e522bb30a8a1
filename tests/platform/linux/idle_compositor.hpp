// A Wayland compositor for tests: a seat and, when asked, the idle notifier
// (ext-idle-notify-v1) on a socket in XDG_RUNTIME_DIR; the test says when the seat goes idle and
// when it comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvik::testing {

class IdleCompositor {
 public:
  explicit IdleCompositor(bool offer_idle_notifier);
  ~IdleCompositor();

  // The name for WAYLAND_DISPLAY.
  const std::string& socket() const;
  // The timeouts of the idle notifications that clients hold, oldest first.
  std::vector<std::uint32_t> notifications();
  // Sent to every notification that clients hold.
  void send_idled();
  void send_resumed();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvik::testing
