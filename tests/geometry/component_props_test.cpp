#include "geometry/component_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "circuit/layer_tables.h"
#include "geometry/taper.h"
#include "runtime/markers.h"
#include "tests/geometry/geometry_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_segment;

// Appends layer table `thicknesses` to the design and returns its number.
int add_layers(Circuit& design, std::initializer_list<double> thicknesses) {
  const int count = circuit_add_layer_table(design);
  EXPECT_GT(count, 0);
  LayerTable& table = design.layer_tables[count - 1];
  for (const double h : thicknesses) set_param(table.layers[++table.layer_count].height, h);
  return count - 1;
}

TEST(ComponentProps, AutomaticHeightFromLayerTables) {
  test::GeometryDesign d;
  const int thin = add_layers(*d, {0.2, 0.3, 0.5});
  const int thick = add_layers(*d, {0.4, 0.5});
  Component& s = add_segment(*d, 0, 0, 0, 100);
  set_param(s.endpoints[kBegin].height, kNotGiven);
  set_param(s.endpoints[kEnd].height, kNotGiven);
  s.endpoints[kBegin].layer_table = thin;
  s.endpoints[kEnd].layer_table = thin;
  EXPECT_DOUBLE_EQ(component_height(s, 50), 1.0);

  // Towards another table: each layer tapers linearly; the third layer, missing at the end,
  // keeps its begin thickness.
  s.endpoints[kEnd].layer_table = thick;
  EXPECT_DOUBLE_EQ(component_height(s, 50), 0.3 + 0.4 + 0.5);
  EXPECT_DOUBLE_EQ(component_height(s, 100), 0.4 + 0.5 + 0.5);

  // One end given, the other automatic: the layer height, not a blend with the marker.
  set_param(s.endpoints[kEnd].height, 2.0);
  s.endpoints[kEnd].layer_table = thin;
  EXPECT_DOUBLE_EQ(component_height(s, 50), 1.0);

  // Table numbers that name no table contribute nothing.
  for (const int bad : {-1, 2, 1000}) {
    SCOPED_TRACE(bad);
    s.endpoints[kBegin].layer_table = bad;
    EXPECT_EQ(layer_height(s, 0.5), 0);
  }
  s.endpoints[kBegin].layer_table = thin;
  s.endpoints[kEnd].layer_table = 77;
  EXPECT_DOUBLE_EQ(layer_height(s, 0.5), 1.0);
}

TEST(ComponentProps, LayerTaperSelectsTheLawOfEachLayer) {
  test::GeometryDesign d;
  const int from = add_layers(*d, {2});
  const int to = add_layers(*d, {4});
  ASSERT_EQ(circuit_add_layer_taper(*d), 1);
  LayerTable& tapers = (*d).layer_tapers[0];
  tapers.layer_count = 1;
  set_param_text(tapers.layers[1].height, "TAPER_QUADRATIC", 0);
  Component& s = add_segment(*d, 0, 0, 0, 100);
  s.endpoints[kBegin].layer_table = from;
  s.endpoints[kEnd].layer_table = to;
  s.segment.layer_taper = 1;
  EXPECT_DOUBLE_EQ(layer_height(s, 0.5), 2.5);
  s.segment.layer_taper = 0;
  EXPECT_DOUBLE_EQ(layer_height(s, 0.5), 3);
}

TEST(ComponentProps, MonitorAndRegionSizes) {
  test::GeometryDesign d;
  set_domain_window(-50, 50, 0, 200);
  struct Case {
    const char* name;
    double xsize, width, zsize, length, phi;
    double expected;
  } cases[] = {
      {"xsize given", 4, 9, kNotGiven, 0, 0, 4},
      {"begin.width when xsize unset", kNotGiven, 9, kNotGiven, 0, 0, 9},
      {"unbounded: the window", kUnbounded, 9, kNotGiven, 0, 0, 100},
      {"zero: 5 % of the window", 0, 9, kNotGiven, 0, 0, 5},
      {"across z: zsize", 4, 9, 7, 3, 90, 7},
      {"across z: length when zsize unset", 4, 9, kNotGiven, 3, 90, 3},
      {"across z, zero: 1 % of the window's z", 4, 9, 0, 3, -100, 2},
      {"45 degrees is not across", 4, 9, 7, 3, 45, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Component& m = test::add_component(*d, kTimeMonitor);
    set_param(m.time_monitor.xsize, c.xsize);
    set_param(m.endpoints[kBegin].width, c.width);
    set_param(m.time_monitor.zsize, c.zsize);
    set_param(m.time_monitor.length, c.length);
    set_param(m.time_monitor.phi, c.phi);
    EXPECT_DOUBLE_EQ(component_width(m, 0), c.expected);
  }

  // Unbounded monitors at phi 0 and unbounded regions sit in the middle of the window.
  set_domain_window(10, 30, 0, 1);
  Component& m = test::add_component(*d, kTimeMonitor);
  set_param(m.endpoints[kBegin].x, 3);
  set_param(m.time_monitor.xsize, kUnbounded);
  set_param(m.time_monitor.phi, 0);
  EXPECT_DOUBLE_EQ(component_x(m, 0), 20);
  Component& r = test::add_component(*d, kSimulationRegion);
  set_param(r.endpoints[kBegin].x, 3);
  set_param(r.endpoints[kBegin].width, kNotGiven);
  EXPECT_DOUBLE_EQ(component_width(r, 0), 20);
  EXPECT_DOUBLE_EQ(component_x(r, 0), 20);
  set_param(r.endpoints[kBegin].width, 6);
  EXPECT_DOUBLE_EQ(component_width(r, 0), 6);
  EXPECT_DOUBLE_EQ(component_x(r, 0), 3);
}

Component& lens(Circuit& design, double width, double tcenter, double rfront, double rback) {
  Component& l = test::add_component(design, kLens);
  set_param(l.endpoints[kBegin].x, 1);
  set_param(l.endpoints[kBegin].z, 10);
  set_param(l.endpoints[kBegin].width, width);
  set_param(l.endpoints[kBegin].height, 3);
  set_param(l.lens.tcenter, tcenter);
  set_param(l.lens.rfront, rfront);
  set_param(l.lens.rback, rback);
  set_param(l.lens.angle, 0);
  return l;
}

TEST(ComponentProps, UntiltedLensWidthFollowsItsCaps) {
  test::GeometryDesign d;
  // Aperture 8 (h = 4), flat part z 9..11, caps of radius 5: sag 2, so the lens ends at 7
  // and 13.
  const Component& l = lens(*d, 8, 2, 5, -5);
  struct Case {
    double z, width;
  } cases[] = {{10, 8}, {9, 8}, {11, 8}, {12, 2 * std::sqrt(25 - 16.0)}, {8, 6}, {12.999, 0.2},
               {13, 0}, {7, 0}, {20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    EXPECT_NEAR(component_width(l, c.z), c.width, 1e-3);
  }
  // Flat faces: the slab only.
  const Component& slab = lens(*d, 8, 2, kUnbounded, -kUnbounded);
  EXPECT_EQ(component_width(slab, 10), 8);
  EXPECT_EQ(component_width(slab, 11.5), 0);
  EXPECT_EQ(component_x(slab, 10), 1);
}

TEST(ComponentProps, TiltedLensTakesWidthAndCentreFromItsProfile) {
  test::GeometryDesign d;
  struct Case {
    const char* name;
    double width, tcenter, radius, angle, dz, lower, upper;
  } cases[] = {
      {"flat faces at the centre", 2, 2, kUnbounded, 45, 0, -1.414213562, 1.414213562},
      {"flat faces before the centre", 2, 2, kUnbounded, 45, -1, -0.414214, 0.414214},
      {"flat faces past the centre", 2, 2, kUnbounded, 45, 0.5, -0.914214, 0.914214},
      {"flat faces near the back", 2, 2, kUnbounded, 45, 1.2, -0.214214, 0.214214},
      {"curved faces in front", 4, 2, 5, 30, -1, -1.066799, 1.732051},
      {"curved faces at the centre", 4, 2, 5, 30, 0, -2.129664, 2.129664},
      {"curved faces behind", 4, 2, 5, 30, 1, -1.732051, 1.066799},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Component& l = lens(*d, c.width, c.tcenter, c.radius, -c.radius);
    set_param(l.lens.angle, c.angle);
    const double z = 10 + c.dz;
    EXPECT_NEAR(component_width(l, z), c.upper - c.lower, 1e-6);
    EXPECT_NEAR(component_x(l, z), 1 + (c.lower + c.upper) / 2, 1e-6);
    EXPECT_EQ(component_angle(l, z), c.angle);
  }
}

TEST(ComponentProps, SphericalLensHeightKeepsItsAspect) {
  test::GeometryDesign d;
  Component& l = lens(*d, 8, 2, 5, -5);
  l.lens.shape = 1;
  EXPECT_DOUBLE_EQ(component_height(l, 10), 3);
  EXPECT_DOUBLE_EQ(component_height(l, 12), 3 * 6 / 8.0);
  l.lens.shape = 0;
  EXPECT_DOUBLE_EQ(component_height(l, 12), 3);
  // Width 0: its own height, not 0/0.
  Component& point = lens(*d, 0, 2, 5, -5);
  point.lens.shape = 1;
  EXPECT_DOUBLE_EQ(component_height(point, 10), 3);
}

TEST(ComponentProps, OwnFrameVariants) {
  test::TempDir dir;
  test::GeometryDesign d;
  const int layers = add_layers(*d, {0.25, 0.25});
  const int thicker = add_layers(*d, {0.75, 0.75});
  // Along x, 30 long: t = z' / 30.
  Component& s = add_segment(*d, 0, 5, 30, 5);
  s.segment.extended = 1;
  set_param(s.endpoints[kEnd].width, 4);
  s.segment.width_taper = TAPER_LINEAR;
  set_param(s.endpoints[kEnd].height, 3);
  s.segment.height_taper = TAPER_QUADRATIC;
  s.endpoints[kBegin].layer_table = layers;
  s.endpoints[kEnd].layer_table = thicker;
  EXPECT_DOUBLE_EQ(width_in_frame(s, 15), 2.5);
  EXPECT_DOUBLE_EQ(height_in_frame(s, 15), 1.5);
  // No extent in z: the begin layers.
  EXPECT_DOUBLE_EQ(layer_height_in_frame(s, 15), 0.5);
  Component& tilted = add_segment(*d, 0, 0, 30, 40);
  tilted.segment.extended = 1;
  tilted.endpoints[kBegin].layer_table = layers;
  tilted.endpoints[kEnd].layer_table = thicker;
  EXPECT_DOUBLE_EQ(layer_height_in_frame(tilted, 25), 1.0);

  // Zero length: the begin values, never NaN.
  Component& point = add_segment(*d, 1, 1, 1, 1);
  point.segment.extended = 1;
  point.segment.width_taper = TAPER_LINEAR;
  EXPECT_DOUBLE_EQ(width_in_frame(point, 3), 1);

  Component& mark = test::add_component(*d, kMark);
  test::expect_error([&] { width_in_frame(mark, 0); }, "Invalid component type 4 in _WIDFN_Prime.");
  test::expect_error([&] { height_in_frame(mark, 0); },
                     "Invalid component type 4 in _HGTFN_Prime.");
  test::expect_error([&] { layer_height_in_frame(mark, 0); },
                     "Invalid component type 4 in _LayerHGTFN_Prime.");
  s.segment.extended = 0;
  test::expect_error([&] { width_in_frame(s, 0); }, "Internal Error: _WIDFN_Prime");
  test::expect_error([&] { height_in_frame(s, 0); }, "Internal Error: _HGTFN_Prime");
  test::expect_error([&] { layer_height_in_frame(s, 0); }, "Internal Error: _LayerHGTFN_Prime");
  // Untrapped, the design frame's t: z 5 is the begin.
  testing::internal::CaptureStdout();
  EXPECT_DOUBLE_EQ(width_in_frame(s, 5), 1);
  testing::internal::GetCapturedStdout();
}

TEST(ComponentProps, OtherComponentsUseTheirBeginValues) {
  test::GeometryDesign d;
  Component& mark = test::add_component(*d, kMark);
  EndPoint& b = mark.endpoints[kBegin];
  set_param(b.x, 2);
  set_param(b.y, 3);
  set_param(b.width, 4);
  set_param(b.height, 5);
  set_param(b.delta, 0.1);
  set_param(b.alpha, 0.2);
  EXPECT_EQ(component_x(mark, 9), 2);
  EXPECT_EQ(component_y(mark, 9), 3);
  EXPECT_EQ(component_width(mark, 9), 4);
  EXPECT_EQ(horizontal_width(mark, 9), 4);
  EXPECT_EQ(component_height(mark, 9), 5);
  EXPECT_EQ(component_delta(mark, 9), 0.1);
  EXPECT_EQ(component_alpha(mark, 9), 0.2);
  EXPECT_EQ(component_angle(mark, 9), 0);

  Component& s = add_segment(*d, 0, 0, 0, 10);
  set_param(s.endpoints[kBegin].delta, 0.01);
  set_param(s.endpoints[kEnd].delta, 0.03);
  set_param(s.endpoints[kBegin].alpha, 1);
  set_param(s.endpoints[kEnd].alpha, 3);
  s.segment.index_taper = TAPER_NONE;
  EXPECT_DOUBLE_EQ(component_delta(s, 5), 0.01);
  EXPECT_DOUBLE_EQ(component_alpha(s, 5), 2);
}

TEST(ComponentProps, DomainWindowIsSetAndReadAsAWhole) {
  double w[4];
  get_domain_window(w[0], w[1], w[2], w[3]);
  EXPECT_EQ(w[0], -1e10);
  EXPECT_EQ(w[1], 1e10);
  EXPECT_EQ(w[2], -1e10);
  EXPECT_EQ(w[3], 1e10);
  set_domain_window(1, 2, 3, 4);
  get_domain_window(w[0], w[1], w[2], w[3]);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[3], 4);
  reset_geometry_context();
  get_domain_window(w[0], w[1], w[2], w[3]);
  EXPECT_EQ(w[1], 1e10);
}

}  // namespace
}  // namespace dibx
