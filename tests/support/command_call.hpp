// Hands a page call to the command dispatcher and keeps its one answer for the test.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "lib/commands.hpp"

namespace tolvik::testing {

struct CommandAnswer {
  bool ok = false;
  std::string payload;
};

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

}  // namespace tolvik::testing
