// Operation: a change request of `mutate`, its fourteen kinds and its reading from the
// interface's JSON value (the kind by "kind" or first element, the members as buffered content).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/json/declare.hpp"
#include "records/result.hpp"
#include "records/settings.hpp"
#include "records/settings_json.hpp"
#include "records/spaces.hpp"
#include "records/spaces_json.hpp"

namespace tolvik {

// An absent `space`, or "main", names the main space; the store decides.
struct SetTask {
  std::string date;
  std::string task;
  bool done = false;
  std::optional<std::string> space;
  bool operator==(const SetTask&) const = default;
};

struct SetSubtask {
  std::string date;
  std::string task;
  std::string subtask;
  bool done = false;
  std::optional<std::string> space;
  bool operator==(const SetSubtask&) const = default;
};

struct RenameTask {
  std::string from;
  std::string to;
  std::optional<std::string> space;
  bool operator==(const RenameTask&) const = default;
};

struct ArchiveTask {
  std::string task;
  std::optional<std::string> space;
  bool operator==(const ArchiveTask&) const = default;
};

struct StartTimer {
  std::string timer_type;
  uint32_t minutes = 0;
  std::optional<std::string> task;
  std::optional<std::string> space;
  bool operator==(const StartTimer&) const = default;
};

struct SaveSpaces {
  SpacesFile spaces;
  bool operator==(const SaveSpaces&) const = default;
};

struct LogSleep {
  std::string entry;
  int64_t timestamp = 0;
  bool operator==(const LogSleep&) const = default;
};

struct SaveSettings {
  Settings settings;
  bool operator==(const SaveSettings&) const = default;
};

// The kinds without members.
struct ResetStarter {
  bool operator==(const ResetStarter&) const = default;
};
struct StopTimer {
  bool operator==(const StopTimer&) const = default;
};
struct SettleTimer {
  bool operator==(const SettleTimer&) const = default;
};
struct StartPlan {
  bool operator==(const StartPlan&) const = default;
};
struct StopPlan {
  bool operator==(const StopPlan&) const = default;
};
struct ClearSleep {
  bool operator==(const ClearSleep&) const = default;
};

// The alternatives stand in the order of the kinds' names below.
using Operation =
    std::variant<SetTask, SetSubtask, RenameTask, ArchiveTask, StartTimer, SaveSpaces, ResetStarter,
                 StopTimer, SettleTimer, LogSleep, StartPlan, StopPlan, ClearSleep, SaveSettings>;

inline constexpr std::array<std::string_view, 14> kOperationKinds{
    "set_task",    "set_subtask",   "rename_task", "archive_task", "start_timer",
    "save_spaces", "reset_starter", "stop_timer",  "settle_timer", "log_sleep",
    "start_plan",  "stop_plan",     "clear_sleep", "save_settings"};

// The kind's position among the fourteen, or the unknown-variant message.
Result<std::size_t> identify_operation_kind(std::string_view kind);
// A member key's position within its kind, or the unknown-field message.
Result<std::size_t> identify_set_task_field(std::string_view key);
Result<std::size_t> identify_set_subtask_field(std::string_view key);
Result<std::size_t> identify_start_timer_field(std::string_view key);

// The members of one kind from buffered content (object or positional form).
Result<SetTask> read_set_task_from_content(const json::Value& payload);
Result<SetSubtask> read_set_subtask_from_content(const json::Value& payload);
Result<RenameTask> read_rename_task_from_content(const json::Value& payload);
Result<ArchiveTask> read_archive_task_from_content(const json::Value& payload);
Result<StartTimer> read_start_timer_from_content(const json::Value& payload);
Result<SaveSpaces> read_save_spaces_from_content(const json::Value& payload);
Result<LogSleep> read_log_sleep_from_content(const json::Value& payload);
Result<SaveSettings> read_save_settings_from_content(const json::Value& payload);

// A change request given as a JSON value; the message is the reader's own. The value is taken
// apart, so its texts move into the Operation rather than being copied again.
Result<Operation> read_operation(json::Value value);
// The `operation` argument of `mutate` among the command's arguments (a JSON object), with
// the command's wrapping of a bad argument.
Result<Operation> parse_operation_arg(json::Value arguments);

}  // namespace tolvik

template <>
struct tolvik::json::Record<tolvik::SetTask> {
  static constexpr std::string_view name = "variant Operation::SetTask";
  static constexpr auto fields = std::tuple{
      required("date", &SetTask::date),
      required("task", &SetTask::task),
      required("done", &SetTask::done),
      optional_defaulted("space", &SetTask::space),
  };
};

template <>
struct tolvik::json::Record<tolvik::SetSubtask> {
  static constexpr std::string_view name = "variant Operation::SetSubtask";
  static constexpr auto fields = std::tuple{
      required("date", &SetSubtask::date),
      required("task", &SetSubtask::task),
      required("subtask", &SetSubtask::subtask),
      required("done", &SetSubtask::done),
      optional_defaulted("space", &SetSubtask::space),
  };
};

template <>
struct tolvik::json::Record<tolvik::RenameTask> {
  static constexpr std::string_view name = "variant Operation::RenameTask";
  static constexpr auto fields = std::tuple{
      required("from", &RenameTask::from),
      required("to", &RenameTask::to),
      optional_defaulted("space", &RenameTask::space),
  };
};

template <>
struct tolvik::json::Record<tolvik::ArchiveTask> {
  static constexpr std::string_view name = "variant Operation::ArchiveTask";
  static constexpr auto fields = std::tuple{
      required("task", &ArchiveTask::task),
      optional_defaulted("space", &ArchiveTask::space),
  };
};

template <>
struct tolvik::json::Record<tolvik::StartTimer> {
  static constexpr std::string_view name = "variant Operation::StartTimer";
  static constexpr auto fields = std::tuple{
      required("timerType", &StartTimer::timer_type),
      required("minutes", &StartTimer::minutes),
      optional("task", &StartTimer::task),
      optional_defaulted("space", &StartTimer::space),
  };
};

template <>
struct tolvik::json::Record<tolvik::SaveSpaces> {
  static constexpr std::string_view name = "variant Operation::SaveSpaces";
  static constexpr auto fields = std::tuple{required("spaces", &SaveSpaces::spaces)};
};

template <>
struct tolvik::json::Record<tolvik::LogSleep> {
  static constexpr std::string_view name = "variant Operation::LogSleep";
  static constexpr auto fields = std::tuple{
      required("entry", &LogSleep::entry),
      required("timestamp", &LogSleep::timestamp),
  };
};

template <>
struct tolvik::json::Record<tolvik::SaveSettings> {
  static constexpr std::string_view name = "variant Operation::SaveSettings";
  static constexpr auto fields = std::tuple{required("settings", &SaveSettings::settings)};
};
