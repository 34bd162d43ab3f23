#include "geometry/extent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "geometry/component_props.h"
#include "geometry/context.h"
#include "geometry/taper.h"
#include "runtime/markers.h"
#include "tests/design/design_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_component;

void expect_box(const Box& got, const Box& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(got.xmin, expected.xmin, tolerance);
  EXPECT_NEAR(got.xmax, expected.xmax, tolerance);
  EXPECT_NEAR(got.zmin, expected.zmin, tolerance);
  EXPECT_NEAR(got.zmax, expected.zmax, tolerance);
}

void place(Component& c, double x0, double z0, double x1, double z1, double width) {
  set_param(c.endpoints[kBegin].x, x0);
  set_param(c.endpoints[kBegin].z, z0);
  set_param(c.endpoints[kEnd].x, x1);
  set_param(c.endpoints[kEnd].z, z1);
  set_param(c.endpoints[kBegin].width, width);
  set_param(c.endpoints[kEnd].width, width);
}

Box extent(const Component& c, int with_width = 1) {
  Box box{};
  component_extent(c, with_width, box);
  return box;
}

struct Fixture : testing::Test {
  test::TempDir dir;
  CircuitPtr design{circuit_create()};
  void TearDown() override { reset_geometry_context(); }
};

using ComponentExtent = Fixture;
using CircuitExtent = Fixture;

TEST_F(ComponentExtent, SegmentsFromTheirEndPoints) {
  Component& s = add_component(*design, kSegment);
  place(s, 0, 0, 10, 100, 2);
  expect_box(extent(s, 1), {-1, 11, 0, 100});
  expect_box(extent(s, 0), {0, 10, 0, 100});
  // A perpendicular width is widened to the horizontal width at each end.
  s.width_measure = WIDTH_PERPENDICULAR;
  s.segment.position_taper = TAPER_LINEAR;
  const double horizontal = 2 / std::cos(std::atan(0.1));
  expect_box(extent(s, 1), {-horizontal / 2, 10 + horizontal / 2, 0, 100});
}

TEST_F(ComponentExtent, ExtendedSegmentsProjectTheirCrossSections) {
  Component& s = add_component(*design, kSegment);
  s.segment.extended = 1;
  place(s, 0, 0, 10, 10, 2);
  set_param(s.endpoints[kBegin].height, 1);
  set_param(s.endpoints[kEnd].height, 1);
  const double r = std::sqrt(0.5);  // half width 1 across a 45 degree axis
  expect_box(extent(s), {-r, 10 + r, -r, 10 + r});
  // Along z the box is the width by the length, whatever the structure.
  place(s, 0, 0, 0, 10, 2);
  expect_box(extent(s), {-1, 1, 0, 10});
  s.structure = 3;  // rib: the cross-section stands on the axis
  expect_box(extent(s), {-1, 1, 0, 10});
}

TEST_F(ComponentExtent, LensesFromApertureAndSags) {
  Component& lens = add_component(*design, kLens);
  set_param(lens.endpoints[kBegin].x, 1);
  set_param(lens.endpoints[kBegin].z, 50);
  set_param(lens.endpoints[kBegin].width, 4);
  set_param(lens.lens.rfront, 10);
  set_param(lens.lens.tcenter, 2);
  const double sag = 10 - std::sqrt(96.0);
  expect_box(extent(lens), {-1, 3, 49 - sag, 51});  // the back face is flat ("-inf")
  // Tilted: the own-frame rectangle turned by the angle.
  set_param(lens.lens.rfront, kUnbounded);
  set_param(lens.endpoints[kBegin].width, 2);
  set_param(lens.lens.angle, 45);
  const double r = std::sqrt(2.0);
  expect_box(extent(lens), {1 - r, 1 + r, 50 - r, 50 + r});
}

TEST_F(ComponentExtent, MonitorsRegionsMarksAndOthers) {
  Component& monitor = add_component(*design, kTimeMonitor);
  set_param(monitor.endpoints[kBegin].z, 50);
  set_param(monitor.endpoints[kBegin].width, 4);
  set_param(monitor.time_monitor.length, 2);
  expect_box(extent(monitor), {-2, 2, 49, 51});
  set_param(monitor.time_monitor.phi, 90);  // lying across z: the half sizes exchange
  expect_box(extent(monitor), {-1, 1, 48, 52});

  Component& region = add_component(*design, kSimulationRegion);
  place(region, 1, 10, 1, 5, 6);
  expect_box(extent(region), {-2, 4, 5, 10});

  Component& mark = add_component(*design, kMark);
  set_param(mark.endpoints[kBegin].x, 3);
  set_param(mark.endpoints[kBegin].z, 4);
  set_param(mark.endpoints[kBegin].width, 10);
  expect_box(extent(mark), {-2, 8, -1, 9});
}

TEST_F(ComponentExtent, PolygonsFromTheirPlacedOutline) {
  Component& p = add_component(*design, kPolygon);
  p.polygon.count = 3;  // open: the slicer closes it
  p.polygon.points = alloc_points(3);
  p.polygon.points[1] = {2, 0};
  p.polygon.points[2] = {0, 3};
  set_param(p.endpoints[kBegin].x, 10);
  set_param(p.endpoints[kBegin].z, 20);
  expect_box(extent(p), {10, 12, 20, 23});
}

TEST_F(ComponentExtent, ReferencesTurnTheBoxOfTheLoadedDesign) {
  Component& ref = add_component(*design, kCircuitReference);
  set_param(ref.endpoints[kBegin].x, 100);
  set_param(ref.endpoints[kBegin].z, 50);
  set_param(ref.endpoints[kBegin].width, 4);
  expect_box(extent(ref), {98, 102, 48, 52});  // nothing loaded: +-width/2
  ref.reference.loaded = circuit_create();
  add_component(*ref.reference.loaded, kTimeMonitor);  // only monitors: the default box
  expect_box(extent(ref), {99, 101, 50, 51});
  set_param(ref.reference_angle, 90);  // (x, z) -> (z, -x)
  expect_box(extent(ref), {100, 101, 49, 51});
}

TEST_F(CircuitExtent, LeavesMonitorsAndRegionsOut) {
  Box box{};
  circuit_extent(*design, box);
  expect_box(box, {-1, 1, 0, 1});
  Component& monitor = add_component(*design, kTimeMonitor);
  set_param(monitor.endpoints[kBegin].width, 1000);
  Component& region = add_component(*design, kSimulationRegion);
  place(region, 0, -500, 0, 500, 1000);
  circuit_extent(*design, box);
  expect_box(box, {-1, 1, 0, 1});
  Component& a = add_component(*design, kSegment);
  place(a, 0, 0, 10, 100, 2);
  Component& b = add_component(*design, kSegment);
  place(b, -20, 100, -20, 150, 4);
  circuit_extent(*design, box);
  expect_box(box, {-22, 11, 0, 150});
}

TEST(TransformBox, TurnsAndMoves) {
  struct Case {
    double angle;
    Box expected;
  } cases[] = {
      {0, {11, 13, 23, 24}},
      {90, {13, 14, 17, 19}},  // (x, z) -> (z, -x)
      {180, {7, 9, 16, 17}},
      {-90, {6, 7, 21, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Box box{1, 3, 3, 4};
    transform_box(box, 10, 20, c.angle);
    expect_box(box, c.expected, 1e-12);
  }
}

// The outline's half width of an untilted lens and the lens width of the property functions
// describe the same shape.
TEST(LensProfile, HalfWidthAgreesWithTheLensWidth) {
  test::TempDir dir;
  CircuitPtr design(circuit_create());
  Component& lens = add_component(*design, kLens);
  set_param(lens.endpoints[kBegin].z, 10);
  set_param(lens.endpoints[kBegin].width, 4);
  struct Case {
    double rfront;
    double rback;
    double tcenter;
  } cases[] = {{5, -5, 2}, {3, kUnbounded, 0}, {2, -1.5, 1}, {kUnbounded, -kUnbounded, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rfront << " " << c.rback << " " << c.tcenter);
    set_param(lens.lens.rfront, c.rfront);
    set_param(lens.lens.rback, c.rback);
    set_param(lens.lens.tcenter, c.tcenter);
    const LensShape shape = lens_shape(lens);
    for (double z = 6; z <= 14; z += 0.125) {
      SCOPED_TRACE(z);
      EXPECT_NEAR(2 * lens_half_width(shape, z - 10), lens_width(lens, z), 1e-9);
    }
  }
}

TEST(LensProfile, TiltedLenses) {
  test::TempDir dir;
  CircuitPtr design(circuit_create());
  Component& lens = add_component(*design, kLens);
  set_param(lens.endpoints[kBegin].z, 10);
  set_param(lens.endpoints[kBegin].width, 2);
  set_param(lens.lens.tcenter, 2);
  set_param(lens.lens.rfront, kUnbounded);
  set_param(lens.lens.rback, -kUnbounded);
  set_param(lens.lens.angle, 45);
  struct Case {
    const char* name;
    double width;
    double radius;
    double angle;
    double d;  // z - begin.z
    double lower;
    double upper;
  } cases[] = {
      {"flat faces, on the centre", 2, kUnbounded, 45, 0, -std::sqrt(2.0), std::sqrt(2.0)},
      {"flat faces, before", 2, kUnbounded, 45, -1, -0.41421356237309515, 0.41421356237309515},
      {"flat faces, after", 2, kUnbounded, 45, 0.5, -0.91421356237309503, 0.91421356237309503},
      {"flat faces, near the back", 2, kUnbounded, 45, 1.2, -0.21421356237309482,
       0.21421356237309482},
      {"curved faces, before", 4, 5, 30, -1, -1.066799, 1.732051},
      {"curved faces, on the centre", 4, 5, 30, 0, -2.129664, 2.129664},
      {"curved faces, after", 4, 5, 30, 1, -1.732051, 1.066799},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_param(lens.endpoints[kBegin].width, c.width);
    set_param(lens.lens.rfront, c.radius);
    set_param(lens.lens.rback, -c.radius);
    set_param(lens.lens.angle, c.angle);
    double lower = 0;
    double upper = 0;
    lens_profile(lens, 10 + c.d, lower, upper);
    EXPECT_NEAR(lower, c.lower, 1e-6);
    EXPECT_NEAR(upper, c.upper, 1e-6);
  }
}

}  // namespace
}  // namespace dibx
