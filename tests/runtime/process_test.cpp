/*
 * Starts real child processes through the spawn and launcher functions and checks what comes back:
 * exit codes, redirected output, the debug log. The fixture clears the environment variables that
 * steer program choice and resets the module's remembered state before a test runs. Small shell
 * scripts take the place of plotters, editors and help viewers and record the arguments they
 * receive. Waited starts let a test read an output file right after the call, while starts that do
 * not wait need polling with a time limit.
 */
#include "runtime/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/files.h"
#include "tests/runtime/cwd_guard.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

class ProcessTest : public testing::Test {
 protected:
  // Unsetting the variables is not enough, because a launcher keeps the last program as a stored
  // default after its variable is gone; reset_process_state() keeps one test's default out of the
  // next.
  void SetUp() override {
    for (const char* name :
         {"COMSPEC", "VORTA_SPAWN_DEBUG", "VORTA_SPAWN_NEW", "PLOTCMD", "VORTA_EDITOR", "EDITOR",
          "VORTA_IMAGE_EDITOR", "VORTA_DATABROWSER", "VORTA_HELPPATH", "VORTA_PROGRAMPATH"})
      unsetenv(name);
    reset_process_state();
  }

  // A program that writes its arguments, each followed by "|", into `out`.
  std::string arg_recorder(const std::string& name, const std::string& out) {
    const std::string path = dir.file(name);
    // The shell's printf repeats its format for further arguments, so the arguments "a b" and "c"
    // give "a b|c|" and the word boundaries stay visible. The output path sits in single quotes
    // and so must not contain one.
    write_file(path, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  TempDir dir;
  // Built from `dir`, so it must be declared after it; destruction then runs in reverse, and the
  // guard ends before the directory object does.
  test::CwdGuard cwd{dir.path()};
};

// Waits at most 10 s for `pid`; returns its exit status or -1 (after killing it).
int wait_bounded(int pid) {
  // The steady clock keeps the limit right when the system time is changed. `pid` must be a child
  // not yet waited for. After the limit the child is killed and then waited for once more, so that
  // no zombie remains.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, hence the loop. A child ended by
    // a signal has no exit status and gives -1.
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST(CommandClass, FirstWordDecides) {
  struct Case {
    const char* command;
    int flags;
    int expected;
  };
  // Class 1 starts the program directly, 0 goes through the interpreter and -1 marks "call". A
  // command word may end at a redirection sign ("echo>f", "set<in"), but "dirx" is not "dir".
  // ".bat" counts in all lower or all upper case, not mixed, and "CALL" is an ordinary program
  // name. kSpawnShell gives 0 even for a full path.
  const Case cases[] = {
      {"poisson run.lyr", 0, 1},
      {"ECHO hi", 0, 0},
      {"  echo>f", 0, 0},
      {"run.bat x", 0, 0},
      {"RUN.BAT", 0, 0},
      {"run.Bat", 0, 1},
      {"call x.sh", 0, -1},
      {"CALL x", 0, 1},
      {"copy a b", 0, 0},
      {"dirx", 0, 1},
      {"set<in", 0, 0},
      {"/bin/echo hi", kSpawnShell, 0},
      {"", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(command_class(c.command, c.flags), c.expected);
  }
}

TEST_F(ProcessTest, WaitedDirectStartWithOutputRedirections) {
  // The result 0 means that the start worked; the exit code is read from last_process(). The run
  // of blanks separates two arguments, so echo prints a single blank.
  ASSERT_EQ(spawn("/bin/echo hello   world >out.txt", kSpawnWait), 0);
  EXPECT_EQ(last_process(), 0);
  EXPECT_EQ(last_process_id(), 0);
  EXPECT_EQ(read_file("out.txt"), "hello world\n");
  ASSERT_EQ(spawn("/bin/echo again >> out.txt", kSpawnWait), 0);
  EXPECT_EQ(read_file("out.txt"), "hello world\nagain\n");
  // A quoted ">" is plain text, and "" survives as an empty argument, which is why two blanks
  // stand between "b" and "c". The unquoted ">" ends the word "c" without a blank before it.
  ASSERT_EQ(spawn("/bin/echo \"a > b\"  \"\" c>out.txt", kSpawnWait), 0);  // truncates
  EXPECT_EQ(read_file("out.txt"), "a > b  c\n");
}

TEST_F(ProcessTest, InputRedirectionAndExitCodes) {
  write_file("in.txt", "line\n");
  ASSERT_EQ(spawn("/bin/sh -c \"read x; echo got-$x; exit 33\" <in.txt >out.txt", kSpawnWait), 0);
  EXPECT_EQ(last_process(), 33);
  EXPECT_EQ(read_file("out.txt"), "got-line\n");
  ASSERT_EQ(spawn("exit 33", kSpawnWait | kSpawnShell), 0);  // /bin/sh -c "exit 33"
  EXPECT_EQ(last_process(), 33);
  // The inner shell replaces $$ by its own process id and kills itself. An end by signal n is
  // reported as 128 + n, here 137.
  ASSERT_EQ(spawn("/bin/sh -c \"kill -9 $$\"", kSpawnWait), 0);
  EXPECT_EQ(last_process(), 128 + 9);
}

TEST_F(ProcessTest, InterpreterCommandsAndCall) {
  ASSERT_EQ(spawn("echo $((6 * 7)) > out.txt", kSpawnWait), 0);  // class 0: through /bin/sh
  EXPECT_EQ(read_file("out.txt"), "42\n");
  ASSERT_EQ(spawn("  call  echo via-call>out.txt", kSpawnWait), 0);  // "call" is dropped
  EXPECT_EQ(read_file("out.txt"), "via-call\n");
  setenv("COMSPEC", "/bin/echo", 1);  // COMSPEC names the interpreter, with "-c"
  ASSERT_EQ(spawn("echo x > out.txt", kSpawnWait), 0);
  // Here echo plays the interpreter and prints its own arguments, "-c" and the command text. That
  // the output still lands in out.txt shows that spawn takes the redirection out itself.
  EXPECT_EQ(read_file("out.txt"), "-c echo x  \n");  // the redirection leaves a blank
}

// A waited start with a time limit ends a process that runs on, with the processes of its
// session; one that ends in time is answered as spawn answers it.
TEST_F(ProcessTest, WaitingAtMostEndsTheProcessAndItsGroup) {
  const auto start = std::chrono::steady_clock::now();
  // The answer is 1 when the limit struck, 0 when the process ended in time and -1 when it could
  // not start. The shell notes the id of its background sleep, so the test can check that
  // grandchild too.
  ASSERT_EQ(
      spawn_waiting_at_most("/bin/sh -c \"sleep 30 & echo $! > child.txt; wait\"", kSpawnWait, 0.5),
      1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(last_process(), 128 + 9);
  const int child = std::stoi(read_file("child.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The background sleep went with its session: gone, or a zombie left to init.
  const std::string stat = read_file("/proc/" + std::to_string(child) + "/stat");
  // The state letter follows the program name in parentheses. The name may itself contain ")", so
  // the last one is sought: in "12 (sleep) Z 1" the letter is two places after it.
  const std::size_t state = stat.rfind(')');
  EXPECT_TRUE(stat.empty() || (state != std::string::npos && stat.substr(state + 2, 1) == "Z"))
      << stat;
  ASSERT_EQ(spawn_waiting_at_most("/bin/sh -c \"exit 3\"", kSpawnWait, 5), 0);
  EXPECT_EQ(last_process(), 3);
  EXPECT_EQ(spawn_waiting_at_most("/nonexistent/program", kSpawnWait, 5), -1);
}

TEST_F(ProcessTest, FailedStartsAnswerMinusOneAndClearTheLastProcess) {
  // Leaves a last_process() of 4 behind, so that the zeros after the failed start prove a reset.
  ASSERT_EQ(spawn("/bin/sh -c \"exit 4\"", kSpawnWait), 0);
  EXPECT_EQ(last_process(), 4);
  EXPECT_EQ(spawn("/nonexistent/program arg", kSpawnWait), -1);
  EXPECT_EQ(last_process(), 0);
  EXPECT_EQ(last_process_id(), 0);
  EXPECT_EQ(spawn("no-such-program-dibx", 0), -1);
  EXPECT_EQ(spawn("   ", kSpawnWait), -1);
  EXPECT_EQ(spawn(">only.txt", kSpawnWait), -1);
  EXPECT_EQ(spawn(nullptr, kSpawnWait), -1);
}

TEST_F(ProcessTest, StartWithoutWaitingKeepsTheProcessId) {
  ASSERT_EQ(spawn("/bin/sh -c \"exit 5\"", 0), 0);
  const int pid = last_process_id();
  EXPECT_GT(pid, 0);
  // Without waiting, last_process() holds the process id instead of an exit code, and the caller
  // must collect the child itself.
  EXPECT_EQ(last_process(), pid);
  EXPECT_EQ(wait_bounded(pid), 5);
}

TEST_F(ProcessTest, DebugLogAndOlderMethod) {
  setenv("VORTA_SPAWN_DEBUG", "1", 1);
  ASSERT_EQ(spawn("/bin/echo a >out.txt", kSpawnWait), 0);
  ASSERT_EQ(spawn("call exit 3", kSpawnWait), 0);
  setenv("VORTA_SPAWN_NEW", "0", 1);
  ASSERT_EQ(spawn("exit 7", kSpawnWait), 0);  // waited: through the interpreter
  EXPECT_EQ(last_process(), 7);
  ASSERT_EQ(spawn("/bin/echo old > out.txt", kSpawnWait), 0);  // the shell redirects
  EXPECT_EQ(read_file("out.txt"), "old\n");
  // The failed start is logged as well; its flag=9 is kSpawnWait (1) combined with kSpawnDirect.
  EXPECT_EQ(spawn("exit 7", kSpawnWait | kSpawnDirect), -1);  // no program "exit"
  EXPECT_EQ(read_file(dir.log_path()),
            "spawn: cmd=/bin/echo a >out.txt, flag=1, direct=1\n"
            "spawn: cmd=call exit 3, flag=1, direct=-1\n"
            "spawn: cmd=exit 7, flag=1, method=old\n"
            "spawn: cmd=/bin/echo old > out.txt, flag=1, method=old\n"
            "spawn: cmd=exit 7, flag=9, method=old\n");
}

TEST_F(ProcessTest, LaunchersPassCallerTextAsOneArgument) {
  const std::string out = dir.file("args.txt");
  const std::string tool = arg_recorder("tool", out);
  // Splitting at blanks or passing this name through a shell would cut it up, create x.dat or run
  // the touch command, so the two files must not exist afterwards.
  const char* file = "my file>x.dat;$(touch pwned)";

  setenv("PLOTCMD", tool.c_str(), 1);
  ASSERT_EQ(launch_plot(file, kSpawnWait), 0);
  EXPECT_EQ(read_file(out), std::string("@") + file + "|");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("x.dat"));

  setenv("EDITOR", (tool + " --wait").c_str(), 1);  // the program text is split
  ASSERT_EQ(launch_editor("a b.txt", kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "--wait|a b.txt|");
  unsetenv("EDITOR");  // the value stays as the stored default
  ASSERT_EQ(launch_editor("c.txt", kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "--wait|c.txt|");

  setenv("VORTA_IMAGE_EDITOR", tool.c_str(), 1);
  ASSERT_EQ(launch_image_editor("p.bmp", kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "p.bmp|");

  setenv("VORTA_DATABROWSER", tool.c_str(), 1);
  // Tool numbers 9 and -1 both give "tv", while 2 gives "bx". An empty or null prefix leaves out
  // "-prefix" altogether.
  ASSERT_EQ(launch_browser_tool(9, "run 1", kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "-tool|tv|-prefix|run 1|");
  ASSERT_EQ(launch_browser_tool(2, "", kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "-tool|bx|");
  ASSERT_EQ(launch_browser_tool(-1, nullptr, kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "-tool|tv|");
  ASSERT_EQ(launch_browser_g("p", kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "-g|-prefix|p|");
  ASSERT_EQ(launch_browser_r(nullptr, kSpawnWait), 0);
  EXPECT_EQ(read_file(out), "-r|");

  unsetenv("VORTA_DATABROWSER");  // the stored default now names the recorder
  setenv("VORTA_SPAWN_DEBUG", "1", 1);
  ASSERT_EQ(launch_browser_g(nullptr, kSpawnWait), 0);
  EXPECT_EQ(read_file(dir.log_path()), "spawn: cmd=" + tool + " -g, flag=1, direct=1\n");
}

TEST_F(ProcessTest, ShowHelpStartsTheViewerForExistingFiles) {
  const std::string out = dir.file("args.txt");
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("help"));
  const std::string viewers = dir.file("viewers");
  std::filesystem::create_directories(viewers);
  // Puts the recorder under three viewer names, so the test need not know which one show_help
  // picks.
  for (const char* name : {"hh", "winhlp32", "xdg-open"})
    std::filesystem::rename(arg_recorder(name, out), viewers + "/" + name);
  // The recorders come first in PATH, so that an installed viewer of the same name is not opened.
  setenv("PATH", (viewers + ":/usr/bin:/bin").c_str(), 1);
  const std::string bin = dir.file("bin") + "/";
  write_file(dir.file("help/guide.CHM"), "");
  write_file(bin + "traven.hlp", "");

  EXPECT_EQ(show_help(bin.c_str(), "missing.chm", "topic", -1), 0);
  EXPECT_EQ(show_help(bin.c_str(), "guide.CHM", "intro.htm", -1), 1);
  // The viewer runs detached; wait for what it writes.
  const auto written = [&](const std::string& expected) {
    // Polls for at most 2000 × 5 ms = 10 s and compares the full text, since the file can be seen
    // empty while the script writes it. Successive expected texts differ, so output left from the
    // previous viewer cannot pass.
    for (int i = 0; i < 2000 && read_file(out) != expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return read_file(out);
  };
  EXPECT_EQ(written(bin + "../help/guide.CHM::/intro.htm|"),
            bin + "../help/guide.CHM::/intro.htm|");
  // Without a file name, traven.hlp in the given directory is used, and the number 12 is passed as
  // a map id; -1 stands for no id.
  EXPECT_EQ(show_help(bin.c_str(), nullptr, "", 12), 1);
  EXPECT_EQ(written("-mapid|12|" + bin + "traven.hlp|"), "-mapid|12|" + bin + "traven.hlp|");
  EXPECT_EQ(show_help(bin.c_str(), "traven.hlp", "", -1), 1);
  EXPECT_EQ(written(bin + "traven.hlp|"), bin + "traven.hlp|");
}

}  // namespace
}  // namespace dibx
