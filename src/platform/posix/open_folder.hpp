// Showing a folder in the desktop's file manager.
#pragma once

#include <string>
#include <vector>

#include "store/file_system.hpp"

namespace tolvik {

// Starts `program` (looked up in PATH) with the arguments as given, never through a shell, and
// reaps it in the background; false when it could not be started.
bool start_detached(const std::string& program, const std::vector<std::string>& arguments);
// The same, answering 0 or the error number of a failed start.
int spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

// Opens the folder with xdg-open; a failure to start it is ignored.
void show_in_file_manager(const Path& folder);

}  // namespace tolvik
