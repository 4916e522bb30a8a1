// Hands a page call to the command dispatcher and keeps its one answer for the test.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "lib/commands.hpp"

namespace tolvik::testing {

struct CommandAnswer {
  bool ok = false;
  std::string payload;
  bool operator==(const CommandAnswer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CommandAnswer& answer) {
  return out << (answer.ok ? "ok: " : "error: ") << answer.payload;
}

struct StartedCommand {
  bool handled = false;
  std::future<CommandAnswer> answer;
};

inline StartedCommand start_command(App& app, std::string name, std::string args = "{}") {
  auto answered = std::make_shared<std::promise<CommandAnswer>>();
  StartedCommand started{false, answered->get_future()};
  CommandCall call{std::move(name), std::move(args),
                   Responder([answered](bool ok, std::string payload) {
                     answered->set_value({ok, std::move(payload)});
                   })};
  started.handled = invoke_handler(app, call);
  return started;
}

// Runs a command to its answer. Throws when no handler takes it or no answer comes, so that a
// test fails instead of waiting for ever.
inline CommandAnswer call_command(App& app, const std::string& name, std::string args = "{}") {
  StartedCommand started = start_command(app, name, std::move(args));
  if (!started.handled) throw std::runtime_error("not handled: " + name);
  if (started.answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    throw std::runtime_error("no answer: " + name);
  }
  return started.answer.get();
}

}  // namespace tolvik::testing
