// Lower-casing by the full Unicode rules, the same under every locale.
#pragma once

#include <string>
#include <string_view>

namespace tolvik {

// Full lower-case mapping of UTF-8 text (final sigma by context, "İ" to "i̇"), independent of
// the process locale; invalid bytes become U+FFFD.
std::string to_lower_unicode(std::string_view text);

}  // namespace tolvik
