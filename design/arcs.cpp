// Arc completion: the centre, angles and radius of arcs by their arc type.
#include <cmath>

#include "circuit/component.h"
#include "circuit/param.h"
#include "design/layout.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "symbols/codes.h"

namespace dibx {
namespace {

constexpr double kRad = kDegree;
constexpr double kDeg = kRadian;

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
  // A chord along the tangent to within 1e-9 rad is straight (radius 0): a point computed as
  // 20 sin 180 lies 2e-15 off, which would give a circle of radius 4e16 that draws nothing.
  const double r = std::fabs(d) <= 1e-9 * std::hypot(a, b) ? 0 : (a * a + b * b) / 2 / d;
  // A straight arc keeps its tangent angle at the other point.
  Circle circle{r, x0 + c * r, z0 - s * r, r == 0 ? angle : 0};
  if (r != 0 && a != 0) {
    circle.other_angle = r >= 0 ? std::atan2(z1 - circle.zc, -(x1 - circle.xc)) * kDeg
                                : -std::atan2(z1 - circle.zc, x1 - circle.xc) * kDeg;
  }
  return circle;
}

}  // namespace

bool is_arc(const Component& c) noexcept {
  return c.type == kSegment && c.segment.position_taper == TAPER_ARC;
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

}  // namespace dibx
