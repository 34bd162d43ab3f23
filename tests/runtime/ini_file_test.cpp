/*
 * Pins down how INI text is searched and edited, and how that works on real files. ini_find and
 * ini_update are tested on text in memory, where an update is followed by a find to prove the
 * value can be read back. ini_get_string and ini_set_string are then tested on files in a TempDir,
 * including defaults, permissions and links. The last test covers ini_resolve_path, which places a
 * bare file name by means of environment variables, so its steps depend on their order.
 */
#include "runtime/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Every oddity sits beside a rival line that a wrong rule would pick. For "steps" in "run" the
// candidates are 99 in a comment, 13 as a duplicate, 7 in another section and 14 in the repeated
// section; the first real one, 12, must win.
constexpr const char* kOdd =
    "; leading comment\n"
    "top=ignored before any section\n"
    "  [ Run ]  \n"
    "  Steps   =  12  \r\n"
    "url=http://x/?a=b;c\n"
    "quoted=\"  kept blanks  \"\n"
    "single='x'\n"
    "half=\"open\n"
    "empty=\n"
    "; steps=99\n"
    "no equals sign here\n"
    "steps=13\n"
    "[other]\n"
    "steps=7\n"
    "[RUN]\n"
    "steps=14\n"
    "late=1\n";

TEST(IniFind, PrivateProfileLookupRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // null: not found
  };
  // A key above the first header cannot be reached, neither through "run" nor through an empty
  // section name. Comment lines and lines without "=" are no keys either.
  const Case cases[] = {
      {"run", "STEPS", "12"},             // names without case, blanks and "\r" dropped
      {"Run", "url", "http://x/?a=b;c"},  // "=" and ";" belong to the value
      {"run", "quoted", "  kept blanks  "},
      {"run", "single", "x"},
      {"run", "half", "\"open"},  // no matching quote: kept
      {"run", "empty", ""},
      {"other", "steps", "7"},
      {"run", "late", "1"},  // a repeated section is searched too
      {"run", "top", nullptr},
      {"run", "; steps", nullptr},
      {"run", "no equals sign here", nullptr},
      {"missing", "steps", nullptr},
      {"run", "", nullptr},
      {"", "top", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // Preset so that a failed search is seen to leave the caller's value alone.
    std::string_view value = "unchanged";
    EXPECT_EQ(ini_find(kOdd, c.section, c.key, value), c.value != nullptr);
    EXPECT_EQ(value, c.value ? c.value : "unchanged");
  }
}

TEST(IniUpdate, ReplacesInsertsAppendsAndKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* value;
    const char* expected;
  };
  // A replaced line is rebuilt from the caller's spelling, so "k = 1" becomes "K=v=w" without the
  // blanks. A new key goes into the first section of that name, after its last line that is not
  // blank: "n=5" lands before the empty line and not in the later [a]. Added lines take the line
  // ending already used in the file.
  const Case cases[] = {
      {"replace first of duplicates", "[a]\n; c\nk = 1\nk=2\n", "A", "K", "v=w",
       "[a]\n; c\nK=v=w\nk=2\n"},
      {"insert after last line of first section", "[a]\nx=1\n\n[b]\ny=2\n[a]\nz=3\n", "a", "n", "5",
       "[a]\nx=1\nn=5\n\n[b]\ny=2\n[a]\nz=3\n"},
      {"insert into empty section", "[a]\n[b]\n", "a", "n", "5", "[a]\nn=5\n[b]\n"},
      {"insert at end without newline", "[a]\nx=1", "a", "n", "5", "[a]\nx=1\nn=5\n"},
      {"append section", "; only a comment", "s", "k", "", "; only a comment\n[s]\nk=\n"},
      {"empty file", "", "s", "k", "1", "[s]\nk=1\n"},
      {"crlf file", "[a]\r\nx=1\r\n", "b", "k", "1", "[a]\r\nx=1\r\n[b]\r\nk=1\r\n"},
      {"crlf kept on replace", "[a]\r\nx=1\r\n", "a", "x", "2", "[a]\r\nx=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(ini_update(c.text, c.section, c.key, c.value, out));
    EXPECT_EQ(out, c.expected);
    std::string_view back;
    // Searching with the same names must meet the new value first. With duplicates that holds
    // because the first one was replaced.
    ASSERT_TRUE(ini_find(out, c.section, c.key, back));
    EXPECT_EQ(back, c.value);
  }
}

TEST(IniUpdate, RefusesNamesAndValuesThatCouldNotBeReadBack) {
  // Each of these would change meaning when read again. "k=x" would split at its first "=" into
  // key "k" and value "x=v", "[k" would look like a header, ";k" like a comment, and the line
  // break in "v\n[b]" would start a new section.
  const char* bad[][3] = {{"", "k", "v"},       {"a]", "k", "v"},  {"a", "", "v"},
                          {"a", "k=x", "v"},    {"a", "[k", "v"},  {"a", ";k", "v"},
                          {"a", "k", "v\n[b]"}, {"a\n", "k", "v"}, {"a", "k\r", "v"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(std::string(b[0]) + "|" + b[1] + "|" + b[2]);
    // A refusal must not touch the output, so a caller cannot write out half a result.
    std::string out = "untouched";
    EXPECT_FALSE(ini_update("[a]\nk=1\n", b[0], b[1], b[2], out));
    EXPECT_EQ(out, "untouched");
  }
}

TEST(IniFile, MissingFileSectionOrKeyLeavesTheDefault) {
  TempDir dir;
  const std::string path = dir.file("s.ini");
  // The buffer is both default and result. When nothing is found it keeps its text, and the length
  // returned is that of the default, 4 for "dflt".
  char buffer[16] = "dflt";
  EXPECT_EQ(ini_get_string(path.c_str(), "a", "k", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "dflt");
  write_file(path, "[a]\nk=value\n");
  EXPECT_EQ(ini_get_string(path.c_str(), "b", "k", buffer, sizeof buffer), 4u);
  EXPECT_EQ(ini_get_string(path.c_str(), "a", "j", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(ini_get_string(path.c_str(), "A", "K", buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "value");
}

TEST(IniFile, VeryLongLinesAreCutAtTheBuffer) {
  TempDir dir;
  const std::string path = dir.file("long.ini");
  const std::string long_value(200000, 'x');
  write_file(path, "[a]\n" + std::string(100000, ' ') + "k=" + long_value + "\nafter=1\n");
  char buffer[8] = "";
  // Seven characters and the terminator fill the 8 bytes, and the length returned is that of the
  // cut text, not the 200000 in the file.
  EXPECT_EQ(ini_get_string(path.c_str(), "a", "k", buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "xxxxxxx");
  // The long line must be consumed up to its newline, or the next key would not be found at the
  // start of a line.
  EXPECT_EQ(ini_get_string(path.c_str(), "a", "after", buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "1");
}

TEST(IniFile, WriteCreatesAndKeepsCommentsAndPermissions) {
  TempDir dir;
  const std::string path = dir.file("sub.ini");
  ASSERT_EQ(ini_set_string(path.c_str(), "VORTA", "A", "1"), 1);
  EXPECT_EQ(read_file(path), "[VORTA]\nA=1\n");
  // A semicolon after a value belongs to the value, so this line has to survive both updates
  // unchanged.
  write_file(path, "; settings\n[VORTA]\nA=1 ; not a comment\n\n[X]\nB=2\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(ini_set_string(path.c_str(), "vorta", "c", "3"), 1);
  // The header [X] keeps its case, but the key line is written anew as "b=4" in place of "B=2".
  ASSERT_EQ(ini_set_string(path.c_str(), "x", "b", "4"), 1);
  EXPECT_EQ(read_file(path), "; settings\n[VORTA]\nA=1 ; not a comment\nc=3\n\n[X]\nb=4\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary files are left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // Only the INI file itself may remain after the three writes.
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ini_set_string(path.c_str(), "x", "b", nullptr), 0);
  EXPECT_EQ(ini_set_string(dir.path().c_str(), "x", "b", "1"), 0);  // a directory
}

TEST(IniFile, WriteThroughASymbolicLinkReplacesItsTarget) {
  TempDir dir;
  const std::string target = dir.file("real.ini");
  const std::string link = dir.file("link.ini");
  write_file(target, "[a]\nk=1\n");
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(ini_set_string(link.c_str(), "a", "k", "2"), 1);
  // Renaming a new file onto the link would replace the link itself, so the target has to be
  // resolved before writing.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(target), "[a]\nk=2\n");
}

TEST(IniFile, BareNamesLiveInTheConfigurationDirectory) {
  TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
  EXPECT_EQ(ini_resolve_path("VORTA.INI"), dir.file("cfg") + "/VORTA.INI");
  // A separator of either kind marks a path, which is returned as given without looking at the
  // environment.
  EXPECT_EQ(ini_resolve_path("a/b.ini"), "a/b.ini");
  EXPECT_EQ(ini_resolve_path("a\\b.ini"), "a\\b.ini");
  ASSERT_EQ(ini_set_string("VORTA.INI", "VORTA", "k", "v"), 1);  // creates the directory
  EXPECT_EQ(read_file(dir.file("cfg") + "/VORTA.INI"), "[VORTA]\nk=v\n");

  unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME gone, the .config directory under HOME is used.
  setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(ini_resolve_path("VORTA.INI"), dir.file(".config") + "/VORTA.INI");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(ini_resolve_path("VORTA.INI"), dir.file(".config") + "/VORTA.INI");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  // With neither variable set the bare name comes back, which means the current directory.
  EXPECT_EQ(ini_resolve_path("VORTA.INI"), "VORTA.INI");
}

}  // namespace
}  // namespace dibx
