#include "geometry/outline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "circuit/component.h"
#include "geometry/component_props.h"
#include "geometry/context.h"
#include "geometry/frames.h"
#include "geometry/polygon.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/markers.h"

namespace dibx {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
// Upper bound on the steps of an outline drawn for a window (a picture, not a polygon).
constexpr int kMaxDrawnOutlineSteps = 1001;
constexpr int kTiltedLensSteps = 100;

// The outline buffers, one per component kind; each outline stays valid until the next one of
// its kind.
enum OutlineKind {
  kSegmentOrLens,
  kPolygonKind,
  kMarkKind,
  kMonitorKind,
  kRegionKind,
  kReferenceKind,
  kOtherKind,
  kOutlineKinds
};

struct OutlineBuffers {
  std::vector<PointXZ> points[kOutlineKinds];
  std::vector<double> lens_z;  // the z samples of a lens outline
};

OutlineBuffers& buffers() {
  static OutlineBuffers state;
  return state;
}

// Buffer `kind` with room for `count` points (grown, never shrunk); null after reporting
// "out of memory.".
PointXZ* buffer(OutlineKind kind, std::size_t count) {
  std::vector<PointXZ>& b = buffers().points[kind];
  try {
    if (b.size() < count) b.resize(count);
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return nullptr;
  }
  return b.data();
}

// Writes a closed outline of `n` points into buffer `kind`, appending the first point again;
// sets count and points (0 and null when the buffer cannot be had).
template <class Fill>
void closed_outline(OutlineKind kind, int n, int& count, const PointXZ*& points, Fill fill) {
  PointXZ* out = buffer(kind, static_cast<std::size_t>(n) + 1);
  if (!out) return;
  fill(out);
  out[n] = out[0];
  count = n + 1;
  points = out;
}

// The corners of a rectangle in the order (xmin, zmin), (xmin, zmax), (xmax, zmax),
// (xmax, zmin), turned by `angle` degrees about the origin and moved by (x0, z0).
void rectangle(OutlineKind kind, const Box& r, double x0, double z0, double angle, int& count,
               const PointXZ*& points) {
  const double c = std::cos(angle * kRadiansPerDegree);
  const double s = std::sin(angle * kRadiansPerDegree);
  closed_outline(kind, 4, count, points, [&](PointXZ* out) {
    const PointXZ corners[4] = {
        {r.xmin, r.zmin}, {r.xmin, r.zmax}, {r.xmax, r.zmax}, {r.xmax, r.zmin}};
    for (int i = 0; i < 4; ++i) {
      const PointXZ p = corners[i];
      out[i] = angle == 0 ? PointXZ{p.x + x0, p.z + z0}
                          : PointXZ{p.x * c + p.z * s + x0, p.z * c - p.x * s + z0};
    }
  });
}

bool straight_taper(int taper) noexcept { return taper == TAPER_NONE || taper == TAPER_LINEAR; }

// The left-then-right walk over m cross-sections, each giving its left and right point: left
// points forward, right points backward, closed.
template <class Section>
void walk(int m, int& count, const PointXZ*& points, Section section) {
  const int n = 2 * m;
  closed_outline(kSegmentOrLens, n, count, points, [&](PointXZ* out) {
    for (int i = 0; i < m; ++i) section(i, out[i], out[n - 1 - i]);
  });
}

// The cross-section at z of centre x and full horizontal width w.
void horizontal_section(double z, double x, double w, PointXZ& left, PointXZ& right) noexcept {
  left = {x - w / 2, z};
  right = {x + w / 2, z};
}

void segment_outline(const Component& c, const Box& box, const Box& window, int steps, int& count,
                     const PointXZ*& points) {
  const double z_lo = std::clamp(box.zmin, window.zmin, std::max(window.zmin, window.zmax));
  const double z_hi = std::clamp(box.zmax, window.zmin, std::max(window.zmin, window.zmax));
  walk(steps + 1, count, points, [&](int i, PointXZ& left, PointXZ& right) {
    const double z = z_lo + i * (z_hi - z_lo) / steps;
    horizontal_section(z, component_x(c, z), horizontal_width(c, z), left, right);
  });
}

// An extended segment walks its own axis from begin to end with its width across it (the
// plane y' = 0 of its own frame), turned into the design's frame: it stays inside its box.
void extended_outline(const Component& c, int steps, int& count, const PointXZ*& points) {
  const double length = segment_length(c);
  walk(steps + 1, count, points, [&](int i, PointXZ& left, PointXZ& right) {
    const double zp = i * length / steps;
    const double half = width_in_frame(c, zp) / 2;
    double y = 0;
    tounprime(c, -half, 0, zp, left.x, y, left.z, 0);
    tounprime(c, half, 0, zp, right.x, y, right.z, 0);
  });
}

// An untilted lens: its front face sampled in `steps` steps (one point when flat), the straight
// sides, and its back face.
void lens_outline(const Component& c, int steps, int& count, const PointXZ*& points) {
  const LensShape lens = lens_shape(c);
  const double x0 = c.endpoints[kBegin].x.value;
  const double z0 = c.endpoints[kBegin].z.value;
  std::vector<double>& zs = buffers().lens_z;
  zs.clear();
  try {
    zs.reserve(2 * static_cast<std::size_t>(steps) + 2);
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return;
  }
  const auto face = [&](double from, double sag) {
    const int n = sag > 0 ? steps : 0;
    for (int i = 0; i <= n; ++i) {
      const double z = n ? from + i * sag / n : from;
      if (zs.empty() || z != zs.back()) zs.push_back(z);
    }
  };
  face(z0 - lens.half_thickness - lens.front_sag, lens.front_sag);
  face(z0 + lens.half_thickness, lens.back_sag);
  walk(static_cast<int>(zs.size()), count, points, [&](int i, PointXZ& left, PointXZ& right) {
    const double z = zs[static_cast<std::size_t>(i)];
    horizontal_section(z, x0, 2 * lens_half_width(lens, z - z0), left, right);
  });
}

void mark_outline(const Component& c, int& count, const PointXZ*& points) {
  const double x0 = c.endpoints[kBegin].x.value;
  const double z0 = c.endpoints[kBegin].z.value;
  const double a = c.endpoints[kBegin].width.value / 2;
  const double thickness = given_or(c.mark.thickness.value, 1.0);
  const double b = thickness / 2;
  // A mark placed by a turned reference carries the turn in its reference angle.
  const double angle = c.reference_angle.value * kRadiansPerDegree;
  const double cs = std::cos(angle);
  const double sn = std::sin(angle);
  closed_outline(kMarkKind, 12, count, points, [&](PointXZ* out) {
    const PointXZ cross[12] = {{-a, -b}, {-a, b}, {-b, b}, {-b, a}, {b, a},   {b, b},
                               {a, b},   {a, -b}, {b, -b}, {b, -a}, {-b, -a}, {-b, -b}};
    for (int i = 0; i < 12; ++i) {
      const PointXZ p = cross[i];
      out[i] = {x0 + p.x * cs + p.z * sn, z0 + p.z * cs - p.x * sn};
    }
  });
}

void monitor_outline(const Component& c, int& count, const PointXZ*& points) {
  const double u = monitor_size_x(c) / 2;
  const double v = monitor_size_z(c) / 2;
  const double x0 = component_x(c, c.endpoints[kBegin].z.value);
  const double z0 = c.endpoints[kBegin].z.value;
  const double phi = c.time_monitor.phi.value * kRadiansPerDegree;
  const double sn = std::sin(phi);
  const double cs = std::cos(phi);
  closed_outline(kMonitorKind, 4, count, points, [&](PointXZ* out) {
    const PointXZ corners[4] = {{-u, -v}, {-u, v}, {u, v}, {u, -v}};
    for (int i = 0; i < 4; ++i) {
      const double cu = corners[i].x;
      const double cv = corners[i].z;
      out[i] = {cv * sn + cu * cs + x0, cv * cs - cu * sn + z0};
    }
  });
}

void polygon_outline(const Component& c, int& count, const PointXZ*& points) {
  const PolygonSlicer* s = component_slicer(c);
  if (!s || s->point_count < 1 || !s->points) return;
  const int n = s->point_count;
  const PointXZ* p = s->points;
  if (n > 1 && p[n - 1].x == p[0].x && p[n - 1].z == p[0].z) {
    count = n;
    points = p;
    return;
  }
  // An outline stored without its closing point is closed here.
  closed_outline(kPolygonKind, n, count, points, [&](PointXZ* out) { std::copy(p, p + n, out); });
}

}  // namespace

int outline_steps(const Component& c, const Box& box, const Box& window) {
  if (c.type == kSegment && straight_taper(c.segment.position_taper) &&
      straight_taper(c.segment.width_taper)) {
    return 1;
  }
  const double z_lo = std::max(box.zmin, window.zmin);
  const double z_hi = std::min(box.zmax, window.zmax);
  double q = std::fabs(box.xmax - box.xmin) / (0.01 * (window.xmax - window.xmin)) +
             std::fabs(z_hi - z_lo) / (0.01 * (window.zmax - window.zmin)) + 0.5;
  if (!std::isfinite(q)) q = 100;  // a degenerate window
  int n = static_cast<int>(std::clamp(q, 10.0, 100.0));
  if (component_effective_type(c) == kPolygon) n = std::max(n, 20);
  n = std::max(n, min_outline_steps());
  return std::min(n, kMaxDrawnOutlineSteps);
}

void component_outline(const Component& c, const Box& window, int& count, const PointXZ*& points) {
  count = 0;
  points = nullptr;
  Box box;
  component_extent(c, 1, box);
  if (!boxes_meet(box, window)) return;
  const double x0 = c.endpoints[kBegin].x.value;
  const double z0 = c.endpoints[kBegin].z.value;
  switch (static_cast<ComponentType>(component_effective_type(c))) {
    case kPolygon:
      polygon_outline(c, count, points);
      return;
    case kSegment:
      if (c.segment.extended) {
        extended_outline(c, outline_steps(c, box, window), count, points);
      } else {
        segment_outline(c, box, window, outline_steps(c, box, window), count, points);
      }
      return;
    case kLens:
      if (c.lens.angle.value != 0) {
        segment_outline(c, box, window, kTiltedLensSteps, count, points);
      } else {
        lens_outline(c, outline_steps(c, box, window), count, points);
      }
      return;
    case kMark:
      mark_outline(c, count, points);
      return;
    case kTimeMonitor:
      monitor_outline(c, count, points);
      return;
    case kSimulationRegion:
      rectangle(kRegionKind,
                {box.xmin, box.xmax, c.endpoints[kBegin].z.value, c.endpoints[kEnd].z.value}, 0, 0,
                0, count, points);
      return;
    case kCircuitReference:
      rectangle(kReferenceKind, reference_box(c), x0, z0, c.reference_angle.value, count, points);
      return;
    case kVacant:  // drawn as a time monitor (its effective type)
      break;
  }
  rectangle(kOtherKind, box, 0, 0, 0, count, points);
}

void release_outline_buffers() noexcept {
  for (std::vector<PointXZ>& b : buffers().points) std::vector<PointXZ>().swap(b);
  std::vector<double>().swap(buffers().lens_z);
}

}  // namespace dibx
