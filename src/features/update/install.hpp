// Installing a downloaded program file over the running one: staged beside it as it arrives,
// checked from the disk against its signature, and only then renamed over it.
#pragma once

#include <memory>
#include <string_view>

#include "features/update/minisign.hpp"
#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

// Removes staged packages (".{name}.update-{pid}") that installs cut short left beside
// `executable`; a running install holds its file's lock and keeps it.
void remove_stale_packages(FileSystem& fs, const Path& executable);

class PackageInstall {
 public:
  // Stages an empty file with the executable's permission bits; a target the user may not
  // replace is named in the error.
  static Result<std::unique_ptr<PackageInstall>> begin(FileSystem& fs, const Path& executable);
  PackageInstall(const PackageInstall&) = delete;
  PackageInstall& operator=(const PackageInstall&) = delete;
  // Removes the staged file unless it was installed.
  ~PackageInstall();

  Status write(std::string_view piece);
  // Flushes the staged file, checks what is on the disk against `signature` and renames it over
  // the executable. Nothing is changed on any failure.
  Status finish(const MinisignPublicKey& key, const MinisignSignature& signature);

 private:
  PackageInstall(FileSystem& fs, Path executable, Path staged, std::unique_ptr<FileWriter> file)
      : fs_(fs),
        executable_(std::move(executable)),
        staged_(std::move(staged)),
        file_(std::move(file)) {}

  FileSystem& fs_;
  Path executable_;
  Path staged_;
  std::unique_ptr<FileWriter> file_;  // holds the staged file's lock while it lives
  bool installed_ = false;
};

}  // namespace tolvik
