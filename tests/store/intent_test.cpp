#include "store/intent.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/preferences_json.hpp"
#include "store/backup.hpp"
#include "store/commit.hpp"
#include "store/digest.hpp"
#include "store/documents.hpp"
#include "store/files.hpp"
#include "store/mutation.hpp"
#include "store/save_preferences.hpp"
#include "store/scan.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::FaultyFileSystem;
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
                {{"focus-timer.json", sha256_hex("new"), sha256_hex("old"), ".tolvik-write-42-9"},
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
  EXPECT_EQ(read->files[0].temporary, ".tolvik-write-42-9");
  EXPECT_EQ(read->files[1].temporary, "");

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

// What the store reports of recovered commits.
std::string commit_issue(DataStore& store) {
  const Result<Snapshot> snapshot = load_folder(store);
  for (const DataIssue& found : snapshot->issues) {
    if (found.file == "runtime:commit") return found.message;
  }
  return {};
}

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
};

// Commits the writes over what the files hold now, as a fresh scan would read them.
Status commit_now(DataStore& store, const WriteSet& writes) {
  Result<StoreGuard> guard = lock_store(store);
  if (!guard) return guard.failure();
  const Preferences preferences = (*guard)->preferences;
  FileTexts read;
  for (const auto& [name, text] : writes) {
    if (auto current = read_text(Path(preferences.data_folder) / name)) read[name] = *current;
  }
  return commit_files(store.env(), **guard, preferences, read, writes);
}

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
      {"intent of a folder that cannot be read now: kept for it",
       [](InterruptedCommit& f) {
         std::filesystem::remove_all(f.intents());
         Intent foreign = f.intent;
         foreign.folder = f.home.home() / "unmounted";
         f.record(foreign);
       },
       false,
       "",
       {".intent"}},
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
    const std::string issue = commit_issue(**store);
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
  ASSERT_NE(commit_issue(**store), "");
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

// A two-file commit into the private folder whose second rename fails, and so does putting the
// first file back, as when the folder drops: the first file holds its new text, the intent stays.
struct FailedRestore : StoreFixture {
  std::shared_ptr<DataStore> store = open().value();
  Path folder = private_folder;
  std::string old_focus = *read_text(folder / "focus-timer.json");
  std::string old_sleep = *read_text(folder / "sleep-data.json");
  std::string focus_path = (folder / "focus-timer.json").string();

  FailedRestore() {
    fs.reset_counts();
    fs.fail(FsOp::rename, 1, "Input/output error", (folder / "sleep-data.json").string());
    fs.fail(FsOp::rename, 2, "Input/output error", focus_path);
    const Status committed =
        commit_now(*store, {{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}});
    if (committed || committed.error() != "Input/output error" ||
        read_text(folder / "focus-timer.json") != kNewFocus) {
      throw std::runtime_error("the restore did not fail");
    }
  }
};

TEST(Recovery, AFailedInProcessRestoreLeavesTheIntentForTheNextStart) {
  FailedRestore f;
  ASSERT_EQ(folder_names(intents_folder_of(f.folder)).size(), 1u);
  f.store.reset();  // the program ends
  ASSERT_TRUE(f.open());
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), f.old_focus);
  EXPECT_EQ(read_text(f.folder / "sleep-data.json"), f.old_sleep);
  EXPECT_TRUE(folder_names(intents_folder_of(f.folder)).empty());
}

TEST(UnfinishedCommit, NoCommitFollowsAnIntentThisProgramHasNotFinished) {
  FailedRestore f;
  // While the restore still fails, writes are paused.
  f.fs.fail(FsOp::rename, 3, "Input/output error", f.focus_path, 2);
  EXPECT_EQ(commit_now(*f.store, {{"focus-timer.json", f.old_focus}}).error(),
            "Input/output error");
  EXPECT_EQ(
      commit_now(*f.store, {{"daily-log-Daily_Tasks.json", R"({"2026-11-02":["First habit"]})"}})
          .error(),
      "Input/output error");
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), kNewFocus);
  EXPECT_EQ(read_text(f.folder / "daily-log-Daily_Tasks.json"), "{}");

  // Once it works, the next commit puts the set back first; what it read meanwhile is stale,
  // but nobody else wrote.
  EXPECT_EQ(commit_now(*f.store, {{"focus-timer.json", f.old_focus}}).error(), kChangedBeforeWrite);
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), f.old_focus);
  EXPECT_EQ(read_text(f.folder / "sleep-data.json"), f.old_sleep);
  EXPECT_TRUE(folder_names(intents_folder_of(f.folder)).empty());

  // Later commits write the very bytes of the failed one: the next start keeps them.
  ASSERT_TRUE(commit_now(*f.store, {{"focus-timer.json", kNewFocus}}));
  f.store.reset();
  auto reopened = f.open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), kNewFocus);
  EXPECT_EQ(read_text(f.folder / "sleep-data.json"), f.old_sleep);
  EXPECT_EQ(commit_issue(**reopened), "");
}

TEST(UnfinishedCommit, StartingOverWaitsForItToo) {
  FailedRestore f;
  const Operation start_over{ResetStarter{}};
  // Moving the files aside while one commit is half done would let the next start undo it.
  f.fs.fail(FsOp::rename, 3, "Input/output error", f.focus_path);
  EXPECT_EQ(apply_operation_now(*f.store, start_over).error(), "Input/output error");
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), kNewFocus);
  EXPECT_EQ(read_text(f.folder / "sleep-data.json"), f.old_sleep);
  for (const auto& entry : std::filesystem::directory_iterator(f.folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("sample-data-")) << "moved aside";
  }

  // Once the restore works, the set is put back first, then the start over goes through and
  // the next start keeps it.
  ASSERT_TRUE(apply_operation_now(*f.store, start_over));
  EXPECT_TRUE(folder_names(intents_folder_of(f.folder)).empty());
  const auto started = read_text(f.folder / "focus-timer.json");
  f.store.reset();
  ASSERT_TRUE(f.open());
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), started);
}

// Stands for the program being killed: thrown from inside the file system, so nothing after it
// runs and every handle (the intent's lock among them) goes as the process's would.
struct Killed {};

std::vector<std::string> temporary_files_in(const Path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder_names(folder)) {
    if (is_temporary_name(name)) names.push_back(name);
  }
  return names;
}

// A commit of two files killed right before its second rename: the first file is new, the
// second one old with its new text staged beside it, and the intent on disk, unlocked. What
// runs `before` it (this program's open) sees none of it.
struct KilledCommit : StoreFixture {
  Path folder;
  std::string first, second;  // the files in the order the commit renames them
  std::string old_first, old_second;
  WriteSet writes;

  explicit KilledCommit(WriteSet commit = {{"focus-timer.json", kNewFocus},
                                           {"sleep-data.json", kNewSleep}},
                        bool connected = false,
                        const std::function<void(KilledCommit&)>& before = {})
      : writes(std::move(commit)) {
    if (connected) connect_folder();
    if (before) before(*this);
    FaultyFileSystem killing{real_file_system()};
    auto store = open_through(killing);
    if (!store) throw std::runtime_error(store.error());
    folder = get_data_folder(**store).value();
    first = writes.begin()->first;
    second = std::next(writes.begin())->first;
    old_first = read_text(folder / first).value_or("");
    old_second = read_text(folder / second).value_or("");
    killing.reset_counts();
    killing.before(
        FsOp::rename, 1, [] { throw Killed{}; }, (folder / second).string());
    try {
      const Status committed = commit_now(**store, writes);
      throw std::runtime_error("the commit was not killed: " +
                               (committed ? std::string() : committed.error()));
    } catch (const Killed&) {
    }
  }
  // The program's preferences name a connected folder.
  void connect_folder() {
    const Path drive = home.home() / "Drive";
    std::filesystem::create_directories(drive);
    std::filesystem::create_directories(app_dir);
    Preferences preferences;
    preferences.data_folder = drive.string();
    preferences.real_data = true;
    preferences.setup_done = true;
    write_text(preferences_file, json::to_pretty(preferences));
    const auto documents = build_default_documents(date::local_days{});
    for (const auto& [name, text] : *documents) write_text(drive / name, text);
  }
  Path intents() const { return intents_folder_of(private_folder); }
  Path intent_path() const { return intents() / folder_names(intents()).front(); }
  Intent intent() const { return *parse_intent(*read_text(intent_path())); }
  Path backup() const { return folder / ".tolvik-backups" / intent().backup; }
  std::vector<std::string> temporary_files() const { return temporary_files_in(folder); }
};

TEST(Recovery, FlushesTheFolderBeforeForgettingAnIntent) {
  struct Case {
    std::string name;
    WriteSet writes;
    std::function<void(KilledCommit&)> prepare;
    std::optional<std::string> first_after;  // once recovered
  };
  const Case cases[] = {
      {"every file already new",
       {{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}},
       [](KilledCommit& f) { write_text(f.folder / f.second, kNewSleep); },
       kNewFocus},
      {"a file the commit created is removed",
       {{"daily-log-New.json", "{}"}, {"focus-timer.json", kNewFocus}},
       [](KilledCommit&) {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KilledCommit f(c.writes);
    c.prepare(f);
    f.fs.reset_counts();
    f.fs.fail(FsOp::sync_folder, 1, "Input/output error", f.folder.string(), 100);
    auto store = f.open();
    ASSERT_TRUE(store);
    ASSERT_EQ(folder_names(f.intents()).size(), 1u) << "kept until the folder is on the disk";
    EXPECT_NE(commit_issue(**store).find("Input/output error"), std::string::npos);
    store->reset();

    FaultyFileSystem flushing{real_file_system()};
    flushing.before(
        FsOp::remove, 1, [&] { EXPECT_EQ(flushing.calls(FsOp::sync_folder), 1); },
        f.intent_path().string());
    ASSERT_TRUE(f.open_through(flushing));
    EXPECT_TRUE(folder_names(f.intents()).empty());
    EXPECT_EQ(read_text(f.folder / f.first), c.first_after);
  }
}

TEST(Recovery, FinishesFromTheStagedFilesWhenTheBackupIsGone) {
  struct Case {
    std::string name;
    std::function<void(KilledCommit&)> prepare;
    bool finished;  // else the set stays as it is, the intent with it
  };
  const Case cases[] = {
      {"backup deleted", [](KilledCommit& f) { std::filesystem::remove_all(f.backup()); }, true},
      {"backup replaced",
       [](KilledCommit& f) { write_text(f.backup() / f.first, R"({"state":null})"); }, true},
      {"backup gone and the staged file damaged",
       [](KilledCommit& f) {
         std::filesystem::remove_all(f.backup());
         write_text(f.folder / f.temporary_files().front(), "{");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KilledCommit f;
    ASSERT_EQ(f.temporary_files().size(), 1u);
    c.prepare(f);
    auto store = f.open();
    ASSERT_TRUE(store);
    const std::string issue = commit_issue(**store);
    EXPECT_EQ(read_text(f.folder / f.first), kNewFocus);
    EXPECT_EQ(read_text(f.folder / f.second), c.finished ? kNewSleep : f.old_second);
    EXPECT_EQ(folder_names(f.intents()).size(), c.finished ? 0u : 1u);
    EXPECT_EQ(f.temporary_files().size(), c.finished ? 0u : 1u);
    EXPECT_NE(issue.find(c.finished ? "finished from its staged files" : "could not restore"),
              std::string::npos)
        << issue;
  }
}

// The other program's file system: right before its recovery puts the first file back, it says
// so through `reached` and waits for a byte on `go`.
class PausingFileSystem final : public ForwardingFileSystem {
 public:
  PausingFileSystem(Path pause_before, int reached, int go)
      : ForwardingFileSystem(real_file_system()),
        pause_before_(std::move(pause_before)),
        reached_(reached),
        go_(go) {}

 protected:
  Status before_call(FileCall call, const Path& path) override {
    char byte = 1;
    if (call == FileCall::rename && path == pause_before_ &&
        (::write(reached_, &byte, 1) != 1 || ::read(go_, &byte, 1) != 1)) {
      ::_exit(5);
    }
    return {};
  }

 private:
  Path pause_before_;
  int reached_, go_;
};

// This program's: the first time it waits for a commit record, it lets the other program go on
// and waits until that program has ended.
class WaitingFileSystem final : public ForwardingFileSystem {
 public:
  WaitingFileSystem(pid_t other, int go)
      : ForwardingFileSystem(real_file_system()), other_(other), go_(go) {}
  ~WaitingFileSystem() override { let_other_end(); }
  void sleep_ms(int) override { let_other_end(); }

 private:
  void let_other_end() {
    if (other_ <= 0) return;
    const char byte = 1;
    if (::write(go_, &byte, 1) == 1) ::waitpid(other_, nullptr, 0);
    other_ = 0;
  }
  pid_t other_;
  int go_;
};

TEST(Recovery, ASecondProgramWaitsForARecoveryInProgress) {
  KilledCommit f;
  int reached[2], go[2];
  ASSERT_EQ(::pipe(reached), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    PausingFileSystem fs(f.folder / f.first, reached[1], go[0]);
    const bool opened = f.open_through(fs).ok();
    ::_exit(opened ? 0 : 3);
  }
  char byte = 0;
  ASSERT_EQ(::read(reached[0], &byte, 1), 1) << "the other program's recovery did not start";
  {
    WaitingFileSystem fs(other, go[1]);
    auto store = f.open_through(fs);
    ASSERT_TRUE(store) << store.error();
    // What its first scan reads: the restored set, never half of it.
    EXPECT_EQ(read_text(f.folder / f.first), f.old_first);
    EXPECT_EQ(read_text(f.folder / f.second), f.old_second);
  }
  for (int fd : {reached[0], reached[1], go[0], go[1]}) ::close(fd);
}

const std::string kEditedSleep = R"({"wakes":{"2026-11-03":400},"beds":{},"plan":null})";

// Commits as commit_now does; a commit that first had to put an interrupted set back is refused
// once, as what it read is gone, and goes through when tried again.
void commit_through(DataStore& store, const WriteSet& writes) {
  Status committed = commit_now(store, writes);
  if (!committed) {
    EXPECT_EQ(committed.error(), kChangedBeforeWrite) << "names no writer";
    committed = commit_now(store, writes);
  }
  ASSERT_TRUE(committed) << committed.error();
}

std::map<std::string, std::optional<std::string>> focus_and_sleep(const Path& folder) {
  return {{"focus-timer.json", read_text(folder / "focus-timer.json")},
          {"sleep-data.json", read_text(folder / "sleep-data.json")}};
}

// The run ends; the next start must keep the set as the run left it, with nothing to report.
void expect_next_start_keeps_the_set(KilledCommit& f, std::shared_ptr<DataStore>& store) {
  const auto committed = focus_and_sleep(f.folder);
  EXPECT_TRUE(folder_names(f.intents()).empty());
  store.reset();
  auto reopened = f.open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(focus_and_sleep(f.folder), committed);
  EXPECT_EQ(commit_issue(**reopened), "");
}

// A commit of two files killed after its first swap, met at the next start by trouble that
// keeps it from being settled; the trouble ends, the same run commits, and the start after it
// must keep what the run committed.
TEST(UnsettledAtStart, BlocksCommitsIntoItsFolderUntilARetrySettlesIt) {
  struct Trouble {
    std::string name;
    std::function<void(FaultyFileSystem&)> begin;
    std::string error, issue_after_folder;
  };
  const Trouble troubles[] = {
      {"the disk is full", [](FaultyFileSystem& fs) { fs.limit_space(0); },
       "No space left on device",
       " was rolled back; could not restore focus-timer.json: No space left on device"},
      {"the data folder cannot be read",
       [](FaultyFileSystem& fs) {
         for (const char* name : {"focus-timer.json", "sleep-data.json"}) {
           fs.fail(FsOp::read, 1, "Permission denied", name, 1000);
         }
       },
       "Permission denied",
       " was rolled back; could not restore focus-timer.json, sleep-data.json: Permission denied"},
  };
  struct Run {
    std::string name;
    std::function<std::vector<WriteSet>(const KilledCommit&)> commits;
  };
  const Run runs[] = {
      {"an edit of the file not yet swapped",
       [](const KilledCommit&) {
         return std::vector<WriteSet>{{{"sleep-data.json", kEditedSleep}}};
       }},
      {"the swapped file set old and back to new",
       [](const KilledCommit& f) {
         return std::vector<WriteSet>{{{"focus-timer.json", f.old_first}},
                                      {{"focus-timer.json", kNewFocus}}};
       }},
  };
  for (const Trouble& trouble : troubles) {
    for (const Run& run : runs) {
      SCOPED_TRACE(trouble.name + ", " + run.name);
      KilledCommit f({{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}}, true);
      trouble.begin(f.fs);
      auto store = f.open();
      ASSERT_TRUE(store) << store.error();
      EXPECT_EQ(commit_issue(**store),
                "An interrupted commit in " + f.folder.string() + trouble.issue_after_folder);
      const std::vector<WriteSet> commits = run.commits(f);
      EXPECT_EQ(commit_now(**store, commits.front()).error(), trouble.error);
      EXPECT_EQ(read_text(f.folder / "focus-timer.json"), kNewFocus);
      EXPECT_EQ(read_text(f.folder / "sleep-data.json"), f.old_second);

      f.fs.clear_faults();
      for (const WriteSet& writes : commits) {
        ASSERT_NO_FATAL_FAILURE(commit_through(**store, writes));
      }
      expect_next_start_keeps_the_set(f, *store);
    }
  }
}

TEST(UnsettledAtStart, AChangeRequestAfterTheTroubleReadsTheSetPutBack) {
  KilledCommit f({{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}}, true);
  f.fs.limit_space(0);
  auto store = f.open();
  ASSERT_TRUE(store);
  f.fs.clear_faults();
  // Not refused: the set is put back before the request reads the folder.
  const auto logged = apply_operation_now(**store, LogSleep{"wake", f.now});
  ASSERT_TRUE(logged) << logged.error();
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), f.old_first);
  EXPECT_NE(read_text(f.folder / "sleep-data.json"), f.old_second);
  expect_next_start_keeps_the_set(f, *store);
}

// Another program holds the intent of a commit into the folder, met by this program's open or
// after it: commits into the folder wait for it once, and go through only on the set settled.
TEST(UnsettledIntent, CommitsIntoItsFolderWaitForAnotherProgramStillAtIt) {
  struct Case {
    std::string name;
    bool met_at_the_open;  // else it appeared after
    bool other_finishes;   // else it ends without finishing it
  };
  const Case cases[] = {
      {"met at the open, the other program finishes it", true, true},
      {"met at the open, the other program ends without finishing it", true, false},
      {"appeared after the open, the other program finishes it", false, true},
      {"appeared after the open, the other program ends without finishing it", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<DataStore> store;
    const auto opening = [&](KilledCommit& k) {
      auto opened = k.open();
      ASSERT_TRUE(opened) << opened.error();
      store = *opened;
    };
    KilledCommit f({{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}}, true,
                   c.met_at_the_open ? std::function<void(KilledCommit&)>() : opening);
    std::unique_ptr<FileLock> other = f.fs.try_lock_file(f.intent_path()).value();
    ASSERT_TRUE(other);
    if (c.met_at_the_open) {
      opening(f);
      ASSERT_FALSE(f.fs.sleeps().empty()) << "the open waited";
    }
    ASSERT_TRUE(store);
    const WriteSet edit = {{"sleep-data.json", kEditedSleep}};
    const std::string refusal = "Another running Tolvik has not finished a commit in " +
                                f.folder.string() + "; retry once it has";
    EXPECT_EQ(commit_now(*store, edit).error(), refusal);
    ASSERT_FALSE(f.fs.sleeps().empty()) << "it waited";
    const std::size_t waits = f.fs.sleeps().size();
    EXPECT_EQ(commit_now(*store, edit).error(), refusal);
    EXPECT_EQ(f.fs.sleeps().size(), waits) << "waited for once";
    EXPECT_EQ(read_text(f.folder / "focus-timer.json"), kNewFocus);
    EXPECT_EQ(read_text(f.folder / "sleep-data.json"), f.old_second);

    other.reset();
    if (c.other_finishes) {
      FaultyFileSystem others{real_file_system()};
      ASSERT_TRUE(f.open_through(others));
    }
    ASSERT_NO_FATAL_FAILURE(commit_through(*store, edit));
    EXPECT_EQ(read_text(f.folder / "focus-timer.json"), f.old_first);
    EXPECT_EQ(read_text(f.folder / "sleep-data.json"), kEditedSleep);
    expect_next_start_keeps_the_set(f, store);
  }
}

// Another program on the same private folder is killed after the first swap of its commit, after
// this program opened: what this program changes next is made on the set put back, and the start
// after it keeps what this run committed.
TEST(UnsettledIntent, ACommitAfterTheOpenFirstSettlesWhatAKilledProgramLeft) {
  const std::string third_focus = R"({"state":null,"days":{}})";
  struct Run {
    std::string name;
    std::function<void(DataStore&, const KilledCommit&)> act;
    std::function<std::string(const KilledCommit&)> focus_after;
  };
  const auto old_focus = [](const KilledCommit& f) { return f.old_first; };
  const Run runs[] = {
      {"an edit of the file not yet swapped",
       [](DataStore& store, const KilledCommit&) {
         commit_through(store, {{"sleep-data.json", kEditedSleep}});
       },
       old_focus},
      {"the swapped file set old and back to new",
       [](DataStore& store, const KilledCommit& f) {
         commit_through(store, {{"focus-timer.json", f.old_first}});
         commit_through(store, {{"focus-timer.json", kNewFocus}});
       },
       [](const KilledCommit&) { return kNewFocus; }},
      {"an edit of the swapped file",
       [&](DataStore& store, const KilledCommit&) {
         commit_through(store, {{"focus-timer.json", third_focus}});
       },
       [&](const KilledCommit&) { return third_focus; }},
      {"an edit of a file outside the commit",
       [](DataStore& store, const KilledCommit&) {
         commit_through(store,
                        {{"daily-log-Daily_Tasks.json", R"({"2026-11-02":["First habit"]})"}});
       },
       old_focus},
      {"a change request",
       [](DataStore& store, const KilledCommit& f) {
         const auto logged = apply_operation_now(store, LogSleep{"wake", f.now});
         ASSERT_TRUE(logged) << logged.error();
         // Told as a start tells it, and nothing more.
         const std::string told =
             "An interrupted commit in " + f.folder.string() +
             " was rolled back; restored focus-timer.json from .tolvik-backups/";
         const std::vector<DataIssue>& issues = logged->snapshot.issues;
         ASSERT_EQ(issues.size(), 1u);
         EXPECT_EQ(issues[0].file, "runtime:commit");
         EXPECT_EQ(issues[0].message.substr(0, told.size()), told);
         EXPECT_EQ(issues[0].message.find(';', told.size()), std::string::npos)
             << issues[0].message;
       },
       old_focus},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    std::shared_ptr<DataStore> store;
    KilledCommit f({{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}}, false,
                   [&](KilledCommit& k) { store = k.open().value(); });
    ASSERT_NO_FATAL_FAILURE(run.act(*store, f));
    EXPECT_EQ(read_text(f.folder / "focus-timer.json"), run.focus_after(f));
    EXPECT_TRUE(f.temporary_files().empty()) << "the staged file went with its intent";
    expect_next_start_keeps_the_set(f, store);
  }
}

TEST(Recovery, ARolledBackCommitTakesItsStagedFilesAlong) {
  KilledCommit f;
  ASSERT_EQ(f.temporary_files().size(), 1u);
  ASSERT_TRUE(f.open());
  EXPECT_EQ(read_text(f.folder / f.first), f.old_first);
  EXPECT_TRUE(f.temporary_files().empty()) << "they would travel with the folder";
}

Preferences with_data_folder(DataStore& store, const Path& folder, bool real_data) {
  Preferences preferences = *get_preferences(store);
  preferences.data_folder = folder.string();
  preferences.real_data = real_data;
  return preferences;
}

// Unlike kNewFocus, a new text that a snapshot's repair cannot make of the old one.
const std::string kUnrepairedFocus =
    R"({"state":null,"days":{"2026-11-01":{"count":1,"minutes":25}}})";

// A connected folder's commit killed after its first swap, which the start could not put back
// (a full disk); the user goes back to the private folder and quits. Whatever the next start
// meets, the folder must show the set put back when it is connected again.
TEST(UnsettledAtStart, StaysWithItsFolderWhileAnotherIsInUse) {
  struct Case {
    std::string name;
    std::function<void(KilledCommit&)> at_next_start, before_reconnecting;
    bool settled_at_start;
  };
  const auto drive_away = [](KilledCommit& f) { return f.home.home() / "Drive unmounted"; };
  const Case cases[] = {
      {"the folder can be read: that start puts the set back", [](KilledCommit&) {},
       [](KilledCommit&) {}, true},
      {"the folder is gone, as an unmounted drive",
       [&](KilledCommit& f) { std::filesystem::rename(f.folder, drive_away(f)); },
       [&](KilledCommit& f) { std::filesystem::rename(drive_away(f), f.folder); }, false},
      {"its files still cannot be written",
       [](KilledCommit& f) {
         f.fs.fail(FsOp::rename, 1, "Input/output error", (f.folder / f.first).string(), 1000);
       },
       [](KilledCommit& f) { f.fs.clear_faults(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KilledCommit f({{"focus-timer.json", kUnrepairedFocus}, {"sleep-data.json", kNewSleep}}, true);
    const auto before = std::map<std::string, std::optional<std::string>>{
        {"focus-timer.json", f.old_first}, {"sleep-data.json", f.old_second}};
    f.fs.limit_space(0);
    auto store = f.open();
    ASSERT_TRUE(store) << store.error();
    f.fs.clear_faults();
    ASSERT_TRUE(save_preferences(**store, with_data_folder(**store, f.private_folder, false)));
    store->reset();

    c.at_next_start(f);
    store = f.open();
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(folder_names(f.intents()).size(), c.settled_at_start ? 0u : 1u);
    for (const std::string& name : folder_names(f.intents())) {
      EXPECT_TRUE(name.ends_with(".intent")) << name << " was set aside";
    }
    if (c.settled_at_start) {
      EXPECT_EQ(focus_and_sleep(f.folder), before);
    }
    c.before_reconnecting(f);
    const Result<Snapshot> connected =
        save_preferences(**store, with_data_folder(**store, f.folder, true));
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_TRUE(connected->focus.days.empty()) << "the half-done set was read";
    EXPECT_EQ(read_text(f.folder / "sleep-data.json"), f.old_second);
    EXPECT_TRUE(folder_names(f.intents()).empty());
    expect_next_start_keeps_the_set(f, *store);
  }
}

// The folder comes back with its files not writable yet: connecting it says why its set is not
// put back, as a start would, and nothing is committed into it until a retry settles it.
TEST(UnsettledAtStart, ConnectingAFolderWhoseSetCannotBePutBackSaysWhy) {
  KilledCommit f({{"focus-timer.json", kUnrepairedFocus}, {"sleep-data.json", kNewSleep}}, true);
  const Path away = f.home.home() / "Drive unmounted";
  std::filesystem::rename(f.folder, away);
  Preferences in_private_folder;
  in_private_folder.data_folder = f.private_folder.string();
  in_private_folder.setup_done = true;
  write_text(f.preferences_file, json::to_pretty(in_private_folder));
  auto store = f.open();
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(commit_issue(**store), "");

  std::filesystem::rename(away, f.folder);
  f.fs.fail(FsOp::rename, 1, "Input/output error", (f.folder / f.first).string(), 1000);
  const Result<Snapshot> connected =
      save_preferences(**store, with_data_folder(**store, f.folder, true));
  ASSERT_TRUE(connected) << connected.error();
  const std::vector<DataIssue> told = {
      {"runtime:commit", "An interrupted commit in " + f.folder.string() +
                             " was rolled back; could not restore focus-timer.json: "
                             "Input/output error"}};
  EXPECT_EQ(connected->issues, told);
  const WriteSet edit = {{"sleep-data.json", kEditedSleep}};
  EXPECT_EQ(commit_now(**store, edit).error(), "Input/output error");

  f.fs.clear_faults();
  ASSERT_NO_FATAL_FAILURE(commit_through(**store, edit));
  EXPECT_EQ(read_text(f.folder / "focus-timer.json"), f.old_first);
  expect_next_start_keeps_the_set(f, *store);
}

// Dates a file's last change back by the given age.
void age_file(const Path& path, std::int64_t now_ms, std::int64_t age_ms) {
  const std::int64_t at = now_ms - age_ms;
  const timespec times[2] = {{at / 1000, (at % 1000) * 1'000'000},
                             {at / 1000, (at % 1000) * 1'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(OpenStore, RemovesStaleTemporaryFilesWhereverTheStoreWrites) {
  // A connected folder in use, with a commit into it killed an hour ago that another running
  // program is still finishing.
  KilledCommit f({{"focus-timer.json", kNewFocus}, {"sleep-data.json", kNewSleep}}, true);
  ASSERT_NE(f.folder, f.private_folder);
  const Path named = f.folder / f.temporary_files().front();
  const std::unique_ptr<FileLock> held_elsewhere = f.fs.try_lock_file(f.intent_path()).value();
  const std::string stale = ".tolvik-write-4242-17";
  const Path backup_name = "20261102T090000.000-4242-3";
  const std::vector<Path> folders = {f.folder, f.folder / ".tolvik-backups" / backup_name,
                                     f.private_folder,
                                     f.private_folder / ".tolvik-backups" / backup_name, f.app_dir};
  for (const Path& folder : folders) {
    std::filesystem::create_directories(folder);
    write_text(folder / stale, "partial");
    age_file(folder / stale, f.now, 7'200'000);
  }
  age_file(named, f.now, 7'200'000);
  ASSERT_TRUE(f.open());
  for (const Path& folder : folders) {
    SCOPED_TRACE(folder.string());
    EXPECT_FALSE(std::filesystem::exists(folder / stale));
  }
  EXPECT_TRUE(std::filesystem::exists(named)) << "an unfinished intent names it";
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
    write_text(f.private_folder / c.name, "partial");
    age_file(f.private_folder / c.name, f.now, c.age_ms);
  }
  ASSERT_TRUE(f.open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::filesystem::exists(f.private_folder / c.name), !c.removed);
  }
}

}  // namespace
}  // namespace tolvik
