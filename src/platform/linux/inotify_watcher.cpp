/*
 * Watches one folder's direct entries on a thread of its own. The thread polls the inotify
 * descriptor and an eventfd, and turns each read's batch of records into one FolderEvent of
 * changed names. It reports the folder's removal, or a poll failure, as a final error event.
 * Destroying the watch signals the eventfd and joins the thread, so no callback runs after the
 * destructor returns.
 */
#include "platform/linux/inotify_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tolvik::linux_desktop {
namespace {

constexpr std::uint32_t kChanges =
    IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

std::string error_text(const char* what, const Path& folder, int error) {
  return std::string(what) + " " + folder.string() + ": " + std::strerror(error);
}

class InotifyWatch : public FolderWatch {
 public:
  InotifyWatch(int inotify, int stop, Path folder, FolderCallback callback)
      : inotify_(inotify), stop_(stop), folder_(std::move(folder)), callback_(std::move(callback)) {
    thread_ = std::thread([this] { read_events(); });
  }
  ~InotifyWatch() override {
    // Any nonzero count makes the eventfd readable, which read_events sees on its next poll;
    // joining waits for a callback in progress, so the watch must not be destroyed from inside its
    // own callback.
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(inotify_);
    ::close(stop_);
  }

 private:
  void read_events() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return callback_(
            {FolderEvent::Kind::error, {}, false, error_text("Could not watch", folder_, errno)});
      }
      // The stop signal wins over pending events, which are dropped rather than reported after
      // shutdown began.
      if (fds[1].revents) return;
      const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
      // The descriptor is non-blocking, so a read with nothing ready fails instead of stalling,
      // and the loop polls again.
      if (length <= 0) continue;
      FolderEvent changes;
      bool gone = false;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Each record is the fixed header followed by len bytes that hold the entry's name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) changes.overflow = true;
        if (event->mask & kFolderGone) gone = true;
        if ((event->mask & kChanges) && event->len > 0) changes.names.emplace_back(event->name);
      }
      if (changes.overflow || !changes.names.empty()) callback_(changes);
      // The batch's changes were reported first; only then does the watch end.
      if (gone) {
        return callback_({FolderEvent::Kind::error,
                          {},
                          false,
                          "The data folder " + folder_.string() + " was removed or moved"});
      }
    }
  }

  int inotify_;
  int stop_;
  Path folder_;
  FolderCallback callback_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<FolderWatch>> watch_folder_with_inotify(const Path& folder,
                                                               FolderCallback callback) {
  const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return fail(error_text("Could not watch", folder, errno));
  // IN_ONLYDIR makes a path that is not a directory fail here; errno is saved before close, which
  // may overwrite it.
  if (inotify_add_watch(inotify, folder.c_str(), kChanges | kFolderGone | IN_ONLYDIR) < 0) {
    const int error = errno;
    ::close(inotify);
    return fail(error_text("Could not watch", folder, error));
  }
  const int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    const int error = errno;
    ::close(inotify);
    return fail(error_text("Could not watch", folder, error));
  }
  return std::unique_ptr<FolderWatch>(
      std::make_unique<InotifyWatch>(inotify, stop, folder, std::move(callback)));
}

}  // namespace tolvik::linux_desktop
