// Where this program keeps its per-application data on this machine.
#pragma once

#include <optional>
#include <string_view>

#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

inline constexpr std::string_view kAppIdentifier = "app.tolvik.desktop";

// $XDG_DATA_HOME (when absolute), else $HOME/.local/share, joined with the identifier.
Result<Path> app_data_directory();

// The download folder that xdg-user-dirs names in $XDG_CONFIG_HOME/user-dirs.dirs (else
// ~/.config/user-dirs.dirs), read as GLib reads the user's special folders; none when the file or
// its XDG_DOWNLOAD_DIR line is missing, or when that names the home folder itself.
std::optional<Path> xdg_download_folder(const Path& home);
// The XDG_DOWNLOAD_DIR of one user-dirs.dirs text, "$HOME" standing for `home`.
std::optional<Path> parse_download_folder(std::string_view user_dirs, const Path& home);

}  // namespace tolvik
