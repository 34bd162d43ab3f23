/*
 * Checks the figures worked out before a simulation starts (memory, display steps and run time)
 * against hand-computed values, along with the typed settings accessors and the console queries.
 * The fixture points the settings code at a private file and clears the cached estimate state
 * around each of its tests, so a value read in one test cannot leak into the next. Most cases sit
 * in tables whose rows go through small helpers that fix the arguments a test does not vary.
 * Settings that are cached must be written before the first estimate that reads them, or be
 * followed by a reset.
 */
#include "fdtd/estimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fdtd/sim_settings.h"
#include "runtime/ini_file.h"
#include "runtime/settings.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

// Every test runs on its own settings file inside a fresh directory (initially missing).
class EstimateTest : public testing::Test {
 protected:
  void SetUp() override {
    set_ini_file(ini.c_str(), "VORTA");
    reset_estimates();
  }
  void TearDown() override {
    reset_settings();
    reset_estimates();
  }
  // ASSERT_EQ here leaves only this helper, so after a failed write the calling test still runs
  // on, with the failure recorded.
  void setting(const char* section, const char* key, const char* value) {
    ASSERT_EQ(ini_set_string(ini.c_str(), section, key, value), 1);
  }
  // Must stay declared before `ini`: members are initialised in declaration order, and the path of
  // `ini` is built from this directory.
  test::TempDir dir;
  std::string ini = dir.file("settings.ini");
};

// Builds a fresh design from the symbols for each call, so rows share no design state. The tool is
// fixed at 1, and the defaults ask for the whole domain in one part.
double memory(const std::vector<std::string>& symbols, int nx, int ny, int nz, int dimension,
              int use_master = 0, int parts = 1, int policy = 0) {
  CircuitPtr design = test::make_design(symbols);
  return get_required_memory(design.get(), nx, ny, nz, 1, dimension, use_master, parts, policy);
}

TEST_F(EstimateTest, MemoryFollowsPrecisionDispersionAndGeometry) {
  struct Case {
    std::vector<std::string> symbols;
    int dimension;
    // Sums read as base, fixed dispersion cost, and a cost scaled by the dispersive fraction,
    // which is 0.5 unless a symbol sets it: 46 + 16.2 + 21.5 * 0.5 = 72.95. A fraction of 0 drops
    // the fixed cost too and leaves the bare 46.
    double bytes_per_cell;
  };
  // Where two spellings of a symbol disagree, the winner depends on the symbol: radial=0 beats
  // fdtd_radial=1 (42), yet fdtd_anisotropic=1 beats anisotropic=0 (273). Complex fields double
  // the whole figure, dispersion terms included, as in 2 * 74 = 148.
  const Case cases[] = {
      {{"fdtd_float=0"}, 2, 74},
      {{}, 2, 42},  // the setting UseFloat defaults to 1
      {{"fdtd_usefloat=0"}, 2, 74},
      {{"fdtd_float=1", "fdtd_usefloat=0"}, 2, 42},
      {{"fdtd_float=0", "fdtd_complex=1"}, 2, 148},
      {{"fdtd_float=0", "radial=1"}, 2, 292},
      {{"radial=1"}, 2, 243},
      {{"fdtd_radial=1"}, 2, 243},
      {{"fdtd_radial=1", "radial=0"}, 2, 42},
      {{"fdtd_float=0", "anisotropic=1"}, 2, 367},
      {{"fdtd_anisotropic=1", "anisotropic=0"}, 2, 273},
      {{"fdtd_float=0", "fdtd_dispersion=1"}, 2, 46 + 16.2 + 21.5 * 0.5},
      {{"fdtd_float=0", "fdtd_dispersion=1", "polarization=1"}, 2, 62 + 24.3 + 43.2 * 0.5},
      {{"fdtd_float=0", "fdtd_dispersion=1", "fdtd_dispersive_fraction=0"}, 2, 46},
      {{"fdtd_dispersion=1", "fdtd_dispersive_fraction=1"}, 2, 26 + 11.0 + 12.3},
      {{"fdtd_dispersion=1", "polarization=2"}, 2, 38 + 15.0 + 22.9 * 0.5},
      {{"fdtd_float=0"}, 3, 210},
      {{}, 3, 111},
      {{"fdtd_float=0", "fdtd_dispersion=1"}, 3, 139 + 33.0 + 64.1 * 0.5},
      {{"fdtd_dispersion=1", "fdtd_complex=1"}, 3, 2 * (78 + 20.9 + 32.3 * 0.5)},
      // Promotion by fdtd_dispersion_always, and the structures that undo it in 3-D.
      {{"fdtd_dispersion_always=1"}, 2, 26 + 11.0 + 12.3 * 0.5},
      {{"fdtd_dispersion_always=1", "structure=2"}, 2, 26 + 11.0 + 12.3 * 0.5},
      {{"fdtd_dispersion_always=1", "structure=1"}, 3, 78 + 20.9 + 32.3 * 0.5},
      {{"fdtd_dispersion_always=1", "structure=2"}, 3, 111},
      {{"fdtd_dispersion_always=1", "radial=1"}, 2, 243},
      {{"fdtd_dispersion=1", "structure=2"}, 3, 78 + 20.9 + 32.3 * 0.5},
  };
  for (const Case& c : cases) {
    std::string label = std::to_string(c.dimension) + "-D";
    for (const std::string& s : c.symbols) label += " " + s;
    SCOPED_TRACE(label);
    // The large value in two dimensions would inflate the result a thousandfold if ny were
    // counted.
    const int ny = c.dimension == 3 ? 7 : 1000;  // ny counts in three dimensions only
    const double cells = c.dimension == 3 ? 200.0 * 7 * 100 : 200.0 * 100;
    // The factor 1e-6 turns bytes into megabytes: 200 * 100 cells of 74 bytes give 1.48.
    EXPECT_NEAR(memory(c.symbols, 200, ny, 100, c.dimension), cells * c.bytes_per_cell * 1e-6,
                1e-9);
  }
  // The figures of the reference examples.
  EXPECT_DOUBLE_EQ(memory({"fdtd_float=0"}, 200, 1, 100, 2), 1.48);
  EXPECT_DOUBLE_EQ(memory({}, 200, 1, 100, 2), 0.84);
  EXPECT_DOUBLE_EQ(memory({"fdtd_float=0", "fdtd_complex=1"}, 200, 1, 100, 2), 2.96);
  EXPECT_DOUBLE_EQ(memory({"fdtd_float=0", "radial=1"}, 200, 1, 100, 2), 5.84);
}

TEST_F(EstimateTest, MemorySettingsOfTheFdtdSection) {
  setting("KELTRA", "UseFloat", "0");
  EXPECT_DOUBLE_EQ(memory({}, 200, 1, 100, 2), 1.48);
  // Written after the first estimate and still honoured by the next, so these keys are looked up
  // again for each estimate.
  setting("KELTRA", "DispersionAlways", "1");
  EXPECT_NEAR(memory({}, 200, 1, 100, 2), 200 * 100 * (46 + 16.2 + 21.5 * 0.5) * 1e-6, 1e-12);
  // A symbol of the design outranks the setting: dispersion is off again and the figure returns to
  // 1.48.
  EXPECT_DOUBLE_EQ(memory({"fdtd_dispersion_always=0"}, 200, 1, 100, 2), 1.48);
  // Another section's keys do not count.
  setting("QRUN", "UseFloat", "1");
  EXPECT_DOUBLE_EQ(memory({"fdtd_dispersion_always=0"}, 200, 1, 100, 2), 1.48);
}

TEST_F(EstimateTest, MemoryOfLargeGridsDoesNotOverflow) {
  // 2000^3 = 8e9 cells, beyond any 32-bit count.
  EXPECT_DOUBLE_EQ(memory({"fdtd_float=0"}, 2000, 2000, 2000, 3), 8e9 * 210 * 1e-6);
  EXPECT_DOUBLE_EQ(memory({}, 2000, 2000, 2000, 3), 8e9 * 111 * 1e-6);
  // About 4.6e18 cells at 546 bytes (2 * 273, complex anisotropic) exceed even a 64-bit byte
  // count, so the product has to be formed in floating point.
  EXPECT_DOUBLE_EQ(memory({"fdtd_complex=1", "anisotropic=1"}, 2147483647, 1, 2147483647, 2),
                   2147483647.0 * 2147483647.0 * 546 * 1e-6);
  // Counts below zero are no grid, never a negative figure.
  EXPECT_EQ(memory({}, -200, 1, 100, 2), 0.0);
  EXPECT_EQ(memory({}, 200, -7, 100, 3), 0.0);
}

TEST_F(EstimateTest, MemoryOfOnePartOfASplitDomain) {
  struct Case {
    std::vector<std::string> symbols;
    // With a master share set, policy 0 gives that share, 1 the share of the other parts, and -1
    // the larger of both: a master of 40 gives max(40, 21) = 40, a master of 10 gives max(10, 31)
    // = 31.
    int parts, policy;
    double cells_x;
  };
  // For equal shares of 100 cells, 99/4 + 0.5 = 25.25 is cut to 25, and one more cell makes 26.
  // Zero parts leave the domain undivided.
  const Case cases[] = {
      {{}, 4, 0, 26},  // equal shares: trunc(99/4 + 0.5) + 1
      {{}, 0, 0, 100},
      {{"fdtd_nx_master=40"}, 4, 0, 40},
      {{"fdtd_nx_master=40"}, 4, 1, 21},  // the others: trunc(59/3 + 0.5) + 1
      {{"fdtd_nx_master=40"}, 4, -1, 40},
      {{"fdtd_nx_master=10"}, 4, -1, 31},
      {{"nx_master=10"}, 4, 1, 31},
      {{"nx_master=10", "fdtd_nx_master=40"}, 4, 1, 21},
      // A master share larger than the domain is held at the domain, and the others' share at
      // one cell, never negative.
      {{"fdtd_nx_master=500"}, 4, 0, 100},
      {{"fdtd_nx_master=500"}, 4, 1, 1},
      {{"fdtd_nx_master=0"}, 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.symbols.empty() ? "" : c.symbols.back()) << " parts "
                                    << c.parts << " policy " << c.policy);
    // Double precision is added to a copy, which fixes the cost at 74 bytes per cell for each row.
    std::vector<std::string> symbols = c.symbols;
    symbols.push_back("fdtd_float=0");
    EXPECT_NEAR(memory(symbols, 100, 1, 10, 2, 1, c.parts, c.policy), c.cells_x * 10 * 74e-6,
                1e-12);
  }
}

TEST_F(EstimateTest, MemoryToolAndDimensionFromTheDesign) {
  // A tool and dimension of -1 are taken from the design: fdtd=1 selects the tool and dimension=3
  // makes ny count, giving 1000 cells. The plain design below names no dimension and falls back to
  // two, hence 100 cells.
  CircuitPtr fdtd = test::make_design({"fdtd=1", "dimension=3", "fdtd_float=0"});
  EXPECT_DOUBLE_EQ(get_required_memory(fdtd.get(), 10, 10, 10, -1, -1, 0, 1, 0), 1000 * 210e-6);
  CircuitPtr plain = test::make_design({"fdtd_float=0"});
  EXPECT_DOUBLE_EQ(get_required_memory(plain.get(), 10, 10, 10, 1, -1, 0, 1, 0), 100 * 74e-6);
  // The plain design lacks fdtd=1, so a tool of -1 finds nothing to select and is refused like the
  // explicit 0 and 5.
  for (const int tool : {-1, 0, 5}) {
    SCOPED_TRACE(tool);
    double mb = -1;
    test::expect_error([&] { mb = get_required_memory(plain.get(), 10, 10, 10, tool, 2, 0, 1, 0); },
                       "Internal error: get_required_memory is implemented only for Keltra");
    EXPECT_EQ(mb, -1);  // the trap took control back before a result
  }
  // Outside expect_error the refused call does return, with 0 as its result. The capture keeps its
  // output out of the test log and must be ended by the matching Get call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_required_memory(plain.get(), 10, 10, 10, 0, 2, 0, 1, 0), 0.0);
  testing::internal::GetCapturedStdout();
}

// Starts all three axes at 0, so x1, y1 and z1 are also the extents. A refused grid fails the
// expectation but still returns, with the -1 markers in place.
DisplayEstimate display(int mode, int dims, double dx, double x1, double dy, double y1, double dz,
                        double z1) {
  DisplayEstimate e{-1, -1, -1, -1, -1};
  EXPECT_TRUE(estimate_display_and_time(mode, dims, dx, 0, x1, dy, 0, y1, dz, 0, z1, e));
  return e;
}

void expect_steps(const DisplayEstimate& e, double dx, double dy, double dz, double dz2) {
  EXPECT_NEAR(e.dx, dx, 1e-12);
  EXPECT_NEAR(e.dy, dy, 1e-12);
  EXPECT_NEAR(e.dz, dz, 1e-12);
  EXPECT_NEAR(e.dz2, dz2, 1e-12);
}

TEST_F(EstimateTest, DisplayStepsByModeWithGuidelines) {
  struct Case {
    int mode, dims;
    double dx, x1, dy, y1, dz, z1;
    double want_dx, want_dy, want_dz, want_dz2;
  };
  // The mode picks the divisor of the extents: 50 for mode 3, 200 for 4, 400 for 6 and 100 for 8.
  // The quotient is then rounded to whole simulation steps, so Z/400 = 0.25 with dz = 0.1 becomes
  // 0.3. Modes 0, 2 and 9 keep dx and dy until the grid is thinned. dz2 stays at the simulation
  // step until there are too many slices: 10000 / 4000 = 2.5 rounds to 3 steps, 1.5.
  const Case cases[] = {
      {3, 2, 0.1, 10, 1, 0, 0.5, 100, 0.2, 1, 2, 0.5},  // Y/50 = 0 is raised to dy
      {3, 3, 0.1, 10, 0.1, 5, 0.5, 100, 0.2, 0.1, 2, 0.5},
      {4, 3, 0.01, 10, 0.01, 4, 0.5, 100, 0.05, 0.02, 0.5, 0.5},
      {6, 3, 0.01, 10, 0.01, 4, 0.1, 100, 0.03, 0.01, 0.3, 0.1},  // X/400 = 0.025 -> 0.03
      {8, 3, 0.1, 10, 0.2, 4, 0.5, 100, 0.1, 0.2, 1, 0.5},
      {0, 2, 0.1, 10, 1, 0, 0.5, 100, 0.1, 1, 10, 0.5},
      {2, 2, 0.1, 10, 1, 0, 0.5, 100, 0.1, 1, 2, 0.5},
      {9, 2, 0.1, 10, 1, 0, 0.3, 100, 0.1, 1, 2.1, 0.3},  // Z/50 = 2 -> 7 steps of 0.3
      // Wide grids are thinned to about 2000 points, long ones to about 4000 slices.
      {0, 2, 0.1, 10000, 1, 0, 0.5, 100, 5.0, 1, 10, 0.5},
      {0, 3, 0.1, 10, 0.1, 10000, 0.5, 100, 0.1, 5.0, 10, 0.5},
      {0, 2, 0.1, 10, 1, 0, 0.5, 5000, 0.1, 1, 500, 1.5},
      // Display steps below the simulation step are raised to it.
      {3, 2, 0.1, 1, 1, 0, 0.5, 1, 0.1, 1, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dims " << c.dims << " X " << c.x1
                                    << " Y " << c.y1 << " Z " << c.z1);
    expect_steps(display(c.mode, c.dims, c.dx, c.x1, c.dy, c.y1, c.dz, c.z1), c.want_dx, c.want_dy,
                 c.want_dz, c.want_dz2);
  }
}

TEST_F(EstimateTest, DisplayStepsWithoutGuidelinesAndTheCachedSetting) {
  // Has to come before the first display call of the test, which caches the value.
  setting("MORVEL", "DisplayGuidelines", "0");
  expect_steps(display(3, 3, 0.1, 10, 0.1, 5, 0.5, 100), 0.2, 0.1, 2, 0.5);
  expect_steps(display(6, 3, 0.01, 10, 0.01, 4, 0.1, 100), 0.05, 0.01, 2, 0.1);
  // The ratio is rounded to the nearest whole step: 48.8 gives 49 * 0.1 = 4.9, and 2.44 in the
  // next row gives 2 * 0.5 = 1.0.
  expect_steps(display(0, 2, 0.1, 10000, 1, 0, 0.5, 100), 4.9, 1, 10, 0.5);  // 100001/2049
  expect_steps(display(0, 2, 0.1, 10, 1, 0, 0.5, 5000), 0.1, 1, 500, 1.0);   // 10001/4097
  // The setting is read once per process.
  setting("MORVEL", "DisplayGuidelines", "1");
  expect_steps(display(3, 3, 0.1, 10, 0.1, 5, 0.5, 100), 0.2, 0.1, 2, 0.5);
  reset_estimates();
  expect_steps(display(3, 3, 0.1, 10, 0.1, 5, 0.5, 100), 0.2, 0.1, 2, 0.5);
  // After the reset the new setting shows: the same grid gave 0.05 and 2 above.
  expect_steps(display(6, 3, 0.01, 10, 0.01, 4, 0.1, 100), 0.03, 0.01, 0.3, 0.1);
}

TEST_F(EstimateTest, DisplayEstimateWritesNothingForBadGrids) {
  const double nan = std::nan("");
  struct Case {
    double dx, x0, x1, dy, y0, y1, dz, z0, z1;
  };
  // Rows cover zero and negative steps, reversed limits and NaN. NaN makes ordered comparisons
  // false, so a plain test for a step <= 0 would let it through.
  const Case cases[] = {
      {0, 0, 1, 1, 0, 0, 0.5, 0, 10},     {0.1, 0, 1, 0, 0, 0, 0.5, 0, 10},
      {0.1, 0, 1, 1, 0, 0, 0, 0, 10},     {-0.1, 0, 1, 1, 0, 0, 0.5, 0, 10},
      {0.1, 1, 0, 1, 0, 0, 0.5, 0, 10},   {0.1, 0, 1, 1, 1, 0, 0.5, 0, 10},
      {0.1, 0, 1, 1, 0, 0, 0.5, 10, 0},   {nan, 0, 1, 1, 0, 0, 0.5, 0, 10},
      {0.1, 0, nan, 1, 0, 0, 0.5, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.dx << " " << c.x0 << ".." << c.x1 << " " << c.dy << " " << c.y0 << ".."
                 << c.y1 << " " << c.dz << " " << c.z0 << ".." << c.z1);
    // Distinct markers let the checks on the first and last field tell an untouched result from a
    // partly written one.
    DisplayEstimate e{-1, -2, -3, -4, -5};
    EXPECT_FALSE(
        estimate_display_and_time(0, 3, c.dx, c.x0, c.x1, c.dy, c.y0, c.y1, c.dz, c.z0, c.z1, e));
    EXPECT_EQ(e.dx, -1);
    EXPECT_EQ(e.time, -5);
  }
}

TEST_F(EstimateTest, RunTimeFromTheCoefficients) {
  EXPECT_EQ(display(0, 2, 0.1, 10, 1, 0, 0.5, 30).time, 0.0);  // no coefficient set
  // The coefficients take effect although an estimate has already run, so unlike the guidelines
  // flag they are not cached.
  setting("QRUN", "EstTimeCoef2D", "0.5");
  setting("QRUN", "EstTimeCoef3D", "0.25");
  // nx = 100, ny = 40, nz = 60.
  EXPECT_DOUBLE_EQ(display(0, 2, 0.1, 10, 1, 0, 0.5, 30).time, 60 / 60.0 * 100 * 0.5);
  EXPECT_DOUBLE_EQ(display(0, 3, 0.1, 10, 0.1, 4, 0.5, 30).time, 60 / 60.0 * 40 * 100 * 0.25);
  // Real division: 30 slices are half a minute's worth.
  EXPECT_DOUBLE_EQ(display(0, 2, 0.1, 10, 1, 0, 0.5, 15).time, 30 / 60.0 * 100 * 0.5);
}

TEST_F(EstimateTest, SimulatorSectionsKeepEveryDigit) {
  // A missing key gives the default itself, not a rounded text of it.
  EXPECT_EQ(sim_ini_get_double("Missing", 0.1 + 0.2), 0.1 + 0.2);
  EXPECT_EQ(fdtd_ini_get_double("Missing", -1.0 / 3), -1.0 / 3);
  EXPECT_EQ(sim_ini_get_int("Missing", -1234567890), -1234567890);
  EXPECT_EQ(cad_ini_get_int("Missing", 7), 7);

  // Stored values keep ten significant digits, so 1/3 reads back as 0.3333333333 and not as the
  // original double.
  ASSERT_EQ(sim_ini_set_double("Coef", 1.0 / 3), 1);
  ASSERT_EQ(fdtd_ini_set_double("Coef", -2.5e-7), 1);
  setting("MORVEL", "Flag", "12abc");
  setting("QRUN", "Count", "-1234567");
  EXPECT_EQ(sim_ini_get_double("Coef", 0), 0.3333333333);
  EXPECT_EQ(fdtd_ini_get_double("Coef", 0), -2.5e-7);
  // Parsing stops at the first character that is not part of the number.
  EXPECT_EQ(cad_ini_get_int("Flag", 0), 12);
  EXPECT_EQ(sim_ini_get_int("Count", 0), -1234567);
  EXPECT_EQ(fdtd_ini_get_int("Count", 5), 5);  // another section
  // Count joins the existing QRUN section although it was written after the other sections were
  // created; sections stay in order of creation.
  EXPECT_EQ(test::read_file(ini),
            "[QRUN]\nCoef=0.3333333333\nCount=-1234567\n[KELTRA]\nCoef=-2.5e-07\n"
            "[MORVEL]\nFlag=12abc\n");
}

// Needs no fixture, since no settings file is involved. Each query returns its default without
// waiting for input.
TEST(ConsoleQueries, AnswerWithTheDefault) {
  EXPECT_EQ(ask_int("Steps ?", 12), 12);
  EXPECT_EQ(ask_double("Width ?", 0.25), 0.25);
  char out[8] = "xxxxxxx";
  // Compares addresses: the function returns the caller's own buffer. Eight bytes hold seven
  // characters and the terminator, so "launch.fld" ends after the dot.
  EXPECT_EQ(ask_text("File ?", "launch.fld", out, sizeof out), out);
  EXPECT_STREQ(out, "launch.");  // cut to the buffer
  // A null default yields an empty string and overwrites the text left from the call before.
  EXPECT_STREQ(ask_text("File ?", nullptr, out, sizeof out), "");
}

}  // namespace
}  // namespace dibx
