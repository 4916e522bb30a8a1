// The managed documents as text: the raw shape check of each file, reading a managed file into its
// record, document equality by JSON value, and the documents a new private folder starts with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <date/date.h>

#include "records/daily_log_json.hpp"
#include "records/focus_data_json.hpp"
#include "records/json/declare.hpp"
#include "records/local_zone.hpp"
#include "records/preferences_json.hpp"
#include "records/result.hpp"
#include "records/settings_json.hpp"
#include "records/sleep_data_json.hpp"
#include "records/spaces_json.hpp"

namespace tolvik {

// One managed file read into its record.
using ManagedDocument = std::variant<Settings, SpacesFile, FocusData, SleepData, DailyLogFile>;

// Reads a managed file's text by the file's name: the raw shape rules of the focus and sleep
// files, then the record's reader and rules. The zone gives the local dates of focus instants.
Result<ManagedDocument> parse_managed_document(std::string_view name, std::string_view text,
                                               const LocalZone& zone);

// The same checks, keeping nothing.
Status check_document_shape(std::string_view name, std::string_view text, const LocalZone& zone);

// Two documents of one record type are equal when their JSON values are.
template <class T>
bool same_json_value(const T& a, const T& b) {
  return json::to_compact(a) == json::to_compact(b);
}

// Without floating-point members, member-wise equality is the same answer, without writing
// megabytes of text.
inline bool same_json_value(const FocusData& a, const FocusData& b) {
  return a == b;
}
inline bool same_json_value(const SleepData& a, const SleepData& b) {
  return a == b;
}

// The pretty text every managed file is written with.
template <class T>
std::string document_text(const T& document) {
  return json::to_pretty(document);
}

// (file name, text) of the starter documents of a private folder for a local date.
Result<std::vector<std::pair<std::string, std::string>>> build_default_documents(
    date::local_days day);

}  // namespace tolvik
