// The page build as compiled into the program: Brotli streams by URL path and script hashes.
#pragma once

#include <span>
#include <string_view>

namespace tolvik {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html": leading "/", forward slashes
  std::span<const unsigned char> brotli;
};

// The source expressions of one HTML page's inline scripts.
struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssets {
  std::span<const EmbeddedAsset> entries;                  // sorted by path, byte order
  std::span<const std::string_view> global_script_hashes;  // ascending
  std::span<const PageScriptHashes> pages;
  std::string_view source;  // which folder was embedded
};

// Defined by the generated files linked into the program (or a test).
const EmbeddedAssets& embedded_assets();
const EmbeddedAssets& embedded_icons();  // "/tolvik.png"

}  // namespace tolvik
