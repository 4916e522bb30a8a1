// Doubles for the Google code: the loopback HTTP server, an in-memory secret store that fails on
// demand, and a browser that follows the sign-in link.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "features/google/form_encoding.hpp"
#include "features/google/google_platform.hpp"
#include "support/fake_http_server.hpp"

namespace tolvik::testing {

// The Google tests' name for the loopback server.
using FakeGoogleServer = FakeHttpServer;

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
