// The replies to the web interface: data issues, conflict copies and the Google status.
#pragma once

#include <optional>
#include <string>

#include "records/json/declare.hpp"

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
struct tolvik::json::Record<tolvik::GoogleStatus> {
  static constexpr std::string_view name = "GoogleStatus";
  static constexpr auto fields = std::tuple{
      required("supported", &GoogleStatus::supported),
      required("connected", &GoogleStatus::connected),
      optional("account", &GoogleStatus::account).written_as_null(),
      required("tasks", &GoogleStatus::tasks),
  };
};
