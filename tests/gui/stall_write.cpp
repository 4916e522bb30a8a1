// Preloaded into the program by a window test, as a synced folder on a slow network: once the
// file "armed" is in $TOLVIK_STALL_CONTROL, the next flush of a temporary file in
// $TOLVIK_STALL_FOLDER waits until the file "released" appears there. While it waits, the file
// "held" is there.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> used{false};

bool exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// The one flush to hold: a temporary file of the folder, after the test armed the stand-in.
bool to_hold(int fd) {
  const char* folder = std::getenv("TOLVIK_STALL_FOLDER");
  const char* control = std::getenv("TOLVIK_STALL_CONTROL");
  if (!folder || !control || !exists(std::string(control) + "/armed")) return false;
  char target[4096];
  const ssize_t size =
      ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof target) return false;
  const std::string path(target, static_cast<size_t>(size));
  const std::string prefix = std::string(folder) + "/.tolvik-write-";
  return path.compare(0, prefix.size(), prefix) == 0 && !used.exchange(true);
}

// The program's own children (the page's processes) go without the stand-in.
__attribute__((constructor)) void keep_to_the_program() {
  if (std::strcmp(program_invocation_short_name, "tolvik") == 0) ::unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  if (to_hold(fd)) {
    const std::string control = std::getenv("TOLVIK_STALL_CONTROL");
    touch(control + "/held");
    while (!exists(control + "/released")) ::usleep(20000);
  }
  return real(fd);
}
