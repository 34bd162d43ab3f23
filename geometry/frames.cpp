/*
 * Converts points and directions between the design axes and the axes of one segment. Both come
 * from the vector between the segment's two vertices, recomputed on each call, so nothing is
 * cached and a moved vertex takes effect at once. The planar transforms turn by theta alone, while
 * the spatial ones build a full matrix from all three angles. Each pair undoes itself only when
 * both calls get the same `rotate_only`.
 */
#include "geometry/frames.h"

#include <cmath>

#include "runtime/error.h"

namespace dibx {
namespace {

// pi / 180, needed for the roll alone: atan2 and asin already give radians.
constexpr double kRadPerDeg = 0.017453292519943295;

struct Offset {
  double dx, dy, dz;
};

Offset axis(const Component& s) noexcept {
  const EndPoint& b = s.endpoints[kBegin];
  const EndPoint& e = s.endpoints[kEnd];
  return {e.x.value - b.x.value, e.y.value - b.y.value, e.z.value - b.z.value};
}

// Reports `message` for a segment without its own frame; the caller goes on either way.
void require_extended(const Component& s, const char* operation) {
  if (s.type != kSegment || !s.segment.extended) raise_error("Internal Error: in %s", operation);
}

// Taking dx first measures the angle from +z, so an offset along +x gives pi / 2. A zero offset
// gives 0.
double theta_of(const Component& s) noexcept {
  const Offset d = axis(s);
  return std::atan2(d.dx, d.dz);
}

// The three angles, without the check. A segment of zero length has phi 0.
void angles(const Component& s, double& theta, double& phi, double& psi) noexcept {
  const Offset d = axis(s);
  const double length = std::sqrt(d.dx * d.dx + d.dy * d.dy + d.dz * d.dz);
  theta = std::atan2(d.dx, d.dz);
  // The test avoids 0 / 0, whose NaN would spread through the whole matrix.
  phi = length > 0 ? std::asin(d.dy / length) : 0.0;
  // Other component types can get here once the error report returns; they count as unrolled.
  psi = s.type == kSegment ? s.segment.euler_psi.value * kRadPerDeg : 0.0;
}

// Rows of R (design frame to own frame) for the given angles.
struct Rotation {
  double m[3][3];
};

Rotation rotation(const Component& s) noexcept {
  double theta, phi, psi;
  angles(s, theta, phi, psi);
  const double ct = std::cos(theta), st = std::sin(theta);
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double cs = std::cos(psi), ss = std::sin(psi);
  // The rows are the own axes in design coordinates, the last being the unit vector from begin to
  // end. With phi and psi 0 this reduces to the planar transform.
  return {{{cs * ct + ss * sp * st, -ss * cp, ss * sp * ct - cs * st},
           {ss * ct - cs * sp * st, cs * cp, -cs * sp * ct - ss * st},
           {cp * st, sp, cp * ct}}};
}

}  // namespace

double calceuler(const Component& segment) {
  require_extended(segment, "calceuler");
  return theta_of(segment);
}

void calceuler(const Component& segment, double& theta, double& phi, double& psi) {
  require_extended(segment, "calceuler");
  angles(segment, theta, phi, psi);
}

void toprime(const Component& segment, double x, double z, double& xp, double& zp,
             int rotate_only) {
  require_extended(segment, "toprime");
  const double theta = theta_of(segment);
  const double c = std::cos(theta), s = std::sin(theta);
  const EndPoint& b = segment.endpoints[kBegin];
  const double dx = rotate_only ? x : x - b.x.value;
  const double dz = rotate_only ? z : z - b.z.value;
  // For an end vertex at offset (3, 4), c = 0.8 and s = 0.6, giving (0, 5): the end lies on the z'
  // axis.
  xp = c * dx - s * dz;
  zp = s * dx + c * dz;
}

void tounprime(const Component& segment, double xp, double zp, double& x, double& z,
               int rotate_only) {
  require_extended(segment, "tounprime");
  const double theta = theta_of(segment);
  const EndPoint& b = segment.endpoints[kBegin];
  rotate_back(xp, zp, rotate_only ? 0.0 : b.x.value, rotate_only ? 0.0 : b.z.value, std::cos(theta),
              std::sin(theta), x, z);
}

void toprime(const Component& segment, double x, double y, double z, double& xp, double& yp,
             double& zp, int rotate_only) {
  require_extended(segment, "toprime");
  const Rotation r = rotation(segment);
  const EndPoint& b = segment.endpoints[kBegin];
  const double d[3] = {rotate_only ? x : x - b.x.value, rotate_only ? y : y - b.y.value,
                       rotate_only ? z : z - b.z.value};
  double out[3];
  for (int i = 0; i < 3; ++i) out[i] = r.m[i][0] * d[0] + r.m[i][1] * d[1] + r.m[i][2] * d[2];
  xp = out[0];
  yp = out[1];
  zp = out[2];
}

void tounprime(const Component& segment, double xp, double yp, double zp, double& x, double& y,
               double& z, int rotate_only) {
  require_extended(segment, "tounprime");
  const Rotation r = rotation(segment);
  const EndPoint& b = segment.endpoints[kBegin];
  const double p[3] = {xp, yp, zp};
  double out[3];
  // The indices are swapped against toprime: R is orthonormal, so its transpose is its inverse.
  for (int j = 0; j < 3; ++j) out[j] = r.m[0][j] * p[0] + r.m[1][j] * p[1] + r.m[2][j] * p[2];
  x = out[0] + (rotate_only ? 0.0 : b.x.value);
  y = out[1] + (rotate_only ? 0.0 : b.y.value);
  z = out[2] + (rotate_only ? 0.0 : b.z.value);
}

void rotate_back(double xp, double zp, double x0, double z0, double c, double s, double& x,
                 double& z) noexcept {
  // Undoes the example in toprime: (0, 5) gives back (3, 4).
  x = c * xp + s * zp + x0;
  z = -s * xp + c * zp + z0;
}

double segment_length_xz(const Component& segment) noexcept {
  const Offset d = axis(segment);
  return std::sqrt(d.dx * d.dx + d.dz * d.dz);
}

// Equals z' of the end vertex in the spatial frame. An offset of (3, 12, 4) gives 13, against 5 in
// the x-z plane.
double segment_length(const Component& segment) noexcept {
  const Offset d = axis(segment);
  return std::sqrt(d.dx * d.dx + d.dy * d.dy + d.dz * d.dz);
}

}  // namespace dibx
