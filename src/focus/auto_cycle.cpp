/*
 * Decides whether a just-ended focus block should start a break automatically, and starts it.
 * Sessions are keyed by their start time in milliseconds, written as decimal text. The latest one
 * must be a focus block that ran its full planned length and ended at most kAutoCycleWindowMs
 * before now. The number of full focus blocks on that day chooses a long or short break, and the
 * first configured length of that kind is passed to apply_operation.
 */
#include "focus/auto_cycle.hpp"

#include <charconv>
#include <limits>

#include "store/mutation.hpp"

namespace tolvik {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;

// An optional sign, then digits only, within the signed 64-bit range.
std::optional<std::int64_t> read_key(const std::string& key) {
  std::string_view digits = key;
  bool negative = false;
  // from_chars for an unsigned type takes no sign, so the sign is read here: "+5" gives 5, while
  // "", "-" and " 5" give none.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > limit + 1) return std::nullopt;
    // The magnitude one past INT64_MAX is valid only when negative: "-9223372036854775808" gives
    // the minimum, which negation cannot form.
    return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > limit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// later - earlier without overflow, for later >= earlier.
std::uint64_t distance(std::int64_t earlier, std::int64_t later) {
  // Unsigned subtraction wraps to the exact difference; from the minimum to the maximum it gives
  // 2^64 - 1.
  return static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
}

// The block ran to its planned end.
bool ran_full_length(std::int64_t start, const FocusSession& session) {
  // A 25-minute block starting at 0 must end at exactly 1,500,000; ending a millisecond earlier or
  // later does not count.
  return session.end >= start &&
         distance(start, session.end) == std::uint64_t{session.minutes} * kMinuteMs;
}

}  // namespace

std::optional<std::pair<std::int64_t, const FocusSession*>> latest_session(
    const FocusSessions& sessions) {
  std::optional<std::pair<std::int64_t, const FocusSession*>> latest;
  for (const auto& [key, session] : sessions) {
    const std::optional<std::int64_t> start = read_key(key);
    if (!start) continue;
    // Keys ascend, so of equal numbers the later key wins with >=.
    if (!latest || *start >= latest->first) latest.emplace(*start, &session);
  }
  return latest;
}

std::uint32_t count_focus_blocks(const FocusSessions& sessions, const std::string& date) {
  std::uint32_t count = 0;
  for (const auto& [key, session] : sessions) {
    if (session.type != "focus" || session.date != date) continue;
    const std::optional<std::int64_t> start = read_key(key);
    // The latest block is counted too, so the count includes the one that has just ended.
    if (start && ran_full_length(*start, session)) ++count;
  }
  return count;
}

Result<std::optional<std::uint32_t>> start_auto_cycle_break(DataStore& store,
                                                            const Snapshot& snapshot,
                                                            std::int64_t now_ms) {
  using Minutes = std::optional<std::uint32_t>;
  const Features& features = snapshot.preferences.features;
  if (!features.focus || !features.auto_cycle.enabled) return Minutes{};
  const FocusData& focus = snapshot.focus;
  if (focus.state || !focus.sessions || focus.sessions->empty()) return Minutes{};
  const auto latest = latest_session(*focus.sessions);
  if (!latest) return Minutes{};
  const auto& [start, session] = *latest;
  if (session->type != "focus") return Minutes{};
  // The order keeps distance's precondition, because the distance is only taken once now is not
  // before the end.
  if (now_ms < session->end || distance(session->end, now_ms) > kAutoCycleWindowMs) {
    return Minutes{};
  }
  if (!ran_full_length(start, *session)) return Minutes{};

  const std::uint32_t blocks = count_focus_blocks(*focus.sessions, session->date);
  const std::uint32_t every = features.auto_cycle.long_break_every;
  const FocusSettings& lengths = snapshot.settings.focus;
  // With every set to 4, the 4th and 8th full blocks of the day take a long break and the 5th a
  // short one; with no long options, the short ones are used.
  const bool long_break = every != 0 && blocks % every == 0 && !lengths.long_break_options.empty();
  const auto& options = long_break ? lengths.long_break_options : lengths.break_options;
  if (options.empty()) return Minutes{};
  const std::uint32_t minutes = options.front();

  const Result<MutationResult> started =
      apply_operation(store, StartTimer{"break", minutes, std::nullopt, std::nullopt}, now_ms);
  if (started) return Minutes{minutes};
  // Someone else may have started a timer since the snapshot was taken.
  const Result<Snapshot> reloaded = load_snapshot(store);
  // A failed reload, or a reload that still has no focus state, returns the start's failure;
  // otherwise no break is reported.
  if (!reloaded || !reloaded->focus.state) return started.failure();
  return Minutes{};
}

}  // namespace tolvik
