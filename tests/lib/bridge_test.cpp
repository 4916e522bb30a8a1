/*
 * Tests the Bridge that carries calls from the page to native commands. Every answer goes back as
 * a script calling window.tolvikHost.__settle with the call's id, a success flag and a value. The
 * fixture's Bridge is labelled main, runs handed-over work at once and keeps only get_snapshot
 * calls in held_, so a test answers them by resolving their responders. The tests cover refused
 * and malformed calls, size and depth limits, large answers sent in pieces and the lost flag that
 * resets them, page resets, event listeners and the token check on posted messages.
 */
#include "lib/bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

struct RecordingPage : PageScripts {
  void evaluate(const std::string& script) override { scripts.push_back(script); }
  std::vector<std::string> scripts;
};

class BridgeTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so permissions_ and page_ exist before bridge_ is
  // given them. held_ is declared last and destroyed first, while bridge_ and page_ still exist; a
  // dropped call still answers. The work runner calls each task at once, so answers reach page_
  // before on_message returns.
  BridgeTest()
      : permissions_(PermissionTable::resolved()),
        bridge_(
            "main", "0.4.0", permissions_, page_,
            [this](CommandCall& call) { return handle(call); },
            [](std::function<void()> work) { work(); }) {}

  // Stands in for the command table. A false return gets "Command ... not found", a throw becomes
  // the call's error text, and get_snapshot calls are moved into held_ unanswered.
  bool handle(CommandCall& call) {
    if (call.name == "throws") throw std::runtime_error("Could not start a thread");
    if (call.name != "get_snapshot") return false;
    held_.push_back(std::move(call));
    return true;
  }

  std::string last() { return page_.scripts.empty() ? "" : page_.scripts.back(); }

  PermissionTable permissions_;
  RecordingPage page_;
  Bridge bridge_;
  std::vector<CommandCall> held_;
};

TEST_F(BridgeTest, AnswersFrameworkAndUnknownCommandsWithTheirTexts) {
  struct Case {
    const char* name;
    std::string message;
    std::string answer;
  };
  // Each message must get exactly one answer. The not-found text quotes the name as sent, trailing
  // blank included, and the version comes back as JSON text for the page to parse.
  const Case cases[] = {
      {"unknown command", R"({"id":1,"cmd":"get_snap","args":{}})",
       R"(window.tolvikHost.__settle(1,false,"Command get_snap not found");)"},
      {"letter case differs", R"({"id":2,"cmd":"Get_snapshot"})",
       R"(window.tolvikHost.__settle(2,false,"Command Get_snapshot not found");)"},
      {"trailing blank", R"({"id":3,"cmd":"get_snapshot "})",
       R"(window.tolvikHost.__settle(3,false,"Command get_snapshot  not found");)"},
      {"refused framework command", R"({"id":4,"cmd":"plugin:window|set_size","args":{}})",
       R"(window.tolvikHost.__settle(4,false,"plugin:window|set_size is not allowed");)"},
      {"process exit refused", R"({"id":5,"cmd":"plugin:process|exit"})",
       R"(window.tolvikHost.__settle(5,false,"plugin:process|exit is not allowed");)"},
      {"allowed but not provided", R"({"id":6,"cmd":"plugin:window|inner_size"})",
       R"(window.tolvikHost.__settle(6,false,"plugin:window|inner_size is not available");)"},
      {"version", R"({"id":7,"cmd":"plugin:app|version"})",
       R"(window.tolvikHost.__settle(7,true,JSON.parse("\"0.4.0\""));)"},
      {"listen without fnId", R"({"id":8,"cmd":"plugin:event|listen","args":{"event":"x"}})",
       "window.tolvikHost.__settle(8,false,\"invalid args `fnId` for command `listen`: command "
       "listen missing required key fnId\");"},
      {"no command name", R"({"id":9,"cmd":5})",
       R"(window.tolvikHost.__settle(9,false,"The call names no command");)"},
      {"handler fails to start", R"({"id":10,"cmd":"throws"})",
       R"(window.tolvikHost.__settle(10,false,"Could not start a thread");)"},
      // What the reader refuses is answered too: the page's JSON.stringify escapes a lone
      // surrogate as \ud800, which is not text.
      {"lone surrogate in a mutate",
       R"({"id":11,"cmd":"mutate","args":{"operation":{"kind":"add_task","title":"Re\ud800ad"}}})",
       "window.tolvikHost.__settle(11,false,\"invalid args `operation` for command `mutate`: "
       "unexpected end of hex escape at line 1 column 81\");"},
      {"lone trailing surrogate",
       R"({"id":12,"cmd":"set_preferences","args":{"preferences":"\udc00"}})",
       "window.tolvikHost.__settle(12,false,\"invalid args `args` for command `set_preferences`: "
       "lone leading surrogate in hex escape at line 1 column 62\");"},
      {"cut short", R"({"id":13,"cmd":"get_snapshot","args":{)",
       "window.tolvikHost.__settle(13,false,\"invalid args `args` for command `get_snapshot`: "
       "EOF while parsing an object at line 1 column 38\");"},
      {"no readable command", R"({"id":14,"cmd":"mu\ud800"})",
       R"(window.tolvikHost.__settle(14,false,"The call names no command");)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_.scripts.clear();
    bridge_.on_message(c.message);
    ASSERT_EQ(page_.scripts.size(), 1u);
    EXPECT_EQ(last(), c.answer);
  }
}

// An answer large enough to travel in pieces.
std::string large_answer() {
  // Builds {"dailyLog":{"0":[1],...,"1999":[1]}}, with commas only between members; it is large
  // enough to travel in pieces.
  std::string log;
  for (int day = 0; day < 2000; ++day) log += (day ? ",\"" : "\"") + std::to_string(day) + "\":[1]";
  return R"({"dailyLog":{)" + log + "}}";
}

TEST_F(BridgeTest, LargeAnswersGoInPiecesUntilThePageSaysItLostThem) {
  const std::string answer = large_answer();
  // The size of the answer's script after the call's message.
  const auto answered = [&](const std::string& message) {
    page_.scripts.clear();
    bridge_.on_message(message);
    // Resolves the newest held call, the one this message just made.
    held_.back().responder.resolve(answer);
    return last().size();
  };
  const std::string call = R"({"id":1,"cmd":"get_snapshot"})";
  // The first answer goes whole with the piece plan's overhead, so its script is longer than the
  // bare answer.
  EXPECT_GT(answered(call), answer.size());
  EXPECT_LT(answered(call), 200u);  // the page holds all of it
  // lost:true says the page lost its pieces, so this answer goes whole again although the bridge
  // had sent it all before.
  EXPECT_GT(answered(R"({"id":2,"cmd":"get_snapshot","lost":true})"), answer.size());
  EXPECT_LT(answered(call), 200u);
  // After reset the bridge sends everything again, and this resend ends with a true last argument.
  bridge_.reset();  // a new page
  EXPECT_GT(answered(call), answer.size());
  EXPECT_THAT(last(), ::testing::EndsWith(",true);"));
}

TEST_F(BridgeTest, MessagesWithoutAnIdAreIgnored) {
  // None of these has a usable id: not JSON, an array, no id, a negative id. The test expects no
  // script and no handled call.
  for (const char* message : {"not json", "[]", R"({"cmd":"get_snapshot"})", R"({"id":-1})"}) {
    SCOPED_TRACE(message);
    bridge_.on_message(message);
  }
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_TRUE(held_.empty());
}

// A message nesting `levels` deep in all, its arguments holding the rest.
std::string nested_message(const std::string& head, size_t levels) {
  // The message object is one level and args another, so levels - 2 arrays make up the rest: 128
  // levels gives 126 brackets each way. levels must be at least 2, or the size_t subtraction
  // wraps.
  return head + R"("args":{"a":)" + std::string(levels - 2, '[') + std::string(levels - 2, ']') +
         "}}";
}

TEST_F(BridgeTest, DeepOrLargeMessagesAreRefusedBeforeTheyAreRead) {
  const std::string too_deep =
      "invalid args `args` for command `get_snapshot`: the message nests more than 128 levels";
  const std::string too_large =
      "invalid args `args` for command `get_snapshot`: the message is "
      "larger than 16777216 bytes";
  struct Case {
    const char* name;
    std::string message;
    std::string answer;  // empty: none
    size_t handled;      // calls that reached the command handler
  };
  const std::string head = R"({"id":1,"cmd":"get_snapshot",)";
  // 128 levels pass and 129 are refused. The id is still found after deep arguments, and a missing
  // command outranks depth. An id nested inside args is not the call's, and brackets inside a
  // string are not levels.
  const Case cases[] = {
      {"128 levels are read", nested_message(head, 128), "", 1},
      {"129 levels", nested_message(head, 129),
       R"(window.tolvikHost.__settle(1,false,")" + too_deep + R"(");)", 0},
      {"100000 levels", nested_message(head, 100000),
       R"(window.tolvikHost.__settle(1,false,")" + too_deep + R"(");)", 0},
      {"id after the arguments",
       R"({"cmd":"get_snapshot","args":)" + std::string(200, '[') + std::string(200, ']') +
           R"(,"id":4})",
       R"(window.tolvikHost.__settle(4,false,")" + too_deep + R"(");)", 0},
      {"deep without a command",
       R"({"id":2,"args":)" + std::string(200, '[') + std::string(200, ']') + "}",
       R"(window.tolvikHost.__settle(2,false,"The call names no command");)", 0},
      {"deep without an id",
       R"({"cmd":"get_snapshot","args":{"id":3,"a":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}}",
       "", 0},
      {"brackets inside texts do not count",
       head + R"("args":{"a":")" + std::string(200, '[') + R"("}})", "", 1},
      {"too large",
       head + R"("args":{"a":")" + std::string(Bridge::kMaxMessageBytes, 'x') + R"("}})",
       R"(window.tolvikHost.__settle(1,false,")" + too_large + R"(");)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // held_ is cleared before the scripts because dropping a held call answers the page, and that
    // answer must not count for the next case.
    held_.clear();
    page_.scripts.clear();
    bridge_.on_message(c.message);
    EXPECT_EQ(held_.size(), c.handled);
    if (c.answer.empty()) {
      EXPECT_TRUE(page_.scripts.empty());
    } else {
      ASSERT_EQ(page_.scripts.size(), 1u);
      EXPECT_EQ(last(), c.answer);
    }
  }
}

TEST_F(BridgeTest, APageThatLostItsPiecesIsSentAllEvenWhenThatCallIsRefused) {
  const std::string answer = large_answer();
  const auto answered = [&] {
    page_.scripts.clear();
    bridge_.on_message(R"({"id":1,"cmd":"get_snapshot"})");
    held_.back().responder.resolve(answer);
    return last().size();
  };
  // The lost flag comes first here so it is met before the refused part; one case below puts it
  // after.
  const std::string lost = R"({"lost":true,"id":2,"cmd":"get_snapshot",)";
  struct Case {
    const char* name;
    std::function<void()> refused_call;
  };
  const Case cases[] = {
      {"a lone surrogate", [&] { bridge_.on_message(lost + R"("args":{"a":"\ud800"}})"); }},
      {"the flag after a lone surrogate",
       [&] {
         bridge_.on_message(R"({"id":2,"cmd":"get_snapshot","args":{"a":"\ud800"},"lost":true})");
       }},
      {"too deep", [&] { bridge_.on_message(nested_message(lost, 200)); }},
      {"too large",
       [&] {
         bridge_.on_message(lost + R"("args":{"a":")" + std::string(Bridge::kMaxMessageBytes, 'x') +
                            R"("}})");
       }},
      {"too large, only its head taken",
       [&] { bridge_.refuse_oversized(lost + R"("args":{"a":"xxxx)"); }},
  };
  // Each case starts from a page holding everything. The first answered() may resend all after the
  // last case, and the second must be small. The refused call carries lost, so the answer after it
  // must be whole again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answered();
    ASSERT_LT(answered(), 200u);  // the page holds all of it
    page_.scripts.clear();
    c.refused_call();
    ASSERT_EQ(page_.scripts.size(), 1u);
    EXPECT_THAT(last(), ::testing::HasSubstr("invalid args"));
    EXPECT_GT(answered(), answer.size());
  }
}

// A message too large to be copied is answered from its first characters.
TEST_F(BridgeTest, OversizedMessageIsAnsweredFromItsHead) {
  // Only the first characters of a message are given. Id 7 lies at the top level before the cut,
  // so the call is answered with the size error.
  bridge_.refuse_oversized(R"({"id":7,"cmd":"mutate","args":{"operation":{"kind":"SetTa)");
  EXPECT_EQ(
      last(),
      "window.tolvikHost.__settle(7,false,\"invalid args `operation` for command `mutate`: the "
      "message is larger than 16777216 bytes\");");
  page_.scripts.clear();
  // Here the only id sits inside the arguments, so it is not the call's and nothing is answered or
  // handled.
  bridge_.refuse_oversized(R"({"cmd":"mutate","args":{"operation":{"id":8,"kind":"SetTa)");
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_TRUE(held_.empty());
}

TEST_F(BridgeTest, ResultsReachThePageAsParsedTextOnly) {
  bridge_.on_message(R"({"id":11,"cmd":"get_snapshot"})");
  ASSERT_EQ(held_.size(), 1u);
  // A call without args reaches the handler with {} as its arguments.
  EXPECT_EQ(held_[0].args_json, "{}");
  held_[0].responder.resolve(R"({"a":"</script>\u2028"})");
  EXPECT_EQ(last(),
            R"(window.tolvikHost.__settle(11,true,JSON.parse("{\"a\":\"</script>\\u2028\"}"));)");
}

TEST_F(BridgeTest, DroppedResponderStillAnswersOnce) {
  bridge_.on_message(R"({"id":12,"cmd":"get_snapshot"})");
  // Clearing held_ destroys the responder unanswered; the bridge still settles the call once, with
  // a failure.
  held_.clear();
  ASSERT_EQ(page_.scripts.size(), 1u);
  EXPECT_EQ(last(),
            R"(window.tolvikHost.__settle(12,false,"The command was dropped without an answer");)");
}

TEST_F(BridgeTest, AnswersForAReplacedPageAreDropped) {
  bridge_.on_message(R"({"id":13,"cmd":"get_snapshot"})");
  // The answer arrives after reset and belongs to the old page, so nothing may be evaluated.
  bridge_.reset();
  held_[0].responder.resolve("{}");
  EXPECT_TRUE(page_.scripts.empty());
}

TEST_F(BridgeTest, EventsReachListenersUntilTheyUnlisten) {
  // Listener ids count from 1 on this bridge: this listen is settled with 1 and the next gets 2.
  // emit calls the page with the fnId given at listen and that listener id.
  bridge_.on_message(
      R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"tolvik://changed","fnId":9}})");
  EXPECT_EQ(last(), R"(window.tolvikHost.__settle(1,true,JSON.parse("1"));)");
  bridge_.on_message(
      R"({"id":2,"cmd":"plugin:event|listen","args":{"event":"tolvik://error","fnId":10}})");
  page_.scripts.clear();

  // The payload travels as a JSON string literal for JSON.parse, hence the doubly escaped quotes.
  bridge_.emit("tolvik://error", R"({"file":"OS preferences","message":"no"})");
  ASSERT_EQ(page_.scripts.size(), 1u);
  EXPECT_EQ(last(),
            "window.tolvikHost.__call(10,{event:\"tolvik://error\",listenerId:2,payload:JSON.parse("
            "\"{\\\"file\\\":\\\"OS preferences\\\",\\\"message\\\":\\\"no\\\"}\")});");

  page_.scripts.clear();
  bridge_.emit("tolvik://changed", "null");
  ASSERT_EQ(page_.scripts.size(), 1u);
  EXPECT_NE(
      last().find("__call(9,{event:\"tolvik://changed\",listenerId:1,payload:JSON.parse(\"null\")"),
      std::string::npos);

  bridge_.on_message(
      R"({"id":3,"cmd":"plugin:event|unlisten","args":{"event":"tolvik://changed","listenerId":1}})");
  page_.scripts.clear();
  bridge_.emit("tolvik://changed", "null");
  EXPECT_TRUE(page_.scripts.empty());

  bridge_.reset();
  bridge_.emit("tolvik://error", "null");
  EXPECT_TRUE(page_.scripts.empty()) << "a new page starts without listeners";
}

TEST_F(BridgeTest, UnlistenOfAnotherEventKeepsTheListener) {
  bridge_.on_message(
      R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"tolvik://radar","fnId":3}})");
  // Unlisten matches both the event and the listener id: id 1 with another event leaves the radar
  // listener in place.
  bridge_.on_message(
      R"({"id":2,"cmd":"plugin:event|unlisten","args":{"event":"tolvik://away","listenerId":1}})");
  page_.scripts.clear();
  bridge_.emit("tolvik://radar", "null");
  EXPECT_EQ(page_.scripts.size(), 1u);
}

TEST(BridgeToken, OnlyMessagesCarryingTheTokenAreTaken) {
  // bridge_script embeds the 32-character token as a constant. strip_token accepts a post only
  // when it starts with the whole token, and returns what follows.
  const std::string token = "0123456789abcdef0123456789abcdef";
  EXPECT_NE(bridge_script(token).find("const token = \"" + token + "\";"), std::string::npos);
  struct Case {
    const char* name;
    std::string posted;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"with the token", token + R"({"id":1})", R"({"id":1})"},
      {"without it", R"({"id":1,"cmd":"get_snapshot"})", std::nullopt},
      {"another token", "1123456789abcdef0123456789abcdef{}", std::nullopt},
      {"cut short", token.substr(0, 31), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = strip_token(c.posted, token);
    EXPECT_EQ(message ? std::optional<std::string>(*message) : std::nullopt, c.message);
  }
  // An empty token accepts nothing, even though every post starts with it.
  EXPECT_FALSE(strip_token("{}", ""));
}

TEST(BridgeLabels, OtherWindowsMayNotCallFrameworkCommands) {
  const auto permissions = PermissionTable::resolved();
  RecordingPage page;
  // With no handler, the refusal below can only come from the permission check, which refuses
  // framework commands for this label.
  Bridge bridge("about", "0.4.0", permissions, page, nullptr, [](std::function<void()> w) { w(); });
  bridge.on_message(R"({"id":1,"cmd":"plugin:app|version"})");
  ASSERT_EQ(page.scripts.size(), 1u);
  EXPECT_EQ(page.scripts[0],
            R"(window.tolvikHost.__settle(1,false,"plugin:app|version is not allowed");)");
}

}  // namespace
}  // namespace tolvik
