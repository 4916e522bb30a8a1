#include "features/update/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  InstallPackage() {
    write_text(executable, "running 0.4.0");
    ::chmod(executable.c_str(), 0755);
  }

  // The folder holds nothing but the executable: no staged file is left behind.
  void expect_only_executable() {
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
      ++entries;
    EXPECT_EQ(entries, 1);
  }

  TempFolder folder;
  Path executable = folder / "tolvik";
  SigningKey signer;
  MinisignPublicKey key = decode_minisign_public_key(signer.public_key_setting()).value();
  std::string package = "new program 0.5.0";
};

TEST_F(InstallPackage, ReplacesTheExecutableKeepingItsMode) {
  ASSERT_TRUE(install_package(real_file_system(), executable, key, signer.sign(package), package));
  EXPECT_EQ(read_text(executable), package);
  struct stat info {};
  ASSERT_EQ(::stat(executable.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  expect_only_executable();
}

TEST_F(InstallPackage, ChangesNothingForABadSignature) {
  std::string tampered = package;
  tampered.back() = '1';
  struct Case {
    const char* name;
    std::string signature;
    std::string package;
  } cases[] = {
      {"tampered", signer.sign(package), tampered},
      {"truncated", signer.sign(package), package.substr(0, 5)},
      {"another key", SigningKey().sign(package), package},
      {"missing", "", package},
      {"malformed", "untrusted comment: x\n", package},
  };
  for (const auto& row : cases) {
    FaultyFileSystem fs(real_file_system());
    EXPECT_FALSE(install_package(fs, executable, key, row.signature, row.package)) << row.name;
    // Not a byte of the package reached the disk.
    EXPECT_EQ(fs.calls(FsOp::write), 0) << row.name;
    EXPECT_EQ(read_text(executable), "running 0.4.0") << row.name;
  }
  expect_only_executable();
}

TEST_F(InstallPackage, RefusesATargetTheUserCannotReplaceNamingIt) {
  struct Case {
    const char* name;
    FsOp op;
  } cases[] = {{"folder not writable", FsOp::write}, {"rename refused", FsOp::rename}};
  for (const auto& row : cases) {
    FaultyFileSystem fs(real_file_system());
    fs.fail(row.op, 1, "Permission denied", {}, 1, true);
    const auto status = install_package(fs, executable, key, signer.sign(package), package);
    ASSERT_FALSE(status) << row.name;
    EXPECT_NE(status.error().find(executable.string() + " cannot be replaced by your user"),
              std::string::npos)
        << status.error();
    EXPECT_EQ(read_text(executable), "running 0.4.0") << row.name;
    expect_only_executable();
  }
}

}  // namespace
}  // namespace tolvik
