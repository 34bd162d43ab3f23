// The command-line host and the files it reads and writes: nothing lost, nothing reported as
// written that was not, no input that hangs it, no raw control characters echoed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/runtime/cwd_guard.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::Result;
using test::run_cli;
using test::TempDir;
using test::write_file;

const std::string kExamples = std::string(DIBX_SOURCE_DIR) + "/examples/";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CliFiles, WritingADesignOverItselfNeverLosesIt) {
  TempDir dir;
  const std::string design = dir.file("design.ind");
  std::string original;
  for (int i = 0; i < 100; ++i)
    original += "extra_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  original += read_file(kExamples + "serate.ind");
  write_file(design, original);
  {
    const test::FileSizeLimit disk_full(1000);  // the design needs more
    const Result r = run_cli({"write", design, design});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_TRUE(contains(r.printed, "Can't write output file " + design)) << r.printed;
  }
  EXPECT_EQ(read_file(design), original);
  EXPECT_EQ(run_cli({"write", design, design}).status, kExitOk);
  const Result again = run_cli({"check", design});
  EXPECT_EQ(again.status, kExitOk) << again.printed;
  EXPECT_TRUE(contains(again.out, "118 symbols, 4 components")) << again.out;
}

TEST(CliFiles, IndexFailsWhenThisRunsIndexDidNotLand) {
  TempDir dir;
  const std::string prefix = dir.file("run");
  ASSERT_EQ(run_cli({"index", kExamples + "band.ind", "--prefix", prefix}).status, kExitOk);
  const std::string old_index = read_file(prefix + ".dataindex");
  Result r;
  {
    const test::FileSizeLimit disk_full(16);
    r = run_cli({"index", "--family", "qscout", "--prefix", prefix});
  }
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");  // not "wrote ... (N entries)" with the old index's count
  EXPECT_EQ(r.err, "dataindexbx index: " + prefix + ".dataindex: cannot write: File too large\n");
  EXPECT_EQ(read_file(prefix + ".dataindex"), old_index);
  for (const auto& e : fs::directory_iterator(dir.path())) {  // no temporary left behind
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "run.dataindex" || name == "log.txt") << name;
  }
}

TEST(CliFiles, IndexIntoAnUnwritableDirectoryFails) {
  if (test::permissions_ignored()) GTEST_SKIP() << "running as root: permissions do not apply";
  TempDir dir;
  const std::string sub = dir.file("ro");
  fs::create_directory(sub);
  ASSERT_EQ(run_cli({"index", "--family", "qscout", "--prefix", sub + "/q"}).status, kExitOk);
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  const Result r = run_cli({"index", "--family", "green", "--prefix", sub + "/q"});
  fs::permissions(sub, fs::perms::owner_all);
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_TRUE(contains(r.err, "cannot create temporary file: Permission denied")) << r.err;
}

TEST(CliFiles, TheLongestLegalIndexNameIsWritten) {
  TempDir dir;
  const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  const std::string prefix = dir.file(
      std::string(static_cast<std::size_t>(name_max) - std::string(".dataindex").size(), 'p'));
  const Result r = run_cli({"index", "--family", "qscout", "--prefix", prefix});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "wrote " + prefix + ".dataindex (1 entries)\n");
}

TEST(CliFiles, IndexRemovesTemporariesThatAKilledRunLeft) {
  TempDir dir;
  const std::string prefix = dir.file("run");
  const std::string stale = prefix + ".dataindex.k9Xw2Q";
  const std::string recent = prefix + ".dataindex.R3cEnt";
  for (const std::string& t : {stale, recent}) {
    write_file(t, "dataindex 1\nprefix\t");
    ASSERT_EQ(::chmod(t.c_str(), 0600), 0);
  }
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  ASSERT_EQ(run_cli({"index", "--family", "green", "--prefix", prefix}).status, kExitOk);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(recent));  // younger than a minute: maybe a run still writing it
}

TEST(CliFiles, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.ind");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("p.dataindex").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.file("zero.ind"));
  const test::CwdGuard cwd(dir.path());  // names in expressions cannot hold a "/"
  struct Case {
    Args args;
    std::string message;  // in what the library printed, or else in the host's errors
  };
  const Case cases[] = {
      {{"check", fifo}, "Error: can't read input file " + fifo + ": not a regular file."},
      {{"check", dir.file("zero.ind")},  // would grow without end
       "Error: can't read input file " + dir.file("zero.ind") + ": not a regular file."},
      {{"describe", dir.file("p")},
       "dataindexbx describe: " + dir.file("p") +
           ".dataindex: cannot read data index: not a "
           "regular file\n"},
      {{"eval", "--", "userdata(\"pipe.ind\" 1)"},
       "Error: can't read user data file pipe.ind: not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_TRUE(contains(r.printed + r.err, c.message)) << r.printed << r.err;
  }
}

TEST(CliFiles, EvalFailsWhenTheLibraryReportedAnError) {
  TempDir dir;
  const test::CwdGuard cwd(dir.path());
  const Result r = run_cli({"eval", "--", "1+userdata(\"missing.dat\" 1)"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_TRUE(contains(r.printed, "can't open user data file")) << r.printed;
}

TEST(CliFiles, ControlCharactersFromADesignAreEchoedEscaped) {
  TempDir dir;
  const std::string design = dir.file("evil.ind");
  write_file(design, "x = 1\n\x1b]0;owned\x07\x1b[2J 1\n");
  const Result r = run_cli({"check", design});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.printed.find('\x1b'), std::string::npos) << r.printed;
  EXPECT_TRUE(contains(r.printed, "\\x1b]0;owned\\x07\\x1b[2J")) << r.printed;

  const Result usage = run_cli({"index", "--family", "band\x1b[2J"});
  EXPECT_EQ(usage.status, kExitUsage);
  EXPECT_TRUE(contains(usage.err, "unknown family 'band\\x1b[2J'")) << usage.err;
}

// Reads what a writer puts into the FIFO `path` while it lives: the FIFO is opened for reading
// before any writer comes, and read until a writer has come and gone (30 s at most).
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] { run(); }) {}
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  ~FifoReader() { finish(); }
  // Waits for the writer to be done; what it wrote.
  const std::string& finish() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return data_;
  }

 private:
  void run() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[65536];
    bool seen = false;
    while (fd_ >= 0 && std::chrono::steady_clock::now() < end) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        data_.append(buffer, static_cast<std::size_t>(n));
        seen = true;
      } else if (n == 0 && seen) {
        return;  // the writer closed its end
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no writer or no data yet
      }
    }
  }
  int fd_;
  std::string data_;
  std::thread thread_;
};

bool is_fifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// An output that exists and is no regular file is never renamed over: a FIFO that a process
// reads gets the very bytes a regular file would; a FIFO nobody reads and a directory are
// refused with the reason (exit 1) and stay what they were.
TEST(CliFiles, OutputsThatAreNoRegularFilesAreNeverReplaced) {
  TempDir dir;
  const test::CwdGuard cwd(dir.path());
  const std::string design = kExamples + "layout.ind";
  ASSERT_EQ(run_cli({"index", "--family", "qscout", "--prefix", "run"}).status, kExitOk);
  struct Case {
    Args args;           // "@" stands for the output's name (a prefix, a folder)
    std::string suffix;  // what follows that name in the file written
    bool reason = true;  // the refusal gives its reason (the design writer: its own message)
  };
  const Case cases[] = {
      {{"render", design, "-o", "@"}, ""},
      {{"gds", design, "-o", "@"}, ""},
      {{"write", design, "@"}, "", false},
      {{"launch", kExamples + "green.ind", "--x", "-1", "1", "5", "--svg", "@"}, ""},
      {{"index", "--family", "qscout", "--prefix", "@"}, ".dataindex"},
      {{"browse", "run", "-o", "@"}, "/index.html"},
  };
  // The refusal of the case, with `reason` when the command gives one.
  const auto refusal = [](const Case& c, const std::string& out, const std::string& reason) {
    return c.reason ? out + ": cannot write: " + reason
                    : std::string("Error: Can't open output file");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The output is named after the command, the same each time: indexes name their prefix.
    const std::string name = "out_" + c.args[0];
    Args args = c.args;
    for (std::string& a : args) {
      if (a == "@") a = name;
    }
    const std::string out = name + c.suffix;
    ASSERT_EQ(run_cli(args).status, kExitOk);
    const std::string expected = read_file(out);
    ASSERT_FALSE(expected.empty());
    fs::remove(out);

    ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    Result r = run_cli(args);  // nobody reads: refused at once
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_TRUE(contains(r.err + r.printed, refusal(c, out, "no process reads the FIFO")))
        << r.err << r.printed;
    EXPECT_TRUE(is_fifo(out));
    {
      FifoReader reader(out);
      r = run_cli(args);
      EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
      EXPECT_TRUE(reader.finish() == expected) << "the FIFO got other bytes";
    }
    EXPECT_TRUE(is_fifo(out));
    fs::remove(out);

    fs::create_directory(out);
    r = run_cli(args);
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_TRUE(contains(r.err + r.printed, refusal(c, out, "it is a directory")))
        << r.err << r.printed;
    EXPECT_TRUE(fs::is_directory(out));
  }
}

// Runs the built host with its standard output on /dev/full; the exit status.
int status_on_full_disk(const std::string& arguments) {
  const char* cli = std::getenv("DIBX_CLI");
  const std::string command = "'" + std::string(cli) + "' " + arguments + " >/dev/full 2>/dev/null";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(CliFiles, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  if (!std::getenv("DIBX_CLI")) GTEST_SKIP() << "DIBX_CLI does not name the built host";
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string prefix = dir.file("run");
  const std::string commands[] = {
      "--help",
      "check '" + kExamples + "serate.ind'",
      "index --family qscout --prefix '" + prefix + "'",
      "describe '" + prefix + "'",
      "eval -- 1+1",
      "check '" + dir.file("absent.ind") + "'",  // fails anyway: still not 0
  };
  for (const std::string& c : commands) {
    SCOPED_TRACE(c);
    EXPECT_EQ(status_on_full_disk(c), kExitFailure);
  }
}

}  // namespace
}  // namespace dibx::cli
