/*
 * Tests the store's naming and path rules: which file names the store manages, how conflict copies
 * map back to a canonical name, the placeholder form, name checks for requested and listed names,
 * comparing spellings of one folder, safe-path checks, folder resolution and lossy UTF-8
 * conversion. Most tests are tables run under SCOPED_TRACE, so a failure reports the case by name.
 * LinkedFolder sets up a temporary folder holding a real folder, a directory link to it and a
 * plain file. The SafePath and ResolveFolder tests both run against that layout through the real
 * file system.
 */
#include "store/paths.hpp"

#include <gtest/gtest.h>

#include "platform/posix/posix_file_system.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

TEST(FileNames, SortsManagedNamesCopiesAndPlaceholders) {
  struct Case {
    std::string name;
    bool managed;
    std::optional<std::string> canonical;
    bool data_file;
  };
  // Conflict copies have a parenthesised suffix before ".json", with or without a space before it.
  // They are not managed, but they give back their canonical name. "focus-timer1.json" and a
  // ".txt" copy are neither. "Daily-log-x.json" shows the prefix is case-sensitive. A ".icloud"
  // placeholder counts as a data file only when the name inside it would.
  const Case cases[] = {
      {"tolvik-settings.json", true, std::nullopt, true},
      {"daily-log-Daily_Tasks.json", true, std::nullopt, true},
      {"daily-log-.json", true, std::nullopt, true},
      {"daily-log-Daily_Tasks(1).json", false, "daily-log-Daily_Tasks.json", true},
      {"daily-log-Daily_Tasks (2).json", false, "daily-log-Daily_Tasks.json", true},
      {"Daily-log-x.json", false, std::nullopt, false},
      {"focus-timer (1).json", false, "focus-timer.json", true},
      {"focus-timer(conflict).json", false, "focus-timer.json", true},
      {"focus-timer1.json", false, std::nullopt, false},
      {"focus-timer (1).txt", false, std::nullopt, false},
      {"tolvik-spaces (Phone).json", false, "tolvik-spaces.json", true},
      {".tolvik-spaces.json.icloud", false, std::nullopt, true},
      {".sleep-data (2).json.icloud", false, std::nullopt, true},
      {".x.icloud", false, std::nullopt, false},
      {".tolvik-write-12-3", false, std::nullopt, false},
      {".tolvik-backups", false, std::nullopt, false},
      {"a.json", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_managed_file_name(c.name), c.managed);
    EXPECT_EQ(conflict_canonical_name(c.name), c.canonical);
    EXPECT_EQ(is_data_file_name(c.name), c.data_file);
  }
}

TEST(FileNames, SpaceLogsInTheOrderOfTheSpaces) {
  SpacesFile spaces;
  spaces.spaces.resize(2);
  spaces.spaces[0].habits.log_id = "Work";
  spaces.spaces[1].habits.log_id = "Art";
  // Names follow the order of the spaces vector, each built as "daily-log-" + log_id + ".json".
  EXPECT_EQ(space_log_file_names(spaces),
            (std::vector<std::string>{"daily-log-Work.json", "daily-log-Art.json"}));
}

TEST(FileNames, PlaceholderFormRoundTrips) {
  // placeholder_name adds a leading dot and a ".icloud" suffix, and placeholder_inner_name strips
  // them again. It gives nullopt for a name without that wrapping and for ".icloud", which has
  // nothing inside.
  EXPECT_EQ(placeholder_name("focus-timer.json"), ".focus-timer.json.icloud");
  EXPECT_EQ(placeholder_inner_name(".focus-timer.json.icloud"), "focus-timer.json");
  EXPECT_EQ(placeholder_inner_name("focus-timer.json"), std::nullopt);
  EXPECT_EQ(placeholder_inner_name(".icloud"), std::nullopt);
}

TEST(FileNames, RequestNamesArePlainComponentsListedNamesAnyComponentOfThisSystem) {
  struct Case {
    std::string name;
    bool from_request;  // check_file_name
    bool from_listing;  // check_listed_name
  };
  // Empty, ".", "..", a slash or a NUL byte are refused by both checks. Backslashes and a
  // drive-style colon are refused only in request names; in a name listed by this system they are
  // ordinary characters. Invalid UTF-8, non-ASCII text and a leading dot pass both.
  const Case cases[] = {{"focus-timer.json", true, true},
                        {"", false, false},
                        {".", false, false},
                        {"..", false, false},
                        {"a/b", false, false},
                        {"..\\x", false, true},
                        {"daily-log-a\\b.json", false, true},
                        {"C:x", false, true},
                        {std::string("a\0b", 3), false, false},
                        {"\xFF (1).json", true, true},
                        {"Ünïcode (1).json", true, true},
                        {".hidden", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both checks run on every name, and whenever one refuses it must give the same error text.
    for (const auto& [status, ok] : {std::pair{check_file_name(c.name), c.from_request},
                                     std::pair{check_listed_name(c.name), c.from_listing}}) {
      EXPECT_EQ(status.ok(), ok);
      if (!status) {
        EXPECT_EQ(status.error(), "Unsafe file name");
      }
    }
  }
}

TEST(FolderComponents, SpellingsOfOneFolderCompareEqual) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // Trailing separators, "." components and doubled separators leave the folder the same. A ".."
  // is not folded away, so the "x/.." spelling compares unequal.
  const Case cases[] = {{"/home/u/.dev-data", "/home/u/.dev-data/", true},
                        {"/home/u/.dev-data", "/home/u/./.dev-data", true},
                        {"/home/u/.dev-data", "/home/u//.dev-data/.", true},
                        {"/home/u/.dev-data", "/home/u/.dev-data-2", false},
                        {"/home/u/.dev-data", "/home/u/x/../.dev-data", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(same_folder(c.a, c.b), c.same);
  }
}

// A folder, a link to it and a file, side by side.
struct LinkedFolder {
  testing::TempFolder tmp;
  // The real folder has to exist before the directory link to it is made.
  LinkedFolder() {
    std::filesystem::create_directory(tmp / "real");
    std::filesystem::create_directory_symlink(tmp / "real", tmp / "link");
    testing::write_text(tmp / "file", "x");
  }
};

TEST(SafePath, RefusesRelativeParentAndLinkedPaths) {
  LinkedFolder f;
  const testing::TempFolder& tmp = f.tmp;
  struct Case {
    std::string name;
    Path path;
    std::string error;  // empty: accepted
  };
  // A path whose tail does not exist yet is accepted. A link anywhere on the path, including the
  // last component, is refused. A plain file partway down gives "Not a directory".
  const Case cases[] = {
      {"absolute, not there yet", tmp / "real" / "new" / "deeper", ""},
      {"dot between components", tmp.path() / "." / "real", ""},
      {"relative", "real/x", "Folder must be absolute"},
      {"parent component inside", tmp / "real" / ".." / "real", "Unsafe path component"},
      {"through a link", tmp / "link" / "x.json", "Symlinks are not allowed"},
      {"the link itself", tmp / "link", "Symlinks are not allowed"},
      {"below a file", tmp / "file" / "x", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = check_safe_path(real_file_system(), c.path);
    // An accepted status maps to the empty string, so one column holds both outcomes.
    EXPECT_EQ(status ? "" : status.error(), c.error);
  }
}

TEST(ResolveFolder, ResolvesLinksOnTheWayAndKeepsWhatIsNotThereYet) {
  LinkedFolder f;
  const testing::TempFolder& tmp = f.tmp;
  // Expected answers are built from the temporary folder's real path, so links above that folder
  // do not change them.
  const Path real = *real_file_system().real_path(tmp.path()).value();
  struct Case {
    std::string name;
    Path path;
    std::string answer;  // the path, or the error
  };
  // Unlike check_safe_path, this follows links: the link and anything below it resolve into the
  // real folder, and components that do not exist yet are kept as written. "." and a trailing
  // separator are dropped, while ".." is still refused.
  const Case cases[] = {
      {"no link", tmp / "real", (real / "real").string()},
      {"the folder is a link", tmp / "link", (real / "real").string()},
      {"below a link, not there yet", tmp / "link" / "new" / "deeper",
       (real / "real" / "new" / "deeper").string()},
      {"dots and a trailing separator", tmp.path() / "." / "link" / "", (real / "real").string()},
      {"relative", "real/x", "Folder must be absolute"},
      {"parent component", tmp / "link" / ".." / "real", "Unsafe path component"},
      {"below a file", tmp / "file" / "x", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Path> resolved = resolve_folder(real_file_system(), c.path);
    EXPECT_EQ(resolved ? resolved->string() : resolved.error(), c.answer);
  }
}

TEST(LossyText, ReplacesEachInvalidSequenceOnce) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;
  };
  // A truncated sequence, even at the end of the text, becomes one replacement character. The
  // encoded surrogate gives three, one per byte.
  const Case cases[] = {
      {"valid", "focus-timer (Jörg).json", "focus-timer (Jörg).json"},
      {"lone byte",
       "a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"truncated three-byte",
       "a\xE2\x82"
       "b",
       "a\uFFFD"
       "b"},
      {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"at the end", "x\xC3", "x\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lossy_utf8(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace tolvik
