/*
 * Checks that HeldPieces and AnswerCut let a large JSON answer travel as a plan that names pieces
 * the page already holds. PageSide models the page: it rebuilds each plan, and the rebuilt value
 * is compared with what was sent. send() dumps an answer, cuts it, asks the held pieces for a plan
 * and hands that plan to PageSide, which keeps only the pieces the latest plan used. The tests
 * cover answers that must go whole, repeated or edited answers whose plans must shrink, and a
 * cleared sender paired with a fresh page.
 */
#include "lib/answer_pieces.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

using Json = nlohmann::ordered_json;

// The page's side of the plans, as the bridge script keeps it: every piece of the last answer
// with the pieces it is made of.
class PageSide {
 public:
  // Builds into a fresh map and swaps it in only after the whole plan is rebuilt. Pieces the plan
  // no longer names are forgotten, and a plan naming a missing piece throws before anything held
  // changes.
  Json take(const std::string& plan) {
    std::map<std::string, Piece> next;
    Json value = rebuild(Json::parse(plan), next);
    held_ = std::move(next);
    return value;
  }

 private:
  struct Piece {
    Json value;
    std::vector<std::string> inner;
  };

  // Copies a held piece into next, together with the pieces it was made of the first time only, so
  // a reused piece keeps its parts for the plan after. Throws when the page never held that
  // digest.
  Json carry(const std::string& digest, std::map<std::string, Piece>& next) {
    const auto found = held_.find(digest);
    if (found == held_.end()) throw std::runtime_error("a piece of it is missing");
    if (next.emplace(digest, found->second).second) {
      for (const std::string& inner : found->second.inner) carry(inner, next);
    }
    return found->second.value;
  }

  // A node is either {"h": digest}, naming a held piece, or {"d": digest} with "o" or "a" listing
  // parts. A part [2, key, child] (object) or [2, child] (array) nests a node, [1, digest, run]
  // brings new members, and any other tag reuses a held run. Members are appended in part order,
  // which keeps member order, and the node is stored under its own digest with its parts' digests.
  Json rebuild(const Json& node, std::map<std::string, Piece>& next) {
    if (node.contains("h")) return carry(node["h"], next);
    const bool object = node.contains("o");
    Json out = object ? Json::object() : Json::array();
    std::vector<std::string> inner;
    for (const Json& part : object ? node["o"] : node["a"]) {
      if (part[0] == 2) {
        const Json& child = object ? part[2] : part[1];
        Json value = rebuild(child, next);
        inner.push_back(child.contains("h") ? child["h"] : child["d"]);
        if (object) {
          out[part[1].get<std::string>()] = std::move(value);
        } else {
          out.push_back(std::move(value));
        }
        continue;
      }
      Json run;
      if (part[0] == 1) {
        run = part[2];
        next[part[1]] = Piece{run, {}};
      } else {
        run = carry(part[1], next);
      }
      inner.push_back(part[1]);
      for (auto member = run.begin(); member != run.end(); ++member) {
        if (object) {
          out[member.key()] = member.value();
        } else {
          out.push_back(member.value());
        }
      }
    }
    next[node["d"]] = Piece{out, std::move(inner)};
    return out;
  }

  std::map<std::string, Piece> held_;
};

// Years of a log keyed by day, with names that break careless cutting.
Json years(int days, const std::string& changed_day = "", const std::string& change = "") {
  const std::string names[] = {"Read", "a\"b\\c", "}{][,:", "__proto__", "Læs 📖", "\\"};
  Json log = Json::object();
  for (int day = 0; day < days; ++day) {
    // Keys run from d100000 upward, so d101500 is day 1500 and exists only once the log has more
    // than 1500 days.
    const std::string key = "d" + std::to_string(100000 + day);
    log[key] = Json::array({names[day % 6], names[(day + 1) % 6]});
  }
  if (!changed_day.empty()) log[changed_day] = Json::array({change});
  Json sessions = Json::array();
  for (int i = 0; i < days; ++i) sessions.push_back({{"start", i * 1500}, {"task", names[i % 6]}});
  return {{"settings", {{"theme", "night"}}},
          {"dailyLog", log},
          {"focus", {{"sessions", sessions}, {"state", nullptr}}},
          {"numbers", {{"1", 1}, {"0", 0}, {"__proto__", {{"x", 1}}}}},
          {"empty", {{"o", Json::object()}, {"a", Json::array()}}}};
}

struct Sent {
  Json value;
  size_t plan_bytes;
};

// Throws when AnswerCut refuses the dump, so every answer sent here must be large and compact
// enough to be cut.
Sent send(HeldPieces& held, PageSide& page, const Json& answer) {
  std::string text = answer.dump();
  const auto cut = AnswerCut::of(text);
  if (!cut) throw std::runtime_error("not cut");
  const std::string plan = held.plan(*cut);
  return {page.take(plan), plan.size()};
}

TEST(AnswerPiecesTest, SmallOrUnreadAnswersGoWhole) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::string big = years(400).dump();
  const Case cases[] = {
      {"small", years(3).dump()},
      {"a long string", "\"" + std::string(AnswerCut::kSplitBytes, 'x') + "\""},
      {"blanks between members", years(400).dump(1)},
      {"cut short", big.substr(0, big.size() - 1)},
      {"cut after a comma", big.substr(0, big.rfind(',') + 1)},
      {"something after it", big + "]"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_FALSE(AnswerCut::of(text)) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(AnswerPiecesTest, ThePageRebuildsEveryAnswerAsItWasSentAndGetsOnlyWhatChanged) {
  HeldPieces held;
  PageSide page;
  const Json first = years(3000);
  const Sent whole = send(held, page, first);
  EXPECT_EQ(whole.value, first);
  EXPECT_EQ(whole.value.dump(), first.dump());  // members in the same order

  // The same answer again is one name; a change sends the runs around it, not the rest.
  EXPECT_LT(send(held, page, first).plan_bytes, 100u);
  const Json changed = years(3000, "d101500", "}\"{");
  const Sent edit = send(held, page, changed);
  EXPECT_EQ(edit.value.dump(), changed.dump());
  // Changing one of 3000 days must cost less than a twentieth of the whole dump.
  EXPECT_LT(edit.plan_bytes, first.dump().size() / 20);

  // Added and removed members, and an answer of another shape in between.
  const Json grown = years(3100, "d101500", "}\"{");
  EXPECT_EQ(send(held, page, grown).value.dump(), grown.dump());
  // An array answer sits between object answers, so the page must rebuild across a change of
  // shape.
  const Json other = Json::array({years(500), years(500, "d100001", "x")});
  EXPECT_EQ(send(held, page, other).value.dump(), other.dump());
  const Json shrunk = years(2000);
  EXPECT_EQ(send(held, page, shrunk).value.dump(), shrunk.dump());
}

TEST(AnswerPiecesTest, ANewPageIsSentEverything) {
  HeldPieces held;
  PageSide page;
  const Json answer = years(2000);
  send(held, page, answer);
  // With held cleared and a PageSide holding nothing, any plan that reused a piece would throw in
  // carry.
  held.clear();
  PageSide fresh;
  const Sent again = send(held, fresh, answer);
  EXPECT_EQ(again.value.dump(), answer.dump());
  // A whole plan carries every member plus its digests, so it is longer than the plain dump.
  EXPECT_GT(again.plan_bytes, answer.dump().size());
}

}  // namespace
}  // namespace tolvik
