// Desktop notifications through the session's notification service (libnotify).
#pragma once

#include <memory>

#include "runtime/runtime_loop.hpp"

namespace tolvik::linux_desktop {

// Safe to use from any thread; without a service on the session bus showing fails. The outcome
// comes from a thread of the notifier's own.
std::shared_ptr<Notifier> make_desktop_notifier(const std::string& app_name,
                                                const std::string& icon);

}  // namespace tolvik::linux_desktop
