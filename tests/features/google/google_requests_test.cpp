/*
 * Tests for the request helpers: form and path percent-encoding, form decoding, and the choice
 * between a success value and an error text for a Google reply. They also cover how
 * get_google_json reports a stalled server, using a real curl client against a fake HTTP server
 * that stops partway through its answer.
 */
#include "features/google/google_requests.hpp"

#include <gtest/gtest.h>

#include "features/google/form_encoding.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "support/fake_http_server.hpp"

namespace tolvik {
namespace {

TEST(FormEncoding, EncodesAsBrowsersDoAndPathsWithoutPlus) {
  struct Case {
    const char* name;
    std::string text;
    std::string form;
    std::string path;
  };
  // form_encode keeps only letters, digits and *-._ and writes a space as +. path_encode also
  // keeps ~, but it encodes * and writes a space as %20. Both encode + and @ and work byte by byte
  // on UTF-8.
  const Case cases[] = {
      {"unreserved stay", "aZ09*-._", "aZ09*-._", "aZ09%2A-._"},
      {"space", "a b", "a+b", "a%20b"},
      {"at sign and slash", "me@x.com/y", "me%40x.com%2Fy", "me%40x.com%2Fy"},
      {"tilde and hash", "~#", "%7E%23", "~%23"},
      {"non-ASCII letter byte by byte", "\u00e9", "%C3%A9", "%C3%A9"},
      {"plus itself", "+", "%2B", "%2B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(form_encode(c.text), c.form);
    EXPECT_EQ(path_encode(c.text), c.path);
  }
  // encode_form joins the pairs in their given order with & and =, encoding each side.
  EXPECT_EQ(encode_form({{"token", "a b"}, {"grant_type", "refresh_token"}}).view(),
            "token=a+b&grant_type=refresh_token");
}

TEST(FormEncoding, DecodesQueriesAsBrowsersSendThem) {
  // Empty segments between && are skipped and + decodes to a space. A name without = gets an empty
  // value, an empty name is kept, and a broken escape stays literal.
  EXPECT_EQ(
      decode_form("state=a%2Bb&&code=4/0A+x&flag&=v&bad=%zz%4"),
      (FormPairs{{"state", "a+b"}, {"code", "4/0A x"}, {"flag", ""}, {"", "v"}, {"bad", "%zz%4"}}));
  // Each byte that is not valid UTF-8 becomes one U+FFFD.
  EXPECT_EQ(decode_form("name=%FF%C3"), (FormPairs{{"name", "\uFFFD\uFFFD"}}));
  EXPECT_TRUE(decode_form("").empty());
}

TEST(ReadGoogleReply, ChoosesTheMessageAsSpecifiedForEveryAnswer) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string outcome;  // the JSON text of a success, or the failure's text
  };
  const std::string expired =
      "Google sign-in has expired or was revoked. Connect Google Calendar again in Settings.";
  // 200 or 204 with an empty body is a null success, and invalid_grant yields the fixed expired
  // text. Otherwise the failure text is the status code with its phrase, or <unknown status code>,
  // followed by a message. That message is Google's text where the row supplies one; a numeric
  // description, HTML or an array gives unknown error.
  const Case cases[] = {
      {"200 with an empty body is null", 200, "", "null"},
      {"204 is null", 204, "", "null"},
      {"200 with JSON", 200, R"({"a":1})", R"({"a":1})"},
      {"invalid_grant wins over the description", 400,
       R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
       expired},
      {"a description that is a number", 401, R"({"error":"x","error_description":5})",
       "Google refused the request (401 Unauthorized): unknown error"},
      {"the API error object's message", 403,
       R"({"error":{"code":403,"message":"Calendar usage limits exceeded."}})",
       "Google refused the request (403 Forbidden): Calendar usage limits exceeded."},
      {"the error text alone", 400, R"({"error":"invalid_request"})",
       "Google refused the request (400 Bad Request): invalid_request"},
      {"an HTML page", 500, "<html>oops</html>",
       "Google refused the request (500 Internal Server Error): unknown error"},
      {"a status without a phrase", 499, "{}",
       "Google refused the request (499 <unknown status code>): unknown error"},
      {"an array body", 502, "[1]", "Google refused the request (502 Bad Gateway): unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = read_google_reply(c.status, c.body);
    EXPECT_EQ(reply ? json::to_compact_text(*reply) : reply.error(), c.outcome);
  }
}

TEST(GoogleRequests, ASilentServerIsNamedByHowFarItsAnswerCame) {
  testing::FakeHttpServer server;
  struct Case {
    const char* name;
    std::string sent;
    std::string prefix;
  } cases[] = {
      {"a status line and no more", "HTTP/1.1 200 OK\r\n", "Could not reach Google: "},
      {"a head without its end", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n",
       "Could not reach Google: "},
      {"a head and part of its body", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{",
       "Google did not answer: "},
  };
  CurlOptions options{true};
  // The 300 ms limit makes each stalled exchange fail quickly.
  options.time_limit = std::chrono::milliseconds(300);
  const auto http = make_curl_http_client(options);
  for (const auto& row : cases) {
    testing::ServedReply reply;
    // The server sends exactly these bytes and then stalls.
    reply.stalls_after = row.sent;
    server.route("GET", "/calendar/v3/x", reply);
    const auto answer = get_google_json(
        *http, "http://127.0.0.1:" + std::to_string(server.port()) + "/calendar/v3", "/x", "t");
    ASSERT_FALSE(answer) << row.name;
    // Until the head is complete the failure reads Could not reach Google. Once the head has ended
    // and part of the body has come, it reads Google did not answer.
    EXPECT_TRUE(answer.error().starts_with(row.prefix)) << row.name << ": " << answer.error();
  }
}

}  // namespace
}  // namespace tolvik
