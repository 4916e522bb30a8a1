#include "platform/linux/curl_http_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <string_view>

namespace tolvik {
namespace {

constexpr std::string_view kLoopbackHttp = "http://127.0.0.1:";

struct Transfer {
  std::string body;
  size_t max_body = 0;
  bool head_arrived = false;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->body.size() + bytes > transfer->max_body) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, bytes);
  return bytes;
}

size_t on_header(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->head_arrived = true;
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlOptions options) : options_(options) {}

  HttpAnswer send(const HttpRequest& request) override {
    init_http_once();
    HttpAnswer answer;
    const bool loopback = request.url.starts_with(kLoopbackHttp);
    if (!request.url.starts_with("https://") && !(options_.allow_loopback_http && loopback)) {
      answer.stage = HttpAnswer::Stage::send_failed;
      answer.error = "only https addresses are allowed";
      return answer;
    }
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
      answer.stage = HttpAnswer::Stage::client_failed;
      answer.error = "libcurl could not create a transfer";
      return answer;
    }
    CURL* easy = curl.get();
    Transfer transfer;
    transfer.max_body = options_.max_body_bytes;
    char error_text[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto add_header = [&](const std::string& line) {
      headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
    // No "Expect: 100-continue" round trip for small forms.
    add_header("Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.time_limit.count()));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tolvik");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (!request.bearer_token.empty()) {
      // As credentials, libcurl keeps the token out of everything but the request itself.
      curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
      curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, request.bearer_token.c_str());
    }
    if (request.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
    }

    const CURLcode code = curl_easy_perform(easy);
    if (code != CURLE_OK) {
      answer.stage =
          transfer.head_arrived ? HttpAnswer::Stage::body_failed : HttpAnswer::Stage::send_failed;
      answer.error = transfer.too_large ? std::string("the answer is too large")
                     : error_text[0]    ? std::string(error_text)
                                        : std::string(curl_easy_strerror(code));
      return answer;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    answer.body = std::move(transfer.body);
    return answer;
  }

 private:
  CurlOptions options_;
};

}  // namespace

void init_http_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<HttpClient> make_curl_http_client(CurlOptions options) {
  return std::make_unique<CurlHttpClient>(options);
}

}  // namespace tolvik
