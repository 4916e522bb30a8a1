/*
 * Tests PackageInstall, which stages a new program beside the executable under a name ending in
 * this process id, checks the staged bytes against a minisign signature, and renames them over the
 * executable. The fixture writes an old executable with mode 0755 and signs a 17-byte package with
 * a key made at test time. It then drives begin, write in five-byte pieces, and finish. A
 * FaultyFileSystem wraps the real one to fail or hook single operations. Each failing case checks
 * the wording of the error and that the old executable, and only it, is left in the folder.
 */
#include "features/update/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "features/update/signing.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "support/faulty_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::FaultyFileSystem;
using testing::FsOp;
using testing::read_text;
using testing::SigningKey;
using testing::TempFolder;
using testing::write_text;

class InstallPackage : public ::testing::Test {
 protected:
  // The old program gets mode 0755 so the first test can show the installed file takes over that
  // mode rather than a default one.
  InstallPackage() {
    write_text(executable, "running 0.4.0");
    ::chmod(executable.c_str(), 0755);
  }

  // Stages the package in pieces of five bytes, as a download arrives, and installs it.
  Status install(FileSystem& fs, const std::string& bytes, const std::string& signature_file) {
    // The signature file is read before begin, so a malformed signature fails before anything is
    // staged in the folder.
    const auto read = read_minisign_signature(key, signature_file);
    if (!read) return read.failure();
    auto staged = PackageInstall::begin(fs, executable);
    if (!staged) return staged.failure();
    // The 17-byte package "new program 0.5.0" goes in as pieces of 5, 5, 5 and 2 bytes, since
    // substr clamps the last piece to what remains.
    for (std::size_t at = 0; at < bytes.size(); at += 5)
      if (auto written = (*staged)->write(std::string_view(bytes).substr(at, 5)); !written)
        return written;
    // finish takes the key and the parsed signature, so verification and the rename both happen
    // here, after every piece is written.
    return (*staged)->finish(key, *read);
  }

  // The set is compared against {"tolvik"} to show that neither a staged file nor any other
  // leftover stays after an install, whether it succeeds or fails.
  std::set<std::string> names_in_folder() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  TempFolder folder;
  Path executable = folder / "tolvik";
  SigningKey signer;
  // The key is decoded from the same base64 setting a build configures: the whole public key file,
  // encoded.
  MinisignPublicKey key = decode_minisign_public_key(signer.public_key_setting()).value();
  std::string package = "new program 0.5.0";
  std::string signature = signer.sign(package, testing::release_comment("0.5.0"));
  // Lets a case keep a second install alive, so that its staged name is taken while the install
  // under test runs.
  std::unique_ptr<PackageInstall> held_install_;
};

TEST_F(InstallPackage, ReplacesTheExecutableKeepingItsMode) {
  ASSERT_TRUE(install(real_file_system(), package, signature));
  EXPECT_EQ(read_text(executable), package);
  struct stat info {};
  ASSERT_EQ(::stat(executable.c_str(), &info), 0);
  // The 07777 mask keeps the permission bits plus the setuid, setgid and sticky bits, so the
  // comparison ignores the file-type bits of st_mode.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(names_in_folder(), std::set<std::string>{"tolvik"});
}

TEST_F(InstallPackage, ChecksWhatReachedTheDiskAndChangesNothingForABadPackage) {
  std::string tampered = package;
  // The last byte changes from '0' to '1', so the package reads "new program 0.5.1" and has the
  // same length as the signed one.
  tampered.back() = '1';
  struct Case {
    const char* name;
    std::string package;
    std::function<void(FaultyFileSystem&)> fault;
  } cases[] = {
      {"tampered", tampered, nullptr},
      {"truncated", package.substr(0, 5), nullptr},
      // Another writer changes the staged file after the last piece: the check reads the disk.
      {"changed on the disk", package,
       [this](FaultyFileSystem& fs) {
         // The hook overwrites the staged file, named .tolvik.update- plus this process id, once
         // all the pieces have been written.
         fs.before(FsOp::read, 1, [this] {
           write_text(folder / (".tolvik.update-" + std::to_string(::getpid())), "not it");
         });
       }},
  };
  for (const auto& row : cases) {
    // Each row gets a fresh wrapper, so no fault set up for one row carries into the next.
    FaultyFileSystem fs(real_file_system());
    if (row.fault) row.fault(fs);
    const auto status = install(fs, row.package, signature);
    ASSERT_FALSE(status) << row.name;
    // All three rows give the same message, because the check compares the signature with the
    // bytes that are read back.
    EXPECT_EQ(status.error(), "The update's signature does not match its contents.") << row.name;
    EXPECT_EQ(read_text(executable), "running 0.4.0") << row.name;
    EXPECT_EQ(names_in_folder(), std::set<std::string>{"tolvik"}) << row.name;
  }
}

TEST_F(InstallPackage, RefusesATargetTheUserCannotReplaceNamingIt) {
  struct Case {
    const char* name;
    FsOp op;
  } cases[] = {{"folder not writable", FsOp::create_file},
               {"a piece not written", FsOp::write},
               {"staged file not flushed", FsOp::sync},
               {"rename refused", FsOp::rename}};
  for (const auto& row : cases) {
    FaultyFileSystem fs(real_file_system());
    // Each row fails a different step with a permission error. All four must be worded as the user
    // being unable to replace the executable, with its path named.
    fs.fail(row.op, 1, "Permission denied", {}, 1, true);
    const auto status = install(fs, package, signature);
    ASSERT_FALSE(status) << row.name;
    // The message is searched rather than matched whole, so it may go on after the named path.
    EXPECT_NE(status.error().find(executable.string() + " cannot be replaced by your user"),
              std::string::npos)
        << status.error();
    EXPECT_EQ(read_text(executable), "running 0.4.0") << row.name;
    EXPECT_EQ(names_in_folder(), std::set<std::string>{"tolvik"}) << row.name;
  }
}

TEST_F(InstallPackage, OtherFailuresAreWordedByTheirCause) {
  const std::string exe = executable.string();
  // The expected staged path is built the same way the install names it: a leading dot, the
  // executable's name, ".update-" and the process id.
  const std::string staged = (folder / (".tolvik.update-" + std::to_string(::getpid()))).string();
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;
    std::string error;
  } cases[] = {
      {"a full disk", [](FaultyFileSystem& fs) { fs.limit_space(8); },
       "Cannot install the update: there is no room for it beside " + exe +
           ". No space left on device"},
      {"a write's I/O error",
       [](FaultyFileSystem& fs) { fs.fail(FsOp::write, 2, "Input/output error"); },
       "Cannot install the update: it could not be written beside " + exe + ". Input/output error"},
      {"a flush's I/O error",
       [](FaultyFileSystem& fs) { fs.fail(FsOp::sync, 1, "Input/output error"); },
       "Cannot install the update: it could not be written beside " + exe + ". Input/output error"},
      {"a rename's I/O error",
       [](FaultyFileSystem& fs) { fs.fail(FsOp::rename, 1, "Input/output error"); },
       "Cannot install the update: it could not be put in place of " + exe +
           ". Input/output error"},
      // An install of this process still holds the name.
      {"the staged name taken",
       [this](FaultyFileSystem&) {
         // This begin goes straight to the real file system, outside the wrapper. It creates the
         // staged name first, so the install under test finds that file already there.
         held_install_ = PackageInstall::begin(real_file_system(), executable).value();
       },
       "Cannot install the update: the name it is staged under, " + staged +
           ", is already taken. File exists"},
  };
  for (const auto& row : cases) {
    FaultyFileSystem fs(real_file_system());
    row.fault(fs);
    const auto status = install(fs, package, signature);
    // The held install is released before the checks. Otherwise its staged file would still be in
    // the folder, and the next row would find the name taken.
    held_install_.reset();
    ASSERT_FALSE(status) << row.name;
    EXPECT_EQ(status.error(), row.error) << row.name;
    EXPECT_EQ(read_text(executable), "running 0.4.0") << row.name;
    EXPECT_EQ(names_in_folder(), std::set<std::string>{"tolvik"}) << row.name;
  }
}

// Only the folder flush fails. It comes after the rename, so the install reports success and the
// error goes to stderr.
TEST_F(InstallPackage, AFolderFlushThatFailsAfterTheRenameIsStillAnInstall) {
  FaultyFileSystem fs(real_file_system());
  fs.fail(FsOp::sync_folder, 1, "Input/output error");
  ::testing::internal::CaptureStderr();
  const auto status = install(fs, package, signature);
  // Stderr is captured to show that the failed folder flush is still reported, even though the
  // status is a success.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(status) << status.error();
  EXPECT_EQ(read_text(executable), package);
  EXPECT_EQ(names_in_folder(), std::set<std::string>{"tolvik"});
  EXPECT_NE(logged.find("Input/output error"), std::string::npos) << logged;
}

// Leftovers with a numeric suffix other than this process id are removed, including 999999 and 1.
// A suffix that is not a number or is empty, another program's prefix, and a name with no leading
// dot are all kept.
TEST_F(InstallPackage, RemovesWhatCutShortInstallsLeftButNotARunningOne) {
  const std::string live = ".tolvik.update-" + std::to_string(::getpid());
  for (const char* name : {".tolvik.update-999999", ".tolvik.update-1", ".tolvik.update-x",
                           ".tolvik.update-", ".other.update-2", "tolvik.update-3"})
    write_text(folder / name, "left over");
  // begin cleans up the leftovers by itself, before any explicit call to remove_stale_packages.
  auto running = PackageInstall::begin(real_file_system(), executable);
  ASSERT_TRUE(running) << running.error();
  const std::set<std::string> kept{
      "tolvik", live, ".tolvik.update-x", ".tolvik.update-", ".other.update-2", "tolvik.update-3"};
  EXPECT_EQ(names_in_folder(), kept);

  // Cleaning again while the install runs: only the new leftover goes.
  write_text(folder / ".tolvik.update-42", "left over");
  // .tolvik.update-42 is removed, but the staged file of the install that is still held is kept.
  remove_stale_packages(real_file_system(), executable);
  EXPECT_EQ(names_in_folder(), kept);

  running->reset();
  remove_stale_packages(real_file_system(), executable);
  // Once the running install is released, its staged name no longer appears after a cleanup.
  EXPECT_EQ(names_in_folder().count(live), 0u);
}

}  // namespace
}  // namespace tolvik
