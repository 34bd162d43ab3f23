#include "tests/geometry/area_xor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dibx::test {
namespace {

Outline square(double x0, double z0, double side) {
  return {{x0, z0}, {x0 + side, z0}, {x0 + side, z0 + side}, {x0, z0 + side}, {x0, z0}};
}

// Turned by `angle` degrees about (xc, zc).
Outline turned(const Outline& o, double angle, double xc, double zc) {
  const double c = std::cos(angle * M_PI / 180);
  const double s = std::sin(angle * M_PI / 180);
  Outline t;
  for (const PointXZ& p : o) {
    const double x = p.x - xc;
    const double z = p.z - zc;
    t.push_back({xc + x * c + z * s, zc + z * c - x * s});
  }
  return t;
}

// The checker the turned-layout tests rely on, against areas known in closed form: slabs cut
// where edges cross (the turned square), unions within a set, holes by the even-odd rule.
TEST(AreaXor, KnownAreas) {
  const Outline unit = square(0, 0, 1);
  const Outline ring_with_hole = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0},
                                  {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}};
  const struct {
    const char* name;
    std::vector<Outline> a, b;
    double area;
  } cases[] = {
      {"same", {unit}, {unit}, 0},
      {"against nothing", {unit}, {}, 1},
      {"shifted half a side", {unit}, {square(0.5, 0, 1)}, 1},
      {"shifted diagonally", {unit}, {square(0.5, 0.5, 1)}, 1.5},
      // The octagon both share has area 2(sqrt 2 - 1).
      {"turned 45 degrees", {unit}, {turned(unit, 45, 0.5, 0.5)}, 2 * (3 - 2 * std::sqrt(2.0))},
      {"union of overlapping pieces",
       {square(0, 0, 2), square(1, 1, 2)},
       {{{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 2}, {0, 2}}},
       0},
      {"a hole counts as uncovered", {ring_with_hole}, {square(0, 0, 4)}, 4},
      {"reversed sense", {unit}, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(area_xor(c.a, c.b), c.area, 1e-12);
    EXPECT_NEAR(area_xor(c.b, c.a), c.area, 1e-12);
  }
}

}  // namespace
}  // namespace dibx::test
