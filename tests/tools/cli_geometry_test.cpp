// The command-line host on geometry: probe, frame and sections.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "runtime/markers.h"
#include "tests/runtime/cwd_guard.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;
using test::TempDir;
using test::write_file;

constexpr const char* kSymbols =
    "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\n"
    "user_taper 1\n\ttype = UF_GRATING\n\tgr_period = 0.5\n\tgr_duty = 0.3\nend user_taper\n"
    "user_taper 2\n\ttype = UF_GRATING\n\tgr_profile_type = 1\n\tgr_period = 0.7\n"
    "\tgr_bias = 0.25\nend user_taper\n";

// Component 1: x 0 -> 10 quadratic over z 0..100, width 2 -> 4 quadratic.
// Component 2: an extended segment (2, 1, 1) -> (5, 1, 5), rolled by 30 degrees.
// Component 3: a square polygon 0..1 x 0..1 placed at (20, 0).
// Components 4 and 5: stacked gratings over z 200..210, 6 continues the first to 220.
constexpr const char* kComponents =
    "segment 1\n\tprofile_type = PROF_STEPINDEX\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 10\n"
    "\tend.z = 100\n\tend.width = 4\n\tposition_taper = TAPER_QUADRATIC\n"
    "\twidth_taper = TAPER_QUADRATIC\nend segment\n"
    "segment 2\n\tprofile_type = PROF_INACTIVE\n\tbegin.x = 2\n\tbegin.y = 1\n\tbegin.z = "
    "1\n\tend.x = 5\n\tend.y = 1\n"
    "\tend.z = 5\n\textended = 1\n\teuler_psi = 30\n\tend.width = 4\n\twidth_taper = TAPER_LINEAR\n"
    "end segment\n"
    "polygon 3\n\tprofile_type = PROF_INACTIVE\n\tbegin.x = 20\n\tbegin.z = 0\n\tcount = "
    "4\n\tpoints =\n\t\t0 0\n\t\t1 0\n\t\t1 1\n"
    "\t\t0 1\n\tend points\nend polygon\n"
    "segment 4\n\tprofile_type = PROF_STEPINDEX\n\tbegin.x = 0\n\tbegin.z = 200\n\tend.x = 0\n"
    "\tend.z = 210\n\twidth_taper = TAPER_USER_1\nend segment\n"
    "segment 5\n\tprofile_type = PROF_STEPINDEX\n\tbegin.x = 0\n\tbegin.z = 200\n\tend.x = 0\n"
    "\tend.z = 210\n\theight_taper = TAPER_USER_2\nend segment\n"
    "segment 6\n\tprofile_type = PROF_STEPINDEX\n\tbegin.x = 0\n\tbegin.z = 200\n\tend.x = 0\n"
    "\tend.z = 220\n\twidth_taper = TAPER_USER_1\nend segment\n";

struct Fixture {
  TempDir dir;
  std::string file = dir.file("geometry.ind");
  Fixture() { write_file(file, std::string(kSymbols) + "\n" + kComponents); }
};

TEST(CliGeometry, ProbePrintsTheTaperedSegmentInTheOrderGiven) {
  Fixture f;
  const Result r = run_cli({"probe", f.file, "--component", "1", "--", "50", "25"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // x 2.5, angle atan(0.1) = 5.71 degrees, width 2.5; perpendicular = 2.5 cos(angle).
  EXPECT_EQ(r.out,
            "50 2.5 0 5.710593137499643 2.5 2.5 2.487592975524973 1 0.01 0\n"
            "25 0.625 0 2.8624052261117479 2.125 2.125 2.1223487201154199 1 0.01 0\n");
}

TEST(CliGeometry, ProbeArcsPlacedByTheReader) {
  TempDir dir;
  const std::string file = dir.file("arcs.ind");
  // A quarter circle of radius 100 from the origin, then a cosine S-bend attached to its end.
  write_file(file,
             "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\n"
             "segment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tposition_taper = TAPER_ARC\n"
             "\tarc_type = ARC_FREE\n\tarc_radius = 100\n\tarc_iangle = 0\n\tarc_fangle = 90\n"
             "end segment\n"
             "segment 2\n\tbegin = attach end segment 1\n\tend.x = 10 rel begin segment 2\n"
             "\tend.z = 100 rel begin segment 2\n\tposition_taper = TAPER_ARC\n"
             "\tarc_type = ARC_COSINE\nend segment\n");
  Result r = run_cli({"probe", file, "--component", "1", "--", "50", "99", "100"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // The horizontal width grows as w / cos, capped near the end by the arc's outer edge.
  EXPECT_EQ(r.out,
            "50 13.397459621556138 0 30.000000000000004 2 2.3094010767585034 2 1 0.01 0\n"
            "99 85.893264020334115 0 81.890385544005824 2 12.965180844735062 2 1 0.01 0\n"
            "100 100 0 90 2 31.190383133267208 2 1 0.01 0\n");
  r = run_cli({"probe", file, "--component", "2", "--", "150"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.out, "150 105 0 8.9270548689599316 2 2.0245236585456081 2 1 0.01 0\n");
}

// The shipped layout places its part turned by 10 degrees: the part's stem runs along the turned
// direction, from the reference's begin point to the arms. Its end faces turn with it, so the
// stem is probed between them (they reach 0.09 um into its z range at each end).
TEST(CliGeometry, ProbeFollowsTheShippedTurnedPart) {
  const test::CwdGuard root(DIBX_SOURCE_DIR);  // the design finds its part along "examples"
  const Result r =
      run_cli({"probe", "examples/layout.ind", "--component", "13", "--", "200.1", "212", "224.5"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  std::istringstream lines(r.out);
  for (const double z : {200.1, 212.0, 224.5}) {
    SCOPED_TRACE(z);
    double at = 0, x = 0, y = 0, angle = 0, width = 0, widfn = 0, across = 0;
    std::string rest;
    ASSERT_TRUE(lines >> at >> x >> y >> angle >> width >> widfn >> across) << r.out;
    std::getline(lines, rest);
    EXPECT_NEAR(x, -40 + (z - 200) * std::tan(10 * kDegree), 1e-9);
    EXPECT_NEAR(angle, 10, 1e-9);
    EXPECT_NEAR(across, 1, 1e-9);  // the part's width 1, across the turned stem
  }
}

TEST(CliGeometry, ProbePolygonPairsStepBack) {
  Fixture f;
  const Result r = run_cli({"probe", f.file, "--component", "3", "--", "0.75", "0.25", "5"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.out,
            "0.75 20.5 0 0 1 1 1 1 0.01 0 pairs 1 lower 20 upper 21\n"
            "0.25 20.5 0 0 1 1 1 1 0.01 0 pairs 1 lower 20 upper 21\n"
            "5 20.5 0 0 1 1 1 1 0.01 0 pairs 1 lower 20 upper 21\n");
}

TEST(CliGeometry, ProbeInTheOwnFrame) {
  Fixture f;
  const Result r = run_cli({"probe", f.file, "--component", "2", "--prime", "--", "0", "2.5"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.out, "0 2 1 0\n2.5 3 1 0\n");
}

TEST(CliGeometry, FrameRoundTrip) {
  Fixture f;
  Result r =
      run_cli({"frame", f.file, "--component", "2", "--to-prime", "--2d", "--", "2", "7", "6"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.out,
            "theta 0.64350110879328437 phi 0 psi 0.52359877559829882\n"
            "-3 7 4\n");
  r = run_cli({"frame", f.file, "--component", "2", "--from-prime", "--", "1", "0.5", "2"});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string forward = r.out.substr(r.out.find('\n') + 1);
  double x, y, z;
  ASSERT_EQ(std::sscanf(forward.c_str(), "%lf %lf %lf", &x, &y, &z), 3);
  r = run_cli({"frame", f.file, "--component", "2", "--to-prime", "--", std::to_string(x),
               std::to_string(y), std::to_string(z)});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  double a, b, c;
  ASSERT_EQ(std::sscanf(r.out.substr(r.out.find('\n') + 1).c_str(), "%lf %lf %lf", &a, &b, &c), 3);
  EXPECT_NEAR(a, 1, 1e-5);
  EXPECT_NEAR(b, 0.5, 1e-5);
  EXPECT_NEAR(c, 2, 1e-5);
  // A direction: the origin stays put.
  r = run_cli(
      {"frame", f.file, "--component", "2", "--to-prime", "--rotate-only", "--", "0", "0", "0"});
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "0 0 0\n");
}

TEST(CliGeometry, SectionsWithStackedGratings) {
  Fixture f;
  const Result r = run_cli({"sections", f.file});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.printed, "\nWarning: different tapers found in grating section\n");
  EXPECT_EQ(r.out,
            "0 100 0 0 0 0 0 0 0 0 0 0 : 1\n"
            "100 200 0 0 0 0 0 0 0 0 0 0 :\n"
            "200 210 1 0.5 0.29999999999999999 0 0 0 0 0 0 0 : 4 5 6\n"
            "210 220 1 0.5 0.29999999999999999 0 0 0 0 0 0 0 : 6\n");
}

TEST(CliGeometry, LibraryErrorsExitOne) {
  Fixture f;
  // An invalid taper in the design (an assignment after the file changes nothing here, so
  // write one).
  write_file(f.dir.file("bad.ind"),
             "alpha = 0\ndelta = 0\nheight = 1\nwidth = 1\nsegment 1\n\tbegin.z = 0\n\tend.z = "
             "10\n\twidth_taper = 40\nend segment\n");
  const Result r = run_cli({"probe", f.dir.file("bad.ind"), "--component", "1", "--", "1", "2"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.printed, "\nError: Invalid width taper 40.\n");
  EXPECT_EQ(r.out, "");
}

TEST(CliGeometry, WrongUsageAndNumbersBeyondTheDesign) {
  Fixture f;
  const struct {
    Args args;
    int status;
    const char* message;
  } cases[] = {
      {{"probe", f.file, "--", "1"}, kExitUsage, "--component N is required"},
      {{"probe", f.file, "--component", "1"}, kExitUsage, "no z given"},
      {{"probe", f.file, "--component", "1", "--", "x"}, kExitUsage, "not a number: 'x'"},
      {{"probe", f.file, "--component", "1", "--", "1e999"}, kExitUsage, "not a number: '1e999'"},
      {{"probe", f.file, "--component", "1", "--bogus", "--", "1"},
       kExitUsage,
       "unknown option '--bogus'"},
      {{"probe", f.file, "--component", "0", "--", "1"}, kExitUsage, "--component needs N"},
      {{"probe", "--component", "1", "--", "1"}, kExitUsage, "missing file name"},
      {{"frame", f.file, "--component", "2", "--", "1", "2", "3"}, kExitUsage, "one of --to-prime"},
      {{"frame", f.file, "--component", "2", "--to-prime", "--from-prime", "--", "1", "2", "3"},
       kExitUsage,
       "one of --to-prime"},
      {{"frame", f.file, "--component", "2", "--to-prime", "--", "1", "2"},
       kExitUsage,
       "give X Y Z"},
      {{"sections", f.file, "--component", "1"}, kExitUsage, "unknown option '--component'"},
      {{"sections", f.file, "--", "1"}, kExitUsage, "unexpected argument '--'"},
      // The command line is well formed; the design named has no such component: a failure
      // about the design, as a missing file is.
      {{"probe", f.file, "--component", "9", "--", "1"},
       kExitFailure,
       "has no component 9: it has 6"},
      {{"frame", f.file, "--component", "9", "--to-prime", "--", "1", "2", "3"},
       kExitFailure,
       "has no component 9: it has 6"},
      // A segment without a frame of its own.
      {{"frame", f.file, "--component", "1", "--to-prime", "--", "0", "0", "0"},
       kExitFailure,
       "component 1 is a segment that is not extended: only an extended segment (extended = 1) "
       "has a frame of its own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage:") != std::string::npos, c.status == kExitUsage) << r.err;
  }
  for (const char* name : {"probe", "frame", "sections"}) {
    SCOPED_TRACE(name);
    const Result r = run_cli({name, "--help"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out.rfind(std::string("usage: dataindexbx ") + name, 0), 0u) << r.out;
  }
}

}  // namespace
}  // namespace dibx::cli
