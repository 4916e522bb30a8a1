// Loopback test servers in place of Google's and the release host's addresses. Only a build
// configured with TOLVIK_AUTOMATION reads them; the others never point anywhere but the real ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvik {

struct TestServers {
  std::optional<uint16_t> google_port;  // TOLVIK_TEST_GOOGLE_PORT
  std::optional<uint16_t> update_port;  // TOLVIK_TEST_UPDATE_PORT
  std::string update_key;               // TOLVIK_TEST_UPDATE_KEY: the test's public key setting
};

// Compiled into automation builds only.
TestServers test_servers_from_environment();

}  // namespace tolvik
