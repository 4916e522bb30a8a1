// The replies to the web interface: the snapshot of all data, the answer to a change request,
// data issues, conflict copies and the Google status.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/daily_log.hpp"
#include "records/focus_data.hpp"
#include "records/focus_data_json.hpp"
#include "records/json/declare.hpp"
#include "records/preferences.hpp"
#include "records/preferences_json.hpp"
#include "records/settings.hpp"
#include "records/settings_json.hpp"
#include "records/sleep_data.hpp"
#include "records/sleep_data_json.hpp"
#include "records/spaces.hpp"
#include "records/spaces_json.hpp"

namespace tolvik {

// One problem of a data file; also the payload of the background-failure event.
struct DataIssue {
  std::string file;
  std::string message;

  bool operator==(const DataIssue&) const = default;
};

// A conflict copy left beside a managed file.
struct ConflictCopy {
  std::string file;
  std::string canonical;

  bool operator==(const ConflictCopy&) const = default;
};

struct GoogleStatus {
  bool supported = false;
  bool connected = false;
  std::optional<std::string> account;
  bool tasks = false;

  bool operator==(const GoogleStatus&) const = default;
};

// Everything the interface shows; the habit logs in their map form.
struct Snapshot {
  Settings settings;
  DailyLogFile::Entries daily_log;
  FocusData focus;
  SleepData sleep;
  SpacesFile spaces;
  std::map<std::string, DailyLogFile::Entries> space_logs;
  Preferences preferences;
  std::vector<DataIssue> issues;
  std::vector<ConflictCopy> conflicts;

  bool operator==(const Snapshot&) const = default;
};

struct MutationResult {
  Snapshot snapshot;
  std::optional<uint32_t> credited_minutes;
  std::optional<std::string> message;

  bool operator==(const MutationResult&) const = default;
};

// Compact text, the replies of the commands.
std::string serialize_snapshot_json(const Snapshot& snapshot);
// Appends the snapshot's compact text to `out`.
void serialize_snapshot(std::string& out, const Snapshot& snapshot);
std::string serialize_mutation_result_json(const MutationResult& result);
std::string serialize_google_status_json(const GoogleStatus& status);
// Also the text of the "tolvik://error" event's payload.
std::string serialize_data_issue_json(const DataIssue& issue);

}  // namespace tolvik

template <>
struct tolvik::json::Record<tolvik::DataIssue> {
  static constexpr std::string_view name = "DataIssue";
  static constexpr auto fields = std::tuple{
      required("file", &DataIssue::file),
      required("message", &DataIssue::message),
  };
};

template <>
struct tolvik::json::Record<tolvik::ConflictCopy> {
  static constexpr std::string_view name = "ConflictCopy";
  static constexpr auto fields = std::tuple{
      required("file", &ConflictCopy::file),
      required("canonical", &ConflictCopy::canonical),
  };
};

template <>
struct tolvik::json::Record<tolvik::Snapshot> {
  static constexpr std::string_view name = "Snapshot";
  static constexpr auto fields = std::tuple{
      required("settings", &Snapshot::settings),
      required("dailyLog", &Snapshot::daily_log),
      required("focus", &Snapshot::focus),
      required("sleep", &Snapshot::sleep),
      required("spaces", &Snapshot::spaces),
      required("spaceLogs", &Snapshot::space_logs),
      required("preferences", &Snapshot::preferences),
      required("issues", &Snapshot::issues),
      required("conflicts", &Snapshot::conflicts),
  };
};

template <>
struct tolvik::json::Record<tolvik::MutationResult> {
  static constexpr std::string_view name = "MutationResult";
  static constexpr auto fields = std::tuple{
      required("snapshot", &MutationResult::snapshot),
      optional("creditedMinutes", &MutationResult::credited_minutes),
      optional("message", &MutationResult::message),
  };
};

template <>
struct tolvik::json::Record<tolvik::GoogleStatus> {
  static constexpr std::string_view name = "GoogleStatus";
  static constexpr auto fields = std::tuple{
      required("supported", &GoogleStatus::supported),
      required("connected", &GoogleStatus::connected),
      optional("account", &GoogleStatus::account).written_as_null(),
      required("tasks", &GoogleStatus::tasks),
  };
};
