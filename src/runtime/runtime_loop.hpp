// The thread "tolvik-runtime": due notices, the data-folder watcher, the snapshot, the tray's
// menu and title, rescheduling and the focus auto-cycle, in passes of at most one second.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/nudges/nudge.hpp"
#include "features/nudges/schedule.hpp"
#include "features/tray/tray_menu.hpp"
#include "records/interface.hpp"
#include "runtime/app.hpp"
#include "runtime/backend.hpp"
#include "store/file_system.hpp"
#include "store/store_env.hpp"

namespace tolvik {

class DataStore;
class IdleSource;

// Desktop notifications. An empty sound name plays none. Showing never waits for the service:
// `done`, when given, hears the outcome later, on any thread. `timely`, when given, is asked
// just before the notice is handed to the service; false drops it, and `done` hears nothing.
class Notifier {
 public:
  using Done = std::function<void(Status)>;
  using Timely = std::function<bool()>;
  virtual ~Notifier() = default;
  virtual void show(const std::string& title, const std::string& body, const std::string& sound,
                    Done done, Timely timely) = 0;
};

// What a folder watcher reports of the folder's direct entries.
struct FolderEvent {
  enum class Kind { change, access, error };
  Kind kind = Kind::change;
  std::vector<std::string> names;  // file names of the entries concerned
  bool overflow = false;           // events were lost: anything may have changed
  std::string error;
};

// Watching lasts as long as this object.
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
};

using FolderCallback = std::function<void(const FolderEvent&)>;
// Starts watching a folder (not its sub-folders); the callback runs on the watcher's thread.
using FolderWatcher =
    std::function<Result<std::unique_ptr<FolderWatch>>(const Path& folder, FolderCallback)>;

// What the runtime thread uses of the desktop, and the radar's seams.
struct RuntimeServices {
  std::shared_ptr<Notifier> notifier;
  FolderWatcher watch_folder;
  // Away detection, on every pass once a snapshot is there.
  std::function<void(const Snapshot&, std::int64_t now_ms)> tick_away;
  // What away detection samples; set up into `tick_away` with the managed away state.
  std::shared_ptr<IdleSource> idle_time;
  RadarNudgeSource radar_nudges;
  NextDeadlineText next_deadline;
  // The clock of the passes; the store's clock when empty.
  NowMs now_ms;
};

// Whether the named file of the watched folder holds what this program's own change request
// wrote there; that request tells the runtime thread itself.
using OwnWriteCheck = std::function<bool(const std::string& name)>;

// Posts Changed for a change to a file the store reads, unless `own` (when given) finds it
// holding this program's own write; the program's own temporary files and other files are not
// looked at.
void on_data_folder_event(const Sender<RuntimeMessage>& sender, const FolderEvent& event,
                          const OwnWriteCheck& own = {});

// The check against what the store's change requests wrote into the folder.
OwnWriteCheck own_write_check(std::shared_ptr<DataStore> store, Path folder);

class RuntimeLoop {
 public:
  RuntimeLoop(App& app, std::shared_ptr<DataStore> store, Sender<RuntimeMessage> sender,
              Receiver<RuntimeMessage> receiver, std::unique_ptr<TrayIcon> tray,
              RuntimeServices services);

  // One pass at this moment, up to the wait.
  void pass(std::int64_t now_ms);
  // Waits for a message up to the timeout and takes every one already queued after it.
  void wait(std::chrono::milliseconds timeout);
  // Passes on the services' clock until the process ends.
  [[noreturn]] void run();

  const std::vector<Nudge>& pending() const { return pending_; }

 private:
  void show_due_notices(std::int64_t now_ms);
  void minute_work(std::int64_t now_ms);
  void follow_data_folder();
  void set_menu(const Snapshot& snapshot, const std::string& today);
  void set_title(const Snapshot& snapshot, std::int64_t now_ms);
  void tray_outcome(const Status& outcome);
  void report(std::string_view context, const std::string& message);
  void clear(std::string_view context);

  App& app_;
  std::shared_ptr<DataStore> store_;
  NowMs clock_;  // the services' clock, else the store's
  Sender<RuntimeMessage> sender_;
  Receiver<RuntimeMessage> receiver_;
  std::unique_ptr<TrayIcon> tray_;
  RuntimeServices services_;

  std::vector<Nudge> pending_;
  std::set<std::string> handled_ids_;
  std::optional<Snapshot> snapshot_;
  std::unique_ptr<FolderWatch> watcher_;
  Path watched_folder_;
  std::optional<std::int64_t> last_minute_;
  bool refresh_ = true;
  // Whether the minute work tells the page: not for a reload whose sender told it already.
  bool announce_ = true;
  bool break_started_ = false;
  // None before the first menu was set: no key, not even the empty one, equals it.
  std::optional<std::string> menu_key_;
  std::string last_title_;
  std::optional<std::int64_t> last_cycle_start_;
  bool tray_issue_ = false;
};

// Starts the thread "tolvik-runtime" running the loop; it is never joined.
Status start_runtime_thread(std::unique_ptr<RuntimeLoop> loop);

}  // namespace tolvik
