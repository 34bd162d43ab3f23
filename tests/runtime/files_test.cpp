/*
 * Exercises the small runtime helpers for text, paths, data files and the directories of the
 * suite. The string and path-part tests are plain tables of input and answer. Those that touch the
 * disk use the InTempDir fixture, so relative names such as "d1/g.dat" land in a fresh directory
 * that is also the current one. Two kinds of process-wide state matter here: the data search path,
 * which the fixture resets, and environment variables, which the tests set in a deliberate order.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "tests/runtime/cwd_guard.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Runs the test body inside a fresh directory and returns to the old one afterwards.
class InTempDir : public testing::Test {
 protected:
  // The search path set by set_data_path outlives a test, so it is cleared on both sides;
  // otherwise the directories of one test would be searched in the next.
  void SetUp() override { reset_data_path(); }
  void TearDown() override { reset_data_path(); }
  // Must stay declared before cwd, which is built from its path. Members are destroyed in reverse
  // order, so the process leaves the directory before TempDir is torn down.
  TempDir dir;
  test::CwdGuard cwd{dir.path()};
};

TEST(Strings, IsNumberTrimsAndNeedsAWholeDecimalText) {
  struct Case {
    const char* text;
    int answer;
    const char* left;  // the text after trimming
  };
  // Trailing blanks, commas and semicolons go, but a comma inside stays and spoils the number, as
  // in "1,5". Forms that strtod would take, such as "inf", "nan" and "0x1A", are refused.
  const Case cases[] = {
      {"1.5, ", 1, "1.5"}, {"-2e3;;", 1, "-2e3"},       {"", 0, ""},         {" ,;", 0, ""},
      {"inf", 0, "inf"},   {"12abc", 0, "12abc"},       {"1 2", 0, "1 2"},   {"nan", 0, "nan"},
      {"NaN", 0, "NaN"},   {"infinity", 0, "infinity"}, {"0x1A", 0, "0x1A"}, {"0x1p3", 0, "0x1p3"},
      {".5", 1, ".5"},     {"1,5", 0, "1,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // is_number trims in place, so it needs a writable copy and not the literal.
    char buffer[32];
    copy_field(buffer, c.text);
    EXPECT_EQ(is_number(buffer), c.answer);
    EXPECT_STREQ(buffer, c.left);
  }
  EXPECT_EQ(is_number(nullptr), 0);
}

TEST(Strings, SetStringAndUpperCase) {
  char* held = nullptr;
  ASSERT_TRUE(set_string(&held, "abc"));
  EXPECT_STREQ(held, "abc");
  char* first = held;
  // The source lies inside the block being replaced, so the new copy has to be made before the old
  // block is released. After this call first no longer points to a live string.
  ASSERT_TRUE(set_string(&held, first + 1));  // a text inside the old string
  EXPECT_STREQ(held, "bc");
  // A null text releases the string and leaves the pointer null, so nothing is left to free at the
  // end of the test.
  EXPECT_TRUE(set_string(&held, nullptr));
  EXPECT_EQ(held, nullptr);

  char text[] = "mixed Case_1.ind";
  char* end = string_upper(text);
  EXPECT_STREQ(text, "MIXED CASE_1.IND");
  // The returned pointer is the terminating null, not the start of the text.
  EXPECT_EQ(end, text + std::strlen(text));
  EXPECT_TRUE(equals_nocase("MORVEL", "morvel"));
  EXPECT_FALSE(equals_nocase("MORVEL", "morve"));
}

TEST(Paths, SeparatorsAndFileNameParts) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Slash, backslash and drive colon all end the directory part, and the last one found counts:
  // "mixed\\a/b.ind" gives "b.ind". A path ending in a separator has an empty name.
  const Case cases[] = {{"dir/sub/beam.$$$", "beam.$$$"}, {"C:\\run\\keltra.tmp", "keltra.tmp"},
                        {"C:file.ind", "file.ind"},       {"mixed\\a/b.ind", "b.ind"},
                        {"plain.ind", "plain.ind"},       {"dir/", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(file_name_part(c.path), c.name);
  }
  EXPECT_EQ(file_name_part(nullptr), nullptr);

  // An empty directory stays empty, since adding a slash would turn "here" into the root. A
  // backslash counts as a separator already present.
  const char* dirs[][2] = {{"", ""}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}};
  for (const auto& d : dirs) {
    std::string dir = d[0];
    add_trailing_separator(dir);
    EXPECT_EQ(dir, d[1]);
  }
}

TEST_F(InTempDir, ChangeToFileDirectory) {
  std::filesystem::create_directories("a/b");
  // Taken from the process and not from dir, because current_path reports the resolved directory
  // and the comparisons below would fail if the temporary directory were reached through a link.
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(change_to_file_directory("plain.ind"), 0);  // no directory part
  EXPECT_EQ(change_to_file_directory("a/b/x.ind"), 1);
  EXPECT_EQ(std::filesystem::current_path().string(), here + "/a/b");
  // The current directory is now a/b, so the path has to be absolute to get back to a.
  EXPECT_EQ(change_to_file_directory((here + "/a/x.ind").c_str()), 1);
  EXPECT_EQ(std::filesystem::current_path().string(), here + "/a");
  EXPECT_EQ(change_to_file_directory("/x.ind"), 1);  // the root keeps its separator
  EXPECT_EQ(std::filesystem::current_path().string(), "/");
  EXPECT_EQ(change_to_file_directory((here + "/missing/x.ind").c_str()), 0);
  EXPECT_EQ(change_directory(here.c_str()), 1);
  EXPECT_EQ(change_directory(""), 0);
}

TEST_F(InTempDir, DataSearchPathTriesTheNameFirstThenEachDirectory) {
  std::filesystem::create_directories("d1");
  std::filesystem::create_directories("d2");
  write_file("d2/f.dat", "two");
  write_file("d1/g.dat", "one-g");
  write_file("d2/g.dat", "two-g");
  char path[256];

  // Without a search path: the name only.
  EXPECT_EQ(data_fopen("f.dat", "r"), nullptr);
  EXPECT_EQ(data_find("f.dat", path, sizeof path), nullptr);
  EXPECT_STREQ(path, "");

  // The missing directory and the empty entry do not stop the search, and the slash in "d2/" is
  // not doubled: the result is "d2/f.dat".
  set_data_path("missing;;d1;d2/");
  EXPECT_STREQ(data_find("f.dat", path, sizeof path), "d2/f.dat");
  EXPECT_STREQ(data_find("g.dat", path, sizeof path), "d1/g.dat");  // list order
  write_file("g.dat", "cwd");
  EXPECT_STREQ(data_find("g.dat", path, sizeof path), "g.dat");  // current directory first
  std::FILE* f = data_fopen("g.dat", "r");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  // One byte less than the array is read, so the zero from the initialiser still ends the text for
  // the comparison below.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, f), 3u);
  std::fclose(f);
  EXPECT_STREQ(text, "cwd");
  EXPECT_EQ(data_file_exists("f.dat"), 1);
  EXPECT_EQ(data_file_exists("none.dat"), 0);
  // "d2/f.dat" needs 9 bytes with its terminator. The answer is null and an empty buffer, never a
  // cut path that might name another file.
  char small[4];
  EXPECT_EQ(data_find("f.dat", small, sizeof small), nullptr);  // found, but does not fit
  EXPECT_STREQ(small, "");
  EXPECT_EQ(data_fopen(nullptr, "r"), nullptr);
}

TEST_F(InTempDir, DataReadSearchesLikeDataFopenAndRefusesWhatIsNoRegularFile) {
  std::filesystem::create_directories("d1");
  write_file("d1/f.dat", "listed");
  write_file("d1/p.dat", "listed");
  ASSERT_EQ(::mkfifo("p.dat", 0600), 0);  // found first: refused at once, not waited on
  // p.dat now exists twice, as a pipe here and as a regular file in d1. data_read settles on the
  // first and refuses it, without going on to d1.
  set_data_path("d1");
  std::string text;
  EXPECT_TRUE(data_read("f.dat", 100, text).ok());
  EXPECT_EQ(text, "listed");
  EXPECT_EQ(data_read("p.dat", 100, text).kind, InputStatus::kNotRegular);
  EXPECT_EQ(text, "");
  // "listed" has 6 bytes, one more than the cap.
  EXPECT_EQ(data_read("f.dat", 5, text).kind, InputStatus::kTooLarge);
  const InputStatus missing = data_read("none.dat", 100, text);
  EXPECT_EQ(missing.kind, InputStatus::kCannotOpen);
  EXPECT_EQ(missing.reason(), "No such file or directory");
  // data_fopen passes over what it may not open.
  std::FILE* f = data_fopen("p.dat", "r");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(InTempDir, MoveFileAndExistence) {
  write_file("a", "A");
  write_file("b", "B");
  EXPECT_EQ(file_exists("a"), 1);
  EXPECT_EQ(file_exists("."), 1);
  EXPECT_EQ(file_exists("nope"), 0);
  // Success is 0 and failure 1, the reverse of change_directory and file_exists in these tests.
  EXPECT_EQ(move_file("a", "b"), 0);  // replaces
  EXPECT_EQ(read_file("b"), "A");
  EXPECT_EQ(file_exists("a"), 0);
  // The first move took "a" away, so there is no source left.
  EXPECT_EQ(move_file("a", "c"), 1);
}

TEST_F(InTempDir, TempFileNameCreatesTheFile) {
  // The names are made under TMPDIR, which here is the otherwise empty test directory, so the
  // files can be counted below.
  setenv("TMPDIR", dir.path().c_str(), 1);
  char first[256], second[256];
  ASSERT_EQ(temp_file_name(first, sizeof first), first);
  ASSERT_EQ(temp_file_name(second, sizeof second), second);
  // The first file already exists when the second name is chosen, which keeps the two apart.
  EXPECT_STRNE(first, second);
  EXPECT_EQ(std::string(first).rfind(dir.path().string() + "/VTTMP", 0), 0u);
  EXPECT_EQ(file_exists(first), 1);
  EXPECT_EQ(read_file(first), "");

  char tiny[8];
  // The full path cannot fit in 8 bytes; the call must return null, empty the buffer and leave no
  // file behind.
  EXPECT_EQ(temp_file_name(tiny, sizeof tiny), nullptr);
  EXPECT_STREQ(tiny, "");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 2);  // the one that did not fit was removed
  unsetenv("TMPDIR");
}

TEST_F(InTempDir, SuiteDirectories) {
  const std::string root = dir.path().string() + "/";
  std::filesystem::create_directories("bin");
  std::filesystem::create_directories("VPLOTDIR");
  std::filesystem::create_directories("help");
  const std::string bin = root + "bin/";
  // Values from the developer's own environment would override the lookups tested below.
  for (const char* name : {"VORTA_PROGRAMPATH", "VPLOTDIR", "VORTA_HELPPATH"}) unsetenv(name);

  EXPECT_EQ(module_directory(), program_directory());
  EXPECT_EQ(module_directory().back(), '/');
  // Passed without its final slash to show that program_directory adds one.
  setenv("VORTA_PROGRAMPATH", bin.substr(0, bin.size() - 1).c_str(), 1);
  EXPECT_EQ(program_directory(), bin);

  EXPECT_EQ(plot_directory(bin), bin + "../VPLOTDIR/");  // nothing there: the parent form
  write_file("bin/PLOT.CH0", "");
  EXPECT_EQ(plot_directory(bin), bin);
  // Both places now hold PLOT.CH0, and the sibling directory wins over bin.
  write_file("VPLOTDIR/PLOT.CH0", "");
  EXPECT_EQ(plot_directory(bin), bin + "../VPLOTDIR/");
  // The variable beats the files found on disk, and again gains a slash.
  setenv("VPLOTDIR", "/opt/plot", 1);
  EXPECT_EQ(plot_directory(bin), "/opt/plot/");

  // With no help file anywhere the answer is empty, unlike plot_directory, which falls back to the
  // parent form.
  EXPECT_EQ(help_directory(bin, nullptr), "");
  write_file("bin/traven.hlp", "");
  EXPECT_EQ(help_directory(bin, nullptr), bin);
  write_file("help/guide.chm", "");
  EXPECT_EQ(help_directory(bin, "guide.chm"), bin + "../help/");
  setenv("VORTA_HELPPATH", "/opt/help", 1);
  EXPECT_EQ(help_directory(bin, "guide.chm"), "/opt/help/");
}

}  // namespace
}  // namespace dibx
