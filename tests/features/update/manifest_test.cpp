/*
 * Tests read_update_manifest, which parses the JSON text of a release manifest for one platform
 * against the running version. It gives an error, no update when the offered version is not newer,
 * or the update's version, notes, date, address and decoded signature. check_update_address is
 * tested on which endpoint addresses it accepts. One builder makes a full manifest, and the cases
 * erase or add fields to it.
 */
#include "features/update/manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/update/signing.hpp"

namespace tolvik {
namespace {

using nlohmann::json;

constexpr std::string_view kPlatform = "linux-x86_64";

// The signature field holds the signature file in base64; the reader is expected to give back the
// decoded text.
json manifest(const char* version) {
  return json{{"version", version},
              {"notes", "Faster start-up."},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"platforms",
               {{"linux-x86_64",
                 {{"url", "https://example.test/tolvik"},
                  {"signature", testing::to_base64("untrusted comment: s\nAAAA\n")}}}}}};
}

TEST(UpdateManifest, OffersOnlyANewerVersion) {
  const auto newer = read_update_manifest(manifest("0.5.0").dump(), kPlatform, "0.4.0");
  ASSERT_TRUE(newer);
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->version, "0.5.0");
  EXPECT_EQ((*newer)->notes, "Faster start-up.");
  EXPECT_EQ((*newer)->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ((*newer)->url, "https://example.test/tolvik");
  EXPECT_EQ((*newer)->signature, "untrusted comment: s\nAAAA\n");

  // None of these is newer than 0.4.0. The rc.1 pre-release sorts before 0.4.0, and "+rebuild" is
  // build metadata, which leaves the version equal.
  for (const char* version : {"0.4.0", "0.3.9", "0.4.0-rc.1", "0.4.0+rebuild"}) {
    const auto older = read_update_manifest(manifest(version).dump(), kPlatform, "0.4.0");
    ASSERT_TRUE(older) << version;
    EXPECT_FALSE(older->has_value()) << version;
  }
}

TEST(UpdateManifest, OptionalFieldsMayBeAbsent) {
  json text = manifest("0.5.0");
  text.erase("notes");
  text.erase("pub_date");
  // Without a signature the field reads as an empty string, and no error is raised here.
  text["platforms"]["linux-x86_64"].erase("signature");
  const auto update = read_update_manifest(text.dump(), kPlatform, "0.4.0");
  ASSERT_TRUE(update && update->has_value());
  EXPECT_EQ((*update)->notes, "");
  // The date is optional and stays unset when pub_date is absent, while absent notes become an
  // empty string.
  EXPECT_FALSE((*update)->date);
  // The check goes on; the download refuses a package without a signature.
  EXPECT_EQ((*update)->signature, "");
}

TEST(UpdateManifest, RefusesManifestsThePageReportsAsNoRelease) {
  json no_platform = manifest("0.5.0");
  no_platform["platforms"].erase("linux-x86_64");
  // Another platform is added so that "platforms" is a non-empty object that lacks this platform.
  // Only this case gets its own message; every other bad manifest shares kNoValidManifest.
  no_platform["platforms"]["windows-x86_64"] = json{{"url", "https://x.test/a"}};
  json no_url = manifest("0.5.0");
  no_url["platforms"]["linux-x86_64"].erase("url");

  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"not json", "<html>Not Found</html>", std::string(kNoValidManifest)},
      {"empty", "", std::string(kNoValidManifest)},
      {"array", "[]", std::string(kNoValidManifest)},
      {"no version", R"({"platforms":{}})", std::string(kNoValidManifest)},
      {"bad version", manifest("five").dump(), std::string(kNoValidManifest)},
      {"no url", no_url.dump(), std::string(kNoValidManifest)},
      {"no platform", no_platform.dump(),
       "the platform `linux-x86_64` was not found in the response `platforms` object"},
  };
  for (const auto& row : cases) {
    const auto result = read_update_manifest(row.text, kPlatform, "0.4.0");
    ASSERT_FALSE(result) << row.name;
    EXPECT_EQ(result.error(), row.error) << row.name;
  }
}

// Loopback over plain http passes only when allow_loopback is set, and only as the literal
// 127.0.0.1. A host that begins with 127.0.0.1. but goes on, the name localhost, a file address
// and https with no host are all refused.
TEST(UpdateAddress, OnlyHttpsOrLoopbackInTestBuilds) {
  struct Case {
    const char* url;
    bool allow_loopback;
    bool ok;
  } cases[] = {
      {"https://releases.example/latest.json", false, true},
      {"http://releases.example/latest.json", false, false},
      {"http://127.0.0.1:8080/latest.json", false, false},
      {"http://127.0.0.1:8080/latest.json", true, true},
      {"http://127.0.0.1.evil.example/latest.json", true, false},
      {"http://localhost:8080/latest.json", true, false},
      {"file:///etc/passwd", true, false},
      {"https://", false, false},
  };
  for (const auto& row : cases)
    EXPECT_EQ(check_update_address(row.url, row.allow_loopback).ok(), row.ok) << row.url;
}

}  // namespace
}  // namespace tolvik
