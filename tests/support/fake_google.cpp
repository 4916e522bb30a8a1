/*
 * Fakes for an account sign-in flow. A secret store keeps entries in a map keyed by target and
 * user, with switches that make a read, write or delete fail with a given code. A browser records
 * each URL it is asked to open and follows the link's redirect_uri. On a background thread it
 * sends any queued extra requests and then a GET carrying the reply's query to that local port.
 * page joins those threads before returning what came back, so results are read only after the
 * exchanges finish.
 */
#include "support/fake_google.hpp"

namespace tolvik::testing {
namespace {

// Returns the value of the first pair whose key matches, or nullopt when none does.
std::optional<std::string> first_value(const FormPairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

// reads counts every attempt, including the failed ones. A missing entry returns the
// default-constructed Read unchanged.
SecretStore::Read FakeSecretStore::read_secret(std::string_view target, std::string_view user) {
  std::lock_guard lock(mutex);
  ++reads;
  Read read;
  if (fail_read) {
    read.kind = Read::Kind::failed;
    read.error_code = *fail_read;
    return read;
  }
  const auto it = entries.find({std::string(target), std::string(user)});
  if (it == entries.end()) return read;
  read.kind = Read::Kind::found;
  read.secret = it->second;
  return read;
}

// A set fail_write is returned as the error code with nothing stored. Otherwise the entry is added
// or replaced and nullopt means success.
std::optional<int> FakeSecretStore::write_secret(std::string_view target, std::string_view user,
                                                 std::string_view secret) {
  std::lock_guard lock(mutex);
  if (fail_write) return fail_write;
  entries[{std::string(target), std::string(user)}] = std::string(secret);
  return std::nullopt;
}

// A set fail_delete is returned as the error code. Deleting an absent entry still succeeds.
std::optional<int> FakeSecretStore::delete_secret(std::string_view target, std::string_view user) {
  std::lock_guard lock(mutex);
  if (fail_delete) return fail_delete;
  entries.erase({std::string(target), std::string(user)});
  return std::nullopt;
}

FollowingBrowser::~FollowingBrowser() {
  for (auto& thread : threads_) thread.join();
}

// A nonzero refuse_with is returned without following the link. An empty reply means no redirect
// is made. The link must carry redirect_uri, and the port is read after its last colon; for
// example, ":8080/cb" gives 8080, since stoi stops at the slash.
int FollowingBrowser::open_url(const std::string& url) {
  opened.push_back(url);
  if (refuse_with != 0) return refuse_with;
  const FormPairs link = decode_form(url.substr(url.find('?') + 1));
  const std::string query = reply_(link);
  if (query.empty()) return 0;
  const std::string redirect = *first_value(link, "redirect_uri");
  const auto port = static_cast<uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
  threads_.emplace_back([this, port, query, extra = before_redirect] {
    for (const std::string& request : extra) {
      std::string answer = raw_http_exchange(port, request);
      std::lock_guard lock(mutex_);
      extra_answers_.push_back(std::move(answer));
    }
    std::string page = raw_http_exchange(
        port, "GET /" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::lock_guard lock(mutex_);
    page_ = std::move(page);
  });
  return 0;
}

// page is called first so that every exchange thread has finished before the answers are copied.
std::vector<std::string> FollowingBrowser::extra_answers() {
  (void)page();
  std::lock_guard lock(mutex_);
  return extra_answers_;
}

std::string FollowingBrowser::page() {
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  std::lock_guard lock(mutex_);
  return page_;
}

}  // namespace tolvik::testing
