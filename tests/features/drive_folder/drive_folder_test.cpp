/*
 * Checks how the Drive folder job picks a folder: the fixed order of candidate paths, the first
 * candidate that exists as a folder on the real file system, where the home folder comes from, and
 * how links on the way are resolved. run_in moves the working folder into a fresh test home for
 * each call, so that relative names shaped like drive paths sit where a lookup would see them. The
 * job answers with a Tolvik folder inside the one it finds, and creates that folder.
 */
#include "features/drive_folder/drive_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/posix/posix_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using testing::TestHome;
using testing::write_text;

// Google makes no Drive program for Linux: the text sends no one to download one.
const std::string kNotFound =
    "This computer has no Google Drive folder: Google Drive for desktop does not run on Linux. To "
    "share your data, type the path of a folder that a sync program keeps in step with your other "
    "computers, then save. A \u201CGoogle Drive\u201D or \u201CMy Drive\u201D folder in your "
    "home folder is found by this button.";

TEST(ListDriveFolderCandidates, GFirstThenDToZThenTheHomeFolders) {
  const std::vector<std::string> candidates = list_drive_folder_candidates("/home/ann");
  // G comes first, then the other 22 letters from D to Z, making 23 drive paths; three folders
  // under the home folder follow, so 23 + 3 = 26.
  ASSERT_EQ(candidates.size(), 26u);
  EXPECT_EQ(candidates[0], "G:\\My Drive");
  EXPECT_EQ(candidates[1], "D:\\My Drive");
  // Index 3 is F and index 4 is H, because G is not repeated in the D-to-Z run.
  EXPECT_EQ(candidates[3], "F:\\My Drive");
  EXPECT_EQ(candidates[4], "H:\\My Drive");
  EXPECT_EQ(candidates[22], "Z:\\My Drive");
  EXPECT_EQ(candidates[23], "/home/ann/My Drive");
  EXPECT_EQ(candidates[24], "/home/ann/Google Drive/My Drive");
  EXPECT_EQ(candidates[25], "/home/ann/Google Drive");
}

// Runs the job with the working folder inside the test home, where a folder named like a drive
// letter candidate may lie.
Result<std::string> run_in(const Path& folder) {
  const Path old = std::filesystem::current_path();
  // The working folder is changed only for the call and set back afterwards, so the next case
  // starts from the test's own folder.
  std::filesystem::current_path(folder);
  Result<std::string> answer = run_google_drive_folder_job(real_file_system());
  std::filesystem::current_path(old);
  return answer;
}

TEST(GoogleDriveFolder, TakesTheFirstFolderThatExists) {
  struct Case {
    std::string name;
    std::vector<std::string> folders;  // under the home folder
    std::vector<std::string> files;
    std::string answer;  // under the home folder; empty: not found
  };
  // A folder literally named G:\My Drive in the working folder is not taken, a file named My Drive
  // does not count as a folder, and an existing Tolvik folder is answered without error.
  const Case cases[] = {
      {"nothing there", {}, {}, ""},
      {"a drive letter folder in the working folder is not a drive", {"G:\\My Drive"}, {}, ""},
      {"My Drive inside Google Drive",
       {"Google Drive/My Drive"},
       {},
       "Google Drive/My Drive/Tolvik"},
      {"My Drive in the home folder comes first",
       {"My Drive", "Google Drive/My Drive"},
       {},
       "My Drive/Tolvik"},
      {"a file named My Drive is skipped", {"Google Drive"}, {"My Drive"}, "Google Drive/Tolvik"},
      {"an existing Tolvik folder is answered as it is",
       {"Google Drive/Tolvik"},
       {},
       "Google Drive/Tolvik"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHome home;
    for (const std::string& folder : c.folders)
      std::filesystem::create_directories(home.home() / folder);
    for (const std::string& file : c.files) write_text(home.home() / file, "");
    Result<std::string> answer = run_in(home.home());
    if (c.answer.empty()) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), kNotFound);
    } else {
      ASSERT_TRUE(answer) << answer.error();
      // The answer is the full path, and its Tolvik folder must exist as a folder afterwards.
      EXPECT_EQ(*answer, (home.home() / c.answer).string());
      EXPECT_TRUE(std::filesystem::is_directory(home.home() / c.answer));
    }
  }
}

TEST(GoogleDriveFolder, HomeFromHomeThenUserProfile) {
  TestHome home;
  std::filesystem::create_directories(home.home() / "profile" / "Google Drive");
  ::setenv("HOME", "", 1);
  ::setenv("USERPROFILE", (home.home() / "profile").c_str(), 1);
  // An empty HOME counts as no home, so the folder is found under USERPROFILE.
  Result<std::string> answer = run_in(home.home());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (home.home() / "profile" / "Google Drive" / "Tolvik").string());

  ::unsetenv("USERPROFILE");
  // With HOME still empty and USERPROFILE gone, no home folder is found.
  Result<std::string> none = run_in(home.home());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Could not find your home folder.");
}

TEST(GoogleDriveFolder, ALinkOnTheWayIsResolved) {
  TestHome home;
  std::filesystem::create_directories(home.home() / "cloud");
  std::filesystem::create_directory_symlink(home.home() / "cloud", home.home() / "Google Drive");
  // Google Drive is a link to cloud, so the answer is the link's target with Tolvik added, not the
  // path through the link.
  Result<std::string> answer = run_in(home.home());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (home.home() / "cloud" / "Tolvik").string());
  EXPECT_TRUE(std::filesystem::is_directory(home.home() / "cloud" / "Tolvik"));
}

}  // namespace
}  // namespace tolvik
