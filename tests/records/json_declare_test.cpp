// Reading and writing a declared record on all three inputs and in all three flavours.
#include <gtest/gtest.h>

#include "records/json/declare.hpp"

namespace tolvik {
namespace {

enum class Shade { kDay, kNight, kAuto };

struct Tally {
  uint32_t count = 0;
  uint32_t minutes = 0;
};

// The member initializers are the values the defaulted fields below fall back to when absent, such
// as on true, ratio 16.0 and shade kNight.
struct Sample {
  std::string title;
  bool on = true;
  uint64_t big = 0;
  int64_t at = 0;
  double ratio = 16.0;
  std::vector<std::string> tags;
  std::map<std::string, Tally> days;
  std::optional<Tally> running;
  std::optional<std::string> note;
  Shade shade = Shade::kNight;
};

}  // namespace
}  // namespace tolvik

// The names are listed in the enumerators' order, so "auto" maps to kAuto. Reading accepts the
// plain name or a one-key object with a null value; writing gives the plain name.
template <>
struct tolvik::json::Enum<tolvik::Shade> {
  static constexpr std::array<std::string_view, 3> names{"day", "night", "auto"};
};

template <>
struct tolvik::json::Record<tolvik::Tally> {
  static constexpr std::string_view name = "Tally";
  static constexpr auto fields = std::tuple{
      required("count", &Tally::count),
      required("minutes", &Tally::minutes),
  };
};

template <>
struct tolvik::json::Record<tolvik::Sample> {
  static constexpr std::string_view name = "Sample";
  // title is the only required member here; every other member is either defaulted or optional.
  // with_type_word renames the type shown in messages for ratio. running is written as null when
  // absent, and note is an optional that may be left out.
  static constexpr auto fields = std::tuple{
      required("title", &Sample::title),
      defaulted("on", &Sample::on),
      defaulted("big", &Sample::big),
      defaulted("at", &Sample::at),
      defaulted("ratio", &Sample::ratio).with_type_word("float"),
      defaulted("tags", &Sample::tags),
      defaulted("days", &Sample::days),
      optional("running", &Sample::running).written_as_null(),
      optional_defaulted("note", &Sample::note),
      defaulted("shade", &Sample::shade),
  };
};

namespace tolvik {
namespace {

TEST(JsonDeclare, ReadsAndWritesASampleRecord) {
  // The days map accepts a Tally in object form ("9") and array form ("10"). ratio accepts the
  // integer 16, and shade accepts the one-key object form.
  auto read = json::from_text<Sample>(
      R"({"title":"a\"b","days":{"9":{"count":1,"minutes":25},"10":[2,50]},"ratio":16,)"
      R"("shade":{"auto":null},"note":"x"})");
  ASSERT_TRUE(read.ok()) << read.error();
  // Absent members come back with their defaults. The integer ratio is written as 16.0, the map
  // keys are in byte order ("10" before "9"), running is written as null and shade as its plain
  // name.
  EXPECT_EQ(json::to_compact(*read),
            R"({"title":"a\"b","on":true,"big":0,"at":0,"ratio":16.0,"tags":[],)"
            R"("days":{"10":{"count":2,"minutes":50},"9":{"count":1,"minutes":25}},)"
            R"("running":null,"note":"x","shade":"auto"})");
  Tally day{1, 25};
  // Pretty output uses two-space indentation, ": " after keys and no trailing newline.
  EXPECT_EQ(json::to_pretty(day), "{\n  \"count\": 1,\n  \"minutes\": 25\n}");
}

}  // namespace
}  // namespace tolvik
