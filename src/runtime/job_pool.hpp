// JobPool: runs blocking jobs, each on a thread of its own up to a cap, so a long job never
// holds up the others.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tolvik {

class JobPool {
 public:
  static constexpr size_t kDefaultMaxThreads = 64;
  static constexpr std::chrono::seconds kKeepAlive{10};

  // Threads idle for the keep-alive end, but for the last one.
  explicit JobPool(size_t max_threads = kDefaultMaxThreads,
                   std::chrono::milliseconds keep_alive = kKeepAlive)
      : max_threads_(max_threads), keep_alive_(keep_alive) {}
  // Waits for the running and queued jobs to finish.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // A job that throws ends its thread's work on it; the pool keeps running. The name says what
  // the job does, should the program have to end before it.
  void spawn(std::function<void()> job, std::string name = "a job");

  // Waits up to the timeout for every queued and running job to end; answers the names of those
  // that have not.
  std::vector<std::string> wait_idle(std::chrono::milliseconds timeout);

 private:
  void work();

  const size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_done_;
  std::condition_variable idle_;
  std::deque<std::pair<std::function<void()>, std::string>> queue_;
  std::vector<std::string> running_;
  size_t threads_ = 0;
  size_t idle_threads_ = 0;
  bool stopping_ = false;
};

}  // namespace tolvik
