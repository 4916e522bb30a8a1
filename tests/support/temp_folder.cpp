/*
 * Creates a uniquely named folder under the system temporary folder with mkdtemp and removes it
 * recursively on destruction, ignoring errors. TestHome points HOME and two XDG variables into
 * such a folder and, when it ends, restores each earlier value or unsets the variable.
 */
#include "support/temp_folder.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvik::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvik-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TestHome::TestHome() {
  // folder_ is constructed before this body runs, so its path already exists here.
  const std::vector<std::pair<std::string, Path>> values = {
      {"HOME", folder_.path()},
      {"XDG_DATA_HOME", data_home()},
      {"XDG_CONFIG_HOME", folder_ / "config"}};
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name.c_str());
    // The earlier value, or its absence, is saved before it is overwritten, so the destructor can
    // undo it exactly.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

TestHome::~TestHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void write_text(const Path& path, const std::string& text) {
  // Truncates any existing file and throws when the stream has failed after writing.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> read_text(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  // Gives nullopt when the file cannot be opened.
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> folder_names(const Path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code form yields an empty list for a missing folder instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tolvik::testing
