/*
 * Exercises error traps, user messages and the log file, which share process-wide state: the stack
 * of trap slots, the log's name and hold mode, and the error count. An error is printed to stdout
 * and appended to the log, then either jumps to the innermost armed trap or returns to its caller.
 * The tests therefore capture stdout around the calls and compare it, often together with the log,
 * with the exact expected text. Most of them create a TempDir first, whose log path is where the
 * default log output is read back.
 */
#include "runtime/error.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::TempDir;

// A pop without a matching push must leave the depth at zero, not make it negative.
TEST(ErrorTrap, PopAtDepthZeroStaysAtZero) {
  TempDir dir;
  trap_pop();
  EXPECT_EQ(trap_depth(), 0);
}

// Only the innermost slot decides whether an error raised now jumps.
TEST(ErrorTrap, ArmedMeansTheInnermostSlotIsArmed) {
  TempDir dir;
  EXPECT_FALSE(trap_armed());
  // The argument says whether the new slot is armed. The unarmed slot pushed next hides this one
  // until it is popped.
  trap_push(1);
  EXPECT_TRUE(trap_armed());
  trap_push(0);
  EXPECT_FALSE(trap_armed());
  trap_pop();
  EXPECT_TRUE(trap_armed());
  trap_pop();
  EXPECT_FALSE(trap_armed());
}

// The error ends only the inner work, whose run yields its fallback -1. The outer work carries on
// and returns its own 5, so the outer fallback -2 must not appear.
TEST(ErrorTrap, InnerErrorReturnsToInnerCallerOnly) {
  TempDir dir;
  testing::internal::CaptureStdout();
  bool outer_went_on = false;
  const int outer = run_trapped(
      [&] {
        const int inner = run_trapped(
            [&] {
              raise_error("inner %d", 7);
              ADD_FAILURE() << "raise_error returned under an armed trap";
              return 1;
            },
            -1);
        EXPECT_EQ(inner, -1);
        EXPECT_EQ(trap_depth(), 1);
        outer_went_on = true;
        return 5;
      },
      -2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: inner 7\n");
  EXPECT_EQ(outer, 5);
  EXPECT_TRUE(outer_went_on);
  EXPECT_EQ(trap_depth(), 0);
}

// Leaving the work through an error must still destroy its local objects. The guard counts its
// destructor calls through a pointer, and exactly one is expected.
TEST(ErrorTrap, DestructorsRunWhenAnErrorUnwinds) {
  TempDir dir;
  int destroyed = 0;
  struct Guard {
    int* n;
    ~Guard() { ++*n; }
  };
  testing::internal::CaptureStdout();
  run_trapped(
      [&] {
        Guard g{&destroyed};
        raise_error("boom");
        return 0;
      },
      0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(destroyed, 1);
}

TEST(ErrorTrap, ErrorAtDepthZeroPrintsLogsAndReturns) {
  TempDir dir;
  testing::internal::CaptureStdout();
  // With no trap to jump to, raise_error returns the current trap depth, here 0, after reporting
  // to both stdout and the log.
  EXPECT_EQ(raise_error("Symbol %s referenced but not defined", "x"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: Symbol x referenced but not defined\n");
  EXPECT_EQ(read_file(dir.log_path()), "\nError: Symbol x referenced but not defined\n");
}

TEST(ErrorTrap, UnarmedSlotLetsTheErrorReturn) {
  TempDir dir;
  testing::internal::CaptureStdout();
  const int result = run_trapped(
      [&] {
        // run_trapped already holds slot 1, so this push returns depth 2. Its slot is unarmed, so
        // the error comes back with that depth instead of jumping, and the result is 2, not the
        // fallback -1. The pop removes the extra slot before the work ends.
        EXPECT_EQ(trap_push(0), 2);
        const int depth = raise_error("quiet");
        trap_pop();
        return depth;
      },
      -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 2);
}

// Code written for an armed trap never runs on past an error: fail_error jumps to the trap,
// and without one it still leaves (after the same report) instead of returning.
TEST(ErrorTrap, FailErrorNeverReturns) {
  TempDir dir;
  bool went_on = false;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_trapped(
                [&] {
                  fail_error("bad %d", 1);
                  went_on = true;
                  return 1;
                },
                0),
            0);
  bool abandoned = false;
  try {
    // No trap is armed here, so the call leaves by throwing ErrorAbandoned after its report. The
    // report_out_of_memory call below prints the same text but returns, which is why the message
    // is expected twice.
    fail_out_of_memory();
  } catch (const ErrorAbandoned&) {
    abandoned = true;
  }
  EXPECT_EQ(report_out_of_memory(), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(went_on);
  EXPECT_TRUE(abandoned);
  const std::string expected = "\nError: bad 1\n\nError: out of memory.\n\nError: out of memory.\n";
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(read_file(dir.log_path()), expected);
}

TEST(ErrorTrap, TrapBeyondTheLastSlotIsAnInternalErrorNotAnOverflow) {
  TempDir dir;
  testing::internal::CaptureStdout();
  // kTrapSlots - 1 nested traps are fine; one more fails in the work of the last of them.
  constexpr int kLast = kTrapSlots - 1;
  // Level n runs inside the n-th nested trap with fallback -n. Entering level kLast + 1 fails
  // inside the work of level kLast, whose trap gives -kLast, and the outer levels pass that value
  // on unchanged. The value 100 could come back only if the extra trap had been granted.
  std::function<int(int)> nest = [&](int level) -> int {
    return run_trapped([&] { return level == kLast + 1 ? 100 : nest(level + 1); }, -level);
  };
  EXPECT_EQ(nest(1), -kLast);
  EXPECT_EQ(trap_depth(), 0);
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "\nError: Internal Error: error traps nested deeper than " + std::to_string(kLast) + "\n");
  // With no armed trap at the top the push fails without jumping.
  testing::internal::CaptureStdout();
  // Fills the usable slots with unarmed traps. The next push then has nowhere to jump, so it must
  // return -1 and leave the depth as it was.
  for (int i = 0; i < kLast; ++i) trap_push(0);
  EXPECT_EQ(trap_push(1), -1);
  EXPECT_EQ(trap_depth(), kLast);
  testing::internal::GetCapturedStdout();
}

TEST(Messages, ShowMessageAndQuestionsGoToStdoutAndLog) {
  TempDir dir;
  testing::internal::CaptureStdout();
  show_message("Warning: %s", "different tapers found in grating section");
  // Nobody is there to answer, so each question is echoed and gets a fixed default: 0 for yes/no
  // and -1 for yes/no/cancel.
  EXPECT_EQ(ask_yes_no("Overwrite?"), 0);
  EXPECT_EQ(ask_yes_no_cancel("Save?"), -1);
  const std::string expected =
      "\nWarning: different tapers found in grating section\n"
      "\nOverwrite?\nReturning default response 0."
      "\nSave?\nReturning default response -1.";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(read_file(dir.log_path()), expected);
}

// An empty or null name falls back to log.txt. Hold mode 1 adds to what the file already has, mode
// 2 starts it afresh, and mode 0 ends the hold, after which the test reads the file.
TEST(Log, FileNameDefaultsAndHoldModes) {
  TempDir dir;
  set_log_file("");
  EXPECT_STREQ(log_file_name(), "log.txt");
  set_log_file(nullptr);
  EXPECT_STREQ(log_file_name(), "log.txt");
  std::string name = dir.file("other.log");
  set_log_file(name.c_str());
  // Changes the caller's string after the call; a log that had kept only the pointer would now
  // report a different name.
  name.assign("changed");  // the name is kept by value
  EXPECT_EQ(std::string(log_file_name()), dir.file("other.log"));

  test::write_file(log_file_name(), "old\n");
  set_log_hold(1);
  log_printf("a%d\n", 1);
  log_printf("b\n");
  set_log_hold(0);
  EXPECT_EQ(read_file(log_file_name()), "old\na1\nb\n");

  set_log_hold(2);
  log_printf("fresh\n");
  set_log_hold(0);
  EXPECT_EQ(read_file(log_file_name()), "fresh\n");

  remove_log_file();
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.log")));
}

TEST(Log, UnwritableLogIsIgnored) {
  TempDir dir;
  const std::string bad = dir.file("missing-dir/log.txt");
  // The parent directory does not exist, so the log cannot be opened. log_printf reports this with
  // -1, while messages must still reach stdout.
  set_log_file(bad.c_str());
  EXPECT_EQ(log_printf("lost\n"), -1);
  testing::internal::CaptureStdout();
  show_message("still printed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nstill printed\n");
}

TEST(Log, APlantedSymbolicLinkIsNotFollowedAndANewLogIsPrivate) {
  TempDir dir;
  const std::string target = dir.file("victim");
  test::write_file(target, "precious\n");
  const std::string link = dir.file("log.txt");
  std::filesystem::create_symlink(target, link);
  set_log_file(link.c_str());
  // Tries plain appends and both hold modes, since each of them must refuse the link. The target's
  // text is compared afterwards to show that nothing was added or cut.
  for (const int hold : {0, 1, 2}) {
    SCOPED_TRACE(hold);
    set_log_hold(hold);
    EXPECT_EQ(log_printf("written through the link\n"), -1);
    set_log_hold(0);
  }
  testing::internal::CaptureStdout();
  raise_error("still printed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: still printed\n");
  EXPECT_EQ(read_file(target), "precious\n");

  const std::string fresh = dir.file("new.log");
  set_log_file(fresh.c_str());
  // With the mask cleared, the process takes no permission bits away, so the mode 0600 found below
  // must come from how the log creates its file. The old mask is put back right after the write.
  const mode_t old_mask = ::umask(0);
  log_printf("line\n");
  ::umask(old_mask);
  struct stat st;
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(fresh), "line\n");
}

TEST(Messages, ControlCharactersOfEchoedInputAreShownEscaped) {
  TempDir dir;
  const char* echoed = "name\x1b]0;owned\x07\r\tend\x7f";
  // Escape, bell and delete become a backslash, x and two hex digits; carriage return and tab
  // become \r and \t. The line breaks written in the format string itself stay real line breaks.
  const std::string shown = "name\\x1b]0;owned\\x07\\r\\tend\\x7f";
  // The error count runs on across tests, so only the difference is checked. It grows by one,
  // because show_message does not count as an error.
  const int errors_before = error_count();
  testing::internal::CaptureStdout();
  raise_error("Parse error in file %s at line %d:\n%s", echoed, 3, "Invalid symbol name");
  show_message("Symbol %s referenced but not defined", echoed);
  const std::string expected = "\nError: Parse error in file " + shown +
                               " at line 3:\nInvalid symbol name\n\nSymbol " + shown +
                               " referenced but not defined\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(read_file(dir.log_path()), expected);
  EXPECT_EQ(error_count(), errors_before + 1);
}

// A silent trial still ends at its trap, but leaves no trace: nothing printed, logged or
// counted; the next error after it is reported as usual.
TEST(Messages, SilentErrorsJumpWithoutATrace) {
  TempDir dir;
  const int errors_before = error_count();
  testing::internal::CaptureStdout();
  {
    // Silence lasts as long as this object lives. The fallback false shows that the error still
    // jumped, and the error raised after the block must be printed, logged and counted again.
    const SilentErrors silent;
    EXPECT_FALSE(run_trapped(
        [] {
          show_message("quiet");
          raise_error("not shown");
          return true;
        },
        false));
  }
  raise_error("shown");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: shown\n");
  EXPECT_EQ(read_file(dir.log_path()), "\nError: shown\n");
  EXPECT_EQ(error_count(), errors_before + 1);
}

TEST(Log, LongMessagesAreCutNotOverflowed) {
  TempDir dir;
  const std::string long_text(5000, 'x');
  testing::internal::CaptureStdout();
  show_message("%s", long_text.c_str());
  const std::string printed = testing::internal::GetCapturedStdout();
  // The text is cut to kMessageSize - 1 characters, which leaves room for the terminator in a
  // buffer of that size. The newlines around the message are added outside this limit.
  EXPECT_EQ(printed, "\n" + std::string(kMessageSize - 1, 'x') + "\n");
}

}  // namespace
}  // namespace dibx
