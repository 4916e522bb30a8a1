// The sign-in's loopback listener on POSIX sockets: 127.0.0.1 only, closed on destruction.
#pragma once

#include <memory>

#include "features/google/google_platform.hpp"

namespace tolvik {

// Binds 127.0.0.1 on a port the system picks.
Result<std::unique_ptr<LoopbackListener>> bind_loopback_listener();

}  // namespace tolvik
