// The real file system of this machine, behind the store's FileSystem interface.
#pragma once

#include "store/file_system.hpp"

namespace tolvik {

// One shared instance; it holds no state of its own.
FileSystem& real_file_system();

}  // namespace tolvik
