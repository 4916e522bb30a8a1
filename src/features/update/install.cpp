#include "features/update/install.hpp"

#include <algorithm>
#include <iostream>

namespace tolvik {
namespace {

Failure not_replaceable(const Path& executable, const std::string& reason) {
  return fail("Cannot install the update: " + executable.string() +
              " cannot be replaced by your user (an install for the whole system is updated "
              "by its package manager). " +
              reason);
}

std::string staged_prefix(const Path& executable) {
  return "." + executable.filename().string() + ".update-";
}

bool is_staged_package(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  name.remove_prefix(prefix.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void remove_stale_packages(FileSystem& fs, const Path& executable) {
  const auto entries = fs.list_folder(executable.parent_path());
  if (!entries) return;
  const std::string prefix = staged_prefix(executable);
  for (const DirEntry& entry : *entries) {
    if (entry.kind != EntryKind::regular || !is_staged_package(entry.raw_name, prefix)) continue;
    const Path staged = executable.parent_path() / entry.raw_name;
    const auto lock = fs.try_lock_file(staged);
    // Removed while locked, as its owner would: no install can take it up meanwhile.
    if (lock && *lock) (void)fs.remove_file(staged);
  }
}

Result<std::unique_ptr<PackageInstall>> PackageInstall::begin(FileSystem& fs,
                                                              const Path& executable) {
  const auto status = fs.file_status(executable);
  if (!status) return status.failure();
  if (status->kind != EntryKind::regular)
    return fail("Cannot install the update: " + executable.string() + " is not a regular file.");
  remove_stale_packages(fs, executable);
  Path staged =
      executable.parent_path() / (staged_prefix(executable) + std::to_string(fs.process_id()));
  auto file = fs.create_new_file(staged, status->permissions);
  if (!file) return not_replaceable(executable, file.error());
  return std::unique_ptr<PackageInstall>(
      new PackageInstall(fs, executable, std::move(staged), std::move(*file)));
}

PackageInstall::~PackageInstall() {
  if (!installed_) (void)fs_.remove_file(staged_);
}

Status PackageInstall::write(std::string_view piece) {
  if (auto written = file_->write(piece); !written)
    return not_replaceable(executable_, written.error());
  return {};
}

Status PackageInstall::finish(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (auto flushed = file_->close(); !flushed) return not_replaceable(executable_, flushed.error());
  MinisignHasher hasher;
  if (auto read = fs_.read_file_pieces(staged_,
                                       [&hasher](std::string_view piece) {
                                         hasher.update(piece);
                                         return Status();
                                       });
      !read)
    return fail("Cannot install the update: its staged file could not be read back. " +
                read.error());
  if (auto verified = verify_minisign_digest(key, signature, hasher.finish()); !verified)
    return verified;

  if (auto renamed = fs_.rename(staged_, executable_); !renamed.status)
    return not_replaceable(executable_, renamed.status.error());
  installed_ = true;
  // The new program is in place and runs at the next start; only a power cut could still undo
  // the rename.
  if (auto synced = fs_.sync_folder(executable_.parent_path()); !synced)
    std::cerr << "Tolvik: the update is installed, but its folder could not be flushed: "
              << synced.error() << std::endl;
  return {};
}

}  // namespace tolvik
