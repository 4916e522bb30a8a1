/*
 * Tests for the Google sign-in flow, driven through GoogleFixture's fake browser. The browser
 * opens the authorisation link, lets a Reply callback build the redirect query from the link's
 * pairs and sends that query to the loopback listener. serve_google plays Google's side: it checks
 * the exchange's PKCE verifier against the challenge in the opened link, lists calendars and
 * accepts revocation. The tests check the link and the exchange form, the stored sign-in, the
 * browser's pages, input checks, failed redirects, timeouts, slow listener clients and revocation
 * on reconnect.
 */
#include "features/google/sign_in.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "features/google/google_fixture.hpp"

namespace tolvik {
namespace {

using testing::FollowingBrowser;
using testing::GoogleFixture;
using testing::kClientId;
using testing::ServedReply;
using testing::ServedRequest;

std::optional<std::string> link_value(const FormPairs& link, std::string_view name) {
  return find_query_value(link, name);
}

// Consents in the browser: the redirect carries the link's state and a code.
std::string consent(const FormPairs& link) {
  // The code 4/0Ab travels percent-encoded and the state is echoed back; the extra scope pair is
  // ignored.
  return "?code=4%2F0Ab&state=" + form_encode(*link_value(link, "state")) + "&scope=x";
}

// Google's side of a good sign-in; the token step checks the verifier against the challenge.
void serve_google(GoogleFixture& f, std::string token_reply) {
  f.server.route("POST", "/token", [&f, token_reply](const ServedRequest& request) {
    // Reads the first URL the browser opened, so this route works only after connect_google has
    // opened the link. A missing verifier or one that does not hash to the challenge gets
    // invalid_grant.
    const std::string url = f.browser.opened.at(0);
    const FormPairs link = decode_form(url.substr(url.find('?') + 1));
    const auto verifier = request.form_value("code_verifier");
    if (!verifier || pkce_challenge(*verifier) != *link_value(link, "code_challenge")) {
      return ServedReply{400, R"({"error":"invalid_grant","error_description":"PKCE"})"};
    }
    return ServedReply{200, token_reply};
  });
  f.server.route("GET", "/calendar/v3/users/me/calendarList",
                 ServedReply{200, R"({"items":[{"id":"team","summary":"Team"},)"
                                  R"({"id":"me@example.com","summary":"Me","primary":true}]})"});
  f.server.route("POST", "/revoke", ServedReply{200, "{}"});
}

// A full grant: an access token, a new refresh token and both scopes.
constexpr const char* kGrant =
    R"({"access_token":"at","expires_in":3599,"refresh_token":"rt-new","scope":)"
    R"("https://www.googleapis.com/auth/calendar.readonly https://www.googleapis.com/auth/tasks.readonly"})";

TEST(PkceChallenge, IsTheBase64UrlSha256OfTheVerifier) {
  // RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // 32 random bytes give 43 base64url characters and 16 give 22, so no padding is added.
  EXPECT_EQ(base64url(*random_bytes(32)).size(), 43u);
  EXPECT_EQ(base64url(*random_bytes(16)).size(), 22u);
}

TEST(ConnectGoogle, RunsTheWholeFlowAndStoresTheSignIn) {
  GoogleFixture f(consent);
  // Another path, the root without a query, and a POST each get the short 404, and the wait
  // continues until the real redirect.
  f.browser.before_redirect = {"GET /favicon.ico HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\n\r\n",
                               "POST /?state=x HTTP/1.1\r\n\r\n"};
  serve_google(f, kGrant);

  // The client ID and secret are trimmed of surrounding whitespace before use.
  const auto status = f.account.connect_google("  " + std::string(kClientId) + "\n", " secret\t");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(serialize_google_status_json(*status),
            R"({"supported":true,"connected":true,"account":"me@example.com","tasks":true})");
  // The stored refresh token is the grant's rt-new, and the account is the primary calendar's id.
  EXPECT_EQ(*f.stored(), R"({"clientId":"1234-abc.apps.googleusercontent.com","clientSecret":)"
                         R"("secret","refreshToken":"rt-new","account":"me@example.com","scope":)"
                         R"("https://www.googleapis.com/auth/calendar.readonly )"
                         R"(https://www.googleapis.com/auth/tasks.readonly"})");

  // The link: the authorisation page and its pairs in their order.
  const std::string url = f.browser.opened.at(0);
  const std::string authorization =
      "http://127.0.0.1:" + std::to_string(f.server.port()) + "/o/oauth2/v2/auth?";
  ASSERT_TRUE(url.starts_with(authorization)) << url;
  const FormPairs link = decode_form(url.substr(authorization.size()));
  std::vector<std::string> names;
  for (const auto& pair : link) names.push_back(pair.first);
  EXPECT_EQ(names, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope",
                                             "code_challenge", "code_challenge_method", "state",
                                             "access_type", "prompt"}));
  EXPECT_EQ(*link_value(link, "client_id"), kClientId);
  EXPECT_TRUE(link_value(link, "redirect_uri")->starts_with("http://127.0.0.1:"));
  // The redirect URI is the listener's root, so no slash follows the host and port.
  EXPECT_EQ(link_value(link, "redirect_uri")->find('/', 7), std::string::npos);
  EXPECT_EQ(*link_value(link, "scope"),
            "https://www.googleapis.com/auth/calendar.readonly "
            "https://www.googleapis.com/auth/tasks.readonly");
  // 22 and 43 characters match base64url of 16 and 32 bytes, as PkceChallenge checks.
  EXPECT_EQ(link_value(link, "state")->size(), 22u);
  EXPECT_EQ(link_value(link, "code_challenge")->size(), 43u);
  // In the raw link the space between the two scopes is encoded as +.
  EXPECT_NE(url.find("scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.readonly+https"),
            std::string::npos);

  // The code exchange.
  const auto exchanges = f.server.requests_to("/token");
  ASSERT_EQ(exchanges.size(), 1u);
  std::vector<std::string> form;
  for (const auto& pair : decode_form(exchanges[0].body)) form.push_back(pair.first);
  // The exchange posts the code with its escape undone, the same redirect URI as the link, and the
  // verifier last.
  EXPECT_EQ(form, (std::vector<std::string>{"code", "client_id", "client_secret", "redirect_uri",
                                            "grant_type", "code_verifier"}));
  EXPECT_EQ(exchanges[0].form_value("code"), "4/0Ab");
  EXPECT_EQ(exchanges[0].form_value("redirect_uri"), link_value(link, "redirect_uri"));
  EXPECT_EQ(exchanges[0].headers.at("content-type"), "application/x-www-form-urlencoded");

  // What the browser saw, and the listener is gone.
  const std::string page = f.browser.page();
  EXPECT_TRUE(
      page.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                       "Content-Length: 240\r\nConnection: close\r\n\r\n<!doctype html>"))
      << page;
  EXPECT_TRUE(page.ends_with("<p>Tolvik is connected to Google. You can close this tab.</p>"));
  const auto port = static_cast<uint16_t>(
      std::stoi(link_value(link, "redirect_uri")->substr(std::string("http://127.0.0.1:").size())));
  // After connect_google returns the listener is closed, so a new exchange on its port gets
  // nothing back.
  EXPECT_EQ(testing::raw_http_exchange(port, "GET /?x HTTP/1.1\r\n\r\n"), "");
  // Other paths and methods got the short not-found answer, and the wait went on.
  EXPECT_EQ(f.browser.extra_answers(),
            std::vector<std::string>(
                3, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  // Nothing to revoke on a first connect.
  EXPECT_TRUE(f.server.requests_to("/revoke").empty());
}

TEST(ConnectGoogle, RedirectsThatDoNotCompleteTheFlowFailWithTheirTexts) {
  struct Case {
    const char* name;
    FollowingBrowser::Reply reply;
    std::string error;
    std::string page;
  };
  const std::string out_of_date =
      "This sign-in link is out of date. Return to Tolvik and try again.";
  const std::string mismatch =
      "The sign-in reply did not match this request. Try connecting again.";
  // Builds a Reply that echoes the link's state and appends rest.
  const auto with_state = [](std::string rest) {
    return [rest](const FormPairs& link) {
      return "?state=" + form_encode(*find_query_value(link, "state")) + rest;
    };
  };
  // A wrong or missing state and a missing code give the out-of-date page. A Google error gives
  // the not-connected page, with access_denied mapped to its own text. No row reaches the server,
  // so no code is ever exchanged.
  const Case cases[] = {
      {"wrong state", [](const FormPairs&) { return std::string("?state=forged&code=c"); },
       mismatch, out_of_date},
      {"no query at all", [](const FormPairs&) { return std::string("?"); }, mismatch, out_of_date},
      {"declined", with_state("&error=access_denied"),
       "Google Calendar was not connected: access was declined.",
       "Google was not connected. You can close this tab."},
      {"other error", with_state("&error=server_error&code=c"),
       "Google refused the sign-in: server_error",
       "Google was not connected. You can close this tab."},
      {"no code", with_state(""), "Google did not send a sign-in code.", out_of_date},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f(c.reply);
    serve_google(f, kGrant);
    const auto status = f.account.connect_google(kClientId, "secret");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.error);
    EXPECT_TRUE(f.browser.page().ends_with("<p>" + c.page + "</p>"));
    EXPECT_FALSE(f.stored());
    EXPECT_TRUE(f.server.requests().empty());
  }
}

TEST(ConnectGoogle, GivesUpWhenNoReplyComesBeforeTheDeadline) {
  // An empty reply means the browser never redirects.
  GoogleFixture f([](const FormPairs&) { return std::string(); });
  // The 400 ms timeout is set after construction through services(). The error text keeps its
  // wording whatever timeout is set.
  f.account.services().sign_in_timeout = std::chrono::milliseconds(400);
  const auto status = f.account.connect_google(kClientId, "secret");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            "Sign-in timed out after 5 minutes. Try again when the browser is ready.");
  EXPECT_FALSE(f.stored());
}

// A local client that sends its request one byte every 50 ms, starting over when done, until the
// listener closes the connection.
class TrickleClient {
 public:
  // Connects once to the loopback port. connected_ records the result, and the thread sends only
  // while it is true.
  TrickleClient(uint16_t port, std::string request) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    thread_ = std::thread([this, request] {
      // at wraps to 0 after the last byte, so the request repeats. The loop ends when a send
      // fails, which happens once the listener closes the connection.
      for (std::size_t at = 0; connected_ && !stop_; at = (at + 1) % request.size()) {
        if (::send(fd_, &request[at], 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  // stop_ is set and the thread joined before the descriptor is closed, so the thread never sends
  // on a closed descriptor.
  ~TrickleClient() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool connected() const { return connected_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(SignInWait, ASlowClientHoldsItNeitherPastItsHeadLimitNorPastTheDeadline) {
  using std::chrono::milliseconds;
  const std::string timed_out =
      "Sign-in timed out after 5 minutes. Try again when the browser is ready.";
  // The first row sends 31 bytes at 50 ms each, about 1.5 s, which passes the 400 ms deadline, so
  // the wait times out. The second row's head never ends. After its 300 ms head limit the listener
  // drops it and serves the browser, whose good redirect yields code c.
  struct Case {
    const char* name;
    std::string trickled;
    milliseconds deadline;
    milliseconds head_limit;
    bool then_the_browser;  // a good redirect is sent after the trickle started
    std::string outcome;    // the code, or the failure's text
  } cases[] = {
      {"a request that would end after the deadline", "GET /?state=forged HTTP/1.1\r\n\r\n",
       milliseconds(400), kRequestHeadLimit, false, timed_out},
      {"a head that never ends, then the browser", "GET /favicon.ico", milliseconds(60000),
       milliseconds(300), true, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto listener = bind_loopback_listener();
    ASSERT_TRUE(listener) << listener.error();
    const uint16_t port = *(*listener)->port();
    TrickleClient trickle(port, c.trickled);
    ASSERT_TRUE(trickle.connected());
    std::string page;
    std::thread browser;
    if (c.then_the_browser) {
      browser = std::thread([&page, port] {
        page = testing::raw_http_exchange(port, "GET /?state=s&code=c HTTP/1.1\r\n\r\n");
      });
    }
    // The expected state is s, which the browser's redirect carries.
    const auto reply = wait_for_sign_in_reply(**listener, "s", c.deadline, c.head_limit);
    EXPECT_EQ(reply ? *reply : reply.error(), c.outcome);
    // Closing the listener before the iteration ends also ends the trickle's connection.
    listener->reset();
    if (c.then_the_browser) {
      browser.join();
      EXPECT_TRUE(page.ends_with("You can close this tab.</p>")) << page;
    }
  }
}

TEST(ConnectGoogle, ChecksTheInputsBeforeOpeningAnything) {
  struct Case {
    const char* name;
    std::string client_id;
    std::string secret;
    std::string error;
  };
  const std::string bad_id =
      "That does not look like a Google OAuth client ID (it ends in "
      ".apps.googleusercontent.com).";
  // After trimming the ID must have text before the suffix, and a secret that trims to empty is
  // refused. In every row nothing is opened in the browser.
  const Case cases[] = {
      {"another suffix", "1234.apps.example.com", "secret", bad_id},
      {"the suffix alone", " .apps.googleusercontent.com ", "secret", bad_id},
      {"blank secret", kClientId, " \n ", "Paste the client secret that came with the client ID."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f(consent);
    const auto status = f.account.connect_google(c.client_id, c.secret);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.error);
    EXPECT_TRUE(f.browser.opened.empty());
  }
  EXPECT_EQ(bad_id.size(), 90u);

  GoogleFixture refused(consent);
  // refuse_with makes opening the browser fail with that code.
  refused.browser.refuse_with = 2;
  const auto status = refused.account.connect_google(kClientId, "secret");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Could not open the browser (error 2).");
}

TEST(ConnectGoogle, AGrantWithoutOfflineAccessOrAccessTokenStoresNothing) {
  struct Case {
    const char* name;
    std::string grant;
    std::string error;
  };
  // A grant lacking either token fails the connect and leaves the store empty.
  const Case cases[] = {
      {"no refresh token", R"({"access_token":"at"})",
       "Google did not grant offline access. Remove Tolvik at myaccount.google.com \u2192 "
       "Security \u2192 Third-party access, then connect again."},
      {"no access token", R"({"refresh_token":"rt"})", "Google did not return an access token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f(consent);
    serve_google(f, c.grant);
    const auto status = f.account.connect_google(kClientId, "secret");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.error);
    EXPECT_FALSE(f.stored());
  }
}

TEST(ConnectGoogle, WithoutScopeOrPrimaryCalendarTheDefaultsAreStored) {
  GoogleFixture f(consent);
  // With no scope in the grant tasks is false, and with no primary calendar the account shows as
  // Google account.
  serve_google(f, R"({"access_token":"at","refresh_token":"rt"})");
  f.server.route("GET", "/calendar/v3/users/me/calendarList",
                 ServedReply{200, R"({"items":[{"id":"team","summary":"Team"}]})"});
  const auto status = f.account.connect_google(kClientId, "secret");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->account, "Google account");
  EXPECT_FALSE(status->tasks);
}

TEST(ConnectGoogle, ConnectingAgainRevokesTheReplacedRefreshToken) {
  GoogleFixture f(consent);
  f.store(testing::signed_in());
  serve_google(f, kGrant);
  // The old sign-in's token must not serve the new one.
  ASSERT_TRUE(f.account.take_access_token(*json::parse_value(R"({"access_token":"old"})"),
                                          testing::signed_in()));
  const auto status = f.account.connect_google(kClientId, "secret");
  ASSERT_TRUE(status) << status.error();
  const auto revoked = f.server.requests_to("/revoke");
  ASSERT_EQ(revoked.size(), 1u);
  // Connecting again revokes the previously stored refresh-1 exactly once.
  EXPECT_EQ(revoked[0].body, "token=refresh-1");
  const auto credentials = f.account.load_credentials();
  ASSERT_TRUE(credentials && *credentials);
  // The new grant's access token is cached for the newly stored sign-in.
  EXPECT_EQ(f.account.cached_access_token(**credentials, testing::kNow), "at");
}

}  // namespace
}  // namespace tolvik
