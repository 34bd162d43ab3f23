// The polygon slicer: where a closed outline in the x-z plane lies across x at a given z.
//
// A sweep line over z with an active edge list. Queries at increasing z move the line forward
// and touch only the active edges and the edges starting between the old and the new z; a
// query below the current line rebuilds the active list from the first edge. A vertex exactly
// on the line counts once: edges leaving a local minimum start there, edges reaching a local
// maximum end there, and where a side passes through a vertex the lower edge is still active
// and the upper one starts only strictly above it. Horizontal edges are never active.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/polygon_info.h"

namespace dibx {

// One edge of the outline; `lower` and `upper` index the slicer's points.
struct PolygonEdge {
  std::int32_t lower;       // end point with the smaller z (the first one when equal)
  std::int32_t upper;       // the other end point
  std::int32_t at_minimum;  // 1 when the edge touches a local-minimum vertex
};

// An edge crossing the sweep line, with what moving it needs at hand.
struct ActiveEdge {
  std::int32_t edge;  // index into PolygonSlicer::edges
  double x;           // where the edge crosses the sweep line
  double slope;       // dx/dz
  double lower_x;     // its lower end point
  double lower_z;
  double upper_z;  // it leaves the list once the line is above this
};

struct PolygonSlicer {
  std::vector<PolygonEdge> edges;  // sorted by lower z, marked edges first among equal z
  std::int32_t edge_count = 0;
  std::int32_t next_edge = 0;                                 // first sorted edge not yet looked at
  std::vector<ActiveEdge> active;                             // in crossing order, left to right
  std::vector<ActiveEdge> incoming;                           // scratch of a move
  std::vector<ActiveEdge> merged;                             // scratch of a move
  double sweep_z = -std::numeric_limits<double>::infinity();  // before the first sweep
  double first_exit = std::numeric_limits<double>::infinity();  // lowest upper z of the active
  double zmin = 0;
  double zmax = 0;
  double xmin = 0;
  double xmax = 0;
  std::int32_t point_count = 0;     // points of the outline as given
  const PointXZ* points = nullptr;  // the outline (not owned)
};

// (Re)builds the slicer from an outline of `point_count` points; what it held before is
// released first. When the last point does not repeat the first, the slicer closes the outline
// itself with an edge back to point 0 (the points are not changed). Fewer than 2 points, or a
// null array, give an empty slicer: no edges, every range 0. Non-finite coordinates do not
// break the edge order. The points must outlive the slicer. Raises "out of memory." (leaving
// the slicer empty) when the edge arrays cannot be allocated.
void polygon_build(PolygonSlicer& slicer, int point_count, const PointXZ* points);

// Frees the active list and the edge array; the slicer is then empty.
void polygon_release(PolygonSlicer& slicer) noexcept;

// Moves the sweep line to z (a NaN z is taken as zmin). Below the current line the active list
// is rebuilt from the start.
void polygon_sweep_to(PolygonSlicer& slicer, double z);

// Clamps z into [zmin, zmax], sweeps there and pairs the active edges from the left: returns
// the number of pairs, with `lower` and `upper` the smallest and largest x over all pairs (the
// full span, also for a polygon crossing the line more than once). An odd last edge pairs with
// the previous pair's second edge. A lone edge with no pair before it raises
// "Invalid polygon (L-NULL)."; with no pair found the result is 0 and lower = upper = 0.
int polygon_extent(PolygonSlicer& slicer, double z, double& lower, double& upper);

// The mean lean, in degrees from the z axis (positive towards +x), of the leftmost and the
// rightmost active side at z (clamped and swept as for the extent). With a single active edge
// it is both sides. With none, raises "Invalid polygon (A-Zero)." and returns 0.
double polygon_angle(PolygonSlicer& slicer, double z);

// x of sorted edge `edge` at z, interpolated linearly between its end points (extrapolated
// outside them); a horizontal edge gives its lower point's x.
double edge_x(const PolygonSlicer& slicer, int edge, double z) noexcept;

// The slicer a polygon component caches: the slicer plus the size of the placed point array
// it built (PolygonPart::outline_points when that is not the stored points).
struct PolygonOutline final : PolygonInfo {
  PolygonSlicer slicer;
  std::int32_t placed_count = 0;
};

// Places the points of a polygon (or of a segment drawn as one) in design coordinates and
// builds its slicer. With begin.x = x0, begin.z = z0, xscale sx, zscale sz and angle a
// (degrees, all evaluated values; a segment's outline is never scaled, sx = sz = 1): when
// x0 = z0 = 0, sx = sz = 1 and a = 0 the slicer works on
// the stored points themselves (a placed array from an earlier build is freed); otherwise
// point (x, z) is placed at (X cos a + Z sin a + x0, -X sin a + Z cos a + z0) with X = x sx,
// Z = z sz, in a placed array owned by the component and reallocated whenever its size no
// longer matches `count`. The stored points never change. Components without polygon points
// get no cache. Raises "out of memory." when an array cannot be allocated.
void polygon_outline_build(Component& component);

// The slicer of a component whose effective type is polygon, building the outline on first use
// (the cache is derived data: it is built even through a const component); null for any other
// component or when the outline cannot be built.
PolygonSlicer* component_slicer(const Component& component);

}  // namespace dibx
