/*
 * Runs a single-threaded HTTP/1.1 server on a loopback port the kernel picks. The constructor
 * binds, then starts serve(), which polls the listener every 20 ms and answers one connection at a
 * time through answer(). answer() parses the request, records it and looks up its handler under
 * mutex_, calls the handler outside the lock, and writes a reply marked Connection: close. Routes
 * and the request log are shared between the test thread and the server thread through mutex_,
 * while stop_ is how the destructor ends the loop. raw_http_exchange is the client side for
 * hand-written requests.
 */
#include "support/fake_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include "features/google/form_encoding.hpp"

namespace tolvik::testing {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> first_value(const FormPairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Reads until the blank line that ends the head, splits the request line at spaces into method and
// target, and splits the target at '?' into path and query. It then reads on until the body holds
// content-length bytes. It returns false when the peer closes or errors first, and then answer()
// records nothing.
bool read_request(int fd, ServedRequest& request) {
  std::string data;
  char chunk[4096];
  size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    data.append(chunk, static_cast<size_t>(got));
  }
  const std::string head = data.substr(0, head_end);
  std::string body = data.substr(head_end + 4);
  size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const size_t first_space = line.find(' ');
  const size_t second_space = line.find(' ', first_space + 1);
  request.method = line.substr(0, first_space);
  request.target = line.substr(first_space + 1, second_space - first_space - 1);
  const size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
  // Walks each CRLF-separated header line; the last one has no trailing CRLF, so find gives npos
  // and substr takes the rest. Names are lower-cased and a repeated name keeps its last value.
  // Example: "GET /a?x=1 HTTP/1.1\r\nHost: h" gives GET, /a, x=1 and {host: h}.
  while (line_end != std::string::npos && line_end < head.size()) {
    const size_t next = head.find("\r\n", line_end + 2);
    const std::string header = head.substr(line_end + 2, next - line_end - 2);
    const size_t colon = header.find(':');
    if (colon != std::string::npos) {
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[lower(header.substr(0, colon))] = value;
    }
    line_end = next;
  }
  size_t length = 0;
  if (const auto it = request.headers.find("content-length"); it != request.headers.end()) {
    length = std::stoul(it->second);
  }
  while (body.size() < length) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    body.append(chunk, static_cast<size_t>(got));
  }
  request.body = body;
  return true;
}

// MSG_NOSIGNAL makes a write to a closed client return an error instead of raising SIGPIPE; on the
// first failure it stops silently.
void send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

// Decodes the whole query on each call; only the first pair with the name counts, so "a=1&a=2"
// gives "1".
std::optional<std::string> ServedRequest::query_value(std::string_view name) const {
  return first_value(decode_form(query), name);
}

std::optional<std::string> ServedRequest::form_value(std::string_view name) const {
  return first_value(decode_form(body), name);
}

// The zeroed port lets the kernel pick a free one, which is read back with getsockname. It throws
// when socket, bind or listen fails.
FakeHttpServer::FakeHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener_, 16)) {
    throw std::runtime_error("the fake server cannot listen");
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started only after port_ is set, so serve() and callers of port() see the final value.
  thread_ = std::thread([this] { serve(); });
}

FakeHttpServer::~FakeHttpServer() {
  // serve() notices stop_ within its 20 ms poll; a handler still running delays the join.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void FakeHttpServer::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Keyed by method and path without the query; a second route for the same pair replaces the
  // first.
  routes_[{method, path}] = std::move(handler);
}

void FakeHttpServer::route(const std::string& method, const std::string& path, ServedReply reply) {
  route(method, path, [reply](const ServedRequest&) { return reply; });
}

std::vector<ServedRequest> FakeHttpServer::requests() {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while the server thread keeps recording.
  return requests_;
}

std::vector<ServedRequest> FakeHttpServer::requests_to(const std::string& path) {
  std::vector<ServedRequest> out;
  for (auto& request : requests()) {
    if (request.path == path) out.push_back(std::move(request));
  }
  return out;
}

void FakeHttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void FakeHttpServer::serve() {
  while (!stop_) {
    pollfd ready{listener_, POLLIN, 0};
    // The short timeout lets the loop recheck stop_; while one connection is being answered, the
    // next waits in the listen backlog.
    if (::poll(&ready, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void FakeHttpServer::answer(int fd) {
  ServedRequest request;
  if (!read_request(fd, request)) return;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto it = routes_.find({request.method, request.path});
    // Only the lookup is locked; the handler runs after the lock is released, so it may itself
    // call route() or requests().
    if (it != routes_.end()) handler = it->second;
  }
  const ServedReply reply =
      handler ? handler(request) : ServedReply{404, R"({"error":{"message":"no such route"}})"};
  // Sends the partial bytes, then keeps the connection open until the client closes it (recv gives
  // 0 or an error) or the server stops.
  if (reply.stalls_after) {
    send_all(fd, *reply.stalls_after);
    char byte;
    while (!stop_) {
      pollfd closed{fd, POLLIN, 0};
      if (::poll(&closed, 1, 20) > 0 && ::recv(fd, &byte, 1, 0) <= 0) return;
    }
    return;
  }
  // A claimed_length of 100 with a 10-byte body announces 90 bytes that never come, and the client
  // sees the connection close early.
  send_all(fd, "HTTP/1.1 " + std::to_string(reply.status) +
                   " Whatever\r\nContent-Type: " + reply.content_type + "\r\nContent-Length: " +
                   std::to_string(reply.claimed_length.value_or(reply.body.size())) +
                   "\r\nConnection: close\r\n\r\n" + reply.body);
}

// Returns an empty string when connect fails; otherwise reads until the server closes the
// connection, which it does after each answer.
std::string raw_http_exchange(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    send_all(fd, request);
    char chunk[4096];
    ssize_t got;
    while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
      answer.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return answer;
}

}  // namespace tolvik::testing
