// Saving new app-local preferences: checked under the store's lock, the snapshot they give
// built first, the file written, and only then taken over by the store.
#pragma once

#include "records/interface.hpp"
#include "records/preferences.hpp"
#include "records/result.hpp"
#include "store/data_store.hpp"

namespace tolvik {

Result<Snapshot> save_preferences(DataStore& store, const Preferences& preferences);

}  // namespace tolvik
