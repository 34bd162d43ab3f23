/*
 * Resolves one-segment designs with as_polygon = 1 and checks the outline each segment is turned
 * into. The text comes from arc(), tapered() or a literal, resolve_text() reads and resolves it,
 * and outline_of() hands out the resulting points. An outline runs along one side from begin to
 * end, back along the other, and repeats its first point, so m samples along the segment give 2m +
 * 1 points. The point counts therefore pin the sampling and the areas pin the widths, while the
 * last test pins the messages for segments that can't be turned into polygons.
 */
#include "design/segment_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "tests/design/resolve_support.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::Loaded;
using test::resolve_text;

// The reference points into the design that `l` owns, so `l` has to outlive it. A failed load
// leaves the design null, so callers assert on it first.
const PolygonPart& outline_of(const Loaded& l, int n) {
  return circuit_component(l.design.get(), n)->segment.outline;
}

// Area of the closed outline (shoelace), always positive.
double area(const PolygonPart& p) {
  double twice = 0;
  // No edge is added from the last point back to the first, so the outline has to repeat its first
  // point. For (1, 0), (1, 10), (-1, 10), (-1, 0), (1, 0) the terms are 10, 20, 10 and 0, which
  // gives 40 / 2 = 20.
  for (int i = 0; i + 1 < p.count; ++i) {
    twice += p.points[i].x * p.points[i + 1].z - p.points[i + 1].x * p.points[i].z;
  }
  return std::fabs(twice) / 2;
}

// `extra` goes in just before the closing line, so it has to bring its own tabs and line feeds.
// %.17g prints enough digits for a double to read back unchanged.
std::string arc(const char* type, double radius, double xe, double ze, const char* extra = "") {
  char text[400];
  std::snprintf(text, sizeof text,
                "segment 1\n\tposition_taper = TAPER_ARC\n\tarc_type = %s\n\tarc_radius = %.17g\n"
                "\tas_polygon = 1\n\tbegin.width = 2\n\tend.x = %.17g\n\tend.z = %.17g\n%s"
                "end segment\n",
                type, radius, xe, ze, extra);
  return text;
}

// Arcs are sampled so that every chord stays within 0.01 of the arc: 2n + 3 points with n
// from the radius and the turn; an S-bend takes 4n + 3; a negative radius draws the same band.
TEST(SegmentToPolygon, ArcsAndSBends) {
  // sin and cos of 45 degrees: an arc that leaves along z and turns by 45 degrees ends at x = R (1
  // - s2), z = R s2.
  const double s2 = std::sqrt(0.5);
  const struct {
    const char* name;
    std::string design;
    // 115 = 2n + 3 means n = 56 steps, so 57 samples on each side and the closing point. The
    // S-bend's 47 = 4n + 3 means n = 11.
    int points;
    double area;  // 0: not checked
  } cases[] = {
      {"radius 100 through 90 degrees", arc("ARC_RADIUS", 100, 100, 100), 115, 314.11807},
      {"negative radius 100", arc("ARC_RADIUS", -100, 100, 100), 115, 314.11807},
      {"radius 10 through 90 degrees", arc("ARC_RADIUS", 10, 10, 10), 39, 0},
      {"radius 1000 through 45 degrees", arc("ARC_RADIUS", 1000, 1000 * (1 - s2), 1000 * s2), 179,
       0},
      {"radius 50 through 180 degrees",
       arc("ARC_FREE", 50, 0, 0, "\tarc_iangle = 0\n\tarc_fangle = 180\n"), 161, 0},
      {"S-bend", arc("ARC_SBEND", 0, 10, 100), 47, 201.31966},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Loaded l = resolve_text(c.design);
    ASSERT_TRUE(l.design) << l.printed;
    const PolygonPart& p = outline_of(l, 1);
    EXPECT_EQ(component_effective_type(*circuit_component(l.design.get(), 1)), kPolygon);
    ASSERT_EQ(p.count, c.points);
    EXPECT_EQ(p.points[0].x, p.points[p.count - 1].x);
    EXPECT_EQ(p.points[0].z, p.points[p.count - 1].z);
    if (c.area > 0) {
      // The band from radius 99 to 101 is cut into 56 trapezoids, 200 * 56 * sin(90 / 56 degrees)
      // = 314.118 in all, a little less than the 314.159 of the true band.
      EXPECT_NEAR(area(p), c.area, 1e-5);
    }
    EXPECT_EQ(p.angle.value, 0);
  }
}

// With no final angle given and the end straight ahead of the begin, the arc has no turn and so no
// finite radius to sample by.
TEST(SegmentToPolygon, EqualAnglesGiveTheRectangle) {
  test::TempDir dir;
  const Loaded l = resolve_text(
      "segment 1\n\tposition_taper = TAPER_ARC\n\tarc_type = ARC_IANGLE\n\tarc_iangle = 0\n"
      "\tas_polygon = 1\n\tbegin.width = 2\n\tbegin.x = 3\n\tbegin.z = 4\n\tend.x = 3\n"
      "\tend.z = 14\nend segment\n");
  ASSERT_TRUE(l.design) << l.printed;
  const PolygonPart& p = outline_of(l, 1);
  // Relative to the begin point (3, 4): the length is 14 - 4 = 10, and half the width of 2 lies on
  // either side of the axis.
  const PointXZ expected[] = {{1, 0}, {1, 10}, {-1, 10}, {-1, 0}, {1, 0}};
  ASSERT_EQ(p.count, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(p.points[i].x, expected[i].x, 1e-12);
    EXPECT_NEAR(p.points[i].z, expected[i].z, 1e-12);
  }
}

std::string tapered(const char* taper, double w0, double w1, const char* extra = "") {
  char text[400];
  std::snprintf(text, sizeof text,
                "segment 1\n\twidth_taper = %s\n\tas_polygon = 1\n\tbegin.width = %.17g\n"
                "\tend.width = %.17g\n\tend.z = 100\n%send segment\n",
                taper, w0, w1, extra);
  return text;
}

// Adaptive sampling keeps the width within 0.01 of its chords at the half, third and quarter
// points: the quadratic 2 -> 4 over 100 takes these 11 samples.
TEST(SegmentToPolygon, AdaptiveSamplesOfAQuadraticWidth) {
  test::TempDir dir;
  const Loaded l = resolve_text(tapered("TAPER_QUADRATIC", 2, 4));
  ASSERT_TRUE(l.design) << l.printed;
  const PolygonPart& p = outline_of(l, 1);
  // Each step is the remaining length, halved until the chord fits: five steps of an eighth (100 /
  // 8 = 12.5, then 87.5 / 8 = 10.9375), three of a quarter, one of a half, then the rest.
  const double z[] = {0,
                      12.5,
                      23.4375,
                      33.0078125,
                      41.3818359375,
                      48.7091064453125,
                      61.531829833984375,
                      71.14887237548828,
                      78.36165428161621,
                      89.1808271408081,
                      100};
  ASSERT_EQ(p.count, 23);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(p.points[i].z, z[i]);       // left side forward
    // Points 0 to 10 are the left side, 11 to 21 the right side in reverse, and 22 closes the
    // outline, so sample i is met again at 21 - i.
    EXPECT_DOUBLE_EQ(p.points[21 - i].z, z[i]);  // right side backward
  }
  // Slightly above the exact 266.667, because the chords of a convex width curve lie outside it.
  EXPECT_NEAR(area(p), 267.03415, 1e-5);
}

TEST(SegmentToPolygon, SamplingByTaperKind) {
  const struct {
    const char* name;
    std::string design;
    // Twice the number of samples plus one: 5 for the two ends alone, 23 for 11 samples, 2003 for
    // the 1001 samples that steps of 0.1 make over 100.
    int points;
    double area;
  } cases[] = {
      {"exponential 6 -> 2", tapered("TAPER_EXPONENTIAL", 6, 2), 21, 367.66618},
      {"linear: the two ends", tapered("TAPER_LINEAR", 2, 4), 5, 300},
      // A sampled expression: fixed steps of 100 / (11 - 1).
      {"expression with 11 samples",
       "user_taper 1\n\ttype = UF_EXPRESSION\n\texpression = x\n\txpoints = 11\nend user_taper\n" +
           tapered("TAPER_USER_1", 2, 4),
       23, 300},
      // A grating of period 0 would never advance by fixed steps.
      {"grating of period 0",
       "user_taper 1\n\ttype = UF_GRATING\nend user_taper\n" + tapered("TAPER_USER_1", 2, 4), 5,
       200},
      // Period 1: fixed steps of 0.1 through 100.
      {"grating of period 1",
       "user_taper 1\n\ttype = UF_GRATING\n\tgr_period = 1\nend user_taper\n" +
           tapered("TAPER_USER_1", 2, 2),
       2003, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Loaded l = resolve_text(c.design);
    ASSERT_TRUE(l.design) << l.printed;
    const PolygonPart& p = outline_of(l, 1);
    EXPECT_EQ(p.count, c.points);
    EXPECT_NEAR(area(p), c.area, 1e-5);
  }
}

// The outline lies in the segment's own frame; the polygon angle turns it onto the segment.
TEST(SegmentToPolygon, TiltedSegmentsAreTurnedByTheirDirection) {
  // The direction (3, 4) has length 5 and lies atan2(3, 4) = 36.87 degrees off the z axis;
  // reference_angle adds 2 to that.
  test::TempDir dir;
  const Loaded l = resolve_text(
      "segment 1\n\tas_polygon = 1\n\treference_angle = 2\n\tbegin.x = 1\n\tbegin.z = 1\n"
      "\tend.x = 4\n\tend.z = 5\nend segment\n");
  ASSERT_TRUE(l.design) << l.printed;
  const PolygonPart& p = outline_of(l, 1);
  ASSERT_EQ(p.count, 5);
  EXPECT_NEAR(p.points[1].z, 5, 1e-12);  // the length 5 along the own axis
  EXPECT_NEAR(p.angle.value, std::atan2(3.0, 4.0) * 57.29577951308232 + 2, 1e-12);
}

// The last two cases ask for too many points: at 56 steps per 90 degrees for radius 100, a turn of
// 1e12 degrees needs about 6.2e11 steps. That has to end in the allocation message.
TEST(SegmentToPolygon, FaultsAreReported) {
  const struct {
    const char* name;
    std::string design;
    const char* message;
  } cases[] = {
      {"quadratic position",
       "segment 1\n\tposition_taper = TAPER_QUADRATIC\n\tas_polygon = 1\n"
       "\tend.x = 3\n\tend.z = 10\nend segment\n",
       "Invalid position taper for as_polygon mode"},
      {"cosine S-bend", arc("ARC_COSINE", 0, 10, 100), "Invalid arc type for as_polygon mode"},
      {"unbounded radius through 90 degrees", arc("ARC_FREE", 1e30, 0, 0, "\tarc_fangle = 90\n"),
       "can't allocate memory for CreatePolyInfoForSegment."},
      {"huge turn", arc("ARC_FREE", 100, 0, 0, "\tarc_fangle = 1e12\n"),
       "can't allocate memory for CreatePolyInfoForSegment."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::expect_resolution_error(c.design, c.message);
  }
}

}  // namespace
}  // namespace dibx
