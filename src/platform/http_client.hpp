// HttpClient: the blocking HTTP client the Google account and the updater talk through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvik {

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent as "Authorization: Bearer {}" and never written to any log.
  std::string bearer_token;
  std::string body;
  // For downloads: the announced length once the head of a successful answer is in (none when
  // the server gives none).
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // When set, a successful answer's body comes here piece by piece as it arrives, and no body
  // is kept in the answer (another answer's is dropped: its status tells). False gives the
  // transfer up.
  std::function<bool(std::string_view piece)> on_body;
};

// How far a request got, and what came back.
struct HttpAnswer {
  enum class Stage { complete, client_failed, send_failed, body_failed };
  Stage stage = Stage::complete;
  int status = 0;
  std::string body;
  std::string error;  // the client's description of a failure
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One request on a fresh connection; nothing outlives it. A body that ends before its
  // announced length is a `body_failed` answer, never a short complete one.
  virtual HttpAnswer send(const HttpRequest& request) = 0;
};

}  // namespace tolvik
