#include "export/layout_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "design/layout.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "tests/design/resolve_support.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Drawn {
  std::size_t shapes = 0;
  double area = 0;
  std::string printed;
};

Drawn draw(const std::string& text) {
  const test::Loaded l = test::resolve_text(text);
  EXPECT_TRUE(l.design) << l.printed;
  if (!l.design) return {};
  set_geometry_circuit(l.design.get());
  Box window;
  circuit_extent(*l.design, window);
  const std::vector<LayoutShape> shapes = collect_shapes(*l.design, window);
  Drawn d{shapes.size(), 0, l.printed};
  for (const LayoutShape& s : shapes) d.area += std::fabs(outline_area(s.points));
  return d;
}

std::string segment(const std::string& body) { return "segment 1\n" + body + "end segment\n"; }

// Circular arcs of every sweep up to a full turn, starting at several angles, either way
// round, with and without as_polygon: each is drawn as a band of its width along the arc. One
// that turns back along z is drawn as a polygon, and says so naming itself.
TEST(LayoutShapes, EveryArcIsDrawn) {
  for (const int start : {0, 30, -60, 90, 180}) {
    for (int sweep = -360; sweep <= 360; sweep += 15) {
      if (sweep == 0) continue;
      for (const int as_polygon : {0, 1}) {
        const std::string text = segment(
            "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_FREE\n\tarc_radius = 10\n"
            "\tarc_iangle = " +
            std::to_string(start) + "\n\tarc_fangle = " + std::to_string(start + sweep) +
            "\n\tas_polygon = " + std::to_string(as_polygon) + "\n");
        SCOPED_TRACE(text);
        const Drawn d = draw(text);
        ASSERT_EQ(d.shapes, 1u) << d.printed;

        // The tilt along the arc runs through its angles: does it pass 90 degrees (mod 180)?
        bool turns_back = false;
        for (int tilt = -630; tilt <= 630; tilt += 180) {
          turns_back |=
              std::min(start, start + sweep) < tilt && tilt < std::max(start, start + sweep);
        }
        const bool warned = d.printed.find("segment 1 turns back") != std::string::npos;
        EXPECT_EQ(warned, as_polygon == 0 && turns_back) << d.printed;
        // A band of width 1 along the arc. Drawn as a guide along z, its width is measured
        // across z or across the guide (as the design's width measure says) and cut across z:
        // at least the width times the z range, at most the band.
        const double band = 10 * std::abs(sweep) * kPi / 180;
        if (as_polygon || turns_back) {
          EXPECT_NEAR(d.area, band, 0.005 * band);
        } else {
          const double a = start * kPi / 180, b = (start + sweep) * kPi / 180;
          EXPECT_GE(d.area, 0.99 * 10 * std::fabs(std::sin(b) - std::sin(a)));
          EXPECT_LE(d.area, 1.01 * band);
        }
      }
    }
  }
}

// Straight guides, width tapers and every position law, pointing every way from 0 to 360
// degrees: each is drawn with the area its widths give, or, where its law cannot be drawn
// (a curved law straight across z), named in a warning and left out of every count.
TEST(LayoutShapes, EveryTaperFormAtEveryDirection) {
  struct Form {
    const char* body;
    double area;  // per unit length of the chord; 0: a curved path, at least |dz|
  };
  const Form forms[] = {
      {"\twidth_measure = WIDTH_PERPENDICULAR\n", 1},
      {"\twidth_measure = WIDTH_PERPENDICULAR\n\twidth_taper = TAPER_LINEAR\n\tend.width = 3\n", 2},
      {"\twidth_measure = WIDTH_PERPENDICULAR\n\twidth_taper = TAPER_QUADRATIC\n\tend.width = 3\n",
       1 + 2.0 / 3},
      {"\tposition_taper = TAPER_LINEAR\n\twidth_measure = WIDTH_PERPENDICULAR\n", 1},
      {"\tposition_taper = TAPER_QUADRATIC\n", 0},
      {"\tposition_taper = TAPER_EXPONENTIAL\n", 0},
      {"\tposition_taper = TAPER_ARC\n\tarc_type = ARC_SBEND\n", 0},
      {"\tposition_taper = TAPER_ARC\n\tarc_type = ARC_COSINE\n", 0},
      {"\tposition_taper = TAPER_ARC\n\tarc_type = ARC_RAISED\n", 0},
  };
  for (const Form& form : forms) {
    for (int direction = 0; direction < 360; direction += 15) {
      const std::string text =
          segment(std::string("\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 20*sin(") +
                  std::to_string(direction) + ")\n\tend.z = 20*cos(" + std::to_string(direction) +
                  ")\n" + form.body);
      SCOPED_TRACE(text);
      const Drawn d = draw(text);
      const bool across = direction % 180 == 90;
      const bool warned = d.printed.find("segment 1 ") != std::string::npos;
      if (across && form.area == 0) {
        EXPECT_EQ(d.shapes, 0u);
        EXPECT_NE(d.printed.find("segment 1 runs across z"), std::string::npos) << d.printed;
        continue;
      }
      ASSERT_EQ(d.shapes, 1u) << d.printed;
      EXPECT_EQ(warned, across) << d.printed;
      if (form.area > 0) {
        EXPECT_NEAR(d.area, 20 * form.area, 0.01 * 20 * form.area);
      } else {
        // A guide of width 1 along a path from the begin to the end point: at least the width
        // times the z range (widths measured across z), at most the width times a path no
        // longer than the way along x and then z (widths across the guide).
        const double dx = std::fabs(20 * std::sin(direction * kPi / 180));
        const double dz = std::fabs(20 * std::cos(direction * kPi / 180));
        EXPECT_GE(d.area, 0.99 * dz);
        EXPECT_LE(d.area, 1.01 * (dx + dz));
      }
    }
  }
}

}  // namespace
}  // namespace dibx
