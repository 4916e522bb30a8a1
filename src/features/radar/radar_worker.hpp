// The radar worker: the thread "tolvik-radar" that keeps the radar cache fresh while the window
// is hidden, refreshing soon after start, then every five minutes and whenever a reader wakes it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "features/radar/radar.hpp"
#include "records/features.hpp"
#include "store/store_env.hpp"

namespace tolvik {

struct RadarWorkerTiming {
  std::chrono::milliseconds first_wait{3000};
  std::chrono::milliseconds later_wait{300000};
  // Requests arriving within this pause after a wake share one refresh.
  std::chrono::milliseconds gather{500};
};

// What the worker reaches of the program.
struct RadarWorkerHooks {
  // The radar settings of the current preferences; none while the back end is not ready or the
  // store cannot be read.
  std::function<std::optional<RadarConfig>()> read_config;
  // A refresh changed what the interface shows.
  std::function<void()> changed;
  NowMs now_ms;
};

class RadarWorker {
 public:
  // Starts the thread, unless a worker was started for this radar before (then it does nothing).
  RadarWorker(Radar& radar, RadarWorkerHooks hooks, RadarWorkerTiming timing = {});
  // Stops and joins the thread (the program itself never stops it).
  ~RadarWorker();
  RadarWorker(const RadarWorker&) = delete;
  RadarWorker& operator=(const RadarWorker&) = delete;

  bool running() const { return thread_.joinable(); }

 private:
  struct Shared;
  Radar& radar_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace tolvik
