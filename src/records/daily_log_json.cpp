#include "records/daily_log_json.hpp"

#include "records/validate.hpp"

namespace tolvik {
namespace {

constexpr std::string_view kNeitherForm =
    "data did not match any variant of untagged enum DailyLogFile";

// Reads straight into the record. Each text is checked as it is read, while it is still in
// the cache; `all_valid` tells whether the full check in date order can be skipped.
class FormReader {
 public:
  explicit FormReader(std::string_view text) : reader_(text) {}

  json::TextReader& reader() { return reader_; }
  bool all_valid() const { return all_valid_; }

  // Either form; nothing when the value fits neither or reading met a syntax error.
  std::optional<DailyLogFile> read() {
    DailyLogFile log;
    const int first = reader_.peek_ws();
    bool read = false;
    if (first == '{') {
      read = read_entries(log.form.emplace<DailyLogFile::Entries>());
    } else if (first == '[') {
      read = read_strings(log.form.emplace<DailyLogFile::Dates>(), &check_date);
    }
    if (!read) return std::nullopt;
    return log;
  }

 private:
  static bool check_date(std::string_view& text) { return validate_date(text).ok(); }
  // As `validate_name`, on the text before it is copied: a trimmed name is copied once.
  static bool check_name(std::string_view& text) {
    text = trim_unicode_whitespace(text);
    return is_name_length(text);
  }

  // One array of strings; false for anything else, syntax errors included.
  bool read_strings(std::vector<std::string>& out, bool (*check)(std::string_view&)) {
    if (reader_.peek_ws() != '[' || !reader_.begin_array()) return false;
    out.clear();
    // Days tend to hold as many entries as the day before.
    out.reserve(list_size_);
    bool first = true;
    for (;;) {
      const int next = reader_.next_element(first);
      if (next < 0) return false;
      if (next == 0) break;
      std::string_view text;
      if (reader_.peek_ws() != '"' || !reader_.read_string_view(text)) return false;
      all_valid_ = check(text) && all_valid_;
      // Built from the text in one go: cheaper than assigning to an empty element.
      out.emplace_back(text);
    }
    reader_.close();
    list_size_ = out.size();
    return true;
  }

  bool read_entries(DailyLogFile::Entries& out) {
    if (!reader_.begin_object()) return false;
    bool first = true;
    std::string_view key;
    for (;;) {
      const int next = reader_.next_key(first, key);
      if (next < 0) return false;
      if (next == 0) break;
      all_valid_ = validate_date(key).ok() && all_valid_;
      // Files are written in date order, so the end is the usual place; a repeated date
      // takes the list that comes last.
      auto day = out.try_emplace(out.end(), std::string(key));
      if (!reader_.colon() || !read_strings(day->second, &check_name)) return false;
    }
    reader_.close();
    return true;
  }

  json::TextReader reader_;
  bool all_valid_ = true;
  size_t list_size_ = 0;
};

}  // namespace

Result<DailyLogFile> parse_daily_log_text(std::string_view text) {
  FormReader form(text);
  std::optional<DailyLogFile> log = form.read();
  if (!log) {
    // Buffering the value tells a syntax error or the nesting limit (which win, with their
    // position) from a well-formed value that fits neither form.
    json::TextReader buffering(text);
    json::Value value;
    if (!json::read_value(buffering, value, false)) return fail(buffering.error());
    return fail(std::string(kNeitherForm));
  }
  if (!form.reader().finish()) return fail(form.reader().error());
  // Something failed its check while read: the full check names the first fault in date order.
  if (!form.all_valid()) {
    if (Status valid = validate_daily_log(*log); !valid) return valid.failure();
  }
  return std::move(*log);
}

std::string write_daily_log_pretty(const DailyLogFile::Entries& entries) {
  return json::to_pretty(entries);
}

json::Value serialize_daily_log_value(const DailyLogFile::Entries& entries) {
  return json::to_value(entries);
}

}  // namespace tolvik
