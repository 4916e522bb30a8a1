// The accelerator syntax of global shortcuts ("CommandOrControl+Shift+F"): parsing and messages.
#pragma once

#include <string>
#include <string_view>

#include "records/result.hpp"

namespace tolvik {

struct Accelerator {
  static constexpr unsigned kAlt = 1, kControl = 2, kShift = 4, kSuper = 8;
  unsigned modifiers = 0;
  // The key's code name of the W3C UI Events standard: "KeyF", "Digit1", "F5", "Space", ...
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

Result<Accelerator> parse_accelerator(std::string_view text);

// The empty text (no shortcut) succeeds without parsing.
Status parse_global_shortcut(std::string_view text);

}  // namespace tolvik
