/*
 * Runs the radar refresh loop on its own thread. The constructor claims the radar's single worker
 * slot, opens a channel and registers a wake callback that sends on it. The thread waits for a
 * message or a timeout, pauses to gather further wakes, drains the queue and refreshes once when
 * the settings enable the radar. The destructor clears the wake callback before it sends stop and
 * joins the thread.
 */
#include "features/radar/radar_worker.hpp"

#include "platform/posix/thread_name.hpp"
#include "runtime/channel.hpp"

namespace tolvik {

struct RadarWorker::Shared {
  enum class Message { wake, stop };
  Sender<Message> sender;
  Receiver<Message> receiver;
};

RadarWorker::RadarWorker(Radar& radar, RadarWorkerHooks hooks, RadarWorkerTiming timing)
    : radar_(radar) {
  // When the slot was already claimed, no thread starts, running() stays false and the destructor
  // does nothing.
  if (!radar.claim_worker_start()) return;
  auto [sender, receiver] = make_channel<Shared::Message>();
  shared_ = std::make_shared<Shared>(Shared{sender, std::move(receiver)});
  radar.set_wake([sender] { (void)sender.send(Shared::Message::wake); });

  thread_ = std::thread([&radar, shared = shared_, hooks = std::move(hooks), timing] {
    name_this_thread("tolvik-radar");
    using Clock = std::chrono::steady_clock;
    bool first = true;
    for (;;) {
      const auto until = Clock::now() + (first ? timing.first_wait : timing.later_wait);
      first = false;
      bool stop = false;
      for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // The wait ends on timeout, on an empty receive, or at the first message, whether wake or
        // stop.
        if (left.count() <= 0) break;
        const auto message = shared->receiver.receive_for(left);
        if (!message) break;
        stop = *message == Shared::Message::stop;
        break;
      }
      if (stop) return;
      std::this_thread::sleep_for(timing.gather);
      // Every request that came meanwhile is served by this one refresh.
      while (const auto queued = shared->receiver.receive_for(std::chrono::milliseconds(0))) {
        if (*queued == Shared::Message::stop) return;
      }
      const std::optional<RadarConfig> config = hooks.read_config();
      if (!config || !config->enabled) continue;
      if (radar.refresh_radar(*config, false, 300000, hooks.now_ms())) hooks.changed();
    }
  });
}

RadarWorker::~RadarWorker() {
  if (!thread_.joinable()) return;
  radar_.set_wake(nullptr);
  (void)shared_->sender.send(Shared::Message::stop);
  thread_.join();
}

}  // namespace tolvik
