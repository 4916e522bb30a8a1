/*
 * Runs the blocking job of a command on the app's job pool and answers the page through a
 * responder that the job owns. Task numbers come from one process-wide counter that starts at 1
 * and serve only to name the task in failure text.
 */
#include "lib/command_frame.hpp"

#include <atomic>
#include <exception>

namespace tolvik {
namespace {
std::atomic<uint64_t> next_task_id{1};
}  // namespace

std::string missing_state_message(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" +
         std::string(command) + "`. You must call `.manage()` before using this command";
}

void run_command_job(App& app, CommandCall call, CommandJob job, std::function<void()> events) {
  const uint64_t task = next_task_id++;
  // The responder leaves the call for shared ownership by the job, and call.name stays usable for
  // the pool's label below.
  auto responder = std::make_shared<Responder>(std::move(call.responder));
  app.jobs().spawn(
      [task, responder, job = std::move(job), events = std::move(events)] {
        const std::string name = "task " + std::to_string(task);
        std::optional<Result<std::string>> result;
        // A throw becomes the answer and skips the events; a runtime_error("x") from task 3
        // answers `task 3 panicked with message "x"`.
        try {
          result.emplace(job());
        } catch (const std::exception& error) {
          return responder->reject(name + " panicked with message \"" + error.what() + "\"");
        } catch (...) {
          return responder->reject(name + " panicked");
        }
        // Events run before the answer, whether the job succeeded or failed.
        if (events) events();
        if (*result) {
          responder->resolve(std::move(result->value()));
        } else {
          responder->reject(result->error());
        }
      },
      "the command " + call.name);
}

}  // namespace tolvik
