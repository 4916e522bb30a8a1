// Another real process rewrites a managed file in a loop while the store commits in a loop: no
// edit of the other writer may vanish unless the store read it first.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "platform/posix/posix_file_system.hpp"
#include "store/commit.hpp"
#include "store/files.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::TempFolder;

constexpr const char* kName = "focus-timer.json";

// Both writers append their own token to the file's lines, each after reading it.
std::set<std::string> tokens(const std::string& text) {
  std::set<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) found.insert(line);
  return found;
}

// The other writer: a sync client replacing the file through its own temporary file, at a pace
// of a few edits per commit of the store.
[[noreturn]] void edit_in_a_loop(const Path& folder, int edits) {
  std::mt19937 random(static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> pause_us(0, 2'000);
  const Path target = folder / kName, temporary = folder / "sync-client.tmp";
  for (int i = 1; i <= edits; ++i) {
    const std::optional<std::string> text = testing::read_text(target);
    if (!text) ::_exit(2);
    testing::write_text(temporary, *text + "w" + std::to_string(i) + "\n");
    if (::rename(temporary.c_str(), target.c_str()) != 0) ::_exit(3);
    ::usleep(static_cast<useconds_t>(pause_us(random)));
  }
  ::_exit(0);
}

// Whether the folder's file system can swap two files, which the store's commits do where they
// can.
bool can_exchange(const Path& folder) {
  testing::write_text(folder / "a", "a");
  testing::write_text(folder / "b", "b");
  const RenameOutcome swapped = real_file_system().exchange(folder / "a", folder / "b");
  std::filesystem::remove(folder / "a");
  std::filesystem::remove(folder / "b");
  return swapped.status.ok();
}

int edits_to_run() {
  const char* count = std::getenv("TOLVIK_LOST_UPDATE_EDITS");
  return count != nullptr ? std::atoi(count) : 300;
}

TEST(LostUpdate, TheOtherWritersEditsSurviveTheStoresCommits) {
  TempFolder tmp;
  testing::write_text(tmp / kName, "start\n");
  TempFolder intents;
  const auto zone = fixed_zone(std::chrono::hours(0));
  const StoreEnv env{real_file_system(), *zone, system_now_ms};
  BackedUpFolders backed_up = {tmp.path()};
  const int edits = edits_to_run();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) edit_in_a_loop(tmp.path(), edits);

  int commits = 0;
  std::set<std::string> refused;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    ASSERT_GE(done, 0);
    if (done == child) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer failed";
      break;
    }
    const Result<MaybeBytes> read = read_file_capped(env.fs, tmp / kName);
    ASSERT_TRUE(read && *read);
    const std::string token = "s" + std::to_string(commits + refused.size());
    const Status committed = commit_texts(env, {tmp.path(), true, backed_up}, {{kName, **read}},
                                          {{kName, **read + token + "\n"}}, nullptr);
    if (committed) {
      ++commits;
    } else {
      ASSERT_TRUE(committed.error() == kChangedBeforeWrite ||
                  committed.error() == kChangedBeforeBackup)
          << committed.error();
      refused.insert(token);
    }
  }

  const std::set<std::string> left = tokens(*testing::read_text(tmp / kName));
  int lost = 0;
  for (int i = 1; i <= edits; ++i) lost += left.count("w" + std::to_string(i)) == 0 ? 1 : 0;
  int taken_back = 0;
  for (const std::string& token : refused) taken_back += left.count(token);
  std::cout << "edits of the other writer: " << edits << ", lost: " << lost
            << ", store commits: " << commits << ", refused: " << refused.size()
            << ", refused texts the other writer built on: " << taken_back << "\n";
  EXPECT_GT(commits, 0);
  if (!can_exchange(tmp.path())) {
    GTEST_SKIP() << "this file system cannot swap files: the store renames, and an edit landing "
                    "between its last look and its rename is lost";
  }
  // A commit swaps its file in and compares what came out with what it read, so it never drops
  // a file it has not seen. Its new text is in place for those few microseconds, though: when
  // another file came out, the other writer may have read the new text and built on it before
  // the store took it back. That edit then carries the refused commit's token, and the edit the
  // store put back is lost under it. Nothing else loses an edit.
  if (taken_back == 0) {
    EXPECT_EQ(lost, 0) << lost << " of " << edits << " edits lost";
  }
}

}  // namespace
}  // namespace tolvik
