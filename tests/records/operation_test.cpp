// Reading a change request from the interface's JSON value.
#include <gtest/gtest.h>

#include "records/operation.hpp"

namespace tolvik {
namespace {

// The fourteen kind names in the order the reader lists them; identify_operation_kind counts from
// zero in this order, so `save_settings` is 13.
constexpr std::string_view kKinds =
    "one of `set_task`, `set_subtask`, `rename_task`, `archive_task`, `start_timer`, "
    "`save_spaces`, `reset_starter`, `stop_timer`, `settle_timer`, `log_sleep`, `start_plan`, "
    "`stop_plan`, `clear_sleep`, `save_settings`";

// A JSON syntax failure is passed back unchanged, so only well-formed text reaches read_operation.
Result<Operation> read(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value) return value.failure();
  return read_operation(*value);
}

// Expects exact error texts, so any change to wording, order of checks or key lists in the reader
// shows up here.
TEST(Operation, Refusals) {
  struct Case {
    const char* name;
    const char* text;
    std::string error;
  };
  // Starts with the backtick that closes the echoed kind, so each case only adds the opening part
  // with the bad name.
  const std::string unknown_kind = std::string("`, expected ") + std::string(kKinds);
  // Arrays are read positionally: the first element names the kind and the lengths in the messages
  // count only the elements after it, so ["set_task","d","t"] reports 2. Members are checked in
  // the order given: an unknown key stops reading before a missing field is noticed, and
  // `"date":5` ahead of `"x"` reports the type error. A capitalised `Kind` counts as an ordinary
  // member, so the tag is still missing.
  for (const Case& c : std::vector<Case>{
           {"null", "null", "invalid type: null, expected internally tagged enum Operation"},
           {"text", R"("stop_timer")",
            "invalid type: string \"stop_timer\", expected internally tagged enum Operation"},
           {"no kind", R"({"date":"x"})", "missing field `kind`"},
           {"empty object", "{}", "missing field `kind`"},
           {"empty array", "[]", "missing field `kind`"},
           {"capital Kind is a payload member", R"({"Kind":"stop_timer"})", "missing field `kind`"},
           {"capital letter", R"({"kind":"Set_Task"})", "unknown variant `Set_Task" + unknown_kind},
           {"hyphen", R"({"kind":"set-task"})", "unknown variant `set-task" + unknown_kind},
           {"trailing blank", R"({"kind":"set_task "})",
            "unknown variant `set_task " + unknown_kind},
           {"kind a number", R"({"kind":3})",
            "invalid type: integer `3`, expected variant identifier"},
           {"unit kind with an element", R"(["stop_timer",1])",
            "invalid length 1, expected 0 elements in sequence"},
           {"done as text", R"({"kind":"set_task","date":"d","task":"t","done":"true"})",
            "invalid type: string \"true\", expected a boolean"},
           {"no date", R"({"kind":"set_task","task":"t","done":true})", "missing field `date`"},
           {"extra member wins over a missing one", R"({"kind":"set_task","task":"t","x":1})",
            "unknown field `x`, expected one of `date`, `task`, `done`, `space`"},
           {"key order decides", R"({"kind":"set_task","date":5,"x":1})",
            "invalid type: integer `5`, expected a string"},
           {"archive key list", R"({"kind":"archive_task","tasks":"t"})",
            "unknown field `tasks`, expected `task` or `space`"},
           {"save_spaces key list", R"({"kind":"save_spaces","spaces":{},"x":1})",
            "unknown field `x`, expected `spaces`"},
           {"log_sleep key list", R"({"kind":"log_sleep","entry":"wake","when":1})",
            "unknown field `when`, expected `entry` or `timestamp`"},
           {"minutes float", R"({"kind":"start_timer","timerType":"focus","minutes":25.0})",
            "invalid type: floating point `25.0`, expected u32"},
           {"minutes negative", R"({"kind":"start_timer","timerType":"focus","minutes":-1})",
            "invalid value: integer `-1`, expected u32"},
           {"minutes above range", R"({"kind":"start_timer","timerType":"f","minutes":4294967296})",
            "invalid value: integer `4294967296`, expected u32"},
           {"timestamp text", R"({"kind":"log_sleep","entry":"wake","timestamp":"1"})",
            "invalid type: string \"1\", expected i64"},
           {"timestamp null", R"({"kind":"log_sleep","entry":"wake","timestamp":null})",
            "invalid type: null, expected i64"},
           {"timestamp above range",
            R"({"kind":"log_sleep","entry":"w","timestamp":9223372036854775808})",
            "invalid value: integer `9223372036854775808`, expected i64"},
           {"positional too short", R"(["set_task","d","t"])",
            "invalid length 2, expected struct variant Operation::SetTask with 4 elements"},
           {"positional too long", R"(["set_task","d","t",true,"s",1])",
            "invalid length 5, expected 4 elements in sequence"},
           {"timer task must stand", R"(["start_timer","focus",25])",
            "invalid length 2, expected struct variant Operation::StartTimer with 4 elements"},
           {"spaces null", R"({"kind":"save_spaces","spaces":null})",
            "invalid type: null, expected struct SpacesFile"},
           {"settings number", R"({"kind":"save_settings","settings":1})",
            "invalid type: integer `1`, expected struct Settings"},
           {"missing settings", R"(["save_settings"])",
            "invalid length 0, expected struct variant Operation::SaveSettings with 1 element"},
           {"list given a map", R"({"kind":"save_settings","settings":{"habits":{"tasks":{}}}})",
            "invalid type: map, expected a sequence"},
       }) {
    SCOPED_TRACE(c.name);
    auto op = read(c.text);
    // An unexpected success compares as an empty string, so the mismatch shows the expected
    // refusal.
    EXPECT_EQ(op.ok() ? "" : op.error(), c.error);
  }
}

// Unit kinds ignore any other members, and a null `space` or null timer task reads the same as a
// missing one.
TEST(Operation, Reads) {
  struct Case {
    const char* name;
    const char* text;
    Operation expected;
  };
  // Reading the largest i64 and zero minutes shows that both range ends are accepted. The
  // surrounding blanks in " wake " are kept as they are.
  for (const Case& c : std::vector<Case>{
           {"unit kind", R"({"kind":"stop_timer"})", StopTimer{}},
           {"unit kind ignores members", R"({"a":[1],"kind":"stop_timer","z":{}})", StopTimer{}},
           {"unit kind positional", R"(["clear_sleep"])", ClearSleep{}},
           {"set_task without space", R"({"kind":"set_task","date":"d","task":"t","done":true})",
            SetTask{"d", "t", true, std::nullopt}},
           {"set_task space null",
            R"({"kind":"set_task","date":"d","task":"t","done":true,"space":null})",
            SetTask{"d", "t", true, std::nullopt}},
           {"set_task positional", R"(["set_task","d","t",true])",
            SetTask{"d", "t", true, std::nullopt}},
           {"start_timer with null task", R"(["start_timer","focus",25,null])",
            StartTimer{"focus", 25, std::nullopt, std::nullopt}},
           {"start_timer zero minutes",
            R"({"kind":"start_timer","timerType":"focus","minutes":0,"space":"s"})",
            StartTimer{"focus", 0, std::nullopt, "s"}},
           {"log_sleep largest",
            R"({"kind":"log_sleep","entry":" wake ","timestamp":9223372036854775807})",
            LogSleep{" wake ", 9223372036854775807}},
           {"save_spaces empty", R"({"kind":"save_spaces","spaces":[]})",
            SaveSpaces{default_spaces_file()}},
           {"save_settings empty", R"({"kind":"save_settings","settings":{}})",
            SaveSettings{default_settings()}},
       }) {
    SCOPED_TRACE(c.name);
    auto op = read(c.text);
    // The error is printed so that a failed read names its cause.
    ASSERT_TRUE(op.ok()) << op.error();
    EXPECT_EQ(*op, c.expected);
  }
}

// parse_operation_arg reads the `operation` member of a command argument object and puts the
// command context in front of any reader error.
TEST(Operation, CommandArgument) {
  auto args = json::parse_value(R"({"operation":{"kind":"nope"}})");
  auto op = parse_operation_arg(*args);
  ASSERT_FALSE(op.ok());
  EXPECT_EQ(op.error(),
            "invalid args `operation` for command `mutate`: unknown variant `nope`, expected " +
                std::string(kKinds));
  // A missing `operation` key gets its own message, still under the same prefix.
  auto missing = parse_operation_arg(*json::parse_value("{}"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `operation` for command `mutate`: command mutate missing required key "
            "operation");
  // The field identifiers return the zero-based position of a known key, or the full list of
  // expected keys for an unknown one.
  EXPECT_EQ(*identify_operation_kind("save_settings"), 13u);
  EXPECT_EQ(*identify_start_timer_field("timerType"), 0u);
  EXPECT_EQ(identify_set_subtask_field("dates").error(),
            "unknown field `dates`, expected one of `date`, `task`, `subtask`, `done`, `space`");
}

}  // namespace
}  // namespace tolvik
