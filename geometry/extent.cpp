/*
 * Computes axis-aligned boxes in the x-z plane for components and whole circuits, along with the
 * lens shape that the width queries also use. component_extent chooses a routine by effective
 * type, and circuit_extent joins the resulting boxes. A loaded reference leads back into
 * circuit_extent for the circuit it holds, and that box is then turned and shifted into place.
 * Boxes built from points start out inverted and grow with each point. The lens functions work in
 * the lens's own frame, centred on its begin point.
 */
#include "geometry/extent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "circuit/component.h"
#include "geometry/component_props.h"
#include "geometry/context.h"
#include "geometry/frames.h"
#include "geometry/polygon.h"
#include "geometry/taper.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "symbols/codes.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kRadiansPerDegree = kDegree;

double begin_value(const Component& c, Param EndPoint::*field) noexcept {
  return (c.endpoints[kBegin].*field).value;
}

// The structure in force for an extended segment: its own, or for STRUCT_DEFAULT the
// geometry circuit's symbol `structure`.
int segment_structure(const Component& segment) {
  if (segment.structure != STRUCT_DEFAULT) return segment.structure;
  Circuit* circuit = geometry_circuit();
  if (!circuit) return STRUCT_DEFAULT;
  const LookupResult found = symtab_lookup(circuit_symbols(*circuit), "structure");
  return found.ok ? round_half_away(found.value) : STRUCT_DEFAULT;
}

// The projection of an extended segment's 3-D box: the corners of its end cross-sections
// mapped back to design coordinates.
void extended_segment_extent(const Component& c, Box& box) {
  const int structure = segment_structure(c);
  // These two structures stand on y' = 0 while others are centred on the axis: a height of 2 spans
  // 0 to 2 instead of -1 to 1.
  const bool from_base = structure == STRUCT_RIBRIDGE || structure == STRUCT_MULTILAYER;
  const double length = segment_length(c);
  box = empty_box();
  for (double zp : {0.0, length}) {
    const double w = width_in_frame(c, zp) / 2;
    const double h = height_in_frame(c, zp) / 2;
    const double y_low = from_base ? 0.0 : -h;
    const double y_high = from_base ? 2 * h : h;
    for (double xp : {-w, w}) {
      for (double yp : {y_low, y_high}) {
        double x = 0;
        double y = 0;
        double z = 0;
        // All eight corners are mapped, because after the turn any of them may be the outermost in
        // x or z.
        tounprime(c, xp, yp, zp, x, y, z, 0);
        box_add_point(box, x, z);
      }
    }
  }
}

void segment_extent(const Component& c, int with_width, Box& box) {
  if (c.segment.extended) {
    extended_segment_extent(c, box);
    return;
  }
  box = empty_box();
  const bool horizontal = effective_width_measure(c) == WIDTH_HORIZONTAL;
  for (const EndPoint& end : c.endpoints) {
    const double x = end.x.value;
    const double z = end.z.value;
    // Without width only the two centre points count, so a segment parallel to z gets a box of
    // zero width.
    if (!with_width) {
      box_add_point(box, x, z);
      continue;
    }
    // A width measured across the centre line has to be converted to its x extent at this end
    // first.
    const double w = horizontal ? end.width.value : horizontal_width(c, z);
    box_add_point(box, x - w / 2, z);
    box_add_point(box, x + w / 2, z);
  }
}

void lens_extent(const Component& c, Box& box) {
  const LensShape lens = lens_shape(c);
  // The box is laid out around the lens centre, with the front face towards -z and each cap adding
  // its sag, and only then moved and turned.
  box = {-lens.h, lens.h, -lens.half_thickness - lens.front_sag,
         lens.half_thickness + lens.back_sag};
  transform_box(box, begin_value(c, &EndPoint::x), begin_value(c, &EndPoint::z),
                c.lens.angle.value);
}

// x of the centre of a monitor or region (the domain window's middle when unbounded).
double centre_x(const Component& c) { return component_x(c, begin_value(c, &EndPoint::z)); }

void monitor_extent(const Component& c, Box& box) {
  double u = monitor_size_x(c) / 2;
  double v = monitor_size_z(c) / 2;
  if (monitor_across_z(c)) std::swap(u, v);
  const double x = centre_x(c);
  const double z = begin_value(c, &EndPoint::z);
  box = {x - u, x + u, z - v, z + v};
}

void region_extent(const Component& c, Box& box) {
  const double w = region_width(c) / 2;
  const double x = centre_x(c);
  const double z0 = c.endpoints[kBegin].z.value;
  const double z1 = c.endpoints[kEnd].z.value;
  // The end point may lie before the begin point, so the two are sorted.
  box = {x - w, x + w, std::min(z0, z1), std::max(z0, z1)};
}

void polygon_extent_box(const Component& c, Box& box) {
  const PolygonSlicer* s = component_slicer(c);
  // Without edges the slicer's limits are not used, and the box shrinks to the begin point.
  if (s && s->edge_count > 0) {
    box = {s->xmin, s->xmax, s->zmin, s->zmax};
    return;
  }
  const double x = begin_value(c, &EndPoint::x);
  const double z = begin_value(c, &EndPoint::z);
  box = {x, x, z, z};
}

}  // namespace

// Inverted limits make the first added point the whole box, and make joining an empty box change
// nothing.
Box empty_box() noexcept { return {kInfinity, -kInfinity, kInfinity, -kInfinity}; }

void box_add_point(Box& box, double x, double z) noexcept {
  box.xmin = std::min(box.xmin, x);
  box.xmax = std::max(box.xmax, x);
  box.zmin = std::min(box.zmin, z);
  box.zmax = std::max(box.zmax, z);
}

void box_add_box(Box& box, const Box& other) noexcept {
  box.xmin = std::min(box.xmin, other.xmin);
  box.xmax = std::max(box.xmax, other.xmax);
  box.zmin = std::min(box.zmin, other.zmin);
  box.zmax = std::max(box.zmax, other.zmax);
}

// Boxes that share only an edge or a corner meet as well.
int boxes_meet(const Box& a, const Box& b) noexcept {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.zmin <= b.zmax && b.zmin <= a.zmax;
}

Box reference_box(const Component& reference) {
  Box box;
  // The result is in the reference's own frame; component_extent adds its position and angle. With
  // nothing loaded, a square of the begin width marks the place.
  if (reference.reference.loaded) {
    circuit_extent(*reference.reference.loaded, box);
  } else {
    const double w = begin_value(reference, &EndPoint::width) / 2;
    box = {-w, w, -w, w};
  }
  return box;
}

void component_extent(const Component& c, int with_width, Box& box) {
  switch (static_cast<ComponentType>(component_effective_type(c))) {
    case kPolygon:
      polygon_extent_box(c, box);
      return;
    case kLens:
      lens_extent(c, box);
      return;
    case kTimeMonitor:
      monitor_extent(c, box);
      return;
    case kSimulationRegion:
      region_extent(c, box);
      return;
    case kCircuitReference:
      box = reference_box(c);
      transform_box(box, begin_value(c, &EndPoint::x), begin_value(c, &EndPoint::z),
                    c.reference_angle.value);
      return;
    case kSegment:
      segment_extent(c, with_width, box);
      return;
    case kMark:
    case kVacant:
      break;
  }
  // Marks (and any other type): a square of the begin width around the begin point.
  const double x = begin_value(c, &EndPoint::x);
  const double z = begin_value(c, &EndPoint::z);
  const double w = begin_value(c, &EndPoint::width) / 2;
  box = {x - w, x + w, z - w, z + w};
}

void circuit_extent(const Circuit& circuit, Box& box) {
  box = empty_box();
  bool any = false;
  // Components are numbered from 1.
  for (int i = 1; i <= circuit.component_count; ++i) {
    const Component* c = circuit_component(&circuit, i);
    if (!c) break;
    const int type = component_effective_type(*c);
    if (is_run_marker(type)) continue;
    Box part;
    component_extent(*c, 1, part);
    box_add_box(box, part);
    any = true;
  }
  // Without this, a circuit that has nothing to draw would hand its infinite, inverted limits to
  // the caller, such as a reference that then transforms them.
  if (!any) box = {-1, 1, 0, 1};
}

void transform_box(Box& box, double x0, double z0, double angle) noexcept {
  if (angle == 0) {
    box = {box.xmin + x0, box.xmax + x0, box.zmin + z0, box.zmax + z0};
    return;
  }
  // A positive angle turns +z towards +x, the sign component_angle uses. The box -1..1 in x and
  // 0..4 in z becomes 0..4 in x and -1..1 in z at 90 degrees; at slanted angles the result
  // encloses the turned box and is larger than it.
  const double c = std::cos(angle * kRadiansPerDegree);
  const double s = std::sin(angle * kRadiansPerDegree);
  // The corners are read from a copy, since box itself is emptied to collect the turned points.
  const Box from = box;
  box = empty_box();
  for (double x : {from.xmin, from.xmax}) {
    for (double z : {from.zmin, from.zmax})
      box_add_point(box, x * c + z * s + x0, z * c - x * s + z0);
  }
}

LensShape lens_shape(const Component& lens) {
  LensShape shape;
  shape.front_radius = std::fabs(lens.lens.rfront.value);
  shape.back_radius = std::fabs(lens.lens.rback.value);
  shape.half_thickness = lens.lens.tcenter.value / 2;
  // Half the aperture, limited by both radii so that r * r - h * h in the sag cannot go negative.
  shape.h =
      std::min({begin_value(lens, &EndPoint::width) / 2, shape.front_radius, shape.back_radius});
  // The depth of the cap over the aperture: r = 5 and h = 3 give 5 - 4 = 1. Radii above 9.9e29
  // count as plane, with depth 0.
  const auto sag = [&](double r) {
    return r > 9.9e29 ? 0.0 : r - guarded_sqrt(r * r - shape.h * shape.h);
  };
  shape.front_sag = sag(shape.front_radius);
  shape.back_sag = sag(shape.back_radius);
  return shape;
}

// Here zp is measured along the lens axis from the lens centre, unlike the design z that
// lens_profile takes.
double lens_half_width(const LensShape& lens, double zp) noexcept {
  const double t = lens.half_thickness;
  if (zp >= -t && zp <= t) return lens.h;
  // The distance beyond the flat part, against the face's sag; the face's circle is centred
  // r - sag inside the flat part.
  const bool front = zp < -t;
  const double beyond = front ? -t - zp : zp - t;
  const double r = front ? lens.front_radius : lens.back_radius;
  const double sag = front ? lens.front_sag : lens.back_sag;
  // Written as a negation so that a NaN position also yields 0.
  if (!(beyond < sag)) return 0;
  const double u = r - sag + beyond;
  const double squared = r * r - u * u;
  // The limit to h absorbs rounding next to the flat part, where the root should equal h.
  return squared > 0 ? std::min(std::sqrt(squared), lens.h) : 0.0;
}

// Cuts a tilted lens along a line of constant z. In the lens frame that line is z' = u + x' t;
// each pass of the loop finds x' at one edge and converts it to x relative to begin.x, which
// component_x adds back.
void lens_profile(const Component& lens, double z, double& lower, double& upper) {
  const LensShape shape = lens_shape(lens);
  const double rf = shape.front_radius;
  const double rb = shape.back_radius;
  const double T = shape.half_thickness;
  const double h = shape.h;
  // Each centre lies one radius inwards from its vertex: with T = 1, sag 1 and both radii 5, the
  // front centre is at 5 - 1 - 1 = 3 and the back one at -3.
  const double front_centre = rf - T - shape.front_sag;
  const double back_centre = T - rb + shape.back_sag;
  const double d = z - begin_value(lens, &EndPoint::z);
  double theta = lens.lens.angle.value * kRadiansPerDegree;
  // Near a right angle the divisions by c below would blow up, so the angle is moved just short of
  // 90 degrees, keeping the sign of its sine.
  if (std::fabs(std::cos(theta)) < 1e-8) {
    const double near_right = 89.999999427 * kRadiansPerDegree;
    theta = std::sin(theta) <= 0 ? -near_right : near_right;
  }
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double t = std::tan(theta);
  const double u = d / c;
  // Where the line z' = u + x' t meets the circle of radius r centred on the axis at zc.
  const auto crossing = [&](double r, double zc, int k) {
    const double gap = zc - u;
    const double q = t * t + 1;
    // The root of q x'^2 - 2 t gap x' + gap^2 - r^2 = 0, which comes from putting the line into
    // the circle's equation; k picks the lower or upper solution.
    return (t * gap + k * guarded_sqrt(r * r * q - gap * gap)) / q;
  };
  for (int k : {-1, 1}) {
    // The z' at which the line reaches the side edge x' = k h. Within the flat part that edge is
    // the answer; beyond it the line leaves through the front or back face instead.
    const double p = k * h * t + u;
    double xp = k * h;
    if (p < -T) {
      // A face of radius above 1e14 is treated as the plane z' = -T, which keeps the huge radius
      // out of the square root. The division needs a nonzero tilt.
      xp = rf <= 1e14 ? crossing(rf, front_centre, k) : (-T - u) / t;
    } else if (p > T) {
      xp = rb <= 1e14 ? crossing(rb, back_centre, k) : (T - u) / t;
    }
    // Keeps the crossing inside the aperture. A line that passes a plane face outside the lens has
    // both solutions pushed to the same edge, so the width becomes 0.
    xp = std::max(-h, std::min(xp, h));
    (k < 0 ? lower : upper) = (xp + s * d) / c;
  }
}

}  // namespace dibx
