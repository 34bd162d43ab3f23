/*
 * Checks the text form of a data index and the DataIndex object that writes it. format_index and
 * parse_index are exercised as inverses on an IndexFile, and read_index_file loads one from disk.
 * A DataIndex collects a prefix and entries in memory and writes prefix + ".dataindex" only when
 * it is destroyed, so the tests close its scope before they look at the disk.
 */
#include "host/index_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/data_index.h"
#include "tests/test_support.h"

namespace dataindex {
namespace {

using dibx::test::read_file;
using dibx::test::TempDir;
using dibx::test::write_file;

// Backslash, tab and newline become two-character escapes, since tabs separate fields and newlines
// end entries. A bare \N stands for no info at all, which differs from empty info (entry -5). Info
// that really reads \N is written with its backslash doubled, so the two cannot be confused.
TEST(IndexFile, EscapesRoundTrip) {
  IndexFile index;
  index.prefix = "dir\\run\t1";
  index.entries = {{2002, true, "num_cols=7 poln=2"},
                   {2801, false, ""},
                   {1902, true, "a\\b\tc\nd"},
                   {-5, true, ""},
                   {7, true, "\\N"}};
  const std::string text = format_index(index);
  EXPECT_EQ(text,
            "dataindex 1\nprefix\tdir\\\\run\\t1\n2002\tnum_cols=7 poln=2\n2801\t\\N\n"
            "1902\ta\\\\b\\tc\\nd\n-5\t\n7\t\\\\N\n");
  IndexFile back;
  std::string error;
  ASSERT_TRUE(parse_index(text, "x", back, error)) << error;
  EXPECT_EQ(format_index(back), text);
  EXPECT_FALSE(back.entries[1].has_info);
  EXPECT_TRUE(back.entries[4].has_info);
  EXPECT_EQ(back.entries[4].info, "\\N");
  EXPECT_EQ(back.entries[2].info, "a\\b\tc\nd");
}

TEST(IndexFile, MalformedFilesNameFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "f.dataindex:1: empty file"},
      {"dataindex 2\n", "f.dataindex:1: not a data index (expected \"dataindex 1\")"},
      {"dataindex 1\n", "f.dataindex:2: missing prefix line"},
      {"dataindex 1\nprefix x\n", "f.dataindex:2: malformed prefix line"},
      {"dataindex 1\nprefix\tx\\\n", "f.dataindex:2: malformed prefix line"},
      {"dataindex 1\nprefix\tx\n2003 poln=0\n",
       "f.dataindex:3: entry without a tab between code and info"},
      {"dataindex 1\nprefix\tx\n2003\tpoln=0\n99999999999\ty\n",
       "f.dataindex:4: entry code is not a 32-bit integer"},
      {"dataindex 1\nprefix\tx\n\tinfo\n", "f.dataindex:3: entry code is not a 32-bit integer"},
      {"dataindex 1\nprefix\tx\n+3\tinfo\n", "f.dataindex:3: entry code is not a 32-bit integer"},
      {"dataindex 1\nprefix\tx\n3\tbad\\q\n", "f.dataindex:3: malformed escape in info text"},
      {"dataindex 1\nprefix\tx\n3\tinfo", "f.dataindex:3: last line is not terminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IndexFile out;
    std::string error;
    EXPECT_FALSE(parse_index(c.text, "f.dataindex", out, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(IndexFile, MissingFileIsAnErrorNamingIt) {
  TempDir dir;
  IndexFile out;
  std::string error;
  EXPECT_FALSE(read_index_file(dir.file("none.dataindex"), out, error));
  // rfind with position 0 only tests the start of the message, so any text may follow it.
  EXPECT_EQ(error.rfind(dir.file("none.dataindex") + ": cannot open data index", 0), 0u) << error;
}

TEST(DataIndex, WritesOnDestructionInOrderAndCopiesInfo) {
  TempDir dir;
  const std::string prefix = dir.file("run");
  {
    DataIndex index;
    index.set_prefix(prefix.c_str());
    char info[32] = "first";
    index.add_entry(1, info);
    std::snprintf(info, sizeof info, "second");  // the index keeps its own copy
    index.add_entry(2, info);
    index.add_entry_printf(2047, "poln=%d", 3);
    index.add_entry(2801, nullptr);
    EXPECT_FALSE(std::filesystem::exists(prefix + ".dataindex"));
  }
  // The prefix is inserted here unescaped, which matches only while the temporary path holds no
  // backslash, tab or newline.
  EXPECT_EQ(read_file(prefix + ".dataindex"),
            "dataindex 1\nprefix\t" + prefix + "\n1\tfirst\n2\tsecond\n2047\tpoln=3\n2801\t\\N\n");
}

TEST(DataIndex, LongPrintfInfoIsKeptWhole) {
  TempDir dir;
  const std::string prefix = dir.file("p");
  const std::string big(10000, 'z');
  {
    DataIndex index;
    index.set_prefix(prefix.c_str());
    // The formatted text is 10001 characters long, so a fixed-size buffer that truncates would
    // show up in the comparison below.
    index.add_entry_printf(5, "%s!", big.c_str());
  }
  IndexFile back;
  std::string error;
  ASSERT_TRUE(read_index_file(prefix + ".dataindex", back, error)) << error;
  EXPECT_EQ(back.entries.at(0).info, big + "!");
}

TEST(DataIndex, WithoutPrefixWritesNothing) {
  TempDir dir;
  {
    DataIndex index;
    index.add_entry(1, "x");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DataIndex, FailedWriteKeepsTheOldIndexAndLeavesNoTemporary) {
  TempDir dir;
  const std::string prefix = dir.file("run");
  write_file(prefix + ".dataindex", "old contents\n");
  // The directory "gone" is never created, so the temporary file cannot be opened. The write
  // happens in a destructor, so stderr is where the test looks for the failure.
  const std::string sub = dir.file("gone/run");
  testing::internal::CaptureStderr();
  {
    DataIndex index;
    index.set_prefix(sub.c_str());
    index.add_entry(1, "x");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(sub + ".dataindex: cannot create temporary file"), std::string::npos) << err;

  // A directory in the index's place is refused (never renamed over), and nothing is left.
  std::filesystem::create_directory(dir.file("blocked.dataindex"));
  testing::internal::CaptureStderr();
  {
    DataIndex index;
    index.set_prefix(dir.file("blocked").c_str());
    index.add_entry(1, "x");
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("blocked.dataindex: cannot write: it is a "
                                                        "directory"),
            std::string::npos);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    left.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before the exact comparison
  // that would expose a leftover temporary file.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"blocked.dataindex", "run.dataindex"}));
  EXPECT_EQ(read_file(prefix + ".dataindex"), "old contents\n");
}

}  // namespace
}  // namespace dataindex
