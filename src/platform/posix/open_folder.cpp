/*
 * Starts a program directly, without a shell and without waiting for it, then reaps it on a
 * detached thread so the finished child does not stay a zombie. show_in_file_manager hands a
 * folder to xdg-open this way. The argument texts are copied into a local vector because
 * posix_spawnp takes non-const char pointers.
 */
#include "platform/posix/open_folder.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tolvik {

int spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts;
  texts.push_back(program);
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of setting errno, so it is passed
  // straight back.
  if (const int error =
          ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
    return error;
  }
  // Nobody waits for the file manager; the reaper keeps it from lingering as a zombie.
  std::thread([pid] {
    int status = 0;
    // Only an interrupting signal restarts the wait; any other failure ends the thread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

bool start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  return spawn_detached(program, arguments) == 0;
}

void show_in_file_manager(const Path& folder) {
  (void)start_detached("xdg-open", {folder.string()});
}

}  // namespace tolvik
