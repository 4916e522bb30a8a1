/*
 * Reads one named member from the JSON argument text of a page call and words every failure as
 * "invalid args `{key}` for command `{command}`: {why}". text_argument and number_argument build
 * on command_argument: on any failure they reject the call through its responder and return none,
 * so a caller only has to return.
 */
#include "lib/command_args.hpp"

#include "records/json/messages.hpp"

namespace tolvik {

std::string invalid_args_message(std::string_view key, std::string_view command,
                                 std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(why);
}

Result<json::Value> command_argument(const CommandCall& call, std::string_view key) {
  // The whole argument text is parsed again on each call, so a command that reads two keys parses
  // it twice.
  Result<json::Value> arguments = json::parse_value(call.args_json);
  if (!arguments) return fail(invalid_args_message(key, call.name, arguments.error()));
  // A top level that is not an object, such as an array or a number, is reported as a missing key
  // rather than as a wrong type.
  const json::Value* value =
      arguments->kind() == json::Value::Kind::kObject ? arguments->find(key) : nullptr;
  if (value == nullptr) {
    return fail(invalid_args_message(
        key, call.name, "command " + call.name + " missing required key " + std::string(key)));
  }
  return *value;
}

std::optional<std::string> text_argument(CommandCall& call, std::string_view key) {
  Result<json::Value> value = command_argument(call, key);
  if (!value) {
    call.responder.reject(value.error());
    return std::nullopt;
  }
  // The value of a present key must have the expected kind, or the call is rejected with the type
  // text for that key.
  if (value->kind() != json::Value::Kind::kString) {
    call.responder.reject(invalid_args_message(
        key, call.name, json::invalid_type(json::describe(*value), "a string")));
    return std::nullopt;
  }
  return value->as_string();
}

std::optional<uint64_t> number_argument(CommandCall& call, std::string_view key) {
  Result<json::Value> value = command_argument(call, key);
  if (!value) {
    call.responder.reject(value.error());
    return std::nullopt;
  }
  // Only a value the parser classified as unsigned is accepted; any other number is rejected as
  // not u64.
  if (value->kind() != json::Value::Kind::kUnsigned) {
    call.responder.reject(
        invalid_args_message(key, call.name, json::invalid_type(json::describe(*value), "u64")));
    return std::nullopt;
  }
  return value->as_unsigned();
}

}  // namespace tolvik
