#include "export/gds_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "geometry/extent.h"

namespace dibx {

namespace {

// Record types with their data type in the low byte.
enum GdsRecord : std::uint16_t {
  kHeader = 0x0002,
  kBgnLib = 0x0102,
  kLibName = 0x0206,
  kUnits = 0x0305,
  kEndLib = 0x0400,
  kBgnStr = 0x0502,
  kStrName = 0x0606,
  kEndStr = 0x0700,
  kBoundary = 0x0800,
  kLayer = 0x0D02,
  kDataType = 0x0E02,
  kXY = 0x1003,
  kEndEl = 0x1100,
};

constexpr int kMaxGdsLayer = 32767;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

void put32(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void record(std::string& out, GdsRecord type, std::size_t data_bytes) {
  put16(out, static_cast<std::uint16_t>(4 + data_bytes));
  put16(out, type);
}

void int16_record(std::string& out, GdsRecord type, std::initializer_list<int> values) {
  record(out, type, 2 * values.size());
  for (int v : values) put16(out, static_cast<std::uint16_t>(v));
}

void text_record(std::string& out, GdsRecord type, const std::string& text) {
  const std::size_t padded = text.size() + (text.size() % 2);
  record(out, type, padded);
  out += text;
  if (padded != text.size()) out.push_back('\0');
}

// The coordinate of `p` along `axis` (0: z, the layout's x; 1: x).
double along(const PointXZ& p, int axis) { return axis == 0 ? p.z : p.x; }

// Where the edge a-b crosses the line at `c` along `axis`, computed from the lexicographically
// smaller end so that both halves of a cut get the very same point.
PointXZ crossing(PointXZ a, PointXZ b, int axis, double c) {
  if (b.z < a.z || (b.z == a.z && b.x < a.x)) std::swap(a, b);
  const double t = (c - along(a, axis)) / (along(b, axis) - along(a, axis));
  PointXZ p{a.x + t * (b.x - a.x), a.z + t * (b.z - a.z)};
  (axis == 0 ? p.z : p.x) = c;
  return p;
}

// The part of the open ring `ring` on one side of the line at `c` (Sutherland-Hodgman: the
// parts of a concave outline stay joined along the cut line by edges that enclose no area).
std::vector<PointXZ> clip(const std::vector<PointXZ>& ring, int axis, double c, bool lower) {
  std::vector<PointXZ> out;
  auto inside = [&](const PointXZ& p) { return lower ? along(p, axis) <= c : along(p, axis) >= c; };
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const PointXZ& p = ring[(i + ring.size() - 1) % ring.size()];
    const PointXZ& q = ring[i];
    const bool pin = inside(p);
    const bool qin = inside(q);
    if (qin != pin) out.push_back(crossing(p, q, axis, c));
    if (qin) out.push_back(q);
  }
  return out;
}

void split_ring(const std::vector<PointXZ>& ring, std::size_t max_open, int depth,
                std::vector<std::vector<PointXZ>>& pieces, bool& failed) {
  if (ring.size() < 3) return;  // nothing of area on this side
  if (ring.size() <= max_open) {
    pieces.push_back(ring);
    pieces.back().push_back(ring.front());
    return;
  }
  if (depth > 64) {
    failed = true;
    return;
  }
  double lo[2] = {along(ring[0], 0), along(ring[0], 1)};
  double hi[2] = {lo[0], lo[1]};
  for (const PointXZ& p : ring) {
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], along(p, a));
      hi[a] = std::max(hi[a], along(p, a));
    }
  }
  const int longer = (hi[0] - lo[0]) >= (hi[1] - lo[1]) ? 0 : 1;
  // Candidate cuts: the median of the points along the longer side, then the other side,
  // then the middle of each side.
  std::vector<double> values(ring.size());
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int axis = attempt % 2 == 0 ? longer : 1 - longer;
    if (!(hi[axis] > lo[axis])) continue;
    double c = 0.5 * (lo[axis] + hi[axis]);
    if (attempt < 2) {
      for (std::size_t i = 0; i < ring.size(); ++i) values[i] = along(ring[i], axis);
      auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
      std::nth_element(values.begin(), mid, values.end());
      c = *mid;
    }
    std::vector<PointXZ> a = clip(ring, axis, c, true);
    std::vector<PointXZ> b = clip(ring, axis, c, false);
    if (a.size() >= ring.size() || b.size() >= ring.size()) continue;
    split_ring(a, max_open, depth + 1, pieces, failed);
    split_ring(b, max_open, depth + 1, pieces, failed);
    return;
  }
  // No cut shortens it: all of its points lie on one line, so it encloses nothing to keep.
  double twice = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const PointXZ& p = ring[i];
    const PointXZ& q = ring[(i + 1) % ring.size()];
    twice += p.z * q.x - q.z * p.x;
  }
  if (twice != 0) failed = true;
}

}  // namespace

bool valid_gds_cell_name(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '_' || ch == '?' || ch == '$';
  });
}

std::vector<std::vector<PointXZ>> split_outline(const std::vector<PointXZ>& closed,
                                                std::size_t max_points) {
  if (closed.size() <= max_points) return {closed};
  std::vector<PointXZ> ring(closed.begin(), closed.end() - 1);
  std::vector<std::vector<PointXZ>> pieces;
  bool failed = false;
  split_ring(ring, max_points - 1, 0, pieces, failed);
  if (failed) pieces.clear();
  return pieces;
}

namespace {

// True when every point of the pairs x0, y0, x1, y1, ... lies on the line of the first two.
bool collinear(const std::vector<std::int32_t>& xy) {
  const long double x0 = xy[0], y0 = xy[1];
  const long double dx = xy[2] - x0, dy = xy[3] - y0;
  for (std::size_t i = 4; i + 1 < xy.size(); i += 2) {
    if (dx * (xy[i + 1] - y0) - dy * (xy[i] - x0) != 0) return false;
  }
  return true;
}

}  // namespace

bool gds_boundaries(const std::vector<LayoutShape>& shapes, const GdsOptions& options,
                    std::vector<GdsBoundary>& out, std::string& error) {
  out.clear();
  const double scale = options.unit / options.precision;
  constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
  char message[200];
  for (const LayoutShape& shape : shapes) {
    if (is_marker_shape(shape.type)) continue;
    if (shape.mask_layer < 0 || shape.mask_layer > kMaxGdsLayer) {
      std::snprintf(message, sizeof message,
                    "component %d: mask layer %d is outside the GDSII layers 0 to %d", shape.number,
                    shape.mask_layer, kMaxGdsLayer);
      error = message;
      return false;
    }
    const auto pieces = split_outline(shape.points, kGdsMaxPoints);
    if (pieces.empty() && outline_area(shape.points) != 0) {
      std::snprintf(message, sizeof message,
                    "component %d: its outline of %zu points cannot be split", shape.number,
                    shape.points.size());
      error = message;
      return false;
    }
    for (const auto& piece : pieces) {
      GdsBoundary b{shape.mask_layer, shape.number, {}};
      b.xy.reserve(2 * piece.size());
      for (const PointXZ& p : piece) {
        const double x = std::round(p.z * scale);
        const double y = std::round(p.x * scale);
        if (!(std::fabs(x) <= kLimit && std::fabs(y) <= kLimit)) {
          std::snprintf(message, sizeof message,
                        "component %d: a coordinate does not fit the database unit's 32-bit range",
                        shape.number);
          error = message;
          return false;
        }
        const auto ix = static_cast<std::int32_t>(x);
        const auto iy = static_cast<std::int32_t>(y);
        const std::size_t n = b.xy.size();
        if (n >= 2 && b.xy[n - 2] == ix && b.xy[n - 1] == iy) continue;
        b.xy.push_back(ix);
        b.xy.push_back(iy);
      }
      // Closed again after dropping repeats (the closing point may have merged).
      const std::size_t n = b.xy.size();
      if (n < 2 || b.xy[n - 2] != b.xy[0] || b.xy[n - 1] != b.xy[1]) {
        b.xy.push_back(b.xy[0]);
        b.xy.push_back(b.xy[1]);
      }
      if (b.xy.size() < 8) continue;  // fewer than three distinct points
      // Only pieces with every point on one line enclose nothing: a self-intersecting
      // outline (a bow tie) has lobes whose signed areas may cancel, and is written.
      if (collinear(b.xy)) continue;
      out.push_back(std::move(b));
    }
  }
  return true;
}

namespace {

// `value` as an excess-64 base-16 real: false when it is 0, not finite or beyond the range.
bool gds_real_bits(double value, std::uint64_t& bits) {
  bits = 0;
  if (value == 0 || !std::isfinite(value)) return false;
  double m = std::fabs(value);
  int e = 0;
  while (m >= 1.0) {
    m /= 16.0;
    ++e;
  }
  while (m < 1.0 / 16.0) {
    m *= 16.0;
    --e;
  }
  if (e + 64 < 0 || e + 64 > 127) return false;
  // m in [1/16, 1): its bits times 2^56 are exact in 64 bits.
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 56));
  bits = (value < 0 ? std::uint64_t{1} << 63 : 0) | (static_cast<std::uint64_t>(e + 64) << 56) |
         mantissa;
  return true;
}

}  // namespace

bool gds_real_fits(double value) {
  std::uint64_t bits = 0;
  return gds_real_bits(value, bits);
}

void append_gds_real(std::string& out, double value) {
  std::uint64_t bits = 0;
  gds_real_bits(value, bits);
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

std::string gds_stream(const std::vector<GdsBoundary>& boundaries, const GdsOptions& options) {
  std::string out;
  std::size_t size = 200;
  for (const GdsBoundary& b : boundaries) size += 28 + 4 * b.xy.size();
  out.reserve(size);
  // A fixed time stamp keeps the output of one design the same from run to run.
  const std::initializer_list<int> stamp = {2000, 1, 1, 0, 0, 0, 2000, 1, 1, 0, 0, 0};
  int16_record(out, kHeader, {600});
  int16_record(out, kBgnLib, stamp);
  text_record(out, kLibName, "DATAINDEXBX.DB");
  record(out, kUnits, 16);
  append_gds_real(out, options.precision / options.unit);
  append_gds_real(out, options.precision);
  int16_record(out, kBgnStr, stamp);
  text_record(out, kStrName, options.cell);
  for (const GdsBoundary& b : boundaries) {
    record(out, kBoundary, 0);
    int16_record(out, kLayer, {b.layer});
    int16_record(out, kDataType, {0});
    record(out, kXY, 4 * b.xy.size());
    for (std::int32_t v : b.xy) put32(out, v);
    record(out, kEndEl, 0);
  }
  record(out, kEndStr, 0);
  record(out, kEndLib, 0);
  return out;
}

bool design_gds(const Circuit& design, const GdsOptions& options, std::string& bytes,
                std::string& error, std::size_t* count) {
  Box window{};
  circuit_extent(design, window);
  std::vector<GdsBoundary> boundaries;
  if (!gds_boundaries(collect_shapes(design, window), options, boundaries, error)) return false;
  if (count) *count = boundaries.size();
  if (boundaries.empty()) {
    error = "the design has no outline to export";
    return false;
  }
  bytes = gds_stream(boundaries, options);
  return true;
}

}  // namespace dibx
