// The secret store on the desktop's Secret Service (libsecret), in its default collection.
#pragma once

#include <memory>

#include "features/google/google_platform.hpp"

namespace tolvik {

// Entries carry the target and user names as attributes; nothing is ever kept elsewhere.
std::unique_ptr<SecretStore> make_secret_service_store();

}  // namespace tolvik
