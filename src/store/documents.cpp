#include "store/documents.hpp"

#include "records/json/value.hpp"
#include "store/paths.hpp"

namespace tolvik {
namespace {

// The raw rules hold the focus and sleep files to the form the writers produce: "state" and
// "plan" always present, the optional members absent rather than null.
Status check_sleep_shape(std::string_view text) {
  Result<json::Value> value = json::parse_value(text);
  if (!value) return value.failure();
  if (value->kind() != json::Value::Kind::kObject || value->find("plan") == nullptr) {
    return fail("Missing required plan");
  }
  return {};
}

bool has_null_task(const json::Value* timer) {
  if (timer == nullptr || timer->kind() != json::Value::Kind::kObject) return false;
  const json::Value* task = timer->find("task");
  return task != nullptr && task->is_null();
}

Status check_focus_shape(std::string_view text) {
  Result<json::Value> value = json::parse_value(text);
  if (!value) return value.failure();
  if (value->kind() != json::Value::Kind::kObject || value->find("state") == nullptr) {
    return fail("Missing required state");
  }
  const json::Value* sessions = value->find("sessions");
  const json::Value* baseline = value->find("baseline");
  if ((sessions != nullptr && sessions->is_null()) ||
      (baseline != nullptr && baseline->is_null())) {
    return fail("Optional focus fields cannot be null");
  }
  if (has_null_task(value->find("state"))) return fail("Optional task cannot be null");
  if (sessions != nullptr && sessions->kind() == json::Value::Kind::kObject) {
    for (const auto& [key, session] : sessions->as_object()) {
      if (has_null_task(&session)) return fail("Optional task cannot be null");
    }
  }
  return {};
}

template <class T>
Result<ManagedDocument> wrap(Result<T> document) {
  if (!document) return document.failure();
  return ManagedDocument(std::move(*document));
}

}  // namespace

Result<ManagedDocument> parse_managed_document(std::string_view name, std::string_view text,
                                               const LocalZone& zone) {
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
  const std::string local_date = date::format("%Y-%m-%d", day);
  Settings settings = default_settings();
  settings.countdown.start_date = local_date;
  settings.countdown.end_date = date::format("%Y-%m-%d", day + date::days(365));
  settings.countdown.title = "Countdown";
  settings.habits.start_date = local_date;
  settings.habits.tasks = {"First habit"};
  return std::vector<std::pair<std::string, std::string>>{
      {std::string(kSettingsFile), document_text(settings)},
      {std::string(kFocusFile), R"({"state":null,"days":{},"sessions":{}})"},
      {std::string(kSleepFile), R"({"wakes":{},"beds":{},"plan":null})"},
      {daily_log_file_name(settings.habits.log_id), "{}"},
  };
}

}  // namespace tolvik
