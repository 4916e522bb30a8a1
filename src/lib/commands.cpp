#include "lib/commands.hpp"

#include <algorithm>

namespace tolvik {
namespace {

using Handler = void (*)(App& app, CommandCall call);

struct CommandEntry {
  std::string_view name;
  Handler handler;  // null while the command's work is not built
};

// Commands register here as their work lands.
constexpr std::array<CommandEntry, 0> kHandlers{};

}  // namespace

bool invoke_handler(App& app, CommandCall& call) {
  const auto it = std::find_if(kHandlers.begin(), kHandlers.end(),
                               [&](const CommandEntry& entry) { return entry.name == call.name; });
  if (it == kHandlers.end() || !it->handler) return false;
  it->handler(app, std::move(call));
  return true;
}

}  // namespace tolvik
