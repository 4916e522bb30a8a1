/*
 * Tests check_signed_release, which reads the words of a signature's trusted comment and compares
 * them with the offered version, this platform and the running version. The comment must name the
 * file exactly as tolvik-<version>-<platform>, give a parseable version equal to the offered one,
 * and match the platform exactly. The offered version must also be newer than the running one.
 * Each failing case is worded by the first mismatch it meets.
 */
#include "features/update/signed_release.hpp"

#include <gtest/gtest.h>

#include "features/update/signing.hpp"

namespace tolvik {
namespace {

using testing::release_comment;

TEST(SignedRelease, OnlyTheOfferedNewerReleaseForThisPlatformPasses) {
  struct Case {
    const char* name;
    std::string comment;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"the offered release", release_comment("0.5.0"), nullptr},
      {"tab separated, words in any order",
       "timestamp:1780000000\tplatform:linux-x86_64\tversion:v0.5.0\tfile:tolvik-0.5.0-linux-x86_"
       "64",
       nullptr},
      // Another file of the same release, signed as such, is not the program.
      {"a tarball of the release",
       "file:tolvik-0.5.0-linux-x86_64.tar.gz version:0.5.0 platform:linux-x86_64",
       "The update's signature is for the file tolvik-0.5.0-linux-x86_64.tar.gz, not "
       "tolvik-0.5.0-linux-x86_64."},
      {"another program's file",
       "file:helper-0.5.0-linux-x86_64 version:0.5.0 platform:linux-x86_64",
       "The update's signature is for the file helper-0.5.0-linux-x86_64, not "
       "tolvik-0.5.0-linux-x86_64."},
      {"no file named", "version:0.5.0 platform:linux-x86_64",
       "The update's signature does not name its file."},
      {"an older signed program (rollback)", release_comment("0.3.0"),
       "The update's signature is for version 0.3.0, not 0.5.0."},
      {"another signed release than offered", release_comment("0.6.0"),
       "The update's signature is for version 0.6.0, not 0.5.0."},
      {"another platform's program (substitution)", release_comment("0.5.0", "linux-aarch64"),
       "The update's signature is for linux-aarch64, not linux-x86_64."},
      {"a platform that only begins alike", release_comment("0.5.0", "linux-x86_64-musl"),
       "The update's signature is for linux-x86_64-musl, not linux-x86_64."},
      {"no version or platform (another signed file)", "timestamp:1780000000\tfile:tolvik.tar",
       "The update's signature does not name its version and platform."},
      {"no platform", "version:0.5.0",
       "The update's signature does not name its version and platform."},
      {"a version that is none", "version:five platform:linux-x86_64",
       "The update's signature does not name its version and platform."},
      {"a name that only ends alike", "subversion:0.5.0 platform:linux-x86_64",
       "The update's signature does not name its version and platform."},
  };
  for (const auto& row : cases) {
    const auto status = check_signed_release(row.comment, "0.5.0", "linux-x86_64", "0.4.0");
    if (!row.error) {
      EXPECT_TRUE(status) << row.name << ": " << status.error();
    } else {
      ASSERT_FALSE(status) << row.name;
      EXPECT_EQ(status.error(), row.error) << row.name;
    }
  }
}

// Each offered version is also what the comment names, so only the comparison with the running
// 0.4.0 can refuse it. The rc.1 pre-release sorts before 0.4.0.
TEST(SignedRelease, AManifestCannotOfferTheRunningOrAnOlderVersion) {
  // A manifest that names an old version with its genuine signature passes the version match;
  // the running version stops it.
  for (const char* version : {"0.4.0", "0.3.9", "0.4.0-rc.1"}) {
    const auto status =
        check_signed_release(release_comment(version), version, "linux-x86_64", "0.4.0");
    ASSERT_FALSE(status) << version;
    EXPECT_EQ(status.error(), "The update's signature is for version " + std::string(version) +
                                  ", which is not newer than the running 0.4.0.");
  }
}

}  // namespace
}  // namespace tolvik
