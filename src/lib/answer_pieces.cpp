/*
 * Cuts a large compact JSON answer into a tree of digested pieces and writes it out against what
 * the page already holds. Cutter walks the text once, recursively. Members of each container
 * collect into runs on a shared part stack, and a container of at least kSplitBytes becomes a Node
 * whose libsodium generic-hash digest covers its runs and its children's digests. HeldPieces::plan
 * writes each node and run the page holds as a bare digest and everything else with its text. It
 * then replaces the held set with every digest of this answer.
 */
#include "lib/answer_pieces.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tolvik {
namespace {

// Marks text that does not read, such as a missing closing quote.
constexpr size_t kNone = std::string_view::npos;
// A run also ends here, so that one edit never costs more than this to send again.
constexpr size_t kMaxRunBytes = size_t{32} << 10;
// Nesting deeper than this makes the cut fail, which bounds the recursion.
constexpr int kMaxDepth = 32;
// About one member in sixteen ends a run.
constexpr uint64_t kRunEnds = 15;

// Past the string that opens at `i`: at the first quote after an even run of backslashes.
size_t string_end(std::string_view text, size_t i) {
  // memchr jumps to the next quote, and an escaped quote resumes the search after it. In "a\"b"
  // the middle quote follows one backslash and is skipped; the last follows none and ends the
  // string.
  for (size_t from = i + 1; from < text.size();) {
    const void* found = std::memchr(text.data() + from, '"', text.size() - from);
    if (!found) return kNone;
    const auto quote = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    size_t slashes = 0;
    while (text[quote - 1 - slashes] == '\\') ++slashes;  // the opening quote stops it
    if (slashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
  return kNone;
}

// 64-bit FNV-1a; only its low four bits are used, to decide where runs end.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

void update(crypto_generichash_state& state, std::string_view bytes) {
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size());
}

AnswerCut::Digest final_digest(crypto_generichash_state& state) {
  AnswerCut::Digest digest;
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

std::string_view as_text(const AnswerCut::Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// One walk over the text: every container's members are followed into runs while it is read,
// and kept as a node only when the container turns out large.
class Cutter {
 public:
  Cutter(std::string_view text, std::vector<AnswerCut::Node>& nodes) : text_(text), nodes_(nodes) {}

  // Past the value at `i`, or kNone when the text is not read; `node` is the value's node when it
  // is a large container, else -1.
  size_t walk(size_t i, int depth, int64_t& node) {
    node = -1;
    if (i >= text_.size()) return kNone;
    const char open = text_[i];
    if (open == '"') return string_end(text_, i);
    // Scalars end at the next comma or closer. Whitespace is never skipped, so only compact text
    // reads.
    if (open != '{' && open != '[') {
      while (i < text_.size() && text_[i] != ',' && text_[i] != '}' && text_[i] != ']') ++i;
      return i;
    }
    if (depth > kMaxDepth) return kNone;
    const bool object = open == '{';
    const char close = object ? '}' : ']';
    // An empty container is two bytes and produces no parts.
    if (i + 1 < text_.size() && text_[i + 1] == close) return i + 2;
    // This container's parts go above base on parts_. Nested walks push their own parts and cut
    // them back to their own base before returning.
    const size_t base = parts_.size();
    size_t run_begin = kNone;
    size_t run_end = 0;
    // Closes the open run, if any, as a part whose digest keep fills in later.
    const auto end_run = [&] {
      if (run_begin != kNone) parts_.push_back({run_begin, run_end, {}, -1});
      run_begin = kNone;
    };
    for (size_t at = i + 1;;) {
      const size_t member = at;
      size_t value = at;
      if (object) {
        // Each object member must be a key string followed directly by ':'.
        if (at >= text_.size() || text_[at] != '"') return kNone;
        value = string_end(text_, at);
        if (value == kNone || value >= text_.size() || text_[value] != ':') return kNone;
        ++value;
      }
      int64_t child = -1;
      const size_t stop = walk(value, depth + 1, child);
      if (stop == kNone || stop >= text_.size()) return kNone;
      // A large child ends the current run and becomes its own part. For an object the part spans
      // the key text up to the colon; for an array it is empty.
      if (child >= 0) {
        end_run();
        parts_.push_back({member, object ? value - 1 : member, {}, child});
      } else {
        if (run_begin == kNone) run_begin = member;
        run_end = stop;
        // Keys, or the head of an element, decide where runs end: an edit leaves the others.
        const std::string_view mark = object
                                          ? text_.substr(member, value - 1 - member)
                                          : text_.substr(value, std::min<size_t>(64, stop - value));
        // A run ends when the mark's low four hash bits are all ones (about one member in
        // sixteen), or once it spans 32 KiB.
        if ((fnv1a(mark) & kRunEnds) == kRunEnds || run_end - run_begin >= kMaxRunBytes) end_run();
      }
      if (text_[stop] == ',') {
        at = stop + 1;
        continue;
      }
      if (text_[stop] != close) return kNone;
      end_run();
      // Size runs from the opener to the closer inclusive. Smaller containers are not kept, and
      // their text stays inside the parent's runs.
      if (stop + 1 - i >= AnswerCut::kSplitBytes) node = keep(object, base);
      parts_.resize(base);
      return stop + 1;
    }
  }

 private:
  int64_t keep(bool object, size_t base) {
    // Copies this container's parts out before walk cuts parts_ back to base.
    AnswerCut::Node node{object, {}, {parts_.begin() + static_cast<ptrdiff_t>(base), parts_.end()}};
    const std::string_view kind = object ? "o" : "a";
    crypto_generichash_state whole;
    crypto_generichash_init(&whole, nullptr, 0, node.digest.size());
    update(whole, kind);
    for (AnswerCut::Part& part : node.parts) {
      const std::string_view text = text_.substr(part.begin, part.end - part.begin);
      if (part.child < 0) {
        crypto_generichash_state run;
        crypto_generichash_init(&run, nullptr, 0, part.digest.size());
        // The container kind is hashed first, so the same text in an object and in an array gets
        // different digests.
        update(run, kind);
        update(run, text);
        part.digest = final_digest(run);
        // The tags "r" and "s" tell run parts from split parts. A split part's key length goes in
        // as eight raw bytes, so key and child digest cannot run together.
        update(whole, "r");
        update(whole, as_text(part.digest));
      } else {
        const uint64_t key_bytes = text.size();
        update(whole, "s");
        update(whole, {reinterpret_cast<const char*>(&key_bytes), sizeof key_bytes});
        update(whole, text);
        // The child's index is already valid because children are kept before their container.
        update(whole, as_text(nodes_[static_cast<size_t>(part.child)].digest));
      }
    }
    node.digest = final_digest(whole);
    nodes_.push_back(std::move(node));
    return static_cast<int64_t>(nodes_.size() - 1);
  }

  std::string_view text_;
  std::vector<AnswerCut::Node>& nodes_;
  std::vector<AnswerCut::Part> parts_;  // those of the containers being walked, innermost last
};

// Lowercase hex, two characters per byte: 32 for a 16-byte digest.
void append_hex(std::string& out, const AnswerCut::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
}

}  // namespace

std::optional<AnswerCut> AnswerCut::of(std::string& text) {
  // Small texts are never cut. A root smaller than kSplitBytes also leaves root at -1 and no cut.
  if (text.size() < kSplitBytes) return std::nullopt;
  AnswerCut cut;
  int64_t root = -1;
  // The text must be exactly one value ending at its last byte; trailing bytes fail the cut.
  if (Cutter(text, cut.nodes_).walk(0, 0, root) != text.size() || root < 0) return std::nullopt;
  // The text is taken only once the cut succeeds, so on nullopt the caller's string is left as it
  // was.
  cut.text_ = std::move(text);
  return cut;
}

size_t HeldPieces::DigestHash::operator()(const AnswerCut::Digest& digest) const {
  size_t hash;
  // Digest bytes are already well mixed, so the leading bytes serve directly as the hash.
  std::memcpy(&hash, digest.data(), sizeof hash);
  return hash;
}

std::string HeldPieces::plan(const AnswerCut& cut) {
  const std::string_view text = cut.text();
  std::string out;
  size_t parts = 0;
  for (const AnswerCut::Node& node : cut.nodes()) parts += node.parts.size();
  // Budgets about 48 bytes of framing per part: a quoted 32-character hex digest plus brackets and
  // tags.
  out.reserve(text.size() + 48 * parts);
  const auto digest = [&](const AnswerCut::Digest& of) {
    out += '"';
    append_hex(out, of);
    out += '"';
  };
  // The lambda takes itself as an argument so it can recurse. A held node is written {"h":digest};
  // any other node is {"d":digest,"o"|"a":[...]}. Its parts are [2,key,node] (no key in an array),
  // [0,digest] for a held run, or [1,digest,{text}] / [1,digest,[text]], which wraps run text as a
  // valid object or array.
  const auto write = [&](const auto& self, const AnswerCut::Node& node) -> void {
    if (held_.contains(node.digest)) {
      out += R"({"h":)";
      digest(node.digest);
      out += '}';
      return;
    }
    out += R"({"d":)";
    digest(node.digest);
    out += node.object ? R"(,"o":[)" : R"(,"a":[)";
    for (size_t i = 0; i < node.parts.size(); ++i) {
      const AnswerCut::Part& part = node.parts[i];
      if (i) out += ',';
      if (part.child >= 0) {
        out += "[2,";
        if (node.object) out.append(text.substr(part.begin, part.end - part.begin)) += ',';
        self(self, cut.nodes()[static_cast<size_t>(part.child)]);
        out += ']';
      } else if (held_.contains(part.digest)) {
        out += "[0,";
        digest(part.digest);
        out += ']';
      } else {
        out += "[1,";
        digest(part.digest);
        out += node.object ? ",{" : ",[";
        out.append(text.substr(part.begin, part.end - part.begin));
        out += node.object ? "}]" : "]]";
      }
    }
    out += "]}";
  };
  // The root is the last node.
  write(write, cut.nodes().back());

  // The page now holds the whole tree of this answer, sent or kept.
  std::unordered_set<AnswerCut::Digest, DigestHash> now;
  // The held set is replaced rather than merged, so digests from earlier answers are forgotten and
  // only this answer's pieces, sent or named, count as held.
  for (const AnswerCut::Node& node : cut.nodes()) {
    now.insert(node.digest);
    for (const AnswerCut::Part& part : node.parts) {
      if (part.child < 0) now.insert(part.digest);
    }
  }
  held_ = std::move(now);
  return out;
}

}  // namespace tolvik
