#include "platform/posix/app_dirs.hpp"

#include <cstdlib>
#include <string>

namespace tolvik {

Result<Path> app_data_directory() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // A relative value is to be ignored, as if unset.
  if (data_home != nullptr && Path(data_home).is_absolute()) {
    return Path(data_home) / std::string(kAppIdentifier);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("HOME is not set");
  return Path(home) / ".local" / "share" / std::string(kAppIdentifier);
}

}  // namespace tolvik
