#include "runtime/job_pool.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

namespace tolvik {

JobPool::~JobPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  all_done_.wait(lock, [&] { return threads_ == 0; });
}

void JobPool::spawn(std::function<void()> job, std::string name) {
  std::lock_guard lock(mutex_);
  queue_.emplace_back(std::move(job), std::move(name));
  // Every queued job needs a thread of its own: an idle one, or a new one.
  if (idle_threads_ >= queue_.size()) {
    wake_.notify_one();
  } else if (threads_ < max_threads_) {
    ++threads_;
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      --threads_;
      // With no thread at all the job would wait forever: its caller must know.
      if (threads_ == 0) {
        queue_.pop_back();
        throw;
      }
    }
  }
}

std::vector<std::string> JobPool::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  idle_.wait_for(lock, timeout, [&] { return queue_.empty() && running_.empty(); });
  std::vector<std::string> unfinished = running_;
  for (const auto& queued : queue_) unfinished.push_back(queued.second);
  return unfinished;
}

void JobPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_threads_;
      const bool woke =
          wake_.wait_for(lock, keep_alive_, [&] { return !queue_.empty() || stopping_; });
      --idle_threads_;
      // The last thread stays for the next job, with what the last one left warm.
      if (!woke && threads_ > 1) break;
      continue;
    }
    auto [job, name] = std::move(queue_.front());
    queue_.pop_front();
    running_.push_back(name);
    lock.unlock();
    try {
      job();
    } catch (...) {
      // Jobs report their own failures; nothing escapes a worker.
    }
    job = nullptr;  // what the job holds goes before it counts as done
    lock.lock();
    running_.erase(std::find(running_.begin(), running_.end(), name));
    if (queue_.empty() && running_.empty()) idle_.notify_all();
  }
  --threads_;
  if (threads_ == 0) all_done_.notify_all();
}

}  // namespace tolvik
