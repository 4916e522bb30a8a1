// Reading a command's arguments from the JSON object the page sent, with the command's wording
// of a missing or unusable argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/bridge.hpp"
#include "records/json/value.hpp"
#include "records/result.hpp"

namespace tolvik {

// "invalid args `{key}` for command `{command}`: {why}".
std::string invalid_args_message(std::string_view key, std::string_view command,
                                 std::string_view why);

// The member under `key`, or the invalid-arguments text of a missing one.
Result<json::Value> command_argument(const CommandCall& call, std::string_view key);

// A text argument as given (no trimming), or none after rejecting the call.
std::optional<std::string> text_argument(CommandCall& call, std::string_view key);

// A whole number argument (a handle, a page function's number), or none after rejecting the call.
std::optional<uint64_t> number_argument(CommandCall& call, std::string_view key);

}  // namespace tolvik
