// JobPool: runs blocking jobs, each on a thread of its own up to a cap, so a long job never
// holds up the others.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tolvik {

class JobPool {
 public:
  static constexpr size_t kDefaultMaxThreads = 64;
  static constexpr std::chrono::seconds kKeepAlive{10};

  explicit JobPool(size_t max_threads = kDefaultMaxThreads) : max_threads_(max_threads) {}
  // Waits for the running and queued jobs to finish.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // A job that throws ends its thread's work on it; the pool keeps running.
  void spawn(std::function<void()> job);

 private:
  void work();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> queue_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tolvik
