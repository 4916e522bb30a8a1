// Where this program keeps its per-application data on this machine.
#pragma once

#include <string_view>

#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

inline constexpr std::string_view kAppIdentifier = "app.tolvik.desktop";

// $XDG_DATA_HOME (when absolute), else $HOME/.local/share, joined with the identifier.
Result<Path> app_data_directory();

}  // namespace tolvik
