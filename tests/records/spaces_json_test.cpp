/*
 * Tests the spaces file JSON in two layers. The text functions read a document and report
 * malformed input with a position, parse_spaces_file_text then validates and normalises what was
 * read, and the pretty and value writers fix the output layout and read back to an equal file. The
 * content functions decode an already-parsed JSON value without checking any rules, and their
 * errors carry no position. The helpers build the one space and file that most cases expect, and
 * the last test pins the field-name lookups and their index numbers.
 */
#include "records/spaces_json.hpp"

#include <gtest/gtest.h>

#include "support/read_error.hpp"

namespace tolvik {
namespace {

using testing::expect_read_errors;
using testing::ReadErrorCase;

// This habits object leaves out endDate, archivedTasks and dayCompleteMin. expected_space shows
// that these read as "", empty and 1.
constexpr std::string_view kHabits =
    R"({"title":"Work","logId":"Space_w","startDate":"2026-01-01","tasks":["Plan"]})";

// A space object; `more` adds members after `habits`.
std::string space_text(std::string_view habits = kHabits, std::string_view more = "") {
  // The default text has no subtasks or countdowns, so those read as empty.
  return R"({"id":"w","name":"Work","color":"#112233","habits":)" + std::string(habits) +
         std::string(more) + "}";
}

// This is the Space that space_text() with no arguments must decode to.
Space expected_space() {
  Space space;
  space.id = "w";
  space.name = "Work";
  space.color = "#112233";
  // The fields follow the pretty writer's order: title, logId, startDate, endDate, tasks,
  // archivedTasks, dayCompleteMin.
  space.habits = {"Work", "Space_w", "2026-01-01", "", {"Plan"}, {}, 1};
  return space;
}

// Starts from default_spaces_file so version and main keep their defaults, then replaces only the
// spaces and the focus map.
SpacesFile file_with(std::vector<Space> spaces, std::map<std::string, SpaceFocus> focus = {}) {
  SpacesFile file = default_spaces_file();
  file.spaces = std::move(spaces);
  file.focus = std::move(focus);
  return file;
}

// An empty object and an empty array both read as the default file. A positional space of four
// values fills id, name, colour and habits. A focus entry may leave out its task, give it as null,
// or be a one-element array, and all three read as no task.
TEST(SpacesText, ReadsDefaultsAndOptionalMembers) {
  SpacesFile home = default_spaces_file();
  home.main.name = "Home";
  struct Case {
    const char* name;
    std::string text;
    SpacesFile expected;
  } cases[] = {
      {"empty object", "{}", default_spaces_file()},
      {"empty array", "[]", default_spaces_file()},
      {"main with only a name", R"({"main":{"name":"Home"}})", home},
      {"space without subtasks and countdowns", R"({"spaces":[)" + space_text() + "]}",
       file_with({expected_space()})},
      {"space in positional form with four values",
       R"({"spaces":[["w","Work","#112233",)" + std::string(kHabits) + "]]}",
       file_with({expected_space()})},
      {"focus without task, with null task, positional",
       R"({"focus":{"1":{"space":"main"},"2":{"space":"w","task":null},"3":["x"]}})",
       file_with({}, {{"1", {"main", {}}}, {"2", {"w", {}}}, {"3", {"x", {}}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_spaces_file_text(c.text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

// The version must fit in u32, so 4294967296 is refused as well as -1. Focus entries accept only
// "space" and "task".
TEST(SpacesText, RefusesMalformedDocumentsWithTheirPosition) {
  const ReadErrorCase cases[] = {
      {"negative version",
       R"({"version":-1})",
       "invalid value: integer `-1`, expected u32",
       1,
       {13}},
      {"version past u32",
       R"({"version":4294967296})",
       "invalid value: integer `4294967296`, expected u32",
       1,
       {21}},
      {"space without habits",
       R"({"spaces":[{"id":"w","name":"W","color":"#000000"}]})",
       "missing field `habits`",
       1,
       {50}},
      {"habits without tasks",
       R"({"spaces":[{"id":"w","name":"W","color":"#000000","habits":{"title":"W",)"
       R"("logId":"L","startDate":"2026-01-01"}}]})",
       "missing field `tasks`",
       1,
       {109}},
      {"habits array of three",
       R"({"spaces":[{"id":"w","name":"W","color":"#000000","habits":["t","l","2026-01-01"]}]})",
       "invalid length 4, expected struct SpaceHabits with 7 elements",
       1,
       {81}},
      {"space array of seven",
       R"({"spaces":[["w","W","#000000",)" + std::string(kHabits) + ",{},[],1]]}",
       "trailing characters",
       1,
       {114}},
      {"unknown focus key",
       R"({"focus":{"1":{"space":"main","minutes":5}}})",
       "unknown field `minutes`, expected `space` or `task`",
       1,
       {39}},
      {"empty focus array",
       R"({"focus":{"1":[]}})",
       "invalid length 0, expected struct SpaceFocus with 2 elements",
       1,
       {16}},
      {"countdown without endDate",
       R"({"spaces":[)" +
           space_text(kHabits,
                      R"(,"countdowns":[{"id":"a","title":"A","startDate":"2026-01-01"}])") +
           "]}",
       "missing field `endDate`",
       1,
       {200}},
  };
  expect_read_errors(cases, [](std::string_view text) { return parse_spaces_file_text(text); });
}

// The version-2 document is refused with the version message even though its main name is empty,
// so the version is checked first. The accepted name " Home " comes back trimmed.
TEST(SpacesText, ParseValidatesAfterReading) {
  EXPECT_EQ(parse_spaces_file_text(R"({"version":2,"main":{"name":""}})").error(),
            "Unknown spaces file version");
  auto read =
      parse_spaces_file_text(R"({"main":{"name":" Home "},"focus":{"1":{"space":"main"}}})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->main.name, "Home");
  // An absent task is left out on writing, never written as null.
  EXPECT_EQ(json::to_compact(*read),
            R"({"version":1,"main":{"name":"Home","color":"#58a6ff","subtasks":{}},"spaces":[],)"
            R"("focus":{"1":{"space":"main"}}})");
}

// The pretty writer always writes every key, including empty endDate, archivedTasks and subtasks.
// Focus keys are compared as strings, so "10" comes before "9".
TEST(SpacesWriters, PrettyTextKeepsEveryKeyInOrder) {
  Space space = expected_space();
  space.subtasks = {{"Plan", {"Draft", "Send"}}};
  space.countdowns = {{"trip", "Trip", "2026-05-01", "2026-06-01"}};
  const SpacesFile file = file_with({space}, {{"9", {"w", "Plan"}}, {"10", {"main", {}}}});
  EXPECT_EQ(write_spaces_file_pretty(file), R"({
  "version": 1,
  "main": {
    "name": "Personal",
    "color": "#58a6ff",
    "subtasks": {}
  },
  "spaces": [
    {
      "id": "w",
      "name": "Work",
      "color": "#112233",
      "habits": {
        "title": "Work",
        "logId": "Space_w",
        "startDate": "2026-01-01",
        "endDate": "",
        "tasks": [
          "Plan"
        ],
        "archivedTasks": [],
        "dayCompleteMin": 1
      },
      "subtasks": {
        "Plan": [
          "Draft",
          "Send"
        ]
      },
      "countdowns": [
        {
          "id": "trip",
          "title": "Trip",
          "startDate": "2026-05-01",
          "endDate": "2026-06-01"
        }
      ]
    }
  ],
  "focus": {
    "10": {
      "space": "main"
    },
    "9": {
      "space": "w",
      "task": "Plan"
    }
  }
})");
  // rfind(..., 0) == 0 tests for a prefix. The compact text of the value form lists top-level keys
  // alphabetically, so "focus" comes before "main".
  EXPECT_EQ(
      json::to_compact_text(serialize_spaces_file_value(file))
          .rfind(R"({"focus":{"10":{"space":"main"},"9":{"space":"w","task":"Plan"}},"main":)", 0),
      0u);
  auto back = parse_spaces_file_text(write_spaces_file_pretty(file));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, file);
}

// Parses JSON text into a value, passes a parse failure straight back, and otherwise decodes with
// the content reader. The request path therefore applies no rule checks.
Result<SpacesFile> from_request(std::string_view json_text) {
  auto content = json::parse_value(json_text);
  if (!content) return content.failure();
  return read_spaces_file_from_content(*content);
}

// The content decoder keeps version 2, an empty space id and an empty focus space that validation
// would refuse. In "rule breakers pass", replace(7, 1, "") deletes the character at index 7 of
// space_text(), the w in "id":"w", which leaves an empty id.
TEST(SpacesContent, DecodesWithoutCheckingRules) {
  SpacesFile coloured = default_spaces_file();
  coloured.main.color = "#000000";
  SpacesFile home = default_spaces_file();
  home.main.name = "Home";
  SpacesFile loose = file_with({expected_space()}, {{"007", {"", {}}}});
  loose.version = 2;
  loose.spaces[0].id = "";
  struct Case {
    const char* name;
    std::string json;
    SpacesFile expected;
  } cases[] = {
      {"empty object", "{}", default_spaces_file()},
      {"empty list", "[]", default_spaces_file()},
      {"main with only a colour", R"({"main":{"color":"#000000"}})", coloured},
      {"main as a list of one", R"({"main":["Home"]})", home},
      {"rule breakers pass",
       R"({"version":2,"focus":{"007":{"space":"","task":null}},"spaces":[)" +
           space_text().replace(7, 1, "") + "]}",
       loose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = from_request(c.json);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

// Members are visited in byte order of their keys, so "icon" is reported before the missing
// fields, and "color" is read and fails before "zz". Missing fields are reported in field order,
// id first. Decoding a member's value can fail before the missing habits field is reported. An
// explicit null endDate is refused, although an absent one is allowed.
TEST(SpacesContent, RefusalsCarryNoPosition) {
  struct Case {
    const char* name;
    std::string json;
    std::string message;
  } cases[] = {
      {"null", "null", "invalid type: null, expected struct SpacesFile"},
      {"number", "3", "invalid type: integer `3`, expected struct SpacesFile"},
      {"negative version", R"({"version":-1})", "invalid value: integer `-1`, expected u32"},
      {"version as float", R"({"version":1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {"version as text", R"({"version":"1"})", "invalid type: string \"1\", expected u32"},
      {"main list too long", R"({"main":["Home","#000000",{},1]})",
       "invalid length 4, expected 3 elements in sequence"},
      {"spaces as map", R"({"spaces":{}})", "invalid type: map, expected a sequence"},
      {"space without habits", R"({"spaces":[{"id":"w","name":"W","color":"#000000"}]})",
       "missing field `habits`"},
      {"first missing key in order", R"({"spaces":[{"name":"W","color":"#000000"}]})",
       "missing field `id`"},
      {"unknown key before missing ones", R"({"spaces":[{"name":"W","icon":"x"}]})",
       "unknown field `icon`, expected one of `id`, `name`, `color`, `habits`, `subtasks`, "
       "`countdowns`"},
      {"keys in byte order: color before zz", R"({"spaces":[{"zz":1,"color":5}]})",
       "invalid type: integer `5`, expected a string"},
      {"second element fails", R"({"spaces":[)" + space_text() + R"(,{"name":"W"}]})",
       "missing field `id`"},
      {"focus with only a task", R"({"focus":{"1":{"task":"t"}}})", "missing field `space`"},
      {"focus with extra key", R"({"focus":{"1":{"space":"s","minutes":5}}})",
       "unknown field `minutes`, expected `space` or `task`"},
      {"explicit null end date", R"({"spaces":[)" + space_text(R"({"endDate":null})") + "]}",
       "invalid type: null, expected a string"},
      {"habits list of three", R"({"spaces":[)" + space_text(R"(["t","l","2026-01-01"])") + "]}",
       "invalid length 4, expected struct SpaceHabits with 7 elements"},
      {"countdown list of three",
       R"({"spaces":[{"id":"w","name":"W","color":"#000000","countdowns":[["a","b","c"]]}]})",
       "invalid length 3, expected struct ExtraCountdown with 4 elements"},
      {"empty space list", R"({"spaces":[[]]})",
       "invalid length 0, expected struct Space with 6 elements"},
      {"subtasks as list", R"({"main":{"subtasks":[]}})", "invalid type: sequence, expected a map"},
      {"subtask as number", R"({"main":{"subtasks":{"a":[7]}}})",
       "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = from_request(c.json);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.message);
  }
}

// A list reader returns either every element or only the first error in element order, never a
// partial list. A countdown may be an object or a four-element array, and the third item fails on
// its numeric id.
TEST(SpacesContent, ListReadersKeepNothingOfAFailedList) {
  auto good = json::parse_value("[" + space_text() + "," + space_text() + "]");
  ASSERT_TRUE(good.ok());
  auto spaces = read_spaces_from_content(good->as_array());
  ASSERT_TRUE(spaces.ok()) << spaces.error();
  EXPECT_EQ(spaces->size(), 2u);

  auto bad = json::parse_value("[" + space_text() + R"(,{"name":"W"},5])");
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(read_spaces_from_content(bad->as_array()).error(), "missing field `id`");

  auto countdowns = json::parse_value(
      R"([{"endDate":"b","id":"x","startDate":"a","title":"T"},["y","U","a","b"],{"id":5}])");
  ASSERT_TRUE(countdowns.ok());
  const auto& items = countdowns->as_array();
  EXPECT_EQ(*read_extra_countdown_from_content(items[1]), (ExtraCountdown{"y", "U", "a", "b"}));
  EXPECT_EQ(read_extra_countdowns_from_content(std::span(items).first(2))->size(), 2u);
  EXPECT_EQ(read_extra_countdowns_from_content(items).error(),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_extra_countdown_from_content(json::Value(true)).error(),
            "invalid type: boolean `true`, expected struct ExtraCountdown");
}

// Lookups return the field's index in declaration order, so countdowns is 5 and endDate is 3.
// Names match only with the same case. Error texts list two fields with "or" and longer sets with
// "one of".
TEST(SpacesFields, KeyLookups) {
  EXPECT_EQ(*identify_space_field("countdowns"), 5u);
  EXPECT_EQ(*identify_extra_countdown_field("endDate"), 3u);
  EXPECT_EQ(identify_space_focus_field("minutes").error(),
            "unknown field `minutes`, expected `space` or `task`");
  EXPECT_EQ(identify_extra_countdown_field("color").error(),
            "unknown field `color`, expected one of `id`, `title`, `startDate`, `endDate`");
  EXPECT_EQ(identify_spaces_file_field("Version").error(),
            "unknown field `Version`, expected one of `version`, `main`, `spaces`, `focus`");
}

}  // namespace
}  // namespace tolvik
