// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), as
// Wayland sessions offer them: one portal session per registered shortcut text.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/linux/desktop_shortcuts.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace tolvik::linux_desktop {

class PortalGlobalShortcuts : public DesktopShortcuts {
 public:
  PortalGlobalShortcuts();
  ~PortalGlobalShortcuts() override;

  void set_handler(std::function<void()> on_press) override;
  void set_appeared_handler(std::function<void()> on_appeared) override;
  // Blocks until the portal answers, which may ask the user first. The wait runs a main context
  // of its own, so it works on any thread.
  Status register_shortcut(std::string_view accelerator) override;
  Status unregister_shortcut(std::string_view accelerator) override;
  bool is_registered(std::string_view accelerator) const override;
  bool offered() const override;

  // What the desktop's portal offers, as its last answer told.
  enum class Facility { unknown, offered, absent };

 private:
  static void on_activated(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant* parameters, void* data);
  static void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, void* data);
  Result<std::string> bind(const std::string& accelerator, const std::string& trigger);
  // Records what the portal offers; when it offered no shortcuts, the next portal that comes
  // is reported.
  void answered(unsigned appearances_before, Facility facility);

  GDBusConnection* bus_ = nullptr;
  unsigned activated_subscription_ = 0;
  unsigned owner_subscription_ = 0;
  std::atomic<unsigned> next_token_ = 0;
  mutable std::mutex lock_;
  std::map<std::string, std::string, std::less<>> sessions_;  // text → portal session
  std::function<void()> on_press_;
  std::function<void()> on_appeared_;
  Facility facility_ = Facility::unknown;
  unsigned appearances_ = 0;  // portals that came on the bus
  bool missed_ = false;
};

}  // namespace tolvik::linux_desktop
