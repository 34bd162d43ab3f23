// Bounding boxes of components and designs in the x-z plane, and the profile of a tilted lens.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// An axis-aligned box; the empty box has xmin > xmax (see empty_box()).
struct Box {
  double xmin;
  double xmax;
  double zmin;
  double zmax;
};

// The empty box (+big, -big in both directions) that any union widens.
Box empty_box() noexcept;

// Widens `box` to cover the point (x, z).
void box_add_point(Box& box, double x, double z) noexcept;

// Widens `box` to cover `other`.
void box_add_box(Box& box, const Box& other) noexcept;

// 1 when the two boxes overlap or touch, else 0.
int boxes_meet(const Box& a, const Box& b) noexcept;

// The component's box, by effective type: a polygon's outline range; a lens from its aperture
// and sags (tilted: its own-frame rectangle turned by the angle); a time monitor or simulation
// region from its sizes (unbounded sizes taken from the domain window); a circuit reference from
// the extent of the loaded design (or +-begin.width/2) turned by reference_angle and moved to its
// begin point; a segment from its end points, widened by the width at each end when
// `with_width` is non-zero (extended segments: the projection of their 3-D box); anything else
// the square begin.x +- begin.width/2, begin.z +- begin.width/2.
void component_extent(const Component& component, int with_width, Box& box);

// The union of the boxes (with widths) of every component except time monitors and
// simulation regions; (-1, 1, 0, 1) when there is none.
void circuit_extent(const Circuit& circuit, Box& box);

// Turns the box by `angle` degrees about the origin, (x, z) -> (x cos A + z sin A,
// z cos A - x sin A), moves it by (x0, z0), and replaces it by the box of its four turned
// corners. With angle 0 only the move.
void transform_box(Box& box, double x0, double z0, double angle) noexcept;

// The box of a circuit reference in its own frame, before it is turned by reference_angle and
// moved to its begin point: the extent of the loaded design, or +-begin.width/2 in both
// directions when nothing is loaded.
Box reference_box(const Component& reference);

// The shape of a lens in its own frame (lateral x', axial z' from the centre): aperture half
// width h = min(begin.width/2, |rfront|, |rback|), half thickness T = tcenter/2 and the sags of
// the two faces, |r| - sqrt(r^2 - h^2) (0 for a radius above 9.9e29). The front face spans
// z' from -T - front_sag to -T, the flat sides -T to T, the back face T to T + back_sag.
struct LensShape {
  double front_radius;  // |rfront|
  double back_radius;   // |rback|
  double half_thickness;
  double h;
  double front_sag;
  double back_sag;
};
LensShape lens_shape(const Component& lens);

// Half the width of an untilted lens at z' along its axis from the centre: h over the flat
// sides, the circle of a face over its cap, 0 beyond the vertices and for z' beyond a flat
// face.
double lens_half_width(const LensShape& lens, double zp) noexcept;

// For a lens (type 3) with a non-zero angle: the offsets from begin.x of the left (`lower`) and
// right (`upper`) edge of the lens on the line at z. Both faces are treated as convex (absolute
// radii); a face with a radius above 1e14 is flat.
void lens_profile(const Component& lens, double z, double& lower, double& upper);

}  // namespace dibx
