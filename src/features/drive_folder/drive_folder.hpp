// Proposing a data folder inside the local folder of Google Drive for desktop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

inline constexpr std::string_view kDriveDownloadAddress = "https://www.google.com/drive/download/";

// The candidate folders in the order they are tried: "{letter}:\My Drive" for G, then D to Z
// without G, then three folders in the home folder.
std::vector<std::string> list_drive_folder_candidates(const std::string& home);

// Finds the first candidate that is a folder, creates "Tolvik" in it and answers its path.
// Candidates that are not absolute paths here (the drive letters off Windows) are skipped.
Result<std::string> run_google_drive_folder_job(FileSystem& fs);

}  // namespace tolvik
