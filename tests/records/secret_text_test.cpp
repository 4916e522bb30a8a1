/*
 * Checks that the secret text type zeroes memory before giving it up. A keeping allocator records
 * each block that is handed back and never frees it, so the test can read those bytes afterwards.
 * A buffer that is reused gets its tail zeroed, and a short text held inside the object is cleared
 * when it is moved from and destroyed.
 */
#include "records/secret_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace tolvik {
namespace {

// Hands out blocks that stay readable after they are given back, so a test can look at them.
std::vector<std::unique_ptr<unsigned char[]>>& blocks() {
  // Owns every block for the whole run, so pointers recorded in given_back stay valid until a test
  // clears this list.
  static std::vector<std::unique_ptr<unsigned char[]>> kept;
  return kept;
}
// Each entry holds the start and byte size of a block the container released, which the checks
// read later.
std::vector<std::pair<const unsigned char*, std::size_t>>& given_back() {
  static std::vector<std::pair<const unsigned char*, std::size_t>> returned;
  return returned;
}

template <class T>
struct KeepingAllocator {
  using value_type = T;
  KeepingAllocator() = default;
  template <class U>
  KeepingAllocator(const KeepingAllocator<U>&) {}
  T* allocate(std::size_t n) {
    blocks().push_back(std::make_unique<unsigned char[]>(n * sizeof(T)));
    return reinterpret_cast<T*>(blocks().back().get());
  }
  // Only records the block; its memory stays owned by blocks() and readable.
  void deallocate(T* p, std::size_t n) {
    given_back().emplace_back(reinterpret_cast<const unsigned char*>(p), n * sizeof(T));
  }
  template <class U>
  bool operator==(const KeepingAllocator<U>&) const {
    // All instances compare equal, so memory allocated through one may be released through another
    // after copies or moves.
    return true;
  }
};

using Text = BasicSecretText<WipingAllocator<char, KeepingAllocator<char>>>;

// Long enough that the first case, which only constructs and destroys, still hands back at least
// one block.
const std::string kToken = "1//0refresh-token-that-is-long-enough-to-live-on-the-heap";

bool all_zero(const unsigned char* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

TEST(SecretText, EveryBufferItGivesBackIsWiped) {
  struct Case {
    const char* name;
    std::function<void()> use;
  } cases[] = {
      {"destroyed", [] { Text text(kToken); }},
      {"grown",
       [] {
         Text text(kToken);
         text.append(kToken);
         text.append(kToken + kToken);
       }},
      {"replaced by a longer copy",
       [] {
         Text text(kToken);
         const Text longer(kToken + kToken);
         text = longer;
       }},
      {"replaced by a move",
       [] {
         Text text(kToken);
         text = Text(kToken + "2");
       }},
  };
  for (const auto& row : cases) {
    // Clears the record so that each case checks only the blocks it released itself.
    given_back().clear();
    row.use();
    EXPECT_FALSE(given_back().empty()) << row.name;
    for (const auto& [bytes, size] : given_back()) EXPECT_TRUE(all_zero(bytes, size)) << row.name;
  }
  blocks().clear();
  given_back().clear();
}

TEST(SecretText, AReplacedTextLeavesNothingInTheBufferItKeeps) {
  Text text(kToken);
  const char* buffer = text.view().data();
  text = Text("short");
  ASSERT_EQ(text.view().data(), buffer) << "the buffer is reused, so its tail must be wiped";
  EXPECT_EQ(text.view(), "short");
  // "short" fills bytes 0 to 4 and its terminator sits at 5, so the old text's bytes from 6 up to
  // its length must be zero.
  EXPECT_TRUE(all_zero(reinterpret_cast<const unsigned char*>(buffer) + 6, kToken.size() - 6));
}

TEST(SecretText, AShortTextIsWipedFromTheObjectItself) {
  // Short texts live inside the object, where no allocator sees them.
  alignas(SecretText) unsigned char storage[sizeof(SecretText)];
  // Placement new into a local buffer lets the bytes be inspected after the destructor has run.
  auto* text = new (storage) SecretText(std::string_view("pin-4711"));
  SecretText moved(std::move(*text));
  EXPECT_EQ(moved.view(), "pin-4711");
  EXPECT_TRUE(text->empty());
  text->~SecretText();
  // Searches the whole object's storage, since the short text may sit at any offset inside it.
  const std::string_view left(reinterpret_cast<const char*>(storage), sizeof storage);
  EXPECT_EQ(left.find("pin"), std::string_view::npos);
  EXPECT_EQ(left.find("4711"), std::string_view::npos);
}

}  // namespace
}  // namespace tolvik
