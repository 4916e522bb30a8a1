#include "platform/posix/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvik {
namespace {

std::string system_error(int error) {
  return std::strerror(error);
}

class Connection final : public LoopbackConnection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() override { ::close(fd_); }

  // Clears O_NONBLOCK so that reads wait, but only up to the timeout; failures of either call are
  // ignored. Example: 2500 ms becomes 2 s and 500000 µs.
  void set_blocking_with_timeout(std::chrono::milliseconds timeout) override {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) (void)fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    (void)setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }

  long read_some(char* buffer, size_t size) override {
    for (;;) {
      // Retries only on EINTR. A result of 0 means the peer closed; -1 covers any other error,
      // including the receive timeout.
      const ssize_t got = ::recv(fd_, buffer, size, 0);
      if (got < 0 && errno == EINTR) continue;
      return got < 0 ? -1 : static_cast<long>(got);
    }
  }

  void write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the send error then ends the loop.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      // On an error the rest of the bytes go unsent, and no error is reported.
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }

 private:
  int fd_;
};

class Listener final : public LoopbackListener {
 public:
  explicit Listener(int fd) : fd_(fd) {}
  ~Listener() override { ::close(fd_); }

  Result<uint16_t> port() override {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return fail(system_error(errno));
    }
    // The socket was bound to port 0, so the kernel's choice is read back here.
    return ntohs(address.sin_port);
  }

  Status set_nonblocking() override {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return fail(system_error(errno));
    return {};
  }

  Accepted accept() override {
    Accepted accepted;
    for (;;) {
      // SOCK_CLOEXEC keeps the connection out of child processes across exec.
      const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        accepted.connection = std::make_unique<Connection>(fd);
        return accepted;
      }
      if (errno == EINTR) continue;
      // A connection that was reset before we took it is nothing to wait for.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) {
        accepted.would_block = true;
      } else {
        accepted.error = system_error(errno);
      }
      return accepted;
    }
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<LoopbackListener>> bind_loopback_listener() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(system_error(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    // errno is saved before close, which may change it; closing on either failure keeps the
    // descriptor from leaking.
    const int error = errno;
    ::close(fd);
    return fail(system_error(error));
  }
  return std::unique_ptr<LoopbackListener>(std::make_unique<Listener>(fd));
}

}  // namespace tolvik
