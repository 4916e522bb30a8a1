/*
 * Turns the JSON value of a `mutate` change request into an Operation. read_operation takes the
 * kind from an object's "kind" member or an array's first element and maps its name to an index in
 * kOperationKinds. It keeps the remaining content as the payload. read_members then walks the
 * variant's alternatives at compile time to that index and either decodes the members with
 * json::from_content or builds a memberless kind. parse_operation_arg picks the `operation`
 * argument out of the command's arguments and prefixes any failure.
 */
#include "records/operation.hpp"

#include <stdexcept>

#include "records/field_lookup.hpp"

namespace tolvik {

namespace {

constexpr std::string_view kOperationText = "internally tagged enum Operation";

// The members of the kind at `index`, read from the payload; unit kinds take none.
template <size_t I = 0>
Result<Operation> read_members(size_t index, const json::Value& payload) {
  // Reached only for an index of 14 or more. Indices from identify_operation_kind stay below
  // kOperationKinds' 14 entries, so this holds while that list and the variant keep the same
  // length.
  if constexpr (I == std::variant_size_v<Operation>) {
    throw std::logic_error("operation kind out of range");
  } else {
    using Kind = std::variant_alternative_t<I, Operation>;
    // Example: index 4 recurses through I = 0..3 and stops at I = 4, where Kind is StartTimer.
    if (index != I) return read_members<I + 1>(index, payload);
    if constexpr (json::IsRecord<Kind>) {
      auto read = json::from_content<Kind>(payload);
      if (!read) return read.failure();
      return Operation(std::in_place_index<I>, std::move(*read));
    } else {
      // Object form: further members are ignored; positional form: none may follow.
      if (payload.kind() == json::Value::Kind::kArray && !payload.as_array().empty())
        return fail(json::invalid_length(payload.as_array().size(), json::elements_in_sequence(0)));
      // An array payload that gets here is empty, as from ["stop_timer"]; an object payload's
      // members are dropped.
      return Operation(std::in_place_index<I>);
    }
  }
}

// A kind given as a number or any other non-string is refused, not taken as an index.
Result<size_t> identify_kind_value(const json::Value& kind) {
  if (kind.kind() != json::Value::Kind::kString)
    return fail(json::invalid_type(json::describe(kind), "variant identifier"));
  return identify_operation_kind(kind.as_string());
}

}  // namespace

// Exact, case-sensitive match against the 14 names in variant order, e.g. "stop_timer" gives 7.
Result<size_t> identify_operation_kind(std::string_view kind) {
  for (size_t i = 0; i < kOperationKinds.size(); ++i)
    if (kOperationKinds[i] == kind) return i;
  return fail(json::unknown_variant(kind, kOperationKinds));
}

Result<size_t> identify_set_task_field(std::string_view key) {
  return identify_field<SetTask>(key);
}
Result<size_t> identify_set_subtask_field(std::string_view key) {
  return identify_field<SetSubtask>(key);
}
Result<size_t> identify_start_timer_field(std::string_view key) {
  return identify_field<StartTimer>(key);
}

Result<SetTask> read_set_task_from_content(const json::Value& payload) {
  return json::from_content<SetTask>(payload);
}
Result<SetSubtask> read_set_subtask_from_content(const json::Value& payload) {
  return json::from_content<SetSubtask>(payload);
}
Result<RenameTask> read_rename_task_from_content(const json::Value& payload) {
  return json::from_content<RenameTask>(payload);
}
Result<ArchiveTask> read_archive_task_from_content(const json::Value& payload) {
  return json::from_content<ArchiveTask>(payload);
}
Result<StartTimer> read_start_timer_from_content(const json::Value& payload) {
  return json::from_content<StartTimer>(payload);
}
Result<SaveSpaces> read_save_spaces_from_content(const json::Value& payload) {
  return json::from_content<SaveSpaces>(payload);
}
Result<LogSleep> read_log_sleep_from_content(const json::Value& payload) {
  return json::from_content<LogSleep>(payload);
}
Result<SaveSettings> read_save_settings_from_content(const json::Value& payload) {
  return json::from_content<SaveSettings>(payload);
}

Result<Operation> read_operation(json::Value value) {
  json::Value payload;
  std::optional<size_t> kind;
  if (value.kind() == json::Value::Kind::kObject) {
    // Members in key order: the kind is judged when it is met, the rest is buffered.
    json::Value::Object members;
    for (auto& [key, item] : value.as_object()) {
      if (key != "kind") {
        members.emplace_back(std::move(key), std::move(item));
        continue;
      }
      // A repeated "kind" key is judged each time: the last valid one wins, and any invalid one
      // fails at once.
      auto identified = identify_kind_value(item);
      if (!identified) return identified.failure();
      kind = *identified;
    }
    payload = json::Value(std::move(members));
  } else if (value.kind() == json::Value::Kind::kArray) {
    // Positional form: ["rename_task", "a", "b"] gives kind 2 and, once the front is erased,
    // payload ["a", "b"].
    json::Value::Array& items = value.as_array();
    if (!items.empty()) {
      auto identified = identify_kind_value(items.front());
      if (!identified) return identified.failure();
      kind = *identified;
      items.erase(items.begin());
      payload = std::move(value);
    }
  } else {
    return fail(json::invalid_type(json::describe(value), kOperationText));
  }
  // Reached for an object lacking "kind" and for an empty array.
  if (!kind) return fail(json::missing_field("kind"));
  return read_members(*kind, payload);
}

Result<Operation> parse_operation_arg(json::Value arguments) {
  json::Value* operation = nullptr;
  if (arguments.kind() == json::Value::Kind::kObject) {
    // With repeated "operation" keys the pointer ends on the last one; a non-object leaves it
    // null.
    for (auto& [key, item] : arguments.as_object())
      if (key == "operation") operation = &item;
  }
  constexpr std::string_view kInvalid = "invalid args `operation` for command `mutate`: ";
  if (!operation)
    return fail(std::string(kInvalid) + "command mutate missing required key operation");
  auto read = read_operation(std::move(*operation));
  if (!read) return fail(std::string(kInvalid) + read.error());
  return read;
}

}  // namespace tolvik
