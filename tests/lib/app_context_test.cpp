/*
 * Tests how embedded assets are served. Request paths are normalised, missing names fall back to
 * HTML pages, and content types come from the requested name or from sniffed bytes. HTML answers
 * carry a content security policy built from the configured directives plus script hashes and
 * nonces. One AppContext is built lazily and shared by all tests, and a fixed nonce makes every
 * expected policy exact. The case-sensitive permission table for the main window is checked too.
 */
#include "lib/app_context.hpp"

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Formats a CSP hash source: the base64 of the SHA-256 digest, quoted and prefixed with sha256-.
// EVP_EncodeBlock ends its output with a NUL, which the std::string construction relies on. Four
// times the largest digest size leaves room for the 44 characters a 32-byte digest needs.
std::string sha256_source(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[4 * EVP_MAX_MD_SIZE];
  EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
}

// Built on first use and kept for the whole run, so every test reads the same asset table.
const AppContext& context() {
  static const AppContext built = build_app_context(AssetTable(embedded_assets()), "");
  return built;
}

// Serving takes a nonce source; a constant makes every nonce in the expected policies and pages
// exactly 42.
uint64_t fixed_nonce() {
  return 42;
}

constexpr std::string_view kConfiguredPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: data:; "
    "connect-src ipc: tolvik://localhost";

TEST(AssetPaths, NormalisesRequestPaths) {
  struct Case {
    const char* name;
    std::string_view request;
    std::string_view expected;
  };
  // Leading slashes go, and a percent escape is decoded only when two hex digits follow. Decoded
  // bytes that are not UTF-8 become U+FFFD (EF BF BD), and an empty or root request means
  // index.html.
  const Case cases[] = {
      {"root", "/", "index.html"},
      {"empty", "", "index.html"},
      {"double slash", "//", "index.html"},
      {"one trailing slash dropped", "/index.html/", "index.html"},
      {"only one trailing slash dropped", "/guide//", "guide/"},
      {"percent escapes", "/%61pp.js", "app.js"},
      {"bad escape kept", "/a%ZZ", "a%ZZ"},
      {"escape at the end kept", "/a%4", "a%4"},
      {"invalid UTF-8 replaced", "/%FFx", "\xEF\xBF\xBDx"},
      {"valid UTF-8 kept", "/caf%C3%A9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_asset_path(c.request), c.expected);
  }
}

TEST(AssetPaths, ServesWithFallbacksAndContentTypes) {
  struct Case {
    const char* name;
    std::string_view request;
    std::string_view key;
    std::string_view content_type;
    bool policy;
  };
  // Only answers served from an HTML page carry a policy. The key is the asset actually read, so
  // /settings and /App.js both read /index.html.
  const Case cases[] = {
      {"root is the index page", "/", "/index.html", "text/html", true},
      {"unknown path shows the interface", "/settings", "/index.html", "text/html", true},
      {"html suffix is tried", "/index", "/index.html", "text/html", true},
      {"trailing slash", "/index.html/", "/index.html", "text/html", true},
      {"folder index", "/guide", "/guide/index.html", "text/html", true},
      {"script without policy", "/app.js", "/app.js", "text/javascript", false},
      {"style sheet", "/style.css", "/style.css", "text/css", false},
      {"json", "/data.json", "/data.json", "application/json", false},
      {"escaped script name", "/%61pp.js", "/app.js", "text/javascript", false},
      // The type follows the requested name even when the index page answers.
      {"letter case differs", "/App.js", "/index.html", "text/javascript", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto served = serve_asset(context(), c.request, fixed_nonce);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.content_type);
    EXPECT_EQ(served->security_policy.has_value(), c.policy);
    // The body must equal what read_asset gives for that key, whichever request reached it.
    EXPECT_EQ(served->body, *context().assets.read_asset(c.key));
  }
}

TEST(AssetPaths, ContentTypeSniffsBinaryBeforeTheExtension) {
  struct Case {
    const char* name;
    std::string_view path;
    std::string_view body;
    std::string_view expected;
  };
  // The eight-byte PNG signature plus four filler bytes, with the length given so the view is
  // exactly 12 bytes.
  const std::string_view png("\x89PNG\r\n\x1a\n....", 12);
  // An svg extension wins over PNG bytes, but PNG bytes win over a text extension. Unknown or
  // missing extensions fall back to text/html.
  const Case cases[] = {
      {"svg by name even with png bytes", "icon.svg", png, "image/svg+xml"},
      {"png bytes under a text name", "notes.txt", png, "image/png"},
      {"plain text by extension", "notes.txt", "hello", "text/plain"},
      {"module script", "chunk.mjs", "export {}", "text/javascript"},
      {"less is a style sheet", "a.less", "a{}", "text/css"},
      {"bin", "blob.bin", "abc", "application/octet-stream"},
      {"unknown extension", "font.xyz", "abc", "text/html"},
      {"no extension", "README", "abc", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asset_content_type(c.path, c.body), c.expected);
  }
}

TEST(AssetTable, DecodesEveryEntryAndMissesUnknownKeys) {
  const auto& assets = context().assets;
  // Asserted first, so the loop below cannot pass by checking nothing.
  ASSERT_FALSE(assets.iterate_assets().empty());
  for (const auto& entry : assets.iterate_assets()) {
    SCOPED_TRACE(std::string(entry.path));
    EXPECT_TRUE(assets.read_asset(entry.path).has_value());
  }
  EXPECT_EQ(*assets.read_asset("/app.js"), *assets.read_asset("/copy.js"));
  EXPECT_FALSE(assets.read_asset("/missing.js").has_value());
  EXPECT_FALSE(assets.read_asset("app.js").has_value()) << "keys carry their leading slash";

  // Identical files share one stream.
  const auto entries = assets.iterate_assets();
  const auto find = [&](std::string_view path) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const EmbeddedAsset& e) { return e.path == path; });
  };
  // Comparing data pointers rather than bytes proves the two entries share storage, which equal
  // contents alone would not.
  EXPECT_EQ(find("/app.js")->brotli.data(), find("/copy.js")->brotli.data());
}

TEST(SecurityPolicy, ConfiguredDirectivesInOrder) {
  EXPECT_EQ(content_security_policy(default_app_config()), kConfiguredPolicy);
}

TEST(SecurityPolicy, IndexPageAllowsItsInlineScriptAndEveryScriptFile) {
  const auto& assets = context().assets;
  // The index page's inline script, hashed from its exact text; any change to that script breaks
  // this expectation.
  const std::string inline_hash =
      sha256_source("document.documentElement.dataset.inline = \"ran\";");
  const std::string script_hash = sha256_source(*assets.read_asset("/app.js"));
  // copy.js has the same bytes as app.js: both hashes are kept.
  const std::string expected = std::string(kConfiguredPolicy) + "; script-src 'self' " +
                               inline_hash + " " + script_hash + " " + script_hash;
  const auto served = serve_asset(context(), "/", fixed_nonce);
  ASSERT_TRUE(served && served->security_policy);
  EXPECT_EQ(*served->security_policy, expected);
}

TEST(SecurityPolicy, NonceMarkersAreReplacedAndAllowed) {
  int counter = 7;
  // The counter starts at 7 and rises with each nonce, so the first nonce drawn is 7. /404
  // resolves to /404.html through the .html fallback.
  const auto served = serve_asset(context(), "/404", [&] { return uint64_t(counter++); });
  ASSERT_TRUE(served && served->security_policy);
  EXPECT_EQ(served->key, "/404.html");
  EXPECT_NE(served->body.find("nonce=\"7\""), std::string::npos);
  EXPECT_EQ(served->body.find(kStyleNonceMarker), std::string::npos);
  const std::string& policy = *served->security_policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-7'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("; script-src 'self' 'sha256-"), std::string::npos) << policy;
}

TEST(SecurityPolicy, ExistingScriptDirectiveGainsSelfOnce) {
  AppConfig config = default_app_config();
  // The configured list already has a script-src with 'self'. That directive is extended with the
  // nonce and hashes rather than repeated.
  config.security_policy.push_back("script-src 'self' 'wasm-unsafe-eval'");
  std::string page = "<script nonce=\"__TOLVIK_SCRIPT_NONCE__\"></script>";
  // The page is rewritten in place: its nonce marker becomes 42, as the last expectation checks.
  const std::string policy =
      html_security_policy(config, context().assets, "/none.html", page, fixed_nonce);
  const std::string script_hash = sha256_source(*context().assets.read_asset("/app.js"));
  EXPECT_EQ(policy, std::string(kConfiguredPolicy) +
                        "; script-src 'self' 'wasm-unsafe-eval' "
                        "'nonce-42' " +
                        script_hash + " " + script_hash);
  EXPECT_EQ(page, "<script nonce=\"42\"></script>");
}

TEST(Permissions, AllowsExactlyTheListedCommandsForTheMainWindow) {
  struct Case {
    const char* name;
    std::string_view label;
    std::string_view command;
    Permission expected;
  };
  const Case cases[] = {
      {"window query", "main", "plugin:window|inner_size", Permission::allowed},
      {"window size setter", "main", "plugin:window|set_size", Permission::denied},
      {"window hide", "main", "plugin:window|hide", Permission::denied},
      {"notification", "main", "plugin:notification|notify", Permission::denied},
      {"autostart", "main", "plugin:autostart|enable", Permission::denied},
      {"global shortcut", "main", "plugin:global-shortcut|register", Permission::denied},
      {"process exit", "main", "plugin:process|exit", Permission::denied},
      {"process restart", "main", "plugin:process|restart", Permission::allowed},
      {"updater check", "main", "plugin:updater|check", Permission::allowed},
      {"updater install alone", "main", "plugin:updater|install", Permission::denied},
      {"event listen", "main", "plugin:event|listen", Permission::allowed},
      {"resources close", "main", "plugin:resources|close", Permission::allowed},
      {"other window", "settings", "plugin:event|listen", Permission::denied},
      {"label case", "Main", "plugin:event|listen", Permission::denied},
      {"command case", "main", "plugin:event|Listen", Permission::denied},
  };
  // check compares label and command exactly, so letter case in either is refused, as is another
  // window's label.
  const auto table = PermissionTable::resolved();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.check(c.label, c.command), c.expected);
  }
  // Guards the size of the whole allow list, so adding or removing a grant means updating this
  // count.
  EXPECT_EQ(table.allowed_commands().size(), 95u);
}

}  // namespace
}  // namespace tolvik
