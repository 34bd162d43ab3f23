/*
 * Checks that replacing a file leaves either the old text or the complete new one, and that
 * reading an input is bounded by file kind and size. The replace tests work on real files in a
 * TempDir: they call replace_file_atomically, then compare the text, the error message and the
 * directory listing. Two helpers that name temporaries, temporary_stem and temporary_name, are
 * tested along the way for length limits and for recognising leftovers. The input test hands
 * read_input_file a path and a byte cap and checks the status together with the text left behind.
 */
#include "runtime/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace dibx {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Sorted because directory_iterator gives entries in no fixed order, and the tests compare the
// whole list to catch leftovers.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Call it after the last write to the file, since writing sets the modification time back to now.
void set_age(const std::string& path, std::chrono::seconds age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(ReplaceFile, AFailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir dir;
  const std::string path = dir.file("design.ind");
  write_file(path, "old contents\n");
  const std::string big(64 * 1024, 'x');
  std::string error;
  {
    // The limit of 4096 bytes is far below the 65536 bytes of big, so the write fails part way.
    // The inner block ends the limit, and the same text can be written in full further down.
    const test::FileSizeLimit disk_full(4096);
    const ReplaceStatus status = replace_file_atomically(path, big, &error);
    EXPECT_EQ(status.kind, ReplaceStatus::kCannotWrite);
  }
  EXPECT_EQ(error, path + ": cannot write: File too large");
  EXPECT_EQ(read_file(path), "old contents\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"design.ind"}));

  // Then it works, and the file keeps its permission bits.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EXPECT_TRUE(replace_file_atomically(path, big, &error));
  EXPECT_EQ(read_file(path), big);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 07777 takes in the set-id and sticky bits too, so an extra one on the new file would
  // also fail here.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, AnUnwritableDirectoryKeepsTheOldFile) {
  if (test::permissions_ignored()) GTEST_SKIP() << "running as root: permissions do not apply";
  TempDir dir;
  const std::string sub = dir.file("ro");
  fs::create_directory(sub);
  const std::string path = sub + "/settings.ini";
  write_file(path, "[A]\nk=1\n");
  // Without write permission on the directory no new entry can be made in it, although the file
  // itself stays readable.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  std::string error;
  EXPECT_EQ(replace_file_atomically(path, "[A]\nk=2\n", &error).kind, ReplaceStatus::kCannotCreate);
  // Write permission has to come back before TempDir cleans up. The check above is an EXPECT, not
  // an ASSERT, so a failure there still reaches this line.
  fs::permissions(sub, fs::perms::owner_all);
  EXPECT_EQ(error, path + ": cannot create temporary file: Permission denied");
  EXPECT_EQ(read_file(path), "[A]\nk=1\n");
}

TEST(ReplaceFile, FinalNamesAndPathsOfTheLongestLegalLengthStillWork) {
  TempDir dir;
  const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 8);
  // The final name fills the whole limit, so a temporary called name plus suffix would be too
  // long; the stem has to be cut first.
  const std::string name(static_cast<std::size_t>(name_max), 'n');
  std::string error;
  ASSERT_TRUE(replace_file_atomically(dir.file(name), "text\n", &error)) << error;
  EXPECT_EQ(read_file(dir.file(name)), "text\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{name}));

  // A final path of the longest length the system takes: its temporary's path would not be.
  std::string deep = dir.path().string();
  // Each pass adds 201 characters, and stops while at least 60 are left for the final name after
  // the slash.
  while (deep.size() + 1 + 200 + 1 + 60 < PATH_MAX) {
    deep += "/" + std::string(200, 'd');
    ASSERT_TRUE(fs::create_directory(deep));
  }
  // The slash makes up the difference: deep + 1 + (PATH_MAX - 2 - deep) is PATH_MAX - 1, the
  // longest path once the terminating null is counted.
  const std::string longest = deep + "/" + std::string(PATH_MAX - 2 - deep.size(), 'f');
  ASSERT_EQ(longest.size(), static_cast<std::size_t>(PATH_MAX - 1));
  ASSERT_TRUE(replace_file_atomically(longest, "deep\n", &error)) << error;
  EXPECT_EQ(read_file(longest), "deep\n");

  struct Case {
    std::string name;
    std::size_t name_max;
    std::string stem;
  };
  // The suffix takes 7 characters, so a stem keeps at most name_max - 7: 255 - 7 = 248 cuts the
  // names of 249 and 255, and 8 - 7 = 1 leaves just "a".
  const Case cases[] = {
      {"run.dataindex", 255, "run.dataindex"},
      {std::string(248, 'a'), 255, std::string(248, 'a')},  // 248 + ".XXXXXX" fits exactly
      {std::string(249, 'a'), 255, std::string(248, 'a')},
      {std::string(255, 'a'), 255, std::string(248, 'a')},
      {"abcdefghij", 8, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(temporary_stem(c.name, c.name_max), c.stem);
  }
}

TEST(ReplaceFile, StaleTemporariesOfTheSameNameGoAfterASuccessfulWrite) {
  TempDir dir;
  const std::string path = dir.file("run.dataindex");
  struct Litter {
    std::string name;
    mode_t mode;
    int age_seconds;
    bool removed;
  };
  // Name, mode and age decide together. The "backup" ending has six characters like a real suffix,
  // yet with mode 0644 it stays even at 600 seconds. An age of 5 seconds protects a matching name,
  // 120 does not.
  const Litter litter[] = {
      {"run.dataindex.Ab3xZ9", 0600, 120, true},  // what a killed writer leaves
      // A writer killed at the rename, its temporary already with the final mode.
      {temporary_name("run.dataindex", "Qe7rT"), 0644, 120, true},
      {temporary_name("run.dataindex", "Qe7rU"), 0644, 5, false},  // maybe still at work
      {"run.dataindex.Qw8rT2", 0600, 5, false},                    // maybe a writer still at work
      {"run.dataindex.backup", 0644, 600, false},                  // the user's own file
      {"run.dataindex.Ab3xZ", 0600, 600, false},                   // not the pattern
      {"other.dataindex.Ab3xZ9", 0600, 600, false},                // another name's
  };
  for (const Litter& l : litter) {
    write_file(dir.file(l.name), "x");
    ASSERT_EQ(::chmod(dir.file(l.name).c_str(), l.mode), 0);
    set_age(dir.file(l.name), std::chrono::seconds(l.age_seconds));
  }
  ASSERT_TRUE(replace_file_atomically(path, "dataindex 1\n"));
  for (const Litter& l : litter) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(fs::exists(dir.file(l.name)), !l.removed);
  }
}

TEST(InputFile, NonRegularInputsAreRefusedAtOnceAndLargeOnesStop) {
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write_file(dir.file("small"), "0123456789");
  struct Case {
    std::string path;
    std::size_t cap;
    InputStatus::Kind kind;
    std::string reason;
  };
  // The cap is inclusive: the ten bytes of "small" pass with a cap of 10 and are refused with 9.
  const Case cases[] = {
      {fifo, kMiB, InputStatus::kNotRegular, "not a regular file"},  // would wait for a writer
      {"/dev/zero", kMiB, InputStatus::kNotRegular, "not a regular file"},  // never ends
      {dir.path().string(), kMiB, InputStatus::kNotRegular, "not a regular file"},
      {dir.file("absent"), kMiB, InputStatus::kCannotOpen, "No such file or directory"},
      {dir.file("small"), 9, InputStatus::kTooLarge, "larger than 9 bytes"},
      {dir.file("small"), 10, InputStatus::kOk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts filled so that a refused read is seen to clear the text rather than leave the old
    // one.
    std::string text = "stale";
    const InputStatus status = read_input_file(c.path.c_str(), c.cap, text);
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.reason(), c.reason);
    EXPECT_EQ(text, c.kind == InputStatus::kOk ? "0123456789" : "");
  }
  // A cap of whole mebibytes is reported in MiB, while the cap of 9 above is given in bytes.
  EXPECT_EQ((InputStatus{InputStatus::kTooLarge, 0, kDesignFileCap}).reason(),
            "larger than 64 MiB");
}

}  // namespace
}  // namespace dibx
