/*
 * Lower-cases UTF-8 through ICU: it converts to UTF-16, maps with the root locale and converts
 * back; when any step fails, the input is returned unchanged.
 */
#include "features/radar/unicode_case.hpp"

#include <unicode/ustring.h>

#include <vector>

namespace tolvik {

std::string to_lower_unicode(std::string_view text) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // One extra unit for the terminator; UTF-16 never needs more units than the UTF-8 text has
  // bytes.
  std::vector<UChar> source(text.size() + 1);
  u_strFromUTF8WithSub(source.data(), static_cast<int32_t>(source.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);

  // The root locale: no Turkish or Lithuanian special casing, whatever the process runs under.
  std::vector<UChar> lower(static_cast<size_t>(length) * 3 + 1);
  status = U_ZERO_ERROR;
  const int32_t lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()),
                                            source.data(), length, "", &status);
  if (U_FAILURE(status)) return std::string(text);

  // Each UTF-16 unit yields at most three UTF-8 bytes, so the buffer covers the worst case and is
  // trimmed afterwards.
  std::string out(static_cast<size_t>(lower_length) * 3, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lower.data(), lower_length,
              &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(out_length));
  return out;
}

}  // namespace tolvik
