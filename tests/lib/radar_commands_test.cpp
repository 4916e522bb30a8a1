/*
 * Tests the calendar radar commands with a store and the radar services wired to a loopback fake
 * Google server. The fixture serves canned token, calendar list, event and revoke replies, a fixed
 * clock and a zero-offset zone. It also sets a browser that follows the sign-in link by echoing
 * its state back. Tests cover status without a sign-in, and connecting and then serving items from
 * the cache. They also cover refresh failures reported inside an ok answer, bad arguments refused
 * before any request, and a poisoned store that blocks every radar command without touching the
 * saved sign-in.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "features/radar/radar_services.hpp"
#include "lib/commands.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/posix/loopback_listener.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "runtime/backend.hpp"
#include "store/data_store.hpp"
#include "support/command_call.hpp"
#include "support/fake_app.hpp"
#include "support/fake_google.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using testing::ServedReply;

constexpr int64_t kNow = 1781049600000;  // 2026-06-10 00:00 UTC

// The program's commands with a store, the radar services on the fake Google, and a fake app.
struct Fixture {
  Fixture() {
    auto store = open_store(folder / ".dev-data", folder / "preferences.json",
                            StoreEnv{real_file_system(), *zone, system_now_ms});
    EXPECT_TRUE(store.ok()) << store.error();
    app.state().manage(std::make_shared<Backend>(
        Backend{make_channel<RuntimeMessage>().first, &app, std::move(*store)}));

    RadarPlatform platform;
    platform.http = make_curl_http_client(CurlOptions{true});
    auto secret_store = std::make_unique<testing::FakeSecretStore>();
    // A raw pointer is kept before ownership moves, so tests can seed and count the stored
    // secrets.
    secrets = secret_store.get();
    platform.secrets = std::move(secret_store);
    // Returns the redirect query with code c and the link's own state, form-encoded, so the
    // sign-in's state check matches. A link with no state gets an empty answer.
    platform.browser = std::make_unique<testing::FollowingBrowser>([](const FormPairs& link) {
      for (const auto& [name, value] : link) {
        if (name == "state") return "?code=c&state=" + form_encode(value);
      }
      return std::string();
    });
    platform.bind_loopback = bind_loopback_listener;
    platform.endpoints = loopback_google_endpoints(server.port());
    platform.zone = zone.get();
    platform.now_ms = [] { return kNow; };
    manage_radar_services(app, std::move(platform));

    // The token grants read-only calendar scope. The list has one primary calendar "me", which
    // holds one event titled "Essay".
    server.route("POST", "/token",
                 ServedReply{200, R"({"access_token":"at","refresh_token":"rt","scope":)"
                                  R"("https://www.googleapis.com/auth/calendar.readonly"})"});
    server.route("GET", "/calendar/v3/users/me/calendarList",
                 ServedReply{200, R"({"items":[{"id":"me","summary":"Me","primary":true}]})"});
    server.route("GET", "/calendar/v3/calendars/me/events",
                 ServedReply{200, R"({"items":[{"id":"e","summary":"Essay",)"
                                  R"("start":{"dateTime":"2026-06-11T09:00:00Z"}}]})"});
    server.route("POST", "/revoke", ServedReply{200, "{}"});
  }

  testing::CommandAnswer invoke(const std::string& name, std::string args = "{}") {
    return testing::call_command(app, name, std::move(args));
  }

  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& [event, payload] : app.emitted()) names.push_back(event);
    return names;
  }

  // Tests run side by side, in this run and in others: each gets a folder of its own.
  testing::TempFolder temp;
  std::filesystem::path folder = temp.path();
  std::unique_ptr<LocalZone> zone = fixed_zone(std::chrono::seconds(0));
  testing::FakeGoogleServer server;
  testing::FakeSecretStore* secrets = nullptr;
  testing::FakeApp app;
};

// Without a sign-in the native parts report unsupported while Google stays supported.
// radar_request_access still announces a change.
TEST(RadarCommands, StatusAndCalendarsWithoutASignIn) {
  Fixture f;
  EXPECT_EQ(f.invoke("radar_status").payload,
            R"({"supported":false,"events":"unsupported","reminders":"unsupported",)"
            R"("google":false,"googleSupported":true})");
  EXPECT_EQ(f.invoke("radar_google_status").payload,
            R"({"supported":true,"connected":false,"account":null,"tasks":false})");
  EXPECT_EQ(f.invoke("radar_calendars").payload, R"({"events":[],"reminders":[]})");
  const testing::CommandAnswer access = f.invoke("radar_request_access");
  EXPECT_TRUE(access.ok);
  EXPECT_EQ(f.events(), (std::vector<std::string>{"tolvik://changed"}));
}

TEST(RadarCommands, ConnectRefreshesAndAnnouncesThenItemsAreServedFromTheCache) {
  Fixture f;
  const testing::CommandAnswer connected =
      f.invoke("radar_google_connect",
               R"({"clientId":"1-a.apps.googleusercontent.com","clientSecret":"s"})");
  ASSERT_TRUE(connected.ok) << connected.payload;
  EXPECT_EQ(connected.payload,
            R"({"supported":true,"connected":true,"account":"me","tasks":false})");
  // Connecting reads the account from the primary calendar, fetches events once, and emits a radar
  // event and then a change event.
  EXPECT_EQ(f.events(), (std::vector<std::string>{"tolvik://radar", "tolvik://changed"}));
  EXPECT_EQ(f.server.requests_to("/calendar/v3/calendars/me/events").size(), 1u);

  // Fresh within 60 s: no fetch, no event.
  const testing::CommandAnswer items = f.invoke("radar_items");
  ASSERT_TRUE(items.ok) << items.payload;
  EXPECT_NE(items.payload.find(R"("title":"Essay")"), std::string::npos) << items.payload;
  EXPECT_EQ(f.server.requests_to("/calendar/v3/calendars/me/events").size(), 1u);
  EXPECT_EQ(f.events().size(), 2u);

  // Asked to refresh: a fetch; a new failure is reported in the reply and announced.
  f.server.route("GET", "/calendar/v3/calendars/me/events", ServedReply{503, "{}"});
  const testing::CommandAnswer failed = f.invoke("radar_items", R"({"refresh":true})");
  ASSERT_TRUE(failed.ok);
  EXPECT_NE(
      failed.payload.find(
          R"("error":"Google: Google refused the request (503 Service Unavailable): unknown error")"),
      std::string::npos)
      << failed.payload;
  EXPECT_NE(failed.payload.find(R"("title":"Essay")"), std::string::npos);
  EXPECT_EQ(f.events().back(), "tolvik://changed");

  const testing::CommandAnswer disconnected = f.invoke("radar_google_disconnect");
  ASSERT_TRUE(disconnected.ok) << disconnected.payload;
  const auto all = f.events();
  // Disconnecting emits the same pair of events, and the calendars list becomes empty again.
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{"tolvik://radar", "tolvik://changed"}));
  EXPECT_EQ(f.invoke("radar_calendars").payload, R"({"events":[],"reminders":[]})");
}

TEST(RadarCommands, BadArgumentsAndRefusedInputsStartNothing) {
  struct Case {
    const char* name;
    std::string command;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"refresh as text", "radar_items", R"({"refresh":"yes"})",
       "invalid args `refresh` for command `radar_items`: invalid type: string \"yes\", expected "
       "a boolean"},
      {"missing secret", "radar_google_connect", R"({"clientId":"x"})",
       "invalid args `clientSecret` for command `radar_google_connect`: command "
       "radar_google_connect missing required key clientSecret"},
      {"refused client id", "radar_google_connect", R"({"clientId":"x","clientSecret":"s"})",
       "That does not look like a Google OAuth client ID (it ends in "
       ".apps.googleusercontent.com)."},
  };
  // Every case fails in argument decoding or the client ID check, so no event is emitted and the
  // fake server sees no request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const testing::CommandAnswer answer = f.invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, c.error);
    EXPECT_TRUE(f.events().empty());
    EXPECT_TRUE(f.server.requests().empty());
  }
}

TEST(RadarCommands, PreferencesThatCannotBeReadAnswerTheirTextAndStartNothing) {
  struct Case {
    std::string command;
    std::string args;
  };
  const Case cases[] = {
      {"radar_items", R"({"refresh":true})"},
      {"radar_request_access", "{}"},
      {"radar_google_connect",
       R"({"clientId":"1-a.apps.googleusercontent.com","clientSecret":"s"})"},
      {"radar_google_disconnect", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Fixture f;
    // A saved credential is seeded so the test can show that no command removed or added one.
    f.secrets->entries[{std::string(kCredentialTarget), std::string(kCredentialUser)}] = "kept";
    try {
      // The exception unwinds while the store's lock guard is held, which leaves the store
      // poisoned for the calls that follow.
      auto guard = lock_store(*f.app.state().try_get<Backend>()->store);
      throw std::runtime_error("a broken invariant poisons the store");
    } catch (const std::runtime_error&) {
    }
    // Each command answers the poisoned text before any request, event or secret change.
    const testing::CommandAnswer answer = f.invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, "DataStore mutex poisoned");
    EXPECT_TRUE(f.events().empty());
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_EQ(f.secrets->entries.size(), 1u) << "the sign-in was not touched";
  }
}

}  // namespace
}  // namespace tolvik
