/*
 * Turns a managed file's text into its typed document, choosing the parser by the file's name and
 * returning it as a ManagedDocument variant. The sleep and focus files must first pass raw shape
 * rules that parsing alone would miss: required members must be present and optional ones must not
 * be null. The focus rules are checked by FocusShapeScan, which reads the text as it streams by;
 * when it gives up, the full JSON value is parsed and checked with the same rules.
 * build_default_documents produces starter texts that meet these rules.
 */
#include "store/documents.hpp"

#include <optional>
#include <set>

#include "records/json/text_reader.hpp"
#include "records/json/value.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

// The raw rules hold the focus and sleep files to the form the writers produce: "state" and
// "plan" always present, the optional members absent rather than null.
Status check_sleep_shape(std::string_view text) {
  // The whole text is parsed as a value, and "plan" only has to be present; a null plan is
  // accepted.
  Result<json::Value> value = json::parse_value(text);
  if (!value) return value.failure();
  if (value->kind() != json::Value::Kind::kObject || value->find("plan") == nullptr) {
    return fail("Missing required plan");
  }
  return {};
}

// This is true only for an object whose "task" member is null. A missing timer, a timer that is
// not an object, or a timer with no task all give false.
bool has_null_task(const json::Value* timer) {
  if (timer == nullptr || timer->kind() != json::Value::Kind::kObject) return false;
  const json::Value* task = timer->find("task");
  return task != nullptr && task->is_null();
}

// The focus rules on the file's JSON value.
Status check_focus_value(const json::Value& value) {
  // "state" must be present but may be null. "sessions" and "baseline" may be missing, but they
  // must not be null.
  if (value.kind() != json::Value::Kind::kObject || value.find("state") == nullptr) {
    return fail("Missing required state");
  }
  const json::Value* sessions = value.find("sessions");
  const json::Value* baseline = value.find("baseline");
  if ((sessions != nullptr && sessions->is_null()) ||
      (baseline != nullptr && baseline->is_null())) {
    return fail("Optional focus fields cannot be null");
  }
  if (has_null_task(value.find("state"))) return fail("Optional task cannot be null");
  if (sessions != nullptr && sessions->kind() == json::Value::Kind::kObject) {
    for (const auto& [key, session] : sessions->as_object()) {
      if (has_null_task(&session)) return fail("Optional task cannot be null");
    }
  }
  return {};
}

// The same rules read as the text streams by, without building the value: the focus file is
// the largest file by far. Of repeated keys the last counts, as in the JSON value.
class FocusShapeScan {
 public:
  explicit FocusShapeScan(std::string_view text) : reader_(text) {}

  // None when the text is not read here (a malformed text), else the rules' answer.
  std::optional<Status> run() {
    // A text whose top level is not an object is still read through to its end. It is reported as
    // missing its state only when it is one well-formed value; anything else gives up.
    if (reader_.peek_ws() != '{') {
      if (!reader_.skip_value() || !reader_.finish()) return std::nullopt;
      return Status(fail("Missing required state"));
    }
    if (!reader_.begin_object()) return std::nullopt;
    bool first = true;
    std::string_view key;
    int next;
    // next_key returns 1 for each key it reads and a negative value on a malformed text; any other
    // value ends the object.
    while ((next = reader_.next_key(first, key)) == 1) {
      const std::string name(key);
      if (!reader_.colon()) return std::nullopt;
      bool ok = true;
      // A repeated "state" key sets its flag again each time, so only the last occurrence counts,
      // just as in the parsed value.
      if (name == "state") {
        has_state_ = true;
        ok = object_with_task(state_task_null_);
      } else if (name == "sessions") {
        ok = sessions();
      } else if (name == "baseline") {
        ok = nullable(baseline_null_);
      } else {
        ok = reader_.skip_value();
      }
      if (!ok) return std::nullopt;
    }
    if (next < 0) return std::nullopt;
    reader_.close();
    if (!reader_.finish()) return std::nullopt;
    // The flags are only judged after the whole text has been read, so a malformed text after a
    // rule break still makes the scan give up.
    if (!has_state_) return Status(fail("Missing required state"));
    if (sessions_null_ || baseline_null_)
      return Status(fail("Optional focus fields cannot be null"));
    if (state_task_null_ || !null_task_sessions_.empty()) {
      return Status(fail("Optional task cannot be null"));
    }
    return Status{};
  }

 private:
  // A null value, or any other value skipped.
  bool nullable(bool& is_null) {
    // A value that begins with 'n' must be exactly the null literal. Every other value is skipped
    // unchecked.
    is_null = reader_.peek_ws() == 'n';
    return is_null ? reader_.read_literal("null") : reader_.skip_value();
  }

  // Whether a timer or session object has "task": null.
  bool object_with_task(bool& task_null) {
    task_null = false;
    // A timer that is not an object is skipped, and its task counts as not null.
    if (reader_.peek_ws() != '{') return reader_.skip_value();
    if (!reader_.begin_object()) return false;
    bool first = true;
    std::string_view key;
    int next;
    while ((next = reader_.next_key(first, key)) == 1) {
      const bool is_task = key == "task";
      if (!reader_.colon()) return false;
      if (!(is_task ? nullable(task_null) : reader_.skip_value())) return false;
    }
    if (next < 0) return false;
    reader_.close();
    return true;
  }

  bool sessions() {
    // Clearing the set and the flag here means a repeated "sessions" key replaces everything an
    // earlier one recorded.
    null_task_sessions_.clear();
    sessions_null_ = false;
    const int c = reader_.peek_ws();
    // When sessions is not an object, only a null value is flagged; any other kind is skipped.
    if (c != '{') return nullable(sessions_null_);
    if (!reader_.begin_object()) return false;
    bool first = true;
    std::string_view key;
    int next;
    while ((next = reader_.next_key(first, key)) == 1) {
      std::string session(key);
      if (!reader_.colon()) return false;
      bool task_null = false;
      if (!object_with_task(task_null)) return false;
      // For a session key that appears twice, the later entry decides:
      // {"a":{"task":null},"a":{"task":"x"}} first adds "a" to the set and then removes it,
      // leaving the set empty.
      if (task_null) {
        null_task_sessions_.insert(std::move(session));
      } else if (!null_task_sessions_.empty()) {
        null_task_sessions_.erase(session);
      }
    }
    if (next < 0) return false;
    reader_.close();
    return true;
  }

  json::TextReader reader_;
  bool has_state_ = false;
  bool state_task_null_ = false;
  bool sessions_null_ = false;
  bool baseline_null_ = false;
  std::set<std::string> null_task_sessions_;
};

Status check_focus_shape(std::string_view text) {
  // A null answer from the scan means the text is malformed or beyond what it reads. Parsing the
  // full value then gives the reader's own error message, or else checks the same rules on the
  // value.
  if (std::optional<Status> answer = FocusShapeScan(text).run()) return *answer;
  // Malformed, or beyond the scan: the JSON value gives the reader's own message.
  Result<json::Value> value = json::parse_value(text);
  if (!value) return value.failure();
  return check_focus_value(*value);
}

// The variant is first built holding a T, and the parsed document is then moved into it.
template <class T>
Result<ManagedDocument> wrap(Result<T> document) {
  if (!document) return document.failure();
  Result<ManagedDocument> out{ManagedDocument(std::in_place_type<T>)};
  std::get<T>(*out) = std::move(*document);
  return out;
}

}  // namespace

Result<ManagedDocument> parse_managed_document(std::string_view name, std::string_view text,
                                               const LocalZone& zone) {
  // Sleep and focus texts pass their raw shape rules before the typed parse. The other managed
  // files go straight to their parsers.
  if (name == kSleepFile) {
    if (Status shaped = check_sleep_shape(text); !shaped) return shaped.failure();
    return wrap(parse_sleep_data_text(text));
  }
  if (name == kFocusFile) {
    if (Status shaped = check_focus_shape(text); !shaped) return shaped.failure();
    return wrap(parse_focus_data_text(text, zone));
  }
  if (name == kSpacesFile) return wrap(parse_spaces_file_text(text));
  if (name == kSettingsFile) return wrap(parse_settings_text(text));
  // Any name that begins with "daily-log-" is treated as a daily log, whatever follows the prefix.
  if (name.size() >= 10 && name.substr(0, 10) == "daily-log-") {
    return wrap(parse_daily_log_text(text));
  }
  return fail("Unknown managed file");
}

Status check_document_shape(std::string_view name, std::string_view text, const LocalZone& zone) {
  Result<ManagedDocument> document = parse_managed_document(name, text, zone);
  if (!document) return document.failure();
  return {};
}

Result<std::vector<std::pair<std::string, std::string>>> build_default_documents(
    date::local_days day) {
  // The countdown starts on the given day and ends 365 days later, and the habits start on the
  // same day with a single task.
  const std::string local_date = date::format("%Y-%m-%d", day);
  Settings settings = default_settings();
  settings.countdown.start_date = local_date;
  settings.countdown.end_date = date::format("%Y-%m-%d", day + date::days(365));
  settings.countdown.title = "Countdown";
  settings.habits.start_date = local_date;
  settings.habits.tasks = {"First habit"};
  // The focus and sleep texts carry "state" and "plan" as null so that they pass the shape rules
  // above, and the log's name comes from the default settings' log id.
  return std::vector<std::pair<std::string, std::string>>{
      {std::string(kSettingsFile), document_text(settings)},
      {std::string(kFocusFile), R"({"state":null,"days":{},"sessions":{}})"},
      {std::string(kSleepFile), R"({"wakes":{},"beds":{},"plan":null})"},
      {daily_log_file_name(settings.habits.log_id), "{}"},
  };
}

}  // namespace tolvik
