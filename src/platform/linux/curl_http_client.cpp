#include "platform/linux/curl_http_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <optional>
#include <string_view>

namespace tolvik {
namespace {

// Plain http whose host really is 127.0.0.1 (not "http://127.0.0.1:1@elsewhere/").
bool is_loopback_http(const std::string& url) {
  if (!url.starts_with("http://127.0.0.1")) return false;
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool loopback = false;
  char* host = nullptr;
  char* user = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_USER, &user, 0) == CURLUE_NO_USER) {
    loopback = std::string_view(host) == "127.0.0.1";
  }
  // curl_free does nothing with null, so both strings are freed whichever get failed.
  curl_free(host);
  curl_free(user);
  curl_url_cleanup(parsed);
  return loopback;
}

// Reached by both callbacks through the data pointers. send reads its flags after the transfer to
// tell why it failed.
struct Transfer {
  CURL* easy = nullptr;
  const HttpRequest* request = nullptr;
  std::string body;
  size_t received = 0;
  size_t max_body = 0;
  bool head_arrived = false;
  bool streaming = false;  // a successful answer whose body the caller follows
  bool too_large = false;
  bool caller_failed = false;
};

// Returning 0 from a libcurl callback ends the transfer; nothing may be thrown through it.
template <class F>
bool call_safely(Transfer& transfer, const F& callback) {
  try {
    callback();
    return true;
  } catch (...) {
    transfer.caller_failed = true;
    return false;
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // Every body byte counts toward the limit, whether kept or streamed. With a limit of 1000, 900
  // already received and 200 arriving, the transfer ends as too large.
  if (transfer->received + bytes > transfer->max_body) {
    transfer->too_large = true;
    return 0;
  }
  transfer->received += bytes;
  const auto& sink = transfer->request->on_body;
  // With no sink, the body is kept and returned in the answer.
  if (!sink) {
    transfer->body.append(data, bytes);
  } else if (transfer->streaming) {
    bool taken = false;
    // A throw or a false from the sink both end the transfer as given up by the caller.
    if (!call_safely(*transfer, [&] { taken = sink(std::string_view(data, bytes)); }) || !taken) {
      transfer->caller_failed = true;
      return 0;
    }
  }
  return bytes;
}

// The blank line ends a head; only the final head of a successful answer starts the stream.
bool head_complete(std::string_view line) {
  return line == "\r\n" || line == "\n";
}

// Called once per header line, including the lines of any interim head.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (!head_complete(std::string_view(data, bytes))) return bytes;
  long status = 0;
  // This is the status of the head that just ended, which may be a 100 before the real answer.
  curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  // An interim head (100 Continue) is no answer yet; a head that never ends is none either.
  if (status >= 200) transfer->head_arrived = true;
  if (status < 200 || status > 299) return bytes;
  curl_off_t length = -1;
  curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // An announced length above the limit ends the transfer before any body is read, for example 2
  // MiB against a 1 MiB limit.
  if (length > 0 && static_cast<curl_off_t>(transfer->max_body) < length) {
    transfer->too_large = true;
    return 0;
  }
  // Set before on_start runs, so on_body streams every piece that follows this head.
  transfer->streaming = true;
  if (!transfer->request->on_start) return bytes;
  const auto announced =
      length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt;
  return call_safely(*transfer, [&] { transfer->request->on_start(announced); }) ? bytes : 0;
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
    const bool loopback = options_.allow_loopback_http && is_loopback_http(request.url);
    if (!request.url.starts_with("https://") && !loopback) {
      answer.stage = HttpAnswer::Stage::send_failed;
      answer.error = "only https addresses are allowed";
      return answer;
    }
    // The unique_ptr cleans up the easy handle on every return below.
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
      answer.stage = HttpAnswer::Stage::client_failed;
      answer.error = "libcurl could not create a transfer";
      return answer;
    }
    CURL* easy = curl.get();
    Transfer transfer;
    transfer.easy = easy;
    transfer.request = &request;
    transfer.max_body = options_.max_body_bytes;
    // Zeroed so that an empty first byte can later show that libcurl wrote no text.
    char error_text[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto add_header = [&](const std::string& line) {
      // Releasing and then resetting keeps the growing list owned by headers, so it is freed when
      // send returns.
      headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
    // No "Expect: 100-continue" round trip for small forms.
    add_header("Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Limits libcurl to the one scheme that the address check above allowed.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
    // Redirects are not followed; a 3xx answer comes back with its own status.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    // Stops libcurl from using signals for its timeouts, which matters when transfers run on
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.time_limit.count()));
    if (options_.stall_limit.count() > 0) {
      // A long download may take its time, but not stand still.
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(options_.stall_limit.count()));
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tolvik");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    // headers stays alive until send returns, so the list outlives curl_easy_perform.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (!request.bearer_token.empty()) {
      // As credentials, libcurl keeps the token out of everything but the request itself.
      curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
      curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, request.bearer_token.c_str());
    }
    if (request.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // Giving the size means the body's length is taken from this value and not from the first
      // zero byte.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
    }

    const CURLcode code = curl_easy_perform(easy);
    if (code != CURLE_OK) {
      // A failure after a final head, such as a timeout partway through a 200's body, is
      // body_failed; a failure before any final head is send_failed.
      answer.stage =
          transfer.head_arrived ? HttpAnswer::Stage::body_failed : HttpAnswer::Stage::send_failed;
      // The callbacks' own reasons come first, because in those cases libcurl only reports that a
      // callback ended the transfer.
      answer.error = transfer.too_large       ? std::string("the answer is too large")
                     : transfer.caller_failed ? std::string("the download was given up")
                     : error_text[0]          ? std::string(error_text)
                                              : std::string(curl_easy_strerror(code));
      return answer;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Any status counts as complete, a 404 included; the caller judges the status itself.
    answer.status = static_cast<int>(status);
    // This is empty when the body went to on_body.
    answer.body = std::move(transfer.body);
    return answer;
  }

 private:
  CurlOptions options_;
};

}  // namespace

void init_http_once() {
  static std::once_flag once;
  // call_once runs the global setup exactly once, even when the first sends start on several
  // threads at the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<HttpClient> make_curl_http_client(CurlOptions options) {
  return std::make_unique<CurlHttpClient>(options);
}

}  // namespace tolvik
