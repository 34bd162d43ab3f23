// Segments drawn as polygons: the outline of a segment with a nonzero orientation.
#pragma once

#include "circuit/circuit.h"
#include "geometry/extent.h"

namespace dibx {

// Largest distance allowed between a curve and the chords that stand for it.
inline constexpr double kSagittaTolerance = 0.01;

// Upper bound on the steps of the polygon a segment becomes (arc steps or sample intervals); a
// longer outline is refused as an allocation failure.
inline constexpr int kMaxSegmentPolygonSteps = 1000000;

// Replaces the outline of a segment by its polygon: the points are stored relative to the
// begin point, with the polygon angle, scales and the outline data set up for slicing.
//  - arcs (TAPER_ARC, arc types ARC_FREE..ARC_SBEND): a band of the begin width along the
//    arc, 2n + 3 points (4n + 3 for an S-bend), n steps so that each chord stays within
//    kSagittaTolerance; equal angles or radius 0 give the 5-point rectangle from begin to
//    end. A negative radius keeps its sense of turn and its band width;
//  - straight and linearly placed segments: samples along the segment in its own frame,
//    fixed steps for grating and sampled-expression width tapers, adaptive steps otherwise,
//    each giving a left and right point; the polygon angle is the segment's direction plus
//    its reference angle.
// Errors: "Invalid position taper for as_polygon mode", "Invalid arc type for as_polygon
// mode", "Internal: as_polygon: j=%d, Npoly=%d", and "can't allocate memory for
// CreatePolyInfoForSegment." for an outline of more than kMaxSegmentPolygonSteps steps or a step
// count that is not finite. Non-segments are left alone.
void segment_to_polygon(Component& component);

// Replaces the outline of a segment by the polygon it draws in `window` (component_outline's
// points, the last repeating the first), stored relative to the begin point with angle 0 and
// scales 1, and marks it drawn as a polygon (orientation 1): it then draws exactly what it drew,
// and turns as polygons do. Its end points and other properties stay. A segment that draws
// nothing in the window is left alone; "can't allocate memory for
// CreatePolyInfoForSegment." when the outline cannot be stored. Non-segments are left alone.
void segment_drawing_to_polygon(Component& component, const Box& window);

// How a segment drawn as a centre line x(z) with cuts across z fares (orientation 0, not
// extended; anything else is kAlongZ):
//  - kAlongZ: it can be drawn so;
//  - kAsPolygon: it cannot, but its polygon (segment_to_polygon) draws it: a circular arc that
//    passes a tilt of 90 degrees (it turns back along z, so x(z) has two values), or a straight
//    or linearly placed segment across z (|end.z - begin.z| at most 1e-9 |end.x - begin.x|,
//    begin.x != end.x);
//  - kNowhere: neither can: another position law across z.
enum class SegmentDrawing { kAlongZ, kAsPolygon, kNowhere };
SegmentDrawing segment_drawing(const Component& component) noexcept;

}  // namespace dibx
