#include "geometry/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using Outline = std::vector<PointXZ>;

const Outline kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
// Lowest vertex at (0, 0); an inner local minimum at (0, 1).
const Outline kV = {{0, 0}, {2, 2}, {1, 2}, {0, 1}, {-1, 2}, {-2, 2}, {0, 0}};
// A notch from z 1 to 3 between x 1 and 2, its bottom a horizontal edge.
const Outline kU = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}};
const Outline kDiamond = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
const Outline kParallelogram = {{0, 0}, {2, 0}, {3, 1}, {1, 1}, {0, 0}};
const Outline kTriangle = {{0, 0}, {4, 0}, {2, 3}, {0, 0}};
// A step at z 1: the corner (3, 1) is a local minimum whose vertical edge starts on the line.
const Outline kStairs = {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {0, 2}, {0, 0}};

struct Slice {
  int pairs;
  double lower;
  double upper;
};

Slice slice(PolygonSlicer& s, double z) {
  Slice r{};
  r.pairs = polygon_extent(s, z, r.lower, r.upper);
  return r;
}

PolygonSlicer built(const Outline& outline) {
  PolygonSlicer s;
  polygon_build(s, static_cast<int>(outline.size()), outline.data());
  return s;
}

TEST(PolygonSlicer, ExtentsOnAndBetweenVertices) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    const Outline* outline;
    double z;
    Slice expected;
  } cases[] = {
      {"square inside", &kSquare, 0.5, {1, 0, 1}},
      {"square on its bottom side", &kSquare, 0, {1, 0, 1}},
      {"square on its top side", &kSquare, 1, {1, 0, 1}},
      {"square above: clamped to the top", &kSquare, 2, {1, 0, 1}},
      {"square below: clamped to the bottom", &kSquare, -1, {1, 0, 1}},
      {"square at NaN: taken as the bottom", &kSquare, nan, {1, 0, 1}},
      {"V at its lowest vertex", &kV, 0, {1, 0, 0}},
      {"V below the inner vertex", &kV, 0.5, {1, -0.5, 0.5}},
      {"V at the inner vertex", &kV, 1, {2, -1, 1}},
      {"V above the inner vertex", &kV, 1.5, {2, -1.5, 1.5}},
      {"V at its top", &kV, 2, {2, -2, 2}},
      {"U below the notch", &kU, 0.5, {1, 0, 3}},
      {"U at the notch bottom", &kU, 1, {2, 0, 3}},
      {"U across both arms", &kU, 2, {2, 0, 3}},
      {"U at its top", &kU, 3, {2, 0, 3}},
      {"parallelogram", &kParallelogram, 0.5, {1, 0.5, 2.5}},
      {"triangle", &kTriangle, 1.5, {1, 1, 3}},
      {"triangle apex", &kTriangle, 3, {1, 2, 2}},
      {"odd edge pairs with the previous one", &kStairs, 1, {2, 0, 3}},
      {"stairs above the step", &kStairs, 1.5, {1, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonSlicer s = built(*c.outline);
    const Slice got = slice(s, c.z);
    EXPECT_EQ(got.pairs, c.expected.pairs);
    EXPECT_DOUBLE_EQ(got.lower, c.expected.lower);
    EXPECT_DOUBLE_EQ(got.upper, c.expected.upper);
  }
}

TEST(PolygonSlicer, RangesAndOpenOutlines) {
  PolygonSlicer closed = built(kTriangle);
  EXPECT_EQ(closed.edge_count, 3);
  EXPECT_EQ(closed.zmin, 0);
  EXPECT_EQ(closed.zmax, 3);
  EXPECT_EQ(closed.xmin, 0);
  EXPECT_EQ(closed.xmax, 4);
  // An outline whose last point does not repeat the first is closed by the slicer.
  const Outline open(kTriangle.begin(), kTriangle.end() - 1);
  PolygonSlicer s = built(open);
  EXPECT_EQ(s.edge_count, 3);
  for (double z : {0.0, 1.5, 2.9, 3.0}) {
    SCOPED_TRACE(z);
    const Slice a = slice(s, z);
    const Slice b = slice(closed, z);
    EXPECT_EQ(a.pairs, b.pairs);
    EXPECT_DOUBLE_EQ(a.lower, b.lower);
    EXPECT_DOUBLE_EQ(a.upper, b.upper);
    EXPECT_DOUBLE_EQ(polygon_angle(s, z), polygon_angle(closed, z));
  }
  const Outline bench_triangle = {{0, 0}, {1, 0}, {0, 1}};
  PolygonSlicer t = built(bench_triangle);
  const Slice mid = slice(t, 0.25);
  EXPECT_EQ(mid.pairs, 1);
  EXPECT_DOUBLE_EQ(mid.lower, 0);
  EXPECT_DOUBLE_EQ(mid.upper, 0.75);
}

TEST(PolygonSlicer, AnglesOfTheOuterSides) {
  struct Case {
    const char* name;
    const Outline* outline;
    double z;
    double angle;
  } cases[] = {
      {"diamond below its widest point", &kDiamond, -0.5, 0},
      {"diamond above its widest point", &kDiamond, 0.5, 0},
      {"parallelogram", &kParallelogram, 0.5, 45},
      {"triangle", &kTriangle, 1.5, 0},
      {"square", &kSquare, 0.5, 0},
      {"V: the outer sides, not the notch", &kV, 1.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonSlicer s = built(*c.outline);
    EXPECT_NEAR(polygon_angle(s, c.z), c.angle, 1e-12);
  }
  // The sides themselves: the diamond's left side leans -45, its right side +45.
  PolygonSlicer d = built(kDiamond);
  polygon_sweep_to(d, -0.5);
  ASSERT_EQ(d.active.size(), 2u);
  EXPECT_DOUBLE_EQ(d.active[0].x, -0.5);
  EXPECT_DOUBLE_EQ(d.active[1].x, 0.5);
}

// Any order of queries on one slicer, backwards included, answers as a fresh slicer does.
TEST(PolygonSlicer, SweepsInAnyOrderMatchAFreshSlicer) {
  const std::vector<double> order = {0.8, 0.2, 2.5, 0.5, 1, 1, 3, 0, -1, -0.5, 0.5, 2, 1.5, 0};
  for (const Outline* outline : {&kSquare, &kV, &kU, &kDiamond, &kStairs, &kTriangle}) {
    PolygonSlicer moving = built(*outline);
    for (double z : order) {
      SCOPED_TRACE(testing::Message() << "outline " << outline->size() << " points, z " << z);
      PolygonSlicer fresh = built(*outline);
      const Slice a = slice(moving, z);
      const Slice b = slice(fresh, z);
      EXPECT_EQ(a.pairs, b.pairs);
      EXPECT_DOUBLE_EQ(a.lower, b.lower);
      EXPECT_DOUBLE_EQ(a.upper, b.upper);
      PolygonSlicer fresh_angle = built(*outline);
      EXPECT_DOUBLE_EQ(polygon_angle(moving, z), polygon_angle(fresh_angle, z));
    }
  }
}

// Stopping exactly on a local minimum and moving on keeps the active list left to right.
// Both windings, so that neither order of the two edges in the sorted list hides a fault.
TEST(PolygonSlicer, EdgesLeavingAMinimumStayInOrder) {
  const Outline mirrored(kDiamond.rbegin(), kDiamond.rend());
  for (const Outline* outline : {&kDiamond, &mirrored}) {
    SCOPED_TRACE(outline == &kDiamond ? "counter-clockwise" : "clockwise");
    PolygonSlicer s = built(*outline);
    polygon_sweep_to(s, -1);
    ASSERT_EQ(s.active.size(), 2u);
    EXPECT_DOUBLE_EQ(polygon_angle(s, -0.5), 0);
    ASSERT_EQ(s.active.size(), 2u);
    EXPECT_LT(s.active[0].x, s.active[1].x);
    const PolygonEdge& left = s.edges[static_cast<std::size_t>(s.active[0].edge)];
    EXPECT_DOUBLE_EQ(s.points[left.upper].x, -1);
  }
}

TEST(PolygonSlicer, EdgeX) {
  PolygonSlicer s = built(kU);
  for (int e = 0; e < s.edge_count; ++e) {
    SCOPED_TRACE(e);
    const PolygonEdge& edge = s.edges[static_cast<std::size_t>(e)];
    const PointXZ lo = s.points[edge.lower];
    const PointXZ up = s.points[edge.upper];
    EXPECT_LE(lo.z, up.z);
    EXPECT_DOUBLE_EQ(edge_x(s, e, lo.z), lo.x);
    // A horizontal edge gives its lower point's x everywhere.
    EXPECT_DOUBLE_EQ(edge_x(s, e, up.z), lo.z == up.z ? lo.x : up.x);
  }
}

TEST(PolygonSlicer, DegenerateOutlinesEndInAMessage) {
  test::TempDir dir;
  const Outline one = {{5, 5}};
  for (int count : {0, 1}) {
    SCOPED_TRACE(count);
    PolygonSlicer s;
    polygon_build(s, count, count ? one.data() : nullptr);
    EXPECT_EQ(s.edge_count, 0);
    double lower = 7;
    double upper = 7;
    EXPECT_EQ(polygon_extent(s, 1, lower, upper), 0);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 0);
    test::expect_error([&] { polygon_angle(s, 1); }, "Invalid polygon (A-Zero).");
  }
  // Only one edge crosses the line when a vertex is not a number.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Outline broken = {{0, 0}, {0, 2}, {1, nan}, {0, 0}};
  PolygonSlicer s = built(broken);
  test::expect_error(
      [&] {
        double lower = 0;
        double upper = 0;
        polygon_extent(s, 1, lower, upper);
      },
      "Invalid polygon (L-NULL).");
  EXPECT_DOUBLE_EQ(polygon_angle(s, 1), 0);  // a single edge serves as both sides
  // Untrapped, the extent comes back with no pair.
  testing::internal::CaptureStdout();
  double lower = 7;
  double upper = 7;
  EXPECT_EQ(polygon_extent(s, 1, lower, upper), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: Invalid polygon (L-NULL).\n");
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 0);
}

// Infinite coordinates make crossings that are not numbers; the sweep still takes and drops
// every edge (the orders treat such crossings as the largest).
TEST(PolygonSlicer, InfiniteCoordinatesStillSweep) {
  const double inf = std::numeric_limits<double>::infinity();
  Outline comb = {{0, -1}, {80, -1}};
  for (int t = 39; t >= 0; --t) {
    const double x = t % 3 ? 2.0 * t : inf;
    comb.insert(comb.end(), {{x + 1, 0}, {x + 1, 10}, {x, 10}, {x, 0}});
  }
  comb.push_back(comb.front());
  PolygonSlicer s = built(comb);
  for (double z : {5.0, 0.0, 9.0, -0.5, 10.0}) {
    SCOPED_TRACE(z);
    polygon_sweep_to(s, z);
    EXPECT_LE(s.active.size(), comb.size());
  }
  polygon_sweep_to(s, 5);
  EXPECT_EQ(s.active.size(), 80u);  // every tooth side crosses, numbers or not
}

Component& polygon_component(Circuit& design, const Outline& points) {
  Component& c = test::add_component(design, kPolygon);
  c.polygon.count = static_cast<int>(points.size());
  c.polygon.points = alloc_points(c.polygon.count);
  for (std::size_t i = 0; i < points.size(); ++i) c.polygon.points[i] = points[i];
  return c;
}

TEST(PolygonOutline, PlacesTheStoredPoints) {
  CircuitPtr design(circuit_create());
  Component& c = polygon_component(*design, {{1, 0}, {2, 0}, {2, 1}, {1, 0}});
  set_param(c.endpoints[kBegin].x, 10);
  set_param(c.endpoints[kBegin].z, 5);
  set_param(c.polygon.xscale, 2);
  set_param(c.polygon.angle, 90);
  polygon_outline_build(c);
  const Outline expected = {{10, 3}, {10, 1}, {11, 1}, {10, 3}};
  ASSERT_NE(c.polygon.outline_points, c.polygon.points);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(c.polygon.outline_points[i].x, expected[i].x, 1e-12);
    EXPECT_NEAR(c.polygon.outline_points[i].z, expected[i].z, 1e-12);
  }
  EXPECT_EQ(c.polygon.points[1].x, 2);  // the stored points never change
  PolygonSlicer* s = component_slicer(c);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->points, c.polygon.outline_points);
  EXPECT_NEAR(s->zmin, 1, 1e-12);
  EXPECT_NEAR(s->zmax, 3, 1e-12);

  // At the default placement the slicer works on the stored points themselves.
  set_param(c.endpoints[kBegin].x, 0);
  set_param(c.endpoints[kBegin].z, 0);
  set_param(c.polygon.xscale, 1);
  set_param(c.polygon.angle, 0);
  polygon_outline_build(c);
  EXPECT_EQ(c.polygon.outline_points, c.polygon.points);
  EXPECT_EQ(component_slicer(c)->points, c.polygon.points);
}

// A host edits the points after a build: the placed array follows the new count.
TEST(PolygonOutline, PlacedArrayFollowsTheCount) {
  CircuitPtr design(circuit_create());
  Component& c = polygon_component(*design, {{0, 0}, {1, 0}, {0, 1}, {0, 0}});
  set_param(c.endpoints[kBegin].x, 100);
  polygon_outline_build(c);
  free_points(c.polygon.points);
  const Outline bigger = {{0, 0}, {4, 0}, {4, 4}, {2, 6}, {0, 4}, {0, 0}};
  c.polygon.count = static_cast<int>(bigger.size());
  c.polygon.points = alloc_points(c.polygon.count);
  for (std::size_t i = 0; i < bigger.size(); ++i) c.polygon.points[i] = bigger[i];
  polygon_outline_build(c);
  EXPECT_DOUBLE_EQ(c.polygon.outline_points[3].x, 102);
  EXPECT_DOUBLE_EQ(c.polygon.outline_points[5].x, 100);
  double lower = 0;
  double upper = 0;
  EXPECT_EQ(polygon_extent(*component_slicer(c), 5, lower, upper), 1);
  EXPECT_DOUBLE_EQ(lower, 101);
  EXPECT_DOUBLE_EQ(upper, 103);
}

// Copies share nothing of the outline cache: each builds its own and frees it with itself.
TEST(PolygonOutline, CopiesBuildTheirOwnOutline) {
  CircuitPtr design(circuit_create());
  Component& c = polygon_component(*design, kSquare);
  set_param(c.endpoints[kBegin].x, 10);
  ASSERT_NE(component_slicer(c), nullptr);
  CircuitPtr copy(circuit_create());
  circuit_copy(*copy, *design);
  Component& d = *circuit_component(copy.get(), 1);
  EXPECT_EQ(d.polygon.outline_info, nullptr);
  EXPECT_EQ(d.polygon.outline_points, nullptr);
  PolygonSlicer* s = component_slicer(d);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s, component_slicer(c));
  EXPECT_NE(d.polygon.outline_points, c.polygon.outline_points);
  double lower = 0;
  double upper = 0;
  EXPECT_EQ(polygon_extent(*s, 0.5, lower, upper), 1);
  EXPECT_DOUBLE_EQ(lower, 10);
  EXPECT_DOUBLE_EQ(upper, 11);
  design.reset();  // the copy's outline survives the original
  EXPECT_EQ(polygon_extent(*s, 0.5, lower, upper), 1);
  EXPECT_DOUBLE_EQ(upper, 11);
}

TEST(PolygonOutline, OnlyComponentsDrawnAsPolygonsHaveASlicer) {
  CircuitPtr design(circuit_create());
  Component& segment = test::add_component(*design, kSegment);
  EXPECT_EQ(component_slicer(segment), nullptr);
  Component& lens = test::add_component(*design, kLens);
  EXPECT_EQ(component_slicer(lens), nullptr);
  // A segment drawn as a polygon, its outline relative to its begin point.
  segment.segment.orientation = 1;
  segment.segment.outline.count = 4;
  segment.segment.outline.points = alloc_points(4);
  segment.segment.outline.points[1] = {1, 0};
  segment.segment.outline.points[2] = {0, 1};
  segment.segment.outline.xscale.value = 0;  // cleared fields: segments are not scaled
  set_param(segment.endpoints[kBegin].z, 7);
  PolygonSlicer* s = component_slicer(segment);
  ASSERT_NE(s, nullptr);
  EXPECT_DOUBLE_EQ(s->zmin, 7);
  EXPECT_DOUBLE_EQ(s->zmax, 8);
  EXPECT_DOUBLE_EQ(s->xmax, 1);
}

}  // namespace
}  // namespace dibx
