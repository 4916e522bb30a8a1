// Large answers in pieces: what the page still holds from the last such answer is named, not sent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tolvik {

// An answer's compact JSON text cut where it can be shared: every large object or array is split
// into runs of members (ending where a member's key or head says so, so an edit moves only the
// runs around it). Runs are known by the digest of their text, split containers by the digest of
// their parts. Made off the GUI thread.
class AnswerCut {
 public:
  // Containers at least this large are split; smaller answers go whole.
  static constexpr size_t kSplitBytes = size_t{16} << 10;
  using Digest = std::array<uint8_t, 16>;

  // Takes the text and cuts it; nothing, and the text left alone, when the answer is small or not
  // text this cutter reads (then it goes whole).
  static std::optional<AnswerCut> of(std::string& text);

  struct Part {
    size_t begin = 0, end = 0;  // a run: its members' text; a split member: its key's text
    Digest digest{};            // a run's
    int64_t child = -1;         // a split member's node, -1 for a run
  };
  struct Node {
    bool object = true;
    Digest digest{};
    std::vector<Part> parts;
  };

  const std::string& text() const { return text_; }
  // Children come before their container; the whole answer is the last.
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  std::string text_;
  std::vector<Node> nodes_;
};

// The pieces one page holds: those of the last cut answer it was sent. Lives on the GUI thread,
// where answers leave in the order the page takes them.
class HeldPieces {
 public:
  // The answer as the page's bridge rebuilds it: what it holds is named, the rest sent.
  std::string plan(const AnswerCut& cut);
  // A new page holds nothing.
  void clear() { held_.clear(); }

 private:
  struct DigestHash {
    size_t operator()(const AnswerCut::Digest& digest) const;
  };
  std::unordered_set<AnswerCut::Digest, DigestHash> held_;
};

}  // namespace tolvik
