// The command-line host on geometry: the extent line of check, and outline.
#include <gtest/gtest.h>

#include <algorithm>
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
using test::TempDir;
using test::write_file;

// A straight guide, a quadratic taper beside it and a mark.
constexpr const char* kDesign =
    "alpha = 0\n"
    "delta = 0.01\n"
    "height = 1\n"
    "width = 2\n"
    "\n"
    "segment 1\n"
    "\tbegin.x = 0\n"
    "\tbegin.z = 0\n"
    "\tbegin.width = width\n"
    "\tend.x = 0\n"
    "\tend.z = 100\n"
    "\tend.width = width\n"
    "end segment\n"
    "\n"
    "segment 2\n"
    "\twidth_taper = TAPER_QUADRATIC\n"
    "\tbegin.x = 20\n"
    "\tbegin.z = 0\n"
    "\tbegin.width = 2\n"
    "\tend.x = 20\n"
    "\tend.z = 100\n"
    "\tend.width = 4\n"
    "end segment\n"
    "\n"
    "mark 3\n"
    "\tbegin.x = 10\n"
    "\tbegin.z = 50\n"
    "\tbegin.width = 10\n"
    "end mark\n";

struct CliOutline : testing::Test {
  TempDir dir;
  std::string design = dir.file("guides.ind");
  void SetUp() override { write_file(design, kDesign); }
};

TEST_F(CliOutline, CheckPrintsTheExtent) {
  const Result r = run_cli({"check", design});
  EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_NE(r.out.find("\nextent -1 22 0 100\n"), std::string::npos) << r.out;
  // An assignment moves it.
  const Result wider = run_cli({"check", design, "width=6"});
  EXPECT_NE(wider.out.find("\nextent -3 22 0 100\n"), std::string::npos) << wider.out;
}

TEST_F(CliOutline, PrintsEachComponentInsideTheWindow) {
  const Result one = run_cli({"outline", design, "--component", "1"});
  EXPECT_EQ(one.status, kExitOk) << one.err << one.printed;
  EXPECT_EQ(one.out, "component 1 segment 5\n-1 0\n-1 100\n1 100\n1 0\n-1 0\n");

  const Result all = run_cli({"outline", design});
  EXPECT_EQ(all.status, kExitOk) << all.err << all.printed;
  // The taper covers 4 % of the 23 wide extent and all of its length: 100 steps, 203 points.
  EXPECT_NE(all.out.find("component 2 segment 203\n19 0\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("component 3 mark 13\n5 49.5\n5 50.5\n9.5 50.5\n"), std::string::npos);

  // A window left of everything but the straight guide; negative numbers are values.
  const Result window = run_cli({"outline", design, "--window", "-5", "5", "-10", "50"});
  EXPECT_EQ(window.status, kExitOk) << window.err;
  EXPECT_NE(window.out.find("component 1 segment 5\n"), std::string::npos);
  EXPECT_NE(window.out.find("component 2 segment 0\ncomponent 3 mark 13\n"), std::string::npos);
}

// Polygons are drawn where their placement puts them; one stored open is drawn closed.
TEST_F(CliOutline, PolygonsArePlacedAndClosed) {
  const std::string polygons = dir.file("polygons.ind");
  write_file(polygons,
             "polygon 1\n\tcount = 4\n\tpoints =\n\t\t1 0\n\t\t2 0\n\t\t2 1\n\t\t1 0\n"
             "\tend points\n\txscale = 2\n\tangle = 90\n\tbegin.x = 10\n\tbegin.z = 5\n"
             "end polygon\n\n"
             "polygon 2\n\tcount = 3\n\tpoints =\n\t\t0 0\n\t\t1 0\n\t\t0 1\n\tend points\n"
             "\tbegin.x = 1\n\tbegin.z = 20\nend polygon\n");
  const Result r = run_cli({"outline", polygons, "alpha=0", "delta=0", "height=1", "width=1"});
  EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.out,
            "component 1 polygon 4\n10 3\n10 1\n11 1\n10 3\n"
            "component 2 polygon 4\n1 20\n2 20\n1 21\n1 20\n");
  const Result check = run_cli({"check", polygons, "alpha=0", "delta=0", "height=1", "width=1"});
  EXPECT_NE(check.out.find("\nextent 1 11 1 21\n"), std::string::npos) << check.out;
}

// The box of the outline `outline` prints for one component: xmin xmax zmin zmax.
std::vector<double> outline_box(const std::string& out) {
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // "component N TYPE COUNT"
  double x = 0, z = 0;
  std::vector<double> box{1e300, -1e300, 1e300, -1e300};
  while (in >> x >> z) {
    box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], z), std::max(box[3], z)};
  }
  return box;
}

// Time monitors and regions without sizes of their own take them from the design's domain:
// the default grid's domain of a run when the design's symbols allow one, else its extent
// widened across by boundary_gap (default four guide widths); never the unbounded window.
TEST_F(CliOutline, MonitorsAndRegionsAreSizedByTheDesignsDomain) {
  const std::string sized = dir.file("sized.ind");
  write_file(sized, std::string(kDesign) +
                        "\ntime_monitor 4\n\tbegin.x = 0\n\tbegin.z = 50\nend time_monitor\n"
                        "\nsimulation_region 5\n\tbegin.x = 0\n\tbegin.z = 10\n\tend.x = 0\n"
                        "\tend.z = 20\nend simulation_region\n");
  struct Case {
    const char* name;
    Args args;
    std::vector<double> box;
  };
  const Case cases[] = {
      // The power monitor at z 1, 3 guide widths across, 1 % of the 8 long domain deep.
      {"serate",
       {DIBX_SOURCE_DIR "/examples/serate.ind", "--component", "2"},
       {-0.675, 0.675, 0.96, 1.04}},
      // Without run symbols: a monitor of the design's width, 1 % of the 100 long extent deep;
      // a region across the extent -1..22 widened by 4 widths of 4 (the taper's end).
      {"monitor", {sized, "--component", "4"}, {-1, 1, 49.5, 50.5}},
      {"region", {sized, "--component", "5"}, {-17, 38, 10, 20}},
      {"boundary_gap", {sized, "--component", "5", "boundary_gap=2"}, {-3, 24, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args args{"outline"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run_cli(args);
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    const std::vector<double> box = outline_box(r.out);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-9) << k << "\n" << r.out;
  }
}

TEST_F(CliOutline, WrongUsageAndFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"no file", {"outline"}, kExitUsage, "missing file name"},
      {"short window",
       {"outline", design, "--window", "1", "2", "3"},
       kExitUsage,
       "--window needs XMIN XMAX ZMIN ZMAX (numbers, XMIN < XMAX and ZMIN < ZMAX)"},
      {"window text",
       {"outline", design, "--window", "1", "2", "3", "x"},
       kExitUsage,
       "--window needs XMIN XMAX ZMIN ZMAX"},
      {"reversed window",
       {"outline", design, "--window", "2", "1", "3", "4"},
       kExitUsage,
       "--window needs XMIN XMAX ZMIN ZMAX"},
      {"component 0",
       {"outline", design, "--component", "0"},
       kExitUsage,
       "--component needs N (a whole number from 1)"},
      {"unknown option", {"outline", design, "--render"}, kExitUsage, "unknown option"},
      {"no such component",
       {"outline", design, "--component", "4"},
       kExitFailure,
       "has no component 4: it has 3"},
      {"no such file", {"outline", dir.file("missing.ind")}, kExitFailure, "cannot read design"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliOutline, AnErrorWhileDrawingFailsTheCommand) {
  const std::string bad = dir.file("bad.ind");
  std::string text = kDesign;
  text.replace(text.find("TAPER_QUADRATIC"), 15, "99");
  write_file(bad, text);
  const Result r = run_cli({"outline", bad});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.printed.find("Invalid width taper 99."), std::string::npos) << r.printed;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace dibx::cli
