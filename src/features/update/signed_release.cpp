/*
 * Checks that a signature's trusted comment names exactly the release being offered, so a validly
 * signed but different file cannot be passed off. The comment is scanned as blank-separated
 * name:value words. The version is compared by precedence with both the offered and the running
 * version, while the platform and the file are compared as text.
 */
#include "features/update/signed_release.hpp"

#include <optional>
#include <string>

#include "features/update/version.hpp"

namespace tolvik {
namespace {

// The value of the first "name:value" word; words are separated by blanks or tabs.
std::optional<std::string_view> word_value(std::string_view comment, std::string_view name) {
  while (!comment.empty()) {
    const auto end = comment.find_first_of(" \t");
    const auto word = comment.substr(0, end);
    // "versions:1" does not match "version", because the character after the name must be the
    // colon. "version:" alone matches with an empty value, which parse_semver then refuses. The
    // first match wins.
    if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == ':')
      return word.substr(name.size() + 1);
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace

Status check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                            std::string_view platform, std::string_view running_version) {
  const auto version = word_value(trusted_comment, "version");
  const auto signed_platform = word_value(trusted_comment, "platform");
  const auto parsed = version ? parse_semver(*version) : std::nullopt;
  if (!parsed || !signed_platform)
    return fail("The update's signature does not name its version and platform.");
  const std::string named(*version);
  const auto offered = parse_semver(offered_version);
  // Precedence ignores build metadata, so a signed "0.5.0+x" matches an offered "0.5.0".
  if (!offered || compare_semver(*parsed, *offered) != 0)
    return fail("The update's signature is for version " + named + ", not " +
                std::string(offered_version) + ".");
  if (*signed_platform != platform)
    return fail("The update's signature is for " + std::string(*signed_platform) + ", not " +
                std::string(platform) + ".");
  // Other files of the release are signed alike; only the program's name makes it the program.
  const auto file = word_value(trusted_comment, "file");
  if (!file) return fail("The update's signature does not name its file.");
  // Built from the signed text without a leading v, so "v0.5.0" on linux-x86_64 must name
  // tolvik-0.5.0-linux-x86_64.
  const std::string program = "tolvik-" +
                              std::string(named.starts_with('v') ? named.substr(1) : named) + "-" +
                              std::string(platform);
  if (*file != program)
    return fail("The update's signature is for the file " + std::string(*file) + ", not " +
                program + ".");
  const auto running = parse_semver(running_version);
  // This is checked here against the running version, separately from the manifest's own
  // comparison.
  if (!running || compare_semver(*parsed, *running) <= 0)
    return fail("The update's signature is for version " + named +
                ", which is not newer than the running " + std::string(running_version) + ".");
  return {};
}

}  // namespace tolvik
