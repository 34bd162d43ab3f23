// Coordinate frames of extended segments: Euler angles and the transforms between the design
// frame (x, y, z) and a segment's own frame (x', y', z'), z' along its axis from the begin
// vertex.
//
// theta = atan2(dx, dz) (azimuth, from +z towards +x), phi = asin(dy / |d|) (elevation; 0 for
// a segment of zero length), psi = euler_psi in radians (roll), with d = end - begin. All
// angles are radians. Every function here expects an extended segment: for any other
// component it reports "Internal Error: in calceuler" (toprime, tounprime) through the trap
// and, when control comes back, works with the vertices as they are.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// theta of the segment.
double calceuler(const Component& segment);
// theta, phi and psi of the segment.
void calceuler(const Component& segment, double& theta, double& phi, double& psi);

// Two-dimensional transforms in the x-z plane (theta only). With rotate_only non-zero the
// begin vertex is neither subtracted nor added (a direction, not a point).
void toprime(const Component& segment, double x, double z, double& xp, double& zp, int rotate_only);
void tounprime(const Component& segment, double xp, double zp, double& x, double& z,
               int rotate_only);

// Three-dimensional transforms: toprime applies R(theta, phi, psi) to the offset from the begin
// vertex, tounprime its transpose and adds the begin vertex back.
void toprime(const Component& segment, double x, double y, double z, double& xp, double& yp,
             double& zp, int rotate_only);
void tounprime(const Component& segment, double xp, double yp, double zp, double& x, double& y,
               double& z, int rotate_only);

// (x, z) = (c x' + s z' + x0, -s x' + c z' + z0), with the cosine c and sine s given.
void rotate_back(double xp, double zp, double x0, double z0, double c, double s, double& x,
                 double& z) noexcept;

// Length of the segment in the x-z plane, and in space.
double segment_length_xz(const Component& segment) noexcept;
double segment_length(const Component& segment) noexcept;

}  // namespace dibx
