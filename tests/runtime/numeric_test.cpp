/*
 * Tests the numeric helpers behind axis ticks, grids, angles, guarded square roots and complex
 * functions. Most are tables of input and expected value, compared with a tolerance where rounding
 * can differ. nice_number is tested first and then reused to check the step that round_ticks
 * chose. guarded_sqrt keeps a tolerance between calls and writes to a log, so the calls in its
 * test must stay in order. The complex functions are held against the standard library.
 */
#include "runtime/numeric.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/complex_math.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::read_file;
using test::TempDir;

TEST(Numeric, NiceNumbers) {
  struct Case {
    double x;
    double value;
    int mantissa;
  };
  // The leading digits round to 1, 2, 5 or 10, changing at 1.5, 3.5 and 7.5: 3.49 gives 2 and 3.5
  // gives 5. Rounding up past 7.5 reports the mantissa 10, not 1, so 9999 gives 10000 with 10.
  const Case cases[] = {{0.0, 0.0, 0},     {0.0032, 0.002, 2}, {7.5, 10.0, 10}, {149, 100, 1},
                        {1.0, 1.0, 1},     {3.49, 2.0, 2},     {3.5, 5.0, 5},   {7.49, 5.0, 5},
                        {1.5e-7, 2e-7, 2}, {9999, 10000, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    int mantissa = -1;
    EXPECT_NEAR(nice_number(c.x, &mantissa), c.value, 1e-12 * c.value);
    EXPECT_EQ(mantissa, c.mantissa);
    EXPECT_NEAR(nice_number(c.x), c.value, 1e-12 * c.value);
  }
}

TEST(Numeric, RoundTicksAreRoundAndAtLeastThree) {
  struct Case {
    double lo, hi;
    int about;
    std::vector<double> ticks;
  };
  // For 1e-3 to 1.9e-3 with one interval the nice step is 1e-3, which leaves a single tick. Step
  // 5e-4 leaves two, and 2e-4 gives the five listed. An empty range, 7 to 7, gives no ticks.
  const Case cases[] = {
      {0, 10, 5, {0, 2, 4, 6, 8, 10}},
      {-0.55, 0.55, 6, {-0.4, -0.2, 0, 0.2, 0.4}},
      // Six asked for, the nice step 0.5 leaves two: finer until three.
      {4.6, 5.7, 2, {4.6, 4.8, 5, 5.2, 5.4, 5.6}},
      {-5.5, 105.5, 6, {0, 20, 40, 60, 80, 100}},
      {1e-3, 1.9e-3, 1, {1e-3, 1.2e-3, 1.4e-3, 1.6e-3, 1.8e-3}},
      {7, 7, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
    const std::vector<double> got = round_ticks(c.lo, c.hi, c.about);
    if (c.ticks.empty()) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_GE(got.size(), 3u);
    const double step = got[1] - got[0];
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_GE(got[i], c.lo - 1e-12);
      EXPECT_LE(got[i], c.hi + 1e-12);
      // k * step, step 1, 2 or 5 times a power of ten.
      EXPECT_NEAR(got[i] / step, std::round(got[i] / step), 1e-9);
      if (i > 0) {
        EXPECT_NEAR(got[i] - got[i - 1], step, 1e-9 * step);
      }
    }
    int mantissa = 0;
    // A step of 1, 2 or 5 times a power of ten is its own nice number, so this catches any other
    // step.
    EXPECT_NEAR(nice_number(step, &mantissa), step, 1e-9 * step);
    // Has to be an ASSERT, because the loop below indexes both lists by the same count.
    ASSERT_EQ(got.size(), c.ticks.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-12);
  }
}

TEST(Numeric, UniformGrids) {
  // The arrays count from 1, so n = 4 reads up to x[4] and needs five elements. The 99 in front
  // would make the grid uneven if it were read.
  const double uniform[] = {99, 0, 1, 2, 3};  // x[1..4]; x[0] is not looked at
  const double bent[] = {0, 0, 1, 2, 3.5};
  // A deviation of 5e-13 counts as rounding, not as an uneven grid.
  const double almost[] = {0, 0, 1, 2, 3 + 5e-13};
  EXPECT_EQ(is_nonuniform(4, uniform), 0);
  EXPECT_EQ(is_nonuniform(4, bent), 1);
  EXPECT_EQ(is_nonuniform(4, almost), 0);
  // Two points have a single interval, which has nothing to differ from.
  EXPECT_EQ(is_nonuniform(2, bent), 0);
  EXPECT_EQ(is_nonuniform(4, nullptr), 0);
}

TEST(Numeric, AnglesInDegrees) {
  EXPECT_EQ(atan2_degrees(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(atan2_degrees(1, 0), 90.0);
  // The result keeps the signed range of atan2: the third quadrant is -135, not 225.
  EXPECT_DOUBLE_EQ(atan2_degrees(-1, -1), -135.0);
  EXPECT_DOUBLE_EQ(atan2_degrees(0, -1), 180.0);
}

TEST(Numeric, GuardedSqrtLogsOnlyBeyondTheTolerance) {
  TempDir dir;
  unsetenv("VORTA_SQRTSAFET");
  // The tolerance is kept after first use, so state from earlier tests has to be dropped once the
  // variable is unset.
  reset_numeric_state();
  EXPECT_EQ(guarded_sqrt(4.0, "x"), 2.0);
  // -1e-16 is within the default tolerance and passes silently, while -2e-15 below is logged. The
  // result is 0 in both cases.
  EXPECT_EQ(guarded_sqrt(-1e-16, "x"), 0.0);
  EXPECT_EQ(guarded_sqrt(-1.0, "complete_arc_data"), 0.0);
  EXPECT_EQ(guarded_sqrt(-2e-15), 0.0);
  EXPECT_EQ(read_file(dir.log_path()),
            "sqrt error in function \"complete_arc_data\": arg=-1.\n"
            "sqrt error in function \"unknown\": arg=-2e-15.\n");

  setenv("VORTA_SQRTSAFET", "-0.01", 1);  // read once: still the default tolerance
  EXPECT_EQ(guarded_sqrt(-0.005, "y"), 0.0);
  // Only now is the variable read again. Its size counts, not its sign: -0.01 allows down to
  // -0.01, so -0.005 is silent and -0.02 is logged.
  reset_numeric_state();
  EXPECT_EQ(guarded_sqrt(-0.005, "z"), 0.0);  // |-0.01|: silent
  EXPECT_EQ(guarded_sqrt(-0.02, "z"), 0.0);
  EXPECT_EQ(read_file(dir.log_path()),
            "sqrt error in function \"complete_arc_data\": arg=-1.\n"
            "sqrt error in function \"unknown\": arg=-2e-15.\n"
            "sqrt error in function \"y\": arg=-0.005.\n"
            "sqrt error in function \"z\": arg=-0.02.\n");
}

TEST(ComplexMath, AgreesWithTheStandardLibrary) {
  // (-1, 0) lies on the branch cut of the square root and logarithm, where a wrong choice of sign
  // would show.
  const std::complex<double> samples[] = {{3, 4}, {-1, 0}, {-2, -0.5}, {0.3, -7}, {0, 0}};
  for (const auto z : samples) {
    SCOPED_TRACE(testing::Message() << z);
    const auto near = [](std::complex<double> a, std::complex<double> b) {
      // Relative for large results, but the added 1 keeps a usable margin when the expected value
      // is 0.
      EXPECT_NEAR(a.real(), b.real(), 1e-12 * (1 + std::abs(b)));
      EXPECT_NEAR(a.imag(), b.imag(), 1e-12 * (1 + std::abs(b)));
    };
    near(complex_sqrt(z), std::sqrt(z));
    near(complex_exp(z), std::exp(z));
    near(complex_sin(z), std::sin(z));
    near(complex_cos(z), std::cos(z));
    EXPECT_DOUBLE_EQ(complex_arg(z), std::arg(z));
    // The logarithm of zero is infinite, so zero is left out here; its powers are checked on their
    // own below.
    if (z != kComplexZero) {
      near(complex_log(z), std::log(z));
      near(complex_pow(z, {0.5, 1.5}), std::pow(z, std::complex<double>(0.5, 1.5)));
    }
    const std::complex<float> zf(static_cast<float>(z.real()), static_cast<float>(z.imag()));
    EXPECT_NEAR(std::abs(complex_sqrt(zf) - std::sqrt(zf)), 0.0f, 1e-5f * (1 + std::abs(zf)));
  }
  const std::complex<double> root = complex_sqrt(std::complex<double>(-4, 0));
  EXPECT_NEAR(root.real(), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(root.imag(), 2.0);
  EXPECT_EQ(complex_pow(kComplexZero, kComplexZero), kComplexOne);
  EXPECT_EQ(complex_pow(kComplexZero, kComplexI), kComplexZero);
  const std::complex<float> p = complex_polar_degrees(2.0f, 90.0f);
  // 90 degrees has no exact value in radians, so the real part comes out only close to 0.
  EXPECT_NEAR(p.real(), 0.0f, 1e-6f);
  EXPECT_NEAR(p.imag(), 2.0f, 1e-6f);
  EXPECT_EQ(kComplexIF * kComplexIF, -kComplexOneF);
}

}  // namespace
}  // namespace dibx
