/*
 * Table-driven checks of the primitive validators: calendar dates, single names and name lists,
 * clock times, colours, minute and range bounds, ensure, and space ids. Each row names itself for
 * SCOPED_TRACE. message_of turns every Status into "" or its error, so a pass and a failure are
 * compared with the same EXPECT_EQ. validate_name and validate_names take their strings by
 * reference, and the tests also check the trimmed text they leave behind.
 */
#include "records/validate.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Joins times copies of piece. With a multi-byte piece the byte length grows by the piece's size
// each time: 60 copies of a 4-byte emoji make 240 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// "" when the status is a success, else its message.
std::string message_of(const Status& status) {
  return status ? "" : status.error();
}

// Only the form YYYY-MM-DD passes, with years 0100 to 9999 and real days under the Gregorian leap
// rule: years divisible by 4, except centuries not divisible by 400.
TEST(ValidateDate, AcceptsOnlyRealDatesInTheExactForm) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"leap day", "2024-02-29", true},
      {"first supported year", "0100-01-01", true},
      {"last supported year", "9999-12-31", true},
      {"leap day of a common year", "2023-02-29", false},
      {"century not divisible by 400", "1900-02-29", false},
      {"century divisible by 400", "2000-02-29", true},
      {"month 13", "2024-13-01", false},
      {"april 31", "2024-04-31", false},
      {"month 0", "2024-00-10", false},
      {"day 0", "2024-01-00", false},
      {"year 0099", "0099-12-31", false},
      {"year 0000", "0000-01-01", false},
      {"one-digit month", "2024-1-05", false},
      {"two-digit year", "24-01-05", false},
      {"slashes", "2024/01/05", false},
      {"leading space", " 2024-01-05", false},
      {"trailing space", "2024-01-05 ", false},
      {"sign in a digit slot", "2024-+1-05", false},
      {"empty", "", false},
  };
  // Every rejected date gives the same message, so a row only needs its boolean.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of(validate_date(c.text)), c.ok ? "" : "Invalid calendar date");
  }
}

// The limit is 120 UTF-16 code units, counted after trimming, not 120 bytes. 120 three-byte euro
// signs (360 bytes) pass, and 61 astral characters (122 units) fail. A string that trims to empty
// fails and is stored as "".
TEST(ValidateName, TrimsUnicodeWhiteSpaceAndCountsUtf16Units) {
  const std::string astral = "\U0001F600";  // 4 bytes, 2 UTF-16 units
  const std::string bmp3 = "\u20AC";        // 3 bytes, 1 unit
  struct Case {
    const char* name;
    std::string input;
    bool ok;
    std::string stored;
  } cases[] = {
      {"spaces around words", "  Read a chapter  ", true, "Read a chapter"},
      {"inner white space kept", "a \t b", true, "a \t b"},
      {"120 ascii", repeat("x", 120), true, repeat("x", 120)},
      {"121 ascii", repeat("x", 121), false, repeat("x", 121)},
      {"60 astral", repeat(astral, 60), true, repeat(astral, 60)},
      {"61 astral", repeat(astral, 61), false, repeat(astral, 61)},
      {"120 bmp non-ascii", repeat(bmp3, 120), true, repeat(bmp3, 120)},
      {"120 two-byte", repeat("\u00E9", 120), true, repeat("\u00E9", 120)},
      {"only spaces tabs and breaks", " \t\r\n ", false, ""},
      {"empty", "", false, ""},
      {"unicode white space trimmed",
       "\u00A0\u3000\u2028\u0085\u1680\u2000\u200A\u202F\u205F\u2029x\u000B\u000C\u3000", true,
       "x"},
      {"zero width space is not white space", "\u200B", true, "\u200B"},
      {"next line counts toward trimming", "\u0085", false, ""},
      {"broken sequences are not white space", "\xE2\x85 \x85", true, "\xE2\x85 \x85"},
      {"trimmed then counted", " " + repeat("x", 120) + " ", true, repeat("x", 120)},
  };
  // The input is copied because validate_name trims it in place. The copy is then compared with
  // the stored form, which for an overlong name is the unchanged input.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.input;
    EXPECT_EQ(message_of(validate_name(name)), c.ok ? "" : "Invalid task/title name");
    EXPECT_EQ(name, c.stored);
  }
}

// Names are trimmed one by one until the first failure: "   " is left as "", and " d " after it is
// never touched.
TEST(ValidateNames, StopsAtTheFirstFailureAfterTrimmingIt) {
  std::vector<std::string> names = {" a ", "b ", "   ", " d "};
  EXPECT_EQ(message_of(validate_names(names)), "Invalid task/title name");
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "", " d "}));

  // An empty list passes.
  std::vector<std::string> none;
  EXPECT_TRUE(validate_names(none));
}

// Only exact HH:MM passes, with hours 00 to 23 and minutes 00 to 59: no single-digit hour, other
// separator or extra digit.
TEST(ClockTime, AcceptsOnlyExactHoursAndMinutes) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"00:00", true},  {"23:59", true},  {"07:30", true},  {"24:00", false},  {"7:30", false},
      {"07:60", false}, {"07.30", false}, {"07:3a", false}, {"07:300", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_clock_time(c.text), c.ok);
  }
}

// Each row's Status is computed while the table is built, so the loop only compares messages. The
// range bounds are inclusive at both ends: 2 and 12 pass, 1 and 13 fail.
TEST(ValidatePrimitives, MessagesOfTheSimpleRules) {
  struct Case {
    const char* name;
    Status status;
    std::string message;
  } cases[] = {
      {"colour upper", validate_colour("#58A6FF"), ""},
      {"colour lower", validate_colour("#58a6ff"), ""},
      {"colour without hash", validate_colour("58a6ff"), "Invalid colour"},
      {"colour five digits", validate_colour("#58a6f"), "Invalid colour"},
      {"colour seven digits", validate_colour("#58a6fff"), "Invalid colour"},
      {"colour non-hex", validate_colour("#58a6fg"), "Invalid colour"},
      {"colour short form", validate_colour("#abc"), "Invalid colour"},
      {"minutes 1", validate_minutes(1), ""},
      {"minutes 240", validate_minutes(240), ""},
      {"minutes 0", validate_minutes(0), "Minutes must be 1\u2013240"},
      {"minutes 241", validate_minutes(241), "Minutes must be 1\u2013240"},
      {"range low", validate_range(2, 2, 12, "Out"), ""},
      {"range high", validate_range(12, 2, 12, "Out"), ""},
      {"range below", validate_range(1, 2, 12, "Out"), "Out"},
      {"range above", validate_range(13, 2, 12, "Out"), "Out"},
      {"ensure true", ensure(true, "Nope"), ""},
      {"ensure false", ensure(false, "Nope"), "Nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of(c.status), c.message);
  }
  // The en dash takes three bytes in UTF-8, so the 21 characters of the message take 23 bytes.
  EXPECT_EQ(std::string("Minutes must be 1\u2013240").size(), 23u);
}

// A space id starts with a lower-case ASCII letter or a digit. Lower-case letters, digits, '-' and
// '_' may follow, and the id is at most 40 bytes. Non-ASCII letters fail.
TEST(ValidateSpaceId, LowerCaseAsciiOfAtMostFortyBytes) {
  struct Case {
    const char* name;
    std::string id;
    bool ok;
  } cases[] = {
      {"letter", "a", true},
      {"digit", "0", true},
      {"hyphen inside", "work-2", true},
      {"underscore inside", "my_space", true},
      {"40 bytes", repeat("a", 40), true},
      {"empty", "", false},
      {"leading hyphen", "-a", false},
      {"leading underscore", "_a", false},
      {"upper case", "Work", false},
      {"space", "my space", false},
      {"41 bytes", repeat("a", 41), false},
      {"non-ascii letter", "caf\u00E9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of(validate_space_id(c.id)), c.ok ? "" : "Invalid space ID");
  }
}

}  // namespace
}  // namespace tolvik
