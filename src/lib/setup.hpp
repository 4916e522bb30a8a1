// The setup step: opens the data store and builds the managed Backend.
#pragma once

#include <memory>

#include "records/result.hpp"
#include "runtime/app.hpp"
#include "runtime/backend.hpp"

namespace tolvik {

// Opens the store on the per-application data directory and registers the Backend.
Status setup_app(App& app);

// Builds the Backend around an opened store: tray icon, runtime channel, desktop preferences.
Result<Backend> build_backend(App& app, std::shared_ptr<DataStore> store);

}  // namespace tolvik
