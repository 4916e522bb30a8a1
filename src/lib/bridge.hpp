// The page bridge: command calls from the page, their answers, framework commands and events.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/answer_pieces.hpp"
#include "lib/app_context.hpp"

namespace tolvik {

// Answers one command call exactly once, from any thread. A responder dropped without an
// answer rejects the call, so the page never waits forever.
class Responder {
 public:
  using Deliver = std::function<void(bool ok, std::string payload)>;

  explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
  Responder(Responder&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // The result as compact JSON text.
  void resolve(std::string json);
  // The error text the page shows as it stands.
  void reject(std::string message);

 private:
  Deliver deliver_;
};

// Calls a function the page registered, from any thread, with a JSON message. Calls arrive on
// the GUI thread in the order they were made, after nothing the same thread answered later, and
// are dropped once the page that registered the function is replaced.
using PageFunctionCall = std::function<void(uint64_t function_id, std::string message_json)>;

struct CommandCall {
  std::string name;
  std::string args_json;  // one JSON object
  Responder responder;
  PageFunctionCall call_page = nullptr;  // for progress reports
};

// Takes a call of the program's own commands, or of a framework command the bridge does not
// answer itself; false leaves the call untouched (not handled).
using CommandHandler = std::function<bool(CommandCall& call)>;

// Where the bridge's scripts run: the page of one window (GUI thread only).
class PageScripts {
 public:
  virtual ~PageScripts() = default;
  virtual void evaluate(const std::string& script) = 0;
  // Settles call `id` with a result (JSON text) or an error text; `in_pieces` when the result is
  // a plan of HeldPieces that the page's bridge rebuilds. As a script the answer is a string
  // literal the page parses; a page that can take the text as data is faster with it.
  virtual void settle(uint64_t id, bool ok, const std::string& payload, bool in_pieces);
};

// Runs work on the GUI thread: at once when already there, else posted.
using GuiPoster = std::function<void(std::function<void()>)>;

// The script the top frame of every page of ours gets before its own scripts: defines
// window.tolvikHost. Its messages start with the token, which nothing else on the page can
// read, so that posts from other frames or around the bridge are told apart.
std::string bridge_script(std::string_view token);
// The message without its leading token; nothing when the token is not there.
std::optional<std::string_view> strip_token(std::string_view posted, std::string_view token);
// The name of the script message handler the bridge script posts to.
inline constexpr std::string_view kBridgeHandlerName = "tolvik";

// One window's side of the bridge. Lives on the GUI thread.
class Bridge {
 public:
  Bridge(std::string window_label, std::string app_version, const PermissionTable& permissions,
         PageScripts& page, CommandHandler commands, GuiPoster post);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Messages beyond these are refused before they are read (answered when they carry an id).
  static constexpr size_t kMaxMessageBytes = size_t{16} << 20;
  static constexpr size_t kMaxMessageDepth = 128;

  // A message the bridge script posted: {"id", "cmd", "args"} as JSON text.
  void on_message(std::string_view message);
  // A message longer than kMaxMessageBytes, of which only the first characters were taken.
  void refuse_oversized(std::string_view head);
  // Calls every page listener of the event; the payload is JSON text.
  void emit(std::string_view event, std::string_view payload_json);
  // The page is being replaced: its listeners and pending calls are gone.
  void reset();

 private:
  struct Listener {
    std::string event;
    uint64_t function_id;
  };

  // What answers that are still on their way need to know of the page.
  struct PageLink {
    PageScripts* page;
    uint64_t generation = 0;
    HeldPieces held;
  };

  Responder responder_for(uint64_t id);
  PageFunctionCall page_function_caller();
  void refuse(std::string_view message, std::string_view why);
  // Passes the call to the command handler; false when it did not take it.
  bool hand_over(CommandCall& call);
  void framework_command(const std::string& command, const std::string& args, Responder responder);

  std::string label_;
  std::string version_;
  const PermissionTable& permissions_;
  PageScripts& page_;
  CommandHandler commands_;
  GuiPoster post_;
  std::shared_ptr<PageLink> link_;
  std::map<uint64_t, Listener> listeners_;
  uint64_t next_listener_ = 1;
};

// A text as a JavaScript string literal (JSON string form, safe inside a script).
std::string js_string(std::string_view text);

}  // namespace tolvik
