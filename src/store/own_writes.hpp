// OwnWrites: what this program's own change requests last wrote into each data file, so that a
// folder watcher can tell those writes from another writer's.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "store/file_system.hpp"

namespace tolvik {

class OwnWrites {
 public:
  // Called before the text takes the file's name.
  void record(const Path& file, std::string text);
  // Whether the file holds exactly what this program last wrote there. A file found holding
  // anything else is forgotten: another writer was there, and even a return to the same bytes
  // is then that writer's change.
  bool holds(FileSystem& fs, const Path& file);

 private:
  std::mutex mutex_;
  std::map<Path, std::string> texts_;
};

}  // namespace tolvik
