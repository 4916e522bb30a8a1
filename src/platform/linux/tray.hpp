// The tray icon as a desktop indicator: a GTK menu built from the runtime's items and the title
// shown as the indicator's label. Indicators report no clicks on the icon itself: the menu's
// "open" item, and the middle click through it, show the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "records/result.hpp"
#include "runtime/app.hpp"

namespace tolvik::linux_desktop {

// Runs on the GUI thread with the id of the chosen item.
using TrayMenuHandler = std::function<void(const std::string& id)>;

struct TraySetup {
  std::string id;
  std::string title;
  std::string tooltip;
  std::string icon_dir;   // where the icon's image lies; empty: none
  std::string icon_name;  // the image's name in that folder
  TrayMenuHandler on_item;
};

// Call on the GUI thread; the icon's methods may be called from any thread.
Result<std::unique_ptr<TrayIcon>> create_indicator_tray(TraySetup setup);

}  // namespace tolvik::linux_desktop
