/*
 * Checks the history export end to end on the real file system: golden files for the JSON and CSV
 * forms, numbered folder names within one day, cleanup after a failed write, the rows of
 * habits.csv, CSV quoting and formula guarding, and how session keys are ordered and read.
 * write_export_folder is called directly with a base folder, a day and an instant.
 * export_history_files is reached through ExportFixture, which adds a home folder, a fixed
 * one-hour zone and a recorder of the folders shown. ScopedEnv sets HOME and USERPROFILE per case
 * and restores them when each case ends.
 */
#include "features/export/history_export.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/posix/app_dirs.hpp"
#include "store/scan.hpp"
#include "support/store_fixture.hpp"

namespace tolvik {
namespace {

using testing::FaultyFileSystem;
using testing::folder_names;
using testing::FsOp;
using testing::read_text;
using testing::TempFolder;
using testing::TestHome;
using testing::write_text;

// 2026-03-01 08:15:42 UTC.
constexpr std::int64_t kNow = 1'772'352'942'000;
// The day kNow falls on in UTC; export folder names carry this day.
const date::local_days kToday = date::local_days(date::year{2026} / 3 / 1);

// Sets (or, with none, unsets) an environment variable while it lives.
class ScopedEnv {
 public:
  // The old value is copied before setenv, because the text that getenv points to may change when
  // the variable is set again.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the value seen at construction, or removes the variable if there was none.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every use passes a string
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

Path golden_folder() {
  const char* data = std::getenv("TOLVIK_TEST_DATA");
  // Without TOLVIK_TEST_DATA, the path is relative to the working folder.
  return Path(data ? data : "tests") / "fixtures" / "export";
}

FocusSession session(std::int64_t end, std::string type, std::uint32_t minutes,
                     std::uint32_t credited, std::optional<std::string> task) {
  // Every session gets the same date key; sessions differ only in end, type, minutes, credited
  // minutes and task.
  return {std::move(type), minutes, credited, end, "2026-02-28", std::move(task)};
}

// The folder of the golden files: texts that need quoting or the formula guard, sessions whose
// key order differs from their order in time, a logged date before the habits' start.
Snapshot golden_snapshot() {
  Snapshot folder;
  folder.settings = default_settings();
  folder.settings.habits.start_date = "2026-02-26";
  folder.settings.habits.tasks = {"Read", "Walk"};
  folder.daily_log = {
      {"2026-01-15", {"Walk", "-5 push-ups"}},
      {"2026-02-27", {"Read"}},
      {"2026-02-28", {"Stretch", "Read \u203A Ch. 1", "Stretch", "=HYPERLINK(\"x\")"}},
  };
  FocusSessions sessions;
  sessions["1772269200000"] =
      session(1772270700000, "focus", 25, 25, std::string("Write, \"edit\""));
  sessions["1772272800000"] = session(1772273100000, "break", 5, 0, std::nullopt);
  // Key 999 sorts after the other keys as text but starts first in time, ending 1500000 ms (25
  // minutes) later; its task starts with @ and holds a line feed.
  sessions["999"] = session(1500999, "focus", 25, 25, std::string("@home\nlate"));
  folder.focus.sessions = sessions;
  folder.focus.baseline = FocusDays{{"2026-02-20", FocusDay{2, 50}}};
  folder.focus.days = {{"2026-02-20", FocusDay{2, 50}}, {"2026-02-28", FocusDay{2, 50}}};
  folder.sleep.wakes = {{"2026-02-28", 390}, {"2026-03-01", 425}};
  folder.sleep.beds = {{"2026-02-27", 1380}, {"2026-02-28", 1439 + 1440}};
  folder.sleep.plan = SleepPlan{"2026-02-01", 420, 1380};
  return folder;
}

TEST(WriteExportFolder, WritesTheGoldenFiles) {
  struct Case {
    std::string name;
    bool json;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"json", true, {"tolvik-export.json"}},
      {"csv", false, {"focus-days.csv", "focus-sessions.csv", "habits.csv", "sleep.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder base;
    Result<Path> folder = write_export_folder(real_file_system(), golden_snapshot(), c.json,
                                              base.path(), kToday, kNow);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, base / "Tolvik export 2026-03-01");
    EXPECT_EQ(folder_names(*folder), c.files);
    for (const std::string& name : c.files) {
      // With TOLVIK_WRITE_GOLDEN set, the output first overwrites the golden file, so the
      // comparison below passes and the golden files are refreshed.
      if (std::getenv("TOLVIK_WRITE_GOLDEN")) {
        std::filesystem::create_directories(golden_folder());
        write_text(golden_folder() / name, *read_text(*folder / name));
      }
      EXPECT_EQ(read_text(*folder / name), read_text(golden_folder() / name)) << name;
    }
  }
}

TEST(WriteExportFolder, NumbersTheFoldersOfOneDay) {
  TempFolder base;
  const std::string name = "Tolvik export 2026-03-01";
  std::filesystem::create_directory(base / name);
  write_text(base / (name + " (2)"), "a file takes the name too");
  // The plain name is taken by a folder and " (2)" by a file, so an entry of either kind counts as
  // taken and the export gets " (3)".
  Result<Path> third =
      write_export_folder(real_file_system(), Snapshot{}, true, base.path(), kToday, kNow);
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(*third, base / (name + " (3)"));

  // With every suffix up to 999 taken the export fails, so it never tries a number above 999.
  for (int n = 4; n <= 999; ++n) {
    std::filesystem::create_directory(base / (name + " (" + std::to_string(n) + ")"));
  }
  const auto before = folder_names(base.path());
  Result<Path> full =
      write_export_folder(real_file_system(), Snapshot{}, true, base.path(), kToday, kNow);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(),
            "Too many earlier exports with today\u2019s date. Move some out of Downloads and try "
            "again.");
  // The failure creates nothing in the base folder.
  EXPECT_EQ(folder_names(base.path()), before);
}

TEST(WriteExportFolder, AFailedWriteRemovesWhatTheExportWrote) {
  struct Case {
    std::string name;
    FsOp op;
    int nth;
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {"the disk fills up in the middle of habits.csv", FsOp::write, 3, "habits.csv",
       "No space left on device"},
      {"the last file cannot be created", FsOp::create_file, 1, "sleep.csv", "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder base;
    FaultyFileSystem fs(real_file_system());
    // The nth matching operation on the named file fails with the given text: the third write into
    // habits.csv, or the creation of sleep.csv.
    fs.fail(c.op, c.nth, c.error, c.file);
    Result<Path> folder =
        write_export_folder(fs, golden_snapshot(), false, base.path(), kToday, kNow);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Could not write " +
                                  (base / "Tolvik export 2026-03-01" / c.file).string() + ": " +
                                  c.error);
    // The export folder and the files already finished in it are all removed, leaving the base
    // empty.
    EXPECT_TRUE(folder_names(base.path()).empty());
  }
}

TEST(WriteExportFolder, ACreateFailureNamesTheFolder) {
  TempFolder base;
  const Path missing = base / "missing";
  Result<Path> folder =
      write_export_folder(real_file_system(), Snapshot{}, true, missing, kToday, kNow);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Could not create " + (missing / "Tolvik export 2026-03-01").string() +
                                ": No such file or directory");
}

// The habits file of a small folder, without its header.
std::string habit_rows(std::vector<std::string> tasks, std::string start, std::string end,
                       DailyLog log) {
  Snapshot folder;
  folder.settings.habits.tasks = std::move(tasks);
  folder.settings.habits.start_date = std::move(start);
  folder.settings.habits.end_date = std::move(end);
  folder.daily_log = std::move(log);
  TempFolder base;
  Result<Path> written =
      write_export_folder(real_file_system(), folder, false, base.path(), kToday, kNow);
  if (!written) return "error: " + written.error();
  // The header and every row end in CRLF; the header's length is cut off so that cases list only
  // rows.
  return read_text(*written / "habits.csv")->substr(std::string("date,task,done\r\n").size());
}

TEST(HabitsCsv, RowsByDateRangeAndLog) {
  struct Case {
    std::string name;
    std::vector<std::string> tasks;
    std::string start;
    std::string end;
    DailyLog log;
    std::string rows;
  };
  // With no end date the range runs from the start to kToday. An end before the start leaves only
  // logged entries, each written once even when logged twice, including tasks not in the list.
  // Dates after kToday show only what was logged.
  const Case cases[] = {
      {"an empty log leaves the range, every task false",
       {"Read"},
       "2026-02-28",
       "",
       {},
       "2026-02-28,Read,false\r\n2026-03-01,Read,false\r\n"},
      {"an end date before today ends the range",
       {"Read"},
       "2026-02-27",
       "2026-02-28",
       {{"2026-02-28", {"Read"}}},
       "2026-02-27,Read,false\r\n2026-02-28,Read,true\r\n"},
      {"an end date before the start leaves only logged dates, only what was done",
       {"Read", "Walk"},
       "2026-02-28",
       "2026-02-01",
       {{"2026-02-28", {"Walk", "Nap", "Nap"}}},
       "2026-02-28,Walk,true\r\n2026-02-28,Nap,true\r\n"},
      {"a date after today is listed only with what was logged",
       {"Read"},
       "2026-03-01",
       "",
       {{"2026-03-02", {"Read"}}, {"2026-03-03", {"Walk"}}},
       "2026-03-01,Read,false\r\n2026-03-02,Read,true\r\n2026-03-03,Walk,true\r\n"},
      {"an unreadable start date sets no range",
       {"Read"},
       "someday",
       "",
       {{"2026-02-01", {"Read"}}},
       "2026-02-01,Read,true\r\n"},
      {"user text a spreadsheet would run is guarded",
       {"+1 glass", "@gym"},
       "2026-03-01",
       "",
       {{"2026-03-01", {"+1 glass", "\tTab", "\rReturn"}}},
       "2026-03-01,'+1 glass,true\r\n2026-03-01,'@gym,false\r\n2026-03-01,'\tTab,true\r\n"
       "2026-03-01,\"'\rReturn\",true\r\n"},
  };
  // Text starting with +, @, a tab or a carriage return gets a leading apostrophe; the carriage
  // return also needs quoting, so the apostrophe ends up inside the quotes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(habit_rows(c.tasks, c.start, c.end, c.log), c.rows);
  }
}

TEST(HabitsCsv, AStartCenturiesBackWritesEveryDay) {
  const std::string rows = habit_rows({"Read"}, "0100-01-01", "", {});
  // Each row is 23 characters: 10 for the date, 4 for Read, 5 for false, two commas and CRLF.
  EXPECT_EQ(rows.substr(0, 23), "0100-01-01,Read,false\r\n");
  // Every day from 0100-01-01 through 2026-03-01, one row each.
  const auto days = (kToday - date::local_days(date::year{100} / 1 / 1)).count() + 1;
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(days) * 23);
  EXPECT_EQ(rows.substr(rows.size() - 23), "2026-03-01,Read,false\r\n");
}

TEST(Csv, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string name;
    std::string field;
    std::string quoted;
  };
  // Only a comma, a double quote, a line feed or a carriage return brings quotes; blanks and
  // non-ASCII text stay bare, and inner quotes are doubled.
  const Case cases[] = {
      {"plain", "Read \u203A Ch. 1", "Read \u203A Ch. 1"},
      {"blanks stay", " a ", " a "},
      {"comma", "a,b", "\"a,b\""},
      {"quote doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line feed kept inside", "a\nb", "\"a\nb\""},
      {"carriage return", "a\rb", "\"a\rb\""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_csv_field(c.field), c.quoted);
  }
  // The guard looks only at the first character: a leading minus is guarded, an equals sign later
  // in the text is not, and empty text stays empty.
  EXPECT_EQ(guard_csv_text("-"), "'-");
  EXPECT_EQ(guard_csv_text("a=b"), "a=b");
  EXPECT_EQ(guard_csv_text(""), "");
}

TEST(CollectExportSessions, ReadsKeysAsSignedNumbers) {
  FocusData focus;
  focus.sessions = FocusSessions{};
  // The keys include a plus sign, the int64 minimum, one past the int64 maximum, and texts that
  // are not numbers.
  for (const char* key : {"100", "99", "+7", "-5", "", "-", "1x", "9223372036854775808",
                          "-9223372036854775808", "+-3"}) {
    focus.sessions->emplace(key, FocusSession{});
  }
  std::vector<std::pair<std::string, std::int64_t>> starts;
  // Finds each collected session's key by address, which works only because the collected pointers
  // point into focus.sessions itself.
  auto key_of = [&](const FocusSession* s) {
    for (const auto& [key, value] : *focus.sessions) {
      if (&value == s) return key;
    }
    return std::string("?");
  };
  for (const auto& [start, s] : collect_export_sessions(focus))
    starts.emplace_back(key_of(s), start);
  // Results come in the keys' text order. Keys that do not read in full as a signed 64-bit number,
  // including the overflow and +-3, give start 0, while +7 and the minimum are read.
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"", 0},      {"+-3", 0}, {"+7", 7},
      {"-", 0},     {"-5", -5}, {"-9223372036854775808", INT64_MIN},
      {"100", 100}, {"1x", 0},  {"9223372036854775808", 0},
      {"99", 99},
  };
  EXPECT_EQ(starts, expected);
}

struct ExportFixture {
  TestHome home;
  // USERPROFILE is unset for every case, so only HOME decides the home folder unless a case sets
  // USERPROFILE.
  ScopedEnv userprofile{"USERPROFILE", std::nullopt};
  // With a one-hour zone, kNow at 08:15 UTC is 09:15 local, still kToday, so the folder name
  // carries the same day.
  std::unique_ptr<LocalZone> zone = fixed_zone(std::chrono::hours(1));
  std::vector<Path> shown;
  // The clock is fixed at kNow, and the opener records each folder instead of showing it.
  ExportEnv env{real_file_system(), *zone, [] { return kNow; },
                [this](const Path& folder) { shown.push_back(folder); }, xdg_download_folder};

  // The desktop's list of the user's folders (TestHome's XDG_CONFIG_HOME).
  void name_folders(const std::string& user_dirs) {
    std::filesystem::create_directories(home.home() / "config");
    write_text(home.home() / "config" / "user-dirs.dirs", user_dirs);
  }
};

TEST(ExportHistoryFiles, ChoosesTheDesktopsDownloadFolderThenHome) {
  struct Case {
    std::string name;
    std::optional<std::string> user_dirs;
    std::vector<std::string> folders;  // made in the home folder
    bool downloads_file;
    std::string where;
  };
  const std::string french = "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
  // Without a list, Downloads is used if it is a folder. A listed folder is used only if it
  // exists, otherwise the home folder is used, not Downloads. A list naming the home folder itself
  // falls back to Downloads.
  const Case cases[] = {
      {"Downloads exists", std::nullopt, {"Downloads"}, false, "Downloads"},
      {"no Downloads", std::nullopt, {}, false, ""},
      {"Downloads is a file", std::nullopt, {}, true, ""},
      {"the desktop's own name",
       french,
       {"Téléchargements", "Downloads"},
       false,
       "Téléchargements"},
      {"the desktop's folder missing", french, {"Downloads"}, false, ""},
      {"the desktop names the home folder",
       "XDG_DOWNLOAD_DIR=\"$HOME/\"\n",
       {"Downloads"},
       false,
       "Downloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportFixture f;
    const Path home = f.home.home();
    if (c.user_dirs) f.name_folders(*c.user_dirs);
    for (const std::string& name : c.folders) std::filesystem::create_directory(home / name);
    if (c.downloads_file) write_text(home / "Downloads", "");
    Result<std::string> folder = export_history_files(f.env, golden_snapshot(), true);
    ASSERT_TRUE(folder) << folder.error();
    const Path expected = (c.where.empty() ? home : home / c.where) / "Tolvik export 2026-03-01";
    EXPECT_EQ(*folder, expected.string());
    // The opener is called once, with the finished folder.
    EXPECT_EQ(f.shown, std::vector<Path>{expected});
  }
}

// A day with every name taken tells the user which folder to tidy: the one the export goes to.
TEST(ExportHistoryFiles, AFullDayNamesTheFolderItWouldGoTo) {
  struct Case {
    std::string name;
    std::optional<std::string> folder;
    std::string named;
  };
  const Case cases[] = {
      {"the desktop's download folder", "Téléchargements", "Téléchargements"},
      {"the home folder", std::nullopt, "your home folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportFixture f;
    Path base = f.home.home();
    if (c.folder) {
      f.name_folders("XDG_DOWNLOAD_DIR=\"$HOME/" + *c.folder + "\"\n");
      base /= *c.folder;
      std::filesystem::create_directory(base);
    }
    const std::string name = "Tolvik export 2026-03-01";
    std::filesystem::create_directory(base / name);
    // The plain name and every suffix from 2 to 999 are taken.
    for (int n = 2; n <= 999; ++n) {
      std::filesystem::create_directory(base / (name + " (" + std::to_string(n) + ")"));
    }
    Result<std::string> exported = export_history_files(f.env, golden_snapshot(), true);
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(),
              "Too many earlier exports with today\u2019s date. Move some out of " + c.named +
                  " and try again.");
    EXPECT_TRUE(f.shown.empty());
  }
}

TEST(ExportHistoryFiles, RefusalsWriteNothing) {
  struct Case {
    std::string name;
    std::vector<DataIssue> issues;
    std::optional<std::string> home;
    std::optional<std::string> userprofile;
    std::string error;  // empty: exported
  };
  const std::string problems =
      "Some data files have problems. Resolve them in Tolvik before exporting.";
  // Issues in data files block the export and issues named runtime: do not. An empty HOME with no
  // USERPROFILE finds no home, while an empty HOME with USERPROFILE set exports there.
  const Case cases[] = {
      {"a data file with an issue",
       {{"sleep-data.json", "bad"}},
       std::nullopt,
       std::nullopt,
       problems},
      {"runtime issues never block", {{"runtime:watcher", "gone"}}, std::nullopt, std::nullopt, ""},
      {"no home folder at all", {}, "", std::nullopt, "Could not find your home folder."},
      {"an empty HOME falls back to USERPROFILE", {}, "", "profile", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportFixture f;
    const Path profile = f.home.home() / "profile";
    std::filesystem::create_directory(profile);
    // Declared inside the loop, these restore HOME and USERPROFILE at the end of each case, before
    // the fixture's own ScopedEnv is destroyed.
    std::optional<ScopedEnv> home, userprofile;
    if (c.home) home.emplace("HOME", *c.home);
    if (c.userprofile)
      userprofile.emplace("USERPROFILE", (f.home.home() / *c.userprofile).string());
    Snapshot folder = golden_snapshot();
    folder.issues = c.issues;
    Result<std::string> exported = export_history_files(f.env, folder, false);
    if (c.error.empty()) {
      ASSERT_TRUE(exported) << exported.error();
      const Path base = c.userprofile ? profile : f.home.home();
      EXPECT_EQ(*exported, (base / "Tolvik export 2026-03-01").string());
    } else {
      ASSERT_FALSE(exported);
      EXPECT_EQ(exported.error(), c.error);
      // A refusal leaves only the profile folder that the test made in the home folder, and shows
      // nothing.
      EXPECT_EQ(folder_names(f.home.home()), (std::vector<std::string>{"profile"}));
      EXPECT_TRUE(f.shown.empty());
    }
  }
}

}  // namespace
}  // namespace tolvik
