// Helpers derived from record declarations: key lookups and element-wise list readers for
// buffered content.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "records/json/declare.hpp"
#include "records/result.hpp"

namespace tolvik {

// The position of `key` among the record's keys, or the unknown-field message.
template <class T>
Result<std::size_t> identify_field(std::string_view key) {
  const int index = json::detail::field_index<T>(key);
  if (index < 0) return fail(json::unknown_field(key, json::detail::kKeys<T>));
  return static_cast<std::size_t>(index);
}

// Reads each element as a T; the first failure ends the read and nothing of the list is kept.
template <class T>
Result<std::vector<T>> read_list_from_content(std::span<const json::Value> elements) {
  std::vector<T> out;
  out.reserve(elements.size());
  for (const json::Value& element : elements) {
    auto item = json::from_content<T>(element);
    if (!item) return item.failure();
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace tolvik
