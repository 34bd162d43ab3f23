// render and gds: the pictures and stream files checked with real readers (an SVG rasteriser
// and a layout tool), the GDSII encoding and the splitting of long outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "export/gds_writer.h"
#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "geometry/context.h"
#include "runtime/numbers.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/design_file.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;
using test::TempDir;
using test::write_file;

// Runs a shell command; its standard output, or false when it exits non-zero.
bool capture(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  return pclose(pipe) == 0;
}

bool have_tool(const char* name) {
  std::string ignored;
  return capture(std::string("command -v ") + name + " >/dev/null 2>&1", ignored);
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

bool have_rasteriser() { return have_tool("rsvg-convert") && have_tool("python3"); }
#define SKIP_WITHOUT_RASTERISER()                                                              \
  if (!have_rasteriser()) {                                                                    \
    GTEST_SKIP() << "rsvg-convert or python3 is not installed (make test installs the Debian " \
                    "packages librsvg2-bin and python3 when run as root)";                     \
  }

struct Rgb {
  int r = 0, g = 0, b = 0;
  int grey() const { return (299 * r + 587 * g + 114 * b) / 1000; }
  bool white() const { return r == 255 && g == 255 && b == 255; }
};

// The colours of the picture `svg` rasterised, at the given pixels (column, row); empty when
// the rasteriser fails (with an assertion failure).
std::vector<Rgb> rasterised_pixels(const std::string& svg,
                                   const std::vector<std::pair<int, int>>& at) {
  const std::string png = svg + ".png";
  std::string out;
  EXPECT_TRUE(capture("rsvg-convert -b white " + quoted(svg) + " -o " + quoted(png) + " 2>&1", out))
      << out;
  std::string args;
  for (const auto& [x, y] : at) args += ' ' + std::to_string(x) + ',' + std::to_string(y);
  std::vector<Rgb> colours;
  if (!capture("python3 " + quoted(DIBX_SOURCE_DIR "/tests/tools/png_pixels.py") + ' ' +
                   quoted(png) + args,
               out)) {
    ADD_FAILURE() << out;
    return colours;
  }
  std::istringstream values(out);
  for (Rgb c; values >> c.r >> c.g >> c.b;) colours.push_back(c);
  EXPECT_EQ(colours.size(), at.size());
  return colours;
}

// The frame and shapes the library draws of `file` with default options.
struct Drawn {
  SvgFrame frame;
  std::vector<LayoutShape> shapes;
};
Drawn drawn_shapes(const std::string& file, bool stretch = false) {
  std::string error;
  CircuitPtr circuit = read_design(file, {}, error);
  EXPECT_TRUE(circuit) << error;
  if (!circuit) return {};
  set_geometry_circuit(circuit.get());
  Drawn d{svg_frame(default_svg_window(*circuit), 800, stretch), {}};
  d.shapes = collect_shapes(*circuit, d.frame.window);
  set_geometry_circuit(nullptr);
  return d;
}

std::vector<std::string> shipped_examples() {
  return test::design_files(DIBX_SOURCE_DIR "/examples");
}

// A comb: a 10 000-point outline (two teeth per 4 points along z) on mask layer 3, next to a
// plain guide on layer 0 and a simulation region, which is not exported.
std::string comb_design() {
  std::ostringstream os;
  os << "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\n\n"
     << "segment 1\n\tbegin.x = -5\n\tbegin.z = 0\n\tbegin.width = 1\n"
     << "\tend.x = -5\n\tend.z = 100\n\tend.width = 1\nend segment\n\n"
     << "polygon 2\n\tmask_layer = 3\n\tcount = 10000\n\tpoints =\n";
  // The top edge: 4999 teeth over z 0..99.98; then back along x = 0.
  for (int i = 0; i < 4999; ++i) {
    const double z = i * 0.02;
    os << "\t\t" << (i % 2 ? 2.0 : 1.0) << ' ' << z << "\n";
    os << "\t\t" << (i % 2 ? 2.0 : 1.0) << ' ' << z + 0.01 << "\n";
  }
  os << "\t\t0 99.98\n\t\t0 0\n\tend points\n\tbegin.x = 0\n\tbegin.z = 0\nend polygon\n\n"
     << "simulation_region 3\n\tbegin.x = 0\n\tbegin.z = 0\n\tbegin.width = 20\n"
     << "\tend.x = 0\n\tend.z = 100\n\tend.width = 20\nend simulation_region\n";
  return os.str();
}

// What the library exports of a design file: boundaries per layer and the area of the
// unsplit outlines per layer (design units squared), with a rounding allowance.
struct LayerExpect {
  int count = 0;
  double area = 0;
  double allowance = 0;
};

std::map<int, LayerExpect> expected_layers(const std::string& file, const GdsOptions& options) {
  std::string error;
  CircuitPtr design = read_design(file, {}, error);
  EXPECT_TRUE(design) << file << ' ' << error;
  std::map<int, LayerExpect> layers;
  if (!design) return layers;
  set_geometry_circuit(design.get());
  Box window{};
  circuit_extent(*design, window);
  const auto shapes = collect_shapes(*design, window);
  std::vector<GdsBoundary> boundaries;
  EXPECT_TRUE(gds_boundaries(shapes, options, boundaries, error)) << error;
  for (const GdsBoundary& b : boundaries) ++layers[b.layer].count;
  const double dbu = options.precision / options.unit;
  for (const LayoutShape& s : shapes) {
    if (is_marker_shape(s.type)) continue;
    LayerExpect& e = layers[s.mask_layer];
    e.area += std::fabs(outline_area(s.points));
    for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
      e.allowance +=
          dbu * std::hypot(s.points[i + 1].x - s.points[i].x, s.points[i + 1].z - s.points[i].z);
    }
  }
  set_geometry_circuit(nullptr);
  return layers;
}

TEST(GdsWriter, EncodesRealsAsExcess64) {
  const struct {
    double value;
    const char* bytes;
  } cases[] = {
      {0.0, "0000000000000000"},  {1.0, "4110000000000000"},  {-2.5, "C128000000000000"},
      {1e-3, "3E4189374BC6A7F0"}, {1e-9, "3944B82FA09B5A54"}, {0.0625, "4010000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out;
    append_gds_real(out, c.value);
    char hex[17];
    for (int i = 0; i < 8; ++i) {
      std::snprintf(hex + 2 * i, 3, "%02X", static_cast<unsigned char>(out[i]));
    }
    EXPECT_EQ(std::string(hex), c.bytes);
  }
}

TEST(GdsWriter, SplitsLongOutlinesIntoPiecesOfTheSameArea) {
  // A star-like ring of 20 001 points: concave everywhere, so the cuts meet many edges.
  std::vector<PointXZ> ring;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    const double r = 10 + (i % 2 ? 3 : 0);
    ring.push_back({r * std::sin(t), r * std::cos(t)});
  }
  ring.push_back(ring.front());
  const auto pieces = split_outline(ring, kGdsMaxPoints);
  ASSERT_GE(pieces.size(), 3u);
  double total = 0;
  for (const auto& p : pieces) {
    EXPECT_LE(p.size(), kGdsMaxPoints);
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p.front().x, p.back().x);
    EXPECT_EQ(p.front().z, p.back().z);
    total += outline_area(p);
  }
  EXPECT_NEAR(total, outline_area(ring), 1e-9 * std::fabs(outline_area(ring)));
  // 9 000 points on one line enclose nothing: pieces without area, and no boundary.
  std::vector<PointXZ> flat;
  for (int i = 0; i < 9000; ++i) flat.push_back({0.0, i < 4500 ? i : 9000.0 - i});
  flat.push_back(flat.front());
  for (const auto& p : split_outline(flat, kGdsMaxPoints)) EXPECT_EQ(outline_area(p), 0.0);
  std::vector<GdsBoundary> boundaries;
  std::string error;
  EXPECT_TRUE(
      gds_boundaries({{1, kPolygon, -1, 0, flat, {}, {}, {}, false}}, {}, boundaries, error))
      << error;
  EXPECT_TRUE(boundaries.empty());
  // An outline that fits is kept as it is.
  EXPECT_EQ(split_outline({{0, 0}, {1, 0}, {1, 1}, {0, 0}}, kGdsMaxPoints).size(), 1u);
}

TEST(GdsCommand, WritesARecordStreamAndRefusesWhatItCannotWrite) {
  TempDir dir;
  const std::string design = dir.file("comb.ind");
  write_file(design, comb_design());
  const std::string gds = dir.file("comb.gds");
  const Result r = run_cli({"gds", design, "-o", gds, "--cell", "COMB"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.out, "wrote " + gds + " (" +
                       std::to_string(expected_layers(design, {})[3].count + 1) +
                       " boundaries in cell COMB)\n");
  // Records chain from HEADER to ENDLIB over the whole file.
  const std::string bytes = test::read_file(gds);
  std::size_t pos = 0;
  int last = -1;
  while (pos + 4 <= bytes.size()) {
    const auto len =
        (static_cast<unsigned char>(bytes[pos]) << 8) | static_cast<unsigned char>(bytes[pos + 1]);
    last = (static_cast<unsigned char>(bytes[pos + 2]) << 8) |
           static_cast<unsigned char>(bytes[pos + 3]);
    ASSERT_GE(len, 4);
    ASSERT_EQ(len % 2, 0);
    ASSERT_LT(len, 0x8000) << "readers take a record's length as a signed 16-bit number";
    pos += len;
  }
  EXPECT_EQ(pos, bytes.size());
  EXPECT_EQ(last, 0x0400);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x00\x06\x00\x02\x02\x58", 6));

  const struct {
    Args args;
    int status;
    const char* message;
  } refused[] = {
      {{"gds", design}, kExitUsage, "-o FILE is required"},
      {{"gds", design, "-o", gds, "--cell", "has space"}, kExitUsage, "--cell takes a name"},
      {{"gds", design, "-o", gds, "--unit", "0"}, kExitUsage, "--unit needs METRES (a positive"},
      {{"gds", design, "-o", gds, "--precision", "1e-3"}, kExitUsage, "must not exceed --unit"},
      {{"gds", design, "-o", gds, "--unit", "1e3", "--precision", "1e-12"},
       kExitFailure,
       "32-bit range"},
      // The file would hold a database unit of 0.
      {{"gds", design, "-o", gds, "--unit", "1e100", "--precision", "1e99"},
       kExitUsage,
       "--unit and --precision must lie"},
      {{"gds", design, "-o", design}, kExitUsage, "-o must not name the input design"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const Result bad = run_cli(c.args);
    EXPECT_EQ(bad.status, c.status);
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
  }
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\n\nsegment 1\n\tmask_layer = "
             "40000\n\tbegin.width = 1\n\tend.z = 1\n"
             "\tend.width = 1\nend segment\n");
  const Result layer = run_cli({"gds", design, "-o", gds});
  EXPECT_EQ(layer.status, kExitFailure);
  EXPECT_NE(layer.err.find("mask layer 40000 is outside"), std::string::npos) << layer.err;
  // Refused runs leave the earlier file as it was.
  EXPECT_EQ(test::read_file(gds), bytes);
}

// What the layout tool reads from a stream file, per layer.
struct ToolLayer {
  int datatype = -1;
  int count = 0;
  double area = 0;  // square database units
  int pieces = 0;   // polygons after merging
};

// Writes `design` as a stream file with the gds command and reads it back with the layout
// tool; empty after a failure (reported).
std::map<int, ToolLayer> layout_tool_layers(const std::string& design, const TempDir& dir) {
  std::map<int, ToolLayer> layers;
  const std::string gds = dir.file("out.gds");
  const Result r = run_cli({"gds", design, "-o", gds});
  EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
  std::string out;
  EXPECT_TRUE(capture("klayout -b -r " + quoted(DIBX_SOURCE_DIR "/tests/tools/layout_counts.py") +
                          " -rd gds=" + quoted(gds) + " 2>&1",
                      out))
      << out;
  std::istringstream lines(out);
  std::string word;
  while (lines >> word) {
    if (word != "layer") continue;
    int layer = 0;
    ToolLayer l;
    lines >> layer >> l.datatype >> l.count >> l.area >> l.pieces;
    layers[layer] = l;
  }
  return layers;
}

// A bow tie encloses area although its signed areas cancel: it is written. Geometry that is
// not finite is an error naming the component, never an outline left out in silence.
TEST(GdsCommand, BowTiesAreWrittenAndNonFiniteGeometryIsReported) {
  TempDir dir;
  const std::string head = "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\n";
  const std::string design = dir.file("d.ind");
  const std::string gds = dir.file("d.gds");
  write_file(design, head +
                         "polygon 1\n\tcount = 4\n\tpoints =\n\t\t0 0\n\t\t1 1\n\t\t1 0\n"
                         "\t\t0 1\n\tend points\nend polygon\n");
  Result r = run_cli({"gds", design, "-o", gds});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_EQ(r.out, "wrote " + gds + " (1 boundaries in cell TOP)\n");

  const struct {
    const char* name;
    std::string text;
    const char* printed;
  } cases[] = {
      {"an S-bend that overflows",
       head +
           "segment 1\n\tposition_taper = TAPER_ARC\n\tarc_type = ARC_SBEND\n"
           "\tarc_radius = 0\n\tas_polygon = 1\n\tend.x = 1e300\n\tend.z = 1e-300\nend segment\n",
       "component 1 cannot be drawn: its coordinates are not finite."},
      {"a polygon scaled beyond the number range",
       head + "polygon 1\n\tcount = 3\n\tpoints =\n\t\t0 0\n\t\t1e300 1\n\t\t1 0\n\tend points\n"
              "\txscale = 1e300\nend polygon\n",
       "component 1 cannot be drawn: its coordinates are not finite."},
      {"a point that is not a number",
       head + "polygon 1\n\tcount = 3\n\tpoints =\n\t\t0 0\n\t\tnan 1\n\t\t1 0\n\tend points\n"
              "end polygon\n",
       "Polygon 1 point 2 needs two finite numbers x z."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(design, c.text);
    for (const char* command : {"render", "gds"}) {
      SCOPED_TRACE(command);
      r = run_cli({command, design, "-o", dir.file("out")});
      EXPECT_EQ(r.status, kExitFailure);
      EXPECT_NE(r.printed.find(c.printed), std::string::npos) << r.printed;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
    }
    // The commands that print geometry refuse it too, printing no "inf" or "nan".
    for (const char* command : {"layout", "check"}) {
      SCOPED_TRACE(command);
      r = run_cli({command, design});
      EXPECT_EQ(r.status, kExitFailure);
      EXPECT_NE(r.printed.find(c.printed), std::string::npos) << r.printed;
      EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    }
  }
}

TEST(GdsCommand, LayoutToolReadsBackCountsAndAreasPerLayer) {
  if (!have_tool("klayout")) {
    GTEST_SKIP() << "klayout is not installed (make test installs the Debian package klayout "
                    "when run as root)";
  }
  TempDir dir;
  std::vector<std::string> designs = shipped_examples();
  designs.push_back(dir.file("comb.ind"));
  write_file(designs.back(), comb_design());
  for (const std::string& design : designs) {
    SCOPED_TRACE(design);
    std::map<int, LayerExpect> expect = expected_layers(design, {});
    const std::map<int, ToolLayer> read = layout_tool_layers(design, dir);
    for (const auto& [layer, l] : read) {
      SCOPED_TRACE(layer);
      EXPECT_EQ(l.datatype, 0);
      ASSERT_TRUE(expect.count(layer));
      EXPECT_EQ(l.count, expect[layer].count);
      const double area_units = l.area * 1e-6;  // square database units of 1e-3 design units
      EXPECT_NEAR(area_units, expect[layer].area, expect[layer].allowance + 1e-9);
    }
    for (const auto& [layer, e] : expect) {
      if (e.count) {
        EXPECT_TRUE(read.count(layer)) << "layer " << layer << " missing";
      }
    }
  }
}

// A part placed by a turned reference merges into as many pieces as the part alone: its guides
// still meet where the part's meet, and what stands apart stays apart.
TEST(GdsCommand, TurnedPartsMergeIntoAsManyPiecesAsThePart) {
  if (!have_tool("klayout")) {
    GTEST_SKIP() << "klayout is not installed (make test installs the Debian package klayout "
                    "when run as root)";
  }
  TempDir dir;
  // A chain of every kind of segment, each beginning where the one before ends, and a polygon
  // and a lens apart from it: 3 pieces.
  std::string chain = "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\n";
  const struct {
    const char* body;
    const char* dx;
    const char* dz;
  } links[] = {
      {"", "0", "20"},
      {"", "4", "20"},
      {"\tend.width = 3\n", "0", "20"},
      {"\tbegin.width = 3\n\tend.width = 3\n\tposition_taper = TAPER_ARC\n"
       "\tarc_type = ARC_RADIUS\n\tarc_radius = 80\n",
       "5", "30"},
      {"\tbegin.width = 3\n\twidth_taper = TAPER_QUADRATIC\n", "0", "20"},
      {"\tas_polygon = 1\n\tend.width = 4\n", "-3", "20"},
      {"\tbegin.width = 4\n\tend.width = 4\n\tposition_taper = TAPER_ARC\n"
       "\tarc_type = ARC_SBEND\n",
       "-6", "40"},
      {"\tbegin.width = 4\n\tend.width = 4\n\tposition_taper = TAPER_EXPONENTIAL\n", "5", "30"},
  };
  int n = 0;
  for (const auto& link : links) {
    const std::string self = std::to_string(++n);
    const std::string before = std::to_string(n - 1);
    chain += "segment " + self + "\n" + link.body +
             (n == 1 ? std::string("\tbegin.x = 0\n\tbegin.z = 0\n")
                     : "\tbegin.x = 0 rel end segment " + before +
                           "\n\tbegin.z = 0 rel end segment " + before + "\n") +
             "\tend.x = " + link.dx + " rel begin segment " + self + "\n\tend.z = " + link.dz +
             " rel begin segment " + self + "\nend segment\n";
  }
  chain +=
      "polygon 9\n\tcount = 4\n\tpoints =\n\t\t0 0\n\t\t6 0\n\t\t5 8\n\t\t1 8\n\tend "
      "points\n\tangle = 20\n\tbegin.x = 40\n\tbegin.z = 80\nend polygon\n"
      "lens 10\n\trfront = 20\n\trback = -20\n\ttcenter = 2\n\tbegin.x = -40\n"
      "\tbegin.z = 120\n\tbegin.width = 8\nend lens\n";
  write_file(dir.file("chain.ind"), chain);
  const auto pieces = [&](const std::string& design) {
    int total = 0;
    for (const auto& [layer, l] : layout_tool_layers(design, dir)) total += l.pieces;
    return total;
  };
  const struct {
    std::string part;
    int pieces;
  } parts[] = {{DIBX_SOURCE_DIR "/examples/layout_part.ind", 1}, {dir.file("chain.ind"), 3}};
  for (const auto& p : parts) {
    SCOPED_TRACE(p.part);
    EXPECT_EQ(pieces(p.part), p.pieces);
    // The part turned by each angle, the copies far apart (one reading for all of them).
    std::string design = "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\n";
    int copies = 0;
    for (const char* angle : {"0", "10", "45", "90", "135", "-30"}) {
      const std::string n = std::to_string(++copies);
      design += "circuit_reference " + n + "\n\tindfile = " + p.part +
                "\n\tbegin.x = -40\n\tbegin.z = " + n + "000\n\treference_angle = " + angle +
                "\nend circuit_reference\n";
    }
    write_file(dir.file("turned.ind"), design);
    EXPECT_EQ(pieces(dir.file("turned.ind")), copies * p.pieces);
  }
}

TEST(RenderCommand, RefusesBadOptionsAndKeepsTheEarlierPicture) {
  TempDir dir;
  const std::string design = dir.file("guide.ind");
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\n\nsegment 1\n\tbegin.width = 1\n"
             "\tend.z = 10\n\tend.width = 1\nend segment\n");
  const std::string svg = dir.file("guide.svg");
  write_file(svg, "earlier");
  // A layer map that cannot be read is a file at fault, as a missing design is (exit 1).
  const struct {
    Args args;
    int status;
    const char* message;
  } refused[] = {
      {{"render", design}, kExitUsage, "-o FILE is required"},
      {{"render", design, "-o", svg, "--window", "1", "-1", "0", "10"}, kExitUsage, "XMIN < XMAX"},
      {{"render", design, "-o", svg, "--window", "-1", "1", "0"},
       kExitUsage,
       "--window needs XMIN XMAX"},
      {{"render", design, "-o", svg, "--width", "50"},
       kExitUsage,
       "--width needs PIXELS (a whole number from 200 to 20000)"},
      {{"render", design, "-o", svg, "--unit", "1e-6"}, kExitUsage, "usage: dataindexbx render"},
      {{"render", design, "-o", design}, kExitUsage, "-o must not name the input design"},
      {{"render", design, "-o", svg, "--layers", dir.file("none.txt")},
       kExitFailure,
       "cannot read the layer map"},
      {{"render", design, "-o", svg, "--layers", design},
       kExitFailure,
       "line 1: a line starts with a mask"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::read_file(svg), "earlier");
  const Result help = run_cli({"render", "--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_NE(help.out.find("z to the\nright and x up"), std::string::npos) << help.out;
}

// A window tiny against the design puts the outline's corners 1e13 pixels away; they are
// clipped near the picture, so a reader never gets coordinates it cannot rasterise.
TEST(RenderCommand, ATinyWindowKeepsOutlinesNearThePicture) {
  TempDir dir;
  const std::string design = dir.file("guide.ind");
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\n\nsegment 1\n\tcolor = 4\n\tbegin.width = 1\n"
             "\tend.z = 10\n\tend.width = 1\nend segment\n");
  const std::string svg = dir.file("guide.svg");
  const Result r =
      run_cli({"render", design, "-o", svg, "--window", "-1e-12", "1e-12", "5", "5.000000000001"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const std::string text = test::read_file(svg);
  const std::size_t at = text.find("<path d=\"");
  ASSERT_NE(at, std::string::npos) << text;
  std::istringstream path(text.substr(at + 9, text.find('"', at + 9) - at - 9));
  std::string word;
  int numbers = 0;
  while (path >> word) {
    if (word == "M" || word == "L" || word == "Z") continue;
    // The first point is absolute, the others steps from the one before ("l").
    for (char& c : word) {
      if (c == ',' || c == 'M' || c == 'L' || c == 'l') c = ' ';
    }
    std::istringstream pair(word);
    for (double v; pair >> v; ++numbers) EXPECT_LT(std::fabs(v), 1e5) << word;
  }
  EXPECT_GE(numbers, 6);  // the guide covers the whole window: a clipped quadrilateral
}

TEST(RenderCommand, RasterisedPictureShowsOutlinesWhereTheyLie) {
  if (!have_tool("rsvg-convert") || !have_tool("python3")) {
    GTEST_SKIP() << "rsvg-convert or python3 is not installed (make test installs the Debian "
                    "packages librsvg2-bin and python3 when run as root)";
  }
  TempDir dir;
  // Colour 4 fills red; the simulation region around the guide is only dashed.
  const std::string design = dir.file("guide.ind");
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\n\nsegment 1\n\tcolor = 4\n"
             "\tbegin.x = 3\n\tbegin.z = 20\n\tbegin.width = 4\n\tend.x = 3\n"
             "\tend.z = 90\n\tend.width = 4\nend segment\n\n"
             "simulation_region 2\n\tbegin.x = 0\n\tbegin.z = 0\n\tbegin.width = 16\n"
             "\tend.x = 0\n\tend.z = 100\n\tend.width = 16\nend simulation_region\n");
  const Box window{-10, 10, 0, 100};
  const SvgFrame f = svg_frame(window, 800);
  auto pixel = [&](double x, double z) {
    return std::to_string(static_cast<int>(f.column(z))) + "," +
           std::to_string(static_cast<int>(f.row(x)));
  };
  const std::string svg = dir.file("guide.svg");
  const Result r = run_cli({"render", design, "-o", svg, "--window", "-10", "10", "0", "100"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const std::string text = test::read_file(svg);
  EXPECT_NE(text.find("<title>1 segment\nlayer 0\nbegin (x, z) = (3, 20)\nend (x, z) = (3, 90) "
                      "\u00b5m</title>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<title>2 simulation_region\nlayer 0"), std::string::npos);

  const std::string png = dir.file("guide.png");
  std::string out;
  ASSERT_TRUE(capture("rsvg-convert -b white " + quoted(svg) + " -o " + quoted(png) + " 2>&1", out))
      << out;
  const struct {
    const char* where;
    double x, z;
    bool red;
  } probes[] = {
      // The guide covers x 1..5 and z 20..90: off the centre in both directions, so a
      // mirrored axis shows.
      {"guide centre", 3, 50, true},         {"guide near its begin", 4.5, 21, true},
      {"guide near its end", 1.5, 88, true}, {"beside the guide", 6.5, 50, false},
      {"mirrored in x", -3, 50, false},      {"mirrored in z", 3, 15, false},
      {"after the guide", 3, 93, false},     {"inside the region only", -6, 50, false},
  };
  std::string args;
  for (const auto& p : probes) args += ' ' + pixel(p.x, p.z);
  ASSERT_TRUE(capture(
      "python3 " + quoted(DIBX_SOURCE_DIR "/tests/tools/png_pixels.py") + ' ' + quoted(png) + args,
      out))
      << out;
  std::istringstream values(out);
  for (const auto& p : probes) {
    SCOPED_TRACE(p.where);
    int red = 0, green = 0, blue = 0;
    ASSERT_TRUE(values >> red >> green >> blue) << out;
    if (p.red) {
      EXPECT_GT(red, green + 60);
      EXPECT_NEAR(green, blue, 8);
    } else {
      EXPECT_EQ(red, 255);
      EXPECT_EQ(green, 255);
      EXPECT_EQ(blue, 255);
    }
  }
}

TEST(RenderCommand, EveryShippedExampleRasterisesWithItsOutlines) {
  if (!have_tool("rsvg-convert") || !have_tool("python3")) {
    GTEST_SKIP() << "rsvg-convert or python3 is not installed (make test installs the Debian "
                    "packages librsvg2-bin and python3 when run as root)";
  }
  TempDir dir;
  for (const std::string& design : shipped_examples()) {
    SCOPED_TRACE(design);
    const std::string svg = dir.file("example.svg");
    const std::string png = dir.file("example.png");
    const Result r = run_cli({"render", design, "-o", svg});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    std::string out;
    ASSERT_TRUE(
        capture("rsvg-convert -b white " + quoted(svg) + " -o " + quoted(png) + " 2>&1", out))
        << out;
    // Where the library placed each outline, in the window the command picked.
    std::string error;
    CircuitPtr circuit = read_design(design, {}, error);
    ASSERT_TRUE(circuit) << error;
    set_geometry_circuit(circuit.get());
    const SvgFrame f = svg_frame(default_svg_window(*circuit), 800);
    const auto shapes = collect_shapes(*circuit, f.window);
    set_geometry_circuit(nullptr);
    // Ink at the 3 x 3 pixels around each structure's vertices (up to 8 per outline) and
    // none in the plot's top left corner, inside the margin that nothing reaches.
    std::string args;
    std::vector<std::string> what;
    for (const LayoutShape& s : shapes) {
      if (is_marker_shape(s.type)) continue;
      const std::size_t stride = std::max<std::size_t>(1, s.points.size() / 8);
      for (std::size_t i = 0; i + 1 < s.points.size(); i += stride) {
        const int px = static_cast<int>(std::lround(f.column(s.points[i].z)));
        const int py = static_cast<int>(std::lround(f.row(s.points[i].x)));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            args += ' ' + std::to_string(px + dx) + ',' + std::to_string(py + dy);
          }
        }
        what.push_back("component " + std::to_string(s.number) + " point " + std::to_string(i));
      }
    }
    ASSERT_FALSE(what.empty());
    args += ' ' + std::to_string(static_cast<int>(f.left) + 2) + ',' +
            std::to_string(static_cast<int>(f.top) + 2);
    ASSERT_TRUE(capture("python3 " + quoted(DIBX_SOURCE_DIR "/tests/tools/png_pixels.py") + ' ' +
                            quoted(png) + args,
                        out))
        << out;
    std::istringstream values(out);
    for (const std::string& where : what) {
      int ink = 0;
      for (int k = 0; k < 9; ++k) {
        int red = 0, green = 0, blue = 0;
        ASSERT_TRUE(values >> red >> green >> blue) << out;
        if (red + green + blue < 3 * 240) ++ink;
      }
      EXPECT_GT(ink, 0) << where;
    }
    int red = 0, green = 0, blue = 0;
    ASSERT_TRUE(values >> red >> green >> blue);
    EXPECT_EQ(red + green + blue, 3 * 255) << "the margin has ink";
  }
}

// Pictures are framed on the structure: for every shipped example and tutorial step, every
// point of the structure lies in the frame and the structure spans most of it along z or x
// (the frame is widened only to keep true aspect), so that a ring is not lost in the estimate
// of a domain drawn around it. That estimate is drawn, and framed, only when asked for.
TEST(RenderCommand, PicturesAreFramedOnTheStructure) {
  std::vector<std::string> files = shipped_examples();
  for (const std::string& f : test::design_files(DIBX_SOURCE_DIR "/docs/tutorial")) {
    files.push_back(f);
  }
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Drawn d = drawn_shapes(file);
    Box s = empty_box();
    for (const LayoutShape& shape : d.shapes) {
      if (is_marker_shape(shape.type)) continue;
      for (const PointXZ& p : shape.points) box_add_point(s, p.x, p.z);
    }
    ASSERT_LE(s.xmin, s.xmax) << "nothing drawn";
    const Box& w = d.frame.window;
    EXPECT_GE(s.xmin, w.xmin);
    EXPECT_LE(s.xmax, w.xmax);
    EXPECT_GE(s.zmin, w.zmin);
    EXPECT_LE(s.zmax, w.zmax);
    const double fill =
        std::max((s.zmax - s.zmin) / (w.zmax - w.zmin), (s.xmax - s.xmin) / (w.xmax - w.xmin));
    EXPECT_GT(fill, 0.8) << "box " << s.xmin << ' ' << s.xmax << ' ' << s.zmin << ' ' << s.zmax
                         << " in " << w.xmin << ' ' << w.xmax << ' ' << w.zmin << ' ' << w.zmax;
  }
  TempDir dir;
  const std::string ring = DIBX_SOURCE_DIR "/docs/tutorial/05-ring.ind";
  for (const bool asked : {false, true}) {
    std::vector<std::string> args = {"render", ring, "-o", dir.file("ring.svg")};
    if (asked) args.push_back("--domain");
    const Result r = run_cli(args);
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    const std::string svg = test::read_file(dir.file("ring.svg"));
    EXPECT_EQ(svg.find("simulation domain") != std::string::npos, asked);
  }
}

// Two layers in two colours that stay apart in grey, a layer map's colour and names (the
// option's entries over the design's own "layers" block), a component's own colour, and a cut
// layer drawn as a hole through the guide under it.
TEST(RenderCommand, LayersGetTheirOwnColoursAndHolesCutThrough) {
  SKIP_WITHOUT_RASTERISER();
  TempDir dir;
  const std::string design = dir.file("layers.ind");
  const auto segment = [](int n, const std::string& body, double x, double z0, double z1) {
    const std::string k = std::to_string(n);
    return "segment " + k + "\n" + body + "\tbegin.x = " + format_number(x) +
           "\n\tbegin.z = " + format_number(z0) + "\n\tend.x = " + format_number(x) +
           "\n\tend.z = " + format_number(z1) + "\nend segment\n";
  };
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 4\n" +
                 segment(1, "\tcomp_name = input\n", 0, 0, 60) +
                 segment(2, "\tmask_layer = 1\n\tcomp_name = left heater\n", 8, 0, 60) +
                 segment(3, "\tmask_layer = 3\n", -8, 0, 60) +
                 segment(4, "\tmask_layer = 5\n\tbegin.width = 3\n\tend.width = 3\n", 0, 25, 35) +
                 segment(5, "\tmask_layer = 1\n\tcolor = 4\n", 16, 0, 60) +
                 "text_block 1\n\tname = layers\n\ttext =\n0 rib\n1 heater\n"
                 "3 bias #00a000\n\tend text\nend text_block\n");
  const std::string layers = dir.file("layers.txt");
  write_file(layers, "0 core\n5 etch hole\n");
  const std::string svg = dir.file("layers.svg");
  const Result r = run_cli({"render", design, "-o", svg, "--layers", layers});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const Drawn d = drawn_shapes(design);
  const SvgFrame& f = d.frame;
  // 5 x 5 pixels around each probe.
  const struct {
    const char* what;
    double x, z;
  } probes[] = {{"core", 0, 10},
                {"heater", 8, 10},
                {"map colour", -8, 10},
                {"hole", 0, 30},
                {"own colour", 16, 10}};
  std::vector<std::pair<int, int>> at;
  for (const auto& p : probes) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        at.emplace_back(static_cast<int>(std::lround(f.column(p.z))) + dx,
                        static_cast<int>(std::lround(f.row(p.x))) + dy);
      }
    }
  }
  const std::vector<Rgb> colours = rasterised_pixels(svg, at);
  ASSERT_EQ(colours.size(), at.size());
  const auto patch = [&](int k) {
    return std::vector<Rgb>(colours.begin() + 25 * k, colours.begin() + 25 * (k + 1));
  };
  const Rgb core = patch(0)[12], heater = patch(1)[12], mapped = patch(2)[12], own = patch(4)[12];
  for (const Rgb& c : patch(0)) EXPECT_EQ(c.r == core.r && c.g == core.g && c.b == core.b, true);
  EXPECT_GT(std::abs(core.r - heater.r) + std::abs(core.g - heater.g) + std::abs(core.b - heater.b),
            120);
  EXPECT_GT(std::abs(core.grey() - heater.grey()), 25) << "two layers alike in grey";
  EXPECT_GT(mapped.g, mapped.r + 60) << "the design's map gives layer 3 green";
  EXPECT_GT(own.r, own.g + 60) << "colour 4 is red";
  int white = 0, core_coloured = 0;
  for (const Rgb& c : patch(3)) {
    white += c.grey() > 235;
    core_coloured += c.r == core.r && c.g == core.g && c.b == core.b;
  }
  EXPECT_GT(white, 12) << "the hole is not cut through the core";
  EXPECT_EQ(core_coloured, 0);

  const std::string text = test::read_file(svg);
  for (const char* entry : {">layer 0 core<", ">layer 1 heater<", ">layer 5 etch (hole)<"}) {
    EXPECT_NE(text.find(entry), std::string::npos) << entry;
  }
  EXPECT_NE(text.find("<title>2 segment \"left heater\"\nlayer 1 heater\nbegin (x, z) = (8, 0)\n"
                      "end (x, z) = (8, 60) \u00b5m</title>"),
            std::string::npos);
}

// A time monitor's dashed plane lies across the guide where its outline says, and
// --no-setup leaves it out.
TEST(RenderCommand, TimeMonitorIsDrawnAcrossTheGuideWhereItsOutlineLies) {
  SKIP_WITHOUT_RASTERISER();
  TempDir dir;
  const std::string design = dir.file("monitor.ind");
  write_file(design,
             "alpha = 0\nbackground_index = 1.45\ndelta = 0.5\nfree_space_wavelength = 1.55\n"
             "height = 1\nwidth = 1\n\nsegment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 0\n"
             "\tend.z = 20\nend segment\n\ntime_monitor 2\n\tbegin.x = 0\n\tbegin.z = 13\n"
             "\tbegin.width = 6\n\ttype = TIMEMON_POWER\nend time_monitor\n");
  const Drawn d = drawn_shapes(design);
  const SvgFrame& f = d.frame;
  Box monitor = empty_box();
  for (const LayoutShape& s : d.shapes) {
    if (s.type != kTimeMonitor) continue;
    for (const PointXZ& p : s.points) box_add_point(monitor, p.x, p.z);
  }
  ASSERT_LE(monitor.zmin, monitor.zmax);
  EXPECT_NEAR(monitor.xmin, -3, 1e-9);
  EXPECT_NEAR(monitor.xmax, 3, 1e-9);
  // Down the columns of the outline's two faces, across its width; then beside it.
  const int top = static_cast<int>(std::lround(f.row(monitor.xmax))) + 2;
  const int bottom = static_cast<int>(std::lround(f.row(monitor.xmin))) - 2;
  ASSERT_GT(bottom - top, 40);
  const int faces[] = {static_cast<int>(std::lround(f.column(monitor.zmin))),
                       static_cast<int>(std::lround(f.column(monitor.zmax)))};
  const int beside[] = {static_cast<int>(std::lround(f.column(monitor.zmin) - f.font)),
                        static_cast<int>(std::lround(f.column(monitor.zmax) + f.font))};
  std::vector<std::pair<int, int>> at;
  for (int column : {faces[0], faces[1], beside[0], beside[1]}) {
    for (int row = top; row <= bottom; ++row) at.emplace_back(column, row);
  }
  // Above and below the plane's ends, and the guide next to it.
  const int above = static_cast<int>(std::lround(f.row(monitor.xmax) - f.font));
  const int below = static_cast<int>(std::lround(f.row(monitor.xmin) + f.font));
  at.emplace_back(faces[0], above);
  at.emplace_back(faces[0], below);
  at.emplace_back(beside[0], static_cast<int>(std::lround(f.row(0))));
  // The launch's arrowhead: a run starts the guide's mode at z 0 on the guide's axis.
  at.emplace_back(static_cast<int>(std::lround(f.column(0) + 0.75 * f.font)),
                  static_cast<int>(std::lround(f.row(0))));
  const int span = bottom - top + 1;
  const auto red = [](const Rgb& c) { return c.r > 150 && c.g < 100 && c.b < 100; };
  for (const bool setup : {true, false}) {
    SCOPED_TRACE(setup ? "with the set-up" : "--no-setup");
    const std::string svg = dir.file(setup ? "monitor.svg" : "bare.svg");
    // The same window both times (without the set-up the default would be smaller).
    Args args = {"render", design, "-o", svg, "--window"};
    for (double v : {f.window.xmin, f.window.xmax, f.window.zmin, f.window.zmax}) {
      args.push_back(format_number(v, 17));
    }
    if (!setup) args.push_back("--no-setup");
    const Result r = run_cli(args);
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    const std::vector<Rgb> colours = rasterised_pixels(svg, at);
    ASSERT_EQ(colours.size(), at.size());
    int on_face = 0, off_face = 0;
    for (int k = 0; k < 2 * span; ++k) on_face += red(colours[k]);
    for (int k = 2 * span; k < 4 * span; ++k) off_face += red(colours[k]);
    EXPECT_EQ(off_face, 0);
    EXPECT_FALSE(red(colours[4 * span]));
    EXPECT_FALSE(red(colours[4 * span + 1]));
    EXPECT_FALSE(colours[4 * span + 2].white()) << "no guide beside the monitor";
    const Rgb arrow = colours[4 * span + 3];
    EXPECT_EQ(arrow.r + arrow.g + arrow.b < 60, setup) << "the launch arrow";
    if (setup) {
      // Dashed: mostly drawn, with gaps.
      EXPECT_GT(on_face, span);
      EXPECT_LT(on_face, 2 * span * 9 / 10);
    } else {
      EXPECT_EQ(on_face, 0);
    }
  }
}

// Tick labels are round numbers of micrometres (k times 1, 2 or 5 times a power of ten), at
// least three an axis, placed linearly where the frame maps them; the unit is said once per
// axis; text grows with the picture; a stretched picture says so.
TEST(RenderCommand, TickLabelsAreRoundMicrometresWhereTheFrameMapsThem) {
  TempDir dir;
  const std::string design = dir.file("guide.ind");
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\n\nsegment 1\n\tbegin.width = 1\n"
             "\tend.z = 1000\n\tend.width = 1\nend segment\n");
  const struct {
    const char* what;
    Args options;
    bool has_window;
    Box window;
    int width;
    bool stretch;
  } cases[] = {
      {"default window", {}, false, {}, 800, false},
      {"window", {"--window", "-10", "10", "0", "100"}, true, {-10, 10, 0, 100}, 800, false},
      {"odd window, wide",
       {"--window", "0.37", "1.91", "-3.3", "7.7", "--width", "2000"},
       true,
       {0.37, 1.91, -3.3, 7.7},
       2000,
       false},
      {"stretched", {"--stretch"}, false, {}, 800, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = dir.file("ticks.svg");
    Args args = {"render", design, "-o", svg};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = run_cli(args);
    ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
    const std::string text = test::read_file(svg);
    SvgFrame f{};
    if (c.has_window) {
      f = svg_frame(c.window, c.width, c.stretch);
    } else {
      std::string error;
      CircuitPtr circuit = read_design(design, {}, error);
      ASSERT_TRUE(circuit) << error;
      set_geometry_circuit(circuit.get());
      f = svg_frame(default_svg_window(*circuit), c.width, c.stretch);
      set_geometry_circuit(nullptr);
    }
    EXPECT_NE(text.find("font-size=\"" + format_number(12.0 * c.width / 800) + "\">"),
              std::string::npos);
    EXPECT_EQ(f.stretched, c.stretch);
    EXPECT_EQ(text.find("class=\"stretched\"") != std::string::npos, c.stretch);
    for (const char* axis : {"z", "x"}) {
      SCOPED_TRACE(axis);
      const bool along_z = axis[0] == 'z';
      // <text x="X" y="Y" text-anchor="A" class="tick-z">LABEL</text>
      const std::regex tick(
          "<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" text-anchor=\"[a-z]+\" "
          "class=\"tick-" +
          std::string(axis) + "\">([^<]*)</text>");
      std::vector<double> values, positions;
      for (auto m = std::sregex_iterator(text.begin(), text.end(), tick);
           m != std::sregex_iterator(); ++m) {
        double v = 0, x = 0, y = 0;
        ASSERT_TRUE(parse_decimal((*m)[3].str(), v)) << "not a plain number: " << (*m)[3];
        ASSERT_TRUE(parse_decimal((*m)[1].str(), x) && parse_decimal((*m)[2].str(), y));
        values.push_back(v);
        positions.push_back(along_z ? x : y);
      }
      ASSERT_GE(values.size(), 3u);
      const double step = values[1] - values[0];
      const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
      const double mantissa = step / decade;
      EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                  std::fabs(mantissa - 5) < 1e-6)
          << step;
      for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(values[i] / step, std::round(values[i] / step), 1e-6) << values[i];
        if (i > 0) {
          EXPECT_NEAR(values[i] - values[i - 1], step, 1e-9 * step);
        }
        // Where the frame puts the value: z labels centred on their column, x labels a fixed
        // offset below their row.
        const double expected = along_z ? f.column(values[i]) : f.row(values[i]) + 0.35 * f.font;
        EXPECT_NEAR(positions[i], expected, 0.06) << values[i];
      }
      EXPECT_GE(values.front(), (along_z ? f.window.zmin : f.window.xmin) - 1e-9);
      EXPECT_LE(values.back(), (along_z ? f.window.zmax : f.window.xmax) + 1e-9);
      EXPECT_NE(text.find(">" + std::string(axis) + " (\u00b5m)</text>"), std::string::npos);
    }
  }
}

// The boundary conditions sit on the sides of the simulation region: periodic x sides as
// purple lines along them, PML z sides as hatched bands just outside.
TEST(RenderCommand, BoundaryConditionsAreDrawnOnTheRegionsSides) {
  SKIP_WITHOUT_RASTERISER();
  TempDir dir;
  const std::string design = dir.file("region.ind");
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\nfdtd_bc_x = FDTD_BC_PERIODIC\n\n"
             "segment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 0\n\tend.z = 20\nend segment\n\n"
             "simulation_region 2\n\tbegin.x = 0\n\tbegin.z = 0\n\tbegin.width = 8\n"
             "\tend.x = 0\n\tend.z = 20\n\tend.width = 8\nend simulation_region\n");
  const Box window{-6, 6, -2, 22};
  const SvgFrame f = svg_frame(window, 800);
  const std::string svg = dir.file("region.svg");
  const Result r = run_cli({"render", design, "-o", svg, "--window", "-6", "6", "-2", "22"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // Along the x max side (row of x = 4) between z 2 and 18; across the band outside z = 0
  // (half a font size wide) and a font size further out, from x -3 to 3.
  std::vector<std::pair<int, int>> side, band, beyond;
  const int top_row = static_cast<int>(std::lround(f.row(4)));
  for (int c = static_cast<int>(f.column(2)); c <= static_cast<int>(f.column(18)); ++c) {
    side.emplace_back(c, top_row);
  }
  for (int row = static_cast<int>(f.row(3)); row <= static_cast<int>(f.row(-3)); ++row) {
    for (double out : {0.15, 0.3, 0.45}) {
      band.emplace_back(static_cast<int>(std::lround(f.column(0) - out * f.font)), row);
    }
    beyond.emplace_back(static_cast<int>(std::lround(f.column(0) - 1.5 * f.font)), row);
  }
  std::vector<std::pair<int, int>> at = side;
  at.insert(at.end(), band.begin(), band.end());
  at.insert(at.end(), beyond.begin(), beyond.end());
  const std::vector<Rgb> colours = rasterised_pixels(svg, at);
  ASSERT_EQ(colours.size(), at.size());
  int purple = 0, inked = 0, white_beyond = 0;
  for (std::size_t k = 0; k < side.size(); ++k) {
    const Rgb& c = colours[k];
    purple += c.b > c.r + 40 && c.b > c.g + 80;
  }
  for (std::size_t k = side.size(); k < side.size() + band.size(); ++k) {
    inked += !colours[k].white();
  }
  for (std::size_t k = side.size() + band.size(); k < colours.size(); ++k) {
    white_beyond += colours[k].white();
  }
  EXPECT_GT(purple, static_cast<int>(side.size()) / 2) << "periodic side";
  EXPECT_GT(inked, static_cast<int>(band.size()) / 3) << "PML band";
  EXPECT_EQ(white_beyond, static_cast<int>(beyond.size()));
}

// Names with bytes that are no UTF-8 (a component's, a layer's from the design and from a
// layer map) still give well-formed SVG, as an XML parser reads it.
TEST(RenderCommand, NamesThatAreNoUtf8GiveWellFormedPictures) {
  if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  const std::string design = dir.file("names.ind");
  write_file(design,
             "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 4\n"
             "segment 1\n\tcomp_name = caf\xe9 \xff\xfe end\n\tbegin.x = 0\n\tbegin.z = 0\n"
             "\tend.x = 0\n\tend.z = 60\nend segment\n"
             "segment 2\n\tmask_layer = 1\n\tcomp_name = \xed\xa0\x80 \xe2\x82\n\tbegin.x = 8\n"
             "\tbegin.z = 0\n\tend.x = 8\n\tend.z = 60\nend segment\n"
             "text_block 1\n\tname = layers\n\ttext =\n1 heat\xc0\xaf"
             "er\n\tend text\nend text_block\n");
  const std::string layers = dir.file("layers.txt");
  write_file(layers,
             "0 r\xe9"
             "b \xf4\x90\x80\x80 \xef\xbf\xbf\n");
  const std::string svg = dir.file("names.svg");
  const Result r = run_cli({"render", design, "-o", svg, "--layers", layers});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  std::string out;
  EXPECT_TRUE(
      capture("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " +
                  quoted(svg) + " 2>&1",
              out))
      << out;
  EXPECT_NE(test::read_file(svg).find("caf\xef\xbf\xbd"), std::string::npos)
      << "a stray byte is U+FFFD";
}

}  // namespace
}  // namespace dibx::cli
