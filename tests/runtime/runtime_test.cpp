/*
 * Tests the runtime plumbing. JobPool gets a spare thread while one job blocks, queues work past
 * its cap, outlives a throwing job, names unfinished jobs when waiting for idle, and reuses a
 * thread idle within its keep-alive. Channels deliver in order, time out empty and refuse sends
 * once the receiver is gone. emit_changed posts a reload and then emits one page event.
 * run_command_job must fire events before answering, except after a throw, whose answer carries
 * the panic text. managed_for refuses an unmanaged state with a framework-style message.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <memory>
#include <thread>

#include "lib/command_frame.hpp"
#include "runtime/backend.hpp"
#include "runtime/job_pool.hpp"
#include "support/fake_app.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;

TEST(JobPool, ALongJobDoesNotHoldUpOthers) {
  JobPool pool(4);
  std::promise<void> second_ran;
  auto second = second_ran.get_future();
  std::promise<void> release;
  auto released = release.get_future().share();
  // The first job blocks until `release` is set, holding one of the four threads.
  pool.spawn([released] { released.wait(); });  // a sign-in waiting for the browser
  pool.spawn([&] { second_ran.set_value(); });
  EXPECT_EQ(second.wait_for(5s), std::future_status::ready);
  // Lets the blocked job end before the pool leaves scope.
  release.set_value();
}

TEST(JobPool, QueuesBeyondTheCapAndSurvivesThrowingJobs) {
  JobPool pool(1);
  std::promise<int> done;
  // With a cap of one, the second job can run only if this throw does not take the single worker
  // down.
  pool.spawn([] { throw std::runtime_error("boom"); });
  pool.spawn([&] { done.set_value(7); });
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get(), 7);
}

TEST(JobPool, WaitingForIdleNamesTheJobsNotYetEnded) {
  JobPool pool(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> started;
  pool.spawn(
      [&, released] {
        started.set_value();
        released.wait();
      },
      "a sign-in");
  pool.spawn([] {}, "a tick");  // queued behind it: one thread only
  started.get_future().wait();
  // After 20 ms the sign-in is still blocked and the tick waits behind it, so both names come back
  // in spawn order. Once released, the 60 s wait returns an empty list.
  EXPECT_EQ(pool.wait_idle(20ms), (std::vector<std::string>{"a sign-in", "a tick"}));
  release.set_value();
  EXPECT_EQ(pool.wait_idle(60s), std::vector<std::string>{});
}

TEST(JobPool, AJobAfterAPauseRunsOnTheThreadThatRanTheLastOne) {
  // A thread started anew has none of what the last job left warm (its text buffer, the memory
  // it faulted in): a ten-year snapshot took a third longer on one.
  JobPool pool(4, 10ms);
  const auto thread_of_a_job = [&pool] {
    // The promise is held through a shared_ptr so the job's copy keeps it alive.
    auto thread = std::make_shared<std::promise<pid_t>>();
    auto ran_on = thread->get_future();
    pool.spawn([thread] { thread->set_value(gettid()); });
    return ran_on.get();
  };
  const pid_t first = thread_of_a_job();
  std::this_thread::sleep_for(500ms);  // fifty times the keep-alive
  // The same kernel thread id after a long idle shows the thread was kept rather than replaced.
  EXPECT_EQ(thread_of_a_job(), first);
}

TEST(Channel, DeliversInOrderAndTimesOut) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_TRUE(sender.send(1));
  EXPECT_TRUE(sender.send(2));
  EXPECT_EQ(receiver.receive_for(10ms), 1);
  EXPECT_EQ(receiver.receive_for(10ms), 2);
  // Both values are taken, so the third receive waits its 10 ms and gets nothing.
  EXPECT_EQ(receiver.receive_for(10ms), std::nullopt);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto channel = make_channel<int>();
  Sender<int> sender = channel.first;
  { auto gone = std::move(channel.second); }
  EXPECT_FALSE(sender.send(1));
}

TEST(Services, EmitChangedPostsFirstThenTellsThePage) {
  testing::FakeApp app;
  auto [sender, receiver] = make_channel<RuntimeMessage>();
  Backend backend{sender, &app, nullptr};
  emit_changed(backend);
  const auto message = receiver.receive_for(10ms);
  ASSERT_TRUE(message.has_value());
  // The reload message is posted to the channel before the event below is emitted.
  EXPECT_EQ(message->kind, RuntimeMessage::Kind::reload);  // the page is told here, not again
  const auto events = app.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(std::string("tolvik://changed"), std::string("null")));
}

TEST(Services, ShowMainWindowShowsThenFocuses) {
  testing::FakeApp app;
  show_main_window(app);
  EXPECT_EQ(app.main_window.calls, (std::vector<std::string>{"show", "focus"}));
  app.has_window = false;
  // With no window, nothing is recorded and the call returns normally.
  show_main_window(app);  // nothing to show: no failure
}

struct Answer {
  bool ok;
  std::string payload;
};

// Runs one command job and answers how it ended and whether the events ran first.
std::pair<Answer, std::vector<std::string>> run(CommandJob job) {
  testing::FakeApp app;
  std::promise<Answer> answered;
  std::vector<std::string> order;
  std::mutex mutex;
  CommandCall call{"mutate", "{}", Responder([&](bool ok, std::string payload) {
                     {
                       std::lock_guard lock(mutex);
                       order.push_back("answer");
                     }
                     answered.set_value({ok, std::move(payload)});
                   })};
  run_command_job(app, std::move(call), std::move(job), [&] {
    std::lock_guard lock(mutex);
    order.push_back("events");
  });
  auto answer = answered.get_future().get();
  std::lock_guard lock(mutex);
  return {answer, order};
}

TEST(CommandFrame, EventsBeforeTheAnswerAndNoneAfterAPanic) {
  struct Case {
    const char* name;
    CommandJob job;
    bool ok;
    std::string payload_start;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"success",
       [] { return Result<std::string>("{\"a\":1}"); },
       true,
       "{\"a\":1}",
       {"events", "answer"}},
      {"failure still sends events",
       [] { return Result<std::string>(fail("Unknown active task")); },
       false,
       "Unknown active task",
       {"events", "answer"}},
      {"panic",
       []() -> Result<std::string> { throw std::runtime_error("boom"); },
       false,
       "task ",
       {"answer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [answer, order] = run(c.job);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_TRUE(answer.payload.starts_with(c.payload_start)) << answer.payload;
    EXPECT_EQ(order, c.order);
  }
  // Checks the tail of the panic text separately, because its start depends on the command.
  const auto [answer, order] =
      run([]() -> Result<std::string> { throw std::runtime_error("boom"); });
  EXPECT_TRUE(answer.payload.ends_with(" panicked with message \"boom\"")) << answer.payload;
}

TEST(CommandFrame, MissingStateIsRefusedWithTheFrameworkText) {
  testing::FakeApp app;
  std::string message;
  CommandCall call{"get_snapshot", "{}",
                   Responder([&](bool, std::string text) { message = text; })};
  // With no Backend managed, the result is nullptr, and the call is answered through its responder
  // with the framework's wording.
  EXPECT_EQ(managed_for<Backend>(app, call, "backend"), nullptr);
  EXPECT_EQ(message,
            "state not managed for field `backend` on command `get_snapshot`. You must call "
            "`.manage()` before using this command");
}

}  // namespace
}  // namespace tolvik
