/*
 * Maps W3C key code names to keysym names, first by pattern (letters, digits, numpad digits,
 * function keys) and then through a fixed table. It also builds portal trigger strings from a
 * parsed accelerator's modifiers and key.
 */
#include "platform/linux/key_names.hpp"

#include <array>
#include <string_view>

namespace tolvik::linux_desktop {
namespace {

struct NamedKey {
  std::string_view code;
  std::string_view keysym;
};

// The element count must match the entries, so adding one means raising 44. Two codes may share a
// keysym, as Backslash and IntlRo do.
constexpr std::array<NamedKey, 44> kNamedKeys{{
    {"Space", "space"},
    {"Enter", "Return"},
    {"Tab", "Tab"},
    {"Escape", "Escape"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Backquote", "grave"},
    {"PrintScreen", "Print"},
    {"ScrollLock", "Scroll_Lock"},
    {"Pause", "Pause"},
    {"CapsLock", "Caps_Lock"},
    {"NumLock", "Num_Lock"},
    {"ContextMenu", "Menu"},
    {"NumpadAdd", "KP_Add"},
    {"NumpadSubtract", "KP_Subtract"},
    {"NumpadMultiply", "KP_Multiply"},
    {"NumpadDivide", "KP_Divide"},
    {"NumpadDecimal", "KP_Decimal"},
    {"NumpadEnter", "KP_Enter"},
    {"NumpadEqual", "KP_Equal"},
    {"NumpadComma", "KP_Separator"},
    {"IntlBackslash", "less"},
    {"Help", "Help"},
    {"IntlRo", "backslash"},
    {"IntlYen", "yen"},
}};

}  // namespace

std::optional<std::string> keysym_name(const std::string& code) {
  if (code.starts_with("Key") && code.size() == 4) {
    // Letter keys become lowercase: "KeyF" gives 'F' - 'A' + 'a' = 'f'.
    return std::string(1, static_cast<char>(code[3] - 'A' + 'a'));
  }
  if (code.starts_with("Digit") && code.size() == 6) return code.substr(5);
  // Only a single trailing character matches here: "Numpad5" gives "KP_5", while "NumpadAdd" is
  // longer and is found in the table.
  if (code.starts_with("Numpad") && code.size() == 7) return "KP_" + code.substr(6);
  // Function keys already carry their keysym name, so "F5" and "F12" are returned unchanged.
  if (code.size() >= 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') return code;
  for (const auto& named : kNamedKeys) {
    if (named.code == code) return std::string(named.keysym);
  }
  return std::nullopt;
}

std::optional<std::string> portal_trigger(const Accelerator& accelerator) {
  auto key = keysym_name(accelerator.key);
  if (!key) return std::nullopt;
  std::string trigger;
  // Modifiers always come in this order: Control, Alt, Shift, Super; Control+Shift+KeyF gives
  // "CTRL+SHIFT+f".
  if (accelerator.modifiers & Accelerator::kControl) trigger += "CTRL+";
  if (accelerator.modifiers & Accelerator::kAlt) trigger += "ALT+";
  if (accelerator.modifiers & Accelerator::kShift) trigger += "SHIFT+";
  if (accelerator.modifiers & Accelerator::kSuper) trigger += "LOGO+";
  return trigger + *key;
}

}  // namespace tolvik::linux_desktop
