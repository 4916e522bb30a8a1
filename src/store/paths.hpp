// Names and paths in the data folder: the path guard, the file-name guard and the name rules of
// managed files, cloud placeholders and conflict copies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "records/result.hpp"
#include "records/spaces.hpp"
#include "store/file_system.hpp"

namespace tolvik {

inline constexpr std::string_view kSettingsFile = "tolvik-settings.json";
inline constexpr std::string_view kSpacesFile = "tolvik-spaces.json";
inline constexpr std::string_view kFocusFile = "focus-timer.json";
inline constexpr std::string_view kSleepFile = "sleep-data.json";
inline constexpr std::string_view kBackupRoot = ".tolvik-backups";

// Refuses relative paths, ".." components and paths that pass through a link. Missing trailing
// components are allowed: the path may be about to be created.
Status check_safe_path(FileSystem& fs, const Path& path);

// The folder's own path, taken once when it is chosen or opened: every link on the way resolved
// (a home may live behind one), and the last components that do not exist yet kept as written.
// Relative paths and ".." are refused as check_safe_path refuses them; links inside the folder
// are still refused by check_safe_path.
Result<Path> resolve_folder(FileSystem& fs, const Path& folder);

// The path without its "." components and its trailing separator: how folders are compared,
// component by component.
Path folder_components(const Path& path);
bool same_folder(const Path& a, const Path& b);

// One plain, non-empty path component, else "Unsafe file name".
Status check_file_name(std::string_view name);

// A raw name as a listing of a folder gives it: any one component this system allows (no "/",
// no NUL, not "." or ".."), so that an odd name found in the folder is read like any other.
// Names built from a request pass check_file_name instead.
Status check_listed_name(std::string_view name);

// "daily-log-{}.json" filled with a habit log id.
std::string daily_log_file_name(std::string_view log_id);

// The daily-log file names of the spaces, in their order.
std::vector<std::string> space_log_file_names(const SpacesFile& spaces);

bool is_managed_file_name(std::string_view name);

// The managed name a conflict copy belongs to, or none when the name is no copy.
std::optional<std::string> conflict_canonical_name(std::string_view name);

// A managed or conflict copy name, also in its placeholder form.
bool is_data_file_name(std::string_view name);

// The name a cloud placeholder ".{}.icloud" stands for, or none.
std::optional<std::string> placeholder_inner_name(std::string_view name);

// ".{}.icloud" filled with the name.
std::string placeholder_name(std::string_view name);

// The name as UTF-8 text for display, invalid sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tolvik
