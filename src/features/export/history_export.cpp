/*
 * Copies a scanned data folder into a new dated export folder, as one JSON document or four CSV
 * files. export_history_files refuses folders with non-runtime issues, picks the download folder
 * or the home folder, and calls write_export_folder. That builds the file list, claims the first
 * free "Tolvik export {date}" name and streams each file through write_export_file. Each file is a
 * Produce callback: most render their whole text up front, while habits.csv walks its dates in
 * HabitRows and writes them date by date. A failed write removes this export's files and its
 * folder.
 */
#include "features/export/history_export.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "focus/ledger.hpp"
#include "records/daily_log_json.hpp"
#include "records/focus_data_json.hpp"
#include "records/json/value.hpp"
#include "records/settings_json.hpp"
#include "records/sleep_data_json.hpp"
#include "records/validate.hpp"
#include "store/files.hpp"
#include "store/local_clock.hpp"
#include "store/paths.hpp"
#include "store/scan.hpp"

namespace tolvik {
namespace {

// Issues whose file starts with this prefix do not block an export; every other issue does.
constexpr std::string_view kRuntimePrefix = "runtime:";
// Bounds the name search: after the bare name, the suffixes " (2)" to " (999)" are tried.
constexpr int kMaxExportsPerDay = 999;

// Streams one file of the set: the text is written through `out`, piece by piece.
using Produce = std::function<Status(const std::function<Status(std::string_view)>& out)>;

struct ExportFile {
  std::string name;
  Produce produce;
};

Produce fixed_text(std::string text) {
  // The text is moved into the lambda, so the callback owns its copy and can run after the
  // caller's string is gone.
  return [text = std::move(text)](const auto& out) { return out(text); };
}

// The instant as RFC 3339 text; empty outside the dates this program represents.
std::string export_instant(std::int64_t instant_ms) {
  // Instants outside the supported days get an empty cell instead of a formatted one.
  if (!supported_utc_day(instant_ms)) return {};
  return format_rfc3339(instant_ms);
}

std::optional<date::local_days> read_date(std::string_view text) {
  // The fixed digit positions below assume text that passed validate_date. Year digits start at 0,
  // month at 5 and day at 8, so "2026-03-29" gives 2026, 3, 29.
  if (!validate_date(text)) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const date::year_month_day day{date::year(number(0, 4)),
                                 date::month(static_cast<unsigned>(number(5, 2))),
                                 date::day(static_cast<unsigned>(number(8, 2)))};
  return date::local_days(day);
}

// Writes exactly `width` digits, zero-padded on the left, and higher digits are dropped: 12345
// with width 4 gives "2345". Width must stay at most 8, the buffer's size.
void append_digits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

// "%Y-%m-%d" of a date between the years 0100 and 9999, without the formatter's cost per day.
std::string date_text(date::local_days day) {
  const date::year_month_day ymd{day};
  std::string text;
  text.reserve(10);
  append_digits(text, static_cast<int>(ymd.year()), 4);
  text += '-';
  append_digits(text, static_cast<int>(static_cast<unsigned>(ymd.month())), 2);
  text += '-';
  append_digits(text, static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
  return text;
}

std::string json_document(const Snapshot& folder, std::int64_t now_ms) {
  json::Value::Object members;
  members.emplace_back("app", json::Value("Tolvik"));
  members.emplace_back("dailyLog", serialize_daily_log_value(folder.daily_log));
  members.emplace_back("exportVersion", json::Value(std::uint64_t{1}));
  members.emplace_back("exportedAt", json::Value(export_instant(now_ms)));
  members.emplace_back("focus", serialize_focus_data_value(folder.focus));
  members.emplace_back("settings", serialize_settings_value(folder.settings));
  members.emplace_back("sleep", serialize_sleep_data_value(folder.sleep));
  json::Value document(std::move(members));
  // Sorting the members makes the key order of the output independent of the emplace_back order
  // above.
  document.sort_members();
  return json::to_pretty_text(document) + "\n";
}

std::string focus_sessions_csv(const FocusData& focus) {
  constexpr std::array<std::string_view, 7> kColumns{
      "date", "type", "planned_minutes", "credited_minutes", "start_utc", "end_utc", "task"};
  std::string text = format_csv_header(kColumns);
  // Sessions are sorted by start instant. stable_sort keeps the map's key order among equal
  // starts, such as several keys that read as 0.
  auto sessions = collect_export_sessions(focus);
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [start, session] : sessions) {
    // Only the task column goes through guard_csv_text before quoting.
    const std::array<std::string, 7> row{session->date,
                                         session->type,
                                         std::to_string(session->minutes),
                                         std::to_string(session->credited_minutes),
                                         export_instant(start),
                                         export_instant(session->end),
                                         guard_csv_text(session->task.value_or(""))};
    text += format_csv_row(row);
  }
  return text;
}

std::string focus_days_csv(const FocusData& focus) {
  constexpr std::array<std::string_view, 3> kColumns{"date", "blocks", "minutes"};
  std::string text = format_csv_header(kColumns);
  // One row per entry of focus.days, in that container's iteration order.
  for (const auto& [day, totals] : focus.days) {
    const std::array<std::string, 3> row{day, std::to_string(totals.count),
                                         std::to_string(totals.minutes)};
    text += format_csv_row(row);
  }
  return text;
}

std::string clock_text(std::uint32_t minute_of_day) {
  // Minutes wrap at 1440, so 1500 prints as "01:00".
  const std::uint32_t minute = minute_of_day % 1440;
  std::string text;
  append_digits(text, static_cast<int>(minute / 60), 2);
  text += ':';
  append_digits(text, static_cast<int>(minute % 60), 2);
  return text;
}

std::string sleep_csv(const SleepData& sleep) {
  constexpr std::array<std::string_view, 3> kColumns{"date", "wake", "bed"};
  std::string text = format_csv_header(kColumns);
  auto wake = sleep.wakes.begin();
  auto bed = sleep.beds.begin();
  // Merges both date-keyed maps in ascending string order of their keys. An equal date takes both
  // and yields one row; a date in only one map leaves the other cell empty. Example: wakes {03-01:
  // 420} and beds {03-01: 1380, 03-02: 1410} give "03-01,07:00,23:00" then "03-02,,23:30".
  while (wake != sleep.wakes.end() || bed != sleep.beds.end()) {
    const bool take_wake =
        wake != sleep.wakes.end() && (bed == sleep.beds.end() || wake->first <= bed->first);
    const bool take_bed =
        bed != sleep.beds.end() && (wake == sleep.wakes.end() || bed->first <= wake->first);
    const std::string& day = take_wake ? wake->first : bed->first;
    const std::array<std::string, 3> row{day, take_wake ? clock_text(wake->second) : "",
                                         take_bed ? clock_text(bed->second) : ""};
    text += format_csv_row(row);
    if (take_wake) ++wake;
    if (take_bed) ++bed;
  }
  return text;
}

// The rows of the habits file, one date at a time: the range from the start date to the end
// date or today (whichever comes first) merged with the logged dates. A start date centuries
// back costs time on disk, not memory.
class HabitRows {
 public:
  // The end is the habit end date when it reads as a date and is not after today, else today. A
  // missing or unreadable start leaves start_ empty, so the range adds no dates.
  HabitRows(const Snapshot& folder, date::local_days today)
      : tasks_(folder.settings.habits.tasks), log_(folder.daily_log) {
    start_ = read_date(folder.settings.habits.start_date);
    const std::optional<date::local_days> stop = read_date(folder.settings.habits.end_date);
    last_ = stop && *stop <= today ? *stop : today;
  }

  // Walks the date range and the log together in text order of the dates, with one out call per
  // date. A date present in both yields a single set of rows. Text order matches date order only
  // while log keys share date_text's zero-padded "%Y-%m-%d" layout.
  Status write(const std::function<Status(std::string_view)>& out) const {
    constexpr std::array<std::string_view, 3> kColumns{"date", "task", "done"};
    if (Status header = out(format_csv_header(kColumns)); !header) return header;
    // The range is empty when there is no start or the start lies after last_. next_day is then
    // never used.
    bool range_left = start_ && *start_ <= last_;
    date::local_days next_day = range_left ? *start_ : last_;
    std::string next_text = range_left ? date_text(next_day) : std::string();
    auto logged = log_.begin();
    std::string rows;
    // rows is one reused buffer. Each date's rows go out in one write, and a failing write stops
    // the walk at once.
    while (range_left || logged != log_.end()) {
      const bool from_range = range_left && (logged == log_.end() || next_text <= logged->first);
      const bool from_log = logged != log_.end() && (!range_left || logged->first <= next_text);
      const std::string day = from_range ? next_text : logged->first;
      rows.clear();
      append_date(rows, day, from_log ? &logged->second : nullptr);
      if (Status written = out(rows); !written) return written;
      if (from_log) ++logged;
      if (from_range) {
        // The walk stops only after last_ itself has been written, so both ends of the range are
        // included.
        if (next_day == last_) {
          range_left = false;
        } else {
          next_day += date::days(1);
          next_text = date_text(next_day);
        }
      }
    }
    return {};
  }

 private:
  bool in_range(const std::string& day) const {
    const std::optional<date::local_days> parsed = read_date(day);
    return parsed && start_ && *start_ <= *parsed && *parsed <= last_;
  }

  static void append_row(std::string& out, const std::string& day, std::string_view entry,
                         bool done) {
    out += quote_csv_field(day);
    out += ',';
    out += quote_csv_field(guard_csv_text(entry));
    // Line endings are CR LF, matching format_csv_row.
    out += done ? ",true\r\n" : ",false\r\n";
  }

  // Configured tasks come first, in settings order, each marked done if logged. Then each logged
  // entry that is not a configured task follows once, marked true. Example: tasks {read, walk} on
  // an in-range date logged {walk, swim, swim} give read false, walk true, swim true.
  void append_date(std::string& out, const std::string& day,
                   const std::vector<std::string>* entries) const {
    // A logged date outside the range still gets rows, but only for the configured tasks it marks
    // done and its extra entries.
    const bool ranged = in_range(day);
    const auto logged = [&](std::string_view text) {
      return entries && std::find(entries->begin(), entries->end(), text) != entries->end();
    };
    for (const std::string& task : tasks_) {
      const bool done = logged(task);
      if (ranged || done) append_row(out, day, task, done);
    }
    if (!entries) return;
    std::vector<std::string_view> written;
    for (const std::string& entry : *entries) {
      if (std::find(tasks_.begin(), tasks_.end(), entry) != tasks_.end()) continue;
      if (std::find(written.begin(), written.end(), entry) != written.end()) continue;
      written.push_back(entry);
      append_row(out, day, entry, true);
    }
  }

  // These references point into the snapshot, so a HabitRows must not outlive the Snapshot it was
  // built from.
  const std::vector<std::string>& tasks_;
  const DailyLog& log_;
  std::optional<date::local_days> start_;
  date::local_days last_;
};

std::vector<ExportFile> export_files(const Snapshot& folder, bool json, date::local_days today,
                                     std::int64_t now_ms) {
  // The JSON text is rendered here, before the export folder is created.
  if (json) return {{"tolvik-export.json", fixed_text(json_document(folder, now_ms))}};
  // The shared_ptr lets the copied callback keep the rows alive. The referenced Snapshot must
  // still outlive the returned list.
  auto habits = std::make_shared<HabitRows>(folder, today);
  return {
      {"focus-sessions.csv", fixed_text(focus_sessions_csv(folder.focus))},
      {"focus-days.csv", fixed_text(focus_days_csv(folder.focus))},
      {"habits.csv", [habits](const auto& out) { return habits->write(out); }},
      {"sleep.csv", fixed_text(sleep_csv(folder.sleep))},
  };
}

Result<Path> create_export_folder(FileSystem& fs, const Path& base, date::local_days today,
                                  std::string_view base_name) {
  // The bare name carries today's date; later attempts add " (2)", " (3)" and so on.
  const std::string name = "Tolvik export " + date::format("%Y-%m-%d", today);
  for (int n = 1; n <= kMaxExportsPerDay; ++n) {
    const Path folder = base / (n == 1 ? name : name + " (" + std::to_string(n) + ")");
    const Result<bool> created = fs.create_folder(folder);
    if (!created) {
      return fail("Could not create " + lossy_utf8(folder.string()) + ": " + created.error());
    }
    // A false answer moves on to the next suffix, while any failure from create_folder ends the
    // search at once.
    if (*created) return folder;
  }
  return fail("Too many earlier exports with today\u2019s date. Move some out of " +
              std::string(base_name) + " and try again.");
}

Status write_export_file(FileSystem& fs, const Path& path, const Produce& produce) {
  Result<std::unique_ptr<FileWriter>> file = fs.create_file(path);
  if (!file) return file.failure();
  FileWriter& writer = **file;
  // If producing or writing fails, the writer is still closed. Its close status is dropped, so the
  // first error is the one reported.
  if (Status written = produce([&](std::string_view bytes) { return writer.write(bytes); });
      !written) {
    (void)writer.close();
    return written;
  }
  // On success the close status is the answer, so a failure while closing counts as a failed file.
  return writer.close();
}

}  // namespace

Result<Path> home_folder() {
  // HOME is tried before USERPROFILE, and an empty value is skipped like an unset one.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return Path(value);
  }
  return fail(std::string(kNoHomeFolder));
}

std::string quote_csv_field(std::string_view field) {
  // Fields with none of the four special characters pass unquoted. Example: a"b,c becomes
  // "a""b,c".
  if (field.find_first_of("\",\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string guard_csv_text(std::string_view text) {
  // Only the first character decides: "=1+1" becomes "'=1+1", while "a=b" is kept.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    return "'" + std::string(text);
  }
  return std::string(text);
}

std::string format_csv_row(std::span<const std::string> fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += quote_csv_field(fields[i]);
  }
  line += "\r\n";
  return line;
}

std::string format_csv_header(std::span<const std::string_view> columns) {
  // The names are copied into strings so that headers go through the same quoting as rows.
  const std::vector<std::string> fields(columns.begin(), columns.end());
  return format_csv_row(fields);
}

std::vector<std::pair<std::int64_t, const FocusSession*>> collect_export_sessions(
    const FocusData& focus) {
  std::vector<std::pair<std::int64_t, const FocusSession*>> sessions;
  if (!focus.sessions) return sessions;
  for (const auto& [key, session] : *focus.sessions) {
    std::string_view digits = key;
    // One leading "+" or "-" is allowed. A key that is empty or not all digits after it keeps
    // start at 0.
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
    std::int64_t start = 0;
    const bool plain = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    if (plain) {
      // Read with the sign, so that the most negative number still fits.
      const std::string text = (negative ? "-" : "") + std::string(digits);
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), start);
      // A value out of int64 range or a partial read also falls back to 0.
      if (error != std::errc() || end != text.data() + text.size()) start = 0;
    }
    sessions.emplace_back(start, &session);
  }
  return sessions;
}

Result<Path> write_export_folder(FileSystem& fs, const Snapshot& folder, bool json,
                                 const Path& base, date::local_days today, std::int64_t now_ms,
                                 std::string_view base_name) {
  const std::vector<ExportFile> files = export_files(folder, json, today, now_ms);
  Result<Path> target = create_export_folder(fs, base, today, base_name);
  if (!target) return target;
  std::vector<Path> written;
  for (const ExportFile& file : files) {
    const Path path = *target / file.name;
    // The path is recorded before the write, so a half-written file is removed too.
    written.push_back(path);
    if (Status done = write_export_file(fs, path, file.produce); !done) {
      // Removal results are ignored, and the error reported is the write's.
      for (const Path& path_written : written) (void)fs.remove_file(path_written);
      (void)fs.remove_folder(*target);
      return fail("Could not write " + lossy_utf8(path.string()) + ": " + done.error());
    }
  }
  return target;
}

Result<std::string> export_history_files(const ExportEnv& env, const Snapshot& folder, bool json) {
  const bool problems =
      std::any_of(folder.issues.begin(), folder.issues.end(), [](const DataIssue& issue) {
        return issue.file.compare(0, kRuntimePrefix.size(), kRuntimePrefix) != 0;
      });
  if (problems) {
    return fail("Some data files have problems. Resolve them in Tolvik before exporting.");
  }
  Result<Path> home = home_folder();
  if (!home) return home.failure();
  // find_downloads may be empty or may answer none; either way the home folder's "Downloads" is
  // used.
  std::optional<Path> named = env.find_downloads ? env.find_downloads(*home) : std::nullopt;
  const Path downloads = named ? *named : *home / "Downloads";
  std::error_code error;
  // If the download folder is not a directory, or cannot be checked, the export goes to the home
  // folder, and messages name it "your home folder".
  const bool in_downloads = std::filesystem::is_directory(downloads, error);
  const Path base = in_downloads ? downloads : *home;
  const std::string base_name =
      in_downloads ? lossy_utf8(downloads.filename().string()) : "your home folder";
  // The clock is read once, so the folder's date and exportedAt come from the same instant.
  const std::int64_t now = env.now_ms();
  Result<Path> target =
      write_export_folder(env.fs, folder, json, base, local_day_of(env.zone, now), now, base_name);
  if (!target) return target.failure();
  // The folder is shown only after every file was written.
  if (env.show_folder) env.show_folder(*target);
  return lossy_utf8(target->string());
}

Result<std::string> run_export_history_job(DataStore& store, bool json, ShowFolder show_folder,
                                           FindDownloads find_downloads) {
  // A failed scan ends the job before any folder is created.
  Result<Snapshot> folder = load_folder(store);
  if (!folder) return folder.failure();
  const StoreEnv& env = store.env();
  return export_history_files(
      ExportEnv{env.fs, env.zone, env.now_ms, std::move(show_folder), std::move(find_downloads)},
      *folder, json);
}

}  // namespace tolvik
