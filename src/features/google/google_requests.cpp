/*
 * Turns Google HTTP traffic into either JSON or a single failure sentence. get_google_json and
 * post_google_form build an HttpRequest and hand it to send_and_wipe. send_and_wipe sends it
 * through the HttpClient, wipes the request's secrets and maps the HttpAnswer through
 * answer_to_reply. Transport failures get fixed prefixes, and complete answers go to
 * read_google_reply, which accepts any 2xx status and otherwise builds a message from the body's
 * error fields. WipeReplyOnExit later wipes every string inside a parsed reply when the caller's
 * scope ends.
 */
#include "features/google/google_requests.hpp"

#include <array>
#include <utility>

namespace tolvik {
namespace {

// Status codes paired with reason phrases. status_line_text scans the table linearly, so the
// entries need not be sorted, and 103 and 425 can sit at the end.
constexpr std::pair<int, std::string_view> kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
    {103, "Early Hints"},
    {425, "Too Early"},
};

// Only an object is searched. Any other kind yields nullptr, so callers can chain lookups on
// replies of any shape.
const json::Value* member(const json::Value& value, std::string_view key) {
  if (value.kind() != json::Value::Kind::kObject) return nullptr;
  return value.find(key);
}

// Prefers a top-level "error_description", then "error.message" when "error" is an object, then
// "error" itself. For {"error":"invalid_request"} the result is "invalid_request". For
// {"error":{"code":5}} the chosen value is an object rather than a string, so the result is
// "unknown error".
std::string refusal_message(const json::Value& parsed) {
  const json::Value* error = member(parsed, "error");
  const json::Value* chosen = member(parsed, "error_description");
  if (!chosen && error) chosen = member(*error, "message");
  if (!chosen) chosen = error;
  if (!chosen || chosen->kind() != json::Value::Kind::kString) return "unknown error";
  return chosen->as_string();
}

// Only a complete answer has a status and body worth reading. The other stages carry just the
// client's error text, prefixed by how far the request got.
Result<json::Value> answer_to_reply(const HttpAnswer& answer) {
  switch (answer.stage) {
    case HttpAnswer::Stage::client_failed:
      return fail("Could not start a network client: " + answer.error);
    case HttpAnswer::Stage::send_failed:
      return fail("Could not reach Google: " + answer.error);
    case HttpAnswer::Stage::body_failed:
      return fail("Google did not answer: " + answer.error);
    case HttpAnswer::Stage::complete:
      break;
  }
  return read_google_reply(answer.status, answer.body);
}

// Recurses through arrays and object members, so strings at any depth are wiped. Object keys,
// numbers, booleans and null are left as they are.
void wipe_texts(json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::kString:
      // The value is ours and not const; Value only offers its text read-only.
      wipe_string(const_cast<std::string&>(value.as_string()));
      break;
    case json::Value::Kind::kArray:
      for (json::Value& item : value.as_array()) wipe_texts(item);
      break;
    case json::Value::Kind::kObject:
      for (auto& [key, member] : value.as_object()) wipe_texts(member);
      break;
    default:
      break;
  }
}

// Requests and answers carry secrets (the token, the client secret, token replies).
Result<json::Value> send_and_wipe(HttpClient& http, HttpRequest& request) {
  // The token and form body are wiped straight after sending. The answer body is wiped only once
  // answer_to_reply has parsed it into the returned value.
  HttpAnswer answer = http.send(request);
  wipe_string(request.bearer_token);
  wipe_string(request.body);
  auto reply = answer_to_reply(answer);
  wipe_string(answer.body);
  return reply;
}

}  // namespace

// A failed Result holds no JSON, so there is nothing to wipe. The guard keeps a reference, so the
// Result must be declared before the guard and outlive it.
WipeReplyOnExit::~WipeReplyOnExit() {
  if (reply_) wipe_texts(*reply_);
}

GoogleEndpoints published_google_endpoints() {
  return GoogleEndpoints{
      "https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
      "https://oauth2.googleapis.com/revoke",         "https://www.googleapis.com/calendar/v3",
      "https://tasks.googleapis.com/tasks/v1",
  };
}

GoogleEndpoints loopback_google_endpoints(uint16_t port) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  return GoogleEndpoints{base + "/o/oauth2/v2/auth", base + "/token", base + "/revoke",
                         base + "/calendar/v3", base + "/tasks/v1"};
}

// For 404 the result is "404 Not Found". For 299, which the table lacks, it is "299 <unknown
// status code>".
std::string status_line_text(int status) {
  for (const auto& [code, phrase] : kReasons) {
    if (code == status) return std::to_string(status) + " " + std::string(phrase);
  }
  return std::to_string(status) + " <unknown status code>";
}

// A body that does not parse becomes a null value. A 2xx answer with an empty body therefore
// succeeds with null, and a refusal with such a body reports "unknown error".
Result<json::Value> read_google_reply(int status, std::string_view body) {
  auto parsed = json::parse_value(body);
  json::Value value = parsed ? std::move(*parsed) : json::Value();
  if (status >= 200 && status <= 299) return value;

  const std::string message = refusal_message(value);
  // Only a string "error" equal to "invalid_grant" gets the reconnect advice; an object-valued
  // "error" never matches here.
  const json::Value* error = member(value, "error");
  if (error && error->kind() == json::Value::Kind::kString &&
      error->as_string() == "invalid_grant") {
    return fail(
        "Google sign-in has expired or was revoked. Connect Google Calendar again in Settings.");
  }
  return fail("Google refused the request (" + status_line_text(status) + "): " + message);
}

// base and path are joined with no separator added, so path must begin with "/".
Result<json::Value> get_google_json(HttpClient& http, std::string_view base, std::string_view path,
                                    std::string_view access_token) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::string(base) + std::string(path);
  request.bearer_token = std::string(access_token);
  return send_and_wipe(http, request);
}

Result<json::Value> post_google_form(HttpClient& http, const FormFields& pairs,
                                     std::string_view address) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::string(address);
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = std::string(encode_form(pairs).view());
  return send_and_wipe(http, request);
}

}  // namespace tolvik
