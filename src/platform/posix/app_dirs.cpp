/*
 * Finds per-user locations by the XDG rules: the data folder for kAppIdentifier and the download
 * folder named in user-dirs.dirs. xdg_download_folder only finds and reads the file.
 * parse_download_folder scans its text line by line and keeps the last valid XDG_DOWNLOAD_DIR.
 */
#include "platform/posix/app_dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tolvik {

Result<Path> app_data_directory() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // A relative value is to be ignored, as if unset.
  if (data_home != nullptr && Path(data_home).is_absolute()) {
    return Path(data_home) / std::string(kAppIdentifier);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("HOME is not set");
  return Path(home) / ".local" / "share" / std::string(kAppIdentifier);
}

std::optional<Path> parse_download_folder(std::string_view user_dirs, const Path& home) {
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
  constexpr std::string_view kBlanks = " \t";
  const auto skip_blanks = [&](std::string_view text) {
    const std::size_t start = text.find_first_not_of(kBlanks);
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
  };
  std::optional<Path> folder;
  // A later valid line replaces an earlier one; malformed lines are skipped, not treated as
  // errors.
  while (!user_dirs.empty()) {
    const std::size_t end = user_dirs.find('\n');
    std::string_view line = user_dirs.substr(0, end);
    // A last line without a newline is still read.
    user_dirs = end == std::string_view::npos ? std::string_view() : user_dirs.substr(end + 1);

    line = skip_blanks(line);
    // A longer key such as XDG_DOWNLOAD_DIRX also passes this test, but then fails the '=' check
    // below.
    if (!line.starts_with(kKey)) continue;
    line = skip_blanks(line.substr(kKey.size()));
    if (!line.starts_with('=')) continue;
    line = skip_blanks(line.substr(1));
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);
    // Only a value that starts with $HOME or with / is accepted; "Downloads" on its own is
    // skipped.
    const bool under_home = line.starts_with("$HOME");
    if (under_home) {
      line.remove_prefix(5);
    } else if (!line.starts_with('/')) {
      continue;
    }
    // Up to the last quote of the line, as GLib reads it.
    const std::size_t quote = line.rfind('"');
    if (quote == std::string_view::npos) continue;
    std::string_view value = line.substr(0, quote);
    // Example: "$HOME/Downloads/" gives "/Downloads" here, then "Downloads" once the leading
    // slashes are stripped, so the result is home/Downloads.
    if (value.ends_with('/')) value.remove_suffix(1);
    if (under_home) {
      while (value.starts_with('/')) value.remove_prefix(1);
      // A value of just "$HOME" or "$HOME/" leaves nothing, which gives home itself; the check
      // below turns that into none.
      folder = value.empty() ? home : home / std::string(value);
    } else {
      folder = Path(std::string(value));
    }
  }
  // A folder set to the home folder itself is one the user turned off.
  if (folder && (*folder / "").lexically_normal() == (home / "").lexically_normal()) {
    return std::nullopt;
  }
  return folder;
}

std::optional<Path> xdg_download_folder(const Path& home) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as if unset.
  const Path config = config_home != nullptr && Path(config_home).is_absolute() ? Path(config_home)
                                                                                : home / ".config";
  std::ifstream file(config / "user-dirs.dirs", std::ios::binary);
  // A missing or unreadable file gives none rather than an error.
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return parse_download_folder(text.str(), home);
}

}  // namespace tolvik
