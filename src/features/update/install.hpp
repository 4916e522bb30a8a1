// Installing a downloaded program file over the running one, only after its signature holds.
#pragma once

#include <string>

#include "features/update/minisign.hpp"
#include "records/result.hpp"
#include "store/file_system.hpp"

namespace tolvik {

// Verifies `package` against `key` and `signature_file`; only then writes it beside
// `executable` (same permission bits), flushes it and renames it over the executable. Nothing
// is changed on any failure; a target the user may not replace is named in the error.
Status install_package(FileSystem& fs, const Path& executable, const MinisignPublicKey& key,
                       const std::string& signature_file, const std::string& package);

}  // namespace tolvik
