// The history export: the records of the data folder copied into a new dated folder beside the
// user's downloads, as one JSON document or four CSV files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <date/date.h>

#include "records/focus_data.hpp"
#include "records/interface.hpp"
#include "records/result.hpp"
#include "store/data_store.hpp"
#include "store/store_env.hpp"

namespace tolvik {

inline constexpr std::string_view kNoHomeFolder = "Could not find your home folder.";

// Opens a folder in the desktop's file manager without waiting; a failure to start is ignored.
using ShowFolder = std::function<void(const Path& folder)>;

// The desktop's download folder for a home folder; none where the desktop names none.
using FindDownloads = std::function<std::optional<Path>(const Path& home)>;

struct ExportEnv {
  FileSystem& fs;
  const LocalZone& zone;
  NowMs now_ms;
  ShowFolder show_folder;
  FindDownloads find_downloads;  // empty: the home folder's "Downloads"
};

// The home folder: HOME, else USERPROFILE, an empty value counting as unset.
Result<Path> home_folder();

// Double quotes around a field holding a double quote, comma, CR or LF; quotes inside doubled.
std::string quote_csv_field(std::string_view field);
// User text that a spreadsheet would read as a formula gets a leading apostrophe.
std::string guard_csv_text(std::string_view text);
// One line: the fields through `quote_csv_field`, joined with ",", ended by CR LF.
std::string format_csv_row(std::span<const std::string> fields);
std::string format_csv_header(std::span<const std::string_view> columns);

// The sessions by their start instant (the key read as a decimal number; 0 when it is not one),
// in the map's key order.
std::vector<std::pair<std::int64_t, const FocusSession*>> collect_export_sessions(
    const FocusData& focus);

// Builds the file set, creates "Tolvik export {today}" (or the first free " (n)") in the base
// folder and writes the files into it; a failed write removes what this export wrote. A day
// whose names are all taken is refused with the base folder's name as the user knows it.
Result<Path> write_export_folder(FileSystem& fs, const Snapshot& folder, bool json,
                                 const Path& base, date::local_days today, std::int64_t now_ms,
                                 std::string_view base_name = "Downloads");

// Refuses a folder with problems, writes into the download folder (else the home folder) and
// shows the new folder; answers its path as text.
Result<std::string> export_history_files(const ExportEnv& env, const Snapshot& folder, bool json);

// The export command's job: the folder as scanned, exported.
Result<std::string> run_export_history_job(DataStore& store, bool json, ShowFolder show_folder,
                                           FindDownloads find_downloads);

}  // namespace tolvik
