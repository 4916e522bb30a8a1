// The setup step: opens the data store and builds the managed Backend.
#pragma once

#include <memory>

#include "lib/traced_file_system.hpp"
#include "records/result.hpp"
#include "runtime/app.hpp"
#include "runtime/backend.hpp"
#include "store/store_env.hpp"

namespace tolvik {

// Opens the store on the per-application data directory and registers the Backend.
Status setup_app(App& app);

// For an exit that cannot wait for the store's writes in flight: removes their temporary files.
void remove_unfinished_writes(App& app);

// Opens the store on the per-application data directory; `env` works through `traced`, which
// must outlive the store. A failure names the file or folder it concerns.
Result<std::shared_ptr<DataStore>> open_app_store(const Path& directory, StoreEnv env,
                                                  TracedFileSystem& traced);

// Builds the Backend around an opened store: tray icon, runtime channel. The stored desktop
// preferences are applied after it (apply_os_preferences_at_start).
Result<Backend> build_backend(App& app, std::shared_ptr<DataStore> store);

}  // namespace tolvik
