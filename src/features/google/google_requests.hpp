// Every call to Google: the endpoints, an authorised GET of JSON, a POST of form fields, and the
// one English sentence each failure becomes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "features/google/form_encoding.hpp"
#include "platform/http_client.hpp"
#include "records/json/value.hpp"
#include "records/result.hpp"

namespace tolvik {

struct GoogleEndpoints {
  std::string authorization;
  std::string token;
  std::string revocation;
  std::string calendar;  // Calendar API v3 base, joined with paths beginning with "/"
  std::string tasks;     // Tasks API v1 base
};

// Google's published addresses: what every release build talks to.
GoogleEndpoints published_google_endpoints();
// The same roles on a loopback test server (plain http; test and automation builds only).
GoogleEndpoints loopback_google_endpoints(uint16_t port);

inline constexpr std::string_view kCalendarReadonlyScope =
    "https://www.googleapis.com/auth/calendar.readonly";
inline constexpr std::string_view kTasksReadonlyScope =
    "https://www.googleapis.com/auth/tasks.readonly";

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string status_line_text(int status);

// The answer as JSON (null for a body that is not JSON), or the failure's sentence.
Result<json::Value> read_google_reply(int status, std::string_view body);

Result<json::Value> get_google_json(HttpClient& http, std::string_view base, std::string_view path,
                                    std::string_view access_token);
// The request's copies of the token and the form, and the answer's body, are wiped once read.
Result<json::Value> post_google_form(HttpClient& http, const FormFields& pairs,
                                     std::string_view address);

// Wipes the texts of a reply that carried secrets (a token answer) when it goes out of scope.
class WipeReplyOnExit {
 public:
  explicit WipeReplyOnExit(Result<json::Value>& reply) : reply_(reply) {}
  WipeReplyOnExit(const WipeReplyOnExit&) = delete;
  WipeReplyOnExit& operator=(const WipeReplyOnExit&) = delete;
  ~WipeReplyOnExit();

 private:
  Result<json::Value>& reply_;
};

}  // namespace tolvik
