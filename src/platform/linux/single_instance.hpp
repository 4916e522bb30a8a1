// One running copy per user: the first start owns the application's name on the session bus and
// answers org.freedesktop.Application; a later start asks it to show its window and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tolvik::linux_desktop {

class SingleInstance {
 public:
  // Called on the GUI thread for every later start, with that start's startup id ("" if none).
  using OnActivate = std::function<void(const std::string& startup_id)>;

  // Claims `bus_name`. When another process holds it, asks that one to show itself; `is_first`
  // then answers false. Without a session bus this start runs alone.
  SingleInstance(const std::string& bus_name, OnActivate on_activate);
  ~SingleInstance();

  bool is_first() const;
  // Gives the name up for a successor about to start (a restart); `claim_again` takes it back
  // when that start failed.
  void release();
  void claim_again();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The name of this user's copy: the identifier, followed by a digest of the application's data
// folder when that is not the usual one under the home folder, so that copies with data of their
// own (tests, a second profile) do not meet. Both folders are compared with their links resolved.
std::string instance_bus_name(const std::string& identifier, const std::string& data_directory,
                              const std::string& home);

}  // namespace tolvik::linux_desktop
