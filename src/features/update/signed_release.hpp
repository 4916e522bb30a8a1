// The release a package's signature names: its trusted comment carries the file, the version and
// the platform ("file:tolvik-0.5.0-linux-x86_64 version:0.5.0 platform:linux-x86_64"), so that a
// manifest can offer neither an older signed program nor another signed file.
#pragma once

#include <string_view>

#include "records/result.hpp"

namespace tolvik {

// Refuses a signed release that is not the offered version, not for `platform`, not the program's
// file of that version and platform, or not newer than the running version.
Status check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                            std::string_view platform, std::string_view running_version);

}  // namespace tolvik
