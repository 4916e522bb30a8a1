/*
 * Reads the test servers' ports and update key from environment variables; each unset variable
 * leaves its field empty.
 */
#include "lib/test_servers.hpp"

#include <cstdlib>

namespace tolvik {
namespace {

std::optional<uint16_t> port_from(const char* name) {
  const char* text = std::getenv(name);
  if (!text) return std::nullopt;
  const long number = std::strtol(text, nullptr, 10);
  // Text without leading digits reads as 0 and is dropped; "8080x" still reads as 8080.
  if (number <= 0 || number >= 65536) return std::nullopt;
  return static_cast<uint16_t>(number);
}

}  // namespace

TestServers test_servers_from_environment() {
  TestServers servers;
  servers.google_port = port_from("TOLVIK_TEST_GOOGLE_PORT");
  servers.update_port = port_from("TOLVIK_TEST_UPDATE_PORT");
  if (const char* key = std::getenv("TOLVIK_TEST_UPDATE_KEY")) servers.update_key = key;
  return servers;
}

}  // namespace tolvik
