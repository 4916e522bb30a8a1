/*
 * Parses hotkey text such as "Shift + Alt + K" into modifier bits and a key code name. The text is
 * split on '+', and each part is trimmed and upper-cased. Parts are read as modifiers until one
 * names a key, which must be the last part. parse_global_shortcut only validates: it accepts empty
 * text and discards the parsed value.
 */
#include "features/shortcuts/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace tolvik {
namespace {

// The unsigned char cast keeps bytes above 127, such as UTF-8 bytes, out of the negative range
// that the ctype functions do not accept.
bool is_alpha(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Folds byte by byte through std::toupper, so the names below are compared in upper case.
std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The CmdOrCtrl spellings map to the same Control bit as Ctrl; repeating a modifier only sets its
// bit again.
std::optional<unsigned> modifier_of(const std::string& part) {
  if (part == "ALT" || part == "OPTION") return Accelerator::kAlt;
  if (part == "CTRL" || part == "CONTROL") return Accelerator::kControl;
  if (part == "SHIFT") return Accelerator::kShift;
  if (part == "SUPER" || part == "CMD" || part == "COMMAND") return Accelerator::kSuper;
  if (part == "CMDORCTRL" || part == "CMDORCONTROL" || part == "COMMANDORCTRL" ||
      part == "COMMANDORCONTROL") {
    return Accelerator::kControl;
  }
  return std::nullopt;
}

struct NamedKey {
  std::string_view name;  // upper case, as compared
  std::string_view code;
};

// Word and punctuation spellings with their codes; aliases such as RETURN and ENTER share a code,
// and the first matching name wins.
constexpr std::array<NamedKey, 72> kNamedKeys{{
    {"`", "Backquote"},
    {"BACKQUOTE", "Backquote"},
    {"\\", "Backslash"},
    {"BACKSLASH", "Backslash"},
    {"[", "BracketLeft"},
    {"BRACKETLEFT", "BracketLeft"},
    {"]", "BracketRight"},
    {"BRACKETRIGHT", "BracketRight"},
    {",", "Comma"},
    {"COMMA", "Comma"},
    {"=", "Equal"},
    {"EQUAL", "Equal"},
    {"-", "Minus"},
    {"MINUS", "Minus"},
    {".", "Period"},
    {"PERIOD", "Period"},
    {"'", "Quote"},
    {"QUOTE", "Quote"},
    {";", "Semicolon"},
    {"SEMICOLON", "Semicolon"},
    {"/", "Slash"},
    {"SLASH", "Slash"},
    {"BACKSPACE", "Backspace"},
    {"CAPSLOCK", "CapsLock"},
    {"ENTER", "Enter"},
    {"RETURN", "Enter"},
    {"SPACE", "Space"},
    {"TAB", "Tab"},
    {"DELETE", "Delete"},
    {"END", "End"},
    {"HOME", "Home"},
    {"INSERT", "Insert"},
    {"PAGEDOWN", "PageDown"},
    {"PAGEUP", "PageUp"},
    {"PRINTSCREEN", "PrintScreen"},
    {"SCROLLLOCK", "ScrollLock"},
    {"ARROWDOWN", "ArrowDown"},
    {"DOWN", "ArrowDown"},
    {"ARROWLEFT", "ArrowLeft"},
    {"LEFT", "ArrowLeft"},
    {"ARROWRIGHT", "ArrowRight"},
    {"RIGHT", "ArrowRight"},
    {"ARROWUP", "ArrowUp"},
    {"UP", "ArrowUp"},
    {"NUMLOCK", "NumLock"},
    {"NUMPADADD", "NumpadAdd"},
    {"NUMPADDECIMAL", "NumpadDecimal"},
    {"NUMPADDIVIDE", "NumpadDivide"},
    {"NUMPADENTER", "NumpadEnter"},
    {"NUMPADEQUAL", "NumpadEqual"},
    {"NUMPADMULTIPLY", "NumpadMultiply"},
    {"NUMPADSUBTRACT", "NumpadSubtract"},
    {"ESCAPE", "Escape"},
    {"ESC", "Escape"},
    {"PAUSE", "Pause"},
    {"CONTEXTMENU", "ContextMenu"},
    {"AUDIOVOLUMEDOWN", "AudioVolumeDown"},
    {"VOLUMEDOWN", "AudioVolumeDown"},
    {"AUDIOVOLUMEUP", "AudioVolumeUp"},
    {"VOLUMEUP", "AudioVolumeUp"},
    {"AUDIOVOLUMEMUTE", "AudioVolumeMute"},
    {"VOLUMEMUTE", "AudioVolumeMute"},
    {"MEDIAPLAYPAUSE", "MediaPlayPause"},
    {"MEDIASTOP", "MediaStop"},
    {"MEDIATRACKNEXT", "MediaTrackNext"},
    {"MEDIATRACKPREVIOUS", "MediaTrackPrevious"},
    {"INTLBACKSLASH", "IntlBackslash"},
    {"INTLRO", "IntlRo"},
    {"INTLYEN", "IntlYen"},
    {"NUMPADCOMMA", "NumpadComma"},
    {"HELP", "Help"},
    {"FN", "Fn"},
}};

// The code name of a key part (already upper case), or nothing when it names no key.
std::optional<std::string> key_code(const std::string& part) {
  // Single letters and digits: "K" gives KeyK and "7" gives Digit7.
  if (part.size() == 1 && is_alpha(part[0])) return "Key" + part;
  if (part.size() == 1 && is_digit(part[0])) return "Digit" + part;
  // Spellings that are already codes, such as KEYK, DIGIT7 or NUMPAD7, map back to the same codes.
  if (part.size() == 4 && part.starts_with("KEY") && is_alpha(part[3]))
    return "Key" + part.substr(3);
  if (part.size() == 6 && part.starts_with("DIGIT") && is_digit(part[5])) {
    return "Digit" + part.substr(5);
  }
  if (part.size() == 7 && part.starts_with("NUMPAD") && is_digit(part[6])) {
    return "Numpad" + part.substr(6);
  }
  // Function keys F1 to F24. The check on the second character rejects F0 and F01, and the length
  // limit keeps stoi small. F25 to F99 pass these checks, fail the range test and then find no
  // match in the table.
  if (part.size() >= 2 && part.size() <= 3 && part[0] == 'F' && part[1] != '0' &&
      std::all_of(part.begin() + 1, part.end(), is_digit)) {
    const int number = std::stoi(part.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  for (const auto& named : kNamedKeys) {
    if (named.name == part) return std::string(named.code);
  }
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  // Built only when needed, so the message quotes the whole text.
  const auto invalid_format = [&] {
    return fail("Invalid hotkey format: \"" + std::string(text) +
                "\", an hotkey should have the modifiers first and only one main key, for "
                "example: \"Shift + Alt + K\"");
  };
  Accelerator accelerator;
  bool have_key = false;
  size_t at = 0;
  while (true) {
    // Every '+' separates parts, so a '+' key cannot be written: "Ctrl++" gives an empty part.
    const size_t plus = text.find('+', at);
    const std::string_view written =
        plus == std::string_view::npos ? text.substr(at) : text.substr(at, plus - at);
    const std::string_view part = trim(written);
    // Empty parts fail before the order check: "K + " is reported as an empty token, not as a bad
    // form.
    if (part.empty()) {
      return fail("Found empty token while parsing hotkey: " + std::string(written));
    }
    // Anything after the key, a modifier included, breaks the form.
    if (have_key) return invalid_format();
    const std::string folded = upper(part);
    if (const auto modifier = modifier_of(folded)) {
      accelerator.modifiers |= *modifier;
    } else {
      const auto code = key_code(folded);
      if (!code) {
        return fail("\"" + std::string(part) + "\" is not recognised as a valid key for a hotkey");
      }
      accelerator.key = *code;
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    at = plus + 1;
  }
  // Text made only of modifiers, such as "Ctrl + Shift", has no key and fails.
  if (!have_key) return invalid_format();
  return accelerator;
}

Status parse_global_shortcut(std::string_view text) {
  // Empty text means no shortcut and is accepted.
  if (text.empty()) return {};
  const auto parsed = parse_accelerator(text);
  // Passes the parse failure on; on success the parsed accelerator is dropped.
  if (!parsed) return parsed.failure();
  return {};
}

}  // namespace tolvik
