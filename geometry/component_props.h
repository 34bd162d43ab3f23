// Position, width, height and material properties of components along z.
//
// Every function takes a component and a z in design coordinates (the _Prime variants a z'
// along an extended segment's own axis) and returns a double. Errors are reported through the
// trap; when control comes back the function returns 0. Segments interpolate between their end
// points by their taper laws (geometry/taper.h); other components return their begin values
// unless stated. A segment drawn as a polygon (effective type 2) and a polygon take width and
// x from the polygon's extent at z. Layer tables and the symbol `structure` are those of the
// geometry circuit (geometry/context.h).
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// Transverse position of the centre: position_taper (arcs included) for x, position_y_taper
// for y ("Invalid position taper %d.", "Invalid position y taper %d."); a polygon the middle
// of its extent; a tilted lens begin.x plus the middle of its profile; an unbounded time
// monitor at phi 0 or an unbounded region the middle of the domain window.
double component_x(const Component& component, double z);
double component_y(const Component& component, double z);

// Local tilt of the centre line in degrees (positive towards +x); 0 where a segment has no z
// length (arcs excepted). Polygons and segments drawn as polygons: the polygon's angle at z;
// lenses: their angle; others 0.
double component_angle(const Component& component, double z);

// Width in the component's own measure: segments by width_taper ("Invalid width taper %d.");
// polygons their extent; lenses their aperture at z; time monitors and regions their sizes
// (monitor_size_x); others begin.width.
double component_width(const Component& component, double z);

// The width measure in force: width_measure, or for WIDTH_DEFAULT perpendicular on TAPER_ARC
// segments and horizontal otherwise. Non-segments are horizontal.
int effective_width_measure(const Component& component) noexcept;

// Horizontal width (the x extent at z). A perpendicular width is divided by the cosine of the
// tilt, floored at 0.01; on a circular arc by the cosine itself, capped at the doubled
// horizontal distance to the arc's outer edge plus 10 %.
double horizontal_width(const Component& component, double z);

// Width across the centre line: the width itself for a segment of perpendicular measure,
// otherwise (polygons and segments drawn as polygons too) width times the cosine of the tilt.
double perpendicular_width(const Component& component, double z);

// Height by height_taper ("Invalid height taper %d."); when either end's height is unset
// (below -9e29) the layer height at z. A spherical lens scales begin.height with its width
// (begin.height when begin.width is 0); other components begin.height.
double component_height(const Component& component, double z);

// Index contrast by index_taper ("Invalid index taper %d."), loss always linear.
double component_delta(const Component& component, double z);
double component_alpha(const Component& component, double z);

// Sum of the layer thicknesses of begin.layer_table (at most max_layers), each tapered towards
// the same layer of end.layer_table when that is another table (linear, or by the layer's taper
// when layer_taper n >= 1 selects layer taper n - 1; a layer missing at the end keeps its
// begin thickness). A table number outside the circuit's tables contributes nothing.
double layer_height(const Component& segment, double t);

// The same in an extended segment's own frame, t = z' / L (0 when L = 0). Not a segment:
// "Invalid component type %d in _WIDFN_Prime." (..._HGTFN_Prime, ..._LayerHGTFN_Prime).
// Not extended: "Internal Error: _WIDFN_Prime" (...), then t as in the design frame.
double width_in_frame(const Component& segment, double zp);
double height_in_frame(const Component& segment, double zp);
double layer_height_in_frame(const Component& segment, double zp);

// Full sizes of a time monitor (or vacant component) before turning by phi: along x, xsize or
// begin.width (unbounded: the domain window's width; 0: 5 % of it); along z, zsize or length
// (unbounded: the window's z extent; 0: 1 % of it).
double monitor_size_x(const Component& monitor);
double monitor_size_z(const Component& monitor);
// 1 when 45 < |phi| < 135: the monitor lies across z (its sizes exchange).
int monitor_across_z(const Component& monitor) noexcept;

// Width of a simulation region: begin.width, or the domain window's width when that is unset
// or unbounded.
double region_width(const Component& region);

// Width of an untilted lens at z: 2h over the centre part, the spherical caps beyond it.
double lens_width(const Component& lens, double z);

}  // namespace dibx
