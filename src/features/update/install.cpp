/*
 * Installs a downloaded update by staging it in a hidden file beside the executable, checking its
 * signature, and renaming it over the executable. PackageInstall::begin removes stale staged files
 * and creates a new one named after this process. write appends pieces, and finish closes the
 * file, reads it back through the signature hasher, and only then renames it. The destructor
 * removes the staged file unless finish put it in place. Failures are worded for the user by
 * matching the system's error texts.
 */
#include "features/update/install.hpp"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <iostream>
#include <system_error>

namespace tolvik {
namespace {

// The file system's failures are the system's texts for its error numbers.
bool says(const std::string& reason, std::initializer_list<int> codes) {
  return std::any_of(codes.begin(), codes.end(), [&reason](int code) {
    // Matching is by text, so a cause is recognised only when the reason is exactly the system's
    // message for that code.
    return reason == std::system_category().message(code);
  });
}

bool refused_to_user(const std::string& reason) {
  // Permission and read-only errors all mean the user cannot write where the executable lives.
  return says(reason, {EACCES, EPERM, EROFS});
}

Failure not_replaceable(const Path& executable, const std::string& reason) {
  return fail("Cannot install the update: " + executable.string() +
              " cannot be replaced by your user (an install for the whole system is updated "
              "by its package manager). " +
              reason);
}

// A failure while the package is staged beside the executable, worded by its cause.
Failure not_staged(const Path& executable, const std::string& reason) {
  if (refused_to_user(reason)) return not_replaceable(executable, reason);
  if (says(reason, {ENOSPC, EDQUOT}))
    return fail("Cannot install the update: there is no room for it beside " + executable.string() +
                ". " + reason);
  return fail("Cannot install the update: it could not be written beside " + executable.string() +
              ". " + reason);
}

std::string staged_prefix(const Path& executable) {
  // For an executable named tolvik the prefix is ".tolvik.update-", and a staged file adds a
  // process id to it.
  return "." + executable.filename().string() + ".update-";
}

bool is_staged_package(std::string_view name, std::string_view prefix) {
  // The prefix alone is not a package, and the rest must be all digits, so other files that share
  // the prefix are left alone.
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
    // Only regular files with a matching name are considered; a folder with such a name is left.
    if (entry.kind != EntryKind::regular || !is_staged_package(entry.raw_name, prefix)) continue;
    const Path staged = executable.parent_path() / entry.raw_name;
    // A package whose lock cannot be taken, as while another running install holds it, is skipped.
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
  // The name includes the process id, so two running copies stage to different files.
  Path staged =
      executable.parent_path() / (staged_prefix(executable) + std::to_string(fs.process_id()));
  // The file is created with the executable's permissions, so the file renamed into place carries
  // them.
  auto file = fs.create_new_file(staged, status->permissions);
  // A name that is already taken is reported on its own, since it is neither a lack of room nor of
  // rights.
  if (!file && says(file.error(), {EEXIST}))
    return fail("Cannot install the update: the name it is staged under, " + staged.string() +
                ", is already taken. " + file.error());
  if (!file) return not_staged(executable, file.error());
  return std::unique_ptr<PackageInstall>(
      new PackageInstall(fs, executable, std::move(staged), std::move(*file)));
}

PackageInstall::~PackageInstall() {
  // This also runs after a failed signature check or rename, so an unverified package does not
  // stay on disk.
  if (!installed_) (void)fs_.remove_file(staged_);
}

Status PackageInstall::write(std::string_view piece) {
  if (auto written = file_->write(piece); !written) return not_staged(executable_, written.error());
  return {};
}

Status PackageInstall::finish(const MinisignPublicKey& key, const MinisignSignature& signature) {
  // The file is closed first so that the bytes read back are all the ones written; a failed close
  // is treated as a failed write.
  if (auto flushed = file_->close(); !flushed) return not_staged(executable_, flushed.error());
  MinisignHasher hasher;
  // The signature is checked against what is on disk rather than what was passed to write, so a
  // short or altered file fails.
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

  // The package replaces the executable by a rename, with no separate delete of the old file.
  if (auto renamed = fs_.rename(staged_, executable_); !renamed.status) {
    const std::string& reason = renamed.status.error();
    // Either sign of a refusal gets the wording that points to the package manager.
    if (renamed.access_denied || refused_to_user(reason))
      return not_replaceable(executable_, reason);
    return fail("Cannot install the update: it could not be put in place of " +
                executable_.string() + ". " + reason);
  }
  // From here on the destructor removes nothing, because the staged name now belongs to the
  // executable.
  installed_ = true;
  // The new program is in place and runs at the next start; only a power cut could still undo
  // the rename.
  if (auto synced = fs_.sync_folder(executable_.parent_path()); !synced)
    std::cerr << "Tolvik: the update is installed, but its folder could not be flushed: "
              << synced.error() << std::endl;
  // A failed folder flush is only logged; the update already counts as installed.
  return {};
}

}  // namespace tolvik
