// The application context: configuration, embedded assets with their serving rules, permissions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/embedded_assets.hpp"

namespace tolvik {

struct WindowConfig {
  std::string label = "main";
  std::string start_page = "index.html";
  std::string title = "Tolvik";
  int width = 1200;
  int height = 840;
  int min_width = 760;
  int min_height = 560;
};

struct AppConfig {
  std::string product_name = "Tolvik";
  std::string version = "0.4.0";
  std::string identifier = "app.tolvik.desktop";
  WindowConfig main_window;
  // The configured policy, one directive per entry, in order.
  std::vector<std::string> security_policy;
  std::string dev_url = "http://127.0.0.1:3000/";
  std::string frontend_dist = "../out";
  std::vector<std::string> bundle_icons;
  std::string plugin_settings_json;  // {"updater": {...}}
};

struct PackageInfo {
  std::string name = "Tolvik";
  int major = 0, minor = 4, patch = 0;
  std::string authors;
  std::string description;
  std::string crate_name = "tolvik";
};

// The page's origin and the scheme that serves it.
inline constexpr std::string_view kAppScheme = "tolvik";
inline constexpr std::string_view kAppOrigin = "tolvik://localhost";

// Markers a page may carry in place of a per-response nonce.
inline constexpr std::string_view kScriptNonceMarker = "__TOLVIK_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceMarker = "__TOLVIK_STYLE_NONCE__";

class AssetTable {
 public:
  explicit AssetTable(const EmbeddedAssets& assets) : assets_(&assets) {}

  // The decoded bytes of an exact, case-sensitive key ("/index.html"); nothing when absent or
  // when the stream does not decode.
  std::optional<std::string> read_asset(std::string_view path) const;
  std::span<const EmbeddedAsset> iterate_assets() const { return assets_->entries; }
  // The page's inline-script hashes followed by every script file's hash.
  std::vector<std::string> list_script_hashes(std::string_view html_path) const;
  std::string_view source() const { return assets_->source; }

 private:
  const EmbeddedAssets* assets_;
};

enum class Permission { allowed, denied };

// Which framework commands ("plugin:{plugin}|{command}") the page may call, per window label.
class PermissionTable {
 public:
  Permission check(std::string_view window_label, std::string_view command) const;
  const std::vector<std::string>& allowed_commands() const { return allowed_; }

  static PermissionTable resolved();

 private:
  std::vector<std::string> allowed_;  // sorted
  std::string window_pattern_;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  AssetTable assets;
  std::string default_icon_png;  // empty when the icon is not available
  PermissionTable permissions;
};

AppConfig default_app_config();
AppContext build_app_context(AssetTable assets, std::string default_icon_png);

// The configured policy as one header value: the directives joined by "; ".
std::string content_security_policy(const AppConfig& config);

// Steps of serving a request path: drop one trailing "/", percent-decode (invalid UTF-8
// becomes U+FFFD), drop one leading "/", empty means "index.html".
std::string normalize_asset_path(std::string_view request_path);

// The content type of a served file, from the requested path and the bytes.
std::string asset_content_type(std::string_view path, std::string_view body);

struct ServedAsset {
  std::string key;  // the table key that was found
  std::string body;
  std::string content_type;
  std::optional<std::string> security_policy;  // only for HTML pages
};

using NonceSource = std::function<uint64_t()>;

// The whole answer to a request for an embedded asset, fallbacks and policy included.
std::optional<ServedAsset> serve_asset(const AppContext& context, std::string_view request_path,
                                       const NonceSource& nonce);

// The policy of one HTML page. Replaces the page's nonce markers in `page` with fresh numbers.
std::string html_security_policy(const AppConfig& config, const AssetTable& assets,
                                 std::string_view html_path, std::string& page,
                                 const NonceSource& nonce);

}  // namespace tolvik
