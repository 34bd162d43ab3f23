/*
 * Tests three numerical kernels without going through the expression evaluator. The random
 * generators keep state between calls, so their tests replay positions, interleave seeds and reset
 * to show that a value depends on its seed and position. The root finders run on small functions
 * with known roots, and on ones that have to fail. The slab mode solver is compared with a
 * separate bisection in reference_neff, then probed at cutoff, where a mode falls back to the
 * substrate index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "symbols/random.h"
#include "symbols/roots.h"
#include "symbols/slab.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::expect_error;
using test::TempDir;

TEST(RandomSequence, IsReproduciblePerSeed) {
  const double first = ranseq_value(17, 0);
  const double fifth = ranseq_value(17, 5);
  EXPECT_EQ(ranseq_value(17, 0), first);  // going back restarts the sequence
  EXPECT_EQ(ranseq_value(17, 5), fifth);
  EXPECT_NE(first, fifth);
  // Interleaving another seed changes nothing.
  std::vector<double> a, b;
  for (int i = 0; i < 50; ++i) {
    a.push_back(ranseq_value(17, i));
    // Seed 18 moves at twice the pace of seed 17, so a position shared between seeds would disturb
    // the values collected in a.
    ranseq_value(18, 2 * i);
  }
  // Dropping the stored state forces the second pass to rebuild the sequence from the seed alone.
  reset_random_state();
  for (int i = 0; i < 50; ++i) b.push_back(ranseq_value(17, i));
  EXPECT_EQ(a, b);
  for (double v : a) {
    EXPECT_GE(v, -0.5);
    EXPECT_LT(v, 0.5);
  }
  // A negative position reads as position 0.
  EXPECT_EQ(ranseq_value(17, -3), a[0]);
}

// Known values of the generator (computed separately from its recurrences, independently of
// this code): a change to a constant, the float rounding or the shuffle shows here.
TEST(RandomSequence, GivesTheKnownValues) {
  const double seed17[] = {0.3449975252151489,  -0.09037500619888306, 0.42526745796203613,
                           0.40696030855178833, 0.3117959499359131,   0.3722078204154968};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ranseq_value(17, i), seed17[i]) << i;
  EXPECT_EQ(ranseq_value(1, 0), 0.36528170108795166);
  EXPECT_EQ(ranseq_value(1, 2), -0.05099263787269592);
  EXPECT_EQ(ranseq_value(54780, 100), -0.19135236740112305);
  // The seed is passed by reference and changed by the first call, so the second call continues
  // the sequence instead of starting it again.
  int seed = -5;
  EXPECT_EQ(launch_random(seed), 0.15150576829910278);
  EXPECT_EQ(launch_random(seed), 0.8295473456382751);
  struct Point {
    int step;
    double value;
  };
  const Point line[] = {{0, 0.0},
                        {1, -0.12928544890962215},
                        {10, -1.1907514969110489},
                        {100, -0.3995404326442516},
                        {400, 1.0501150412748141}};
  std::vector<double> values;
  // Positions have to rise from 0 because a smaller one restarts the line. Step 400 is position
  // 20, ten times the correlation length of 2.
  for (int i = 0; i <= 400; ++i) values.push_back(ranline_value(7, 2.0, 0.05 * i));
  for (const Point& p : line) EXPECT_NEAR(values[p.step], p.value, 1e-12) << p.step;
}

TEST(RandomSequence, ReportsSeedsBeyondTheSafeRange) {
  TempDir dir;
  testing::internal::CaptureStdout();
  const double v = ranseq_value(54780, 100);
  // The capture covers a draw at position 100, so a report from one of the steps leading up to it
  // would show too.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // the largest safe seed never reports
  EXPECT_GE(v, -0.5);
  EXPECT_LT(v, 0.5);
  // The same call is made twice: here under a trap, where the message is checked, and below
  // without one, where the return value is.
  expect_error([] { ranseq_value(60000, 0); }, "problem in random number generator");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ranseq_value(60000, 0), 0.0);  // without a trap the draw gives 0
  testing::internal::GetCapturedStdout();
}

// Samples the line every 0.05 up to position 20 and judges its shape by second differences, then
// walks the same positions again to check the restart.
TEST(RandomLine, IsPiecewiseLinearAndRestartsBackwards) {
  std::vector<double> first;
  for (int i = 0; i <= 400; ++i) first.push_back(ranline_value(7, 2.0, 0.05 * i));
  double square = 0;
  int kinks = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    square += first[i] * first[i];
    if (i >= 2) {
      // The second difference vanishes, up to rounding, while three neighbouring samples lie on
      // one straight segment. A segment start that falls between two samples bends two successive
      // triples, so kinks can count one corner twice.
      const double bend = first[i] - 2 * first[i - 1] + first[i - 2];
      if (std::fabs(bend) > 1e-12) ++kinks;
    }
    EXPECT_LE(std::fabs(first[i]), 1.732 + 1e-12);
  }
  EXPECT_GT(kinks, 0);
  EXPECT_LT(kinks, 100);  // long straight stretches between segment starts
  // The mean square keeps a line that stays near zero from passing, which the bound on the
  // magnitude alone would allow.
  EXPECT_GT(square / first.size(), 0.1);
  // A smaller position restarts the line; the same positions give the same values, and the
  // correlation length stays the first one given.
  for (int i = 0; i <= 400; ++i) EXPECT_EQ(ranline_value(7, 99.0, 0.05 * i), first[i]);
}

TEST(LaunchGenerator, ReinitialisesOnNegativeSeeds) {
  int seed = -5;
  const double a = launch_random(seed);
  // The call leaves a positive seed behind; setting it negative again is what replays a and b
  // below.
  EXPECT_EQ(seed, 1);
  const double b = launch_random(seed);
  seed = -5;
  EXPECT_EQ(launch_random(seed), a);
  EXPECT_EQ(launch_random(seed), b);
  EXPECT_GE(a, 0.0);
  EXPECT_LT(a, 1.0);
}

// The factor x * x + 1 has no real root, so 0.3 is the sole crossing.
double cubic(void*, double x) { return (x - 0.3) * (x * x + 1); }
// Its root is -1, outside [0, 1], so bisection finds no sign change there while the secant method
// can still reach it.
double positive(void*, double x) { return 1 + x; }
double flat(void*, double) { return 2; }

TEST(RootFinders, BisectAndRefine) {
  // bisect_unit takes the bracket ends as variables, so they are set afresh before the next
  // search.
  double a = 0, b = 1;
  EXPECT_NEAR(bisect_unit(cubic, nullptr, a, b, 1e-10), 0.3, 1e-10);
  // At 0 and 0.1 the cubic is about -0.3 and -0.2, the same sign, so the root at 0.3 is found only
  // by moving the upper end.
  a = 0, b = 0.1;  // the bracket widens towards 1
  EXPECT_NEAR(bisect_unit(cubic, nullptr, a, b, 1e-10), 0.3, 1e-10);
  const SecantResult s = secant(cubic, nullptr, 0.2, 0.4);
  EXPECT_FALSE(s.failed);
  EXPECT_NEAR(s.x, 0.3, 1e-12);
  // The function is linear, so one secant step from 0.4 lands on the root: 0.4 - 1.4 / 1 = -1.
  EXPECT_NEAR(secant(positive, nullptr, 0.2, 0.4).x, -1, 1e-12);  // not held to [0, 1]
  // Equal function values give a secant of zero slope, which never meets the axis.
  EXPECT_TRUE(secant(flat, nullptr, 0.2, 0.4).failed);
}

TEST(RootFinders, ReportWhenNoRootIsBracketed) {
  TempDir dir;
  double a = 0, b = 0.5;
  expect_error([&] { bisect_unit(positive, nullptr, a, b, 1e-6); }, "STOP - FA*FB>=0 in BISECT");
  a = 0, b = 1;
  // A tolerance of 0 makes the search run into its step limit, although the root is bracketed.
  expect_error([&] { bisect_unit(cubic, nullptr, a, b, 0); }, "PAUSE - N > NMAX in BISECT");
}

// The effective index by plain bisection on the transverse resonance condition.
double reference_neff(int pol, int m, double k0, double nc, double ns, double nf, double d) {
  // TE (pol 0) uses the decay constants as they are. TM weights them by the squared index ratio,
  // which adds to the phase terms and lowers the index found.
  const double xs = pol == 0 ? 1 : (nf / ns) * (nf / ns);
  const double xc = pol == 0 ? 1 : (nf / nc) * (nf / nc);
  auto g = [&](double n) {
    const double kappa = k0 * std::sqrt(nf * nf - n * n);
    const double gs = k0 * std::sqrt(n * n - ns * ns);
    const double gc = k0 * std::sqrt(n * n - nc * nc);
    return kappa * d - m * std::numbers::pi - std::atan(xs * gs / kappa) -
           std::atan(xc * gc / kappa);
  };
  // The ends stay just inside the open interval: at nf kappa would be 0 and divide, and below ns
  // the square root in gs would have a negative argument.
  double lo = ns + 1e-15, hi = nf - 1e-15;
  // g falls as n rises, so a value of 0 or less at the lower end means that no root lies above ns
  // and the mode is cut off.
  if (g(lo) <= 0) return ns;
  // 200 halvings go far beyond the resolution of a double, so no convergence test is needed.
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (g(mid) > 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(SlabModes, MatchIndependentlyComputedIndices) {
  const double k0 = 2 * std::numbers::pi / 1.55;
  struct Slab {
    int pol, m;
    double nc, ns, nf, d;
  };
  const Slab slabs[] = {
      {0, 0, 1.0, 1.45, 1.5, 2.0},  {0, 1, 1.0, 1.45, 1.5, 4.0}, {0, 2, 1.0, 1.45, 1.5, 6.0},
      {1, 0, 1.0, 1.45, 1.5, 2.0},  {1, 1, 1.0, 1.45, 1.5, 4.0}, {0, 0, 1.45, 1.45, 1.5, 0.1},
      {1, 0, 1.45, 1.45, 1.5, 0.5}, {0, 0, 1.0, 3.17, 3.4, 0.3}, {1, 1, 1.0, 3.17, 3.4, 1.2},
      {0, 3, 1.0, 1.45, 1.5, 4.0},  // cut off
  };
  for (const Slab& s : slabs) {
    SCOPED_TRACE(testing::Message() << "pol " << s.pol << " mode " << s.m << " d " << s.d);
    const SlabMode r = slab_modes(s.pol, s.m, k0, s.nc, s.ns, s.nf, s.d);
    const double want = reference_neff(s.pol, s.m, k0, s.nc, s.ns, s.nf, s.d);
    EXPECT_NEAR(r.neff, want, 1e-9);
    EXPECT_NEAR(r.beta, k0 * r.neff, 1e-12);
    // The reference decides which branch applies: a guided mode has its wave numbers checked
    // against its own index, and a cut-off one has to report the substrate index with zero kappa
    // and gamma_s. The row with m = 3 and d = 4 is cut off, since its V is about 6.2, below 3 *
    // pi.
    if (want > s.ns) {
      EXPECT_GT(r.b, 0);
      EXPECT_NEAR(r.kappa, k0 * std::sqrt(s.nf * s.nf - r.neff * r.neff), 1e-9);
      EXPECT_NEAR(r.gamma_c, k0 * std::sqrt(r.neff * r.neff - s.nc * s.nc), 1e-9);
    } else {
      EXPECT_EQ(r.neff, s.ns);
      EXPECT_EQ(r.kappa, 0.0);
      EXPECT_EQ(r.gamma_s, 0.0);
    }
  }
  // TM lies below TE; no guide without a film above the substrate or without thickness.
  EXPECT_LT(slab_modes(1, 0, k0, 1.0, 1.45, 1.5, 2.0).neff,
            slab_modes(0, 0, k0, 1.0, 1.45, 1.5, 2.0).neff);
  EXPECT_EQ(slab_modes(0, 0, k0, 1.0, 1.5, 1.5, 2.0).neff, 1.5);
  EXPECT_EQ(slab_modes(0, 0, k0, 1.0, 1.45, 1.5, 0.0).gamma_c, 0.0);
}

// With equal indices on both sides mode 0 has no cutoff thickness, so even a film of 1e-3 has to
// give an index strictly above 1.45.
TEST(SlabModes, SymmetricGuideKeepsItsFundamentalMode) {
  const double k0 = 2 * std::numbers::pi / 1.55;
  for (double d : {1e-3, 0.01, 0.1, 1.0}) {
    SCOPED_TRACE(d);
    const double n = slab_modes(0, 0, k0, 1.45, 1.45, 1.5, d).neff;
    EXPECT_GT(n, 1.45);
    EXPECT_LT(n, 1.5);
  }
  // Mode m is guided only when V exceeds m*pi.
  const double v_per_d = k0 * std::sqrt(1.5 * 1.5 - 1.45 * 1.45);
  // V grows linearly with thickness, so this is the thickness, about 2.02, at which V equals pi
  // and mode 1 starts to be guided. The two checks sit 0.1 % below it and 1 % above it.
  const double d1 = std::numbers::pi / v_per_d;
  EXPECT_EQ(slab_modes(0, 1, k0, 1.45, 1.45, 1.5, d1 * 0.999).neff, 1.45);
  EXPECT_GT(slab_modes(0, 1, k0, 1.45, 1.45, 1.5, d1 * 1.01).neff, 1.45);
}

}  // namespace
}  // namespace dibx
