// The frame every asynchronous command follows: managed state, one blocking job, events, answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/bridge.hpp"
#include "records/result.hpp"
#include "runtime/app.hpp"

namespace tolvik {

std::string missing_state_message(std::string_view key, std::string_view command);

// The managed value, or null after rejecting the call with the missing-state text.
template <class T>
std::shared_ptr<T> managed_for(App& app, CommandCall& call, std::string_view key) {
  auto value = app.state().try_get<T>();
  if (!value) call.responder.reject(missing_state_message(key, call.name));
  return value;
}

// A job answers the command's result as compact JSON text, or its error text.
using CommandJob = std::function<Result<std::string>()>;

// Runs the job on the blocking pool, then the events (after success and failure alike), then
// answers. A job that throws answers the pool's failure text and sends no event.
void run_command_job(App& app, CommandCall call, CommandJob job,
                     std::function<void()> events = nullptr);

}  // namespace tolvik
