// StoreFixture: a store opened in a test home, on a file system that fails on demand, with a
// clock the test sets.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/posix/app_dirs.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "store/data_store.hpp"
#include "support/faulty_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik::testing {

// 2026-11-02 10:00:00 UTC, 11:00 in the fixture's zone.
inline constexpr std::int64_t kFixtureNow = 1'793'613'600'000;

struct StoreFixture {
  TestHome home;
  Path app_dir = *app_data_directory();
  Path private_folder = app_dir / ".dev-data";
  Path preferences_file = app_dir / "preferences.json";
  FaultyFileSystem fs{real_file_system()};
  std::unique_ptr<LocalZone> zone = fixed_zone(std::chrono::hours(1));
  std::int64_t now = kFixtureNow;

  StoreEnv env() {
    return {fs, *zone, [this] { return now; }};
  }
  // As another program, or the same one through another file system, opens it.
  Result<std::shared_ptr<DataStore>> open_through(FileSystem& other) {
    return open_store(private_folder, preferences_file, {other, *zone, [this] { return now; }});
  }
  Result<std::shared_ptr<DataStore>> open(bool with_preferences_file = true) {
    return open_store(private_folder,
                      with_preferences_file ? std::optional<Path>(preferences_file) : std::nullopt,
                      env());
  }
};

}  // namespace tolvik::testing
