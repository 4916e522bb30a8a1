// Showing a file or folder selected in the desktop's file manager.
#pragma once

#include "store/file_system.hpp"

namespace tolvik::linux_desktop {

// Asks the file manager (org.freedesktop.FileManager1.ShowItems) to open the item's folder with
// the item selected; where no file manager offers that, the item itself is opened with xdg-open.
// Returns at once; failures are ignored. Needs the GUI thread's main loop running.
void show_item_in_file_manager(const Path& item);

}  // namespace tolvik::linux_desktop
