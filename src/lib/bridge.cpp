/*
 * Connects a web page's script to the program's commands, from both ends. The embedded script
 * defines window.tolvikHost on the page, posts each call as token-prefixed JSON and rebuilds
 * answers sent in pieces. On the host side, on_message first bounds size and nesting with a
 * one-pass outline and only then parses. It answers the event and version framework commands
 * itself and passes everything else to the command handler. Each call gets a Responder that may
 * answer from any thread; its delivery is posted to the GUI thread and dropped once the Bridge is
 * gone or reset() has raised the generation. The HeldPieces kept in the shared PageLink mirrors
 * what the page's script holds, and is cleared whenever a message says "lost".
 */
#include "lib/bridge.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

#include "records/json/value.hpp"
#include "records/result.hpp"

namespace tolvik {
namespace {

using Json = nlohmann::json;

// The token line is filled in per window; the rest is fixed.
constexpr std::string_view kTokenMarker = "@TOKEN@";
// On the page, postMessage and JSON.stringify are copied before the token is used, and tolvikHost
// is frozen and made non-configurable; __settle and __call are added with defineProperty defaults,
// so they are neither enumerable nor writable. In rebuild, a node with h is a held piece; o or a
// lists the parts of an object or array. A part tagged 2 is a nested node, tag 1 is a new run
// stored under part[1], and any other tag is a held run. Each rebuilt node is stored under its d,
// and held is replaced by the new map, so only pieces of the last answer stay.
constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.tolvikHost) return;
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tolvik;
  if (!handler) return;
  // Taken now, before any other script could replace them and read the token.
  const token = @TOKEN@;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const pending = new Map();
  const functions = new Map();
  let nextCall = 1;
  let nextFunction = 1;
  // Set when an answer in pieces could not be rebuilt: the next call tells the host to send all.
  let lost = false;
  const host = {
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        try {
          const body = args === undefined ? {} : args;
          // The flag goes first: a message too large to take is refused from its head.
          const message = lost ? { lost, id, cmd, args: body } : { id, cmd, args: body };
          post(token + stringify(message));
          lost = false;
        } catch (error) {
          pending.delete(id);
          reject(String(error));
        }
      });
    },
    register(fn) {
      const id = nextFunction++;
      functions.set(id, fn);
      return id;
    },
    unregister(fnId) {
      functions.delete(fnId);
    },
  };
  // Answers in pieces (see answer_pieces.hpp): the page keeps what the host knows it holds, the
  // whole tree of the last such answer, each piece with the pieces it is made of.
  const keys = Object.keys;
  const define = Object.defineProperty;
  let held = new Map();
  const put = (target, key, value) => {
    if (key === "__proto__") {
      define(target, key, { value, writable: true, enumerable: true, configurable: true });
    } else {
      target[key] = value;
    }
  };
  const carry = (digest, next) => {
    const piece = held.get(digest);
    if (piece === undefined) throw new Error("a piece of it is missing");
    if (!next.has(digest)) {
      next.set(digest, piece);
      for (let i = 0; i < piece.inner.length; i++) carry(piece.inner[i], next);
    }
    return piece.value;
  };
  const rebuild = (node, next) => {
    if (node.h !== undefined) return carry(node.h, next);
    const object = node.o !== undefined;
    const parts = object ? node.o : node.a;
    const out = object ? {} : [];
    const inner = [];
    for (let i = 0; i < parts.length; i++) {
      const part = parts[i];
      if (part[0] === 2) {
        const child = object ? part[2] : part[1];
        const value = rebuild(child, next);
        inner.push(child.h === undefined ? child.d : child.h);
        if (object) put(out, part[1], value);
        else out[out.length] = value;
        continue;
      }
      let run;
      if (part[0] === 1) {
        run = part[2];
        next.set(part[1], { value: run, inner: [] });
      } else {
        run = carry(part[1], next);
      }
      inner.push(part[1]);
      if (object) {
        const names = keys(run);
        for (let k = 0; k < names.length; k++) put(out, names[k], run[names[k]]);
      } else {
        for (let k = 0; k < run.length; k++) out[out.length] = run[k];
      }
    }
    next.set(node.d, { value: out, inner });
    return out;
  };
  Object.defineProperty(host, "__settle", {
    value(id, ok, payload, inPieces) {
      // Rebuilt even when nobody waits, so that the page holds what the host thinks it holds.
      if (inPieces) {
        const next = new Map();
        try {
          payload = rebuild(payload, next);
          held = next;
        } catch (error) {
          held = new Map();
          lost = true;
          ok = false;
          payload = "The answer could not be read: " + String(error);
        }
      }
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(payload); else call.reject(payload);
    },
  });
  Object.defineProperty(host, "__call", {
    value(fnId, message) {
      const fn = functions.get(fnId);
      if (fn) fn(message);
    },
  });
  Object.defineProperty(window, "tolvikHost", {
    value: Object.freeze(host), enumerable: true, writable: false, configurable: false,
  });
})();)JS";

// Produces the text "invalid args `event` for command `listen`: <why>", the form every argument
// and refusal error takes.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(why);
}

// Reads an unsigned whole number argument of a framework command.
Result<uint64_t> read_id(const Json& args, const char* key, std::string_view command) {
  // Args that are not an object give the same "missing required key" text as a missing key.
  if (!args.is_object() || !args.contains(key)) {
    return fail(invalid_args(key, command,
                             "command " + std::string(command) + " missing required key " + key));
  }
  const Json& value = args.at(key);
  // Negative numbers and numbers written with a fraction or exponent, such as 1.0, are not
  // unsigned integers in the parsed JSON and are refused.
  if (!value.is_number_unsigned()) {
    return fail(invalid_args(key, command,
                             "invalid type: " + std::string(value.type_name()) + ", expected u64"));
  }
  return value.get<uint64_t>();
}

Result<std::string> read_text(const Json& args, const char* key, std::string_view command) {
  if (!args.is_object() || !args.contains(key)) {
    return fail(invalid_args(key, command,
                             "command " + std::string(command) + " missing required key " + key));
  }
  const Json& value = args.at(key);
  if (!value.is_string()) {
    return fail(invalid_args(
        key, command, "invalid type: " + std::string(value.type_name()) + ", expected a string"));
  }
  return value.get<std::string>();
}

// What a message shows of itself without being read: how deep it nests, and the id and command
// of its outer object. One pass over the text, nothing copied but the command's name.
struct MessageOutline {
  // The greatest nesting reached, counting braces and brackets alike, including those inside text
  // that ends early.
  size_t depth = 0;
  bool lost = false;  // the page says it lost the pieces it held
  std::optional<uint64_t> id;
  std::optional<std::string> command;
};

// The index just past the string that opens at `start`, or npos when the text ends inside it.
size_t string_end(std::string_view text, size_t start) {
  // `start` is the opening quote; a backslash skips the character after it, so an escaped quote
  // does not end the string.
  for (size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

size_t skip_blanks(std::string_view text, size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i;
}

MessageOutline outline(std::string_view text) {
  MessageOutline out;
  size_t depth = 0;
  // Set by an opening brace at the outer level and by each outer-level comma, and cleared once a
  // string is taken in that position.
  bool key_due = false;  // in the outer object, where a key may stand
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      const size_t end = string_end(text, i);
      if (end == std::string_view::npos) break;
      const std::string_view name = text.substr(i + 1, end - i - 2);
      i = end;
      // Strings are skipped whole, so braces or commas inside them never change the depth.
      if (depth != 1 || !key_due) continue;
      key_due = false;
      i = skip_blanks(text, i);
      // A string not followed by a colon is a value, not a key.
      if (i == text.size() || text[i] != ':') continue;
      i = skip_blanks(text, i + 1);
      if (name == "id") {
        uint64_t id = 0;
        // from_chars takes only the leading digits: `"id":7,` gives 7, while `"id":7.5` stops at
        // '.' and `"id":-3` fails on '-', so neither sets an id. A later "id" key overwrites an
        // earlier one.
        const auto [stop, error] = std::from_chars(text.data() + i, text.data() + text.size(), id);
        const bool whole = error == std::errc() && (stop == text.data() + text.size() ||
                                                    (*stop != '.' && *stop != 'e' && *stop != 'E'));
        out.id = whole ? std::optional(id) : std::nullopt;
      } else if (name == "cmd" && i < text.size() && text[i] == '"') {
        const size_t command_end = string_end(text, i);
        // A command string that never closes ends the scan, and the outline keeps what it found so
        // far.
        if (command_end == std::string_view::npos) break;
        const std::string_view command = text.substr(i + 1, command_end - i - 2);
        // An escaped name is left to the full reading.
        out.command = command.find('\\') == std::string_view::npos
                          ? std::optional(std::string(command))
                          : std::nullopt;
        i = command_end;
      } else if (name == "lost") {
        // Only a value whose text begins with true counts.
        out.lost = text.substr(i).starts_with("true");
      }
      continue;
    }
    if (c == '{' || c == '[') {
      // The outer object is entered at depth 1; opening anything deeper clears key_due until a
      // comma at depth 1 sets it again.
      out.depth = std::max(out.depth, ++depth);
      key_due = depth == 1 && c == '{';
    } else if (c == '}' || c == ']') {
      // A stray closer never drives the depth below zero.
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 1) {
      key_due = true;
    }
    ++i;
  }
  return out;
}

}  // namespace

// Invalid UTF-8 is replaced with U+FFFD instead of throwing, so any bytes can be quoted.
std::string js_string(std::string_view text) {
  // ASCII only: no line or paragraph separator can end the literal early.
  return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string bridge_script(std::string_view token) {
  std::string script(kBridgeScript);
  // The token becomes a quoted literal: token abc gives `const token = "abc";`. The marker occurs
  // once in the script.
  script.replace(script.find(kTokenMarker), kTokenMarker.size(), js_string(token));
  return script;
}

std::optional<std::string_view> strip_token(std::string_view posted, std::string_view token) {
  // An empty token matches nothing, so every post is refused while no token is set.
  if (token.empty() || posted.size() < token.size()) return std::nullopt;
  // Compared in full whatever differs, so the time taken tells nothing of the token.
  unsigned char differ = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    // Each XOR is zero only where the bytes agree; any difference leaves a bit set.
    differ |= static_cast<unsigned char>(posted[i] ^ token[i]);
  }
  if (differ != 0) return std::nullopt;
  return posted.substr(token.size());
}

void PageScripts::settle(uint64_t id, bool ok, const std::string& payload, bool in_pieces) {
  // The result travels as a string and is parsed by the page, so no text of it can run.
  const std::string value = ok ? "JSON.parse(" + js_string(payload) + ")" : js_string(payload);
  evaluate("window.tolvikHost.__settle(" + std::to_string(id) + "," + (ok ? "true" : "false") +
           "," + value + (in_pieces ? ",true" : "") + ");");
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // A pending call held here is rejected before this responder takes over the other one's, so it
    // is not lost silently.
    if (deliver_) deliver_(false, "The command was dropped without an answer");
    deliver_ = std::exchange(other.deliver_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (deliver_) deliver_(false, "The command was dropped without an answer");
}

void Responder::resolve(std::string json_text) {
  // Clearing deliver_ first makes later resolve or reject calls no-ops and keeps the destructor
  // from rejecting an answered call.
  if (auto deliver = std::exchange(deliver_, nullptr)) deliver(true, std::move(json_text));
}

void Responder::reject(std::string message) {
  if (auto deliver = std::exchange(deliver_, nullptr)) deliver(false, std::move(message));
}

Bridge::Bridge(std::string window_label, std::string app_version,
               const PermissionTable& permissions, PageScripts& page, CommandHandler commands,
               GuiPoster post)
    : label_(std::move(window_label)),
      version_(std::move(app_version)),
      permissions_(permissions),
      page_(page),
      commands_(std::move(commands)),
      post_(std::move(post)),
      link_(std::make_shared<PageLink>(PageLink{&page, 0, {}})) {}

Bridge::~Bridge() {
  // Posted work checks page before using it, so nothing reaches the page after the bridge is gone.
  link_->page = nullptr;
}

void Bridge::reset() {
  listeners_.clear();
  // Answers and page-function calls made for the old page carry the old generation and are
  // dropped. The new page's script starts with nothing held, so the host's record is cleared to
  // match.
  ++link_->generation;
  link_->held.clear();
}

Responder Bridge::responder_for(uint64_t id) {
  std::weak_ptr<PageLink> weak = link_;
  const uint64_t generation = link_->generation;
  GuiPoster post = post_;
  // Captures the generation current now, so an answer that arrives after reset() goes nowhere.
  return Responder([weak, generation, id, post](bool ok, std::string payload) {
    // Cut here, off the GUI thread; only naming what the page holds waits for the GUI thread.
    std::shared_ptr<const AnswerCut> cut;
    if (ok) {
      // Only successful answers are cut; when AnswerCut::of gives nothing, the payload is sent
      // whole with in_pieces false.
      if (auto made = AnswerCut::of(payload)) cut = std::make_shared<AnswerCut>(std::move(*made));
    }
    post([weak, generation, id, ok, payload = std::move(payload), cut] {
      const auto link = weak.lock();
      if (!link || !link->page || link->generation != generation) return;
      // The plan is made from the held pieces on the GUI thread, where those pieces change, and
      // then sent with in_pieces true.
      if (cut) return link->page->settle(id, ok, link->held.plan(*cut), true);
      link->page->settle(id, ok, payload, false);
    });
  });
}

namespace {

// The script that hands a registered page function one message.
std::string call_script(uint64_t function_id, std::string_view message_json) {
  // For example, (5, "{}") gives `window.tolvikHost.__call(5,JSON.parse("{}"));`.
  return "window.tolvikHost.__call(" + std::to_string(function_id) + ",JSON.parse(" +
         js_string(message_json) + "));";
}

}  // namespace

PageFunctionCall Bridge::page_function_caller() {
  std::weak_ptr<PageLink> weak = link_;
  const uint64_t generation = link_->generation;
  GuiPoster post = post_;
  // Each call is posted to the GUI thread and dropped once the page is replaced, using the same
  // generation check as answers.
  return [weak, generation, post](uint64_t function_id, std::string message_json) {
    post([weak, generation, function_id, message = std::move(message_json)] {
      const auto link = weak.lock();
      if (!link || !link->page || link->generation != generation) return;
      link->page->evaluate(call_script(function_id, message));
    });
  };
}

void Bridge::refuse(std::string_view message, std::string_view why) {
  // Works from the outline, not a parse, because the message may be too large, too deep or
  // unreadable.
  const MessageOutline shape = outline(message);
  // Said even in a call that is not read, or the next answer names pieces the page lacks.
  if (shape.lost) link_->held.clear();
  if (!shape.id) return;  // nothing to answer to
  Responder responder = responder_for(*shape.id);
  if (!shape.command) return responder.reject("The call names no command");
  // A change request's one argument is named, as when its operation cannot be read.
  const std::string_view key = *shape.command == "mutate" ? "operation" : "args";
  responder.reject(invalid_args(key, *shape.command, why));
}

void Bridge::refuse_oversized(std::string_view head) {
  refuse(head, "the message is larger than " + std::to_string(kMaxMessageBytes) + " bytes");
}

void Bridge::on_message(std::string_view message) {
  // Reading, copying and writing JSON recurse, so the nesting is bounded before any of them.
  if (message.size() > kMaxMessageBytes) return refuse_oversized(message);
  if (outline(message).depth > kMaxMessageDepth) {
    return refuse(message,
                  "the message nests more than " + std::to_string(kMaxMessageDepth) + " levels");
  }
  // With exceptions off, unreadable text gives a discarded value instead of throwing.
  const Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded()) {
    // The page's own JSON.stringify writes what the reader refuses (a lone surrogate, \ud800).
    const auto read = json::parse_value(message);
    // When the second reader accepts what nlohmann refused, a generic text is used; otherwise the
    // reader's own error is passed to the page.
    return refuse(message, read ? "the message cannot be read" : read.error());
  }
  if (!parsed.is_object()) return;  // nothing to answer to
  // Cleared before the id check, so a "lost" flag counts even in a message that gets no answer.
  if (parsed.contains("lost") && parsed.at("lost") == true) link_->held.clear();
  // Without an unsigned id, the page could not match an answer, so none is sent.
  if (!parsed.contains("id") || !parsed.at("id").is_number_unsigned()) return;
  Responder responder = responder_for(parsed.at("id").get<uint64_t>());
  if (!parsed.contains("cmd") || !parsed.at("cmd").is_string()) {
    responder.reject("The call names no command");
    return;
  }
  const std::string command = parsed.at("cmd").get<std::string>();
  // Missing or null args become {}; any other value is passed on as written.
  const Json args =
      parsed.contains("args") && !parsed.at("args").is_null() ? parsed.at("args") : Json::object();
  // Framework commands go through the permission check; the program's own commands do not.
  if (command.starts_with("plugin:")) {
    framework_command(command, args.dump(), std::move(responder));
    return;
  }
  CommandCall call{command, args.dump(), std::move(responder), page_function_caller()};
  if (!hand_over(call)) call.responder.reject("Command " + command + " not found");
}

bool Bridge::hand_over(CommandCall& call) {
  try {
    // An empty handler counts as not taking the call.
    return commands_ && commands_(call);
  } catch (const std::exception& error) {
    // Nothing may escape into the event loop; a responder the handler took answers by itself.
    call.responder.reject(error.what());
    // Returning true keeps the caller from adding a second "not found" rejection.
    return true;
  }
}

void Bridge::framework_command(const std::string& command, const std::string& args_text,
                               Responder responder) {
  // Permission is checked before the arguments are read, so a denied command is refused whatever
  // it carries.
  if (permissions_.check(label_, command) == Permission::denied) {
    responder.reject(command + " is not allowed");
    return;
  }
  // args_text was produced by dump(), so it parses; this overload throws on failure.
  const Json args = Json::parse(args_text);
  if (command == "plugin:event|listen") {
    auto event = read_text(args, "event", "listen");
    if (!event) return responder.reject(event.error());
    auto function_id = read_id(args, "fnId", "listen");
    if (!function_id) return responder.reject(function_id.error());
    // Listener ids start at 1 and keep rising across reset(), so an id from an old page never
    // names a new listener.
    const uint64_t id = next_listener_++;
    listeners_.emplace(id, Listener{*event, *function_id});
    responder.resolve(std::to_string(id));
  } else if (command == "plugin:event|unlisten") {
    auto event = read_text(args, "event", "unlisten");
    if (!event) return responder.reject(event.error());
    auto listener_id = read_id(args, "listenerId", "unlisten");
    if (!listener_id) return responder.reject(listener_id.error());
    const auto it = listeners_.find(*listener_id);
    // Removal also needs the event to match; an unknown id still resolves null.
    if (it != listeners_.end() && it->second.event == *event) listeners_.erase(it);
    responder.resolve("null");
  } else if (command == "plugin:app|version") {
    // The version is answered as a JSON string, for example "\"0.4.0\"".
    responder.resolve(Json(version_).dump());
  } else {
    CommandCall call{command, args_text, std::move(responder), page_function_caller()};
    // A framework command the handler does not take gets "is not available" instead of "not
    // found".
    if (!hand_over(call)) call.responder.reject(command + " is not available");
  }
}

void Bridge::emit(std::string_view event, std::string_view payload_json) {
  // An empty payload is sent as null, so JSON.parse on the page always gets valid text.
  const std::string payload = payload_json.empty() ? "null" : std::string(payload_json);
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    // Runs the script directly instead of posting it, so emit must be called on the GUI thread.
    // Listeners are visited in id order, oldest first.
    page_.evaluate("window.tolvikHost.__call(" + std::to_string(listener.function_id) +
                   ",{event:" + js_string(event) + ",listenerId:" + std::to_string(id) +
                   ",payload:JSON.parse(" + js_string(payload) + ")});");
  }
}

}  // namespace tolvik
