#include "design/references.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "design/evaluate.h"
#include "design/layout.h"
#include "design/reader.h"
#include "export/layout_shapes.h"
#include "geometry/component_props.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "geometry/outline.h"
#include "geometry/taper.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "tests/geometry/area_xor.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

constexpr const char* kPreamble = "delta = 0\nwidth = 1\n";

struct Read {
  CircuitPtr design;
  std::string printed;
};

// Writes the files (name, text) into the directory and reads the first with circuit_read.
Read read_designs(const test::TempDir& dir,
                  std::initializer_list<std::pair<const char*, std::string>> files) {
  for (const auto& [name, text] : files) test::write_file(dir.file(name), kPreamble + text);
  testing::internal::CaptureStdout();
  Circuit* design = circuit_read(dir.file(files.begin()->first).c_str());
  return {CircuitPtr(design), testing::internal::GetCapturedStdout()};
}

std::string reference_to(const test::TempDir& dir, const char* file, const char* extra = "") {
  return std::string("circuit_reference 1\n\tindfile = ") + dir.file(file) + "\n" + extra +
         "end circuit_reference\n";
}

const EndPoint& point(const Circuit& c, int n, int end) {
  return circuit_component(&c, n)->endpoints[end];
}

TEST(CircuitReferences, LocalSymbolsAreEvaluatedInTheReferencingDesign) {
  test::TempDir dir;
  const Read r = read_designs(
      dir, {{"main.ind", "width = 3\n" + reference_to(dir, "sub.ind",
                                                      "\tbegin.x = 10\n\tbegin.z = 20\n"
                                                      "\tlocal_symbols\n\t\tL = 2*width\n"
                                                      "\tend local_symbols\n")},
            {"sub.ind", "L = 1\nsegment 1\n\tend.z = L\nend segment\n"}});
  ASSERT_TRUE(r.design) << r.printed;
  const Circuit& flat = *r.design;
  ASSERT_EQ(flat.component_count, 1);  // the reference is replaced by what it holds
  EXPECT_EQ(circuit_component(&flat, 1)->type, kSegment);
  EXPECT_EQ(point(flat, 1, kBegin).x.value, 10);
  EXPECT_EQ(point(flat, 1, kBegin).z.value, 20);
  EXPECT_EQ(point(flat, 1, kEnd).z.value, 26);
  EXPECT_EQ(point(flat, 1, kEnd).z.text[0], '\0');  // numbers, no expressions
}

// Sub-design points turn by the reference angle about the sub-design's origin and move to the
// reference's begin point; arc centres and angles go with them.
TEST(CircuitReferences, FlatteningTurnsAndMovesEveryPart) {
  test::TempDir dir;
  const Read r = read_designs(
      dir, {{"main.ind", reference_to(dir, "sub.ind",
                                      "\tbegin.x = 100\n\tbegin.z = 50\n\treference_angle = 30\n")},
            {"sub.ind",
             "segment 1\n\tbegin.z = 6\n\tend.z = 10\nend segment\n"
             "segment 2\n\tposition_taper = TAPER_ARC\n\tarc_type = ARC_RADIUS\n"
             "\tarc_radius = 100\n\tend.x = 100\n\tend.z = 100\nend segment\n"
             "polygon 3\n\tcount = 3\n\tpoints =\n\t\t0 0\n\t\t1 0\n\t\t0 1\n\tend points\n"
             "\tangle = 5\nend polygon\n"}});
  ASSERT_TRUE(r.design) << r.printed;
  const Circuit& flat = *r.design;
  ASSERT_EQ(flat.component_count, 3);
  EXPECT_NEAR(point(flat, 1, kBegin).x.value, 103, 1e-9);
  EXPECT_NEAR(point(flat, 1, kBegin).z.value, 55.196152423, 1e-9);
  EXPECT_NEAR(point(flat, 1, kEnd).x.value, 105, 1e-9);
  EXPECT_NEAR(point(flat, 1, kEnd).z.value, 58.660254038, 1e-9);
  // The arc from (0,0) to (100,100) about (100,0), turned by 30 degrees.
  const SegmentPart& arc = circuit_component(&flat, 2)->segment;
  EXPECT_NEAR(arc.arc_center_x, 186.60254037844387, 1e-9);
  EXPECT_NEAR(arc.arc_center_z, 0, 1e-9);
  EXPECT_NEAR(arc.arc_iangle.value, 30, 1e-9);
  EXPECT_NEAR(arc.arc_fangle.value, 120, 1e-9);
  EXPECT_NEAR(circuit_component(&flat, 3)->polygon.angle.value, 35, 1e-12);
  EXPECT_EQ(circuit_component(&flat, 3)->endpoints[kBegin].x.value, 100);
}

// The centre moves with the arc, so the merged arc's x(z) is the placed quarter circle's; a
// segment drawn as a polygon turns its outline with the reference.
TEST(CircuitReferences, ArcsAndOutlinesMoveWithTheirEndPoints) {
  test::TempDir dir;
  const Read r = read_designs(
      dir, {{"main.ind", reference_to(dir, "sub.ind", "\tbegin.x = 100\n\tbegin.z = 50\n") +
                             "circuit_reference 2\n\tindfile = " + dir.file("bent.ind") +
                             "\n\treference_angle = 30\nend circuit_reference\n"},
            {"sub.ind",
             "segment 1\n\tposition_taper = TAPER_ARC\n\tarc_type = ARC_FREE\n"
             "\tarc_radius = 100\n\tarc_fangle = 90\nend segment\n"},
            {"bent.ind", "segment 1\n\tas_polygon = 1\n\tend.x = 1\n\tend.z = 1\nend segment\n"}});
  ASSERT_TRUE(r.design) << r.printed;
  const Component& arc = *circuit_component(r.design.get(), 1);
  EXPECT_EQ(arc.segment.arc_center_x, 200);
  EXPECT_EQ(arc.segment.arc_center_z, 50);
  EXPECT_NEAR(arc_x(arc, 100), 113.39745962155614, 1e-9);
  const Component& bent = *circuit_component(r.design.get(), 2);
  ASSERT_EQ(component_effective_type(bent), kPolygon);
  EXPECT_NEAR(bent.segment.outline.angle.value, 45 + 30, 1e-12);
}

// A part with one piece of every kind, placed and sized at random: straight guides, a linear
// S, linear and quadratic width tapers, an exponential offset, circular arcs (a negative
// radius and an S-bend among them), a cosine bend, segments drawn as polygons, an extended
// segment, a polygon, a mark and a lens. Numbers are written as tenths for the design's evaluator.
std::string random_part(std::mt19937& rng) {
  const auto tenths = [&](int lo, int hi) {
    return std::to_string(std::uniform_int_distribution<int>(lo, hi)(rng)) + "/10";
  };
  std::string text;
  int n = 0;
  const auto segment = [&](const std::string& body, int dx_lo, int dx_hi) {
    ++n;
    const std::string w = tenths(10, 30);
    // The body comes after the widths, so that a taper's own end width wins.
    text += "segment " + std::to_string(n) + "\n\tbegin.width = " + w + "\n\tend.width = " + w +
            "\n" + body + "\tbegin.x = " + tenths(-500, 500) + "\n\tbegin.z = " + tenths(0, 2000) +
            "\n\tend.x = " + tenths(dx_lo, dx_hi) + " rel begin segment " + std::to_string(n) +
            "\n\tend.z = " + tenths(200, 600) + " rel begin segment " + std::to_string(n) +
            "\nend segment\n";
  };
  segment("", 0, 0);
  segment("", -150, 150);
  segment("\twidth_taper = TAPER_LINEAR\n\tend.width = " + tenths(35, 50) + "\n", 0, 0);
  segment("\twidth_taper = TAPER_QUADRATIC\n\tend.width = " + tenths(35, 50) + "\n", -50, 50);
  segment("\tposition_taper = TAPER_EXPONENTIAL\n", -100, 100);
  segment("\tposition_taper = TAPER_ARC\n\tarc_type = ARC_RADIUS\n\tarc_radius = -" +
              tenths(800, 1500) + "\n",
          20, 80);
  segment("\tposition_taper = TAPER_ARC\n\tarc_type = ARC_SBEND\n", -80, 80);
  segment("\tposition_taper = TAPER_ARC\n\tarc_type = ARC_COSINE\n", -80, 80);
  segment(
      "\tas_polygon = 1\n\twidth_taper = TAPER_QUADRATIC\n\tend.width = " + tenths(35, 50) + "\n",
      -100, 100);
  segment(
      "\textended = 1\n\twidth_measure = WIDTH_PERPENDICULAR\n\twidth_taper = "
      "TAPER_QUADRATIC\n\tend.width = " +
          tenths(35, 50) + "\n",
      -200, 200);
  // An arc given by its start: the end follows from radius and angles.
  const int start = std::uniform_int_distribution<int>(-20, 20)(rng);
  const int sweep = std::uniform_int_distribution<int>(10, 40)(rng);
  text +=
      "segment " + std::to_string(++n) +
      "\n\tposition_taper = TAPER_ARC\n\tarc_type = ARC_FREE\n\tarc_radius = " + tenths(500, 1500) +
      "\n\tarc_iangle = " + std::to_string(start) +
      "\n\tarc_fangle = " + std::to_string(start + (sweep % 2 ? sweep : -sweep)) +
      "\n\tbegin.x = " + tenths(-500, 500) + "\n\tbegin.z = " + tenths(0, 2000) +
      "\n\tbegin.width = " + tenths(10, 30) + "\nend segment\n";
  // Polygon points are plain numbers, not expressions.
  const auto point = [&](int lo, int hi) {
    const int v = std::uniform_int_distribution<int>(lo, hi)(rng);
    return std::to_string(v / 10) + "." + std::to_string(v % 10);
  };
  text += "polygon " + std::to_string(++n) + "\n\tcount = 4\n\tpoints =\n\t\t0 0\n\t\t" +
          point(20, 60) + " 0\n\t\t" + point(20, 60) + " " + point(20, 60) + "\n\t\t0 " +
          point(20, 60) + "\n\tend points\n\tangle = " + tenths(-300, 300) +
          "\n\tbegin.x = " + tenths(-500, 500) + "\n\tbegin.z = " + tenths(0, 2000) +
          "\nend polygon\n";
  text += "mark " + std::to_string(++n) + "\n\tbegin.x = " + tenths(-500, 500) +
          "\n\tbegin.z = " + tenths(0, 2000) + "\n\tbegin.width = " + tenths(40, 80) +
          "\n\tthickness = " + tenths(5, 15) + "\nend mark\n";
  text += "lens " + std::to_string(++n) + "\n\trfront = " + tenths(100, 300) + "\n\trback = -" +
          tenths(100, 300) + "\n\ttcenter = " + tenths(10, 30) +
          "\n\tbegin.x = " + tenths(-500, 500) + "\n\tbegin.z = " + tenths(0, 2000) +
          "\n\tbegin.width = " + tenths(20, 80) + "\nend lens\n";
  return text;
}

struct Drawn {
  double area = 0;
  double cx = 0, cz = 0;  // centroid
  Box box = empty_box();
};

// Area, centroid and box of a closed outline, its points first turned by `angle` degrees and
// moved by (x0, z0) as a reference places them.
Drawn drawn(const PointXZ* p, int count, double angle = 0, double x0 = 0, double z0 = 0) {
  const double c = std::cos(angle * kDegree);
  const double s = std::sin(angle * kDegree);
  std::vector<PointXZ> q;
  for (int i = 0; i < count; ++i) {
    q.push_back({p[i].x * c + p[i].z * s + x0, p[i].z * c - p[i].x * s + z0});
  }
  Drawn d;
  double twice = 0;
  for (std::size_t i = 0; i + 1 < q.size(); ++i) {
    const double cross = q[i].x * q[i + 1].z - q[i + 1].x * q[i].z;
    twice += cross;
    d.cx += (q[i].x + q[i + 1].x) * cross;
    d.cz += (q[i].z + q[i + 1].z) * cross;
    box_add_point(d.box, q[i].x, q[i].z);
  }
  d.area = std::fabs(twice / 2);
  d.cx /= 3 * twice;
  d.cz /= 3 * twice;
  return d;
}

// Every outline of a part placed by a turned reference is the part's own outline turned and
// moved: the same area, the same centroid and the same box.
TEST(CircuitReferences, TurnedPartsDrawThePartTurned) {
  std::mt19937 rng(20);
  for (int design = 0; design < 4; ++design) {
    test::TempDir dir;
    const std::string part_text = random_part(rng);
    for (const double angle : {0.0, 10.0, 45.0, 90.0, 135.0, -30.0, 200.0}) {
      SCOPED_TRACE("design " + std::to_string(design) + " at " + std::to_string(angle) + "\n" +
                   part_text);
      const Read part = read_designs(dir, {{"part.ind", part_text}});
      ASSERT_TRUE(part.design) << part.printed;
      const Read flat = read_designs(
          dir, {{"main.ind", reference_to(dir, "part.ind",
                                          ("\tbegin.x = 30\n\tbegin.z = -20\n\treference_angle = " +
                                           std::to_string(angle) + "\n")
                                              .c_str())}});
      ASSERT_TRUE(flat.design) << flat.printed;
      ASSERT_EQ(flat.design->component_count, part.design->component_count);
      for (int n = 1; n <= part.design->component_count; ++n) {
        SCOPED_TRACE(n);
        const Component& own = *circuit_component(part.design.get(), n);
        const Component& placed = *circuit_component(flat.design.get(), n);
        EXPECT_EQ(placed.type, own.type);
        Box window;
        set_geometry_circuit(part.design.get());
        circuit_extent(*part.design, window);
        int count = 0;
        const PointXZ* points = nullptr;
        component_outline(own, window, count, points);
        ASSERT_GT(count, 3);
        const Drawn expect = drawn(points, count, angle, 30, -20);
        set_geometry_circuit(flat.design.get());
        circuit_extent(*flat.design, window);
        component_outline(placed, window, count, points);
        ASSERT_GT(count, 3);
        const Drawn got = drawn(points, count);
        const double width =
            std::fmax(own.endpoints[kBegin].width.value, own.endpoints[kEnd].width.value);
        EXPECT_NEAR(got.area, expect.area, 0.01 * expect.area);
        EXPECT_NEAR(got.cx, expect.cx, 0.01 * width);
        EXPECT_NEAR(got.cz, expect.cz, 0.01 * width);
        // A guide drawn as a centre line ends in cuts across z, which may stand half a width
        // beyond its turned ends; a tilted lens is drawn from its profile in 100 steps; the rest
        // is the same outline up to the sampling of curves.
        const bool centre_line =
            component_effective_type(placed) == kSegment && !placed.segment.extended;
        const double slack = centre_line ? width / 2 : own.type == kLens ? 0.1 * width : 0.02;
        EXPECT_NEAR(got.box.xmin, expect.box.xmin, slack);
        EXPECT_NEAR(got.box.xmax, expect.box.xmax, slack);
        EXPECT_NEAR(got.box.zmin, expect.box.zmin, slack);
        EXPECT_NEAR(got.box.zmax, expect.box.zmax, slack);
      }
    }
  }
}

// A chain of pieces of every kind that a turn has to keep joined: each begins where the one
// before ends. Straight guides, a linear S, width tapers, an exponential offset, circular arcs
// of every type, S-bends, cosine and raised bends, and segments drawn as polygons (a taper and
// an arc past 90 degrees).
std::string random_chain(std::mt19937& rng, int pieces) {
  const auto tenths = [&](int lo, int hi) {
    return std::to_string(std::uniform_int_distribution<int>(lo, hi)(rng)) + "/10";
  };
  const std::string kinds[] = {
      "",
      "\tend.x = %DX rel begin segment %N\n",
      "\twidth_taper = TAPER_LINEAR\n\tend.width = %W\n",
      "\twidth_taper = TAPER_QUADRATIC\n\tend.width = %W\n\tend.x = %DX rel begin segment %N\n",
      "\twidth_taper = TAPER_EXPONENTIAL\n\tend.width = %W\n",
      "\tposition_taper = TAPER_EXPONENTIAL\n\tend.x = %DX rel begin segment %N\n",
      "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_SBEND\n\tend.x = %DX rel begin segment %N\n",
      "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_COSINE\n\tend.x = %DX rel begin segment %N\n",
      "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_RAISED\n\tend.x = %DX rel begin segment %N\n",
      "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_RADIUS\n\tarc_radius = %R\n"
      "\tend.x = %DX rel begin segment %N\n",
      "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_IANGLE\n\tarc_iangle = 0\n"
      "\tend.x = %DX rel begin segment %N\n",
      "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_FANGLE\n\tarc_fangle = 0\n"
      "\tend.x = %DX rel begin segment %N\n",
      "\tposition_taper = TAPER_ARC\n\tarc_type = ARC_FREE\n\tarc_radius = %R\n"
      "\tarc_iangle = 0\n\tarc_fangle = %A\n",
      "\tas_polygon = 1\n\twidth_taper = TAPER_QUADRATIC\n\tend.width = %W\n",
      "\tas_polygon = 1\n\tposition_taper = TAPER_ARC\n\tarc_type = ARC_FREE\n"
      "\tarc_radius = %R\n\tarc_iangle = 0\n\tarc_fangle = 150\n",
  };
  std::string text;
  for (int n = 1; n <= pieces; ++n) {
    std::string body = kinds[std::uniform_int_distribution<std::size_t>(0, 14)(rng)];
    const std::pair<const char*, std::string> fills[] = {
        {"%DX", tenths(-60, 60)},
        {"%W", tenths(20, 40)},
        {"%R", tenths(150, 400)},
        {"%A", std::to_string(std::uniform_int_distribution<int>(10, 80)(rng))},
        {"%N", std::to_string(n)}};
    for (const auto& [key, value] : fills) {
      for (std::size_t at; (at = body.find(key)) != std::string::npos;)
        body.replace(at, std::strlen(key), value);
    }
    const std::string head = n == 1
                                 ? "\tbegin.x = 0\n\tbegin.z = 0\n"
                                 : "\tbegin = attach end segment " + std::to_string(n - 1) + "\n";
    text += "segment " + std::to_string(n) + "\n" + head + "\tend.x = 0 rel begin segment " +
            std::to_string(n) + "\n\tend.z = " + tenths(100, 300) + " rel begin segment " +
            std::to_string(n) + "\n" + body + "end segment\n";
  }
  return text;
}

// What a design writes to GDSII: the outlines of its structure inside its extent, turned by
// `angle` degrees and moved by (x0, z0) as a reference places them. Components for which
// `skip` holds are left out.
std::vector<test::Outline> layout_outlines(Circuit& design, double angle = 0, double x0 = 0,
                                           double z0 = 0,
                                           bool (*skip)(const Component&) = nullptr) {
  set_geometry_circuit(&design);
  Box window;
  circuit_extent(design, window);
  const double c = std::cos(angle * kDegree);
  const double s = std::sin(angle * kDegree);
  std::vector<test::Outline> outlines;
  for (const LayoutShape& shape : collect_shapes(design, window)) {
    if (is_marker_shape(shape.type)) continue;
    if (skip && skip(*circuit_component(&design, shape.number))) continue;
    test::Outline& o = outlines.emplace_back();
    for (const PointXZ& p : shape.points)
      o.push_back({p.x * c + p.z * s + x0, p.z * c - p.x * s + z0});
  }
  return outlines;
}

// A lens, and an extended segment of a curved law, are drawn from samples whose count follows
// their box; their turned drawing matches only to that sampling (see TurnedPartsDrawThePartTurned).
bool sampled_by_box(const Component& c) {
  return c.type == kLens || (c.type == kSegment && c.segment.extended);
}

// A turned part is the exact turn of the part: the XOR of what it draws and the unturned part's
// outlines turned and moved leaves less than 1e-6 um^2 per piece, at any angle, for chains
// joined end to end, for parts of scattered pieces of every kind, and for the tutorial's
// splitter.
TEST(CircuitReferences, TurnedPartsAreExactTurns) {
  std::mt19937 rng(36);
  std::vector<std::pair<std::string, std::string>> parts;  // name, text
  for (int i = 0; i < 6; ++i) parts.emplace_back("chain.ind", random_chain(rng, 6));
  for (int i = 0; i < 3; ++i) parts.emplace_back("scattered.ind", random_part(rng));
  parts.emplace_back("splitter.ind", test::read_file(std::string(DIBX_SOURCE_DIR) +
                                                     "/docs/tutorial/04-splitter.ind"));
  for (const auto& [name, text] : parts) {
    test::TempDir dir;
    const Read part = read_designs(dir, {{name.c_str(), text}});
    ASSERT_TRUE(part.design) << part.printed << text;
    const int milli = std::uniform_int_distribution<int>(-360000, 360000)(rng);
    const int x10 = std::uniform_int_distribution<int>(-1000, 1000)(rng);
    const int z10 = std::uniform_int_distribution<int>(-1000, 1000)(rng);
    for (const int angle_milli : {milli, 30000, 90000, 180000, -45000}) {
      const double angle = angle_milli / 1000.0;
      SCOPED_TRACE(name + " turned by " + std::to_string(angle) + "\n" + text);
      const Read flat = read_designs(
          dir,
          {{"main.ind", reference_to(dir, name.c_str(),
                                     ("\tbegin.x = " + std::to_string(x10) + "/10\n\tbegin.z = " +
                                      std::to_string(z10) + "/10\n\treference_angle = " +
                                      std::to_string(angle_milli) + "/1000\n")
                                         .c_str())}});
      ASSERT_TRUE(flat.design) << flat.printed;
      const auto expect =
          layout_outlines(*part.design, angle, x10 / 10.0, z10 / 10.0, sampled_by_box);
      const auto got = layout_outlines(*flat.design, 0, 0, 0, sampled_by_box);
      ASSERT_EQ(got.size(), expect.size());
      EXPECT_LT(test::area_xor(got, expect), 1e-6 * static_cast<double>(expect.size()));
    }
  }
}

// A segment drawn as a polygon leans as its outline does: turned with its part, it reports the
// turn as its tilt and keeps its width across the guide.
TEST(CircuitReferences, SegmentsDrawnAsPolygonsTiltWithTheirOutline) {
  for (const double angle : {30.0, -20.0, 0.0}) {
    SCOPED_TRACE(angle);
    test::TempDir dir;
    const Read r = read_designs(
        dir, {{"main.ind",
               reference_to(dir, "sub.ind",
                            ("\treference_angle = " + std::to_string(angle) + "\n").c_str())},
              {"sub.ind", "segment 1\n\tas_polygon = 1\n\tend.z = 10\nend segment\n"}});
    ASSERT_TRUE(r.design) << r.printed;
    const Component& s = *circuit_component(r.design.get(), 1);
    ASSERT_EQ(component_effective_type(s), kPolygon);
    const double z = 5 * std::cos(angle * kDegree);
    EXPECT_NEAR(component_angle(s, z), angle, 1e-9);
    EXPECT_NEAR(perpendicular_width(s, z), 1, 1e-9);
    EXPECT_NEAR(horizontal_width(s, z), 1 / std::cos(angle * kDegree), 1e-9);
  }
}

// An assignment after the file that changes nothing is named in a warning: a name the design
// neither defines nor uses, or one that belongs to a design it references (which keeps its own
// value). Names the design uses, and settings the tools read, are quiet; so is a design given
// as text.
TEST(CircuitReferences, AssignmentsThatChangeNothingAreReported) {
  test::TempDir dir;
  test::write_file(dir.file("mmi.ind"), std::string(kPreamble) +
                                            "w_mmi = 6\nsegment 1\n\tend.z = "
                                            "w_mmi\nend segment\n");
  // The part is placed after a guide: the reference is component 2.
  std::string main = std::string(kPreamble) + "L = 5\nsegment 1\n\tend.z = L\nend segment\n" +
                     reference_to(dir, "mmi.ind", "\tbegin.z = 10\n");
  main.replace(main.find("circuit_reference 1"), 19, "circuit_reference 2");
  const std::string uses = std::string(kPreamble) + "segment 1\n\tend.z = gap*2\nend segment\n";
  const std::string plain = std::string(kPreamble) + "segment 1\n\tend.z = 2\nend segment\n";
  const std::string unused =
      "Warning: the assignment to w_mmi changes nothing: the design "
      "neither defines nor uses it.";
  const std::string referenced =
      "Warning: the assignment to w_mmi changes nothing: it is a "
      "symbol of the referenced design " +
      dir.file("mmi.ind") + "; give it in that reference's local_symbols.";
  const struct {
    const std::string* text;
    const char* assignments;
    std::string warning;  // empty: none
  } cases[] = {
      {&main, "w_mmi=4", referenced},
      {&main, "L=7", ""},
      {&main, "grid_size=0.1 free_space_wavelength=1.55", ""},
      {&uses, "gap=3", ""},
      {&plain, "w_mmi=4", unused},
      {&uses, "gap=3 'w_mmi=4'", unused},
  };
  for (const auto& c : cases) {
    for (const bool given_as_text : {false, true}) {
      SCOPED_TRACE(std::string(c.assignments) + (given_as_text ? " (text)" : " (file)"));
      test::write_file(dir.file("main.ind"), *c.text);
      testing::internal::CaptureStdout();
      const CircuitPtr design(circuit_read_source(dir.file("main.ind").c_str(),
                                                  given_as_text ? c.text : nullptr, c.assignments));
      const std::string printed = testing::internal::GetCapturedStdout();
      ASSERT_TRUE(design) << printed;
      if (c.warning.empty()) {
        EXPECT_EQ(printed, "");
      } else {
        EXPECT_EQ(printed, "\n" + c.warning + "\n");
      }
    }
  }
}

TEST(CircuitReferences, NestedReferencesAddTheirPlacements) {
  test::TempDir dir;
  const Read r =
      read_designs(dir, {{"main.ind", reference_to(dir, "mid.ind", "\tbegin.x = 10\n")},
                         {"mid.ind",
                          "segment 1\n\tend.z = 2\nend segment\n"
                          "circuit_reference 2\n\tindfile = " +
                              dir.file("leaf.ind") + "\n\tbegin.z = 5\nend circuit_reference\n"},
                         {"leaf.ind", "segment 1\n\tend.z = 1\nend segment\n"}});
  ASSERT_TRUE(r.design) << r.printed;
  ASSERT_EQ(r.design->component_count, 2);
  EXPECT_EQ(point(*r.design, 1, kEnd).x.value, 10);
  EXPECT_EQ(point(*r.design, 1, kEnd).z.value, 2);
  EXPECT_EQ(point(*r.design, 2, kBegin).x.value, 10);
  EXPECT_EQ(point(*r.design, 2, kBegin).z.value, 5);
  EXPECT_EQ(point(*r.design, 2, kEnd).z.value, 6);
}

// A referenced file is looked up along the data path first, then beside the design that names
// it (at every level), whatever the current directory is.
TEST(CircuitReferences, FilesAreFoundBesideTheDesignThatNamesThem) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("a/b"));
  std::filesystem::create_directories(dir.file("lib"));
  const auto segments = [](int count) {
    std::string text = kPreamble;
    for (int n = 1; n <= count; ++n)
      text += "segment " + std::to_string(n) + "\n\tend.z = 1\nend segment\n";
    return text;
  };
  const auto reference = [](const char* file) {
    return std::string(kPreamble) + "circuit_reference 1\n\tindfile = " + file +
           "\nend circuit_reference\n";
  };
  test::write_file(dir.file("a/main.ind"), reference("b/mid.ind"));
  test::write_file(dir.file("a/b/mid.ind"), reference("leaf.ind"));  // beside mid, not main
  test::write_file(dir.file("a/b/leaf.ind"), segments(1));
  test::write_file(dir.file("a/other.ind"), reference("part.ind"));
  test::write_file(dir.file("a/part.ind"), segments(2));
  test::write_file(dir.file("lib/part.ind"), segments(3));
  struct Case {
    const char* design;
    const char* data_path;  // null: none
    int components;
  };
  for (const Case& c : {Case{"a/main.ind", nullptr, 1}, Case{"a/other.ind", nullptr, 2},
                        Case{"a/other.ind", "lib", 3}}) {
    SCOPED_TRACE(std::string(c.design) + (c.data_path ? " with a data path" : ""));
    if (c.data_path) set_data_path(dir.file(c.data_path).c_str());
    testing::internal::CaptureStdout();
    const CircuitPtr design(circuit_read(dir.file(c.design).c_str()));
    const std::string printed = testing::internal::GetCapturedStdout();
    reset_data_path();
    ASSERT_TRUE(design) << printed;
    EXPECT_EQ(design->component_count, c.components);
  }
}

// Designs that include themselves, directly or through another file, end with one message.
TEST(CircuitReferences, SelfReferencesAreCircular) {
  test::TempDir dir;
  const Read direct = read_designs(dir, {{"a.ind", reference_to(dir, "a.ind")}});
  EXPECT_FALSE(direct.design);
  EXPECT_EQ(direct.printed, "\nError: Circular references found, cannot resolve circuit layout\n");

  const Read indirect = read_designs(
      dir, {{"b.ind", reference_to(dir, "c.ind")}, {"c.ind", reference_to(dir, "b.ind")}});
  EXPECT_FALSE(indirect.design);
  EXPECT_EQ(indirect.printed,
            "\nError: Circular references found, cannot resolve circuit layout\n");

  // The same file twice side by side is no cycle.
  const Read twice = read_designs(
      dir, {{"d.ind", reference_to(dir, "e.ind") + "circuit_reference 2\n\tindfile = " +
                          dir.file("e.ind") + "\nend circuit_reference\n"},
            {"e.ind", "segment 1\n\tend.z = 1\nend segment\n"}});
  ASSERT_TRUE(twice.design) << twice.printed;
  EXPECT_EQ(twice.design->component_count, 2);
}

TEST(CircuitReferences, FailuresOfReferencedDesigns) {
  test::TempDir dir;
  // A file that cannot be read is skipped after the read's own message.
  const Read missing = read_designs(dir, {{"m.ind", reference_to(dir, "absent.ind")}});
  ASSERT_TRUE(missing.design);
  EXPECT_EQ(missing.printed, "\nError: can't open input file " + dir.file("absent.ind") + ".\n");
  EXPECT_EQ(missing.design->component_count, 0);

  // A local symbol that does not evaluate is an error, not a silent 0.
  const Read bad = read_designs(
      dir, {{"n.ind", reference_to(dir, "o.ind",
                                   "\tlocal_symbols\n\t\tL = nothing+1\n\tend local_symbols\n")},
            {"o.ind", "L = 1\n"}});
  EXPECT_FALSE(bad.design);
  EXPECT_EQ(bad.printed, "\nError: invalid expression: nothing+1.\n");

  // A referenced design that does not resolve fails the outer one with its own message only.
  const Read nested =
      read_designs(dir, {{"p.ind", reference_to(dir, "q.ind")},
                         {"q.ind", "segment 1\n\tbegin.x = 0 rel end segment 7\nend segment\n"}});
  EXPECT_FALSE(nested.design);
  EXPECT_EQ(nested.printed,
            "\nError: Invalid reference to component 7.\n  in component 1 "
            "(segment), begin.x, " +
                dir.file("q.ind") + " line 4\n");
}

// A file is read and resolved once for each set of local symbol values it is given: every
// reference with those values holds the same design, also after another resolution.
TEST(CircuitReferences, EachFileIsReadOncePerLocalSymbols) {
  test::TempDir dir;
  const auto ref = [&](int n, const char* file, const char* value) {
    return "circuit_reference " + std::to_string(n) + "\n\tindfile = " + dir.file(file) +
           "\n\tlocal_symbols\n\t\tL = " + value + "\n\tend local_symbols\nend circuit_reference\n";
  };
  test::write_file(dir.file("leaf.ind"),
                   std::string(kPreamble) + "L = 1\nsegment 1\n\tend.z = L\nend segment\n");
  const std::string absent = "\tindfile = " + dir.file("absent.ind") + "\nend circuit_reference\n";
  test::write_file(dir.file("main.ind"), std::string(kPreamble) + ref(1, "leaf.ind", "1") +
                                             ref(2, "leaf.ind", "3-2") + ref(3, "leaf.ind", "2") +
                                             "circuit_reference 4\n" + absent +
                                             "circuit_reference 5\n" + absent);
  CircuitPtr main(circuit_create());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(circuit_load(main.get(), dir.file("main.ind").c_str()));
  // The file that cannot be read is reported once.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: can't open input file " + dir.file("absent.ind") + ".\n");
  const auto loaded = [&](int n) { return circuit_component(main.get(), n)->reference.loaded; };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NE(loaded(1), nullptr);
    EXPECT_EQ(loaded(2), loaded(1));
    EXPECT_NE(loaded(3), loaded(1));
    EXPECT_EQ(circuit_holders(loaded(1)), 2);
    EXPECT_EQ(circuit_holders(loaded(3)), 1);
    CircuitPtr flat(circuit_flatten(*main));
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->component_count, 3);
    EXPECT_EQ(point(*flat, 1, kEnd).z.value, 1);
    EXPECT_EQ(point(*flat, 2, kEnd).z.value, 1);
    EXPECT_EQ(point(*flat, 3, kEnd).z.value, 2);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(circuit_resolve_layout(main.get()));
    testing::internal::GetCapturedStdout();
  }
}

// Ten references to a design with ten references to a leaf: two designs are read, and the
// flat design has the hundred leaves; a flat design beyond MAX_FLAT_COMPONENTS is refused.
TEST(CircuitReferences, FanOutSharesDesignsAndCapsTheFlatCount) {
  test::TempDir dir;
  const auto fan = [&](const char* file) {
    std::string text = kPreamble;
    for (int n = 1; n <= 10; ++n) {
      text += "circuit_reference " + std::to_string(n) + "\n\tindfile = " + dir.file(file) +
              "\n\tbegin.x = " + std::to_string(n) + "\nend circuit_reference\n";
    }
    return text;
  };
  test::write_file(dir.file("leaf.ind"), std::string(kPreamble) + "segment 1\nend segment\n");
  test::write_file(dir.file("mid.ind"), fan("leaf.ind"));
  test::write_file(dir.file("top.ind"), fan("mid.ind"));
  CircuitPtr top(circuit_create());
  ASSERT_TRUE(circuit_load(top.get(), dir.file("top.ind").c_str()));
  const Circuit* mid = circuit_component(top.get(), 1)->reference.loaded;
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(circuit_holders(mid), 10);
  EXPECT_EQ(circuit_holders(circuit_component(mid, 1)->reference.loaded), 10);
  CircuitPtr flat(circuit_flatten(*top));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->component_count, 100);
  EXPECT_EQ(point(*flat, 100, kBegin).x.value, 20);

  CapacityLimits limits = capacity_limits();
  limits.max_flat_components = 99;
  set_capacity_limits(limits);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CircuitPtr(circuit_flatten(*top)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: the flattened design would have more than 99 components "
            "(MAX_FLAT_COMPONENTS).\n");
  set_capacity_limits(CapacityLimits{});
}

// Twenty files, each placing the next twice: 2^19 segments at the bottom. The cap is checked
// before anything is made (making them all would take minutes and gigabytes), and below the
// cap each distinct design is flattened once however many instances it has.
TEST(CircuitReferences, DeepFansAreCountedBeforeTheyAreMade) {
  test::TempDir dir;
  const int levels = 20;
  const auto name = [](int i) { return "level" + std::to_string(i) + ".ind"; };
  test::write_file(dir.file(name(levels - 1)), std::string(kPreamble) + "segment 1\nend segment\n");
  for (int i = levels - 2; i >= 0; --i) {
    std::string text = kPreamble;
    for (int n = 1; n <= 2; ++n) {
      text += "circuit_reference " + std::to_string(n) + "\n\tindfile = " + name(i + 1) +
              "\n\tbegin.x = " + std::to_string(n) + "\nend circuit_reference\n";
    }
    test::write_file(dir.file(name(i)), text);
  }
  const auto top_of = [&](int level) {
    CircuitPtr top(circuit_create());
    EXPECT_TRUE(circuit_load(top.get(), dir.file(name(level)).c_str()));
    return top;
  };
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CircuitPtr(circuit_flatten(*top_of(0))));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError: the flattened design would have more than 200000 components "
            "(MAX_FLAT_COMPONENTS).\n");
  // 2^13 segments from level 6, every one where its chain of placements puts it.
  CircuitPtr flat(circuit_flatten(*top_of(6)));
  ASSERT_TRUE(flat);
  ASSERT_EQ(flat->component_count, 1 << 13);
  double sum = 0;
  for (int n = 1; n <= flat->component_count; ++n) sum += point(*flat, n, kBegin).x.value;
  EXPECT_EQ(sum, (1 << 13) * 13 * 1.5);  // each of 13 levels adds 1 or 2, evenly
}

// A long chain of files without a cycle reads up to the depth limit and is refused beyond it
// with its own message, not as a cycle or a trap overflow.
TEST(CircuitReferences, DeepChainsMeetTheirOwnLimit) {
  for (const int files : {kMaxReferenceDepth + 1, kMaxReferenceDepth + 2}) {
    SCOPED_TRACE(files);
    test::TempDir dir;
    const auto name = [](int i) { return "chain" + std::to_string(i) + ".ind"; };
    test::write_file(dir.file(name(files - 1)),
                     std::string(kPreamble) + "segment 1\nend segment\n");
    for (int i = files - 2; i >= 0; --i) {
      test::write_file(dir.file(name(i)),
                       std::string(kPreamble) + reference_to(dir, name(i + 1).c_str()));
    }
    const Read r = read_designs(dir, {{"chain0.ind", reference_to(dir, "chain1.ind")}});
    if (files == kMaxReferenceDepth + 1) {
      ASSERT_TRUE(r.design) << r.printed;
      EXPECT_EQ(r.design->component_count, 1);
    } else {
      EXPECT_FALSE(r.design);
      EXPECT_EQ(r.printed, "\nError: circuit references nested deeper than " +
                               std::to_string(kMaxReferenceDepth) + " levels (at " +
                               dir.file(name(files - 1)) + ").\n");
    }
  }
}

// A referenced file that is not a design is refused by name, without its content; a parse
// error inside a referenced design quotes little of its line.
TEST(CircuitReferences, ForeignFilesAreNotQuoted) {
  test::TempDir dir;
  const std::string secret = "root:$y$j9T$Secret0123456789abcdefghijklmnopqrstuvwxyz:19000:0:::";
  test::write_file(dir.file("shadow"), secret + "\n");
  test::write_file(dir.file("long.ind"), "# a design\n\nwidth = 1\nsegment 1\n\t" +
                                             std::string(120, 'w') + secret +
                                             " = 1\nend segment\n");
  const Read shadow = read_designs(dir, {{"a.ind", reference_to(dir, "shadow")}});
  EXPECT_EQ(shadow.printed, "\nError: " + dir.file("shadow") + " is not a design file.\n");
  EXPECT_EQ(test::read_file(dir.log_path()).find("Secret"), std::string::npos);

  const Read parse = read_designs(dir, {{"b.ind", reference_to(dir, "long.ind")}});
  EXPECT_NE(parse.printed.find("Parse error in file " + dir.file("long.ind")), std::string::npos);
  EXPECT_NE(parse.printed.find("...\n"), std::string::npos);
  EXPECT_EQ(parse.printed.find("Secret"), std::string::npos);
}

// After reading, the flat copy owns the user tapers the geometry reads, and the referenced
// design's grating switch does not stay in force.
TEST(CircuitReferences, TheFlatCopyBecomesCurrent) {
  test::TempDir dir;
  const Read r =
      read_designs(dir, {{"main.ind",
                          "disable_grating_tapers = 0\n"
                          "user_taper 1\n\ttype = UF_EXPRESSION\n\texpression = x\n\txpoints = 3\n"
                          "end user_taper\n" +
                              reference_to(dir, "sub.ind")},
                         {"sub.ind", "disable_grating_tapers = 1\nsegment 1\nend segment\n"}});
  ASSERT_TRUE(r.design) << r.printed;
  EXPECT_EQ(geometry_circuit(), r.design.get());
  EXPECT_EQ(layout_circuit(), r.design.get());
  EXPECT_NE(r.design->user_taper_data[0], nullptr);
  EXPECT_EQ(grating_switch(), 0);
}

// Deleting components: pathways shrink, references to the deleted ones become absolute, later
// numbers move down, whatever is deleted is released.
TEST(ComponentDeletion, RenumbersPathwaysAndReferences) {
  test::TempDir dir;
  CircuitPtr d(circuit_create());
  for (int n = 1; n <= 6; ++n) circuit_add_component(*d, n == 3 ? kPolygon : kSegment);
  Component& poly = *circuit_component(d.get(), 3);
  poly.polygon.points = alloc_points(3);
  poly.polygon.count = 3;
  circuit_component(d.get(), 6)->endpoints[kBegin].x_ref = {0, kCoordRelative, 5, kEnd, {}};
  circuit_component(d.get(), 6)->endpoints[kEnd].z_ref = {0, kCoordRelative, 3, kBegin, {}};
  circuit_component(d.get(), 1)->endpoints[kEnd].x_ref = {0, kCoordRelative, 4, kBegin, {}};
  d->pathway_count = 1;
  d->pathways[1].count = 5;
  const int entries[] = {1, 3, 4, 5, 6};
  for (int k = 0; k < 5; ++k) d->pathways[1].components[k] = entries[k];
  circuit_component(d.get(), 6)->color = 66;

  circuit_delete_components(*d, {false, false, false, true, true, false, false});
  ASSERT_EQ(d->component_count, 4);
  EXPECT_EQ(circuit_component(d.get(), 4)->color, 66);
  EXPECT_EQ(d->pathways[1].count, 3);
  EXPECT_EQ(d->pathways[1].components[0], 1);
  EXPECT_EQ(d->pathways[1].components[1], 3);
  EXPECT_EQ(d->pathways[1].components[2], 4);
  const Component& last = *circuit_component(d.get(), 4);
  EXPECT_EQ(last.endpoints[kBegin].x_ref.component, 3);
  EXPECT_EQ(last.endpoints[kBegin].x_ref.kind, kCoordRelative);
  EXPECT_EQ(last.endpoints[kEnd].z_ref.component, 0);
  EXPECT_EQ(last.endpoints[kEnd].z_ref.kind, kCoordAbsolute);
  EXPECT_EQ(circuit_component(d.get(), 1)->endpoints[kEnd].x_ref.kind, kCoordAbsolute);

  circuit_delete_component(*d, 1);
  ASSERT_EQ(d->component_count, 3);
  EXPECT_EQ(d->pathways[1].count, 2);
  EXPECT_EQ(d->pathways[1].components[0], 2);
  EXPECT_EQ(circuit_component(d.get(), 3)->endpoints[kBegin].x_ref.component, 2);
  circuit_delete_component(*d, 9);  // ignored
  EXPECT_EQ(d->component_count, 3);
  // New components reuse the cleared records (the leak checker sees the polygon released).
  EXPECT_EQ(circuit_add_component(*d, kSegment), 4);
}

}  // namespace
}  // namespace dibx
