// Release versions: semantic version texts and their precedence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {

struct SemVer {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// "1.2.3", "v1.2.3", "1.2.3-beta.1+build.5"; none when the text is no semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: below zero, zero or above zero; build metadata is ignored.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace tolvik
