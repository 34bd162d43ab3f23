// The electrode utility with a stand-in field program on PATH that records its arguments,
// optionally writes a result and exits with a chosen code (or is killed by a signal).
#include "fdtd/electrodes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "circuit/param.h"
#include "geometry/context.h"
#include "runtime/process.h"
#include "symbols/design_handle.h"
#include "symbols/userdata.h"
#include "tests/runtime/cwd_guard.h"
#include "tests/test_support.h"
#include "tools/design_file.h"

namespace dibx {
namespace {

using test::read_file;
using test::write_file;

// The loop leaves the last argument, the base path of the run's files, in `last`. Each start adds
// one line to args.txt, and that line count numbers the copies src1.txt, src2.txt and so on, which
// outlive the run's own folder. The result is copied before the signal, the sleep and the exit, so
// a slow or failing run has already written it.
constexpr const char* kStandIn = R"(#!/bin/sh
echo "$@" >> args.txt
for last; do :; done
n=$(wc -l < args.txt)
cp "$last.src" "src$n.txt"
if [ -f "$last.lyr" ]; then cp "$last.lyr" "lyr$n.txt"; fi
if [ -n "$STANDIN_RESULT" ]; then cp "$STANDIN_RESULT" "$last.ipf"; fi
if [ -n "$STANDIN_SIGNAL" ]; then kill -"$STANDIN_SIGNAL" $$; fi
if [ -n "$STANDIN_SLEEP" ]; then sleep "$STANDIN_SLEEP"; fi
exit "${STANDIN_EXIT:-0}"
)";

// Symbols every component needs, then the electrode layer table used below.
constexpr const char* kBase = R"(alpha = 0
delta = 0
width = 1
height = 1
v = 2.5

electrode_layer_table 0
	height_0 = 0.5
	epsx_0 = 3.9
	epsy_0 = 3.9
	rx_0 = 0
	ry_0 = 0
	n0_0 = 1.45
	height_1 = 2*v
	epsx_1 = 28
	epsy_1 = 43
	rx_1 = 30.9
	ry_1 = 8.6
	n0_1 = 2.14
end electrode_layer_table
)";

// A straight segment from (x0, z0) to (x1, z1) at height y with the given electrode kind.
std::string segment(int n, double x0, double z0, double x1, double z1, double y, double w, int type,
                    const std::string& parameter) {
  // Seventeen significant digits bring any double back unchanged when the design is read;
  // std::to_string would keep just six decimals.
  const auto num = [](double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return std::string(buffer);
  };
  std::string s = "segment " + std::to_string(n) + "\n";
  s += "\tbegin.x = " + num(x0) + "\n\tbegin.y = " + num(y) + "\n\tbegin.z = " + num(z0) + "\n";
  s += "\tbegin.width = " + num(w) + "\n\tbegin.height = 0.5\n";
  s += "\tend.x = " + num(x1) + "\n\tend.y = " + num(y) + "\n\tend.z = " + num(z1) + "\n";
  s += "\tend.width = " + num(w) + "\n\tend.height = 0.5\n";
  // Type 0 writes neither electrode line, which makes the segment a plain waveguide, and
  // `parameter` is then ignored.
  if (type) {
    s += "\telectrode_type = " + std::to_string(type) + "\n\telectrode_parameter = " + parameter +
         "\n";
  }
  return s + "end segment\n\n";
}

// Gives each test its own folder with the solver script in it, and drops the library's global
// state afterwards. Member order matters: cwd_ is built from dir_, so dir_ must be declared first,
// and members are destroyed in reverse order, with design_ the first to go.
class ElectrodeTest : public testing::Test {
 protected:
  ElectrodeTest() : cwd_(dir_.path()) {
    const std::string bin = dir_.file("bin");
    std::filesystem::create_directory(bin);
    write_file(bin + "/poisson", kStandIn);
    chmod((bin + "/poisson").c_str(), 0755);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    // The script's folder comes first, so the name "poisson" finds the script, while the system
    // folders stay for the cp, wc and sleep it calls.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    // The script reads its orders from the environment, and tests set these without always
    // unsetting them, so a value left by an earlier test must not reach this one.
    for (const char* name : {"STANDIN_RESULT", "STANDIN_SIGNAL", "STANDIN_EXIT", "STANDIN_SLEEP"}) {
      unsetenv(name);
    }
  }
  // This body runs before the members are destroyed, so the globals let go of the design while
  // design_ still owns it.
  ~ElectrodeTest() override {
    reset_electrode_state();
    set_current_design(nullptr);
    reset_geometry_context();
    setenv("PATH", old_path_.c_str(), 1);
  }

  // Reads `text` as a design file, makes it current and the geometry circuit.
  Circuit& design(const std::string& text) {
    // The returned reference is valid until the next call, which replaces design_ and frees the
    // design before it.
    write_file("d.ind", text);
    std::string error;
    design_ = cli::read_design("d.ind", {}, error);
    EXPECT_TRUE(design_) << error;
    set_current_design(design_.get());
    set_geometry_circuit(design_.get());
    return *design_;
  }

  // Runs the set-up with the library's messages captured; the run's private work folder is
  // named "<work>" in them. Checks that the folder is gone afterwards.
  std::string setup() {
    testing::internal::CaptureStdout();
    electrode_setup();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Only folders count as left behind: a test may keep plain files such as btmp.ipf here on
    // purpose.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      EXPECT_FALSE(entry.is_directory() && entry.path().filename().string().rfind("btmp.", 0) == 0)
          << "left behind: " << entry.path();
    }
    return work_named(printed);
  }

  // `text` with the private work folders "btmp.XXXXXX" named "<work>".
  static std::string work_named(std::string text) {
    // The six characters differ from run to run, so messages can be compared only after this
    // replacement. The slash in the pattern keeps file names such as "btmp.ipf" out of it.
    static const std::regex folder("btmp\\.[A-Za-z0-9]{6}/");
    return std::regex_replace(text, folder, "<work>/");
  }

  test::TempDir dir_;
  test::CwdGuard cwd_;
  std::string old_path_;
  CircuitPtr design_;
};

// Two electrodes in pathway 1 behind a plain waveguide (and a component number the design
// does not have); a heater in no pathway; pathway 2 without electrodes.
std::string two_groups() {
  // With v = 2.5 from the base text, the two electrodes carry 2.5 and -2.5. The heater's width has
  // more digits than a default six-digit format would keep.
  return std::string(kBase) + segment(1, 0, 0, 0, 10, 0, 1, 0, "") +
         segment(2, -3, 2, -3, 8, 0, 2, 1, "v") + segment(3, 3, 2, 3, 8, 0, 2, 1, "-v") +
         segment(4, 0, 20, 0, 30, 1, 1234567.25, 2, "10") +
         "pathway 1\n\t1\n\t2\n\t3\n\t99\nend pathway\n\npathway 2\n\t1\nend pathway\n";
}

// Follows one set-up from grouping through the files written to the solver's command lines.
// Pathway 2 yields no group because its one member is a plain waveguide, and the unknown component
// 99 is passed over.
TEST_F(ElectrodeTest, GroupsSpansFilesAndOneRunPerGroup) {
  setenv("STANDIN_EXIT", "0", 1);
  design(two_groups());
  const std::string printed = setup();

  // Fatal, because the group pointers are dereferenced right after. Group numbers start at 1.
  ASSERT_EQ(electrode_group_count(), 2);
  const ElectrodeGroup& g1 = *electrode_group(1);
  EXPECT_EQ(g1.pathway, 1);
  EXPECT_EQ(g1.members, (std::vector<int>{2, 3}));
  // The span comes from the first electrode member, not the plain waveguide before it.
  EXPECT_EQ(g1.zmin, 2);
  EXPECT_EQ(g1.zmax, 8);
  EXPECT_EQ(g1.reference_x, 0);
  const ElectrodeGroup& g2 = *electrode_group(2);
  // The heater belongs to no pathway, so its group gets the number after the last one: 2 + 1 = 3.
  EXPECT_EQ(g2.pathway, 3) << "the extra group follows the design's two pathways";
  EXPECT_EQ(g2.members, (std::vector<int>{4}));
  EXPECT_EQ(g2.zmin, 20);
  EXPECT_EQ(g2.zmax, 30);
  EXPECT_EQ(electrode_group(3), nullptr);
  EXPECT_EQ(design_->pathway_count, 2) << "nothing is written into the design";

  // The second line is the number of layers, then each layer has its height, epsx, epsy, rx, ry
  // and n0. Expressions arrive evaluated: 2*v becomes 5.
  EXPECT_EQ(read_file("lyr1.txt"),
            "ElectrodeLayerFormat1\n2\n0.5 3.9 3.9 0 0 1.45\n5 28 43 30.9 8.6 2.14\n");
  // After the count, each row holds x, y, width, height, the evaluated parameter and the electrode
  // type, so "-v" appears as -2.5.
  EXPECT_EQ(read_file("src1.txt"),
            "ElectrodeSourceFormat1\n2\n-3 0 2 0.5 2.5 1\n3 0 2 0.5 -2.5 1\n");
  EXPECT_EQ(read_file("src2.txt"), "ElectrodeSourceFormat1\n1\n0 1 1234567.25 0.5 10 2\n");
  // Two lines mean two starts, one for each group.
  EXPECT_EQ(work_named(read_file("args.txt")),
            "-op0 -oe0 -tol0.0001 -dx0.5 -dy0.5 -n4000000 <work>/btmp\n"
            "-op0 -oe0 -tol0.0001 -dx0.5 -dy0.5 -n4000000 <work>/btmp\n");
  EXPECT_NE(work_named(read_file(dir_.log_path()))
                .find("spawning cmd=poisson -op0 -oe0 -tol0.0001 -dx0.5 "
                      "-dy0.5 -n4000000 <work>/btmp!\n"),
            std::string::npos);
  // The stand-in wrote no result: each group says so and keeps none.
  EXPECT_EQ(printed,
            "\nError: can't open user data file <work>/btmp.ipf.\n\nError: can't open user data "
            "file <work>/btmp.ipf.\n");
  // An exit code of 0 is not enough for a result: the file must also be there. The group itself
  // stays.
  EXPECT_EQ(g1.result, nullptr);
  EXPECT_EQ(g2.result, nullptr);
}

TEST_F(ElectrodeTest, DisabledSetUpWritesNothingAndStartsNothing) {
  design("electrode_enable = 0\n" + std::string(kBase) + segment(1, 0, 0, 0, 1, 0, 1, 1, "1"));
  EXPECT_EQ(setup(), "");
  EXPECT_FALSE(std::filesystem::exists("btmp.lyr"));
  EXPECT_FALSE(std::filesystem::exists("btmp.src"));
  EXPECT_FALSE(std::filesystem::exists("args.txt"));
}

// Pathway 1 has no electrode and gives no group, so the electrode outside it is group 1, numbered
// as pathway 1 + 1 = 2.
TEST_F(ElectrodeTest, ElectrodesOutsidePathwaysFormTheOnlyGroup) {
  Circuit& d = design(std::string(kBase) + segment(1, 0, 0, 0, 1, 0, 1, 0, "") +
                      segment(2, 1, 0, 1, 5, 0, 1, 1, "1") + "pathway 1\n\t1\nend pathway\n");
  ASSERT_EQ(electrode_groups(d), 1);
  EXPECT_EQ(electrode_group(1)->pathway, 2);
  EXPECT_EQ(electrode_group(1)->members, (std::vector<int>{2}));
}

TEST_F(ElectrodeTest, WritersRefuseWhatTheyCannotWrite) {
  Circuit& d = design("alpha = 0\ndelta = 0\nwidth = 1\nheight = 1\n" +
                      segment(1, 0, 0, 0, 1, 0, 1, 1, "1"));
  // Set after reading, so the bad name first meets evaluation in the writer and not while the
  // design file is read.
  set_param_text(circuit_component(&d, 1)->electrode_parameter, "nosuch", 1.0);
  EXPECT_EQ(write_electrode_layers("btmp", d), 0) << "no electrode layer table";
  // The source writer works from the groups formed here, so this call has to come before it. With
  // one group, 2 and 0 below are both out of range.
  ASSERT_EQ(electrode_groups(d), 1);
  EXPECT_EQ(write_electrode_sources("btmp", d, 2), 0);
  EXPECT_EQ(write_electrode_sources("btmp", d, 0), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(write_electrode_sources("btmp", d, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: invalid expression: nosuch.\n");
  EXPECT_EQ(write_electrode_sources("no/such/dir/btmp", d, 1), 0);
}

// Compares whole command lines, so the order of the options is fixed as well. A window needs both
// its bounds: electrode_xmin alone changes nothing. Zero for iterations or kr leaves its option
// out, and 2000000000 iterations are cut to 1000000.
TEST(ElectrodeCommand, OptionalPartsOnlyWhenGivenAndDigitsKept) {
  struct Case {
    std::vector<std::string> symbols;
    const char* command;
  };
  const Case cases[] = {
      {{}, "poisson -op0 -oe0 -tol0.0001 -dx0.5 -dy0.5 -n4000000 btmp"},
      {{"electrode_dx=0.25"}, "poisson -op0 -oe0 -tol0.0001 -dx0.25 -dy0.5 -n4000000 btmp"},
      {{"electrode_xmin=-5"}, "poisson -op0 -oe0 -tol0.0001 -dx0.5 -dy0.5 -n4000000 btmp"},
      // The settings bound a design's own iteration cap.
      {{"electrode_iterations=2000000000"},
       "poisson -op0 -oe0 -tol0.0001 -dx0.5 -dy0.5 -m1000000 -n4000000 btmp"},
      {{"electrode_ymax=5", "electrode_iterations=0", "electrode_kr=0"},
       "poisson -op0 -oe0 -tol0.0001 -dx0.5 -dy0.5 -n4000000 btmp"},
      {{"electrode_tol=1e-12", "electrode_dx=1234567.25", "electrode_xmin=-5", "electrode_xmax=5",
        "electrode_ymin=-3", "electrode_ymax=1", "electrode_bc_left=0", "electrode_bc_right=1",
        "electrode_bc_bottom=2", "electrode_bc_top=3", "electrode_q=1e-4", "electrode_a=2",
        "electrode_iterations=500", "electrode_kr=1"},
       "poisson -op0 -oe0 -tol1e-12 -dx1234567.25 -dy0.5 -x-5,5 -y-3,1 -bl0 -br1 -bb2 -bt3 "
       "-q0.0001 -a2 -m500 -k1 -n4000000 btmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CircuitPtr d = test::make_design(c.symbols);
    EXPECT_EQ(electrode_solver_command(*d, " -op0 -oe0", "btmp"), c.command);
  }
  // A decimal comma would turn 0.25 into "0,25" and could not be told from the comma between the
  // two bounds of -x, so the command must keep the point whatever the locale.
  test::CommaLocale comma;
  DIBX_NEED_COMMA_LOCALE(comma);
  CircuitPtr d =
      test::make_design({"electrode_dx=0.25", "electrode_xmin=-0.5", "electrode_xmax=0.5"});
  EXPECT_EQ(electrode_solver_command(*d, "", "b"),
            "poisson -tol0.0001 -dx0.25 -dy0.5 -x-0.5,0.5 -n4000000 b");
}

// Codes 0 and 1 both count as success. Above 32 the message shows the code less 32, so 34 gives 2
// and 37 gives 5, while 33 has its own text for too many iterations. A death by signal is reported
// as 128 plus the signal: 128 + 9 = 137 for KILL.
TEST_F(ElectrodeTest, ExitCodesOfTheSolver) {
  struct Case {
    const char* exit;
    const char* signal;
    int answer;
    const char* message;
  };
  const Case cases[] = {
      {"0", nullptr, 0, ""},
      {"1", nullptr, 0, ""},
      {"33", nullptr, 1, "Maximum iterations exceeded in electrode/heater utility"},
      {"34", nullptr, 1, "Error in electrode/heater utility, code=2"},
      {"37", nullptr, 1, "Error in electrode/heater utility, code=5"},
      {"0", "KILL", 1, "Error in electrode/heater utility, code=137"},
  };
  CircuitPtr d = test::make_design({});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exit) + (c.signal ? " killed" : ""));
    setenv("STANDIN_EXIT", c.exit, 1);
    if (c.signal) setenv("STANDIN_SIGNAL", c.signal, 1);
    // Gives the script's unconditional copy of the source file something to read, as no writer has
    // run here.
    write_file("btmp.src", "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_electrode_solver(*d, "btmp", " -op0 -oe0"), c.answer);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, *c.message ? "\nError: " + std::string(c.message) + "\n" : "");
    // Otherwise the signal would carry over to every later case.
    unsetenv("STANDIN_SIGNAL");
  }
  // The folder itself has no "poisson" in it; the script sits one level down, in bin.
  setenv("PATH", dir_.path().c_str(), 1);  // no solver anywhere
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_electrode_solver(*d, "btmp", ""), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: Could not spawn electrode/heater utility\n");
}

// A solver that runs past MAX_ELECTRODE_SECONDS is ended with what it started; a result that
// is not finite is refused.
TEST_F(ElectrodeTest, TimeLimitAndResultsThatAreNotFinite) {
  // The limits are global to the process, so the defaults are put back once the timed run is over.
  CapacityLimits limits;
  limits.max_electrode_seconds = 1;
  set_capacity_limits(limits);
  CircuitPtr d = test::make_design({});
  setenv("STANDIN_SLEEP", "30", 1);
  write_file("btmp.src", "");
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_electrode_solver(*d, "btmp", ""), 1);
  // The script would sleep for 30 s. Returning within 10 s shows that it was ended at the 1 s
  // limit and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: electrode/heater utility stopped after 1 s (MAX_ELECTRODE_SECONDS).\n");
  unsetenv("STANDIN_SLEEP");
  set_capacity_limits(CapacityLimits{});

  // A window of the design beyond MAX_ELECTRODE_NODES never starts the solver.
  CircuitPtr wide = test::make_design(
      {"electrode_xmin=0", "electrode_xmax=10000", "electrode_ymin=0", "electrode_ymax=10000"});
  // The timed run above has already written args.txt, which would spoil the check that no solver
  // was started.
  std::filesystem::remove("args.txt");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_electrode_solver(*wide, "btmp", ""), 1);
  // With the default step of 0.5, 10000 / 0.5 = 20000 steps give 20001 nodes each way, and 20001 *
  // 20001 = 400040001.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: electrode grid of 400040001 nodes exceeds MAX_ELECTRODE_NODES = 4000000.\n");
  EXPECT_FALSE(std::filesystem::exists("args.txt"));

  // The first text has the nan in the bounds of an axis, the second among the values, so both
  // places are covered.
  for (const char* result : {"2 0 nan 0 OUTPUT_REAL_3D\n2 0 1\n1 1 1 1\n",
                             "2 0 1 0 OUTPUT_REAL_3D\n2 0 1\n1 nan 1 1\n"}) {
    SCOPED_TRACE(result);
    write_file("result.txt", result);
    setenv("STANDIN_RESULT", dir_.file("result.txt").c_str(), 1);
    design(std::string(kBase) + segment(1, 0, 0, 0, 10, 0, 2, 1, "1"));
    EXPECT_EQ(setup(),
              "\nError: electrode/heater utility result <work>/btmp.ipf holds values that are "
              "not finite.\n");
    ASSERT_EQ(electrode_group_count(), 1);
    EXPECT_EQ(electrode_group(1)->result, nullptr);
  }
}

TEST_F(ElectrodeTest, AStaleResultIsNeverLoaded) {
  design(std::string(kBase) + segment(1, 0, 0, 0, 10, 0, 2, 1, "1"));
  // A well-formed 3 by 3 grid, so it would load without complaint if the set-up ever looked at it.
  const std::string stale = "3 -1 1 0 OUTPUT_REAL_3D\n3 -1 1\n1 1 1\n1 1 1\n1 1 1\n";
  write_file("btmp.ipf", stale);
  setup();  // the stand-in exits 0 and writes nothing
  ASSERT_EQ(electrode_group_count(), 1);
  EXPECT_EQ(electrode_group(1)->result, nullptr);
  EXPECT_EQ(read_file("btmp.ipf"), stale) << "a file outside the run's own folder is not its own";
  // The solver's runner removes an old result of its base before it starts.
  CircuitPtr d = test::make_design({});
  // Success although no result was written: the runner judges the exit code alone, and a missing
  // file shows up only when the set-up loads it.
  EXPECT_EQ(run_electrode_solver(*d, "btmp", ""), 0);
  EXPECT_FALSE(std::filesystem::exists("btmp.ipf"));
}

// Two set-ups in one folder at once (two processes) each load their own solver's result: the
// second run starts while the first one's solver is still running.
TEST_F(ElectrodeTest, RunsInOneFolderAtOnceKeepTheirOwnResults) {
  setenv("STANDIN_SLEEP", "1", 1);
  const std::string results[2] = {"2 0 1 0 OUTPUT_REAL_3D\n2 0 1\n1 1 1 1\n",
                                  "2 0 1 0 OUTPUT_REAL_3D\n2 0 1\n7 7 7 7\n"};
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    write_file("result" + std::to_string(k) + ".txt", results[k]);
    // Short against the script's sleep of 1 s, so the second run begins while the first is still
    // going.
    if (k == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Separate processes are needed because the current design and the groups are global: two
    // set-ups in one process would replace each other's.
    children[k] = ::fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) {
      // The child reports through its exit status: 0 for its own result, 3 for another.
      setenv("STANDIN_RESULT", dir_.file("result" + std::to_string(k) + ".txt").c_str(), 1);
      design(std::string(kBase) + segment(1, 0, 0, 0, 10, 0, 2, 1, "1"));
      electrode_setup();
      const ElectrodeGroup* g = electrode_group(1);
      // _Exit runs no destructors, so the child does not tear down the fixture or the folder the
      // parent and the other child still use, nor does it go on with the remaining tests. Status 2
      // means that no result was loaded.
      if (!g || !g->result) std::_Exit(2);
      std::_Exit(userdata_value2(g->result, 0.5, 0.5).real() == (k == 0 ? 1.0 : 7.0) ? 0 : 3);
    }
  }
  for (int k = 0; k < 2; ++k) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[k], &status, 0), children[k]);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << k << ": " << status;
  }
}

// A result grid on [-2, 2] x [-1, 1] (x outer) with distinct values.
constexpr const char* kResult =
    "5 -2 2 0 OUTPUT_REAL_3D\n3 -1 1\n"
    "0.1 0.2 0.3\n0.4 0.5 0.6\n0.7 0.8 0.9\n1.0 1.1 1.2\n1.3 1.4 1.5\n";

// One electrode moving from x = 0 at z = 0 to x = 10 at z = 10 (shift = z), its result loaded
// from kResult through the stand-in.
class IndexUpdateTest : public ElectrodeTest {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on a loaded
  // result. The same file is also read directly into expected_, which gives the reference values
  // without going through the electrode code.
  void SetUp() override {
    write_file("result.txt", kResult);
    setenv("STANDIN_RESULT", dir_.file("result.txt").c_str(), 1);
    design(std::string(kBase) + segment(1, 0, 0, 10, 10, 0, 2, 1, "1"));
    setup();
    ASSERT_EQ(electrode_group_count(), 1);
    ASSERT_NE(electrode_group(1)->result, nullptr);
    userdata_init(&expected_);
    ASSERT_EQ(userdata_read(&expected_, "result.txt"), 1);
  }
  void TearDown() override { userdata_free(&expected_); }

  // Takes coordinates of the result's own grid, so callers subtract the electrode's shift from x
  // first.
  double value(double x, double y) const { return userdata_value2(&expected_, x, y).real(); }

  // Cell edges x[0..nx], y[0..ny] and grids [1..nx][1..ny] filled with `fill`.
  static constexpr int nx = 9, ny = 5;
  // x[1] to x[9] run from 2 to 6 and y[1] to y[5] from -1.5 to 0.5. Shifted by 3, x covers -1 to
  // 3, so the grid reaches beyond the result's edge at 2, and y starts below its edge at -1.
  std::vector<double> x = axis(nx, 2.0, 0.5), y = axis(ny, -1.5, 0.5);
  static std::vector<double> axis(int n, double first, double step) {
    std::vector<double> a(std::size_t(n) + 1);
    // Index 1 holds `first`, and index 0 lies one step before it as the outer edge of cell 1,
    // which averaging over cells needs.
    for (int i = 0; i <= n; ++i) a[std::size_t(i)] = first + (i - 1) * step;
    return a;
  }
  template <class T>
  struct Grid {
    std::vector<std::vector<T>> rows;
    std::vector<T*> pointers;
    // The update functions take an array of row pointers. These point into this object's own rows,
    // so a copied Grid would still write to the original.
    explicit Grid(T fill) : rows(nx + 1, std::vector<T>(ny + 1, fill)), pointers(nx + 1) {
      for (int i = 0; i <= nx; ++i) pointers[std::size_t(i)] = rows[std::size_t(i)].data();
    }
    T at(int i, int j) const { return rows[std::size_t(i)][std::size_t(j)]; }
  };
  UserData expected_;
};

TEST_F(IndexUpdateTest, AddsTheShiftedResultInsideTheSpanOnly) {
  Grid<double> g(2.2);
  // At z = 3 the electrode has moved to x = 3, hence the 3.0 taken off x in the expected values.
  // The two flags choose sampling at cell centres and a grid of squared values.
  electrode_add_index(nx, ny, x.data(), y.data(), g.pointers.data(), 3.0, 0, 0);
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      SCOPED_TRACE(testing::Message() << i << ' ' << j);
      EXPECT_EQ(g.at(i, j), 2.2 + value(x[std::size_t(i)] - 3.0, y[std::size_t(j)]));
    }
  }
  EXPECT_NE(g.at(3, 3), 2.2) << "the fixture must reach the grid";

  Grid<double> centred(0.0);
  electrode_add_index(nx, ny, x.data(), y.data(), centred.pointers.data(), 3.0, 1, 0);
  // With centring on, a cell is sampled midway between its edges: 3.0 and 3.5 give 3.25, or 0.25
  // after the shift.
  EXPECT_EQ(centred.at(4, 2), value((x[3] + x[4]) / 2 - 3.0, (y[1] + y[2]) / 2));

  // One z on either side of the electrode's span from 0 to 10. Whole rows are compared, so the
  // unused index 0 must be untouched too.
  for (const double z : {-0.5, 10.5}) {
    Grid<double> untouched(2.2);
    electrode_add_index(nx, ny, x.data(), y.data(), untouched.pointers.data(), z, 0, 0);
    EXPECT_EQ(untouched.rows, Grid<double>(2.2).rows) << z;
  }
}

// A squared grid gets the change in its root, not in the stored value: 4 becomes (2 + v) * (2 +
// v). A negative entry has no real root and stays as it is.
TEST_F(IndexUpdateTest, SquaredGridsAndComplexGrids) {
  Grid<double> g(4.0);
  g.rows[3][3] = -1.0;  // negative permittivity: left alone
  electrode_add_index(nx, ny, x.data(), y.data(), g.pointers.data(), 3.0, 0, 1);
  // The sample point is x = 3.5 - 3 = 0.5, y = -1, between the stored 0.7 and 1.0, so the change
  // is not zero.
  const double v = value(x[4] - 3.0, y[2]);
  EXPECT_EQ(g.at(4, 2), (2.0 + v) * (2.0 + v));
  EXPECT_EQ(g.at(3, 3), -1.0);
  // Cell (9, 1) falls at x = 3, y = -1.5, outside the result. Leaving it alone avoids the rounding
  // of a root that is squared again.
  EXPECT_EQ(g.at(9, 1), 4.0) << "zero change: bit-identical";

  const std::complex<double> n(2.0, 0.1);
  Grid<std::complex<double>> plain(n), squared(n * n);
  electrode_add_index_complex(nx, ny, x.data(), y.data(), plain.pointers.data(), 3.0, 0, 0);
  electrode_add_index_complex(nx, ny, x.data(), y.data(), squared.pointers.data(), 3.0, 0, 1);
  EXPECT_EQ(plain.at(4, 2), n + v);
  const std::complex<double> root = std::sqrt(n * n);
  // The change goes to the real part only and the imaginary part is kept. The square is written
  // out in real arithmetic, as a * a - b * b and 2 * a * b, because the comparison is exact and
  // another way of multiplying could round differently.
  const double a = root.real() + v, b = root.imag();
  EXPECT_EQ(squared.at(4, 2), std::complex<double>(a * a - b * b, 2 * a * b));
  EXPECT_NEAR(std::sqrt(squared.at(4, 2)).real(), 2.0 + v, 1e-12);
  EXPECT_EQ(squared.at(9, 1), n * n);
}

// Destroying the design also drops the groups formed from it, and with no group left an update
// changes nothing, even at a z inside the old span.
TEST_F(IndexUpdateTest, FreeingTheDesignForgetsTheGroups) {
  design_.reset();
  EXPECT_EQ(electrode_group_count(), 0);
  Grid<double> g(1.0);
  electrode_add_index(nx, ny, x.data(), y.data(), g.pointers.data(), 3.0, 0, 0);
  EXPECT_EQ(g.rows, Grid<double>(1.0).rows);
}

}  // namespace
}  // namespace dibx
