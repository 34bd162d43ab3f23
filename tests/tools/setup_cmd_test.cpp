// The command-line host's simulation set-up commands: estimate and boundaries.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "fdtd/estimates.h"
#include "fdtd/sim_params.h"
#include "runtime/settings.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;

// Each test reads its own (missing) settings file.
class SetupCommands : public testing::Test {
 protected:
  // Every test starts from default settings, since nothing writes the ini file inside the fresh
  // directory. The two resets drop estimate and simulation values that an earlier test in the same
  // process may have left in the library.
  void SetUp() override {
    set_ini_file(dir.file("settings.ini").c_str(), "VORTA");
    reset_estimates();
    reset_sim_params();
  }
  // Runs before the fixture's members are destroyed, so the settings are dropped while the
  // directory they point into still exists.
  void TearDown() override { reset_settings(); }
  test::TempDir dir;
};

// DIBX_SOURCE_DIR has to be a string literal, because it is joined to the suffix by literal
// concatenation. The tests therefore do not depend on the working directory.
std::string example(const char* name) { return std::string(DIBX_SOURCE_DIR "/examples/") + name; }

// The "name value" lines of an output, by name; every line must have that form.
std::map<std::string, std::string> lines_of(const std::string& out) {
  // A name printed twice keeps its last value.
  std::map<std::string, std::string> values;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The loop goes on, and a line without a blank is left out of the map, so a
    // later at() on its name throws.
    EXPECT_TRUE(blank != std::string::npos && line.find(' ', blank + 1) == std::string::npos)
        << line;
    if (blank != std::string::npos) values[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return values;
}

TEST_F(SetupCommands, EstimateOfAShippedExample) {
  const Result r = run_cli({"estimate", example("green.ind")});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const auto v = lines_of(r.out);
  // Values compared as text pin the printed form too: 17 significant digits, which is why -0.9
  // appears as -0.90000000000000002. k0 is 2 pi / 1.31.
  EXPECT_EQ(v.at("background_index"), "1.45");
  EXPECT_EQ(v.at("k0"), "4.79632466196915");
  EXPECT_EQ(v.at("dx"), "0.01");
  EXPECT_EQ(v.at("xmin"), "-0.90000000000000002");
  EXPECT_EQ(v.at("dz"), "0.001");
  EXPECT_EQ(v.at("zmax"), "12");
  // The FDTD cells resolve the wavelength 1.31 in the densest material (1.45 + 2) with 20
  // cells, not the propagation step: 95 x 632 cells of 42 bytes (single precision by default).
  EXPECT_DOUBLE_EQ(std::stod(v.at("fdtd_dx")), 1.31 / (3.45 * 20));
  // 1.31 / 69 is about 0.018986, so the z range up to 12 holds about 632.1 steps, counted as 632
  // cells.
  EXPECT_DOUBLE_EQ(std::stod(v.at("fdtd_dz")), 1.31 / (3.45 * 20));
  // The megabytes are decimal: 95 * 632 = 60040 cells of 42 bytes make 2.52168.
  EXPECT_DOUBLE_EQ(std::stod(v.at("memory_mb")), 95 * 632 * 42e-6);
  EXPECT_EQ(v.at("display_dz"), "1");  // nice(12/10)
  EXPECT_EQ(v.at("time"), "0");
  // The design's FDTD grid symbols size the cells: 36 x 120.
  const Result sized =
      run_cli({"estimate", example("green.ind"), "fdtd_grid_size_x=0.05", "fdtd_grid_size_z=0.1"});
  // Fatal on failure, since the at() below would throw on an output without memory_mb.
  ASSERT_EQ(sized.status, kExitOk) << sized.err << sized.printed;
  EXPECT_DOUBLE_EQ(std::stod(lines_of(sized.out).at("memory_mb")), 36 * 120 * 42e-6);
  // Options select parts of the output.
  const Result params = run_cli({"estimate", example("green.ind"), "--params"});
  EXPECT_EQ(params.status, kExitOk);
  EXPECT_EQ(lines_of(params.out).count("memory_mb"), 0u);
  EXPECT_EQ(lines_of(params.out).at("char_width"), "0.59999999999999998");
}

TEST_F(SetupCommands, EstimateMemoryAndDisplay) {
  struct Case {
    Args args;
    const char* out;
  };
  // The memory cases work out to bytes per cell: 1.48 MB over 200 x 100 cells is 74 in double
  // precision, and 1680000 MB over 2000 cubed cells is 210 in three dimensions, a cell count far
  // beyond 32 bits. In the display case the inputs 0.1, 0.2 and 0.5 come back as display_dx,
  // display_dy and display_dz2.
  const Case cases[] = {
      {{"estimate", "--memory", "200", "1", "100", "fdtd=1", "fdtd_float=0"}, "memory_mb 1.48\n"},
      {{"estimate", "fdtd_float=0", "--memory", "2000", "2000", "2000", "--tool", "1",
        "--dimension", "3"},
       "memory_mb 1680000\n"},
      {{"estimate", "fdtd_float=0", "fdtd_nx_master=40", "--memory", "100", "1", "10", "--tool",
        "1", "--use-master", "--parts", "4", "--policy", "1"},
       "memory_mb 0.01554\n"},
      {{"estimate", "--display", "8", "3", "0.1", "0", "10", "0.2", "0", "4", "0.5", "0", "100"},
       "display_dx 0.10000000000000001\ndisplay_dy 0.20000000000000001\ndisplay_dz 1\n"
       "display_dz2 0.5\ntime 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(SetupCommands, EstimateFailures) {
  // Neither fdtd=1 nor --tool is given here, unlike in the successful memory cases. The library
  // raises the error, so its text arrives in r.printed and nothing may reach r.out.
  Result r = run_cli({"estimate", "--memory", "200", "1", "100"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.printed,
            "\nError: Internal error: get_required_memory is implemented only for Keltra\n");
  EXPECT_EQ(r.out, "");

  r = run_cli({"estimate", "free_space_wavelength=1.55"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.printed, "\nError: Symbol background_index referenced but not defined\n");

  r = run_cli({"estimate", "--display", "0", "2", "0", "0", "1", "1", "0", "0", "0.5", "0", "10"});
  EXPECT_EQ(r.status, kExitFailure);
  // This refusal comes from the host itself, so it is looked for in r.err and not in r.printed.
  EXPECT_NE(r.err.find("no display estimate"), std::string::npos) << r.err;

  // Wrong command lines: missing or non-numeric sizes, a negative size, options without the ones
  // they depend on, an unknown option, two design files and an overlong symbol name. Each must end
  // in kExitUsage with the synopsis shown, not in a library error.
  const Args usage[] = {
      {"estimate", "--memory", "1", "2"},
      {"estimate", "--memory", "1", "2", "x"},
      {"estimate", "--memory", "-5", "10", "10", "--tool", "1"},
      {"estimate", "--memory", "1", "2", "3", "--parts", "2"},
      {"estimate", "--tool", "1"},
      {"estimate", "--display", "0", "2", "0.1"},
      {"estimate", "--frobnicate"},
      {"estimate", "a.ind", "b.ind"},
      {"estimate", "very_long_symbol_name_beyond_31_characters=1"},
  };
  for (const Args& args : usage) {
    SCOPED_TRACE(args.back());
    r = run_cli(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("usage: dataindexbx estimate"), std::string::npos) << r.err;
  }
}

TEST_F(SetupCommands, Boundaries) {
  struct Case {
    Args args;
    const char* out;
  };
  // symmetric=-1 turns only the left side from 1 into 4, and fdtd_bc_z=2 sets front and back
  // together. When rounding, 1.06 / 0.1 gives 10 whole steps and the end moves to 1; 1 / 0.15
  // becomes 8 steps of 0.125. In the last case the symbol grid_round=1 wins over --mode 2, giving
  // 3 steps of a third instead of a power of two.
  const Case cases[] = {
      {{"boundaries", example("green.ind")}, "left 1\nright 1\nbottom 1\ntop 1\nfront 1\nback 1\n"},
      {{"boundaries", example("green.ind"), "symmetric=-1", "fdtd_bc_z=2"},
       "left 4\nright 1\nbottom 1\ntop 1\nfront 2\nback 2\n"},
      {{"boundaries", "--round", "0", "1.06", "0.1"}, "xmax 1\ndx 0.10000000000000001\n"},
      {{"boundaries", "--round", "0", "1", "0.15", "--mode", "2"}, "xmax 1\ndx 0.125\n"},
      {{"boundaries", "grid_round=1", "--round", "0", "1", "0.3", "--mode", "2"},
       "xmax 1\ndx 0.33333333333333331\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
    EXPECT_EQ(r.out, c.out);
  }
  // The elements are spelled Args{...} because a range-for over a braced list can deduce only one
  // element type. They cover --mode without --round, a --round short of two values, and an unknown
  // option.
  for (const Args& args : {Args{"boundaries", "--mode", "1"}, Args{"boundaries", "--round", "0"},
                           Args{"boundaries", "--x"}}) {
    SCOPED_TRACE(args.back());
    const Result r = run_cli(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("usage: dataindexbx boundaries"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace dibx::cli
