// The real file system of this machine, behind the store's FileSystem interface.
#pragma once

#include "store/file_system.hpp"
#include "store/store_env.hpp"

namespace tolvik {

// One shared instance; it holds no state of its own.
FileSystem& real_file_system();

// This machine's disk, time zone and clock: what the program opens its store with.
StoreEnv system_store_env();

}  // namespace tolvik
