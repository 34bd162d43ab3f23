#include "fdtd/boundaries.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace dibx {
namespace {

using Sides = std::array<std::int32_t, 6>;  // left right bottom top front back

Sides sides_of(const std::vector<std::string>& symbols) {
  CircuitPtr design = test::make_design(symbols);
  Sides s{};
  fdtd_boundary_conditions(design.get(), s[0], s[1], s[2], s[3], s[4], s[5]);
  return s;
}

TEST(BoundaryConditions, PrecedenceOfSymbols) {
  struct Case {
    std::vector<std::string> symbols;
    Sides expected;
  };
  const Case cases[] = {
      {{}, {1, 1, 1, 1, 1, 1}},
      {{"symmetric=1"}, {3, 1, 1, 1, 1, 1}},
      {{"symmetric=-1"}, {4, 1, 1, 1, 1, 1}},  // an undefined fdtd_bc_x leaves right alone
      {{"symmetric=-0.5"}, {4, 1, 1, 1, 1, 1}},
      {{"symmetric=0.49"}, {1, 1, 1, 1, 1, 1}},
      {{"symmetric=-1", "periodic=1"}, {2, 2, 1, 1, 1, 1}},
      {{"fdtd_bc_x=3", "fdtd_bc_right=1"}, {3, 1, 1, 1, 1, 1}},
      {{"fdtd_bc_x=FDTD_BC_SYMMETRIC"}, {3, 3, 1, 1, 1, 1}},
      {{"symmetric=1", "fdtd_bc_x=2"}, {2, 2, 1, 1, 1, 1}},
      {{"fdtd_bc_x=2", "fdtd_bc_left=4"}, {4, 2, 1, 1, 1, 1}},
      {{"fdtd_bc_y=2", "fdtd_bc_top=4"}, {1, 1, 2, 4, 1, 1}},
      {{"fdtd_bc_z=3", "fdtd_bc_back=1", "fdtd_bc_front=4"}, {1, 1, 1, 1, 4, 1}},
      {{"fdtd_bc_bottom=3"}, {1, 1, 3, 1, 1, 1}},
      // Radial designs: the left side stays symmetric, fdtd_bc_x and fdtd_bc_left are not read.
      {{"radial=1", "fdtd_bc_left=1"}, {3, 1, 1, 1, 1, 1}},
      {{"radial=1", "fdtd_bc_x=4"}, {3, 1, 1, 1, 1, 1}},
      {{"radial=1", "symmetric=-1"}, {3, 1, 1, 1, 1, 1}},
      {{"radial=1", "periodic=1"}, {2, 2, 1, 1, 1, 1}},
      {{"radial=1", "fdtd_bc_right=4"}, {3, 4, 1, 1, 1, 1}},
      {{"fdtd_radial=1"}, {3, 1, 1, 1, 1, 1}},
      {{"fdtd_radial=1", "radial=0", "fdtd_bc_x=2"}, {2, 2, 1, 1, 1, 1}},
      // Values pass through; a symbol that does not evaluate changes nothing.
      {{"fdtd_bc_top=7"}, {1, 1, 1, 7, 1, 1}},
      {{"fdtd_bc_x=1+", "symmetric=1"}, {3, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& s : c.symbols) label += s + " ";
    SCOPED_TRACE(label);
    EXPECT_EQ(sides_of(c.symbols), c.expected);
  }
  Sides none{};
  fdtd_boundary_conditions(nullptr, none[0], none[1], none[2], none[3], none[4], none[5]);
  EXPECT_EQ(none, (Sides{1, 1, 1, 1, 1, 1}));
}

TEST(RoundToMultiple, RoundsHalfAwayFromZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x, step, expected;
  };
  const Case cases[] = {
      {-0.26, 0.1, -0.3}, {0.25, 0.1, 0.3}, {-0.25, 0.1, -0.3}, {0.24, 0.1, 0.2},
      {0.0, 0.1, 0.0},    {0.04, 0.1, 0.0}, {7.0, 2.0, 8.0},    {-7.0, 2.0, -8.0},
      {1.3, 0.0, 1.3},    {1.3, -0.5, 1.3}, {1.3, nan, 1.3},    {1.3, HUGE_VAL, 1.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " by " << c.step);
    EXPECT_DOUBLE_EQ(round_to_multiple(c.x, c.step), c.expected);
  }
}

TEST(RoundGrid, FitsLengthAndStepInEveryMode) {
  struct Case {
    int mode;
    double xmin, xmax, dx;
    double want_xmax, want_dx;
  };
  const Case cases[] = {
      // Mode 0 moves the end to whole steps and never lets the domain grow.
      {0, 0, 1.04, 0.1, 1.0, 0.1},
      {0, 0, 1.06, 0.1, 1.0, 0.1},
      {0, 2, 3.5, 0.5, 3.5, 0.5},
      {0, -1, 0.26, 0.25, 0.25, 0.25},
      // A domain shorter than a step keeps its length instead of collapsing to zero.
      {0, 0, 0.04, 0.1, 0.04, 0.1},
      {0, 0, 0.07, 0.1, 0.07, 0.1},
      // Mode 1: a whole number of steps; mode 2: a power of two of steps.
      {1, 0, 1, 0.3, 1, 1.0 / 3},
      {1, 5, 6, 0.15, 6, 1.0 / 7},
      {2, 0, 1, 0.15, 1, 0.125},
      {2, 0, 1, 0.25, 1, 0.25},
      {2, 0, 1, 0.4, 1, 0.5},
      {1, 0, 0.04, 0.1, 0.04, 0.1},
      {2, 0, 0.04, 0.1, 0.04, 0.1},
      // A zero or negative step or length, or an unknown mode, changes nothing.
      {0, 0, 1, 0, 1, 0},
      {1, 0, 1, 0, 1, 0},
      {2, 0, 1, 0, 1, 0},
      {0, 0, 1, -0.1, 1, -0.1},
      {1, 0, 1, -0.1, 1, -0.1},
      {2, 0, 1, -0.1, 1, -0.1},
      {0, 1, 0, 0.1, 0, 0.1},
      {1, 1, 0, 0.1, 0, 0.1},
      {2, 1, 0, 0.1, 0, 0.1},
      {2, 0, 1, 1e-320, 1, 1e-320},
      {3, 0, 1.04, 0.1, 1.04, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << " [" << c.xmin << ", " << c.xmax << "] dx " << c.dx);
    double xmax = c.xmax, dx = c.dx;
    round_grid(c.xmin, xmax, dx, c.mode);
    EXPECT_DOUBLE_EQ(xmax, c.want_xmax);
    EXPECT_DOUBLE_EQ(dx, c.want_dx);
  }
  // The moved end is a whole number of steps exactly, not a sum of rounded steps.
  double xmax = 1.06, dx = 0.1;
  round_grid(0, xmax, dx, kGridMoveEnd);
  EXPECT_EQ(xmax, 10 * 0.1);
}

TEST(RoundGrid, ModeComesFromTheDesign) {
  struct Case {
    std::vector<std::string> symbols;
    double want_xmax, want_dx;
  };
  const Case cases[] = {
      {{}, 1.0, 0.3},                    // default mode 0
      {{"grid_round=1"}, 1.1, 1.0 / 3},  // the symbol wins over the default
      {{"grid_round=1.6"}, 1.1, 0.25},   // rounded to 2: 3.3 steps become 4
      {{"grid_round=0.4"}, 1.0, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols.empty() ? std::string("none") : c.symbols[0]);
    CircuitPtr design = test::make_design(c.symbols);
    double xmax = 1.1, dx = 0.3;
    grid_round(design.get(), 0.1, xmax, dx, kGridMoveEnd);
    EXPECT_DOUBLE_EQ(xmax, c.want_xmax);
    EXPECT_DOUBLE_EQ(dx, c.want_dx);
  }
}

}  // namespace
}  // namespace dibx
