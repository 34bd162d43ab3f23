// The electrodes command end to end through the field program built beside the host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/numbers.h"
#include "tests/runtime/cwd_guard.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"

namespace dibx {
namespace {

using test::run_cli;

// Runs the electrodes command through `run_cli` and checks its exit status, its group line and the
// index values it prints. The grid tests turn the printed lines into `Point` records and compare
// them with a change worked out by hand. Other tests cover designs without electrodes or layers,
// and wrong usage. The last one starts a copy of the host itself, because it needs a process to
// signal. The fixture makes a temporary folder the working directory, so the relative file names
// used here resolve there.
struct Point {
  double x, y, value;
};

// The "X Y VALUE" lines after the group lines.
std::vector<Point> points(const std::string& out) {
  std::vector<Point> result;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // With position 0, `rfind` is a prefix test, so this drops both "groups 1" and "group 1
    // pathway ...".
    if (line.rfind("group", 0) == 0) continue;
    std::istringstream words(line);
    std::string x, y, v;
    Point p{};
    // A line that does not parse is skipped silently, so callers check the number of points. A
    // fourth column, as `--complex` prints, is ignored.
    if (words >> x >> y >> v && parse_decimal(x, p.x) && parse_decimal(y, p.y) &&
        parse_decimal(v, p.value))
      result.push_back(p);
  }
  return result;
}

class CliElectrodesTest : public testing::Test {
 protected:
  // Members are initialised in declaration order, so `dir_` must stay declared before `cwd_`,
  // which takes its path.
  CliElectrodesTest() : cwd_(dir_.path()) { unsetenv("VORTA_PROGRAMPATH"); }
  test::TempDir dir_;
  test::CwdGuard cwd_;
  const std::string plates_ = std::string(DIBX_FIXTURES) + "/electrodes/plates.ind";
};

TEST_F(CliElectrodesTest, PlatesChangeTheIndexBetweenThemInsideTheSpanOnly) {
  const test::Result inside = run_cli({"electrodes", plates_, "--index", "-4", "4", "5", "-1.9",
                                       "-0.1", "4", "--z", "5", "--base", "2.2"});
  ASSERT_EQ(inside.status, 0) << inside.err << inside.printed;
  EXPECT_NE(inside.out.find("groups 1\ngroup 1 pathway 1 members 1 2 span 0 10 reference 0 "
                            "result 201x81\n"),
            std::string::npos)
      << inside.out;
  const std::vector<Point> changed = points(inside.out);
  // Five x values from -4 to 4 times four y values from -1.9 to -0.1.
  ASSERT_EQ(changed.size(), 20u);
  // The change is 0.5 * 2.2^3 * 30 * 5e-6 = 7.986e-4, so 2.2007986 is expected. The tolerance
  // below is one part in 1e9 of that change, not of the index.
  const double expected = 2.2 + 0.5 * 2.2 * 2.2 * 2.2 * 30 * 5e-6;
  for (const Point& p : changed) {
    SCOPED_TRACE(testing::Message() << p.x << ' ' << p.y);
    EXPECT_NEAR(p.value, expected, 1e-9 * 7.986e-4);
  }
  // The same grid at z = 11, past the group's span of 0 to 10, where the base index must come back
  // exactly.
  const test::Result outside = run_cli({"electrodes", plates_, "--index", "-4", "4", "5", "-1.9",
                                        "-0.1", "4", "--z", "11", "--base", "2.2"});
  ASSERT_EQ(outside.status, 0);
  for (const Point& p : points(outside.out)) EXPECT_EQ(p.value, 2.2);
  // The work files lived in a folder of the run's own, gone with it.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_NE(entry.path().filename().string().rfind("btmp", 0), 0u) << entry.path();
  }
}

TEST_F(CliElectrodesTest, SquaredComplexAndCentredGrids) {
  const double dn = 0.5 * 2.2 * 2.2 * 2.2 * 30 * 5e-6;
  struct Case {
    std::vector<std::string> options;
    const char* line;  // the first point's line, up to its value
    double value;
    double tolerance;
  };
  // The squared case expects 2.2007986^2, about 4.8435145. Centring moves the first point half a
  // step down on both axes: x steps by 1, giving -1.5, and y steps by 0.25, giving -1.125.
  const Case cases[] = {
      {{"--squared"}, "-1 -1 ", (2.2 + dn) * (2.2 + dn), 1e-12},
      {{"--complex", "0.1"}, "-1 -1 ", 2.2 + dn, 1e-12},
      {{"--centred"}, "-1.5 -1.125 ", 2.2 + dn, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = {"electrodes", plates_, "--index", "-1", "1",      "3",  "-1",
                                     "-0.5",       "3",     "--z",     "5",  "--base", "2.2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const test::Result r = run_cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading newline ties the match to the start of a line, so the coordinates cannot match
    // in the middle of another one.
    const std::size_t at = r.out.find(std::string("\n") + c.line);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string rest = r.out.substr(at + 1 + std::string(c.line).size());
    double value = 0;
    // The value ends at a newline, or at a space when an imaginary column follows.
    ASSERT_TRUE(parse_decimal(rest.substr(0, rest.find_first_of(" \n")), value)) << rest;
    EXPECT_NEAR(value, c.value, c.tolerance);
    if (c.options[0] == "--complex") {
      EXPECT_NE(rest.find(" 0.10000000000000001\n"), std::string::npos) << rest;
    }
  }
}

TEST_F(CliElectrodesTest, ShippedExampleRunsThroughTheShippedSolver) {
  const test::Result r =
      run_cli({"electrodes", std::string(DIBX_SOURCE_DIR) + "/examples/electrodes.ind", "--index",
               "-3", "3", "3", "-1.3", "-1.3", "1", "--z", "1000", "--base", "2.14"});
  ASSERT_EQ(r.status, 0) << r.err << r.printed;
  EXPECT_NE(r.out.find("group 1 pathway 1 members 2 3 span 0 2000 reference 0 result 321x121"),
            std::string::npos)
      << r.out;
  // The single row has x = -3, 0 and 3, so `p[1]` is the centre and the other two mirror each
  // other.
  const std::vector<Point> p = points(r.out);
  ASSERT_EQ(p.size(), 3u);
  // Opposite voltages on mirrored electrodes: a lateral field, the same change on both
  // sides of the waveguide's centre, and a real change at the centre.
  EXPECT_NEAR(p[0].value, p[2].value, 1e-9);
  EXPECT_LT(p[1].value, 2.14 - 1e-6);
}

TEST_F(CliElectrodesTest, WithoutElectrodesOrLayersAndOnWrongUsage) {
  test::write_file("plain.ind",
                   "alpha = 0\ndelta = 0\nwidth = 1\nheight = 1\nsegment 1\n"
                   "\tbegin.z = 0\n\tend.z = 1\nend segment\n");
  // Having no electrodes is a success with an empty result, while an electrode without a layer
  // table, below, fails with status 1.
  const test::Result none = run_cli({"electrodes", "plain.ind"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "groups 0\n");

  test::write_file("nolayers.ind",
                   "alpha = 0\ndelta = 0\nwidth = 1\nheight = 1\nsegment 1\n\tbegin.z = 0\n"
                   "\tend.z = 1\n\telectrode_type = 1\n\telectrode_parameter = 1\nend segment\n");
  const test::Result no_layers = run_cli({"electrodes", "nolayers.ind"});
  EXPECT_EQ(no_layers.status, 1);
  EXPECT_NE(no_layers.out.find("no electrode_layer_table"), std::string::npos);

  // Status 2 is for command lines that are wrong in themselves: an incomplete `--index`, options
  // given without it, a count of 0, and an unknown option.
  const std::vector<std::vector<std::string>> usage = {
      {"electrodes", plates_, "--index", "1", "2"},
      {"electrodes", plates_, "--z", "5"},
      {"electrodes", plates_, "--squared"},
      {"electrodes", plates_, "--index", "0", "1", "0", "0", "1", "2", "--z", "1"},
      {"electrodes", plates_, "--frobnicate"},
  };
  for (const auto& args : usage) {
    SCOPED_TRACE(args[2]);
    EXPECT_EQ(run_cli(args).status, 2);
  }
}

// The state letter of process `pid` ('Z' for a zombie), or 0 when there is no such process.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The command name stands in parentheses and may itself hold spaces or ")", so the last ")" is
  // the one to search for. In "1234 (sleep) S 1" the state is two characters after it.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// A host ended by a signal while its solver runs ends the solver too (its process group): a
// copy of the host with a stand-in solver beside it that would otherwise run for a minute.
TEST_F(CliElectrodesTest, ASolverNeverOutlivesAHostEndedByASignal) {
  const char* cli = std::getenv("DIBX_CLI");
  if (!cli) GTEST_SKIP() << "DIBX_CLI does not name the built host";
  const std::filesystem::path bin = dir_.path() / "bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(cli, bin / "dataindexbx");
  // `exec` keeps the shell's process id, so the number written to `solver.pid` is also that of the
  // `sleep`.
  test::write_file((bin / "poisson").string(), "#!/bin/sh\necho $$ > solver.pid\nexec sleep 60\n");
  std::filesystem::permissions(bin / "poisson", std::filesystem::perms::owner_all);
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // Without this the second round would read the first round's process id.
    std::filesystem::remove("solver.pid");
    const std::string host = (bin / "dataindexbx").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execl(host.c_str(), host.c_str(), "electrodes", plates_.c_str(), nullptr);
      // If `execl` fails, the child must leave at once without running the test program's exit
      // handlers or the remaining tests.
      std::_Exit(127);
    }
    pid_t solver = 0;
    // Waits up to 10 s. A missing or still empty file leaves `solver` at 0.
    for (int i = 0; i < 1000 && solver == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream("solver.pid") >> solver;
    }
    // This also guards the group kill below, since `kill` with 0 would signal the test's own
    // process group.
    ASSERT_GT(solver, 0) << "the stand-in solver did not start";
    ::kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The host must die of the signal itself; an ordinary exit with an error status does not
    // count.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    char state = 'R';
    // The solver is not a child of this process, so it cannot be waited for and is polled for up
    // to 5 s. A zombie has already ended and only awaits its parent.
    for (int i = 0; i < 500 && state != 0 && state != 'Z'; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      state = process_state(solver);
    }
    // An EXPECT rather than an ASSERT, so that the cleanup after it still runs on failure.
    EXPECT_TRUE(state == 0 || state == 'Z') << "the solver still runs: " << state;
    ::kill(-solver, SIGKILL);  // whatever happened, nothing is left behind
  }
}

}  // namespace
}  // namespace dibx
