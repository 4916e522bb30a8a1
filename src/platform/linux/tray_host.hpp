// Whether a tray host is on the session bus: without one the tray icon is never seen.
#pragma once

namespace tolvik::linux_desktop {

// Follows the owner of org.kde.StatusNotifierWatcher. Made and read on the GUI thread.
class TrayHostWatch {
 public:
  TrayHostWatch();
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  // False until the bus has answered, so an early close keeps the window within reach.
  bool present() const { return present_; }

 private:
  unsigned watch_ = 0;
  bool present_ = false;
};

}  // namespace tolvik::linux_desktop
