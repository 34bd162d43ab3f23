#include "design/layout.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "circuit/param.h"
#include "design/evaluate.h"
#include "design/references.h"
#include "design/segment_polygon.h"
#include "design/source_place.h"
#include "geometry/context.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

constexpr double kRad = kDegree;
constexpr double kDeg = kRadian;

enum Axis : int { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

struct ResolutionState {
  int depth[3] = {0, 0, 0};
};

ResolutionState& resolution() noexcept {
  static ResolutionState s;
  return s;
}

CoordRef& ref_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x_ref : axis == kAxisY ? end.y_ref : end.z_ref;
}

Param& coord_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x : axis == kAxisY ? end.y : end.z;
}

bool is_arc(const Component& c) noexcept {
  return c.type == kSegment && c.segment.position_taper == TAPER_ARC;
}

// Resolves coordinate `axis` of end point `e` of component `n` (Algorithm of placement).
class Placer {
 public:
  explicit Placer(Circuit& circuit) : circuit_(circuit) {}

  void resolve(int n, int e, int axis) {
    EndPoint& point = endpoint(n, e);
    CoordRef& ref = ref_of(point, axis);
    if (ref.resolved) return;
    int& depth = resolution().depth[axis];
    if (++depth > kMaxResolutionDepth) {
      depth = 0;
      fail_error("Circular references found, cannot resolve circuit layout");
    }
    if (ref.kind != kCoordAbsolute) {
      const int m = ref.component;
      const int f = ref.end;
      if (!circuit_component(&circuit_, m) || (f != kBegin && f != kEnd)) {
        static constexpr const char* kKeys[2][3] = {{"begin.x", "begin.y", "begin.z"},
                                                    {"end.x", "end.y", "end.z"}};
        fail_error("Invalid reference to component %d.\n%s", m,
                   component_place(circuit_, n, kKeys[e == kEnd][axis]).c_str());
      }
      resolve(m, f, axis);
      EndPoint& other = endpoint(m, f);
      double value = 0;
      if (ref.kind == kCoordRelative) {
        value = coord_of(other, axis).value + ref.offset.value;
      } else if (ref.kind == kCoordAngle && axis != kAxisY) {
        const int across = axis == kAxisX ? kAxisZ : kAxisX;
        resolve(n, e, across);
        resolve(m, f, across);
        const double run = coord_of(point, across).value - coord_of(other, across).value;
        const double slope = std::tan(ref.offset.value * kRad);
        value = coord_of(other, axis).value + (axis == kAxisX ? run * slope : run / slope);
      } else {
        fail_error("Internal Error: unknown reference type.");
      }
      if (!std::isfinite(value)) {
        fail_error("Invalid coordinate in component %d.", n);
      }
      coord_of(point, axis).value = value;
    }
    ref.resolved = 1;
    --depth;
  }

 private:
  EndPoint& endpoint(int n, int e) noexcept {
    return circuit_component(&circuit_, n)->endpoints[e];
  }

  Circuit& circuit_;
};

int endpoint_count(const Component& c) noexcept {
  return c.endpoint_count < 0 ? 0 : c.endpoint_count > 2 ? 2 : c.endpoint_count;
}

void clear_ref(CoordRef& ref) noexcept {
  ref.kind = kCoordAbsolute;
  ref.component = 0;
  ref.end = 0;
  set_param(ref.offset, 0);
}

// The centre and the missing angle of an arc given by a fixed point (x0, z0), the other
// point (x1, z1) and the tangent angle at the fixed point (degrees). Returns the signed
// radius; 0 when the points and the angle leave no circle.
struct Circle {
  double r;
  double xc;
  double zc;
  double other_angle;  // at (x1, z1)
};

Circle circle_from_tangent(double x0, double z0, double x1, double z1, double angle) noexcept {
  const double a = x1 - x0;
  const double b = z1 - z0;
  const double c = std::cos(angle * kRad);
  const double s = std::sin(angle * kRad);
  const double d = a * c - b * s;
  const double r = d == 0 ? 0 : (a * a + b * b) / 2 / d;
  Circle circle{r, x0 + c * r, z0 - s * r, 0};
  if (a != 0) {
    circle.other_angle = r >= 0 ? std::atan2(z1 - circle.zc, -(x1 - circle.xc)) * kDeg
                                : -std::atan2(z1 - circle.zc, x1 - circle.xc) * kDeg;
  }
  return circle;
}

}  // namespace

void resolve_coordinates(Circuit& circuit) {
  assert(trap_armed());
  ResolutionState& s = resolution();
  s = ResolutionState{};
  Placer placer(circuit);
  for (int n = 1; n <= circuit.component_count; ++n) {
    const Component* c = circuit_component(&circuit, n);
    if (!c) break;
    const int ends = endpoint_count(*c);
    for (int e = 0; e < ends; ++e) {
      for (int axis : {kAxisX, kAxisY, kAxisZ}) placer.resolve(n, e, axis);
    }
  }
}

void complete_arc(Component& component, int self_number) {
  if (!is_arc(component)) return;
  SegmentPart& s = component.segment;
  EndPoint& begin = component.endpoints[kBegin];
  EndPoint& end = component.endpoints[kEnd];
  const double xb = begin.x.value;
  const double zb = begin.z.value;
  double xe = end.x.value;
  double ze = end.z.value;
  const double xm = (xb + xe) / 2;
  const double zm = (zb + ze) / 2;
  double xc = xm;
  double zc = zm;
  // A circle through a point with a given tangent: its centre, radius and the other angle.
  const auto take_circle = [&](const Circle& c, Param& other_angle) {
    xc = c.xc;
    zc = c.zc;
    s.arc_radius.value = std::fabs(c.r);
    other_angle.value = c.other_angle;
  };
  switch (s.arc_type) {
    case ARC_FREE: {
      const double ti = s.arc_iangle.value;
      const double tf = s.arc_fangle.value;
      const double r = tf - ti < 0 ? -std::fabs(s.arc_radius.value) : std::fabs(s.arc_radius.value);
      xc = xb + r * std::cos(ti * kRad);
      zc = zb - r * std::sin(ti * kRad);
      xe = xc - r * std::cos(tf * kRad);
      ze = zc + r * std::sin(tf * kRad);
      if (self_number > 0) {
        for (CoordRef* ref : {&end.x_ref, &end.z_ref}) {
          ref->kind = kCoordRelative;
          ref->component = self_number;
          ref->end = kBegin;
        }
        set_param(end.x_ref.offset, xe - xb);
        set_param(end.z_ref.offset, ze - zb);
      } else {
        clear_ref(end.x_ref);
        clear_ref(end.z_ref);
      }
      end.x.value = xe;
      end.z.value = ze;
      break;
    }
    case ARC_RADIUS: {
      const double dx = xe - xb;
      const double dz = ze - zb;
      const double rho = (dx >= 0 ? 1 : -1) * s.arc_radius.value;
      const double chord2 = dx * dx + dz * dz;
      // A chord of 0 leaves the centre on the point: both angles then agree.
      const double q =
          chord2 == 0 ? 0 : guarded_sqrt(rho * rho / chord2 - 0.25, "complete_arc_data");
      const double t = rho >= 0 ? 1 : -1;
      xc = xm + t * q * dz;
      zc = zm - t * q * dx;
      if (rho >= 0) {
        s.arc_iangle.value = std::atan2(zb - zc, -(xb - xc)) * kDeg;
        s.arc_fangle.value = std::atan2(ze - zc, -(xe - xc)) * kDeg;
      } else {
        s.arc_iangle.value = -std::atan2(zb - zc, xb - xc) * kDeg;
        s.arc_fangle.value = -std::atan2(ze - zc, xe - xc) * kDeg;
      }
      break;
    }
    case ARC_IANGLE:
      take_circle(circle_from_tangent(xb, zb, xe, ze, s.arc_iangle.value), s.arc_fangle);
      break;
    case ARC_FANGLE:
      take_circle(circle_from_tangent(xe, ze, xb, zb, s.arc_fangle.value), s.arc_iangle);
      break;
    case ARC_SBEND:
      // The first half-bend, from the begin point to the midpoint, leaves along z.
      take_circle(circle_from_tangent(xb, zb, xm, zm, 0), s.arc_fangle);
      s.arc_iangle.value = 0;
      break;
    case ARC_COSINE:
      s.arc_iangle.value = 0;
      s.arc_fangle.value =
          ze == zb ? 0 : std::atan((xe - xb) / (ze - zb) * 1.5707963267948966) * kDeg;
      s.arc_radius.value = xe == xb ? 0 : (ze - zb) * (ze - zb) / (xe - xb) * 0.20264236728467555;
      break;
    case ARC_RAISED:
      s.arc_iangle.value = 0;
      s.arc_fangle.value = ze == zb ? 0 : std::atan(2 * (xe - xb) / (ze - zb)) * kDeg;
      s.arc_radius.value = 0;
      break;
    default:
      fail_error("Invalid arc type %d.", s.arc_type);
  }
  s.arc_center_x = xc;
  s.arc_center_z = zc;
}

void derive_implicit_tapers(Component& component) {
  if (component.type != kSegment) return;
  SegmentPart& s = component.segment;
  const EndPoint& b = component.endpoints[kBegin];
  const EndPoint& e = component.endpoints[kEnd];
  const struct {
    std::int32_t& taper;
    double begin;
    double end;
  } quantities[] = {{s.index_taper, b.delta.value, e.delta.value},
                    {s.width_taper, b.width.value, e.width.value},
                    {s.height_taper, b.height.value, e.height.value},
                    {s.position_taper, b.x.value, e.x.value},
                    {s.position_y_taper, b.y.value, e.y.value}};
  for (const auto& q : quantities) {
    if (q.taper == TAPER_NONE && q.begin != q.end) q.taper = TAPER_LINEAR;
  }
  if (s.extended) {
    if (s.position_taper > TAPER_LINEAR) s.position_taper = TAPER_LINEAR;
    if (s.position_y_taper > TAPER_LINEAR) s.position_y_taper = TAPER_LINEAR;
  }
}

int circuit_resolve_layout(Circuit* circuit) { return circuit_resolve_layout(circuit, nullptr); }

int circuit_resolve_layout(Circuit* circuit, const EvaluationPlan* plan) {
  if (!circuit) return 0;
  return run_trapped(
      [circuit, plan] {
        try {
          Circuit& c = *circuit;
          set_layout_circuit(circuit);
          circuit_evaluate(c, plan);
          const int grating_disabled = grating_switch();
          for (int n = 1; n <= c.component_count; ++n) {
            Component* component = circuit_component(circuit, n);
            if (!component) break;
            for (EndPoint& end : component->endpoints) {
              end.x_ref.resolved = end.y_ref.resolved = end.z_ref.resolved = 0;
            }
            if (is_arc(*component) && component->segment.arc_type == ARC_FREE) {
              complete_arc(*component, n);
            }
          }
          resolve_coordinates(c);
          for (int n = 1; n <= c.component_count; ++n) {
            Component& component = *circuit_component(circuit, n);
            complete_arc(component, -1);
            derive_implicit_tapers(component);
          }
          build_user_function_data(c);
          for (int n = 1; n <= c.component_count; ++n) {
            Component& component = *circuit_component(circuit, n);
            if (component.type == kSegment && component.segment.orientation != 0) {
              segment_to_polygon(component);
            }
          }
          if (circuit_load_references(c)) {
            set_layout_circuit(circuit);
            set_grating_switch(grating_disabled);
            build_user_function_data(c);
          }
          set_layout_circuit(circuit);
          set_grating_switch(grating_disabled);
          return 1;
        } catch (const std::bad_alloc&) {
          fail_out_of_memory();
        } catch (const std::length_error&) {
          fail_out_of_memory();
        }
      },
      0);
}

}  // namespace dibx
