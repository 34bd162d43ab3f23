#include "fdtd/overlap_field.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "circuit/param.h"
#include "fdtd/time_monitor.h"
#include "runtime/text.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using Complex = std::complex<double>;

class TestFieldTest : public testing::Test {
 protected:
  void TearDown() override { set_current_design(nullptr); }
  // Writes `text` as file `name` of the test directory; returns the path.
  std::string file(const std::string& name, const std::string& text = "") {
    const std::string path = dir.file(name);
    test::write_file(path, text);
    return path;
  }
  // A design with one overlap monitor at x = 0.5 naming `ey` (and `hy`) for its test field.
  TimeMonitorSet& monitors(const std::vector<std::string>& symbols, const std::string& ey,
                           const std::string& hy = "", const std::string& monitor_file = "") {
    design = test::make_design(symbols);
    Component& c = test::add_time_monitor(*design, 0x400);
    c.time_monitor.overlap_type = 1;
    copy_field(c.time_monitor.monitor_file_ey, ey);
    copy_field(c.time_monitor.monitor_file_hy, hy);
    copy_field(c.time_monitor.monitor_file, monitor_file);
    set_param(c.endpoints[kBegin].x, 0.5);
    set_current_design(design.get());
    set.reset();
    testing::internal::CaptureStdout();
    set = std::make_unique<TimeMonitorSet>(design.get(), 0);
    printed = testing::internal::GetCapturedStdout();
    return *set;
  }
  test::TempDir dir;
  CircuitPtr design;
  std::unique_ptr<TimeMonitorSet> set;
  std::string printed;
};

// A line mode 0 .. 2 by 1 with values 1, 2, 3 and an effective index 2.5 (or none).
constexpr const char* kLineMode = "3 0 2 0 OUTPUT_REAL 2.5\n1 2 3\n";
constexpr const char* kLineModeNoNeff = "3 0 2 0 OUTPUT_REAL\n1 2 3\n";
constexpr const char* kPlaneMode = "2 0 1 0 OUTPUT_REAL_3D 1.7\n2 0 1\n1 2 3 4\n";

TEST_F(TestFieldTest, CompanionNames) {
  file("mode_TE.mh0");
  file("b.me0");
  file("c.m00");
  file("d.nh0");
  struct Case {
    const char* name;
    const char* expected;  // relative to the directory, or empty
  };
  const Case cases[] = {
      {"mode_TE.m00", "mode_TE.mh0"},
      {"mode_TE.m00.old", "mode_TE.mh0"},
      {"b.m00", "b.me0"},
      {"x.m00", ""},
      {"c.mh0", "c.m00"},
      {"d.n00", "d.nh0"},
      {"a.dat", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[256];
    const std::string name = c.name[0] != '\0' ? dir.file(c.name) : "";
    companion_mode_file(name.c_str(), out);
    EXPECT_EQ(out, c.expected[0] != '\0' ? dir.file(c.expected) : "");
  }
}

TEST_F(TestFieldTest, LineSamplingWithAndWithoutTheMagneticCompanion) {
  const std::string ey = file("te.m00", kLineMode);
  // TE without a companion file: H = -neff Ey. Positions are relative to the monitor (x 0.5).
  TimeMonitorSet& te = monitors({}, ey);
  ASSERT_NE(te.monitors[1].overlap, nullptr);
  EXPECT_EQ(te.monitors[1].overlap->hx, nullptr);
  const double u[] = {0, 0.5, 1.5, 2.0};
  Complex e[4], h[4];
  double neff = 0;
  te.overlap_line(1, 3, u, e, h, neff, 0);
  EXPECT_EQ(neff, 2.5);
  EXPECT_EQ(e[1], Complex(1));
  EXPECT_EQ(e[2], Complex(2));
  EXPECT_EQ(e[3], Complex(2.5));
  EXPECT_EQ(h[2], Complex(-5));
  te.overlap_line(1, 3, u, e, nullptr, neff, 1);  // absolute; a null output is skipped
  EXPECT_EQ(e[1], Complex(1.5));

  // With the companion file its samples are used.
  file("te.mh0", "3 0 2 0 OUTPUT_REAL 2.5\n7 8 9\n");
  TimeMonitorSet& with = monitors({}, ey);
  with.overlap_line(1, 3, u, e, h, neff, 0);
  EXPECT_EQ(h[2], Complex(8));

  // TM: the Hy' file is the major field and H = +neff Hy.
  const std::string hy = file("tm.dat", kLineMode);
  TimeMonitorSet& tm = monitors({"polarization=1"}, "", hy);
  tm.overlap_line(1, 3, u, e, h, neff, 0);
  EXPECT_EQ(h[2], Complex(5));

  // A monitor without test field (here one that does not exist): zeros and neff 1.
  Complex out[4] = {9, 9, 9, 9};
  tm.overlap_line_field(2, 3, u, out, neff, 0);
  EXPECT_EQ(neff, 1.0);
  EXPECT_EQ(out[1], Complex(0));
  EXPECT_EQ(out[3], Complex(0));
}

TEST_F(TestFieldTest, MessagesOfTheFileMethods) {
  const std::string noneff = file("noneff.dat", kLineModeNoNeff);
  const std::string ok = file("ok.dat", kLineMode);
  struct Case {
    std::vector<std::string> symbols;
    std::string ey, hy, monitor_file;
    std::string message;
  };
  const Case cases[] = {
      {{}, "", "", "", "For 2D TE Polarization need to at least specify Ey' file for overlap."},
      {{"polarization=1"},
       ok,
       "",
       "",
       "For 2D TM Polarization need to at least specify Hy' file for overlap."},
      {{"dimension=3"},
       "",
       "",
       "",
       "For 3D file overlap need to at least specify either Ex' or Ey' files."},
      {{},
       ok,
       "",
       ok,
       "The monitor_file method is no longer supported.\nPlease use the overlap data option in "
       "the time monitor dialog."},
      {{}, noneff, "", "", "mode file has no Neff"},
      {{"fdtd_monitorfile_logic=0"}, "", "", noneff, "mode file " + noneff + " has no Neff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    monitors(c.symbols, c.ey, c.hy, c.monitor_file);
    EXPECT_EQ(printed, "\nError: " + c.message + "\n");
  }
  // The older method takes monitor_file as the major file.
  TimeMonitorSet& old = monitors({"fdtd_monitorfile_logic=0"}, "", "", ok);
  EXPECT_EQ(printed, "");
  ASSERT_NE(old.monitors[1].overlap, nullptr);
  EXPECT_EQ(old.monitors[1].overlap->neff, 2.5);
  // A two-dimensional field of plane data has neff 1 without the effective-index check.
  const std::string plane = file("plane.dat", kPlaneMode);
  EXPECT_EQ(monitors({}, plane).monitors[1].overlap->neff, 1.0);
  // Total overlap needs plane data.
  double neff = 0;
  const double u[] = {0, 0}, v[] = {0, 0};
  TimeMonitorSet& line = monitors({}, ok);
  testing::internal::CaptureStdout();
  line.overlap_total(1, 1, 1, u, v, nullptr, neff);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: In overlap time_monitor #1: use of fdtd_total_overlap_monitor=1 \nrequires "
            "a 3d overlap monitorfile\n");
}

TEST_F(TestFieldTest, PlaneSampling) {
  const std::string ey = file("ey.dat", kPlaneMode);
  TimeMonitorSet& s = monitors({"dimension=3"}, ey);
  ASSERT_NE(s.monitors[1].overlap, nullptr);
  EXPECT_EQ(s.monitors[1].overlap->neff, 1.7);
  const double u[] = {0, 1.5}, v[] = {0, 1};
  Complex ex[2][2], eyv[2][2], hx[2][2], hy[2][2];
  Complex* rows[4][2] = {{nullptr, ex[1]}, {nullptr, eyv[1]}, {nullptr, hx[1]}, {nullptr, hy[1]}};
  double neff = 0;
  s.overlap_plane(1, 1, 1, u, v, rows[0], rows[1], rows[2], rows[3], neff, 0);
  EXPECT_EQ(eyv[1][1], Complex(4));  // (1.5 - 0.5, 1) is the last point
  EXPECT_EQ(hx[1][1], Complex(-1.7 * 4));
  EXPECT_EQ(ex[1][1], Complex(0));
  EXPECT_EQ(hy[1][1], Complex(0));
  s.overlap_total(1, 1, 1, u, v, rows[0], neff);  // absolute: 1.5 is half a step outside
  EXPECT_EQ(ex[1][1], Complex(2));
}

// The solver's field replaces an earlier one on every monitor that had it; a monitor's own
// field stays. Run under LeakSanitizer, it also shows that replaced fields are released.
TEST_F(TestFieldTest, SharedFieldReplacedTwice) {
  design = test::make_design({});
  test::add_time_monitor(*design, 0x400);
  Component& own = test::add_time_monitor(*design, 0x400);
  own.time_monitor.overlap_type = 1;
  copy_field(own.time_monitor.monitor_file_ey, file("own.dat", kLineMode));
  set_current_design(design.get());
  TimeMonitorSet s(design.get(), 0);
  const TestFieldInfo* own_field = s.monitors[2].overlap;
  ASSERT_NE(own_field, nullptr);
  const double u[] = {0, -1, 0, 2};  // not evenly spaced
  const Complex a[] = {0, 1, 2, 3}, b[] = {0, 4, 5, 6};
  ASSERT_EQ(s.set_shared_test_field(3, u, a, b, 1.5, 0), 1);
  EXPECT_EQ(s.monitors[1].overlap, s.shared_overlap);
  ASSERT_EQ(s.set_shared_test_field(3, u, b, nullptr, 2.5, 1), 1);
  EXPECT_EQ(s.monitors[1].overlap, s.shared_overlap);
  EXPECT_EQ(s.monitors[2].overlap, own_field);
  Complex e[3], h[3];
  double neff = 0;
  const double at[] = {0, -1, 1};  // absolute; origin 1 moved the samples to -2, -1, 1
  s.overlap_line(1, 2, at, e, h, neff, 1);
  EXPECT_EQ(neff, 2.5);
  EXPECT_EQ(e[1], Complex(5));
  EXPECT_EQ(e[2], Complex(6));
  EXPECT_EQ(h[2], Complex(-2.5 * 6));
}

}  // namespace
}  // namespace dibx
