#include "geometry/frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/geometry/geometry_builder.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::add_segment;

Component& extended(Circuit& design, double x0, double y0, double z0, double x1, double y1,
                    double z1, double psi_degrees) {
  Component& s = add_segment(design, x0, z0, x1, z1);
  set_param(s.endpoints[kBegin].y, y0);
  set_param(s.endpoints[kEnd].y, y1);
  set_param(s.segment.euler_psi, psi_degrees);
  s.segment.extended = 1;
  return s;
}

TEST(Frames, TwoDimensionalTransforms) {
  test::GeometryDesign d;
  const Component& along_x = extended(*d, 0, 0, 0, 10, 0, 0, 0);
  EXPECT_DOUBLE_EQ(calceuler(along_x), std::numbers::pi / 2);
  double xp, zp;
  toprime(along_x, 10, 0, xp, zp, 0);
  EXPECT_NEAR(xp, 0, 1e-15);
  EXPECT_NEAR(zp, 10, 1e-15);

  // Axis (2, 1) -> (5, 5): direction (0.6, 0.8) in (x, z).
  const Component& s = extended(*d, 2, 0, 1, 5, 0, 5, 0);
  struct Case {
    const char* name;
    bool forward;
    int rotate_only;
    double in_x, in_z, out_x, out_z;
  } cases[] = {
      {"end on the axis", true, 0, 5, 5, 0, 5},
      {"point left of the axis", true, 0, 2, 6, -3, 4},
      {"back from the own frame", false, 0, 1, 0, 2.8, 0.4},
      {"a direction only", true, 1, 0, 1, -0.6, 0.8},
      {"the origin as a direction", true, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double a, b;
    if (c.forward) {
      toprime(s, c.in_x, c.in_z, a, b, c.rotate_only);
    } else {
      tounprime(s, c.in_x, c.in_z, a, b, c.rotate_only);
    }
    EXPECT_NEAR(a, c.out_x, 1e-14);
    EXPECT_NEAR(b, c.out_z, 1e-14);
  }
  EXPECT_DOUBLE_EQ(segment_length_xz(s), 5);
}

TEST(Frames, ThreeDimensionalRoundTripWithRoll) {
  test::GeometryDesign d;
  const Component& s = extended(*d, 1, 2, 3, 4, 6, 15, 30);
  double theta, phi, psi;
  calceuler(s, theta, phi, psi);
  EXPECT_NEAR(theta, 0.24497866312686414, 1e-15);
  EXPECT_NEAR(phi, 0.312766721941545, 1e-15);
  EXPECT_NEAR(psi, std::numbers::pi / 6, 1e-15);
  EXPECT_DOUBLE_EQ(segment_length(s), 13);

  double xp, yp, zp;
  toprime(s, 5, -1, 7, xp, yp, zp, 0);
  EXPECT_NEAR(xp, 4.693996483306786, 1e-13);
  EXPECT_NEAR(yp, -2.3093853987649986, 1e-13);
  EXPECT_NEAR(zp, 3.6923076923076925, 1e-13);
  double x, y, z;
  tounprime(s, xp, yp, zp, x, y, z, 0);
  EXPECT_NEAR(x, 5, 1e-14);
  EXPECT_NEAR(y, -1, 1e-14);
  EXPECT_NEAR(z, 7, 1e-14);

  toprime(s, 4, 6, 15, xp, yp, zp, 0);
  EXPECT_NEAR(xp, 0, 1e-14);
  EXPECT_NEAR(yp, 0, 1e-14);
  EXPECT_NEAR(zp, 13, 1e-14);

  const Component& unrolled = extended(*d, 1, 2, 3, 4, 6, 15, 0);
  toprime(unrolled, 5, -1, 7, xp, yp, zp, 0);
  EXPECT_NEAR(xp, 2.9104275004, 1e-9);
  EXPECT_NEAR(yp, -4.3469846641, 1e-9);
  EXPECT_NEAR(zp, 3.6923076923, 1e-9);
}

TEST(Frames, FlatSegmentReducesToTheTwoDimensionalTransform) {
  test::GeometryDesign d;
  const Component& s = extended(*d, 2, 0.5, 1, 5, 0.5, 5, 0);
  double xp2, zp2, xp, yp, zp;
  toprime(s, 2, 6, xp2, zp2, 0);
  toprime(s, 2, 1.5, 6, xp, yp, zp, 0);
  EXPECT_NEAR(xp, xp2, 1e-14);
  EXPECT_NEAR(yp, 1, 1e-14);
  EXPECT_NEAR(zp, zp2, 1e-14);
}

TEST(Frames, VerticalAndZeroLengthSegmentsHaveFiniteAngles) {
  test::GeometryDesign d;
  double theta, phi, psi;
  calceuler(extended(*d, 0, 0, 0, 0, 10, 0, 0), theta, phi, psi);
  EXPECT_EQ(theta, 0);
  EXPECT_DOUBLE_EQ(phi, std::numbers::pi / 2);

  // Zero length: no direction, the transforms are a translation by the begin vertex.
  const Component& point = extended(*d, 1, 2, 3, 1, 2, 3, 0);
  calceuler(point, theta, phi, psi);
  EXPECT_EQ(theta, 0);
  EXPECT_EQ(phi, 0);
  double xp, yp, zp;
  toprime(point, 2, 4, 6, xp, yp, zp, 0);
  EXPECT_DOUBLE_EQ(xp, 1);
  EXPECT_DOUBLE_EQ(yp, 2);
  EXPECT_DOUBLE_EQ(zp, 3);
}

TEST(Frames, SegmentWithoutItsOwnFrameIsReported) {
  test::TempDir dir;
  test::GeometryDesign d;
  Component& s = add_segment(*d, 0, 0, 0, 10);
  double a, b, c, e, f, g;
  test::expect_error([&] { calceuler(s); }, "Internal Error: in calceuler");
  test::expect_error([&] { calceuler(s, a, b, c); }, "Internal Error: in calceuler");
  test::expect_error([&] { toprime(s, 1, 2, a, b, 0); }, "Internal Error: in toprime");
  test::expect_error([&] { toprime(s, 1, 2, 3, a, b, c, 0); }, "Internal Error: in toprime");
  test::expect_error([&] { tounprime(s, 1, 2, a, b, 0); }, "Internal Error: in tounprime");
  test::expect_error([&] { tounprime(s, 1, 2, 3, e, f, g, 0); }, "Internal Error: in tounprime");

  // Untrapped, the transform goes on with the vertices as they are.
  testing::internal::CaptureStdout();
  toprime(s, 1, 12, a, b, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(a, 1);
  EXPECT_DOUBLE_EQ(b, 12);
}

TEST(Frames, RotateBack) {
  double x, z;
  rotate_back(1, 0, 2, 1, 0.8, 0.6, x, z);
  EXPECT_DOUBLE_EQ(x, 2.8);
  EXPECT_DOUBLE_EQ(z, 0.4);
}

}  // namespace
}  // namespace dibx
