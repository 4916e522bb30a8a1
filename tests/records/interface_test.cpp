// The snapshot and the answer to a change request, as the interface receives them.
#include <gtest/gtest.h>

#include "records/interface.hpp"

namespace tolvik {
namespace {

// Builds a snapshot from the default settings and spaces, with a two-day daily log listed newest
// first. This lets the writer's key ordering be seen in the output, and the second day has an
// empty entry list.
Snapshot sample_snapshot() {
  Snapshot snapshot;
  snapshot.settings = default_settings();
  snapshot.spaces = default_spaces_file();
  snapshot.daily_log = {{"2026-11-02", {"Take a walk"}}, {"2026-11-01", {}}};
  return snapshot;
}

TEST(Interface, SnapshotWritesEveryMemberInOrder) {
  Snapshot snapshot = sample_snapshot();
  std::string text = serialize_snapshot_json(snapshot);
  std::vector<std::string> keys{"settings",  "dailyLog",    "focus",  "sleep",    "spaces",
                                "spaceLogs", "preferences", "issues", "conflicts"};
  // Each search starts at the previous match, so the loop passes only if the nine member names
  // appear in exactly this order.
  size_t at = 0;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    size_t found = text.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
  // rfind with a start of 0 can only match at position 0, so this checks that the text begins with
  // the settings object and its schema version.
  EXPECT_EQ(text.rfind("{\"settings\":{\"schemaVersion\":1,", 0), 0u);
  // The daily log comes out with its keys in byte order, the reverse of how sample_snapshot listed
  // them, and the empty day is kept as [].
  EXPECT_NE(
      text.find(
          R"("dailyLog":{"2026-11-01":[],"2026-11-02":["Take a walk"]},"focus":{"state":null,)"),
      std::string::npos);
  EXPECT_NE(text.find(R"("spaceLogs":{},"preferences":{"dataFolder":"",)"), std::string::npos);
  // The last 28 characters are exactly `,"issues":[],"conflicts":[]}`, so both lists are written
  // even when empty and close the snapshot.
  EXPECT_EQ(text.substr(text.size() - 28), R"(,"issues":[],"conflicts":[]})");

  // Filling the lists and a space log shows their non-empty shapes: issues become file/message
  // objects, conflicts become file/canonical objects.
  snapshot.issues = {{"focus-timer.json", "missing field `days` at line 1 column 2"}};
  snapshot.conflicts = {{"tolvik-settings (1).json", "tolvik-settings.json"}};
  snapshot.space_logs["home"] = {{"2026-11-01", {"Cook"}}};
  text = serialize_snapshot_json(snapshot);
  EXPECT_NE(text.find(R"("spaceLogs":{"home":{"2026-11-01":["Cook"]}})"), std::string::npos);
  EXPECT_EQ(
      text.substr(text.find(",\"issues\":")),
      R"(,"issues":[{"file":"focus-timer.json","message":"missing field `days` at line 1 column 2"}],)"
      R"("conflicts":[{"file":"tolvik-settings (1).json","canonical":"tolvik-settings.json"}]})");
}

TEST(Interface, MutationResultOmitsAbsentMembers) {
  Snapshot snapshot = sample_snapshot();
  const std::string inner = serialize_snapshot_json(snapshot);
  struct Case {
    const char* name;
    std::optional<uint32_t> credited;
    std::optional<std::string> message;
    std::string tail;
  };
  // A credit of zero must still be written, so an absent member is told apart by the optional
  // being empty, not by its value.
  for (const Case& c : std::vector<Case>{
           {"neither", std::nullopt, std::nullopt, "}"},
           {"zero credit is written", 0u, std::nullopt, R"(,"creditedMinutes":0})"},
           {"both", 25u, "Focus saved", R"(,"creditedMinutes":25,"message":"Focus saved"})"},
       }) {
    SCOPED_TRACE(c.name);
    // The result wraps the whole snapshot text under "snapshot" and appends creditedMinutes and
    // then message only when each is present.
    EXPECT_EQ(serialize_mutation_result_json(MutationResult{snapshot, c.credited, c.message}),
              "{\"snapshot\":" + inner + c.tail);
  }
  // serialize_snapshot appends to the buffer it is given; the leading "[" surviving in front of
  // the snapshot text proves nothing is cleared first.
  std::string appended = "[";
  serialize_snapshot(appended, snapshot);
  EXPECT_EQ(appended, "[" + inner);
}

}  // namespace
}  // namespace tolvik
