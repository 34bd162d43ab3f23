/*
 * Evaluates tapered values and arc centre lines along a segment. taper_parameter turns z into the
 * t that taper_value and position_value take; both end in taper_law and differ only in the sign
 * rule they hand it. User selectors go on through user_taper to loaded data or a grating, found in
 * the circuit that geometry_circuit returns, so that circuit must be set first. arc_x and
 * arc_angle take z itself and share arc_circle, so position and tilt follow the same circle.
 */
#include "geometry/taper.h"

#include <cmath>
#include <numbers>

#include "circuit/limits.h"
#include "geometry/context.h"
#include "geometry/grating.h"
#include "runtime/error.h"
#include "runtime/numeric.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kPi = std::numbers::pi;
constexpr double kSlopeStep = 0.0001;

// The word that names the property in "Invalid <word>taper %d.".
const char* property_word(TaperProperty property) noexcept {
  switch (property) {
    case TaperProperty::kWidth:
      return "width ";
    case TaperProperty::kHeight:
      return "height ";
    case TaperProperty::kIndex:
      return "index ";
    case TaperProperty::kPosition:
      return "position ";
    case TaperProperty::kPositionY:
      return "position y ";
    case TaperProperty::kAny:
      break;
  }
  return "";
}

double invalid_taper(TaperProperty property, int type) {
  raise_error("Invalid %staper %d.", property_word(property), type);
  return 0.0;
}

// The user taper number of a selector, or 0 when the selector names none.
int user_number(int type) noexcept {
  // User numbers start at 1, so 0 is free to mean none and taper_law can test the result as a
  // condition.
  const int n = type - TAPER_USER_1 + 1;
  return n >= 1 && n <= capacity_limits().max_user_functions ? n : 0;
}

// v0 + d U_n(t), or v0 when user taper n is invalid.
double user_law(int n, double t, double v0, double v1, double length) {
  if (!user_taper_valid(n)) return v0;
  return v0 + (v1 - v0) * user_taper(n, t, length);
}

// The circle (and sweep direction) of a circular arc at z: the S-bend's second half turns
// about the centre mirrored through the midpoint, in the other direction.
struct Circle {
  double xc, zc, radius, direction;
};

Circle arc_circle(const Component& s, double z) noexcept {
  const EndPoint& b = s.endpoints[kBegin];
  const EndPoint& e = s.endpoints[kEnd];
  const double dz = e.z.value - b.z.value;
  const double sigma = dz >= 0 ? 1.0 : -1.0;
  Circle c{s.segment.arc_center_x, s.segment.arc_center_z, s.segment.arc_radius.value,
           (s.segment.arc_fangle.value - s.segment.arc_iangle.value) * sigma};
  // Example: an S-bend from x = 0, z = 0 to x = 2, z = 10 with centre x = 13, z = 0 and radius 13
  // changes after z = 5 to the centre x = -11, z = 10. Both circles give x = 1 there (13 - 12 and
  // -11 + 12), so the line has no jump.
  if (s.segment.arc_type == ARC_SBEND && (z - b.z.value) * sigma > std::fabs(dz) / 2) {
    c.xc = b.x.value + e.x.value - c.xc;
    c.zc = b.z.value + e.z.value - c.zc;
    c.direction = -c.direction;
  }
  return c;
}

// The value law with the sign rule s given: s = -1 runs the growing taper backwards (value
// tapers that shrink); the position law always takes s = +1.
double taper_law(TaperProperty property, int type, double t, double v0, double v1, double length,
                 double s) {
  const double d = v1 - v0;
  switch (type) {
    case TAPER_NONE:
      return v0;
    case TAPER_LINEAR:
      return v0 + t * d;
    case TAPER_QUADRATIC:
      // With s = -1 the factor is (2 - t) t: from 4 to 2 at t = 0.5 this gives 4 - 0.75 * 2 = 2.5,
      // as growing from 2 to 4 does; s = 1 gives 3.5.
      return v0 + (s * t + 1 - s) * t * d;
    case TAPER_EXPONENTIAL:
      return v0 + d * std::expm1(s * t) / std::expm1(s);
    default:
      break;
  }
  if (const int n = user_number(type)) return user_law(n, t, v0, v1, length);
  return invalid_taper(property, type);
}

}  // namespace

double taper_parameter(const Component& segment, double z) noexcept {
  const double z0 = segment.endpoints[kBegin].z.value;
  const double dz = segment.endpoints[kEnd].z.value - z0;
  return dz == 0 ? 0.0 : (z - z0) / dz;
}

double taper_value(int type, double t, double v0, double v1, double length) {
  return taper_value(TaperProperty::kAny, type, t, v0, v1, length);
}

double taper_value(TaperProperty property, int type, double t, double v0, double v1,
                   double length) {
  return taper_law(property, type, t, v0, v1, length, (v1 - v0) < 0 ? -1.0 : 1.0);
}

double position_value(TaperProperty property, int type, double t, double v0, double v1,
                      double length) {
  return taper_law(property, type, t, v0, v1, length, 1.0);
}

int user_taper_valid(int n) {
  const Circuit* circuit = geometry_circuit();
  if (circuit && circuit->user_tapers && n >= 1 && n <= capacity_limits().max_user_functions) {
    // A grating needs no loaded data, so it is accepted before the data check.
    if (circuit->user_tapers[n - 1].type == UF_GRATING) return 1;
    const UserData* data = circuit->user_taper_data ? circuit->user_taper_data[n - 1] : nullptr;
    if (data && data->nx > 0 && data->values) return 1;
  }
  raise_error("Invalid user taper %d.", n);
  return 0;
}

double user_taper(int n, double t, double length) {
  if (!user_taper_valid(n)) return 0.0;
  // The check has shown the circuit, its taper array and, unless this is a grating, the data to be
  // present, hence no null tests here.
  const Circuit* circuit = geometry_circuit();
  if (circuit->user_tapers[n - 1].type == UF_GRATING) return grating_value(n, t, length);
  return userdata_value1(circuit->user_taper_data[n - 1], t).real();
}

double user_taper_slope(int n, double t, double length) {
  // One-sided differences at the ends keep both samples within 0 to 1 for t in that range: t = 0
  // samples 0 and 0.0001. An invalid taper gives slope 0 and is reported by both evaluations.
  if (t < kSlopeStep) {
    return (user_taper(n, t + kSlopeStep, length) - user_taper(n, t, length)) / kSlopeStep;
  }
  if (t <= 1 - kSlopeStep) {
    return (user_taper(n, t + kSlopeStep, length) - user_taper(n, t - kSlopeStep, length)) /
           (2 * kSlopeStep);
  }
  return (user_taper(n, t, length) - user_taper(n, t - kSlopeStep, length)) / kSlopeStep;
}

double arc_x(const Component& segment, double z) {
  const EndPoint& b = segment.endpoints[kBegin];
  const double dx = segment.endpoints[kEnd].x.value - b.x.value;
  const double t = taper_parameter(segment, z);
  switch (segment.segment.arc_type) {
    case ARC_COSINE:
      return b.x.value + dx * (1 - std::cos(kPi * t)) / 2;
    case ARC_RAISED:
      return b.x.value + dx * (t - std::sin(2 * kPi * t) / (2 * kPi));
    default:
      break;
  }
  // A circular arc of radius 0 is the straight chord.
  if (segment.segment.arc_radius.value == 0) return b.x.value + dx * t;
  const Circle c = arc_circle(segment, z);
  const double q = c.radius * c.radius - (z - c.zc) * (z - c.zc);
  // Beyond the circle the root would be NaN; both half circles meet at the centre's x, so
  // returning it avoids a jump.
  if (q < 0) return c.xc;
  return c.direction < 0 ? c.xc + std::sqrt(q) : c.xc - std::sqrt(q);
}

double arc_angle(const Component& segment, double z) {
  const EndPoint& b = segment.endpoints[kBegin];
  const EndPoint& e = segment.endpoints[kEnd];
  const double dx = e.x.value - b.x.value;
  const double dz = e.z.value - b.z.value;
  const double t = taper_parameter(segment, z);
  switch (segment.segment.arc_type) {
    case ARC_COSINE:
      if (dz == 0) return 0.0;
      // The argument is the derivative of the cosine formula in arc_x, so the two must change
      // together; the raised case likewise.
      return std::atan((dx / dz) * (kPi / 2) * std::sin(kPi * t)) * kDegPerRad;
    case ARC_RAISED:
      if (dz == 0) return 0.0;
      return std::atan((dx / dz) * (1 - std::cos(2 * kPi * t))) * kDegPerRad;
    default:
      break;
  }
  if (dx == 0) return 0.0;
  if (segment.segment.arc_radius.value == 0) return atan2_degrees(dx, dz);
  const Circle c = arc_circle(segment, z);
  const double q = c.radius * c.radius - (z - c.zc) * (z - c.zc);
  if (q < 0) return 90.0;
  // The circle's slope is (z - zc) / sqrt(q), negated on the side where arc_x adds the root. In
  // the example at arc_circle both halves tilt by atan(5/12), about 22.6 degrees, at z = 5.
  const double angle = atan2_degrees(z - c.zc, std::sqrt(q));
  return c.direction < 0 ? -angle : angle;
}

}  // namespace dibx
