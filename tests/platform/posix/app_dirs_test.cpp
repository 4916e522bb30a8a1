/*
 * Tests how the download folder is found from a user-dirs.dirs file. parse_download_folder reads
 * the text against a given home folder, and xdg_download_folder picks the file from
 * XDG_CONFIG_HOME or, if that is unset or relative, from home/.config. Each rule is shown by one
 * case with its expected folder or nullopt.
 */
#include "platform/posix/app_dirs.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::TestHome;
using testing::write_text;

TEST(DownloadFolder, ReadAsGlibReadsUserDirs) {
  const Path home = "/home/ana";
  struct Case {
    const char* name;
    std::string text;
    std::optional<Path> folder;
  };
  // Rules shown by the cases: the key must match exactly, blanks around it and "=" are allowed,
  // and the value must be double-quoted. The value runs to the last quote, and $HOME expands to
  // the given home. One trailing slash is dropped, the last matching line wins, and a relative
  // path or the home folder itself gives nullopt.
  const Case cases[] = {
      {"under the home folder", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
       home / "Téléchargements"},
      {"an absolute path", "XDG_DOWNLOAD_DIR=\"/data/dl\"", Path("/data/dl")},
      {"blanks around the name and the sign, a comment and other folders",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
       " \tXDG_DOWNLOAD_DIR \t= \t\"$HOME/Descargas\"\nXDG_MUSIC_DIR=\"$HOME/Musique\"\n",
       home / "Descargas"},
      {"one trailing slash dropped", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/\"", home / "Downloads"},
      {"the last line wins", "XDG_DOWNLOAD_DIR=\"$HOME/Old\"\nXDG_DOWNLOAD_DIR=\"$HOME/New\"\n",
       home / "New"},
      {"a quote inside: up to the last one", "XDG_DOWNLOAD_DIR=\"$HOME/a\"b\" # note",
       home / "a\"b"},
      {"the home folder means none", "XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt},
      {"$HOME alone means none", "XDG_DOWNLOAD_DIR=\"$HOME\"", std::nullopt},
      {"the home folder written out means none", "XDG_DOWNLOAD_DIR=\"/home/ana/\"", std::nullopt},
      {"a relative path is skipped", "XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
      {"no quotes are skipped", "XDG_DOWNLOAD_DIR=$HOME/Downloads", std::nullopt},
      {"no closing quote is skipped", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads", std::nullopt},
      {"a longer name is another folder", "XDG_DOWNLOAD_DIRS=\"$HOME/x\"", std::nullopt},
      {"no download line", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"an empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_download_folder(c.text, home), c.folder);
  }
}

TEST(DownloadFolder, TheFileIsReadFromTheConfigFolder) {
  TestHome test_home;
  const Path home = test_home.home();
  // TestHome points XDG_CONFIG_HOME at home/config.
  EXPECT_EQ(xdg_download_folder(home), std::nullopt);
  std::filesystem::create_directories(home / "config");
  std::filesystem::create_directories(home / ".config");
  write_text(home / "config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Letöltések\"\n");
  EXPECT_EQ(xdg_download_folder(home), home / "Letöltések");

  ::unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset the file is looked for in home/.config, which has no file yet.
  EXPECT_EQ(xdg_download_folder(home), std::nullopt);
  write_text(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
  EXPECT_EQ(xdg_download_folder(home), Path("/srv/dl"));
  // A relative XDG_CONFIG_HOME counts as unset.
  ::setenv("XDG_CONFIG_HOME", "config", 1);
  EXPECT_EQ(xdg_download_folder(home), Path("/srv/dl"));
}

}  // namespace
}  // namespace tolvik
