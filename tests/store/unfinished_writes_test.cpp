/*
 * Tests that UnfinishedWrites, when remove_all is called, deletes the temporary files of atomic
 * writes and any staged files, except files that a recorded intent names or that no longer hold
 * the staged bytes. A stalling filesystem lets one test call remove_all while a write is half done
 * on another thread. That test then checks that a fresh UnfinishedWrites, after its own
 * remove_all, fails a new write and leaves nothing behind. The table test stages a new
 * focus-timer.json beside the old one and applies one outcome per case to the staged file. It then
 * compares the folder's names after remove_all.
 */
#include "store/unfinished_writes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "platform/posix/posix_file_system.hpp"
#include "store/digest.hpp"
#include "store/files.hpp"
#include "store/intent.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::folder_names;
using testing::TempFolder;
using testing::write_text;

// Writes of new files stop half way until told to go on, as on a stalled network folder.
class StallingFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Writes only the first half of the bytes, signals started, then blocks until go_on is set and
  // reports failure. A half-written file stays on disk for the whole stall.
  Result<bool> write_new_file(const Path& path, const std::string& bytes,
                              std::optional<std::uint32_t>) override {
    std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    started.set_value();
    go_on.get_future().wait();
    return fail("stalled");
  }
  // Each promise can be set only once, so one instance serves a single write.
  std::promise<void> started;
  std::promise<void> go_on;
};

// Keeps only the names that is_temporary_name accepts, so the folder's other files don't affect
// the counts.
std::vector<std::string> temporary_names(const Path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : folder_names(folder)) {
    if (is_temporary_name(name)) found.push_back(name);
  }
  return found;
}

TEST(UnfinishedWrites, AWriteCutShortLeavesNoTemporaryFileAndNoneBeginsAfter) {
  TempFolder tmp;
  StallingFileSystem stalling(real_file_system());
  UnfinishedWrites writes(stalling);
  // The write runs on its own thread because it blocks inside the stalled filesystem until go_on
  // is set.
  std::thread writer([&] { (void)write_file_atomically(writes, tmp / "focus-timer.json", "{}"); });
  stalling.started.get_future().wait();
  ASSERT_EQ(temporary_names(tmp.path()).size(), 1u);

  // remove_all runs while the write is still stalled and must delete the half-written temporary
  // file anyway.
  writes.remove_all(tmp / "intents");
  EXPECT_EQ(temporary_names(tmp.path()), std::vector<std::string>{});
  stalling.go_on.set_value();
  writer.join();

  // After remove_all, the new write fails and leaves neither a temporary file nor an intents
  // folder.
  UnfinishedWrites later(real_file_system());
  later.remove_all(tmp / "intents");
  EXPECT_FALSE(write_file_atomically(later, tmp / "sleep-data.json", "{}"));
  EXPECT_EQ(folder_names(tmp.path()), std::vector<std::string>{});
}

TEST(UnfinishedWrites, StagedFilesGoUnlessAnIntentNamesThemOrTheyAreNoLongerOurs) {
  struct Case {
    std::string name;
    // What became of the staged file before the exit; answers the names expected after it.
    std::function<std::vector<std::string>(FileSystem& fs, const Path& folder, const Path& staged)>
        then;
  };
  // In the exchange case the staged path now holds the old text, so it is no longer ours and
  // stays. In the intent case both the staged file and the intents folder stay.
  const Case cases[] = {
      {"left staged", [](FileSystem&, const Path&,
                         const Path&) { return std::vector<std::string>{"focus-timer.json"}; }},
      {"named by an unfinished commit's intent",
       [](FileSystem& fs, const Path& folder, const Path& staged) {
         const Intent intent{folder,
                             "backup",
                             {{"focus-timer.json", sha256_hex("new"), sha256_hex("old"),
                               staged.filename().string()}}};
         EXPECT_TRUE(record_intent(fs, folder / "intents", intent));
         return std::vector<std::string>{"focus-timer.json", "intents", staged.filename().string()};
       }},
      {"renamed into place",
       [](FileSystem& fs, const Path& folder, const Path& staged) {
         EXPECT_TRUE(fs.rename(staged, folder / "focus-timer.json").status);
         return std::vector<std::string>{"focus-timer.json"};
       }},
      {"swapped with the file in place, which it now holds",
       [](FileSystem& fs, const Path& folder, const Path& staged) {
         EXPECT_TRUE(fs.exchange(staged, folder / "focus-timer.json").status);
         return std::vector<std::string>{"focus-timer.json", staged.filename().string()};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    write_text(tmp / "focus-timer.json", "old");
    UnfinishedWrites writes(real_file_system());
    // The staged file holds "new" beside the old file, and its path is handed to each case to act
    // on.
    const Result<Path> staged = stage_file(writes, tmp / "focus-timer.json", "new");
    ASSERT_TRUE(staged);
    std::vector<std::string> expected = c.then(writes, tmp.path(), *staged);
    writes.remove_all(tmp / "intents");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_names(tmp.path()), expected);
  }
}

}  // namespace
}  // namespace tolvik
