/*
 * Guards paths and file names in the data folder, and sorts names into managed files, conflict
 * copies and cloud placeholders. check_safe_path and resolve_folder guard whole paths, while
 * check_file_name and check_listed_name guard single components. The name rules build on
 * is_daily_log_form and conflict_canonical_name, and is_data_file_name unwraps a placeholder
 * before applying them. lossy_utf8 turns raw listed bytes into display text through next_sequence.
 */
#include "store/paths.hpp"

#include <array>

namespace tolvik {
namespace {

constexpr std::string_view kDailyLogPrefix = "daily-log-";
constexpr std::string_view kJsonSuffix = ".json";
constexpr std::string_view kPlaceholderSuffix = ".icloud";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The length test keeps the prefix and suffix from overlapping, yet "daily-log-.json" (15 bytes)
// still passes with an empty id.
bool is_daily_log_form(std::string_view name) {
  return name.size() >= kDailyLogPrefix.size() + kJsonSuffix.size() &&
         starts_with(name, kDailyLogPrefix) && ends_with(name, kJsonSuffix);
}

// The UTF-8 sequence at the start of bytes: its length, or the length of its maximal invalid
// prefix (at least 1) when it is not valid.
struct Sequence {
  std::size_t length = 1;
  bool valid = false;
};

// Expects non-empty bytes. Bytes that can never lead a sequence give {1, false}. The first
// continuation byte's range is narrowed to refuse overlong forms (after 0xE0 or 0xF0), surrogates
// (after 0xED) and code points above U+10FFFF (after 0xF4).
Sequence next_sequence(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const bool fits =
        i < bytes.size() && byte(i) >= (i == 1 ? low : 0x80) && byte(i) <= (i == 1 ? high : 0xBF);
    // i counts the bytes that fit so far. "\xE2\x82" at the end of the input gives {2, false} and
    // one replacement, while "\xE2(" gives {1, false} and leaves "(" to be read as its own
    // character.
    if (!fits) return {i, false};
  }
  return {length, true};
}

}  // namespace

// Checks every prefix of the path from the root, so a link anywhere on the way is refused, not
// just at the end; a failed entry_kind lookup fails the whole check.
Status check_safe_path(FileSystem& fs, const Path& path) {
  if (!path.is_absolute()) return fail("Folder must be absolute");
  Path prefix;
  for (const Path& component : path) {
    const std::string text = component.string();
    if (text.empty() || text == ".") continue;
    if (text == ".." || text.find('\0') != std::string::npos) {
      return fail("Unsafe path component");
    }
    prefix /= component;
    const Result<EntryKind> kind = fs.entry_kind(prefix);
    if (!kind) return kind.failure();
    if (*kind == EntryKind::symlink) return fail("Symlinks are not allowed");
  }
  return {};
}

// Walks up from the full path until real_path finds an existing ancestor, then appends the missing
// names back in their order. For /a/b/c where only /a exists and resolves to /r, missing becomes
// [c, b] and the result is /r/b/c.
Result<Path> resolve_folder(FileSystem& fs, const Path& folder) {
  if (!folder.is_absolute()) return fail("Folder must be absolute");
  for (const Path& component : folder) {
    const std::string text = component.string();
    if (text == ".." || text.find('\0') != std::string::npos) return fail("Unsafe path component");
  }
  Path existing = folder_components(folder);
  std::vector<Path> missing;
  for (;;) {
    const Result<std::optional<Path>> real = fs.real_path(existing);
    if (!real) return real.failure();
    if (*real) {
      Path resolved = **real;
      for (auto part = missing.rbegin(); part != missing.rend(); ++part) resolved /= *part;
      return resolved;
    }
    // Nothing exists, not even at the root: the path comes back unresolved, with its "."
    // components dropped.
    if (!existing.has_relative_path()) return existing;
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
}

// A trailing separator shows up as an empty component, so "/a/./b/" and "/a/b" both give "/a/b".
Path folder_components(const Path& path) {
  Path kept;
  for (const Path& component : path) {
    if (component.empty() || component == ".") continue;
    kept /= component;
  }
  return kept;
}

bool same_folder(const Path& a, const Path& b) {
  return folder_components(a) == folder_components(b);
}

// Stricter than check_listed_name: it refuses a backslash as well as "/" and NUL, and also a
// leading drive letter.
Status check_file_name(std::string_view name) {
  const bool plain =
      !name.empty() && name != "." && name != ".." &&
      name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
      // A drive prefix ("C:") names another root on the systems that share the folder.
      !(name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
  if (!plain) return fail("Unsafe file name");
  return {};
}

Status check_listed_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return fail("Unsafe file name");
  }
  return {};
}

std::string daily_log_file_name(std::string_view log_id) {
  return std::string(kDailyLogPrefix) + std::string(log_id) + std::string(kJsonSuffix);
}

std::vector<std::string> space_log_file_names(const SpacesFile& spaces) {
  std::vector<std::string> names;
  for (const Space& space : spaces.spaces)
    names.push_back(daily_log_file_name(space.habits.log_id));
  return names;
}

bool is_managed_file_name(std::string_view name) {
  // Conflict copies are excluded first, so "daily-log-x (1).json" has the daily-log form but
  // counts as a copy of "daily-log-x.json".
  if (conflict_canonical_name(name)) return false;
  return name == kSleepFile || name == kFocusFile || name == kSpacesFile || name == kSettingsFile ||
         is_daily_log_form(name);
}

std::optional<std::string> conflict_canonical_name(std::string_view name) {
  if (name.size() <= 4) return std::nullopt;
  if (ends_with(name, kJsonSuffix)) {
    constexpr std::array<std::string_view, 4> kStems = {"tolvik-settings", "focus-timer",
                                                        "sleep-data", "tolvik-spaces"};
    for (std::string_view stem : kStems) {
      // The stem must be followed by a space or "(". "focus-timer 2.json" maps to
      // "focus-timer.json", while the managed name itself has "." there and is no copy.
      if (starts_with(name, stem) && name.size() > stem.size() &&
          (name[stem.size()] == ' ' || name[stem.size()] == '(')) {
        return std::string(stem) + std::string(kJsonSuffix);
      }
    }
  }
  if (is_daily_log_form(name)) {
    const std::string_view part = name.substr(0, name.size() - kJsonSuffix.size());
    // A log id holding a space or "(" is cut there: "daily-log-abc (1).json" gives
    // "daily-log-abc.json".
    const std::size_t mark = part.find_first_of(" (");
    if (mark != std::string_view::npos) {
      return std::string(part.substr(0, mark)) + std::string(kJsonSuffix);
    }
  }
  return std::nullopt;
}

std::optional<std::string> placeholder_inner_name(std::string_view name) {
  if (name.size() < 8 || name[0] != '.' || !ends_with(name, kPlaceholderSuffix)) {
    return std::nullopt;
  }
  // Drops the leading dot and the suffix: ".focus-timer.json.icloud" gives "focus-timer.json".
  return std::string(name.substr(1, name.size() - 1 - kPlaceholderSuffix.size()));
}

std::string placeholder_name(std::string_view name) {
  return "." + std::string(name) + std::string(kPlaceholderSuffix);
}

bool is_data_file_name(std::string_view name) {
  const std::optional<std::string> inner = placeholder_inner_name(name);
  const std::string_view base = inner ? std::string_view(*inner) : name;
  return conflict_canonical_name(base) || is_managed_file_name(base);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each step consumes at least one byte, so the loop ends for any input.
  while (!bytes.empty()) {
    const Sequence sequence = next_sequence(bytes);
    // One replacement per maximal invalid prefix of a sequence.
    out.append(sequence.valid ? bytes.substr(0, sequence.length) : "\xEF\xBF\xBD");
    bytes.remove_prefix(sequence.length);
  }
  return out;
}

}  // namespace tolvik
