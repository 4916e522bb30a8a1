// The name one running copy claims: one per data folder, however the folder is reached.
#include "platform/linux/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tolvik::linux_desktop {
namespace {

namespace fs = std::filesystem;

TEST(InstanceBusName, OneNamePerDataFolderWhateverLinksLeadThere) {
  const fs::path root = fs::temp_directory_path() / ("tolvik-instance-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path home = root / "home";
  const fs::path usual = home / ".local" / "share" / "app.tolvik.desktop";
  const fs::path other = root / "other" / "app.tolvik.desktop";
  fs::create_directories(usual);
  fs::create_directories(other);
  fs::create_directory_symlink(home, root / "home-link");
  fs::create_directory_symlink(home / ".local" / "share", root / "share-link");
  fs::create_directory_symlink(root / "other", root / "other-link");

  const std::string id = "app.tolvik.desktop";
  const std::string other_name = instance_bus_name(id, other.string(), home.string());
  EXPECT_NE(other_name, id);
  struct Case {
    const char* name;
    fs::path data;
    fs::path home;
    std::string expected;
  };
  const Case cases[] = {
      {"the usual folder", usual, home, id},
      {"the usual folder through a linked data home", root / "share-link" / id, home, id},
      {"the usual folder with a linked home", root / "home-link" / ".local/share" / id, home, id},
      {"a home given through a link", usual, root / "home-link", id},
      {"another folder through a link", root / "other-link" / id, home, other_name},
      {"a folder not made yet, through a link", root / "other-link" / "later", home,
       instance_bus_name(id, (root / "other" / "later").string(), home.string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(instance_bus_name(id, c.data.string(), c.home.string()), c.expected);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tolvik::linux_desktop
