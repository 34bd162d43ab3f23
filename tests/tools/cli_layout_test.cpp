// The command-line host's `layout` command.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The shipped layout example, with its referenced part found beside it (the tests run
// elsewhere).
TEST(CliLayout, ListsTheResolvedAndFlattenedExample) {
  test::TempDir dir;
  const Result r = run_cli({"layout", DIBX_SOURCE_DIR "/examples/layout.ind"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 15u) << r.out;
  const struct {
    int line;
    const char* part;
  } expected[] = {
      {1, "1 segment begin 0 0 0 end 0 0 50 taper 0 0 1 0 0 box "},
      {2, " taper 0 0 2 0 0 polygon 0 17 box "},
      {4,
       "4 segment begin 10 0 200 end 23.397459621556123 0 250 taper -1 0 0 0 0 arc 1 100 0 30 "
       "110 200 polygon 0 41 box "},
      {8, " arc 5 252.5 0 11.42118627499"},
      {8, " polygon 0 47 box "},
      {12, "12 polygon begin 30 0 100 end 0 0 0 polygon 15 4 box "},
      // The referenced part, turned by 10 degrees and moved to (-40, 200).
      {13, "13 segment begin -40 0 200 end -35.658795558326744 0 224.62019382530519 "},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.part);
    EXPECT_NE(lines[e.line - 1].find(e.part), std::string::npos) << lines[e.line - 1];
  }
}

// An S-bend is printed whole: its first half-bend runs from the begin point to the midpoint and
// the second, printed after 'second' in the same form 'R IANGLE FANGLE XC ZC', from the
// midpoint to the end. A point at angle A lies at (XC - s R cos A, ZC + s R sin A), the sense s
// being the one that puts the first half's IANGLE on the begin point.
TEST(CliLayout, SBendsShowBothHalves) {
  test::TempDir dir;
  for (const double end_x : {-8.0, 12.0}) {
    SCOPED_TRACE(end_x);
    const std::string file = dir.file("sbend.ind");
    test::write_file(file,
                     "delta = 0\nwidth = 1\nsegment 1\n\tbegin.x = 2\n\tbegin.z = 3\n\tend.x = " +
                         std::to_string(end_x) +
                         "\n\tend.z = 103\n\tposition_taper = TAPER_ARC\n\tarc_type = "
                         "ARC_SBEND\nend segment\n");
    const Result r = run_cli({"layout", file});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    std::istringstream line(r.out.substr(r.out.find(" arc ")));
    std::string arc, second;
    int type = 0;
    double half[2][5];
    line >> arc >> type;
    for (double& v : half[0]) line >> v;
    line >> second;
    for (double& v : half[1]) line >> v;
    ASSERT_TRUE(line && second == "second") << r.out;
    const auto at = [](const double* h, double sense, int which, double& x, double& z) {
      const double a = h[which] * 3.14159265358979323846 / 180;
      x = h[3] - sense * h[0] * std::cos(a);
      z = h[4] + sense * h[0] * std::sin(a);
    };
    double x = 0, z = 0;
    at(half[0], 1, 1, x, z);
    const double sense = std::hypot(x - 2, z - 3) < 1e-9 ? 1 : -1;
    const struct {
      int half;
      int angle;  // 1: IANGLE, 2: FANGLE
      double x, z;
    } points[] = {
        {0, 1, 2, 3}, {0, 2, (2 + end_x) / 2, 53}, {1, 1, (2 + end_x) / 2, 53}, {1, 2, end_x, 103}};
    for (const auto& p : points) {
      SCOPED_TRACE(std::to_string(p.half) + " " + std::to_string(p.angle));
      at(half[p.half], sense, p.angle, x, z);
      EXPECT_NEAR(x, p.x, 1e-9);
      EXPECT_NEAR(z, p.z, 1e-9);
    }
  }
}

TEST(CliLayout, ReportsFailuresAndWrongUsage) {
  test::TempDir dir;
  const std::string cycle = dir.file("cycle.ind");
  test::write_file(cycle,
                   "delta = 0\nwidth = 1\nsegment 1\n\tbegin.x = 0 rel begin segment 2\nend "
                   "segment\nsegment 2\n\tbegin.x = 0 rel begin segment 1\nend segment\n");
  const Result failed = run_cli({"layout", cycle});
  EXPECT_EQ(failed.status, kExitFailure);
  EXPECT_EQ(failed.printed, "\nError: Circular references found, cannot resolve circuit layout\n");
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(run_cli({"layout"}).status, kExitUsage);
  EXPECT_EQ(run_cli({"layout", cycle, "--window"}).status, kExitUsage);
  EXPECT_EQ(run_cli({"layout", dir.file("absent.ind")}).status, kExitFailure);
}

}  // namespace
}  // namespace dibx::cli
