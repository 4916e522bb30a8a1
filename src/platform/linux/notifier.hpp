// Desktop notifications through the session's notification service, over D-Bus.
#pragma once

#include <chrono>
#include <memory>

#include "runtime/runtime_loop.hpp"

namespace tolvik::linux_desktop {

// How long a notice's outcome waits for the service's answer before it counts as failed.
inline constexpr std::chrono::milliseconds kNoticeReplyLimit{10'000};

// Safe to use from any thread; without a service on the session bus showing fails. Notices are
// handed to the service from a thread of the notifier's own, which never waits for an answer, so
// a service that hangs holds up no other notice; their outcomes come from that thread too.
std::shared_ptr<Notifier> make_desktop_notifier(
    const std::string& app_name, const std::string& icon,
    std::chrono::milliseconds reply_limit = kNoticeReplyLimit);

}  // namespace tolvik::linux_desktop
