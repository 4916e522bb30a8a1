#include "store/intent.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/backup.hpp"
#include "store/commit.hpp"
#include "store/digest.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/scan.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::folder_names;
using testing::FsOp;
using testing::read_text;
using testing::StoreFixture;
using testing::write_text;

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string digest;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"one block", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"padding spills into a second block",
       "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million bytes", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sha256_hex(c.bytes), c.digest);
  }
}

TEST(IntentText, RoundTripsAnyBytesAndRefusesAnyDamage) {
  Intent intent{"/home/u/My Drive/100% \xFF",
                "20270115T090000.000-42-7",
                {{"focus-timer.json", sha256_hex("new"), sha256_hex("old")},
                 {"daily-log-a b.json", sha256_hex("{}"), std::nullopt}}};
  const std::string text = intent_text(intent);
  const std::optional<Intent> read = parse_intent(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->folder, intent.folder);
  EXPECT_EQ(read->backup, intent.backup);
  ASSERT_EQ(read->files.size(), 2u);
  EXPECT_EQ(read->files[1].name, "daily-log-a b.json");
  EXPECT_EQ(read->files[1].old_digest, std::nullopt);
  EXPECT_EQ(read->files[0].old_digest, sha256_hex("old"));

  struct Case {
    std::string name;
    std::string text;
  };
  std::string flipped = text;
  flipped[text.find("focus")] = 'F';
  const Case damaged[] = {{"empty", ""},
                          {"cut short", text.substr(0, text.size() / 2)},
                          {"without its last line feed", text.substr(0, text.size() - 1)},
                          {"one byte changed", flipped},
                          {"something else", "{\"folder\":\"/\"}\n"}};
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse_intent(c.text));
  }
}

const std::string kNewFocus = R"({"state":null,"days":{},"sessions":{},"baseline":{}})";
const std::string kNewSleep = R"({"wakes":{"2026-11-02":420},"beds":{},"plan":null})";

// A store on its private folder, and a commit of two files cut short after its first rename:
// the intent is on disk, unlocked, and "focus-timer.json" already holds the new text.
struct InterruptedCommit : StoreFixture {
  std::string old_focus, old_sleep;
  Intent intent;

  InterruptedCommit() {
    if (!open()) throw std::runtime_error("open");
    old_focus = *read_text(private_folder / "focus-timer.json");
    old_sleep = *read_text(private_folder / "sleep-data.json");
    const Result<Path> backup =
        back_up_named_files(env(), private_folder, {"focus-timer.json", "sleep-data.json"});
    if (!backup) throw std::runtime_error(backup.error());
    intent = {private_folder,
              backup->filename().string(),
              {{"focus-timer.json", sha256_hex(kNewFocus), sha256_hex(old_focus)},
               {"sleep-data.json", sha256_hex(kNewSleep), sha256_hex(old_sleep)}}};
    record(intent);
    write_text(private_folder / "focus-timer.json", kNewFocus);
  }
  Path intents() const { return intents_folder_of(private_folder); }
  void record(const Intent& written) {
    Result<HeldIntent> held = record_intent(fs, intents(), written);
    if (!held) throw std::runtime_error(held.error());
  }
  std::string issue(DataStore& store) {
    const Result<Snapshot> snapshot = load_folder(store);
    for (const DataIssue& found : snapshot->issues) {
      if (found.file == "runtime:commit") return found.message;
    }
    return {};
  }
};

TEST(Recovery, TheNextOpenFinishesOrRollsBackWhatNoRunningProgramHolds) {
  struct Case {
    std::string name;
    std::function<void(InterruptedCommit&)> prepare;
    bool focus_old;  // else as it was before the open
    std::string issue_has;
    std::vector<std::string> intents_after;  // the names' suffixes
  };
  std::unique_ptr<FileLock> held_elsewhere;
  const Case cases[] = {
      {"cut short: the replaced file is restored",
       [](InterruptedCommit&) {},
       true,
       "restored focus-timer.json from .tolvik-backups/",
       {}},
      {"every file new: only the intent goes",
       [](InterruptedCommit& f) { write_text(f.private_folder / "sleep-data.json", kNewSleep); },
       false,
       "",
       {}},
      {"a third writer changed the replaced file",
       [](InterruptedCommit& f) {
         write_text(f.private_folder / "focus-timer.json", R"({"state":null,"days":{}})");
       },
       false,
       "left alone, changed since by another writer: focus-timer.json",
       {}},
      {"the backup is damaged",
       [](InterruptedCommit& f) {
         write_text(f.private_folder / ".tolvik-backups" / f.intent.backup / "focus-timer.json",
                    "{");
       },
       false,
       "could not restore focus-timer.json: The backup of focus-timer.json",
       {".intent"}},
      {"damaged intent: set aside",
       [](InterruptedCommit& f) {
         const Path path = f.intents() / folder_names(f.intents()).front();
         write_text(path, read_text(path)->substr(0, 40));
       },
       false,
       "that is damaged was set aside",
       {".intent.set-aside"}},
      {"intent of another folder: set aside",
       [](InterruptedCommit& f) {
         std::filesystem::remove_all(f.intents());
         Intent foreign = f.intent;
         foreign.folder = f.home.home() / "elsewhere";
         f.record(foreign);
       },
       false,
       "of another folder was set aside",
       {".intent.set-aside"}},
      {"held by a running program: left to it",
       [&](InterruptedCommit& f) {
         held_elsewhere =
             f.fs.try_lock_file(f.intents() / folder_names(f.intents()).front()).value();
       },
       false,
       "",
       {".intent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterruptedCommit f;
    c.prepare(f);
    const std::string focus_before = *read_text(f.private_folder / "focus-timer.json");
    auto store = f.open();
    ASSERT_TRUE(store) << store.error();
    held_elsewhere.reset();
    EXPECT_EQ(read_text(f.private_folder / "focus-timer.json"),
              c.focus_old ? f.old_focus : focus_before);
    const std::string issue = f.issue(**store);
    if (c.issue_has.empty()) {
      EXPECT_EQ(issue, "");
    } else {
      EXPECT_NE(issue.find(c.issue_has), std::string::npos) << issue;
    }
    std::vector<std::string> left;
    for (const std::string& name : folder_names(f.intents()))
      left.push_back(name.substr(name.find('.')));
    EXPECT_EQ(left, c.intents_after);
  }
}

TEST(Recovery, TheIssueStaysUntilTheNextCommitThatWrites) {
  InterruptedCommit f;
  auto store = f.open();
  ASSERT_TRUE(store);
  ASSERT_NE(f.issue(**store), "");
  Result<StoreGuard> guard = lock_store(**store);
  ASSERT_TRUE(guard);
  const Preferences preferences = (*guard)->preferences;
  const FileTexts read = {{"focus-timer.json", f.old_focus}};
  ASSERT_TRUE(commit_files((*store)->env(), **guard, preferences, read, read));
  EXPECT_EQ((*guard)->runtime_issues.count("runtime:commit"), 1u) << "nothing was written";
  ASSERT_TRUE(
      commit_files((*store)->env(), **guard, preferences, read, {{"focus-timer.json", kNewFocus}}));
  EXPECT_EQ((*guard)->runtime_issues.count("runtime:commit"), 0u);
}

TEST(Recovery, AFailedInProcessRestoreLeavesTheIntentForTheNextOpen) {
  StoreFixture f;
  auto store = f.open();
  ASSERT_TRUE(store);
  const Path folder = f.private_folder;
  const std::string old_focus = *read_text(folder / "focus-timer.json");
  const std::string old_sleep = *read_text(folder / "sleep-data.json");
  // The second rename fails, and so does putting the first file back.
  f.fs.reset_counts();
  f.fs.fail(FsOp::rename, 1, "Read-only file system", (folder / "sleep-data.json").string());
  f.fs.fail(FsOp::rename, 2, "Read-only file system", (folder / "focus-timer.json").string());
  {
    Result<StoreGuard> guard = lock_store(**store);
    ASSERT_TRUE(guard);
    const Preferences preferences = (*guard)->preferences;
    EXPECT_EQ(commit_files((*store)->env(), **guard, preferences,
                           {{"focus-timer.json", old_focus}, {"sleep-data.json", old_sleep}},
                           {{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}})
                  .error(),
              "Read-only file system");
  }
  EXPECT_EQ(read_text(folder / "focus-timer.json"), kNewFocus);
  ASSERT_EQ(folder_names(intents_folder_of(folder)).size(), 1u);
  ASSERT_TRUE(f.open());
  EXPECT_EQ(read_text(folder / "focus-timer.json"), old_focus);
  EXPECT_EQ(read_text(folder / "sleep-data.json"), old_sleep);
  EXPECT_TRUE(folder_names(intents_folder_of(folder)).empty());
}

TEST(OpenStore, RemovesOnlyItsOwnTemporaryFilesOlderThanAnHour) {
  StoreFixture f;
  ASSERT_TRUE(f.open());
  struct Case {
    std::string name;
    std::int64_t age_ms;
    bool removed;
  };
  const Case cases[] = {
      {".tolvik-write-4242-17", 3'601'000, true},
      {".tolvik-write-4242-18", 3'000'000, false},
      {".tolvik-write-04242-17", 7'200'000, false},
      {".tolvik-write-4242-17.json", 7'200'000, false},
      {".tolvik-write-4242", 7'200'000, false},
      {"x.tolvik-write-1-2", 7'200'000, false},
  };
  for (const Case& c : cases) {
    const Path path = f.private_folder / c.name;
    write_text(path, "partial");
    const std::int64_t at = f.now - c.age_ms;
    const timespec times[2] = {{at / 1000, (at % 1000) * 1'000'000},
                               {at / 1000, (at % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  ASSERT_TRUE(f.open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::filesystem::exists(f.private_folder / c.name), !c.removed);
  }
}

}  // namespace
}  // namespace tolvik
