// A scripted HTTP server on 127.0.0.1 that records every request it answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvik::testing {

struct ServedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The first value of a query or form pair.
  std::optional<std::string> query_value(std::string_view name) const;
  std::optional<std::string> form_value(std::string_view name) const;
};

struct ServedReply {
  ServedReply(int status_code = 200, std::string text = "")
      : status(status_code), body(std::move(text)) {}

  int status;
  std::string body;
  // The length the head announces when not the body's own: a longer one makes a cut-off answer.
  std::optional<size_t> claimed_length;
  std::string content_type = "application/json";
  // Sent instead of the answer, and then nothing more until the client gives up.
  std::optional<std::string> stalls_after;
};

class FakeHttpServer {
 public:
  using Handler = std::function<ServedReply(const ServedRequest&)>;

  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // Requests for exactly this method and path (query left out); a later route replaces one.
  void route(const std::string& method, const std::string& path, Handler handler);
  void route(const std::string& method, const std::string& path, ServedReply reply);
  std::vector<ServedRequest> requests();
  // Requests whose path is this one.
  std::vector<ServedRequest> requests_to(const std::string& path);
  void clear_requests();

 private:
  void serve();
  void answer(int fd);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<ServedRequest> requests_;
  std::thread thread_;
};

// Sends one raw request to 127.0.0.1:port and reads the answer until the peer closes.
std::string raw_http_exchange(uint16_t port, const std::string& request);

}  // namespace tolvik::testing
