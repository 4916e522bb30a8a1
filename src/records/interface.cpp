#include "records/interface.hpp"

namespace tolvik {

std::string serialize_google_status_json(const GoogleStatus& status) {
  return json::to_compact(status);
}

std::string serialize_data_issue_json(const DataIssue& issue) {
  return json::to_compact(issue);
}

}  // namespace tolvik
