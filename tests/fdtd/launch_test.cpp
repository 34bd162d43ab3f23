#include "fdtd/launch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "fdtd/sim_params.h"
#include "runtime/settings.h"
#include "symbols/random.h"
#include "symbols/slab.h"
#include "tests/test_support.h"
#include "tools/design_file.h"

namespace dibx {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// A slab guide 0.6 wide of index 1.45 + 2 along z from 0 to 12, at wavelength 1.31.
constexpr const char* kGuide =
    "background_index = 1.45\n"
    "delta = 2.0\n"
    "dimension = 2\n"
    "free_space_wavelength = 1.31\n"
    "width = 0.6\n"
    "alpha = 0\n"
    "height = 1\n"
    "segment 1\n"
    "\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 0\n\tend.z = 12\n"
    "end segment\n";

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override {
    set_ini_file(dir.file("settings.ini").c_str(), "VORTA");
    reset_sim_params();
    reset_launch_state();
    reset_random_state();
  }
  void TearDown() override {
    set_current_design(nullptr);
    design.reset();
    reset_settings();
    reset_sim_params();
    reset_launch_state();
  }
  // Reads the design text with the assignments after it, makes it current and reads its run
  // parameters.
  void load(const std::string& text, const std::vector<std::string>& assignments = {}) {
    const std::string path = dir.file("d.ind");
    test::write_file(path, text);
    std::string error;
    testing::internal::CaptureStdout();
    design = cli::read_design(path, assignments, error);
    ASSERT_NE(design, nullptr) << testing::internal::GetCapturedStdout();
    SimGrid grid{};
    const int ok = read_sim_params(design.get(), grid, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << printed;
    set_current_design(design.get());
  }
  // The field of all launches at z over x[1..n] evenly from a to b.
  std::vector<Complex> field(double a, double b, int n, double z = 0) {
    grid(a, b, n);
    std::vector<Complex> f(x.size());
    launch_field_2d(n, x.data(), f.data(), z);
    return f;
  }
  void grid(double a, double b, int n) {
    x.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) x[i] = n == 1 ? a : a + (b - a) * (i - 1) / (n - 1);
  }
  double k0() const { return sim_params().k0; }
  test::TempDir dir;
  CircuitPtr design;
  std::vector<double> x;
};

TEST_F(LaunchTest, DesignWithoutLaunchSymbolsLaunchesTheGuidesFundamentalMode) {
  load(kGuide);
  launch_select(1, 0);
  const LaunchState& s = launch_state();
  EXPECT_EQ(s.launch_type, LAUNCH_WGMODE);
  EXPECT_EQ(s.launch_mode, 0);
  EXPECT_EQ(s.launch_mode_radial, 1);
  EXPECT_EQ(s.launch_pathway, 1);
  EXPECT_EQ(s.launch_power, 1.0);
  EXPECT_DOUBLE_EQ(s.launch_width, 0.6);
  EXPECT_DOUBLE_EQ(s.launch_background_index, 1.45);
  EXPECT_DOUBLE_EQ(s.launch_delta, 2.0);
  // FDTD part from the symbols: the ramp time defaults to the wavelength just read.
  EXPECT_EQ(s.wavelength, 1.31);
  EXPECT_EQ(s.fdtd_ramp_time, 1.31);
  EXPECT_EQ(s.fdtd_delay_time, 4.0);
  EXPECT_EQ(s.fdtd_excitation_direction, 1);
  grid(-1, 1, 201);
  std::vector<Complex> f(x.size());
  const double neff = launch_profile_2d(201, x.data(), f.data());
  const SlabMode mode = slab_modes(0, 0, k0(), 1.45, 1.45, 3.45, 0.6);
  EXPECT_DOUBLE_EQ(neff, mode.neff);
  EXPECT_DOUBLE_EQ(f[101].real(), 1.0);
  EXPECT_EQ(launch_state().neff_supplied, 0);
}

TEST_F(LaunchTest, PolarizationFollowsTheRunWhenNotGiven) {
  struct Case {
    std::vector<std::string> assignments;
    int expected;
  };
  const Case cases[] = {
      {{}, 0},
      {{"vector=1", "polarization=1"}, 1},
      {{"vector=1", "polarization=1", "hfield=1"}, 2},
      {{"vector=1", "polarization=1", "launch_polarization=0"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.assignments));
    load(kGuide, c.assignments);
    launch_select(1, 0);
    EXPECT_EQ(launch_state().launch_polarization, c.expected);
  }
}

TEST(ParseModeRange, ReadsFirstLastAndStep) {
  struct Case {
    const char* text;
    int first, last, step;
  };
  const Case cases[] = {
      {"3", 3, 3, 1},       {"2-5", 2, 5, 1},         {"2-", 2, kAllModes, 1},
      {"0-10:2", 0, 10, 2}, {"*:3", 0, kAllModes, 3}, {"(2-4", 2, 4, 1},
      {"5:0", 5, 5, 1},     {"*", 0, kAllModes, 1},   {"", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int first = -1, last = -1, step = -1;
    parse_mode_range(c.text, first, last, step);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(step, c.step);
  }
}

TEST_F(LaunchTest, MultimodeTextsGiveModeAndRadialMode) {
  load(kGuide, {"launch_type=5", "launch_mode=1-3", "launch_mode_radial=2"});
  launch_select(1, 0);
  const LaunchState& s = launch_state();
  EXPECT_EQ(s.launch_mode, 1);
  EXPECT_EQ(s.launch_mode_radial, 2);
  EXPECT_EQ(s.mode_range.last, 3);
  // A missing radial text reads as all modes: its first stays 1.
  load(kGuide, {"launch_type=5", "launch_mode=2"});
  launch_select(1, 0);
  EXPECT_EQ(launch_state().launch_mode, 2);
  EXPECT_EQ(launch_state().mode_range.last, 2);
  EXPECT_EQ(launch_state().launch_mode_radial, 1);
}

TEST_F(LaunchTest, LaunchComponentSkipsNonGuidesAndBadPathwayMembers) {
  load(std::string(kGuide) +
       "time_monitor 2\n\tbegin.x = 0\n\tbegin.z = -5\n\tbegin.width = 2\nend time_monitor\n"
       "segment 3\n\tbegin.x = 1\n\tbegin.z = 20\n\tend.x = 1\n\tend.z = 30\nend segment\n"
       "segment 4\n\tbegin.x = 2\n\tbegin.z = 15\n\tend.x = 2\n\tend.z = 25\n"
       "\telectrode_type = 1\nend segment\n"
       "pathway 1\n\t3\n\t77\n\t2\nend pathway\n");
  struct Case {
    int pathway;
    double z;
    int expected;
  };
  const Case cases[] = {
      {1, 25, 3},  // the pathway's guide containing z
      {1, -9, 3},  // before everything: the only guide of the pathway (77 and the monitor skipped)
      {0, -9, 1},  // all components: the one starting first (the electrode is skipped)
      {0, 18, 1},  // none contains z: the one starting first
      {9, 6, 1},   // a pathway out of range means all components
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pathway " << c.pathway << " z " << c.z);
    EXPECT_EQ(launch_component(c.pathway, c.z), c.expected);
  }
}

TEST_F(LaunchTest, GaussianAndTiltedGaussian) {
  load(kGuide, {"launch_type=3", "launch_width=2", "launch_position=0"});
  std::vector<Complex> f = field(-1, 1, 3);
  EXPECT_DOUBLE_EQ(f[2].real(), 1.0);
  EXPECT_DOUBLE_EQ(f[1].real(), std::exp(-1.0));
  EXPECT_DOUBLE_EQ(f[3].real(), std::exp(-1.0));
  EXPECT_EQ(f[1].imag(), 0.0);

  // Tilted by 60 degrees: the width is taken along the tilted front (h = w cos 60 / 2), the
  // phase grows as k0 neff sin 60 x.
  load(kGuide, {"launch_type=3", "launch_width=2", "launch_tilt=1", "launch_angle=60"});
  f = field(-1, 1, 5);
  const double s = std::sin(kPi / 3), c = std::cos(kPi / 3);
  const double kx = k0() * 1.45 * s;
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(x[i]);
    const double a = c * x[i] / (2 * c / 2);
    EXPECT_NEAR(std::abs(f[i]), std::exp(-a * a), 1e-12);
    EXPECT_NEAR(std::remainder(std::arg(f[i]) - kx * x[i], 2 * kPi), 0, 1e-9);
  }
}

TEST_F(LaunchTest, RectangleIsOneInsideItsWidth) {
  load(kGuide, {"launch_type=4", "launch_width=1", "launch_position=0.25"});
  const std::vector<Complex> f = field(-1, 1, 9);  // x = -1, -0.75, ..., 1
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(x[i]);
    EXPECT_EQ(f[i], Complex(std::fabs(x[i] - 0.25) <= 0.5 ? 1.0 : 0.0, 0.0));
  }
}

TEST_F(LaunchTest, RandomRectangleSetsDrawTheirOwnValues) {
  const std::vector<std::string> base = {"launch_type=4", "launch_width=1", "random_amplitude=1"};
  auto with_set = [&](int set) {
    std::vector<std::string> a = base;
    a.push_back("random_set=" + std::to_string(set));
    load(kGuide, a);
    return field(-0.5, 0.5, 11);
  };
  const std::vector<Complex> first = with_set(0), again = with_set(0), other = with_set(1);
  EXPECT_EQ(first, again);  // the same design gives the same launch
  EXPECT_NE(first, other);
  for (int i = 1; i <= 11; ++i) {
    EXPECT_GE(first[i].real(), 0.0);
    EXPECT_LT(first[i].real(), 1.0);
  }
}

TEST_F(LaunchTest, NormalizationPowerAndPhase) {
  // Peak normalization, power 4 and phase 90: the peak becomes 2i.
  load(kGuide, {"launch_type=3", "launch_width=1", "launch_normalization=1", "launch_power=4",
                "launch_phase=90"});
  std::vector<Complex> f = field(-1, 1, 21);
  EXPECT_NEAR(f[11].real(), 0, 1e-15);
  EXPECT_DOUBLE_EQ(f[11].imag(), 2.0);

  // Power normalization: sum |f|^2 dx = 1 / neff with launch_norm_mode 1 (default), 1 with 0,
  // and the neighbour weights on a non-uniform grid.
  struct Case {
    std::vector<std::string> extra;
    double expected;
  };
  const Case cases[] = {{{}, 1 / 1.45}, {{"launch_norm_mode=0"}, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.extra));
    std::vector<std::string> a = {"launch_type=3", "launch_width=1", "launch_normalization=2"};
    a.insert(a.end(), c.extra.begin(), c.extra.end());
    load(kGuide, a);
    f = field(-2, 2, 401);
    double power = 0;
    for (int i = 1; i <= 401; ++i) power += std::norm(f[i]) * 0.01;
    EXPECT_NEAR(power, c.expected, 1e-12);
  }
  load(kGuide, {"launch_type=4", "launch_width=10", "launch_normalization=2", "launch_norm_mode=0",
                "grid_nonuniform=1"});
  x = {0, -1, 0, 0.5, 2};  // weights 1, 0.75, 1, 1.5
  f.assign(5, 0);
  launch_field_2d(4, x.data(), f.data(), 0);
  EXPECT_NEAR(std::norm(f[1]) * 4.25, 1.0, 1e-12);
}

TEST_F(LaunchTest, DegenerateGridsStayFinite) {
  struct Case {
    const char* name;
    std::vector<double> x;  // x[1..]
  };
  const Case cases[] = {{"one point", {0, 0.0}}, {"decreasing", {0, 1.0, 0.5, 0.0, -0.5, -1.0}}};
  for (const char* type : {"launch_type=2", "launch_type=3", "launch_type=4", "launch_type=5"}) {
    load(kGuide, {type, "launch_normalization=2", "random_amplitude=1", "random_set=2",
                  "launch_polarization=1", "launch_width=0.6"});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + " " + c.name);
      x = c.x;
      const int n = static_cast<int>(x.size()) - 1;
      std::vector<Complex> f(x.size());
      testing::internal::CaptureStdout();
      launch_field_2d(n, x.data(), f.data(), 0);
      testing::internal::GetCapturedStdout();
      for (int i = 1; i <= n; ++i) EXPECT_TRUE(std::isfinite(std::abs(f[i])));
    }
  }
  // On the decreasing grid the power normalization sees positive weights.
  load(kGuide,
       {"launch_type=4", "launch_width=10", "launch_normalization=2", "launch_norm_mode=0"});
  x = {0, 1.0, 0.5, 0.0};
  std::vector<Complex> f(4);
  launch_field_2d(3, x.data(), f.data(), 0);
  EXPECT_NEAR(std::norm(f[1]) * 3 * 0.5, 1.0, 1e-12);
}

// The slab mode against its closed form: cos/sin inside, the edge value times the decay outside,
// TM edge values scaled by (n_core/n_clad)^2 and the mean of both limits on the edge itself.
TEST_F(LaunchTest, SlabModeMatchesItsClosedForm) {
  for (int pol : {0, 1}) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "pol " << pol << " mode " << mode);
      load(kGuide, {"launch_polarization=" + std::to_string(pol),
                    "launch_mode=" + std::to_string(mode), "launch_position=0.1"});
      // x = -1.2 ... 1.4 by 0.01 puts points on both edges (0.1 -+ 0.3).
      const std::vector<Complex> f = field(-1.2, 1.4, 261);
      const SlabMode m = slab_modes(pol, mode, k0(), 1.45, 1.45, 3.45, 0.6);
      ASSERT_GE(m.b, 0);
      const double r = pol == 1 ? std::pow(3.45 / 1.45, 2) : 1.0;
      const double h = 0.3;
      const double edge = (mode == 0 ? std::cos(m.kappa * h) : std::sin(m.kappa * h)) * r;
      for (int i = 1; i <= 261; ++i) {
        const double u = x[i] - 0.1, au = std::fabs(u);
        const double sign = (mode == 1 && u < 0) ? -1 : 1;
        double expected;
        if (pol == 1 && std::fabs(au - h) < 0.005 * 0.01) {
          expected = sign * (1 / r + 1) * 0.5 * edge;
        } else if (au <= h) {
          expected = mode == 0 ? std::cos(m.kappa * u) : std::sin(m.kappa * u);
        } else {
          expected = sign * edge * std::exp(-m.gamma_s * (au - h));
        }
        ASSERT_NEAR(f[i].real(), expected, 1e-9) << "x " << x[i];
        ASSERT_EQ(f[i].imag(), 0.0);
      }
      if (pol == 1) {  // the point on the edge is the mean of the inner and outer limits
        const double inner = mode == 0 ? std::cos(m.kappa * h) : std::sin(m.kappa * h);
        EXPECT_NEAR(f[161].real(), (inner + edge) / 2, 1e-9);  // x = 0.4
      }
    }
  }
}

TEST_F(LaunchTest, FileLaunchReadsItsProfileAndEffectiveIndex) {
  const std::string profile = dir.file("launch.dat");
  test::write_file(profile, "3 -1 1 0 OUTPUT_REAL 2.25\n0.5 1 0.5\n");
  load(kGuide, {"launch_type=0", "launch_file=" + profile, "launch_position=0.5"});
  launch_select(1, 0);
  grid(-0.5, 1.5, 5);  // the profile sits at x = 0.5
  std::vector<Complex> f(x.size());
  EXPECT_EQ(launch_profile_2d(5, x.data(), f.data()), 2.25);  // the header's neff
  EXPECT_EQ(f[1], Complex(0.5));
  EXPECT_EQ(f[2], Complex(0.75));
  EXPECT_EQ(f[3], Complex(1));
  EXPECT_EQ(launch_state().neff_supplied, 0);
  load(kGuide, {"launch_type=0", "launch_file=" + profile, "launch_neff=3"});
  launch_select(1, 0);
  EXPECT_EQ(launch_profile_2d(5, x.data(), f.data()), 3.0);  // the design's value wins
  EXPECT_EQ(launch_state().neff_supplied, 1);

  const std::string missing = dir.file("none.fld");
  load(kGuide, {"launch_type=0", "launch_file=" + missing});
  test::expect_error([] { launch_select(1, 0); }, "can't open file " + missing + ".");
  const std::string plane = dir.file("plane.dat");
  test::write_file(plane, "2 0 1 0 OUTPUT_REAL_3D\n2 0 1\n1 2 3 4\n");
  load(kGuide, {"launch_type=0", "launch_file=" + plane});
  launch_select(1, 0);
  test::expect_error([&] { launch_profile_2d(5, x.data(), f.data()); },
                     "invalid input file - not 2D.");
}

TEST_F(LaunchTest, UnguidedModeIsReported) {
  load(kGuide, {"launch_mode=9"});
  grid(-1, 1, 5);
  std::vector<Complex> f(x.size());
  test::expect_error([&] { launch_field_2d(5, x.data(), f.data(), 0); },
                     "launch mode does not exist.");
  // Without a trap the launch goes on with a spike at each end.
  testing::internal::CaptureStdout();
  launch_field_2d(5, x.data(), f.data(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(f[1], Complex(1, 0));
  EXPECT_EQ(f[3], Complex(0, 0));
  EXPECT_EQ(f[5], Complex(1, 0));
}

// The sum of a guide's modes at unit power each, with random phases, carries as much power as
// there are guided modes, because the modes are orthogonal on the grid. The first guide's mode
// limit round(k0 w NA / pi) = 2 admits mode 2, which is cut off and left out.
TEST_F(LaunchTest, MultimodeLaunchAddsOrthogonalUnitPowerModes) {
  struct Case {
    const char* width;
    double delta;
    int guided;
  };
  const Case cases[] = {{"3", 0.05, 2}, {"10", 0.1, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    load(kGuide, {"launch_type=5", std::string("launch_width=") + c.width,
                  "launch_delta=" + std::to_string(c.delta), "launch_mode=0-40", "random_set=3"});
    const std::vector<Complex> f = field(-20, 20, 40001);
    int guided = 0;
    for (int m = 0; m <= 40; ++m) {
      guided += slab_modes(0, m, k0(), 1.45, 1.45, 1.45 + c.delta, std::stod(c.width)).b >= 0;
    }
    EXPECT_EQ(guided, c.guided);
    double power = 0;
    for (int i = 1; i <= 40001; ++i) power += std::norm(f[i]) * 0.001;
    EXPECT_NEAR(power, c.guided, 2e-3 * c.guided);
  }
}

TEST_F(LaunchTest, TwoLaunchesAreAddedEachNormalizedOnItsOwn) {
  load(std::string(kGuide) +
           "launch_field 1\n\tlaunch_pathway = 1\n\tlaunch_type = LAUNCH_GAUSSIAN\n"
           "\tlaunch_tilt = 0\n\tlaunch_mode = 0\n\tlaunch_mode_radial = 1\nend launch_field\n"
           "launch_field 2\n\tlaunch_pathway = 1\n\tlaunch_type = LAUNCH_RECTANGLE\n"
           "\tlaunch_tilt = 0\n\tlaunch_mode = 0\n\tlaunch_mode_radial = 1\n"
           "\tlaunch_width = 1\n\tlaunch_position = 1\n\tlaunch_normalization = 1\n"
           "\tlaunch_power = 9\nend launch_field\n",
       {"launch_type=3", "launch_width=2", "launch_normalization=1", "launch_power=4"});
  EXPECT_EQ(launch_count(), 2);
  const std::vector<Complex> f = field(-2, 2, 9);  // step 0.5
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(x[i]);
    const double gauss = 2 * std::exp(-x[i] * x[i]);
    const double rect = std::fabs(x[i] - 1) <= 0.5 ? 3 : 0;
    EXPECT_NEAR(f[i].real(), gauss + rect, 1e-12);
  }
  test::expect_error([] { launch_select(3, 0); }, "Internal Error in PublicLaunchSetIndex");
}

TEST_F(LaunchTest, FdtdPartFromRecordFallsBackOnSymbols) {
  load(std::string(kGuide) +
           "launch_field 1\n\tlaunch_pathway = 1\n\tlaunch_type = LAUNCH_GAUSSIAN\n"
           "\tlaunch_tilt = 0\n\tlaunch_mode = 0\n\tlaunch_mode_radial = 1\n"
           "\tfdtd_delay_time = 7\nend launch_field\n"
           "launch_field 2\n\tlaunch_pathway = 1\n\tlaunch_type = LAUNCH_GAUSSIAN\n"
           "\tlaunch_tilt = 0\n\tlaunch_mode = 0\n\tlaunch_mode_radial = 1\n"
           "\tfdtd_wavelength = 2\nend launch_field\n",
       {"fdtd_launch_direction=3", "fdtd_launch_direction_2=5", "fdtd_excitation_spatial=1",
        "fdtd_delay_time=6"});
  launch_select(1, 0);
  const LaunchState& s = launch_state();
  EXPECT_EQ(s.fdtd_launch_direction, 3);
  EXPECT_EQ(s.fdtd_delay_time, 7);  // the record's own value
  EXPECT_EQ(s.wavelength, 1.31);
  EXPECT_EQ(s.fdtd_excitation_spatial, 0);  // held by the record as 0, not -1
  launch_select(2, 0);
  EXPECT_EQ(s.fdtd_launch_direction, 5);
  EXPECT_EQ(s.fdtd_delay_time, 6);  // unset in the record: the symbol
  EXPECT_EQ(s.wavelength, 2);
  EXPECT_EQ(s.fdtd_ramp_time, 2);  // defaults to the settled wavelength
}

}  // namespace
}  // namespace dibx
