/*
 * Resolves short design texts and checks the layout that results: placed coordinates, completed
 * arcs, implied tapers and sampled user functions. A text goes through resolve_text, which hands
 * back the design together with what was printed; on failure the design is empty and the printed
 * error is compared instead. Fault tables go through expect_resolution_error with the exact
 * message. The resolution keeps state for the whole process, namely the layout circuit and the
 * capacity limits, so a test that changes the limits puts the defaults back.
 */
#include "design/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "design/evaluate.h"
#include "design/reader.h"
#include "symbols/symtab.h"
#include "symbols/userdata.h"
#include "tests/design/resolve_support.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::Loaded;
using test::resolve_text;

// Component numbers count from 1, as in the design text, and end is kBegin or kEnd. The reference
// points into the design that `l` owns, so it must not outlive `l`, and the component has to
// exist.
const EndPoint& end_of(const Loaded& l, int component, int end) {
  return circuit_component(l.design.get(), component)->endpoints[end];
}

// Meant for components that are segments. The same lifetime rule holds as for end_of.
const SegmentPart& segment_of(const Loaded& l, int component) {
  return circuit_component(l.design.get(), component)->segment;
}

// Segment 1 ends at x = 2, z = 0, and the other two segments are placed from it. An offset adds to
// the same axis of the point referred to, so begin.x of segment 2 is 2 + 5 = 7.
TEST(CoordinatePlacement, RelativeAngleAndIdForms) {
  const Loaded l = resolve_text(
      "segment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 2\n\tend.z = 0\nend segment\n"
      "segment 2\n\tbegin.x = 5 rel end segment 1\n\tbegin.z = 0\n"
      "\tend.x = 10 deg rel end segment 1\n\tend.z = 100\nend segment\n"
      "segment 3\n\tbegin.x = $id*10\n\tbegin.z = 0 rel end segment 2\n"
      "\tend.x = 0 rel begin segment 3\n\tend.z = 5 rel begin segment 3\nend segment\n");
  ASSERT_TRUE(l.design) << l.printed;
  EXPECT_EQ(end_of(l, 2, kBegin).x.value, 7);
  // An angle is measured from the z axis: x = 2 + (100 - 0) * tan(10 deg) = 19.6327. The segment's
  // own end.z therefore has to be known before its end.x.
  EXPECT_DOUBLE_EQ(end_of(l, 2, kEnd).x.value, 19.632698070846498);
  // $id is the number of the component being placed, so this is 3 * 10.
  EXPECT_EQ(end_of(l, 3, kBegin).x.value, 30);
  EXPECT_EQ(end_of(l, 3, kBegin).z.value, 100);
  EXPECT_EQ(end_of(l, 3, kEnd).x.value, 30);  // a reference to its own begin
  EXPECT_EQ(end_of(l, 3, kEnd).z.value, 105);
}

// Each placement fault ends the resolution with its own message, never with a crash or a
// non-finite coordinate.
TEST(CoordinatePlacement, FaultsAreReported) {
  // In the cycle of three, begin.x of segment 1 waits for end.x of segment 2, which waits for
  // begin.x of segment 3. That one is an angle from segment 3's own end, whose x leads back to
  // segment 1. A bad component number is reported with the component and key that hold it, while a
  // cycle names no place.
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"mutual x references",
       "segment 1\n\tbegin.x = 0 rel begin segment 2\nend segment\n"
       "segment 2\n\tbegin.x = 0 rel begin segment 1\nend segment\n",
       "Circular references found, cannot resolve circuit layout"},
      {"a cycle of three through an angle's other axis",
       "segment 1\n\tbegin.x = 0 rel end segment 2\nend segment\n"
       "segment 2\n\tend.x = 0 rel begin segment 3\nend segment\n"
       "segment 3\n\tbegin.x = 10 deg rel end segment 3\n\tend.z = 0 rel begin segment 1\n"
       "\tend.x = 1 rel begin segment 1\nend segment\n",
       "Circular references found, cannot resolve circuit layout"},
      {"a component that does not exist",
       "segment 1\nend segment\nsegment 2\n\tbegin.x = 0 rel end segment 99\nend segment\n",
       "Invalid reference to component 99.\n  in component 2 (segment), begin.x"},
      {"component 0", "segment 1\n\tend.z = 3 rel end segment 0\nend segment\n",
       "Invalid reference to component 0.\n  in component 1 (segment), end.z"},
      {"z placed at 0 degrees divides by tan 0",
       "segment 1\nend segment\nsegment 2\n\tbegin.x = 1\n\tbegin.z = 0 deg rel end segment 1\n"
       "end segment\n",
       "Invalid coordinate in component 2."},
      {"an angle on y",
       "segment 1\nend segment\nsegment 2\n\tbegin.y = 3 deg rel end segment 1\nend segment\n",
       "Internal Error: unknown reference type."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::expect_resolution_error(c.text, c.message);
  }
}

// An x <-> z angle cycle is circular; the next resolution in the same process still places
// chains of any length (numbered forwards: each segment waits for the next one), never taken
// for a cycle.
TEST(CoordinatePlacement, OnlyCyclesAreCircularWhateverTheChainsLength) {
  test::TempDir dir;
  // Placing x by an angle needs z, and placing z by an angle needs x, so a single point that
  // refers to itself on both axes can never be placed.
  const Loaded cycle = resolve_text(
      "segment 1\n\tbegin.x = 30 deg rel begin segment 1\n\tbegin.z = 30 deg rel begin segment 1\n"
      "end segment\n");
  EXPECT_FALSE(cycle.design);
  EXPECT_EQ(cycle.printed, "\nError: Circular references found, cannot resolve circuit layout\n");

  // These run after the failed resolution on purpose: marks left over from the cycle, or a limit
  // on depth mistaken for a cycle, would make a valid chain fail here.
  for (const int length : {900, 1200, 5000}) {
    SCOPED_TRACE(length);
    std::string chain;
    for (int n = 1; n < length; ++n) {
      const std::string next = std::to_string(n + 1);
      chain += "segment " + std::to_string(n) + "\n\tbegin.x = 1 rel begin segment " + next +
               "\n\tbegin.z = 1 rel begin segment " + next + "\nend segment\n";
    }
    chain += "segment " + std::to_string(length) + "\nend segment\n";
    const Loaded good = resolve_text(chain);
    ASSERT_TRUE(good.design) << good.printed;
    // The last segment stays at 0 and each one before it adds 1, so a chain of 900 puts segment 1
    // at 899.
    EXPECT_EQ(end_of(good, 1, kBegin).x.value, length - 1);
    EXPECT_EQ(end_of(good, 1, kBegin).z.value, length - 1);
  }
}

// The first group is written into the design text, the second is what the resolution must produce.
// Angles are in degrees and give the heading, 0 along z and 90 along x. A point on a circular arc
// lies at x = xc - r cos t, z = zc + r sin t: with centre (100, 0) and r = 100, t = 0 gives (0, 0)
// and t = 90 gives (100, 100).
struct ArcCase {
  const char* name;
  int type;
  double xb, zb, xe, ze;
  double radius, iangle, fangle;
  // expected
  double xc, zc, r, ti, tf;
};

// 17 significant digits are enough to tell any two doubles apart, so the text form does not blur
// the inputs that the 1e-9 comparisons rest on.
std::string arc_design(const ArcCase& c) {
  char text[512];
  std::snprintf(text, sizeof text,
                "segment 1\n\tposition_taper = TAPER_ARC\n\tarc_type = %d\n\tarc_radius = %.17g\n"
                "\tarc_iangle = %.17g\n\tarc_fangle = %.17g\n\tbegin.x = %.17g\n\tbegin.z = %.17g\n"
                "\tend.x = %.17g\n\tend.z = %.17g\nend segment\n",
                c.type, c.radius, c.iangle, c.fangle, c.xb, c.zb, c.xe, c.ze);
  return text;
}

TEST(ArcCompletion, EveryArcType) {
  // The S-bend is two equal arcs, each covering 5 in x and 50 in z: r = (50^2 + 5^2) / (2 * 5) =
  // 252.5, turning by 2 atan(5 / 50) = 11.42 degrees. The cosine and raised forms have their
  // centre at the middle of the chord, and their final angle is the steepest slope: atan(pi * 10 /
  // 200) = 8.93 and atan(2 * 10 / 100) = 11.31 degrees. A negative radius bends to the other side,
  // which swaps the angles and moves the centre to (0, 100).
  const ArcCase cases[] = {
      {"radius", 2, 0, 0, 100, 100, 100, 0, 0, 100, 0, 100, 0, 90},
      {"negative radius", 2, 0, 0, 100, 100, -100, 0, 0, 0, 100, -100, 90, 0},
      {"initial angle", 3, 0, 0, 100, 100, 0, 0, 0, 100, 0, 100, 0, 90},
      {"final angle", 4, 0, 0, 100, 100, 0, 0, 90, 100, 0, 100, 0, 90},
      {"S-bend", 5, 0, 0, 10, 100, 0, 0, 0, 252.5, 0, 252.5, 0, 11.421186275},
      {"cosine", 6, 0, 0, 10, 100, 0, 0, 0, 5, 50, 202.6423672847, 0, 8.927054869},
      {"raised", 7, 0, 0, 10, 100, 0, 0, 0, 5, 50, 0, 0, 11.309932474},
      // Degenerate inputs: begin = end, and a final-angle chord along the tangent.
      // (the centre is the point itself; both angles agree, so polygon mode draws a rectangle)
      {"radius with begin = end", 2, 3, 4, 3, 4, 10, 0, 0, 3, 4, 10, 180, 180},
      {"final angle with no circle", 4, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 0},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Loaded l = resolve_text(arc_design(c));
    ASSERT_TRUE(l.design) << l.printed;
    const SegmentPart& s = segment_of(l, 1);
    EXPECT_NEAR(s.arc_center_x, c.xc, 1e-9);
    EXPECT_NEAR(s.arc_center_z, c.zc, 1e-9);
    // Completion writes into the same fields that held the input: the S-bend is given radius 0 and
    // comes out with 252.5.
    EXPECT_NEAR(s.arc_radius.value, c.r, 1e-9);
    EXPECT_NEAR(s.arc_iangle.value, c.ti, 1e-9);
    EXPECT_NEAR(s.arc_fangle.value, c.tf, 1e-9);
  }
}

// Arc type 1 takes the begin point, radius and both angles as given and works out the end point.
// The 0, 0 that arc_design writes for the end is replaced.
TEST(ArcCompletion, FreeArcsPlaceTheirEndPoint) {
  const ArcCase cases[] = {
      {"quarter circle", 1, 0, 0, 0, 0, 100, 0, 90, 100, 0, 100, 0, 90},
      {"turning back", 1, 5, 20, 0, 0, 50, 0, -30, -45, 20, 50, 0, -30},
  };
  // Pairs of x and z, in the order of `cases`. In the second case the heading falls from 0 to -30,
  // so the centre lies on the low side of x, at 5 - 50 = -45. The end is then x = -45 + 50 cos 30
  // = -1.699 and z = 20 + 50 sin 30 = 45.
  const double ends[][2] = {{100, 100}, {-1.6987298108, 45}};
  for (int i = 0; i < 2; ++i) {
    const ArcCase& c = cases[i];
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Loaded l = resolve_text(arc_design(c));
    ASSERT_TRUE(l.design) << l.printed;
    EXPECT_NEAR(end_of(l, 1, kEnd).x.value, ends[i][0], 1e-9);
    EXPECT_NEAR(end_of(l, 1, kEnd).z.value, ends[i][1], 1e-9);
    EXPECT_NEAR(segment_of(l, 1).arc_center_x, c.xc, 1e-9);
    EXPECT_NEAR(segment_of(l, 1).arc_center_z, c.zc, 1e-9);
    // Once placed, the end point is absolute again.
    EXPECT_EQ(end_of(l, 1, kEnd).x_ref.kind, kCoordAbsolute);
  }
}

// The chord from (0, 0) to (100, 100) is 141.4 long, so a radius of 60 is less than half of it and
// no circle passes through both points. The design still resolves, with the centre on the middle
// of the chord and the two angles half a turn apart.
TEST(ArcCompletion, ShortRadiusIsLoggedAndCentredOnTheChord) {
  test::TempDir dir;
  const Loaded l = resolve_text(arc_design({"", 2, 0, 0, 100, 100, 60, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(l.design) << l.printed;
  EXPECT_NEAR(segment_of(l, 1).arc_center_x, 50, 1e-12);
  EXPECT_NEAR(segment_of(l, 1).arc_center_z, 50, 1e-12);
  EXPECT_NEAR(segment_of(l, 1).arc_iangle.value, -45, 1e-9);
  EXPECT_NEAR(segment_of(l, 1).arc_fangle.value, 135, 1e-9);
  // The argument is (r / chord)^2 - 1/4 = 3600 / 20000 - 0.25 = -0.07. The square root is real
  // only when the radius is at least half the chord.
  EXPECT_NE(test::read_file(dir.log_path())
                .find("sqrt error in function \"complete_arc_data\": arg=-0.07."),
            std::string::npos);
}

// The text asks for an arc but gives no arc_type, which then reads as 0. The types that resolve in
// the tests above are 1 to 7.
TEST(ArcCompletion, UnknownArcTypeIsReported) {
  test::TempDir dir;
  const Loaded l =
      resolve_text("segment 1\n\tposition_taper = TAPER_ARC\n\tend.z = 5\nend segment\n");
  EXPECT_FALSE(l.design);
  EXPECT_EQ(l.printed, "\nError: Invalid arc type 0.\n");
}

// Ends that differ with no taper given must not leave a step, so the taper becomes 1, linear. Ends
// that agree keep 0.
TEST(ImplicitTapers, DifferingEndsGetLinearTapers) {
  test::TempDir dir;
  const Loaded l = resolve_text(
      "segment 1\n\tbegin.width = 2\n\tend.width = 3\n\tend.z = 10\nend segment\n"
      "segment 2\n\textended = 1\n\tposition_taper = TAPER_QUADRATIC\n\tend.z = 10\n"
      "\tend.x = 1\nend segment\n"
      "segment 3\n\twidth_taper = TAPER_EXPONENTIAL\n\tbegin.width = 2\n\tend.width = 3\n"
      "\tbegin.height = 1\n\tend.height = 1\n\tend.z = 10\nend segment\n");
  ASSERT_TRUE(l.design) << l.printed;
  EXPECT_EQ(segment_of(l, 1).width_taper, 1);
  EXPECT_EQ(segment_of(l, 1).position_taper, 0);  // x is 0 at both ends
  // Segment 2 is extended and its x goes from 0 to 1. It names a quadratic taper, yet the resolved
  // one is linear.
  EXPECT_EQ(segment_of(l, 2).position_taper, 1);
  EXPECT_EQ(segment_of(l, 3).width_taper, 3);  // a given taper stays
  EXPECT_EQ(segment_of(l, 3).height_taper, 0);
}

// User tapers and profiles: expressions are sampled without destroying the design's own
// symbols x, y, z, and a failing sample is reported.
TEST(UserFunctionData, ExpressionsAreSampledIntoData) {
  test::TempDir dir;
  // The design defines x and y itself while the expressions use the same names as sampling
  // variables. k is an ordinary symbol, so it must still be found during sampling.
  const Loaded l = resolve_text(
      "x = 7\ny = 2*x\nk = 3\n"
      "user_taper 1\n\ttype = UF_EXPRESSION\n\texpression = k*x\n\txpoints = 11\n"
      "\txmin = 0\n\txmax = 1\nend user_taper\n"
      "user_profile 1\n\ttype = UF_EXPRESSION\n\texpression = x+y\n\txpoints = 5\n"
      "\typoints = 4\nend user_profile\n"
      "user_profile 2\n\ttype = UF_EXPRESSION\n\texpression = 2*z\n\txpoints = 3\n"
      "\typoints = 3\n\tzpoints = 3\nend user_profile\n");
  ASSERT_TRUE(l.design) << l.printed;
  Circuit& d = *l.design;
  const SymbolTable table = circuit_symbols(d);
  // Sampling must leave the table as it was: x keeps 7, y keeps its expression instead of a
  // sampled number, and z, which the design never defined, is not left behind.
  EXPECT_EQ(symtab_get_record(table, "x").record.value, 7);
  EXPECT_STREQ(symtab_get_record(table, "y").record.text, "2*x");
  EXPECT_FALSE(symtab_get_record(table, "z").found);

  // Data slots count from 0, so user_taper 1 is found in slot 0. With 11 points from 0 to 1 the
  // position 0.5 is itself a sample, and k * x gives 3 * 0.5 = 1.5.
  ASSERT_NE(d.user_taper_data[0], nullptr);
  EXPECT_EQ(d.user_taper_data[0]->nx, 11);
  EXPECT_NEAR(userdata_value1(d.user_taper_data[0], 0.5).real(), 1.5, 1e-12);
  ASSERT_NE(d.user_profile_data[0], nullptr);
  EXPECT_EQ(d.user_profile_data[0]->ny, 4);  // y alone: two dimensions
  EXPECT_EQ(d.user_profile_data[0]->nz, 0);
  // Inside the domain x + y; the boundary samples are 0.
  EXPECT_NEAR(userdata_value2(d.user_profile_data[0], 0, 1.0 / 3).real(), 1.0 / 3, 1e-12);
  // x = -1 lies on the boundary, so the result is 0 and not -1 + 1/3.
  EXPECT_EQ(userdata_value2(d.user_profile_data[0], -1, 1.0 / 3).real(), 0);
  ASSERT_NE(d.user_profile_data[1], nullptr);
  EXPECT_EQ(d.user_profile_data[1]->nz, 3);  // z: three dimensions
}

TEST(UserFunctionData, FailuresAreReported) {
  // Two checks meet in the count cases. Counts of 3 and 0 are refused as a bad format, while two
  // huge counts beside a 0 are refused by the budget, which shows that a zero factor does not hide
  // the size of the others.
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"a taper expression",
       "user_taper 1\n\ttype = UF_EXPRESSION\n\texpression = x+nothing\nend user_taper\n",
       "invalid expression: x+nothing."},
      {"a sample count",
       "user_taper 2\n\ttype = UF_EXPRESSION\n\texpression = x\n\txpoints = 0\nend user_taper\n",
       "invalid user data file format."},
      {"an unbounded sample count",
       "user_profile 1\n\ttype = UF_EXPRESSION\n\texpression = x+y+z\n\txpoints = inf\n"
       "\typoints = inf\n\tzpoints = inf\nend user_profile\n",
       "sampled user functions of the design exceed its budget MAX_USERFUNCTION_SAMPLES = "
       "4194304."},
      // A count of 0 once skipped the cap: the others then sized row tables of 2^62 entries.
      {"huge counts beside a zero count",
       "user_profile 1\n\ttype = UF_EXPRESSION\n\texpression = x+y+z\n\txpoints = 2147483647\n"
       "\typoints = 2147483647\n\tzpoints = 0\nend user_profile\n",
       "sampled user functions of the design exceed its budget MAX_USERFUNCTION_SAMPLES = "
       "4194304."},
      {"a zero count beside small ones",
       "user_profile 1\n\ttype = UF_EXPRESSION\n\texpression = x+y\n\txpoints = 3\n"
       "\typoints = 0\nend user_profile\n",
       "invalid user data file format."},
      {"a grating parameter",
       "user_taper 3\n\ttype = UF_GRATING\n\tgr_period = 1/0\nend user_taper\n",
       "invalid expression: 1/0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // The leading x gives the design a symbol with the same name as the sampling variable, so the
    // failures are also reported with that clash present.
    test::expect_resolution_error(std::string("x = 1\n") + c.text, c.message);
  }
}

// The budget covers all sampled functions of a design together, in samples and in bytes.
TEST(UserFunctionData, SamplesAndBytesAreBudgetedPerDesign) {
  // 60 + 60 = 120 samples: a budget of 120 is just enough and 119 is one short, although either
  // taper alone would fit.
  const std::string tapers =
      "user_taper 1\n\ttype = UF_EXPRESSION\n\texpression = x\n\txpoints = 60\nend user_taper\n"
      "user_taper 2\n\ttype = UF_EXPRESSION\n\texpression = x\n\txpoints = 60\nend user_taper\n";
  // 300 * 300 = 90000 samples, exactly the sample budget used below. With 1 MB that leaves fewer
  // than 12 bytes a sample, so the byte budget is the one that refuses it.
  const std::string profile =
      "user_profile 1\n\ttype = UF_EXPRESSION\n\texpression = x*y\n\txpoints = 300\n"
      "\typoints = 300\nend user_profile\n";
  const struct {
    const char* name;
    int samples;
    int megabytes;
    std::string text;
    const char* message;  // null: resolves
  } cases[] = {
      {"two tapers within", 120, 256, tapers, nullptr},
      {"two tapers beyond", 119, 256, tapers,
       "sampled user functions of the design exceed its budget MAX_USERFUNCTION_SAMPLES = 119."},
      {"a profile within", 90000, 256, profile, nullptr},
      {"a profile beyond the bytes", 90000, 1, profile,
       "sampled user functions of the design exceed its budget MAX_USERFUNCTION_MB = 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    CapacityLimits limits;
    limits.max_userfunction_samples = c.samples;
    limits.max_userfunction_mb = c.megabytes;
    // The limits hold for the whole process and must be set before the design is resolved.
    set_capacity_limits(limits);
    if (c.message) {
      test::expect_resolution_error("x = 1\n" + c.text, c.message);
    } else {
      EXPECT_TRUE(resolve_text("x = 1\n" + c.text).design);
    }
  }
  // Later tests in this process would otherwise run with the last row's budget of 1 MB.
  set_capacity_limits(CapacityLimits{});
}

// A freed design does not stay the layout circuit.
TEST(LayoutResolution, ForgetsAFreedDesign) {
  // The resolution remembers its design by pointer. Freeing the design has to clear that pointer,
  // or later users of layout_circuit() would reach freed memory.
  test::TempDir dir;
  Loaded l = resolve_text("segment 1\nend segment\n");
  ASSERT_TRUE(l.design);
  EXPECT_EQ(layout_circuit(), l.design.get());
  l.design.reset();
  EXPECT_EQ(layout_circuit(), nullptr);
}

}  // namespace
}  // namespace dibx
