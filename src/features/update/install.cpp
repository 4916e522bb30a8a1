#include "features/update/install.hpp"

#include <span>

namespace tolvik {
namespace {

Failure not_replaceable(const Path& executable, const std::string& reason) {
  return fail("Cannot install the update: " + executable.string() +
              " cannot be replaced by your user (an install for the whole system is updated "
              "by its package manager). " +
              reason);
}

}  // namespace

Status install_package(FileSystem& fs, const Path& executable, const MinisignPublicKey& key,
                       const std::string& signature_file, const std::string& package) {
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(package.data()),
                                             package.size());
  if (auto verified = verify_minisign(key, signature_file, bytes); !verified) return verified;

  const auto status = fs.file_status(executable);
  if (!status) return status.failure();
  if (status->kind != EntryKind::regular)
    return fail("Cannot install the update: " + executable.string() + " is not a regular file.");

  const Path staged = executable.parent_path() / ("." + executable.filename().string() +
                                                  ".update-" + std::to_string(fs.process_id()));
  (void)fs.remove_file(staged);  // a leftover of an earlier attempt of this process id
  const auto written = fs.write_new_file(staged, package, status->permissions);
  if (!written) return not_replaceable(executable, written.error());
  if (!*written) return fail("Cannot install the update: " + staged.string() + " is in the way.");

  if (auto renamed = fs.rename(staged, executable); !renamed.status) {
    (void)fs.remove_file(staged);
    return not_replaceable(executable, renamed.status.error());
  }
  return fs.sync_folder(executable.parent_path());
}

}  // namespace tolvik
