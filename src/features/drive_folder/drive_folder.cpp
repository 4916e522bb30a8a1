/*
 * Finds a local Google Drive folder and prepares a "Tolvik" data folder inside it.
 * list_drive_folder_candidates builds the ordered guesses: drive letters first, then three paths
 * in the home folder. run_google_drive_folder_job takes the first guess that exists as a
 * directory. It then resolves and checks the "Tolvik" subfolder, creates it and answers its path
 * as UTF-8 text. When nothing is found, the failure text depends on the platform the program was
 * built for.
 */
#include "features/drive_folder/drive_folder.hpp"

#include <system_error>

#include "features/export/history_export.hpp"
#include "store/paths.hpp"

namespace tolvik {

namespace {

// The text is chosen at compile time. Windows and macOS builds point to the download address;
// other builds explain how to go on with a typed folder instead.
std::string drive_not_found_text() {
#if defined(_WIN32) || defined(__APPLE__)
  return "Google Drive for desktop was not found. Install it from " +
         std::string(kDriveDownloadAddress) + ", sign in, then try again, or type the folder path.";
#else
  // There is nothing to install here: the text says how to go on without it.
  return "This computer has no Google Drive folder: Google Drive for desktop does not run on "
         "Linux. To share your data, type the path of a folder that a sync program keeps in step "
         "with your other computers, then save. A \u201CGoogle Drive\u201D or \u201CMy "
         "Drive\u201D folder in your home folder is found by this button.";
#endif
}

}  // namespace

std::vector<std::string> list_drive_folder_candidates(const std::string& home) {
  std::vector<std::string> candidates;
  const auto drive = [&](char letter) {
    candidates.push_back(std::string(1, letter) + ":\\My Drive");
  };
  drive('G');
  // Covers D through Z. G was added first, so skipping it here keeps the list free of duplicates;
  // A to C are not tried.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if (letter != 'G') drive(letter);
  }
  const Path home_path(home);
  candidates.push_back((home_path / "My Drive").string());
  candidates.push_back((home_path / "Google Drive" / "My Drive").string());
  candidates.push_back((home_path / "Google Drive").string());
  return candidates;
}

Result<std::string> run_google_drive_folder_job(FileSystem& fs) {
  Result<Path> home = home_folder();
  if (!home) return home.failure();
  std::optional<Path> found;
  for (const std::string& candidate : list_drive_folder_candidates(home->string())) {
    const Path path(candidate);
    // A relative candidate would be looked up in the working folder.
    if (!path.is_absolute()) continue;
    std::error_code error;
    // The error_code overload keeps a missing or unreadable candidate from throwing; such a
    // candidate just counts as not a folder.
    if (std::filesystem::is_directory(path, error)) {
      found = path;
      break;
    }
  }
  if (!found) return fail(drive_not_found_text());
  // Resolving and check_safe_path both run before create_folders, so a refused path is never
  // created.
  const Result<Path> folder = resolve_folder(fs, *found / "Tolvik");
  if (!folder) return folder.failure();
  if (Status safe = check_safe_path(fs, *folder); !safe) return safe.failure();
  if (Status created = fs.create_folders(*folder); !created) {
    return fail("Could not create " + lossy_utf8(folder->string()) + ": " + created.error());
  }
  return lossy_utf8(folder->string());
}

}  // namespace tolvik
