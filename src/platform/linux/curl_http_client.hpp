// The HTTP client on libcurl with OpenSSL: TLS only, a time and size limit per client, no
// logging.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/http_client.hpp"

namespace tolvik {

struct CurlOptions {
  // Plain http to 127.0.0.1 only: the loopback test server of test and automation builds.
  bool allow_loopback_http = false;
  std::chrono::milliseconds time_limit{20000};
  // Zero: no limit of its own. Otherwise a transfer that receives nothing for this long fails.
  std::chrono::seconds stall_limit{0};
  // A longer answer is cut off and reported as unreadable.
  size_t max_body_bytes = 32u << 20;
};

// libcurl's process-wide set-up; runs once, whoever calls it first.
void init_http_once();

std::unique_ptr<HttpClient> make_curl_http_client(CurlOptions options = {});

}  // namespace tolvik
