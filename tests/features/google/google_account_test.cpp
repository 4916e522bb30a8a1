/*
 * Tests for the Google account layer. Each one builds a fresh GoogleFixture, so its fake secret
 * store, loopback server and fixed clock start empty. They cover how the connection status is read
 * from the stored sign-in and then kept, and how access tokens are taken from a grant and reused
 * only for the sign-in they belong to. They also cover how disconnecting revokes the refresh
 * token, deletes the stored entry and drops the kept status. Store failures come back as texts
 * that carry the store's error code.
 */
#include "features/google/google_account.hpp"

#include <gtest/gtest.h>

#include "features/google/google_fixture.hpp"

namespace tolvik {
namespace {

using testing::GoogleFixture;
using testing::kNow;
using testing::ServedReply;
using testing::signed_in;

TEST(GoogleStatus, ReadsTheStoredSignInOnce) {
  GoogleFixture f;
  const GoogleStatus none = f.account.read_google_status();
  EXPECT_EQ(serialize_google_status_json(none),
            R"({"supported":true,"connected":false,"account":null,"tasks":false})");
  (void)f.account.read_google_status();
  // reads stays at one after two status reads, so the first result is kept and the store is not
  // read again.
  EXPECT_EQ(f.secrets.reads, 1);
}

TEST(GoogleStatus, FollowsTheStoredScopeAndSkipsUnknownKeys) {
  struct Case {
    const char* name;
    std::string blob;
    bool connected;
    bool tasks;
  };
  // tasks is true only when the scope holds the tasks scope as a whole space-separated word. An
  // unknown key is ignored, and a blob that is not JSON reads as not connected rather than as an
  // error.
  const Case cases[] = {
      {"both scopes",
       R"({"clientId":"c","clientSecret":"s","refreshToken":"r","account":"a",)"
       R"("scope":"https://www.googleapis.com/auth/calendar.readonly )"
       R"(https://www.googleapis.com/auth/tasks.readonly"})",
       true, true},
      {"no scope, an extra key",
       R"({"clientId":"c","clientSecret":"s","refreshToken":"r","account":"a","x":1})", true,
       false},
      {"tasks scope inside a longer word",
       R"({"clientId":"c","clientSecret":"s","refreshToken":"r","account":"a",)"
       R"("scope":"https://www.googleapis.com/auth/tasks.readonlyx"})",
       true, false},
      {"not JSON", "Zm9v", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f;
    f.secrets.entries[{"Tolvik/Google Calendar", "oauth"}] = c.blob;
    const GoogleStatus status = f.account.read_google_status();
    EXPECT_EQ(status.connected, c.connected);
    EXPECT_EQ(status.tasks, c.tasks);
  }
}

TEST(GoogleStatus, AFailedReadIsTriedAgainAndReportedWhereTheSignInIsNeeded) {
  GoogleFixture f;
  // fail_read makes the store's read fail with that code, and the code appears in the text that
  // load_credentials returns.
  f.secrets.fail_read = 5;
  const auto loaded = f.account.load_credentials();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(),
            "Could not read the Google sign-in from the Secret Service keyring (error 5).");
  // After the failure is cleared the status reads connected, so the failed read was not kept as
  // the status.
  f.secrets.fail_read.reset();
  f.store(signed_in());
  EXPECT_TRUE(f.account.read_google_status().connected);
}

TEST(AccessToken, LifetimeAndReuseFollowTheReply) {
  struct Case {
    const char* name;
    std::string reply;
    int64_t expiry_seconds;
  };
  // expires_in 3599 puts the expiry at kNow + 3,599,000 ms. A missing lifetime and the fractional
  // 3599.5 both land on 3600 s, and a negative lifetime is kept as given.
  const Case cases[] = {
      {"stated lifetime", R"({"access_token":"t","expires_in":3599})", 3599},
      {"absent lifetime", R"({"access_token":"t"})", 3600},
      {"fractional lifetime", R"({"access_token":"t","expires_in":3599.5})", 3600},
      {"negative lifetime", R"({"access_token":"t","expires_in":-5})", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f;
    const Credentials owner = signed_in();
    ASSERT_TRUE(f.account.take_access_token(*json::parse_value(c.reply), owner));
    // The token is reused only while more than 60,000 ms remain: it is still served at expiry -
    // 60001 and refused at expiry - 60000. The time passed in decides this, so even the negative
    // lifetime passes at a time before its expiry.
    const int64_t expiry = kNow + c.expiry_seconds * 1000;
    EXPECT_TRUE(f.account.cached_access_token(owner, expiry - 60001));
    EXPECT_FALSE(f.account.cached_access_token(owner, expiry - 60000));
  }
  GoogleFixture f;
  // An access_token that is not a string counts as missing.
  const auto missing =
      f.account.take_access_token(*json::parse_value(R"({"access_token":5})"), signed_in());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Google did not return an access token");
}

TEST(AccessToken, BelongsToTheSignInItWasGrantedTo) {
  GoogleFixture f;
  f.store(signed_in());
  f.grant_token("first");
  EXPECT_EQ(*f.account.access_token_for(signed_in()), "first");
  EXPECT_EQ(*f.account.access_token_for(signed_in()), "first");
  // The second call is served from the cache, so there is only one /token request. Its form
  // carries the client id, secret, refresh token and grant type in that order.
  const auto grants = f.server.requests_to("/token");
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].body,
            "client_id=1234-abc.apps.googleusercontent.com&client_secret=secret&"
            "refresh_token=refresh-1&grant_type=refresh_token");

  // Another account's sign-in never sees that token.
  Credentials other = signed_in();
  other.refresh_token = "refresh-2";
  f.grant_token("second");
  // Changing only the refresh token is enough to force a second /token request.
  EXPECT_EQ(*f.account.access_token_for(other), "second");
  EXPECT_EQ(f.server.requests_to("/token").size(), 2u);
}

TEST(Disconnect, RevokesForgetsAndReportsNotConnected) {
  GoogleFixture f;
  f.store(signed_in());
  // Revocation posts the stored refresh token as the form field token.
  f.server.route("POST", "/revoke", ServedReply{200, "{}"});
  const auto status = f.account.disconnect_google();
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status->connected);
  EXPECT_FALSE(f.stored());
  const auto revoked = f.server.requests_to("/revoke");
  ASSERT_EQ(revoked.size(), 1u);
  EXPECT_EQ(revoked[0].body, "token=refresh-1");
}

TEST(Disconnect, SucceedsOfflineWithNothingStoredOrWithAnUnreadableEntry) {
  struct Case {
    const char* name;
    std::optional<std::string> blob;
    size_t revocations;
  };
  const Case cases[] = {
      {"offline", json::to_compact(signed_in()), 1},
      {"nothing stored", std::nullopt, 0},
      {"unreadable entry", "not json", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f;
    if (c.blob) f.secrets.entries[{"Tolvik/Google Calendar", "oauth"}] = *c.blob;
    // Revocation fails with 503 in every row, yet disconnect still succeeds and deletes the entry.
    // It revokes only when a readable sign-in was stored.
    f.server.route("POST", "/revoke", ServedReply{503, "down"});
    const auto status = f.account.disconnect_google();
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status->connected);
    EXPECT_FALSE(f.stored());
    EXPECT_EQ(f.server.requests_to("/revoke").size(), c.revocations);
  }
}

TEST(Disconnect, AFailedDeleteAnswersItsErrorAndTheStatusReadsTheStoreAgain) {
  GoogleFixture f;
  f.store(signed_in());
  ASSERT_TRUE(f.account.read_google_status().connected);
  // fail_delete makes removal fail with that code, and disconnect returns that text instead of a
  // status.
  f.secrets.fail_delete = 9;
  const auto status = f.account.disconnect_google();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            "Could not remove the Google sign-in from the Secret Service keyring (error 9).");
  // The store was the truth all along: whatever it holds now is what the status shows.
  const int reads = f.secrets.reads;
  f.secrets.entries.clear();
  EXPECT_FALSE(f.account.read_google_status().connected);
  // Clearing the entries directly and reading again costs exactly one more store read, so the
  // failed disconnect left no kept status behind.
  EXPECT_EQ(f.secrets.reads, reads + 1);
}

}  // namespace
}  // namespace tolvik
