// Opening an address in the user's browser with xdg-open.
#pragma once

#include <memory>

#include "features/google/google_platform.hpp"

namespace tolvik {

std::unique_ptr<BrowserOpener> make_xdg_browser_opener();

}  // namespace tolvik
