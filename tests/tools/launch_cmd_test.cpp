// The command-line host's launch and overlap commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fdtd/launch.h"
#include "fdtd/sim_params.h"
#include "runtime/settings.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;

// Shared ground for the launch and overlap tests. The settings file and the simulation and launch
// state are global, so each test resets them rather than depend on what an earlier test left
// behind.
class LaunchCommands : public testing::Test {
 protected:
  // The settings file name lies inside this test's own temporary directory, which keeps a user's
  // real settings out of the results. The resets follow once that name is set.
  void SetUp() override {
    set_ini_file(dir.file("settings.ini").c_str(), "VORTA");
    reset_sim_params();
    reset_launch_state();
  }
  // GoogleTest calls this before the fixture's members are destroyed, so the settings let go of
  // the file name while the directory still exists.
  void TearDown() override { reset_settings(); }
  test::TempDir dir;
};

std::string example(const char* name) { return std::string(DIBX_SOURCE_DIR "/examples/") + name; }

// Turns printed text into one row of numbers per line. Reading a line stops at its first word that
// is not a number, so a line starting with a name gives an empty row, which still counts in the
// table's size.
std::vector<std::vector<double>> rows(const std::string& out) {
  std::vector<std::vector<double>> table;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<double> row;
    double v = 0;
    while (words >> v) row.push_back(v);
    table.push_back(row);
  }
  return table;
}

TEST_F(LaunchCommands, FundamentalModeOfAShippedExample) {
  const std::string svg = dir.file("field.svg");
  const Result r =
      run_cli({"launch", example("green.ind"), "--x", "-1", "1", "5", "--describe", "--svg", svg});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_NE(r.out.find("launch 1\nlaunch_type 2\n"), std::string::npos) << r.out;
  // 0.6 printed with 17 significant digits, enough to read back the same double.
  EXPECT_NE(r.out.find("launch_width 0.59999999999999998\n"), std::string::npos);
  // There is no newline at the end of the pattern, so digits after these may differ without
  // failing the test.
  EXPECT_NE(r.out.find("neff 3.33293999766354"), std::string::npos);
  // The description comes before the field rows, and the first row is the one for x = -1. Cutting
  // the text just after the newline keeps the description lines out of the table. The five points
  // are -1, -0.5, 0, 0.5 and 1, so row 2 is the centre.
  const std::size_t start = r.out.find("\n-1 ");
  ASSERT_NE(start, std::string::npos);
  const auto table = rows(r.out.substr(start + 1));
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[2], (std::vector<double>{0, 1, 0}));  // the peak at the centre
  EXPECT_EQ(table[0][1], table[4][1]);                  // symmetric
  EXPECT_LT(table[0][1], 1e-4);                         // decayed outside the guide
  const std::string picture = test::read_file(svg);
  for (const char* part : {"<svg", "<polyline", "amplitude", "phase (degrees)", ">x<"}) {
    EXPECT_NE(picture.find(part), std::string::npos) << part;
  }
}

// The points of the n-th polyline of an SVG picture.
std::vector<std::pair<double, double>> polyline_points(const std::string& svg, int n) {
  std::size_t at = 0;
  for (int k = 0; k <= n; ++k) {
    at = svg.find("<polyline", at);
    if (at == std::string::npos) return {};
    // Steps past the match just found, or the next search would return the same polyline again.
    ++at;
  }
  // The 8 is the length of the searched text, so begin is the first character of the first pair,
  // and the closing quote ends the list.
  const std::size_t begin = svg.find("points=\"", at) + 8;
  std::istringstream in(svg.substr(begin, svg.find('"', begin) - begin));
  std::vector<std::pair<double, double>> points;
  double x = 0, y = 0;
  // Takes the comma between the two numbers of a pair. Reading ends at the first incomplete pair.
  char comma = 0;
  while (in >> x >> comma >> y) points.emplace_back(x, y);
  return points;
}

// The plot puts every printed value at its own x: amplitude and phase of point k are drawn at
// the screen position of x[k], all N of them (an off-centre launch shows a shift).
TEST_F(LaunchCommands, PlotDrawsEachValueAtItsX) {
  const std::string svg = dir.file("plot.svg");
  // Nine points from -2 to 2 are 0.5 apart, so the launch position 0.5 is itself a sample, the one
  // with k = 5.
  const Result r = run_cli({"launch", "free_space_wavelength=1", "background_index=1",
                            "launch_type=3", "launch_width=2", "launch_position=0.5",
                            "launch_phase=45", "--x", "-2", "2", "9", "--svg", svg});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const auto values = rows(r.out);
  ASSERT_EQ(values.size(), 9u);
  double amax = 0;
  // The scale comes from the largest printed amplitude, because the expected heights below are
  // relative to the samples and not to a nominal peak.
  for (const auto& v : values) amax = std::max(amax, std::hypot(v[1], v[2]));
  const std::string picture = test::read_file(svg);
  const auto amplitude = polyline_points(picture, 0);
  const auto phase = polyline_points(picture, 1);
  // Both sizes must match before the loop uses one index for all three lists.
  ASSERT_EQ(amplitude.size(), values.size());
  ASSERT_EQ(phase.size(), values.size());
  // The plot area spans 70..650 across and 360 (bottom) to 40 (top); amplitudes reach 1.05
  // times the largest, phases -180..180 degrees; coordinates are written with 4 digits.
  for (std::size_t k = 0; k < values.size(); ++k) {
    SCOPED_TRACE(k);
    const double x = values[k][0], a = std::hypot(values[k][1], values[k][2]);
    const double degrees = std::atan2(values[k][2], values[k][1]) * 180 / std::numbers::pi;
    // Maps -2..2 onto 580 units: x = 0.5 gives 70 + 0.625 * 580 = 432.5. Four digits leave steps
    // of 0.1 for values from 100 up, so rounding costs at most 0.05, and the tolerance sits just
    // above that.
    EXPECT_NEAR(amplitude[k].first, 70 + (x + 2) / 4 * 580, 0.051);
    // The largest sample is drawn at 360 - 320 / 1.05, about 55.2, a little below the top edge.
    EXPECT_NEAR(amplitude[k].second, 360 - a / (1.05 * amax) * 320, 0.051);
    EXPECT_NEAR(phase[k].first, amplitude[k].first, 1e-9);
    // A phase of 45 degrees lands at 360 - 225 / 360 * 320 = 160.
    EXPECT_NEAR(phase[k].second, 360 - (degrees + 180) / 360 * 320, 0.051);
  }
  // The loop only compares the picture with the printed text; this ties the text itself to the
  // launch_phase that was asked for.
  EXPECT_NEAR(std::atan2(values[0][2], values[0][1]) * 180 / std::numbers::pi, 45, 1e-9);
}

TEST_F(LaunchCommands, DescribeGivesTheFdtdSettings) {
  const Result r =
      run_cli({"launch", "free_space_wavelength=1.5", "background_index=1", "launch_type=3",
               "launch_width=2", "fdtd_excitation_type=1", "fdtd_ramp_time=3",
               "fdtd_chirp_coef=0.25", "launch_polarizer=1", "--x", "0", "1", "2", "--describe"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // Entries that end in a newline fix the whole value; those that end in a space only require the
  // name to be printed. The last entry also fixes the order of its three lines.
  for (const char* line :
       {"\nlaunch_polarizer 1\n", "\nfdtd_excitation_type 1\n", "\nfdtd_excitation_direction ",
        "\nwavelength 1.5\n", "\nfdtd_ramp_time 3\n", "\nfdtd_ramp_off_time ", "\nfdtd_delay_time ",
        "\nfdtd_shutoff_time ", "\nfdtd_chirp_coef 0.25\n",
        "\nfdtd_currentdirection_x 0\nfdtd_currentdirection_y 1\nfdtd_currentdirection_z 0\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

TEST_F(LaunchCommands, GridFileAndErrors) {
  const std::string grid = dir.file("grid.txt");
  // Three points spread unevenly over two lines: the table must still have one row for each point.
  test::write_file(grid, "-1\n0 1\n");
  Result r = run_cli({"launch", "free_space_wavelength=1", "background_index=1", "launch_type=3",
                      "launch_width=2", "--grid", grid});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const auto table = rows(r.out);
  ASSERT_EQ(table.size(), 3u);
  // At x = -1, half the launch width from the centre, the amplitude has fallen to 1/e.
  EXPECT_DOUBLE_EQ(table[0][1], std::exp(-1.0));
  EXPECT_EQ(table[1][1], 1.0);

  r = run_cli({"launch", "free_space_wavelength=1", "background_index=1", "launch_type=7", "--x",
               "0", "1", "2"});
  EXPECT_EQ(r.status, kExitFailure);
  // The arguments are well formed, so this is a failure and not wrong usage. The library's message
  // arrives in printed, while the command's own messages go to err.
  EXPECT_EQ(r.printed, "\nError: Launch_Type 7 not implemented for 2D.\n");
  r = run_cli({"launch", "free_space_wavelength=1", "--x", "0", "1", "2"});
  EXPECT_EQ(r.status, kExitFailure);  // the read-out's missing background index

  // Wrong usage in turn: a range without its count, no points at all, a count of zero, two billion
  // points, 5000 by 5000 = 25 million points, two sources of points, --describe with a field file,
  // and an overlap without a monitor.
  for (const Args& args :
       {Args{"launch", "--x", "0", "1"}, Args{"launch"}, Args{"launch", "--x", "0", "1", "0"},
        Args{"launch", "--x", "0", "1", "2000000000"},
        Args{"overlap", "--monitor", "1", "--u", "0", "1", "5000", "--v", "0", "1", "5000"},
        Args{"launch", "--x", "0", "1", "2", "--grid", grid},
        Args{"launch", "--field-file", grid, "--describe"},
        Args{"overlap", "--u", "0", "1", "2"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run_cli(args).status, kExitUsage);
  }
}

TEST_F(LaunchCommands, FieldFilePlaneAndSamples) {
  const std::string path = dir.file("radial.dat");
  std::string text = "51 0 5 0 OUTPUT_REAL 2.5\n";
  // Runs from 0 to 50 inclusive, giving the 51 values the header announces.
  for (int i = 0; i <= 50; ++i) text += "1\n";
  test::write_file(path, text);
  Result r = run_cli({"launch", "--field-file", path});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // The 51 samples over 0..5 are mirrored about zero: 2 * 51 - 1 = 101 points on each axis over
  // -5..5. The header's last number comes back as neff.
  EXPECT_EQ(r.out, "type 9\nnx 101\nny 101\nxmin -5\nxmax 5\nymin -5\nymax 5\nneff 2.5\n");
  r = run_cli({"launch", "--field-file", path, "--m", "1", "--at", "0", "2", "2", "0"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // The points are (0, 2) and (2, 0). With --m 1 the constant field takes the factor cos(phi),
  // which is 0 at 90 degrees and 1 at 0 degrees.
  EXPECT_EQ(r.out, "0 2 0 0\n2 0 1 0\n");
  r = run_cli({"launch", "--field-file", dir.file("missing.dat")});
  EXPECT_EQ(r.status, kExitFailure);
}

TEST_F(LaunchCommands, OverlapSamplesAMonitorsModeFile) {
  const std::string mode = dir.file("te.m00");
  test::write_file(mode, "3 0 2 0 OUTPUT_REAL 2.5\n1 2 3\n");
  const std::string design = dir.file("d.ind");
  test::write_file(design,
                   "alpha = 0\ndelta = 0.1\nwidth = 1\nheight = 1\nbackground_index = 1\n"
                   "free_space_wavelength = 1\n"
                   "time_monitor 1\n\tbegin.x = 0.5\n\tbegin.z = 1\n\toverlap_type = 1\n"
                   "\tmonitor_file_ey = " +
                       mode + "\nend time_monitor\n");
  Result r = run_cli({"overlap", design, "--monitor", "1", "--u", "0", "2", "3"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // The fourth column is minus neff times the second: -2.5 * 0.5 = -1.25 in the first row.
  EXPECT_EQ(r.out, "neff 2.5\n0 0.5 0 -1.25 0\n1 1.5 0 -3.75 0\n2 2.5 0 -6.25 0\n");
  // A monitor number beyond the design is a failure about the design, not wrong usage.
  r = run_cli({"overlap", design, "--monitor", "2", "--u", "0", "2", "3"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "dataindexbx overlap: " + design + " has no time monitor 2: it has 1\n");
  // An empty file is enough here, since only the path of the companion is printed.
  test::write_file(dir.file("te.mh0"), "");
  r = run_cli({"overlap", "--companion", mode});
  EXPECT_EQ(r.out, dir.file("te.mh0") + "\n");
  // A mode file the launch refuses (no range) is refused here too, by the same reader.
  test::write_file(mode, "3 0 0 0 OUTPUT_REAL 2.5\n1 1 1\n");
  r = run_cli({"launch", "--field-file", mode});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.printed, "\nError: invalid user data file format.\n");
  // The design is unchanged and still names the mode file rewritten above, so this run has to read
  // the new contents.
  r = run_cli({"overlap", design, "--monitor", "1", "--u", "0", "2", "3"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.printed, "\nError: invalid user data file format.\n");
}

}  // namespace
}  // namespace dibx::cli
