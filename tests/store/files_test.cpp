/*
 * Exercises the file helpers on the real POSIX file system or on wrappers around it: capped reads,
 * reads of named data files, atomic replacement of a file and RFC 3339 formatting. Fault injection
 * through FaultyFileSystem, or a ForwardingFileSystem subclass, makes chosen calls fail, lets a
 * hook run before a chosen call, and records the sleeps between retries. Each case then checks the
 * returned text or error, what the target holds afterwards and that no temporary file remains.
 */
#include "store/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/posix/posix_file_system.hpp"
#include "store/forwarding_file_system.hpp"
#include "support/faulty_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::FaultyFileSystem;
using testing::folder_names;
using testing::FsOp;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Collapses the three outcomes (error, absent, bytes) into one string, so each table case compares
// with a single EXPECT_EQ.
std::string describe(const Result<MaybeBytes>& read) {
  if (!read) return "error: " + read.error();
  if (!*read) return "absent";
  return "bytes: " + std::to_string((*read)->size());
}

TEST(ReadFileCapped, RefusesWhatIsNotASmallRegularFile) {
  TempFolder tmp;
  // Exactly kReadCap bytes are accepted; one byte more is refused, so the cap is inclusive.
  write_text(tmp / "at-cap", std::string(kReadCap, 'a'));
  write_text(tmp / "over-cap", std::string(kReadCap + 1, 'a'));
  write_text(tmp / "empty", "");
  std::filesystem::create_directory(tmp / "folder");
  std::filesystem::create_symlink(tmp / "empty", tmp / "link");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"at-cap", "bytes: 8388608"},
      {"over-cap", "error: Not a regular file or file exceeds 8 MiB"},
      {"empty", "bytes: 0"},
      {"missing", "absent"},
      {"folder", "error: Not a regular file or file exceeds 8 MiB"},
      {"link", "error: Symlinks are not allowed"},
      // Opening a FIFO must neither block nor read it.
      {"fifo", "error: Not a regular file or file exceeds 8 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(read_file_capped(real_file_system(), tmp / c.name)), c.expected);
  }
}

TEST(ReadFileCapped, AFileGrowingPastTheCapWhileReadIsRefused) {
  // A fake that reports more bytes than the limit stands in for a file that grew after fstat.
  class GrowingFs : public ForwardingFileSystem {
   public:
    GrowingFs() : ForwardingFileSystem(real_file_system()) {}
    // Reporting over_limit regardless of the file yields a message other than the stat-based
    // refusal, which shows the outcome of the read itself is checked.
    Result<ReadOutcome> read_file(const Path&, std::size_t) override {
      return ReadOutcome{ReadOutcome::Kind::over_limit, {}};
    }
  } fs;
  TempFolder tmp;
  EXPECT_EQ(describe(read_file_capped(fs, tmp / "x")), "error: File exceeds 8 MiB");
}

TEST(ReadDataFile, ReportsAPlaceholderThatIsNotDownloaded) {
  TempFolder tmp;
  write_text(tmp / ".sleep-data.json.icloud", "placeholder");
  write_text(tmp / "focus-timer.json", "{}");
  write_text(tmp / ".focus-timer.json.icloud", "placeholder");
  FileSystem& fs = real_file_system();
  // Only the hidden ".name.icloud" placeholder exists here, so the read reports it instead of
  // "absent".
  EXPECT_EQ(describe(read_data_file(fs, tmp.path(), "sleep-data.json")),
            "error: iCloud placeholder is not downloaded; choose Keep Downloaded and retry");
  // A real file wins over a placeholder lying beside it.
  EXPECT_EQ(describe(read_data_file(fs, tmp.path(), "focus-timer.json")), "bytes: 2");
  EXPECT_EQ(describe(read_data_file(fs, tmp.path(), "tolvik-settings.json")), "absent");
  EXPECT_EQ(describe(read_data_file(fs, tmp.path(), "../x.json")), "error: Unsafe file name");
}

TEST(WriteFileAtomically, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempFolder tmp;
  write_text(tmp / "target.json", "old");
  ASSERT_TRUE(write_file_atomically(real_file_system(), tmp / "target.json", "new"));
  EXPECT_EQ(read_text(tmp / "target.json"), "new");
  // The temporary written before the rename must be gone once the write succeeds.
  EXPECT_EQ(folder_names(tmp.path()), std::vector<std::string>{"target.json"});
  EXPECT_EQ(write_file_atomically(real_file_system(), "relative.json", "x").error(),
            "Folder must be absolute");
}

TEST(WriteFileAtomically, FailuresLeaveTheTargetWholeAndNoTemporaryFile) {
  struct Case {
    std::string name;
    std::function<void(FaultyFileSystem&)> inject;
    std::string error;  // empty: succeeds
    std::string target_after;
    std::vector<int> sleeps;
  };
  const Case cases[] = {
      {"write fails",
       [](auto& fs) { fs.fail(FsOp::write, 1, "Input/output error"); },
       "Input/output error",
       "old",
       {}},
      {"flush fails",
       [](auto& fs) { fs.fail(FsOp::sync, 1, "Input/output error"); },
       "Input/output error",
       "old",
       {}},
      {"disk full", [](auto& fs) { fs.limit_space(2); }, "No space left on device", "old", {}},
      {"rename fails",
       [](auto& fs) { fs.fail(FsOp::rename, 1, "Read-only file system"); },
       "Read-only file system",
       "old",
       {}},
      {"access denied twice, then granted",
       [](auto& fs) { fs.fail(FsOp::rename, 1, "Permission denied", {}, 2, true); },
       "",
       "new",
       {100, 100}},
      {"access denied for good",
       [](auto& fs) { fs.fail(FsOp::rename, 1, "Permission denied", {}, 11, true); },
       "Permission denied", "old", std::vector<int>(10, 100)},
      {"folder flush fails after the rename",
       [](auto& fs) { fs.fail(FsOp::sync_folder, 1, "Input/output error"); },
       "Input/output error",
       "new",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    write_text(tmp / "target.json", "old");
    FaultyFileSystem fs(real_file_system());
    c.inject(fs);
    const Status status = write_file_atomically(fs, tmp / "target.json", "new");
    EXPECT_EQ(status ? "" : status.error(), c.error);
    EXPECT_EQ(read_text(tmp / "target.json"), c.target_after);
    // Checked after every case, failed or not: only the target is left in the folder.
    EXPECT_EQ(folder_names(tmp.path()), std::vector<std::string>{"target.json"});
    EXPECT_EQ(fs.sleeps(), c.sleeps);
  }
}

TEST(WriteFileAtomically, TemporaryNamesCarryProcessIdAndAFreshCounter) {
  TempFolder tmp;
  FaultyFileSystem fs(real_file_system());
  std::vector<std::string> seen;
  // The temporary file exists just before the rename: list the folder then.
  for (int i = 1; i <= 2; ++i) {
    // Hooks on the first and second renames list the folder while each temporary still exists.
    fs.before(FsOp::rename, i, [&] {
      for (const std::string& name : folder_names(tmp.path())) {
        if (name.rfind(".tolvik-write-", 0) == 0) seen.push_back(name);
      }
    });
  }
  ASSERT_TRUE(write_file_atomically(fs, tmp / "a.json", "1"));
  ASSERT_TRUE(write_file_atomically(fs, tmp / "a.json", "2"));
  ASSERT_EQ(seen.size(), 2u);
  const std::string prefix = ".tolvik-write-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(seen[0].rfind(prefix, 0), 0u);
  EXPECT_EQ(seen[1].rfind(prefix, 0), 0u);
  // Two writes in one process must not reuse a temporary name, so the part after the process id
  // must differ.
  EXPECT_NE(seen[0], seen[1]);
}

TEST(FormatRfc3339, WholeSecondsInUtc) {
  EXPECT_EQ(format_rfc3339(0), "1970-01-01T00:00:00Z");
  // The input is milliseconds; the trailing 999 ms is dropped, not rounded up.
  EXPECT_EQ(format_rfc3339(1'700'000'000'999), "2023-11-14T22:13:20Z");
  // One millisecond before the epoch gives 23:59:59, so negative values round down to the earlier
  // second rather than toward zero.
  EXPECT_EQ(format_rfc3339(-1), "1969-12-31T23:59:59Z");
}

}  // namespace
}  // namespace tolvik
