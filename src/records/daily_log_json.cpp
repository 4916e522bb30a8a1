#include "records/daily_log_json.hpp"

namespace tolvik {
namespace {

constexpr std::string_view kNeitherForm =
    "data did not match any variant of untagged enum DailyLogFile";

// One array of strings; false for anything else, syntax errors included.
bool read_strings(json::TextReader& reader, std::vector<std::string>& out) {
  if (reader.peek_ws() != '[' || !reader.begin_array()) return false;
  bool first = true;
  for (;;) {
    const int next = reader.next_element(first);
    if (next < 0) return false;
    if (next == 0) break;
    if (reader.peek_ws() != '"' || !reader.read_string(out.emplace_back())) return false;
  }
  reader.close();
  return true;
}

bool read_entries(json::TextReader& reader, DailyLogFile::Entries& out) {
  if (!reader.begin_object()) return false;
  bool first = true;
  std::string_view key;
  for (;;) {
    const int next = reader.next_key(first, key);
    if (next < 0) return false;
    if (next == 0) break;
    std::string date(key);
    std::vector<std::string> entries;
    if (!reader.colon() || !read_strings(reader, entries)) return false;
    out.insert_or_assign(std::move(date), std::move(entries));
  }
  reader.close();
  return true;
}

// Straight into the record when the value holds either form; nothing when it does not, or
// when reading it met a syntax error.
std::optional<DailyLogFile> read_either_form(json::TextReader& reader) {
  DailyLogFile log;
  const int first = reader.peek_ws();
  bool read = false;
  if (first == '{') {
    read = read_entries(reader, log.form.emplace<DailyLogFile::Entries>());
  } else if (first == '[') {
    read = read_strings(reader, log.form.emplace<DailyLogFile::Dates>());
  }
  if (!read) return std::nullopt;
  return log;
}

}  // namespace

Result<DailyLogFile> parse_daily_log_text(std::string_view text) {
  json::TextReader reader(text);
  std::optional<DailyLogFile> log = read_either_form(reader);
  if (!log) {
    // Buffering the value tells a syntax error or the nesting limit (which win, with their
    // position) from a well-formed value that fits neither form.
    json::TextReader buffering(text);
    json::Value value;
    if (!json::read_value(buffering, value, false)) return fail(buffering.error());
    return fail(std::string(kNeitherForm));
  }
  if (!reader.finish()) return fail(reader.error());
  if (Status valid = validate_daily_log(*log); !valid) return valid.failure();
  return std::move(*log);
}

std::string write_daily_log_pretty(const DailyLogFile::Entries& entries) {
  return json::to_pretty(entries);
}

json::Value serialize_daily_log_value(const DailyLogFile::Entries& entries) {
  return json::to_value(entries);
}

}  // namespace tolvik
