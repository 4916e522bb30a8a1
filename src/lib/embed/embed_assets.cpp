// Build-time tool: compresses a page build folder into generated C++ (Brotli streams, script
// hashes).
//   tolvik_embed <folder> <output.cpp> <label> [function name, default embedded_assets]
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The smallest window that holds the whole file: the decoder allocates a ring buffer of the
// window's size on every request, and a 4 MiB one costs more than the decoding itself.
int window_bits(size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

std::string brotli(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits(data.size()), BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// The source expression of a content security policy for these bytes.
std::string sha256_source(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[4 * EVP_MAX_MD_SIZE];
  EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The bodies of the script elements without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string folded = lower(html);
  size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const size_t tag_end = folded.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::string tag = folded.substr(at, tag_end - at);
    const size_t close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    const bool external = tag.find(" src=") != std::string::npos ||
                          tag.find("\tsrc=") != std::string::npos ||
                          tag.find("\nsrc=") != std::string::npos;
    if (!external) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close + 1;
  }
  return scripts;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool is_script(const std::string& path) {
  return path.ends_with(".js") || path.ends_with(".mjs");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: tolvik_embed <folder> <output.cpp> <label> [function]\n";
    return 2;
  }
  const std::string function = argc == 5 ? argv[4] : "embedded_assets";
  const fs::path root = argv[1];
  std::map<std::string, fs::path> files;  // URL path -> file, in byte order
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files["/" + fs::relative(entry.path(), root).generic_string()] = entry.path();
  }

  std::vector<std::string> streams;              // distinct compressed streams
  std::map<std::string, size_t> stream_of_body;  // identical files share one stream
  std::vector<std::pair<std::string, size_t>> entries;
  std::vector<std::string> global_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;
  for (const auto& [path, file] : files) {
    const std::string body = read_file(file);
    auto [it, added] = stream_of_body.emplace(body, streams.size());
    if (added) streams.push_back(brotli(body));
    entries.emplace_back(path, it->second);
    if (is_script(path)) global_hashes.push_back(sha256_source(body));
    if (path.ends_with(".html")) {
      std::vector<std::string> hashes;
      for (const auto& script : inline_scripts(body)) hashes.push_back(sha256_source(script));
      if (!hashes.empty()) page_hashes.emplace_back(path, std::move(hashes));
    }
  }
  std::sort(global_hashes.begin(), global_hashes.end());

  std::ostringstream out;
  out << "// Generated by tolvik_embed from " << argv[3] << "; do not edit.\n"
      << "#include \"lib/embedded_assets.hpp\"\n\nnamespace tolvik {\nnamespace {\n\n";
  for (size_t i = 0; i < streams.size(); ++i) {
    out << "const unsigned char kStream" << i << "[] = {";
    for (size_t j = 0; j < streams[i].size(); ++j) {
      if (j % 24 == 0) out << "\n ";
      out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(streams[i][j])) << ',';
    }
    out << "\n};\n";
  }
  out << "\nconst EmbeddedAsset kEntries[] = {\n";
  for (const auto& [path, stream] : entries) {
    out << "    {" << quoted(path) << ", {kStream" << stream << ", sizeof kStream" << stream
        << "}},\n";
  }
  out << "};\n\nconst std::string_view kGlobalScriptHashes[] = {\n";
  for (const auto& hash : global_hashes) out << "    " << quoted(hash) << ",\n";
  out << "    \"\"};\n\n";
  for (size_t i = 0; i < page_hashes.size(); ++i) {
    out << "const std::string_view kPageHashes" << i << "[] = {\n";
    for (const auto& hash : page_hashes[i].second) out << "    " << quoted(hash) << ",\n";
    out << "};\n";
  }
  out << "const PageScriptHashes kPages[] = {\n";
  for (size_t i = 0; i < page_hashes.size(); ++i) {
    out << "    {" << quoted(page_hashes[i].first) << ", kPageHashes" << i << "},\n";
  }
  out << "    {\"\", {}}};\n\n}  // namespace\n\n"
      << "const EmbeddedAssets& " << function << "() {\n"
      << "  static const EmbeddedAssets assets{\n"
      << "      kEntries,\n"
      << "      std::span(kGlobalScriptHashes, " << global_hashes.size() << "),\n"
      << "      std::span(kPages, " << page_hashes.size() << "),\n"
      << "      " << quoted(argv[3]) << "};\n"
      << "  return assets;\n}\n\n}  // namespace tolvik\n";

  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  return file ? 0 : 1;
}
