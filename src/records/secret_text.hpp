// SecretText: text that leaves memory when it is dropped. Its bytes are wiped on destruction, on
// replacement, and whenever a buffer of it is given back (growing hands back the old one).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tolvik {

// Zeroes memory in a way the compiler may not leave out.
void wipe_memory(void* data, std::size_t size);
// Wipes a plain string's whole buffer and empties it, for the copies a library hands back.
void wipe_string(std::string& text);

// Memory as `Base` hands it out, wiped before it is given back.
template <class T, class Base = std::allocator<T>>
class WipingAllocator {
 public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other =
        WipingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  WipingAllocator() = default;
  template <class U, class B>
  WipingAllocator(const WipingAllocator<U, B>&) {}

  T* allocate(std::size_t n) { return Base().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    wipe_memory(p, n * sizeof(T));
    Base().deallocate(p, n);
  }
  template <class U, class B>
  bool operator==(const WipingAllocator<U, B>&) const {
    return true;
  }
};

template <class Allocator = WipingAllocator<char>>
class BasicSecretText {
 public:
  BasicSecretText() = default;
  BasicSecretText(const char* text) : BasicSecretText(std::string_view(text)) {}
  BasicSecretText(std::string_view text) : text_(text.begin(), text.end()) {}
  BasicSecretText(const BasicSecretText&) = default;
  BasicSecretText(BasicSecretText&& other) noexcept : text_(std::move(other.text_)) {
    other.wipe();  // a short text was copied out of it, not taken
  }
  BasicSecretText& operator=(const BasicSecretText& other) {
    if (this != &other) {
      wipe();
      text_ = other.text_;
    }
    return *this;
  }
  BasicSecretText& operator=(BasicSecretText&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = std::move(other.text_);
      other.wipe();
    }
    return *this;
  }
  ~BasicSecretText() { wipe(); }

  std::string_view view() const { return {text_.data(), text_.size()}; }
  const char* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void append(std::string_view more) { text_.append(more.data(), more.size()); }
  void push_back(char c) { text_.push_back(c); }
  void reserve(std::size_t size) { text_.reserve(size); }

  // Zeroes the whole buffer, a short text's room inside the object included, and empties it.
  void wipe() {
    wipe_memory(text_.data(), text_.capacity());
    text_.clear();
  }

  bool operator==(const BasicSecretText& other) const { return view() == other.view(); }

 private:
  std::basic_string<char, std::char_traits<char>, Allocator> text_;
};

using SecretText = BasicSecretText<>;

}  // namespace tolvik
