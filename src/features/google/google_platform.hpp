// What the Google sign-in needs of the system: a secret store, a browser and a loopback listener.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace tolvik {

// The desktop's store of secrets; entries are found by a target name and a user name.
class SecretStore {
 public:
  struct Read {
    enum class Kind { found, not_found, failed };
    Kind kind = Kind::not_found;
    std::string secret;
    int error_code = 0;
  };
  virtual ~SecretStore() = default;
  virtual Read read_secret(std::string_view target, std::string_view user) = 0;
  // Replaces any entry of the same target and user. The error code on failure.
  virtual std::optional<int> write_secret(std::string_view target, std::string_view user,
                                          std::string_view secret) = 0;
  // A missing entry counts as deleted. The error code on failure.
  virtual std::optional<int> delete_secret(std::string_view target, std::string_view user) = 0;
};

class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;
  // Opens the address in the user's browser: 0, or the error number of a failed start.
  virtual int open_url(const std::string& url) = 0;
};

// One accepted connection of the loopback listener; closed when destroyed.
class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;
  // Blocking reads that give up after the time-out; failures to set this are ignored.
  virtual void set_blocking_with_timeout(std::chrono::milliseconds timeout) = 0;
  // Bytes read (0: the peer closed), or -1 on a failure or time-out.
  virtual long read_some(char* buffer, size_t size) = 0;
  // Failures are ignored.
  virtual void write_all(std::string_view bytes) = 0;
};

// A TCP listener on 127.0.0.1; closed when destroyed.
class LoopbackListener {
 public:
  struct Accepted {
    std::unique_ptr<LoopbackConnection> connection;
    bool would_block = false;
    std::string error;  // the system's description of a failure
  };
  virtual ~LoopbackListener() = default;
  virtual Result<uint16_t> port() = 0;
  virtual Status set_nonblocking() = 0;
  virtual Accepted accept() = 0;
};

// Binds a new listener to 127.0.0.1 on a port the system picks; the error is the system's text.
using BindLoopback = std::function<Result<std::unique_ptr<LoopbackListener>>()>;

}  // namespace tolvik
