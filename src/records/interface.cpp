/*
 * Turns interface replies into compact JSON text through their record declarations;
 * serialize_snapshot appends to the caller's buffer instead of returning a new string.
 */
#include "records/interface.hpp"

namespace tolvik {

std::string serialize_snapshot_json(const Snapshot& snapshot) {
  return json::to_compact(snapshot);
}

void serialize_snapshot(std::string& out, const Snapshot& snapshot) {
  json::write_compact(out, snapshot);
}

std::string serialize_mutation_result_json(const MutationResult& result) {
  return json::to_compact(result);
}

std::string serialize_google_status_json(const GoogleStatus& status) {
  return json::to_compact(status);
}

std::string serialize_data_issue_json(const DataIssue& issue) {
  return json::to_compact(issue);
}

}  // namespace tolvik
