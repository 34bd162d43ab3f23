#include "design/segment_polygon.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "circuit/param.h"
#include "geometry/component_props.h"
#include "geometry/context.h"
#include "geometry/outline.h"
#include "geometry/polygon.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"

namespace dibx {
namespace {

constexpr double kRad = kDegree;
constexpr double kDeg = kRadian;
constexpr const char* kNoMemory = "can't allocate memory for CreatePolyInfoForSegment.";

// Frees the outline of a segment and clears its polygon fields.
void clear_outline(PolygonPart& outline) noexcept {
  delete outline.outline_info;
  outline.outline_info = nullptr;
  if (outline.outline_points != outline.points) free_points(outline.outline_points);
  free_points(outline.points);
  outline.points = nullptr;
  outline.outline_points = nullptr;
  outline.count = 0;
  set_param(outline.xscale, 1);
  set_param(outline.zscale, 1);
  set_param(outline.angle, 0);
}

// A step count that is not finite or beyond the bound is refused as an allocation failure.
int bounded_steps(double steps) {
  if (!(steps >= 0) || steps > kMaxSegmentPolygonSteps) {
    raise_error("%s", kNoMemory);
    return 0;
  }
  return static_cast<int>(steps);
}

void store_outline(Component& c, const std::vector<PointXZ>& points, double angle) {
  PolygonPart& outline = c.segment.outline;
  PointXZ* stored = alloc_points(static_cast<int>(points.size()));
  if (!stored) {
    raise_error("%s", kNoMemory);
    return;
  }
  std::memcpy(static_cast<void*>(stored), points.data(), points.size() * sizeof(PointXZ));
  outline.points = stored;
  outline.count = static_cast<int>(points.size());
  set_param(outline.angle, angle);
}

void arc_outline(Component& c, std::vector<PointXZ>& points) {
  const SegmentPart& s = c.segment;
  if (s.arc_type == ARC_COSINE || s.arc_type == ARC_RAISED) {
    raise_error("Invalid arc type for as_polygon mode");
    return;
  }
  const EndPoint& b = c.endpoints[kBegin];
  const EndPoint& e = c.endpoints[kEnd];
  const double xb = b.x.value;
  const double zb = b.z.value;
  const double r = s.arc_radius.value;
  const double w = b.width.value;
  const double ti = s.arc_iangle.value;
  const double tf = s.arc_fangle.value;
  const double dt = tf - ti;
  const auto add = [&](double x, double z) { points.push_back({x - xb, z - zb}); };
  if (r == 0 || std::fabs(dt) < 1e-10) {
    const double hx = w / 2 * std::cos(ti * kRad);
    const double hz = -w / 2 * std::sin(ti * kRad);
    add(xb + hx, zb + hz);
    add(e.x.value + hx, e.z.value + hz);
    add(e.x.value - hx, e.z.value - hz);
    add(xb - hx, zb - hz);
    add(xb + hx, zb + hz);
    return;
  }
  const double step = std::sqrt(8 * kSagittaTolerance / std::fabs(r)) * kDeg;
  int n = step == 0 ? 1 : bounded_steps(std::floor(std::fabs(dt) / step + 0.5));
  if (n < 1) n = 1;
  const double xc = s.arc_center_x;
  const double zc = s.arc_center_z;
  const double ci = std::cos(ti * kRad);
  const double si = std::sin(ti * kRad);
  const double near_minus = std::hypot(xc + r * ci - xb, zc - r * si - zb);
  const double near_plus = std::hypot(xc - r * ci - xb, zc + r * si - zb);
  const double sigma = near_minus < near_plus ? -1 : 1;
  // The band keeps its width on either sense of turn: the radii carry the sign of R.
  const double sign = r < 0 ? -1 : 1;
  const double outer = sigma * sign * (std::fabs(r) + w / 2);
  const double inner = sigma * sign * std::fmax(std::fabs(r) - w / 2, 0.0);
  const auto angle = [&](int k) { return (ti + k * dt / n) * kRad; };
  const auto edge = [&](double rho, int k) {
    add(xc - rho * std::cos(angle(k)), zc + rho * std::sin(angle(k)));
  };
  const bool sbend = s.arc_type == ARC_SBEND;
  const int planned = sbend ? 4 * n + 3 : 2 * n + 3;
  points.reserve(static_cast<std::size_t>(planned));
  for (int k = 0; k <= n; ++k) edge(outer, k);
  if (sbend) {
    // The second half-bend is the first mirrored through the midpoint.
    const double xm = (xb + e.x.value) / 2;
    const double zm = (zb + e.z.value) / 2;
    const auto mirrored = [&](double rho, int k) {
      add(2 * xm - xc + rho * std::cos(angle(k)), 2 * zm - zc - rho * std::sin(angle(k)));
    };
    for (int k = n - 1; k >= 0; --k) mirrored(inner, k);
    for (int k = 0; k < n; ++k) mirrored(outer, k);
  }
  for (int k = n; k >= 0; --k) edge(inner, k);
  points.push_back(points.front());
  if (static_cast<int>(points.size()) != planned) {
    raise_error("Internal: as_polygon: j=%d, Npoly=%d", static_cast<int>(points.size()), planned);
  }
}

// A sample of a straight or linearly placed segment in its own frame.
struct Sample {
  double z;
  double x;
  double w;
};

class Sampler {
 public:
  explicit Sampler(const Component& frame) : frame_(frame) {}
  Sample at(double z) const { return {z, component_x(frame_, z), horizontal_width(frame_, z)}; }

 private:
  const Component& frame_;
};

// The fixed step of a grating or sampled-expression width taper; 0 for adaptive sampling.
double fixed_step(const SegmentPart& s, double z0, double z1) {
  const Circuit* circuit = geometry_circuit();
  const int n = s.width_taper - TAPER_USER_1 + 1;
  if (!circuit || n < 1 || n > capacity_limits().max_user_functions) return 0;
  const UserFunction& f = circuit->user_tapers[n - 1];
  double step = 0;
  if (f.type == UF_GRATING) {
    step = 0.1 * f.gr_period.value;
  } else if (f.type == UF_EXPRESSION && f.nx > 1) {
    step = std::fabs(z1 - z0) / (f.nx - 1);
  }
  // A step that cannot reach the end within the bound samples adaptively instead.
  if (!(step > 0) || !((z1 - z0) / step <= kMaxSegmentPolygonSteps)) return 0;
  return step;
}

void add_sample(std::vector<Sample>& samples, const Sample& s) {
  if (samples.size() > static_cast<std::size_t>(kMaxSegmentPolygonSteps)) {
    raise_error("%s", kNoMemory);
    return;
  }
  samples.push_back(s);
}

void sample_adaptively(const Sampler& f, double z0, double z1, std::vector<Sample>& samples) {
  Sample a = f.at(z0);
  add_sample(samples, a);
  while (a.z < z1) {
    Sample b = f.at(z1);
    for (bool refined = true; refined;) {
      refined = false;
      const double dz = b.z - a.z;
      const double dx = b.x - a.x;
      const double dw = b.w - a.w;
      const double factor = std::fabs(dz) / std::hypot(dx, dz);
      for (int k = 2; k <= 4; ++k) {
        const double zm = a.z + dz / k;
        if (!(zm > a.z && zm < b.z)) continue;  // nothing left between the two
        const Sample m = f.at(zm);
        const double u = (zm - a.z) / dz;
        if (factor * std::fabs(m.x - (a.x + dx * u)) > kSagittaTolerance ||
            factor * std::fabs(m.w - (a.w + dw * u)) > kSagittaTolerance) {
          b = m;
          refined = true;
          break;
        }
      }
    }
    add_sample(samples, b);
    a = b;
  }
}

// Samples of x and width from z0 to z1 (z0 <= z1): the two ends when position and width laws
// are both none or linear, fixed steps for grating and sampled-expression width tapers,
// adaptive steps otherwise.
void sample_segment(const Sampler& sampler, const SegmentPart& s, double z0, double z1,
                    std::vector<Sample>& samples) {
  const bool linear = s.position_taper >= TAPER_NONE && s.position_taper <= TAPER_LINEAR &&
                      s.width_taper >= TAPER_NONE && s.width_taper <= TAPER_LINEAR;
  if (linear) {
    samples = {sampler.at(z0), sampler.at(z1)};
  } else if (const double step = fixed_step(s, z0, z1); step > 0) {
    for (int k = 0;; ++k) {
      const double z = z0 + k * step;
      if (!(z < z1)) break;
      add_sample(samples, sampler.at(z));
    }
    add_sample(samples, sampler.at(z1));
  } else {
    sample_adaptively(sampler, z0, z1, samples);
  }
}

// The outline through the samples, relative to (x0, z0): left points forward, right points
// backward, closed unless the last point already is the first.
void outline_of(const std::vector<Sample>& samples, double x0, double z0,
                std::vector<PointXZ>& points) {
  if (samples.empty()) return;
  points.reserve(2 * samples.size() + 1);
  for (const Sample& p : samples) points.push_back({p.x - p.w / 2 - x0, p.z - z0});
  for (auto p = samples.rbegin(); p != samples.rend(); ++p)
    points.push_back({p->x + p->w / 2 - x0, p->z - z0});
  const PointXZ first = points.front();
  const PointXZ last = points.back();
  if (std::fabs(last.x - first.x) > 1e-14 || std::fabs(last.z - first.z) > 1e-14) {
    points.push_back(first);
  }
}

void straight_outline(Component& c, std::vector<PointXZ>& points, double& angle) {
  const SegmentPart& s = c.segment;
  const EndPoint& b = c.endpoints[kBegin];
  const EndPoint& e = c.endpoints[kEnd];
  const double length = std::hypot(e.x.value - b.x.value, e.z.value - b.z.value);
  // The segment in its own frame: from the origin along z, with its widths and tapers.
  Component frame;
  std::memcpy(static_cast<void*>(&frame), &c, sizeof frame);
  frame.segment.orientation = 0;
  frame.segment.outline.points = nullptr;
  frame.segment.outline.outline_points = nullptr;
  frame.segment.outline.outline_info = nullptr;
  frame.segment.outline.count = 0;
  for (EndPoint& end : frame.endpoints) {
    end.x.value = 0;
    end.z.value = 0;
  }
  frame.endpoints[kEnd].z.value = length;
  // The z range of the segment in this frame (an extended segment's box spans it too).
  const double z0 = 0;
  const double z1 = length;
  if (!std::isfinite(z1)) {
    raise_error("%s", kNoMemory);
    return;
  }
  std::vector<Sample> samples;
  sample_segment(Sampler(frame), s, z0, z1, samples);
  outline_of(samples, 0, 0, points);
  angle = atan2_degrees(e.x.value - b.x.value, e.z.value - b.z.value) + c.reference_angle.value;
}

}  // namespace

void segment_to_polygon(Component& component) {
  if (component.type != kSegment) return;
  clear_outline(component.segment.outline);
  const int taper = component.segment.position_taper;
  if (taper != TAPER_NONE && taper != TAPER_LINEAR && taper != TAPER_ARC) {
    raise_error("Invalid position taper for as_polygon mode");
    return;
  }
  std::vector<PointXZ> points;
  double angle = 0;
  try {
    if (taper == TAPER_ARC) {
      arc_outline(component, points);
    } else {
      straight_outline(component, points, angle);
    }
  } catch (const std::bad_alloc&) {
    raise_error("%s", kNoMemory);
    return;
  }
  if (points.empty()) return;  // reported
  store_outline(component, points, angle);
  polygon_outline_build(component);
}

SegmentDrawing segment_drawing(const Component& component) noexcept {
  if (component.type != kSegment || component.segment.orientation != 0 ||
      component.segment.extended) {
    return SegmentDrawing::kAlongZ;
  }
  const SegmentPart& s = component.segment;
  const EndPoint& b = component.endpoints[kBegin];
  const EndPoint& e = component.endpoints[kEnd];
  if (s.position_taper == TAPER_ARC && s.arc_type >= ARC_FREE && s.arc_type <= ARC_FANGLE) {
    // The tilt along a circular arc runs through its angles; x(z) turns back where it passes
    // 90 degrees (mod 180) inside the arc.
    const double lo = std::fmin(s.arc_iangle.value, s.arc_fangle.value);
    const double hi = std::fmax(s.arc_iangle.value, s.arc_fangle.value);
    double next = 180 * std::floor((lo - 90) / 180) + 270;  // the first 90 + k 180 above lo
    if (next - lo <= 1e-9) next += 180;                     // lo itself is one
    const bool turns_back = s.arc_radius.value != 0 && next < hi - 1e-9;
    return turns_back ? SegmentDrawing::kAsPolygon : SegmentDrawing::kAlongZ;
  }
  // Across z: a z range too short against the segment's length to carry its width (a point
  // computed as 20 cos 90 lies 1e-15 off).
  const double dx = e.x.value - b.x.value;
  const double dz = e.z.value - b.z.value;
  if (dx == 0 || !(std::fabs(dz) <= 1e-9 * std::fabs(dx))) return SegmentDrawing::kAlongZ;
  return s.position_taper == TAPER_NONE || s.position_taper == TAPER_LINEAR
             ? SegmentDrawing::kAsPolygon
             : SegmentDrawing::kNowhere;
}

void segment_drawing_to_polygon(Component& component, const Box& window) {
  if (component.type != kSegment) return;
  const EndPoint& b = component.endpoints[kBegin];
  int count = 0;
  const PointXZ* drawn = nullptr;
  component_outline(component, window, count, drawn);
  if (count < 2 || !drawn) return;  // outside the window, or reported
  std::vector<PointXZ> points;
  try {
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      points.push_back({drawn[i].x - b.x.value, drawn[i].z - b.z.value});
  } catch (const std::bad_alloc&) {
    raise_error("%s", kNoMemory);
    return;
  }
  clear_outline(component.segment.outline);
  store_outline(component, points, 0);
  component.segment.orientation = 1;
}

}  // namespace dibx
