#include "platform/linux/xdg_browser.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace tolvik {
namespace {

class XdgBrowserOpener final : public BrowserOpener {
 public:
  int open_url(const std::string& url) override {
    // An argument vector, never a shell: the address cannot become a command.
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) return error;
    // xdg-open may wait for the browser; reap it whenever it ends.
    std::thread([child] {
      int status = 0;
      (void)waitpid(child, &status, 0);
    }).detach();
    return 0;
  }
};

}  // namespace

std::unique_ptr<BrowserOpener> make_xdg_browser_opener() {
  return std::make_unique<XdgBrowserOpener>();
}

}  // namespace tolvik
