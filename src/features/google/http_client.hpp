// HttpClient: the blocking HTTP client the Google code talks through.
#pragma once

#include <string>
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
  // One request on a fresh connection; nothing outlives it.
  virtual HttpAnswer send(const HttpRequest& request) = 0;
};

}  // namespace tolvik
