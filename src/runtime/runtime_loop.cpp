/*
 * Runs the runtime thread. Each pass of RuntimeLoop shows the due notices from pending_, does the
 * minute work when the minute turns or a refresh was asked for, ticks away detection and sets the
 * tray title, then waits up to a second on the channel. The folder watcher's callback, the
 * notifier's outcomes and other senders post to that channel; wait turns the messages into the
 * refresh_ and announce_ flags the next pass reads. The minute work loads the snapshot, plans
 * pending_ again from timer, bedtime and scheduled notices, and starts auto-cycle breaks;
 * handled_ids_ keeps any notice id from showing twice.
 */
#include "runtime/runtime_loop.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "focus/auto_cycle.hpp"
#include "runtime/notices.hpp"
#include "store/data_store.hpp"
#include "store/local_clock.hpp"
#include "store/scan.hpp"

namespace tolvik {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;
// Most notices may be at most two minutes late.
constexpr std::int64_t kLateLimitMs = 120'000;
// Radar notices may be up to two hours late.
constexpr std::int64_t kRadarLateLimitMs = 7'200'000;

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool is_relevant_name(std::string_view name) {
  // Names starting ".tolvik-" are the program's own temporary files.
  if (name.size() >= 8 && name.starts_with(".tolvik-")) return false;
  if (name.size() < 5) return false;
  // Only names ending in ".json" or ".icloud" count.
  return ends_with(name, ".json") || (name.size() >= 7 && ends_with(name, ".icloud"));
}

bool due(const Nudge& notice, std::int64_t now_ms) {
  // A notice due exactly now is due.
  return notice.at <= now_ms;
}

// How late a notice may still be shown: later (the computer slept, the folder could not be read
// when it fell due, the notification service was slow to take it) it would only mislead.
bool too_late(const std::string& feature, std::int64_t at, std::int64_t now_ms) {
  const std::int64_t limit = feature == kRadarKey ? kRadarLateLimitMs : kLateLimitMs;
  // A notice at 0 is still shown at now 120,000 (120,000 is not over the limit) and is too late
  // from 120,001.
  return now_ms - at > limit;
}

bool too_late(const Nudge& notice, std::int64_t now_ms) {
  return too_late(notice.feature, notice.at, now_ms);
}

// Notices that say something of the data, which a damaged file would make wrong.
bool held_back_by_data_problems(const Nudge& notice) {
  // Timer-phase and bedtime notices are told by their source, check-ins and streak-saver ones by
  // their feature key.
  return std::holds_alternative<NudgeSource::FocusTimer>(notice.source.value) ||
         std::holds_alternative<NudgeSource::Bedtime>(notice.source.value) ||
         notice.feature == kCheckInsKey || notice.feature == kStreakSaverKey;
}

}  // namespace

void on_data_folder_event(const Sender<RuntimeMessage>& sender, const FolderEvent& event,
                          const OwnWriteCheck& own) {
  switch (event.kind) {
    // wait reports the watcher error and asks for a refresh.
    case FolderEvent::Kind::error:
      (void)sender.send({RuntimeMessage::Kind::watcher_error, event.error});
      return;
    // Access changes no data.
    case FolderEvent::Kind::access:
      return;
    case FolderEvent::Kind::change:
      // An overflow posts Changed whatever the names; otherwise one relevant name not holding an
      // own write is enough, and with no check every relevant name counts.
      if (event.overflow ||
          std::any_of(event.names.begin(), event.names.end(), [&](const std::string& name) {
            return is_relevant_name(name) && !(own && own(name));
          })) {
        (void)sender.send(RuntimeMessage::changed());
      }
      return;
  }
}

OwnWriteCheck own_write_check(std::shared_ptr<DataStore> store, Path folder) {
  return [store = std::move(store), folder = std::move(folder)](const std::string& name) {
    // The store is captured shared, so the check still has it when the watcher's thread calls it.
    return store->own_writes().holds(store->env().fs, folder / name);
  };
}

RuntimeLoop::RuntimeLoop(App& app, std::shared_ptr<DataStore> store, Sender<RuntimeMessage> sender,
                         Receiver<RuntimeMessage> receiver, std::unique_ptr<TrayIcon> tray,
                         RuntimeServices services)
    : app_(app),
      store_(std::move(store)),
      sender_(std::move(sender)),
      receiver_(std::move(receiver)),
      tray_(std::move(tray)),
      services_(std::move(services)) {
  // An empty services clock falls back to the store's clock.
  clock_ = services_.now_ms ? services_.now_ms : store_->env().now_ms;
}

void RuntimeLoop::pass(std::int64_t now_ms) {
  if (snapshot_ && snapshot_->focus.state) {
    const TimerState& timer = *snapshot_->focus.state;
    const Features& features = snapshot_->preferences.features;
    // A focus timer past its end under auto-cycle asks one refresh and announcement per timer
    // start: later passes see the same start in last_cycle_start_ and ask nothing.
    if (timer.type == "focus" && features.focus && features.auto_cycle.enabled &&
        now_ms >= timer.end) {
      if (last_cycle_start_ != timer.start) refresh_ = announce_ = true;
      last_cycle_start_ = timer.start;
    }
  }

  // Due notices come from pending_, as planned by an earlier minute work.
  show_due_notices(now_ms);

  const std::int64_t minute = now_ms / kMinuteMs;
  // Reset so only this pass's minute work can set it; wait reads it afterwards.
  break_started_ = false;
  // last_minute_ starts empty, so the first pass always does the minute work; now 119,999 is
  // minute 1 and 120,000 minute 2.
  if (minute != last_minute_ || refresh_) minute_work(now_ms);

  if (snapshot_) {
    // Away detection runs only once a snapshot has loaded.
    if (services_.tick_away) services_.tick_away(*snapshot_, now_ms);
    set_title(*snapshot_, now_ms);
  }
  last_minute_ = minute;
}

void RuntimeLoop::wait(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  // A notification's outcome asks for no work: the wait goes on after it.
  bool woken = false;
  bool announce = false;
  for (;;) {
    // After the first message the wait is zero, so receive_for only takes messages already queued;
    // before it, the time left to the deadline, never below zero.
    const auto left =
        woken ? std::chrono::milliseconds(0)
              : std::max(
                    std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    const auto message = receiver_.receive_for(left);
    // No message in time, or the queue drained: the wait ends.
    if (!message) break;
    switch (message->kind) {
      case RuntimeMessage::Kind::watcher_error:
        report("watcher", message->text);
        woken = announce = true;
        break;
      case RuntimeMessage::Kind::changed:
        woken = announce = true;
        break;
      // A reload refreshes without announcing.
      case RuntimeMessage::Kind::reload:
        woken = true;
        break;
      case RuntimeMessage::Kind::notice_shown:
        clear("notifications");
        break;
      case RuntimeMessage::Kind::notice_failed:
        report("notifications", message->text);
        break;
    }
  }
  // A break started by the minute work asks for another refresh and announcement, so the next pass
  // shows it.
  refresh_ = woken || break_started_;
  announce_ = announce || break_started_;
}

void RuntimeLoop::run() {
  for (;;) {
    pass(clock_());
    wait(std::chrono::seconds(1));
  }
}

void RuntimeLoop::show_due_notices(std::int64_t now_ms) {
  // Kept after a failed folder read, a notice past its limit can never be shown.
  std::erase_if(pending_, [&](const Nudge& notice) { return too_late(notice, now_ms); });
  // Nothing due: no folder read this pass.
  if (std::none_of(pending_.begin(), pending_.end(),
                   [&](const Nudge& notice) { return due(notice, now_ms); })) {
    return;
  }
  const Result<Snapshot> folder = load_folder(*store_);
  if (!folder) {
    // A folder that cannot be read is a data problem too: what one holds back is dropped as it
    // falls due. The others wait for the next pass, where the lateness limits still apply.
    std::erase_if(pending_, [&](const Nudge& notice) {
      return due(notice, now_ms) && held_back_by_data_problems(notice);
    });
    return;
  }

  const LocalZone& zone = store_->env().zone;
  const auto stands = [&](const Nudge& notice) {
    // Before any snapshot has loaded no notice stands; bedtime checks need the snapshot the notice
    // was planned from.
    if (!snapshot_) return false;
    if (std::holds_alternative<NudgeSource::FocusTimer>(notice.source.value)) {
      return is_timer_phase_notice_valid(notice, *folder);
    }
    if (std::holds_alternative<NudgeSource::Bedtime>(notice.source.value)) {
      return is_bedtime_notice_valid(notice, *folder, *snapshot_, now_ms, zone);
    }
    // Other notices are held back by data problems only when they speak of the data, then asked
    // whether they are still due.
    if (held_back_by_data_problems(notice) && has_data_problem(*folder)) return false;
    return is_nudge_still_due(notice, *folder, zone, services_.radar_nudges);
  };

  for (const Nudge& notice : pending_) {
    if (!due(notice, now_ms)) continue;
    // Any due notice, shown or not, makes the minute work later in this same pass plan again and
    // tell the page.
    refresh_ = announce_ = true;
    if (!stands(notice)) continue;
    // An id already handled is never shown again, even when planning brings it back.
    if (!handled_ids_.insert(notice.id).second) continue;

    std::string body = notice.body;
    // A timer notice under auto-cycle starts the break now from a fresh snapshot; a break of 5
    // minutes makes the body "Break started · 5 min", and no break started leaves the body
    // unchanged.
    if (notice.id.starts_with("timer:") &&
        feature_enabled(folder->preferences.features, "autoCycle")) {
      const Result<Snapshot> current = load_snapshot(*store_);
      const auto started = current ? start_auto_cycle_break(*store_, *current, now_ms)
                                   : Result<std::optional<std::uint32_t>>(current.failure());
      if (!started) {
        report("auto-cycle", started.error());
      } else {
        if (*started) body = "Break started · " + std::to_string(**started) + " min";
        clear("auto-cycle");
      }
    }

    const auto* source = notice.source.feature();
    // An hourly chime whose detail is "sound" plays "Glass"; every other notice plays none.
    const bool chime_sound =
        notice.feature == kHourlyChimeKey && source && source->detail == "sound";
    // The id is already in handled_ids_, so the notice is not tried again.
    if (!services_.notifier) {
      report("notifications", "No notification service");
      continue;
    }
    services_.notifier->show(
        notice.title, body, chime_sound ? "Glass" : "",
        [sender = sender_](const Status& shown) {
          (void)sender.send(RuntimeMessage::notice_outcome(shown));
        },
        [clock = clock_, feature = notice.feature, at = notice.at] {
          // Asked when handed to the service, so a notice held up past its limit is dropped.
          return !too_late(feature, at, clock());
        });
  }
  // Every due notice leaves pending_, shown or not; only a failed folder read keeps some.
  std::erase_if(pending_, [&](const Nudge& notice) { return due(notice, now_ms); });
}

void RuntimeLoop::minute_work(std::int64_t now_ms) {
  // The watcher follows the data folder before the snapshot is read from it.
  follow_data_folder();
  Result<Snapshot> loaded = load_snapshot(*store_);
  if (!loaded) {
    report("snapshot", loaded.error());
  } else {
    clear("snapshot");
    const LocalZone& zone = store_->env().zone;
    set_menu(*loaded, format_local_date(zone, now_ms));

    std::vector<Nudge> planned;
    if (auto timer = build_timer_phase_notice(*loaded, now_ms))
      planned.push_back(std::move(*timer));
    for (Nudge& notice : build_bedtime_notices(*loaded, now_ms, zone)) {
      planned.push_back(std::move(notice));
    }
    for (Nudge& notice : collect_due_nudges(*loaded, now_ms, zone, services_.radar_nudges)) {
      planned.push_back(std::move(notice));
    }
    // Notices already due are still here only when their folder read failed; they keep their
    // turn, since planning looks ahead of now only.
    for (Nudge& notice : pending_) {
      if (due(notice, now_ms)) planned.push_back(std::move(notice));
    }
    // Ties keep the order of building: timer, bedtime, scheduled notices, then those kept from a
    // failed read.
    std::stable_sort(planned.begin(), planned.end(),
                     [](const Nudge& a, const Nudge& b) { return a.at < b.at; });
    std::erase_if(planned, [&](const Nudge& notice) { return handled_ids_.count(notice.id) > 0; });
    pending_ = std::move(planned);

    // break_started_ is true only when a break actually began.
    const auto started = start_auto_cycle_break(*store_, *loaded, now_ms);
    if (started) {
      clear("auto-cycle");
      break_started_ = started->has_value();
    } else {
      report("auto-cycle", started.error());
    }
    // A failed load keeps the previous snapshot.
    snapshot_ = std::move(*loaded);
  }
  // Sent directly: posting Changed would only wake this thread again.
  if (announce_) (void)app_.emit("tolvik://changed", "null");
}

void RuntimeLoop::follow_data_folder() {
  const Result<Path> folder = get_data_folder(*store_);
  if (!folder) return report("folder", folder.error());
  // Same folder with a live watcher: nothing to do. A failed watch leaves watcher_ empty, so the
  // next minute tries again.
  if (watcher_ && *folder == watched_folder_) return;
  watcher_.reset();  // the old folder is let go before the new one is watched
  if (services_.watch_folder) {
    Sender<RuntimeMessage> sender = sender_;
    auto watch = services_.watch_folder(
        *folder, [sender, own = own_write_check(store_, *folder)](const FolderEvent& event) {
          on_data_folder_event(sender, event, own);
        });
    if (watch) {
      watcher_ = std::move(*watch);
      clear("watcher");
    } else {
      report("watcher", watch.error());
    }
  }
  // Recorded even when watching failed or no watcher service exists.
  watched_folder_ = *folder;
}

void RuntimeLoop::set_menu(const Snapshot& snapshot, const std::string& today) {
  const std::string key = tray_menu_key(snapshot, today);
  // menu_key_ changes only on success, so a failed menu is set again the next minute.
  if (menu_key_ == key) return;
  const Status set = tray_->set_menu(build_tray_menu(snapshot, today));
  if (set) menu_key_ = key;
  tray_outcome(set);
}

void RuntimeLoop::set_title(const Snapshot& snapshot, std::int64_t now_ms) {
  const std::string title =
      tray_title_text(snapshot, now_ms, store_->env().zone, services_.next_deadline);
  // last_title_ is updated before the tray calls, so a failed set is tried again only when the
  // text changes.
  if (title == last_title_) return;
  last_title_ = title;
  const Status titled = tray_->set_title(title);
  if (!titled) tray_outcome(titled);
  const Status tooltip = tray_->set_tooltip("Tolvik · " + title);
  // After a failed title a successful tooltip is not passed on, so it does not clear the title's
  // failure.
  if (titled || !tooltip) tray_outcome(tooltip);
}

// A later success clears what a passing failure of the tray left listed.
void RuntimeLoop::tray_outcome(const Status& outcome) {
  if (!outcome) {
    report("tray", outcome.error());
    // Remembered so that only the first success after a failure clears "tray".
    tray_issue_ = true;
  } else if (tray_issue_) {
    clear("tray");
    tray_issue_ = false;
  }
}

void RuntimeLoop::report(std::string_view context, const std::string& message) {
  report_runtime_error(app_, *store_, context, message);
}

void RuntimeLoop::clear(std::string_view context) {
  // An empty Status clears the issue recorded under this context.
  record_runtime_issue(*store_, context, Status{});
}

Status start_runtime_thread(std::unique_ptr<RuntimeLoop> loop) {
  try {
    std::thread([loop = std::move(loop)] {
#if defined(__linux__)
      // The thread is named on Linux only.
      pthread_setname_np(pthread_self(), "tolvik-runtime");
#endif
      loop->run();
    }).detach();
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
  return {};
}

}  // namespace tolvik
