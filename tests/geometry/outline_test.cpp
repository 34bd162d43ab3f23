/*
 * Checks the closed (x, z) outlines that component_outline produces for each kind of component,
 * and the step counts from outline_steps that decide how finely they are sampled. A test adds a
 * component to the fixture's design, sets its numbers, and passes it with a window to a helper
 * that copies the resulting points into a vector. The points are then compared with exact corners
 * or, for curved and tilted shapes, by point count, closure, area and extremes. The minimum step
 * count is state outside the design, so tests set it explicitly where it matters.
 */
#include "geometry/outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "geometry/context.h"
#include "geometry/taper.h"
#include "runtime/markers.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;
using Points = std::vector<PointXZ>;

// Sets only x, z and width at both ends; y and height keep the values add_component gave them, so
// a test that needs a rise sets y afterwards.
void place(Component& c, double x0, double z0, double x1, double z1, double w0, double w1) {
  set_param(c.endpoints[kBegin].x, x0);
  set_param(c.endpoints[kBegin].z, z0);
  set_param(c.endpoints[kEnd].x, x1);
  set_param(c.endpoints[kEnd].z, z1);
  set_param(c.endpoints[kBegin].width, w0);
  set_param(c.endpoints[kEnd].width, w1);
}

// Copies the points out, so a test can keep one result while a later call draws into the buffers
// behind the returned pointer. A null pointer with count 0 becomes an empty vector.
Points outline(const Component& c, const Box& window) {
  int count = -1;
  const PointXZ* points = nullptr;
  component_outline(c, window, count, points);
  return Points(points, points + count);
}

// The size check comes first because a shorter list would be indexed past its end. A failed ASSERT
// leaves only this helper; the calling test goes on.
void expect_points(const Points& got, const Points& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-9);
    EXPECT_NEAR(got[i].z, expected[i].z, 1e-9);
  }
}

// Twice the signed area (shoelace) of a closed outline.
double area(const Points& p) {
  // The loop closes nothing itself, so the last point must repeat the first. The rectangle (-1,
  // 0), (-1, 100), (1, 100), (1, 0) sums to -400; dropping the sign and halving gives 200,
  // whichever way the outline runs.
  double a = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) a += p[i].x * p[i + 1].z - p[i + 1].x * p[i].z;
  return std::fabs(a) / 2;
}

// Compared exactly, without tolerance: the closing point has to be a repeat of the first, not a
// recomputed neighbour.
void expect_closed(const Points& p) {
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front().x, p.back().x);
  EXPECT_EQ(p.front().z, p.back().z);
}

// The default window is 200 wide in x and 100 long in z, which the percentages in the tests refer
// to. TearDown runs before the members are destroyed, so the context and buffers are let go while
// the design still exists.
struct Outlines : testing::Test {
  test::TempDir dir;
  CircuitPtr design{circuit_create()};
  const Box window{-100, 100, 0, 100};
  void TearDown() override {
    reset_geometry_context();
    release_outline_buffers();
  }
};

TEST_F(Outlines, StraightSegmentIsARectangleOfFivePoints) {
  Component& s = add_component(*design, kSegment);
  place(s, 0, 0, 0, 100, 2, 2);
  expect_points(outline(s, window), {{-1, 0}, {-1, 100}, {1, 100}, {1, 0}, {-1, 0}});
  // A linear taper is still drawn with one step.
  s.segment.position_taper = TAPER_LINEAR;
  s.segment.width_taper = TAPER_LINEAR;
  // The centre moves from x 0 to 10 and the width grows from 2 to 4, so the far end runs from 10 -
  // 2 to 10 + 2.
  place(s, 0, 0, 10, 100, 2, 4);
  expect_points(outline(s, window), {{-1, 0}, {8, 100}, {12, 100}, {1, 0}, {-1, 0}});
}

TEST_F(Outlines, ComponentsOutsideTheWindowHaveNone) {
  Component& s = add_component(*design, kSegment);
  place(s, -200, 0, -200, 100, 2, 2);
  int count = -1;
  // Both outputs start with values that mean nothing here, -1 and a non-null pointer, so the
  // checks prove that the call overwrites them.
  const PointXZ stale{};
  const PointXZ* points = &stale;
  component_outline(s, window, count, points);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(points, nullptr);
}

TEST_F(Outlines, StepCounts) {
  Component& s = add_component(*design, kSegment);
  s.segment.width_taper = TAPER_QUADRATIC;
  struct Case {
    const char* name;
    Box box;
    Box window;
    int min_steps;
    int steps;
  } cases[] = {
      {"1 % wide, 50 % long", {0, 2, 0, 50}, {-100, 100, 0, 100}, 0, 51},
      {"tiny", {0, 0.01, 0, 0.01}, {-100, 100, 0, 100}, 0, 10},
      {"huge", {-1000, 1000, 0, 100}, {-100, 100, 0, 100}, 0, 100},
      {"z range clamped into the window", {0, 2, -500, 50}, {-100, 100, 0, 100}, 0, 51},
      {"raised by user tapers", {0, 2, 0, 50}, {-100, 100, 0, 100}, 300, 300},
      {"never above 1001", {0, 2, 0, 50}, {-100, 100, 0, 100}, 5000, 1001},
      {"window of no width", {0, 2, 0, 50}, {0, 0, 0, 100}, 0, 100},
      {"window of no size", {0, 2, 0, 50}, {0, 0, 0, 0}, 0, 100},
  };
  // The count is the box's percentage of the window in x plus that in z, plus 0.5, cut to a whole
  // number: 2 of 200 and 50 of 100 give 1 + 50 + 0.5, so 51. Results are held between 10 and 100
  // unless the minimum set below raises them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set on every pass, zeros included, so that the 300 or 5000 of one case doesn't reach the
    // next.
    set_min_outline_steps(c.min_steps);
    EXPECT_EQ(outline_steps(s, c.box, c.window), c.steps);
  }
  set_min_outline_steps(0);
  s.segment.width_taper = TAPER_LINEAR;
  // The same box took 51 steps with the quadratic taper; straight sides need just their ends.
  EXPECT_EQ(outline_steps(s, {0, 2, 0, 50}, {-100, 100, 0, 100}), 1);
  Component& polygon = add_component(*design, kPolygon);
  EXPECT_EQ(outline_steps(polygon, {0, 0.01, 0, 0.01}, {-100, 100, 0, 100}), 20);
}

TEST_F(Outlines, TaperedSegmentsAreSampledAcrossTheWindow) {
  Component& s = add_component(*design, kSegment);
  s.segment.width_taper = TAPER_QUADRATIC;
  place(s, 0, 0, 0, 100, 2, 4);
  const Points p = outline(s, {-100, 100, 0, 100});
  // 2 % of the window wide, all of it long: n = 2 + 100 + 0.5 -> 100 steps.
  ASSERT_EQ(p.size(), 203u);
  expect_closed(p);
  // With n = 100, points 0 to 100 run up one side, 101 to 201 come back down the other and 202
  // closes. Points i and 201 - i therefore share a z.
  EXPECT_NEAR(p[50].x, -(2 + 0.25 * 2) / 2, 1e-12);  // z 50: width 2 + t^2 * 2
  EXPECT_NEAR(p[50].z, 50, 1e-12);
  EXPECT_NEAR(p[201 - 50].x, (2 + 0.25 * 2) / 2, 1e-12);
  // The z range is clamped into the window.
  const Points half = outline(s, {-100, 100, 50, 150});
  EXPECT_DOUBLE_EQ(half.front().z, 50);
  // An outline of n steps has 2n + 3 points, so this index is n, the last point of the first side.
  EXPECT_DOUBLE_EQ(half[half.size() / 2 - 1].z, 100);
  // At the largest step count the outline has 2 * 1001 + 3 points.
  set_min_outline_steps(5000);
  EXPECT_EQ(outline(s, window).size(), 2005u);
}

// An extended segment is drawn along its own axis with the width across it: its outline lies
// inside its box, has the guide's area and starts half the begin width beside the begin point.
TEST_F(Outlines, ExtendedSegmentsWalkTheirOwnAxis) {
  // The expected area is the length in the x-z plane times the mean width. The first case is 5
  // long with mean width 2 + 2/3; the last rises 3 in y, so only its 4 in z counts, giving 4 * 2 =
  // 8.
  const struct Case {
    const char* name;
    double x0, y0, z0, x1, y1, z1, w0, w1;
    int width_taper;
    double area;
  } cases[] = {
      {"tilted quadratic taper", 2, 0, 1, 5, 0, 5, 2, 4, TAPER_QUADRATIC, 5 * (2 + 2.0 / 3)},
      {"linear taper towards -x", 0, 0, 0, -3, 0, 4, 2, 4, TAPER_LINEAR, 15},
      {"backwards in z", 0, 0, 10, 6, 0, 2, 1, 1, TAPER_NONE, 10},
      {"rising out of the plane", 0, 0, 0, 0, 3, 4, 2, 2, TAPER_NONE, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Component& s = add_component(*design, kSegment);
    place(s, c.x0, c.z0, c.x1, c.z1, c.w0, c.w1);
    set_param(s.endpoints[kBegin].y, c.y0);
    set_param(s.endpoints[kEnd].y, c.y1);
    s.segment.extended = 1;
    s.segment.position_taper = TAPER_LINEAR;
    s.segment.width_taper = c.width_taper;
    s.width_measure = WIDTH_PERPENDICULAR;
    const Points p = outline(s, window);
    expect_closed(p);
    // The tolerance leaves room for curved sides drawn as straight pieces between samples.
    EXPECT_NEAR(area(p), c.area, 0.02);
    Box box;
    component_extent(s, 1, box);
    for (const PointXZ& q : p) {
      EXPECT_GE(q.x, box.xmin - 1e-9);
      EXPECT_LE(q.x, box.xmax + 1e-9);
      EXPECT_GE(q.z, box.zmin - 1e-9);
      EXPECT_LE(q.z, box.zmax + 1e-9);
    }
    EXPECT_NEAR(std::hypot(p.front().x - c.x0, p.front().z - c.z0), c.w0 / 2, 1e-12);
  }
}

// An untilted lens walks both of its curved faces: with the step count raised by user tapers
// its outline is about twice the size of a segment's.
TEST_F(Outlines, LensOutlinesGrowWithTheStepCount) {
  Component& lens = add_component(*design, kLens);
  set_param(lens.endpoints[kBegin].z, 50);
  set_param(lens.endpoints[kBegin].width, 4);
  set_param(lens.lens.rfront, 5);
  set_param(lens.lens.rback, -5);
  set_param(lens.lens.tcenter, 2);
  set_min_outline_steps(1001);
  const Points p = outline(lens, window);
  EXPECT_EQ(p.size(), 4u * 1001 + 5);
  expect_closed(p);
  // Depth of an arc of radius 5 at half width 2: 5 - sqrt(25 - 4), about 0.417. The outline
  // reaches that far beyond z 49 and 51.
  const double sag = 5 - std::sqrt(21.0);
  double zmin = 1e9;
  double zmax = -1e9;
  for (const PointXZ& q : p) {
    EXPECT_LE(std::fabs(q.x), 2 + 1e-12);
    zmin = std::min(zmin, q.z);
    zmax = std::max(zmax, q.z);
  }
  EXPECT_NEAR(zmin, 49 - sag, 1e-12);
  EXPECT_NEAR(zmax, 51 + sag, 1e-12);
  // Flat faces: a rectangle.
  set_param(lens.lens.rfront, kUnbounded);
  set_param(lens.lens.rback, -kUnbounded);
  // The minimum of 1001 steps is still set, yet flat faces without tilt give five points.
  expect_points(outline(lens, window), {{-2, 49}, {-2, 51}, {2, 51}, {2, 49}, {-2, 49}});
}

TEST_F(Outlines, TiltedLensUsesItsProfile) {
  Component& lens = add_component(*design, kLens);
  set_param(lens.endpoints[kBegin].z, 50);
  set_param(lens.endpoints[kBegin].width, 2);
  set_param(lens.lens.tcenter, 2);
  set_param(lens.lens.rfront, kUnbounded);
  set_param(lens.lens.rback, -kUnbounded);
  set_param(lens.lens.angle, 45);
  const Points p = outline(lens, window);
  // Flat faces no longer shorten the outline once the lens is tilted: it is sampled in 100 steps,
  // 2 * 100 + 3 points.
  ASSERT_EQ(p.size(), 203u);
  expect_closed(p);
  // The square turned by 45 degrees: its area is 4.
  EXPECT_NEAR(area(p), 4, 0.05);
  // The turned square has side 2, so its corner lies half a diagonal, sqrt(2), from the centre.
  EXPECT_NEAR(p[50].x, -std::sqrt(2.0), 1e-9);  // the middle sample, at z = begin.z
  EXPECT_NEAR(p[50].z, 50, 1e-9);
}

TEST_F(Outlines, MarksMonitorsRegionsReferencesAndOthers) {
  Component& mark = add_component(*design, kMark);
  set_param(mark.endpoints[kBegin].z, 50);
  set_param(mark.endpoints[kBegin].width, 10);
  const Points cross = outline(mark, window);
  EXPECT_EQ(cross.size(), 13u);
  expect_closed(cross);
  // Two arms of area 10 share a 1 by 1 middle: 10 + 10 - 1 = 19. Twelve corners and the closing
  // point make the 13 points.
  EXPECT_NEAR(area(cross), 19, 1e-12);  // arms 10 long and 1 thick (thickness unset)

  Component& monitor = add_component(*design, kTimeMonitor);
  set_param(monitor.endpoints[kBegin].z, 50);
  set_param(monitor.endpoints[kBegin].width, 4);
  set_param(monitor.time_monitor.length, 2);
  set_param(monitor.time_monitor.phi, 90);
  // Turned by 90 degrees, the width 4 lies along z (48 to 52) and the length 2 along x (-1 to 1).
  expect_points(outline(monitor, window), {{-1, 52}, {1, 52}, {1, 48}, {-1, 48}, {-1, 52}});

  Component& region = add_component(*design, kSimulationRegion);
  // Begin lies at the larger z, and the outline starts there instead of at the lowest z.
  place(region, 1, 60, 1, 40, 6, 6);
  expect_points(outline(region, window), {{-2, 60}, {-2, 40}, {4, 40}, {4, 60}, {-2, 60}});

  Component& ref = add_component(*design, kCircuitReference);
  set_param(ref.endpoints[kBegin].x, 10);
  set_param(ref.endpoints[kBegin].z, 50);
  set_param(ref.endpoints[kBegin].width, 4);
  set_param(ref.reference_angle, 90);  // (x, z) -> (z, -x)
  // The corner at offset (-2, -2) turns to (-2, 2), which placed at (10, 50) is the first point,
  // (8, 52).
  expect_points(outline(ref, window), {{8, 52}, {12, 52}, {12, 48}, {8, 48}, {8, 52}});

  // Each kind has its own buffer: earlier outlines stay as they were.
  int count = 0;
  const PointXZ* points = nullptr;
  component_outline(mark, window, count, points);
  component_outline(monitor, window, count, points);
  component_outline(ref, window, count, points);
  EXPECT_NEAR(points[0].x, 8, 1e-12);
}

TEST_F(Outlines, PolygonsAreTheirPlacedOutlineClosed) {
  Component& p = add_component(*design, kPolygon);
  p.polygon.count = 3;
  // Point 0 is not assigned, so the expected first point (10, 20) relies on alloc_points returning
  // zeroed points.
  p.polygon.points = alloc_points(3);
  p.polygon.points[1] = {2, 0};
  p.polygon.points[2] = {0, 3};
  set_param(p.endpoints[kBegin].x, 10);
  set_param(p.endpoints[kBegin].z, 20);
  expect_points(outline(p, window), {{10, 20}, {12, 20}, {10, 23}, {10, 20}});
  EXPECT_EQ(p.polygon.count, 3);  // the stored points are left as they are
}

}  // namespace
}  // namespace dibx
