// TempFolder: a fresh folder for one test, removed afterwards, with small file helpers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/file_system.hpp"

namespace tolvik::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const Path& path() const { return path_; }
  Path operator/(const std::string& name) const { return path_ / name; }

 private:
  Path path_;
};

// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME into a temporary folder while it lives.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  const Path& home() const { return folder_.path(); }
  Path data_home() const { return folder_ / "data"; }

 private:
  TempFolder folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void write_text(const Path& path, const std::string& text);
std::optional<std::string> read_text(const Path& path);
// Names in a folder, sorted; none when the folder is missing.
std::vector<std::string> folder_names(const Path& folder);

}  // namespace tolvik::testing
