// Doubles of the desktop parts the runtime thread drives: a tray that records its menu and
// texts, a notifier that records what it shows, and a folder watcher the test fires by hand.
// Each fails on demand.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/runtime_loop.hpp"

namespace tolvik::testing {

struct TrayRecord {
  std::mutex mutex;
  std::vector<TrayMenu> menus;
  std::vector<std::string> titles;
  std::vector<std::string> tooltips;
  bool refuse = false;
};

class FakeTray : public TrayIcon {
 public:
  explicit FakeTray(std::shared_ptr<TrayRecord> record) : record_(std::move(record)) {}
  Status set_menu(const TrayMenu& menu) override {
    std::lock_guard lock(record_->mutex);
    if (record_->refuse) return fail("The tray is gone");
    record_->menus.push_back(menu);
    return {};
  }
  Status set_title(const std::string& title) override {
    std::lock_guard lock(record_->mutex);
    if (record_->refuse) return fail("The tray is gone");
    record_->titles.push_back(title);
    return {};
  }
  Status set_tooltip(const std::string& tooltip) override {
    std::lock_guard lock(record_->mutex);
    if (record_->refuse) return fail("The tray is gone");
    record_->tooltips.push_back(tooltip);
    return {};
  }

 private:
  std::shared_ptr<TrayRecord> record_;
};

class FakeNotifier : public Notifier {
 public:
  struct Shown {
    std::string title;
    std::string body;
    std::string sound;
    bool operator==(const Shown&) const = default;
  };
  void show(const std::string& title, const std::string& body, const std::string& sound, Done done,
            Timely timely) override {
    if (defer) {
      deferred.push_back({{title, body, sound}, std::move(done), std::move(timely)});
      return;
    }
    hand_over({title, body, sound}, std::move(done), std::move(timely));
  }
  // Hands the deferred notices to the service now.
  void hand_over_deferred() {
    auto waiting = std::move(deferred);
    deferred.clear();
    for (Deferred& notice : waiting) {
      hand_over(notice.shown, std::move(notice.done), std::move(notice.timely));
    }
  }
  std::vector<Shown> shown;
  std::vector<Shown> dropped;  // no longer timely when handed over
  bool refuse = false;
  // A service that takes calls and never answers them: their outcome waits in `held`.
  bool hang = false;
  std::vector<Done> held;
  // A notifier busy with earlier work: notices wait for hand_over_deferred.
  bool defer = false;

 private:
  struct Deferred {
    Shown shown;
    Done done;
    Timely timely;
  };
  void hand_over(const Shown& notice, Done done, const Timely& timely) {
    if (timely && !timely()) {
      dropped.push_back(notice);
      return;
    }
    if (hang) {
      held.push_back(std::move(done));
      return;
    }
    if (!refuse) shown.push_back(notice);
    if (done) done(refuse ? fail("No notification service on the bus") : Status{});
  }
  std::vector<Deferred> deferred;
};

// Hands out watches whose callback the test calls.
struct FakeWatcher {
  struct Watch : FolderWatch {
    Watch(FakeWatcher& by, Path watched) : owner(by), folder(std::move(watched)) {}
    ~Watch() override { owner.stopped.push_back(folder); }
    FakeWatcher& owner;
    Path folder;
  };

  FolderWatcher factory() {
    return [this](const Path& folder,
                  FolderCallback on_event) -> Result<std::unique_ptr<FolderWatch>> {
      started.push_back(folder);
      if (refuse) return fail("No watch on " + folder.string());
      callback = std::move(on_event);
      return std::unique_ptr<FolderWatch>(std::make_unique<Watch>(*this, folder));
    };
  }

  std::vector<Path> started;
  std::vector<Path> stopped;
  FolderCallback callback;
  bool refuse = false;
};

}  // namespace tolvik::testing
