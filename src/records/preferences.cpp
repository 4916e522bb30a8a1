/*
 * The folder check comes first and returns at once, so validate_features, which may change the
 * switches in place, runs only on an acceptable folder.
 */
#include "records/preferences.hpp"

#include "records/validate.hpp"

namespace tolvik {

Status validate_preferences(Preferences& preferences) {
  const std::string& folder = preferences.data_folder;
  if (Status s =
          ensure(!folder.empty() && folder.find('\0') == std::string::npos, "Choose a data folder");
      !s)
    return s;
  return validate_features(preferences.features);
}

}  // namespace tolvik
