/*
 * Serves the embedded front-end assets and builds the app's security settings. read_asset finds a
 * path by binary search in the embedded table and Brotli-decompresses it. serve_asset normalises
 * the request path, tries a fixed list of candidate keys, and types the body by extension and
 * magic bytes. For HTML pages it also rewrites nonce markers into fresh numbers, which join the
 * page's script hashes in the content security policy. PermissionTable expands the per-plugin
 * command lists into sorted "plugin:name|command" strings, checked for one window label.
 */
#include "lib/app_context.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <brotli/decode.h>

namespace tolvik {
namespace {

// Brotli input and output move through 4 KiB chunks.
constexpr size_t kBufferSize = 4096;

// The framework commands the page may call from the main window.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kAllowedByPlugin{{
    {"app",
     "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
     "version framework_version"},
    {"event", "emit emit_to listen unlisten"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove "
     "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"process", "restart"},
    {"resources", "close"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
    {"updater", "check download_and_install"},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    {"window",
     "activity_name available_monitors current_monitor cursor_position get_all_windows "
     "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
     "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
     "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
     "outer_size primary_monitor scale_factor scene_identifier theme title"},
}};

// Accepts hex digits in either case; -1 marks any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps valid UTF-8 and puts U+FFFD in place of every invalid sequence.
std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t lowest = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2, lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, lowest = 0x10000;
    }
    size_t valid = length ? 1 : 0;
    // Keeps the lead byte's payload bits: 0x7F >> 2 = 0x1F (five bits) for two bytes, 0x0F for
    // three, 0x07 for four.
    uint32_t code = length ? c & (0x7F >> length) : 0;
    // Stops at the first non-continuation byte or at the end of input; valid counts the bytes
    // accepted so far.
    while (valid && valid < length && i + valid < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + valid]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
      ++valid;
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF, and
    // UTF-16 surrogates.
    if (length && valid == length && code >= lowest && code <= 0x10FFFF &&
        !(code >= 0xD800 && code <= 0xDFFF)) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      // A broken sequence is replaced once and skipped only up to the byte that broke it, so that
      // byte starts the next scan: C3 41 gives U+FFFD then 'A'.
      i += std::max<size_t>(valid, 1);
    }
  }
  return out;
}

std::string_view sniff_binary(std::string_view body) {
  struct Signature {
    std::string_view magic;
    std::string_view type;
  };
  // Signatures containing NUL bytes are given explicit lengths, since a bare literal would end at
  // the first NUL.
  static constexpr std::array<Signature, 10> kSignatures{{
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {std::string_view("\0\0\1\0", 4), "image/x-icon"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {"%PDF-", "application/pdf"},
      {std::string_view("\0asm", 4), "application/wasm"},
      {"\x1F\x8B", "application/gzip"},
  }};
  for (const auto& signature : kSignatures) {
    if (body.starts_with(signature.magic)) return signature.type;
  }
  // WebP is a RIFF container with "WEBP" at bytes 8–11 and a size field in between, so no single
  // prefix matches it.
  if (body.size() >= 12 && body.substr(0, 4) == "RIFF" && body.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  return {};
}

void add_source(std::vector<std::string>& sources, std::string source) {
  sources.push_back(std::move(source));
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Each directive text splits on spaces: the first word is the name, the rest are sources. Runs of
// spaces are skipped, and an all-space text yields a directive with an empty name.
std::vector<Directive> parse_policy(const std::vector<std::string>& directives) {
  std::vector<Directive> parsed;
  for (const auto& text : directives) {
    Directive directive;
    size_t at = 0;
    while (at < text.size()) {
      const size_t start = text.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      // find gives npos when no space follows; min clamps that to the text's end.
      const size_t end = std::min(text.find(' ', start), text.size());
      std::string word = text.substr(start, end - start);
      if (directive.name.empty()) {
        directive.name = std::move(word);
      } else {
        add_source(directive.sources, std::move(word));
      }
      at = end;
    }
    parsed.push_back(std::move(directive));
  }
  return parsed;
}

// Replaces each marker with a fresh number and answers the numbers.
std::vector<uint64_t> replace_nonces(std::string& page, std::string_view marker,
                                     const NonceSource& nonce) {
  std::vector<uint64_t> nonces;
  size_t at = 0;
  // The search resumes after the inserted number, and each occurrence gets its own value.
  while ((at = page.find(marker, at)) != std::string::npos) {
    const uint64_t value = nonce();
    const std::string text = std::to_string(value);
    page.replace(at, marker.size(), text);
    at += text.size();
    nonces.push_back(value);
  }
  return nonces;
}

void extend_directive(std::vector<Directive>& policy, std::string_view name,
                      const std::vector<uint64_t>& nonces, const std::vector<std::string>& hashes) {
  // With nothing to add the policy is left as it was, even when the directive is absent.
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(policy.begin(), policy.end(),
                         [&](const Directive& d) { return d.name == name; });
  // A missing directive is appended at the end of the policy.
  if (it == policy.end()) {
    policy.push_back(Directive{std::string(name), {}});
    it = std::prev(policy.end());
  }
  auto& sources = it->sources;
  // 'self' is added once so the extended directive still allows same-origin sources; nonces follow
  // as 'nonce-N', then the hashes as given.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.push_back("'self'");
  }
  for (uint64_t value : nonces) sources.push_back("'nonce-" + std::to_string(value) + "'");
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

// Directives are joined with "; " and each source follows a single space: {"default-src",
// ["'self'"]} gives "default-src 'self'".
std::string join_policy(const std::vector<Directive>& policy) {
  std::string text;
  for (const auto& directive : policy) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
  }
  return text;
}

}  // namespace

std::optional<std::string> AssetTable::read_asset(std::string_view path) const {
  // lower_bound needs the entries sorted by path; an exact match is confirmed afterwards.
  const auto entries = assets_->entries;
  const auto it =
      std::lower_bound(entries.begin(), entries.end(), path,
                       [](const EmbeddedAsset& e, std::string_view p) { return e.path < p; });
  if (it == entries.end() || it->path != path) return std::nullopt;

  // Each call makes its own decoder, destroyed before the result is judged.
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return std::nullopt;
  std::string out;
  out.reserve(it->brotli.size());
  size_t input_at = 0;
  uint8_t output[kBufferSize];
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    // Feeds at most 4 KiB. The decoder may consume less, so the position is recovered from
    // next_in.
    size_t available_in = std::min(kBufferSize, it->brotli.size() - input_at);
    const uint8_t* next_in = it->brotli.data() + input_at;
    size_t available_out = kBufferSize;
    uint8_t* next_out = output;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    input_at = static_cast<size_t>(next_in - it->brotli.data());
    // The bytes produced this round are the buffer size minus the space left.
    out.append(reinterpret_cast<const char*>(output), kBufferSize - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
    // The decoder still wants input after all of it was fed, so the stream is incomplete.
    // NEEDS_MORE_OUTPUT simply loops for another chunk.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && input_at >= it->brotli.size()) {
      break;  // truncated stream
    }
  }
  BrotliDecoderDestroyInstance(decoder);
  // A decoding error or incomplete stream answers nothing, as a missing path does.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::vector<std::string> AssetTable::list_script_hashes(std::string_view html_path) const {
  std::vector<std::string> hashes;
  // If several pages share the path, the last one's hashes win; global hashes are appended after
  // them.
  for (const auto& page : assets_->pages) {
    if (page.path == html_path) hashes.assign(page.hashes.begin(), page.hashes.end());
  }
  hashes.insert(hashes.end(), assets_->global_script_hashes.begin(),
                assets_->global_script_hashes.end());
  return hashes;
}

PermissionTable PermissionTable::resolved() {
  PermissionTable table;
  table.window_pattern_ = "main";
  // Splits each list on single spaces: "emit emit_to" under "event" gives "plugin:event|emit" and
  // "plugin:event|emit_to".
  for (const auto& [plugin, commands] : kAllowedByPlugin) {
    size_t at = 0;
    while (at < commands.size()) {
      const size_t end = std::min(commands.find(' ', at), commands.size());
      table.allowed_.push_back("plugin:" + std::string(plugin) + "|" +
                               std::string(commands.substr(at, end - at)));
      // Past the last word this goes beyond the list's size, which ends the loop.
      at = end + 1;
    }
  }
  // Sorted so that check can use binary_search.
  std::sort(table.allowed_.begin(), table.allowed_.end());
  return table;
}

Permission PermissionTable::check(std::string_view window_label, std::string_view command) const {
  // Only the exact window label "main" is allowed anything.
  if (window_label != window_pattern_) return Permission::denied;
  return std::binary_search(allowed_.begin(), allowed_.end(), command) ? Permission::allowed
                                                                       : Permission::denied;
}

AppConfig default_app_config() {
  AppConfig config;
  // The base policy. html_security_policy adds nonces and hashes to script-src and nonces to
  // style-src.
  config.security_policy = {
      "default-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' asset: data:",
      "connect-src ipc: " + std::string(kAppOrigin),
  };
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  return config;
}

AppContext build_app_context(AssetTable assets, std::string default_icon_png) {
  return AppContext{default_app_config(), PackageInfo{}, assets, std::move(default_icon_png),
                    PermissionTable::resolved()};
}

std::string content_security_policy(const AppConfig& config) {
  return join_policy(parse_policy(config.security_policy));
}

std::string normalize_asset_path(std::string_view request_path) {
  std::string_view path = request_path;
  // Only one trailing slash is removed: "/docs/" becomes "/docs".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    // Valid %XX escapes are decoded in a single pass, so "%2541" becomes "%41", not "A". Escapes
    // that are not valid, such as "%zz", are kept as typed.
    if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 &&
        hex_value(path[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  // Decoded bytes need not be UTF-8; invalid sequences become U+FFFD.
  std::string text = utf8_lossy(decoded);
  // One leading slash is dropped. The root request "/" ends up empty and is served as index.html.
  if (text.starts_with('/')) text.erase(0, 1);
  if (text.empty()) text = "index.html";
  return text;
}

std::string asset_content_type(std::string_view path, std::string_view body) {
  // SVG is text without magic bytes, so it is typed by extension before sniffing.
  if (path.ends_with(".svg")) return "image/svg+xml";
  // Magic bytes outrank the extension: a ".txt" holding PNG bytes is typed image/png.
  if (const auto sniffed = sniff_binary(body); !sniffed.empty()) return std::string(sniffed);
  const size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (extension == "html") return "text/html";
  if (extension == "js" || extension == "mjs") return "text/javascript";
  if (extension == "css" || extension == "less" || extension == "sass" || extension == "styl") {
    return "text/css";
  }
  if (extension == "json") return "application/json";
  if (extension == "txt") return "text/plain";
  if (extension == "bin") return "application/octet-stream";
  // Unknown or missing extensions are served as HTML.
  return "text/html";
}

std::string html_security_policy(const AppConfig& config, const AssetTable& assets,
                                 std::string_view html_path, std::string& page,
                                 const NonceSource& nonce) {
  // Script markers are replaced before style markers, and both draw from the same nonce source.
  auto policy = parse_policy(config.security_policy);
  const auto script_nonces = replace_nonces(page, kScriptNonceMarker, nonce);
  extend_directive(policy, "script-src", script_nonces, assets.list_script_hashes(html_path));
  const auto style_nonces = replace_nonces(page, kStyleNonceMarker, nonce);
  extend_directive(policy, "style-src", style_nonces, {});
  return join_policy(policy);
}

std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view request_path,
                                       const NonceSource& nonce) {
  const std::string path = normalize_asset_path(request_path);
  // Tried in order, for example for "about": "/about", "/about.html", "/about/index.html", then
  // "/index.html", which answers any path not otherwise found.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const auto& key : candidates) {
    auto body = context.assets.read_asset(key);
    if (!body) continue;
    ServedAsset served{key, std::move(*body), "", std::nullopt};
    // The type is judged from the requested path, not from the key that matched.
    served.content_type = asset_content_type(path, served.body);
    // Only HTML keys get a policy; their nonce markers are rewritten in the served body itself.
    if (key.ends_with(".html")) {
      served.security_policy =
          html_security_policy(context.config, context.assets, key, served.body, nonce);
    }
    return served;
  }
  return std::nullopt;
}

}  // namespace tolvik
