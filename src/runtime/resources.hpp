// Resources: long-lived objects handed to the page by number, until it closes them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

namespace tolvik {

class Resources {
 public:
  template <class T>
  uint64_t add(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    const uint64_t handle = next_++;
    entries_.emplace(handle, Entry{std::type_index(typeid(T)), std::move(value)});
    return handle;
  }

  // The object of that handle, or null when there is none of this type.
  template <class T>
  std::shared_ptr<T> get(uint64_t handle) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(it->second.value);
  }

  // False when the handle was not open.
  bool close(uint64_t handle) {
    std::lock_guard lock(mutex_);
    return entries_.erase(handle) > 0;
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> value;
  };
  mutable std::mutex mutex_;
  std::map<uint64_t, Entry> entries_;
  uint64_t next_ = 1;
};

}  // namespace tolvik
