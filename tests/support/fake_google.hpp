// Doubles for the Google code: a scripted HTTP server on 127.0.0.1 that records every request,
// an in-memory secret store that fails on demand, and a browser that follows the sign-in link.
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

#include "features/google/form_encoding.hpp"
#include "features/google/google_platform.hpp"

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
  int status = 200;
  std::string body;
};

class FakeGoogleServer {
 public:
  using Handler = std::function<ServedReply(const ServedRequest&)>;

  FakeGoogleServer();
  ~FakeGoogleServer();
  FakeGoogleServer(const FakeGoogleServer&) = delete;
  FakeGoogleServer& operator=(const FakeGoogleServer&) = delete;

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

class FakeSecretStore : public SecretStore {
 public:
  Read read_secret(std::string_view target, std::string_view user) override;
  std::optional<int> write_secret(std::string_view target, std::string_view user,
                                  std::string_view secret) override;
  std::optional<int> delete_secret(std::string_view target, std::string_view user) override;

  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::optional<int> fail_read, fail_write, fail_delete;
  int reads = 0;
};

// Reads the sign-in link it is given and, like a browser after the user's consent, requests the
// redirect address with a query built from the link's parameters.
class FollowingBrowser : public BrowserOpener {
 public:
  // Builds the redirect's query from the link's parameters; empty: send no redirect at all.
  using Reply = std::function<std::string(const FormPairs& link)>;

  explicit FollowingBrowser(Reply reply) : reply_(std::move(reply)) {}
  ~FollowingBrowser() override;

  int open_url(const std::string& url) override;

  std::vector<std::string> opened;
  int refuse_with = 0;
  // The raw answer the sign-in listener gave the browser.
  std::string page();
  // Extra raw requests sent before the redirect (a favicon, say), and their answers.
  std::vector<std::string> before_redirect;
  std::vector<std::string> extra_answers();

 private:
  Reply reply_;
  std::mutex mutex_;
  std::string page_;
  std::vector<std::string> extra_answers_;
  std::vector<std::thread> threads_;
};

}  // namespace tolvik::testing
