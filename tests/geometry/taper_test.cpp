/*
 * Checks how segment properties change along z: first the bare laws in taper_value and
 * position_value, then the width, position and tilt read back from segments. The segment tests add
 * a segment to a GeometryDesign, set its taper and arc fields directly and sample it at chosen z
 * values. User tapers take no design argument; they are found through the current circuit that
 * geometry_circuit returns, so that circuit must hold their data first.
 */
#include "geometry/taper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/component_props.h"
#include "symbols/userdata.h"
#include "tests/geometry/geometry_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_segment;

// A growing quadratic is 2 + 2 t^2, so t 0.25 gives 2.125. A shrinking one runs the same curve
// from the other end: 2 + 2 (1 - t)^2 = 3.125. The exponential law replaces t^2 by (e^t - 1) / (e
// - 1) and mirrors the same way.
TEST(TaperLaws, ValueLawMirrorsShrinkingTapers) {
  struct Case {
    int type;
    double t, grow, shrink;  // 2 -> 4 and 4 -> 2
  } cases[] = {
      {TAPER_QUADRATIC, 0.25, 2.125, 3.125},
      {TAPER_QUADRATIC, 0.5, 2.5, 2.5},
      {TAPER_QUADRATIC, 0.75, 3.125, 2.125},
      {TAPER_EXPONENTIAL, 0.25, 2.33059235334224, 3.3001359824824545},
      {TAPER_EXPONENTIAL, 0.5, 2.755081337596291, 2.755081337596291},
      {TAPER_EXPONENTIAL, 0.75, 3.3001359824824545, 2.33059235334224},
      {TAPER_LINEAR, 1.5, 5, 1},  // extrapolates beyond the end
      {TAPER_NONE, 0.5, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.t));
    EXPECT_NEAR(taper_value(c.type, c.t, 2, 4), c.grow, 1e-14);
    EXPECT_NEAR(taper_value(c.type, c.t, 4, 2), c.shrink, 1e-14);
  }
}

// Positions keep one curve in both directions: at t 0.25 the law gives 0.625 forward and 10 -
// 0.625 = 9.375 backward. Mirroring as taper_value does would give 5.625 instead.
TEST(TaperLaws, PositionLawHasNoSignRule) {
  struct Case {
    int type;
    double t, forward, backward;  // x 0 -> 10 and 10 -> 0
  } cases[] = {
      {TAPER_QUADRATIC, 0.25, 0.625, 9.375},
      {TAPER_QUADRATIC, 0.5, 2.5, 7.5},
      {TAPER_QUADRATIC, 0.75, 5.625, 4.375},
      {TAPER_EXPONENTIAL, 0.25, 1.65296177, 8.34703823},
      {TAPER_EXPONENTIAL, 0.5, 3.77540669, 6.22459331},
      {TAPER_EXPONENTIAL, 0.75, 6.50067991, 3.49932009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.t));
    EXPECT_NEAR(position_value(TaperProperty::kPosition, c.type, c.t, 0, 10, 100), c.forward, 1e-8);
    EXPECT_NEAR(position_value(TaperProperty::kPosition, c.type, c.t, 10, 0, 100), c.backward,
                1e-8);
  }
}

TEST(TaperLaws, InvalidSelectorsNameTheProperty) {
  test::TempDir dir;
  test::GeometryDesign d;
  Component& s = add_segment(*d, 0, 0, 0, 100);
  struct Case {
    int Component::*unused;
  };
  const auto check = [&](auto&& work, const std::string& message) {
    SCOPED_TRACE(message);
    test::expect_error(work, message);
  };
  check([] { taper_value(-2, 0.5, 1, 2); }, "Invalid taper -2.");
  check([] { taper_value(4 + 16, 0.5, 1, 2); }, "Invalid taper 20.");
  s.segment.width_taper = 20;
  check([&] { component_width(s, 50); }, "Invalid width taper 20.");
  s.segment.height_taper = -1;
  check([&] { component_height(s, 50); }, "Invalid height taper -1.");
  s.segment.index_taper = 99;
  check([&] { component_delta(s, 50); }, "Invalid index taper 99.");
  s.segment.position_taper = -3;
  check([&] { component_x(s, 50); }, "Invalid position taper -3.");
  check([&] { component_angle(s, 50); }, "Invalid position taper -3.");
  // TAPER_ARC is -1. It is a valid position_taper in the arc tests below, but the y position
  // rejects it.
  s.segment.position_y_taper = TAPER_ARC;
  check([&] { component_y(s, 50); }, "Invalid position y taper -1.");
  // A user taper that has neither data nor a grating.
  check([] { taper_value(TAPER_USER_1 + 2, 0.5, 1, 2); }, "Invalid user taper 3.");

  // Untrapped, an invalid selector gives 0 and an invalid user taper the begin value.
  testing::internal::CaptureStdout();
  EXPECT_EQ(taper_value(-2, 0.5, 1, 2), 0);
  EXPECT_EQ(taper_value(TAPER_USER_1, 0.5, 1, 2), 1);
  testing::internal::GetCapturedStdout();
}

// User tapers are numbered from 1 while the design's arrays start at 0, so index 1 is user taper
// 2, selected by TAPER_USER_1 + 1.
TEST(TaperLaws, UserTaperFromLoadedData) {
  test::GeometryDesign d;
  // U(t) = t^2 sampled on 0..1; the data belong to the design.
  double samples[102];
  // Samples start at index 1: U(0) is samples[1] and U(1) is samples[101], so 101 points need 102
  // elements.
  for (int i = 1; i <= 101; ++i) samples[i] = std::pow((i - 1) / 100.0, 2);
  auto* data = new UserData;
  userdata_init(data);
  ASSERT_EQ(userdata_from_samples(data, 101, 0, 1, samples), 1);
  (*d).user_taper_data[1] = data;
  (*d).user_tapers[1].type = UF_EXPRESSION;

  EXPECT_EQ(user_taper_valid(2), 1);
  EXPECT_NEAR(taper_value(TAPER_USER_1 + 1, 0.5, 2, 4), 2.5, 1e-12);
  // Position angle from the difference quotient: U'(0.5) = 1 -> atan(dx/dz).
  Component& s = add_segment(*d, 0, 0, 10, 100);
  s.segment.position_taper = TAPER_USER_1 + 1;
  EXPECT_NEAR(component_x(s, 50), 2.5, 1e-12);
  EXPECT_NEAR(component_angle(s, 50), 5.710593137499643, 1e-6);
  // Forward and backward quotients at the ends stay inside the data: the slopes of the first
  // and last intervals of the interpolated table.
  EXPECT_NEAR(user_taper_slope(2, 0), 0.01, 1e-9);
  // The last interval gives (1 - 0.9801) / 0.01 = 1.99, not the exact derivative 2.
  EXPECT_NEAR(user_taper_slope(2, 1), 1.99, 1e-9);
}

// The geometry code holds a pointer to the current circuit. Clearing or destroying that circuit
// must reset it to null, or a later user taper lookup would follow a dangling pointer instead of
// reporting an invalid taper.
TEST(TaperLaws, TapersForgetAFreedDesign) {
  test::TempDir dir;
  {
    test::GeometryDesign d;
    (*d).user_tapers[0].type = UF_GRATING;
    EXPECT_EQ(user_taper_valid(1), 1);
    circuit_clear(*d);
    // Clearing released what the tapers pointed into.
    EXPECT_EQ(geometry_circuit(), nullptr);
  }
  CircuitPtr other(circuit_create());
  set_geometry_circuit(other.get());
  other.reset();
  EXPECT_EQ(geometry_circuit(), nullptr);
  test::expect_error([] { user_taper_valid(1); }, "Invalid user taper 1.");
}

// One centre line sample: the expected x and tilt in degrees at z; name only labels a failure.
struct SegmentCase {
  const char* name;
  double z, x, angle;
};

void expect_centre_line(const Component& s, const SegmentCase* cases, int count) {
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NEAR(component_x(s, cases[i].z), cases[i].x, 1e-6);
    EXPECT_NEAR(component_angle(s, cases[i].z), cases[i].angle, 1e-6);
  }
}

TEST(TaperLaws, AnglesOfStraightAndTaperedCentreLines) {
  test::GeometryDesign d;
  Component& s = add_segment(*d, 0, 0, 10, 100);
  struct Case {
    int taper;
    double z, angle;
  } cases[] = {
      {TAPER_QUADRATIC, 25, 2.862405},   {TAPER_QUADRATIC, 50, 5.710593},
      {TAPER_QUADRATIC, 75, 8.530766},   {TAPER_EXPONENTIAL, 25, 4.273615},
      {TAPER_EXPONENTIAL, 50, 5.480850}, {TAPER_EXPONENTIAL, 75, 7.023700},
      {TAPER_LINEAR, 30, 5.710593},      {TAPER_NONE, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.taper) + " at " + std::to_string(c.z));
    s.segment.position_taper = c.taper;
    EXPECT_NEAR(component_angle(s, c.z), c.angle, 1e-6);
  }
  Component& back = add_segment(*d, 0, 100, 10, 0);
  back.segment.position_taper = TAPER_LINEAR;
  EXPECT_NEAR(component_angle(back, 50), -5.710593, 1e-6);
  // No z length: begin values and no tilt.
  Component& flat = add_segment(*d, 3, 5, 10, 5);
  flat.segment.position_taper = TAPER_QUADRATIC;
  EXPECT_EQ(component_x(flat, 7), 3);
  EXPECT_EQ(component_angle(flat, 7), 0);
}

// The cosine bend is x = 5 (1 - cos(pi t)), so t 0.25 gives 1.464466. The raised bend is x = 10 (t
// - sin(2 pi t) / (2 pi)), with slope 0.1 (1 - cos(2 pi t)), which peaks at 0.2 in the middle.
TEST(TaperLaws, SmoothSBends) {
  test::GeometryDesign d;
  Component& s = add_segment(*d, 0, 0, 10, 100);
  s.segment.position_taper = TAPER_ARC;
  s.segment.arc_type = ARC_COSINE;
  const SegmentCase cosine[] = {{"cosine 25", 25, 1.464466, 6.337982},
                                {"cosine 50", 50, 5, 8.927055},
                                {"cosine 75", 75, 8.535534, 6.337982}};
  expect_centre_line(s, cosine, 3);
  s.segment.arc_type = ARC_RAISED;
  const SegmentCase raised[] = {{"raised 25", 25, 0.908451, 5.710593},
                                {"raised 50", 50, 5, 11.309932},
                                {"raised 75", 75, 9.091549, 5.710593}};
  expect_centre_line(s, raised, 3);
  // Zero z length: the begin point, untilted (not NaN).
  for (const int type : {ARC_COSINE, ARC_RAISED}) {
    Component& flat = add_segment(*d, 0, 5, 10, 5);
    flat.segment.position_taper = TAPER_ARC;
    flat.segment.arc_type = type;
    EXPECT_EQ(component_angle(flat, 5), 0);
    EXPECT_EQ(component_x(flat, 5), 0);
  }
}

// A circular arc as layout resolution completes it.
Component& arc(Circuit& design, double x0, double z0, double x1, double z1, int type, double xc,
               double zc, double radius, double iangle, double fangle) {
  // Centre, radius and angles are stored as passed, not derived from the end points, so the caller
  // must keep them consistent. The final 2 is the segment width.
  Component& s = add_segment(design, x0, z0, x1, z1, 2);
  s.segment.position_taper = TAPER_ARC;
  s.segment.arc_type = type;
  s.segment.arc_center_x = xc;
  s.segment.arc_center_z = zc;
  set_param(s.segment.arc_radius, radius);
  set_param(s.segment.arc_iangle, iangle);
  set_param(s.segment.arc_fangle, fangle);
  return s;
}

TEST(TaperLaws, CircularArcsAndTheirHorizontalWidth) {
  test::GeometryDesign d;
  const Component& quarter = arc(*d, 0, 0, 100, 100, ARC_FREE, 100, 0, 100, 0, 90);
  const SegmentCase centre[] = {{"quarter 25", 25, 3.175416, 14.477512},
                                {"quarter 50", 50, 13.397460, 30},
                                {"quarter 75", 75, 33.856217, 48.590378}};
  expect_centre_line(quarter, centre, 3);
  // Arcs measure their width across by default: w/k, capped near the end by the outer edge.
  EXPECT_EQ(effective_width_measure(quarter), WIDTH_PERPENDICULAR);
  // At z 50 the width is 2 / cos(30 degrees) = 2.309401. Near the end the expected cap is 2.2
  // times the x distance from the centre line to the outer edge of radius 101: at z 99, 2.2 * (20
  // - 14.10674) = 12.965181, below the uncapped 14.18.
  const struct {
    double z, widfn;
  } widths[] = {{0, 2}, {50, 2.309401}, {99, 12.965181}, {100, 31.190383}};
  for (const auto& w : widths) {
    SCOPED_TRACE(w.z);
    EXPECT_NEAR(horizontal_width(quarter, w.z), w.widfn, 1e-6);
  }
  // The same quarter circle swept the other way (negative radius, centre (0, 100)): the
  // mirrored widths, without a square root of a negative number.
  test::TempDir dir;
  const Component& negative = arc(*d, 0, 0, 100, 100, ARC_RADIUS, 0, 100, -100, 90, 0);
  EXPECT_NEAR(component_x(negative, 1), std::sqrt(199.0), 1e-12);
  EXPECT_NEAR(horizontal_width(negative, 1), 12.965181, 1e-6);
  EXPECT_NEAR(horizontal_width(negative, 50), 2.309401, 1e-6);
  EXPECT_EQ(test::read_file(dir.log_path()), "");
  // Beyond the circle: the centre's x and a right angle.
  EXPECT_EQ(component_x(quarter, 150), 100);
  EXPECT_EQ(component_angle(quarter, 150), 90);

  // The first half is one arc, reaching 252.5 - sqrt(252.5^2 - 50^2) = 5 at z 50. The second half
  // is its point mirror, so x at z 75 is 10 minus x at z 25 and the tilts repeat.
  const Component& sbend = arc(*d, 0, 0, 10, 100, ARC_SBEND, 252.5, 0, 252.5, 0, 11.421186275);
  const SegmentCase sb[] = {{"s-bend 25", 25, 1.240672, 5.682159},
                            {"s-bend 50", 50, 5, 11.421186},
                            {"s-bend 75", 75, 8.759328, 5.682159}};
  expect_centre_line(sbend, sb, 3);
}

// A perpendicular width is divided by the cosine of the tilt, so 60 degrees turns 1 into 2. The
// cosine is held to at least 0.01: 89.9 degrees gives 100, not about 573.
TEST(TaperLaws, PerpendicularWidthFloor) {
  test::GeometryDesign d;
  const double kDegree = 0.017453292519943295;
  struct Case {
    double tilt, widfn;
  } cases[] = {{60, 2}, {89.9, 100}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tilt);
    Component& s = add_segment(*d, 0, 0, 100 * std::tan(c.tilt * kDegree), 100);
    s.segment.position_taper = TAPER_LINEAR;
    s.width_measure = WIDTH_PERPENDICULAR;
    EXPECT_NEAR(horizontal_width(s, 50), c.widfn, 1e-9);
    EXPECT_NEAR(perpendicular_width(s, 50), 1, 1e-12);
    // The default measure of a straight segment is horizontal.
    s.width_measure = WIDTH_DEFAULT;
    EXPECT_EQ(horizontal_width(s, 50), 1);
    // The opposite conversion multiplies by the cosine and has no floor.
    EXPECT_NEAR(perpendicular_width(s, 50), std::cos(c.tilt * kDegree), 1e-12);
  }
}

}  // namespace
}  // namespace dibx
