#include "store/own_writes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/posix/posix_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::write_text;

// What is found in the file when a watcher asks, after this program wrote "mine" there.
TEST(OwnWrites, OnlyTheExactTextLastWrittenIsOwn) {
  struct Case {
    const char* name;
    std::function<void(const Path& file)> then;  // after the program's own write
    bool own;
    bool own_after_rewrite;  // once the program's text is put back by someone else
  };
  const Case cases[] = {
      {"untouched", [](const Path&) {}, true, true},
      {"changed by another writer", [](const Path& f) { write_text(f, "theirs"); }, false, false},
      {"removed", [](const Path& f) { std::filesystem::remove(f); }, false, false},
      {"the same length, other bytes", [](const Path& f) { write_text(f, "MINE"); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder temp;
    const Path file = temp / "focus-timer.json";
    OwnWrites own;
    own.record(file, "mine");
    write_text(file, "mine");
    c.then(file);
    EXPECT_EQ(own.holds(real_file_system(), file), c.own);
    write_text(file, "mine");
    EXPECT_EQ(own.holds(real_file_system(), file), c.own_after_rewrite);
  }
}

TEST(OwnWrites, AFileNeverWrittenIsNotOwnAndTheLastTextCounts) {
  testing::TempFolder temp;
  OwnWrites own;
  write_text(temp / "sleep-data.json", "{}");
  EXPECT_FALSE(own.holds(real_file_system(), temp / "sleep-data.json"));
  own.record(temp / "sleep-data.json", "first");
  own.record(temp / "sleep-data.json", "second");
  write_text(temp / "sleep-data.json", "first");
  EXPECT_FALSE(own.holds(real_file_system(), temp / "sleep-data.json"));
}

}  // namespace
}  // namespace tolvik
