// render and gds: the pictures and stream files checked with real readers (an SVG rasteriser
// and a layout tool), the GDSII encoding and the splitting of long outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/gds_writer.h"
#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "geometry/context.h"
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
  EXPECT_TRUE(gds_boundaries({{1, kPolygon, -1, 0, flat}}, {}, boundaries, error)) << error;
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
  const struct {
    Args args;
    const char* message;
  } refused[] = {
      {{"render", design}, "-o FILE is required"},
      {{"render", design, "-o", svg, "--window", "1", "-1", "0", "10"}, "XMIN < XMAX"},
      {{"render", design, "-o", svg, "--window", "-1", "1", "0"}, "--window needs XMIN XMAX"},
      {{"render", design, "-o", svg, "--width", "50"},
       "--width needs PIXELS (a whole number from 200 to 20000)"},
      {{"render", design, "-o", svg, "--unit", "1e-6"}, "usage: dataindexbx render"},
      {{"render", design, "-o", design}, "-o must not name the input design"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, kExitUsage);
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
    return std::to_string(static_cast<int>(f.left + (z - window.zmin) * f.zscale)) + "," +
           std::to_string(static_cast<int>(f.top + (window.xmax - x) * f.xscale));
  };
  const std::string svg = dir.file("guide.svg");
  const Result r = run_cli({"render", design, "-o", svg, "--window", "-10", "10", "0", "100"});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  const std::string text = test::read_file(svg);
  EXPECT_NE(text.find("<title>1 segment</title>"), std::string::npos);
  EXPECT_NE(text.find("<title>2 simulation_region</title>"), std::string::npos);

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
    const Box w = default_svg_window(*circuit);
    const auto shapes = collect_shapes(*circuit, w);
    set_geometry_circuit(nullptr);
    const SvgFrame f = svg_frame(w, 800);
    // Ink at the 3 x 3 pixels around each structure's vertices (up to 8 per outline) and
    // none in the plot's top left corner, inside the margin that nothing reaches.
    std::string args;
    std::vector<std::string> what;
    for (const LayoutShape& s : shapes) {
      if (is_marker_shape(s.type)) continue;
      const std::size_t stride = std::max<std::size_t>(1, s.points.size() / 8);
      for (std::size_t i = 0; i + 1 < s.points.size(); i += stride) {
        const int px = static_cast<int>(std::lround(f.left + (s.points[i].z - w.zmin) * f.zscale));
        const int py = static_cast<int>(std::lround(f.top + (w.xmax - s.points[i].x) * f.xscale));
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

}  // namespace
}  // namespace dibx::cli
