// The inotify watch on a real temporary folder, feeding the runtime's own event filter.
#include "platform/linux/inotify_watcher.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/posix/posix_file_system.hpp"
#include "store/commit.hpp"
#include "support/temp_folder.hpp"

namespace tolvik::linux_desktop {
namespace {

using namespace std::chrono_literals;
using testing::write_text;

// Records what the watch reports and passes it on to the runtime's filter, as the runtime does.
struct Watching {
  testing::TempFolder temp;
  Path folder = temp / "data";
  std::pair<Sender<RuntimeMessage>, Receiver<RuntimeMessage>> channel =
      make_channel<RuntimeMessage>();
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<FolderEvent> events;
  // What the runtime would find holding this program's own writes; none when empty.
  OwnWriteCheck own;
  // While set, the watch's thread is held in its first callback.
  bool hold = false;
  bool held = false;
  std::unique_ptr<FolderWatch> watch;

  Watching() {
    std::filesystem::create_directory(folder);
    auto started = watch_folder_with_inotify(folder, [this](const FolderEvent& event) {
      std::unique_lock lock(mutex);
      held = true;
      seen.notify_all();
      seen.wait(lock, [&] { return !hold; });
      // Passed on first: once the test sees an event, what it announces is already sent.
      on_data_folder_event(channel.first, event, own);
      events.push_back(event);
      seen.notify_all();
    });
    EXPECT_TRUE(started) << started.error();
    if (started) watch = std::move(*started);
  }
  ~Watching() { release(); }

  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    seen.notify_all();
  }

  // Waits until a reported event satisfies the test; events arrive in the order they happened.
  bool wait_for(const std::function<bool(const FolderEvent&)>& test) {
    std::unique_lock lock(mutex);
    return seen.wait_for(lock, 5s, [&] { return std::any_of(events.begin(), events.end(), test); });
  }
  static std::function<bool(const FolderEvent&)> naming(const std::string& name) {
    return [name](const FolderEvent& event) {
      return std::find(event.names.begin(), event.names.end(), name) != event.names.end();
    };
  }
  bool saw_name(const std::string& name) { return wait_for(naming(name)); }
  bool reported(const std::string& name) {
    std::lock_guard lock(mutex);
    return std::any_of(events.begin(), events.end(), naming(name));
  }
  std::optional<RuntimeMessage> message(std::chrono::milliseconds timeout) {
    return channel.second.receive_for(timeout);
  }
};

TEST(InotifyWatcher, ManagedFilesAnnounceAChangeOthersAreIgnored) {
  Watching w;
  // Entries the runtime must not react to; the last one marks that all of them were reported.
  write_text(w.folder / ".tolvik-write-8f2a.json", "{}");
  std::filesystem::rename(w.folder / ".tolvik-write-8f2a.json", w.folder / ".tolvik-backup-x");
  write_text(w.folder / "notes.txt", "shopping");
  std::filesystem::create_directory(w.folder / "sub");
  write_text(w.folder / "sub" / "focus.json", "{}");  // a sub-folder's entries are not watched
  write_text(w.folder / "fence.txt", "");
  ASSERT_TRUE(w.saw_name("fence.txt"));
  EXPECT_FALSE(w.message(0ms)) << "an ignored entry was announced";
  EXPECT_FALSE(w.reported("focus.json"));

  struct Case {
    const char* name;
    std::function<void(const Path&)> write;
  };
  const Case cases[] = {
      {"written in place", [](const Path& f) { write_text(f / "focus.json", "{}"); }},
      {"another writer's temporary file renamed over it",
       [](const Path& f) {
         write_text(f / "daily-log.json.tmp", "{}");
         std::filesystem::rename(f / "daily-log.json.tmp", f / "daily-log-Daily_Tasks.json");
       }},
      {"a sync placeholder", [](const Path& f) { write_text(f / ".sleep-data.json.icloud", ""); }},
      {"removed", [](const Path& f) { std::filesystem::remove(f / "focus.json"); }},
  };
  int fence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(w.folder);
    const auto message = w.message(2s);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, RuntimeMessage::Kind::changed);
    // The rest of this change's events may come in a batch of their own: let them pass.
    const std::string marker = "fence-" + std::to_string(++fence) + ".txt";
    write_text(w.folder / marker, "");
    ASSERT_TRUE(w.saw_name(marker));
    while (w.message(0ms)) {
    }
  }
}

// A commit renames its text into place, as a sync client or another program might; only the
// program's own is known for what it is.
TEST(InotifyWatcher, TheProgramsOwnCommitIsNotAnotherWritersChange) {
  Watching w;
  OwnWrites own;
  {
    std::lock_guard lock(w.mutex);
    w.own = [&](const std::string& name) { return own.holds(real_file_system(), w.folder / name); };
  }
  const auto zone = fixed_zone(std::chrono::hours(1));
  const StoreEnv env{real_file_system(), *zone, [] { return std::int64_t{1'793'613'600'000}; }};
  BackedUpFolders backed_up;
  const CommitTarget target{w.folder, false, backed_up, nullptr, &own};
  int fence = 0;
  const auto settled = [&] {
    const std::string marker = "fence-" + std::to_string(++fence) + ".txt";
    write_text(w.folder / marker, "");
    return w.saw_name(marker);
  };

  ASSERT_TRUE(commit_texts(env, target, {}, {{"focus-timer.json", "{\"a\":1}"}}, nullptr));
  ASSERT_TRUE(commit_texts(env, target, {{"focus-timer.json", "{\"a\":1}"}},
                           {{"focus-timer.json", "{\"a\":2}"}}, nullptr));
  ASSERT_TRUE(settled());
  EXPECT_FALSE(w.message(0ms)) << "the program's own commit was announced";

  write_text(w.folder / "focus-timer.json", "{\"a\":3}");
  const auto message = w.message(2s);
  ASSERT_TRUE(message) << "another writer's change after the commit was missed";
  EXPECT_EQ(message->kind, RuntimeMessage::Kind::changed);
}

// A queue that overflowed lost events: anything may have changed.
TEST(InotifyWatcher, AnOverflowedQueueCountsAsAChange) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  int limit = 0;
  limit_file >> limit;
  ASSERT_GT(limit, 0);
  ASSERT_LT(limit, 1'000'000) << "too many events to provoke an overflow quickly";

  Watching w;
  {
    std::lock_guard lock(w.mutex);
    w.hold = true;
  }
  write_text(w.folder / "a.txt", "");
  write_text(w.folder / "b.txt", "");
  {
    std::unique_lock lock(w.mutex);
    ASSERT_TRUE(w.seen.wait_for(lock, 5s, [&] { return w.held; }));
  }
  // Two names in turn: the kernel merges an event equal to the one queued just before it.
  const int a = ::open((w.folder / "a.txt").c_str(), O_RDONLY);
  const int b = ::open((w.folder / "b.txt").c_str(), O_RDONLY);
  for (int i = 0; i <= limit; ++i) {
    const timespec when[2] = {{i, 0}, {i, 0}};
    ASSERT_EQ(::futimens(i % 2 ? a : b, when), 0);
  }
  ::close(a);
  ::close(b);
  w.release();
  EXPECT_TRUE(w.wait_for([](const FolderEvent& event) { return event.overflow; }));
  const auto message = w.message(2s);
  ASSERT_TRUE(message) << "only foreign names were touched, so only the overflow can announce";
  EXPECT_EQ(message->kind, RuntimeMessage::Kind::changed);
}

TEST(InotifyWatcher, TheFolderRemovedOrMovedEndsTheWatchWithAnError) {
  struct Case {
    const char* name;
    std::function<void(const Path& folder)> lose;
  };
  const Case cases[] = {
      {"removed", [](const Path& f) { std::filesystem::remove_all(f); }},
      {"moved", [](const Path& f) { std::filesystem::rename(f, f.parent_path() / "elsewhere"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watching w;
    write_text(w.folder / "focus.json", "{}");
    c.lose(w.folder);
    std::optional<RuntimeMessage> message;
    do {
      message = w.message(2s);
    } while (message && message->kind == RuntimeMessage::Kind::changed);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, RuntimeMessage::Kind::watcher_error);
    EXPECT_EQ(message->text, "The data folder " + w.folder.string() + " was removed or moved");
  }
}

TEST(InotifyWatcher, AMissingFolderCannotBeWatched) {
  testing::TempFolder temp;
  const auto watch = watch_folder_with_inotify(temp / "gone", [](const FolderEvent&) {});
  ASSERT_FALSE(watch);
  EXPECT_EQ(watch.error(),
            "Could not watch " + (temp / "gone").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tolvik::linux_desktop
