// Watching the data folder's direct entries with inotify.
#pragma once

#include "runtime/runtime_loop.hpp"

namespace tolvik::linux_desktop {

// The callback runs on a thread of the watch; the folder's removal or move ends the watch with an
// error event.
Result<std::unique_ptr<FolderWatch>> watch_folder_with_inotify(const Path& folder,
                                                               FolderCallback callback);

}  // namespace tolvik::linux_desktop
