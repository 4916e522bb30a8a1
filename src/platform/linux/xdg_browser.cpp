#include "platform/linux/xdg_browser.hpp"

#include "platform/posix/open_folder.hpp"

namespace tolvik {
namespace {

class XdgBrowserOpener final : public BrowserOpener {
 public:
  // An argument vector, never a shell: the address cannot become a command.
  int open_url(const std::string& url) override { return spawn_detached("xdg-open", {url}); }
};

}  // namespace

std::unique_ptr<BrowserOpener> make_xdg_browser_opener() {
  return std::make_unique<XdgBrowserOpener>();
}

}  // namespace tolvik
