// The release manifest ("latest.json"): the newest release and, per platform, its package.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace tolvik {

// The texts below are the ones the page sorts its messages by; keep their key phrases.
inline constexpr std::string_view kNoValidManifest =
    "Could not fetch a valid release JSON from the remote";

struct AvailableUpdate {
  std::string version;
  std::string notes;                // "" when the manifest has none
  std::optional<std::string> date;  // the manifest's "pub_date", as written
  std::string url;                  // the package's address
  std::string signature;            // the minisign signature file's text; "" when absent
};

// The update the manifest offers for `platform` ("linux-x86_64"), or none when its version is
// not newer than `running_version`.
Result<std::optional<AvailableUpdate>> read_update_manifest(std::string_view text,
                                                            std::string_view platform,
                                                            std::string_view running_version);

// Only HTTPS addresses; plain http to 127.0.0.1 as well when `allow_loopback` (test builds).
Status check_update_address(std::string_view url, bool allow_loopback);

}  // namespace tolvik
