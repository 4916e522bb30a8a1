/*
 * Tests the curl HTTP client against a local FakeHttpServer. `streamed_get` builds a GET whose
 * start and body callbacks record the announced length, the chunk sizes and the bytes in a `Seen`.
 * The tests check a large streamed download, answers that are cut off, too large or have an error
 * status, heads and bodies that stall past a time limit, and the rule that plain HTTP may only go
 * to the numeric loopback address when allowed.
 */
#include "platform/linux/curl_http_client.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

#include "support/fake_http_server.hpp"

namespace tolvik {
namespace {

using testing::FakeHttpServer;
using testing::ServedReply;

struct Seen {
  // One entry per start callback: the announced body length, or none.
  std::vector<std::optional<std::uint64_t>> starts;
  std::vector<std::size_t> chunks;
  std::string body;
  // Total bytes over all chunks, counting from 0 when there were none.
  std::size_t received() const { return std::accumulate(chunks.begin(), chunks.end(), size_t{0}); }
};

HttpRequest streamed_get(const std::string& url, Seen& seen) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.on_start = [&seen](std::optional<std::uint64_t> length) {
    seen.starts.push_back(length);
  };
  request.on_body = [&seen](std::string_view piece) {
    seen.chunks.push_back(piece.size());
    seen.body.append(piece);
    // Returning true keeps the transfer going.
    return true;
  };
  return request;
}

class CurlClient : public ::testing::Test {
 protected:
  std::string url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  FakeHttpServer server;
};

TEST_F(CurlClient, StreamsASuccessfulBodyWithItsLength) {
  // 3 << 20 = 3,145,728 bytes whose values follow `i * 7 % 251`. This includes zero bytes, so
  // binary content and a changed byte at any position both show up.
  std::string body(3 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
  ServedReply reply{200, body};
  reply.content_type = "application/octet-stream";
  server.route("GET", "/package", reply);
  Seen seen;
  const HttpAnswer answer =
      make_curl_http_client(CurlOptions{true})->send(streamed_get(url("/package"), seen));
  ASSERT_EQ(answer.stage, HttpAnswer::Stage::complete) << answer.error;
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(seen.body, body);
  // A body handed to `on_body` is not also kept in `answer.body`.
  EXPECT_TRUE(answer.body.empty()) << "a followed body is not kept as well";
  // The start callback runs exactly once, with the full announced length.
  EXPECT_EQ(seen.starts, std::vector<std::optional<std::uint64_t>>{body.size()});
  EXPECT_GT(seen.chunks.size(), 1u);
  EXPECT_EQ(seen.received(), body.size());
}

TEST_F(CurlClient, BrokenOrRefusedAnswersAreNeverShortCompleteOnes) {
  ServedReply cut_off{200, "only the first part"};
  // Announces 4096 bytes but sends only the 19 bytes of the text, so the body ends early after the
  // start callback has run.
  cut_off.claimed_length = 4096;
  server.route("GET", "/cut-off", cut_off);
  server.route("GET", "/large", ServedReply{200, std::string(5000, 'x')});
  server.route("GET", "/missing", ServedReply{404, "Not Found"});
  struct Case {
    const char* name;
    std::string path;
    HttpAnswer::Stage stage;
    int status;
    bool started;
  } cases[] = {
      {"cut off before its length", "/cut-off", HttpAnswer::Stage::body_failed, 0, true},
      {"announced beyond the limit", "/large", HttpAnswer::Stage::body_failed, 0, false},
      {"an error status streams nothing", "/missing", HttpAnswer::Stage::complete, 404, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Seen seen;
    CurlOptions options{true};
    // 4096 is the largest body the client accepts in these cases.
    options.max_body_bytes = 4096;
    const HttpAnswer answer =
        make_curl_http_client(options)->send(streamed_get(url(row.path), seen));
    EXPECT_EQ(answer.stage, row.stage);
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(!seen.starts.empty(), row.started);
    if (row.stage != HttpAnswer::Stage::complete) {
      EXPECT_FALSE(answer.error.empty());
    }
  }
}

TEST_F(CurlClient, AHeadThatNeverEndsIsNoAnswerYet) {
  const auto stalling = [](std::string sent) {
    ServedReply reply;
    // The server sends this text and then stops sending without closing.
    reply.stalls_after = std::move(sent);
    return reply;
  };
  server.route("GET", "/status-line", stalling("HTTP/1.1 200 OK\r\n"));
  server.route("GET", "/some-fields", stalling("HTTP/1.1 200 OK\r\nContent-Type: text/json\r\n"));
  server.route("GET", "/interim", stalling("HTTP/1.1 100 Continue\r\n\r\n"));
  server.route("GET", "/body", stalling("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{"));
  struct Case {
    const char* path;
    HttpAnswer::Stage stage;
  } cases[] = {{"/status-line", HttpAnswer::Stage::send_failed},
               {"/some-fields", HttpAnswer::Stage::send_failed},
               {"/interim", HttpAnswer::Stage::send_failed},
               {"/body", HttpAnswer::Stage::body_failed}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    CurlOptions options{true};
    // 300 ms bounds each stalled request.
    options.time_limit = std::chrono::milliseconds(300);
    HttpRequest request;
    request.method = "GET";
    request.url = url(row.path);
    const HttpAnswer answer = make_curl_http_client(options)->send(request);
    EXPECT_EQ(answer.stage, row.stage);
    EXPECT_FALSE(answer.error.empty());
  }
}

TEST_F(CurlClient, PlainHttpOnlyToTheLoopbackAddressAndOnlyWhenAllowed) {
  server.route("GET", "/x", ServedReply{200, "{}"});
  const std::string port = std::to_string(server.port());
  struct Case {
    const char* name;
    bool allow_loopback;
    std::string url;
  } cases[] = {
      {"loopback not allowed", false, "http://127.0.0.1:" + port + "/x"},
      {"another host behind a user name", true,
       "http://127.0.0.1:" + port + "@localhost:" + port + "/x"},
      {"a name for the loopback", true, "http://localhost:" + port + "/x"},
      {"another scheme", true, "ftp://127.0.0.1:" + port + "/x"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    HttpRequest request;
    request.method = "GET";
    request.url = row.url;
    const HttpAnswer answer = make_curl_http_client(CurlOptions{row.allow_loopback})->send(request);
    EXPECT_EQ(answer.stage, HttpAnswer::Stage::send_failed);
    EXPECT_EQ(answer.error, "only https addresses are allowed");
  }
  // Each refusal happens before connecting, so the server records no request.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolvik
