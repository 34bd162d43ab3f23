/*
 * Evaluates where a component's centre line lies, how it leans and how large it is at a given z.
 * Components of effective type polygon take x, angle and width from their slicer; segments turn z
 * into a taper parameter t and interpolate between their begin and end values; lenses, monitors
 * and regions use their own geometry or the domain window. The horizontal and perpendicular widths
 * are built from the width and angle queries. Layer tables, layer tapers and the window come from
 * the geometry context, which therefore has to be set before calls that depend on them.
 */
#include "geometry/component_props.h"

#include <algorithm>
#include <cmath>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "geometry/frames.h"
#include "geometry/polygon.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "symbols/predefined.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// A factor that turns radians into degrees, applied to the atan results; kRadPerDeg goes the other
// way, ahead of each cosine.
constexpr double kDegPerRad = kRadian;
constexpr double kRadPerDeg = kDegree;

const EndPoint& begin_of(const Component& c) noexcept { return c.endpoints[kBegin]; }
const EndPoint& end_of(const Component& c) noexcept { return c.endpoints[kEnd]; }

// Signed: negative when the end point lies before the begin point in z. The angle code relies on
// that sign.
double z_length(const Component& s) noexcept { return end_of(s).z.value - begin_of(s).z.value; }

// Asks for the effective type, since c.type still says segment for a segment that is drawn as a
// polygon. Callers test this before they switch on c.type.
bool drawn_as_polygon(const Component& c) noexcept { return component_effective_type(c) == 2; }

// Lower and upper x of a polygon (or a segment drawn as one) at z; both 0 without an outline.
void polygon_range(const Component& c, double z, double& lower, double& upper) {
  lower = upper = 0.0;
  if (PolygonSlicer* slicer = component_slicer(c)) polygon_extent(*slicer, z, lower, upper);
}

struct Window {
  double xmin, xmax, zmin, zmax;
};
Window domain_window() noexcept {
  Window w;
  get_domain_window(w.xmin, w.xmax, w.zmin, w.zmax);
  return w;
}

// The monitor's x size as given (xsize, else begin.width), before the window fallbacks.
double monitor_given_x(const Component& m) noexcept {
  const double xsize = m.time_monitor.xsize.value;
  return is_not_given(xsize) ? begin_of(m).width.value : xsize;
}

bool region_unbounded(const Component& r) noexcept {
  const double w = begin_of(r).width.value;
  return is_not_given(w) || is_unbounded(w);
}

// Width and height laws at t (t given, as the own-frame variants need).
double width_at(const Component& s, double t) {
  return taper_value(TaperProperty::kWidth, s.segment.width_taper, t, begin_of(s).width.value,
                     end_of(s).width.value, z_length(s));
}

double height_at(const Component& s, double t) {
  const double h0 = begin_of(s).height.value;
  const double h1 = end_of(s).height.value;
  if (is_not_given(h0) || is_not_given(h1)) return layer_height(s, t);
  return taper_value(TaperProperty::kHeight, s.segment.height_taper, t, h0, h1, z_length(s));
}

// The layer table `number` of the geometry circuit, or null when there is none such.
const LayerTable* layer_table(int number) noexcept {
  // Layer tables count from 0, so a number equal to layer_table_count is already outside.
  const Circuit* circuit = geometry_circuit();
  if (!circuit || !circuit->layer_tables || number < 0 || number >= circuit->layer_table_count) {
    return nullptr;
  }
  return &circuit->layer_tables[number];
}

// The taper of layer k under layer taper `number` (1-based; 0 or unknown: linear).
int layer_taper_code(int number, int k) {
  // Layer tapers count from 1 here: with three of them, numbers 1 to 3 select entries 0 to 2, and
  // 0 means none.
  const Circuit* circuit = geometry_circuit();
  if (number < 1 || !circuit || !circuit->layer_tapers || number > circuit->layer_taper_count) {
    return TAPER_LINEAR;
  }
  const LayerTable& table = circuit->layer_tapers[number - 1];
  // Layers are indexed from 1, so k == layer_count is still a valid entry.
  if (!table.layers || k > table.layer_count) return TAPER_LINEAR;
  // The layer's height field carries the taper code in these tables: a text is looked up as a
  // predefined name, otherwise the value is rounded to an integer.
  const Param& code = table.layers[k].height;
  return code.text[0] != '\0' ? predef_int(code.text) : round_half_away(code.value);
}

// t of an extended segment at z' (0 when it has no length); a segment that is not extended is
// reported with `name` and takes t from z as in the design frame.
double prime_parameter(const Component& s, double zp, const char* name) {
  if (!s.segment.extended) {
    raise_error("Internal Error: %s", name);
    return taper_parameter(s, zp);
  }
  const double length = segment_length(s);
  return length > 0 ? zp / length : 0.0;
}

bool require_segment(const Component& c, const char* name) {
  // Checks the stored type, so a segment drawn as a polygon passes.
  if (c.type == kSegment) return true;
  raise_error("Invalid component type %d in %s.", c.type, name);
  return false;
}

}  // namespace

double component_x(const Component& c, double z) {
  if (drawn_as_polygon(c)) {
    double lower, upper;
    polygon_range(c, z, lower, upper);
    return (lower + upper) / 2;
  }
  const EndPoint& b = begin_of(c);
  switch (static_cast<ComponentType>(c.type)) {
    case kSegment: {
      const int taper = c.segment.position_taper;
      // An arc's x follows from its arc geometry, so it leaves before the interpolation in t.
      if (taper == TAPER_ARC) return arc_x(c, z);
      return position_value(TaperProperty::kPosition, taper, taper_parameter(c, z), b.x.value,
                            end_of(c).x.value, z_length(c));
    }
    case kLens:
      // An untilted lens is symmetric about begin.x, so its middle needs no profile. The test also
      // keeps lens_profile away from angle 0, where it could divide by a zero tangent.
      if (c.lens.angle.value != 0) {
        double lower, upper;
        lens_profile(c, z, lower, upper);
        return b.x.value + (lower + upper) / 2;
      }
      return b.x.value;
    case kTimeMonitor:
    case kVacant:
      // A monitor turned by phi keeps begin.x even when it is unbounded. Otherwise a window from
      // -10 to 30 puts the centre at 10.
      if (is_unbounded(monitor_given_x(c)) && c.time_monitor.phi.value == 0) {
        const Window w = domain_window();
        return (w.xmin + w.xmax) / 2;
      }
      return b.x.value;
    case kSimulationRegion:
      if (region_unbounded(c)) {
        const Window w = domain_window();
        return (w.xmin + w.xmax) / 2;
      }
      return b.x.value;
    case kPolygon:
    case kMark:
    case kCircuitReference:
      break;
  }
  return b.x.value;
}

double component_y(const Component& c, double z) {
  const EndPoint& b = begin_of(c);
  if (c.type != kSegment) return b.y.value;
  return position_value(TaperProperty::kPositionY, c.segment.position_y_taper,
                        taper_parameter(c, z), b.y.value, end_of(c).y.value, z_length(c));
}

double component_angle(const Component& c, double z) {
  // What is drawn as a polygon, a segment too, leans as its outline does.
  if (drawn_as_polygon(c)) {
    if (PolygonSlicer* slicer = component_slicer(c)) return polygon_angle(*slicer, z);
    return 0.0;
  }
  switch (static_cast<ComponentType>(c.type)) {
    case kSegment:
      break;
    case kLens:
      return c.lens.angle.value;
    case kPolygon:
    case kMark:
    case kTimeMonitor:
    case kSimulationRegion:
    case kCircuitReference:
    case kVacant:
      return 0.0;
  }
  if (c.type != kSegment) return 0.0;  // not a component type
  const int taper = c.segment.position_taper;
  if (taper == TAPER_ARC) return arc_angle(c, z);
  const double dx = end_of(c).x.value - begin_of(c).x.value;
  const double dz = z_length(c);
  if (taper == TAPER_NONE) return 0.0;
  // This has to come before the dx / dz divisions below.
  if (dz == 0) {
    // Still report a selector that names no law.
    if (taper < TAPER_NONE || taper >= TAPER_USER_1 + capacity_limits().max_user_functions) {
      return position_value(TaperProperty::kPosition, taper, 0, 0, 0, 0);
    }
    return 0.0;
  }
  const double t = taper_parameter(c, z);
  switch (taper) {
    case TAPER_LINEAR:
      // Negating both differences makes a segment drawn backwards lean like the same line drawn
      // forwards: dx = 1, dz = -1 gives the angle of dx = -1, dz = 1.
      return dz < 0 ? atan2_degrees(-dx, -dz) : atan2_degrees(dx, dz);
    case TAPER_QUADRATIC:
      // The slope of a law in t squared: zero at t = 0, equal to the straight line's dx / dz at t
      // = 0.5 and twice that at t = 1.
      return std::atan(2 * t * dx / dz) * kDegPerRad;
    case TAPER_EXPONENTIAL:
      // The slope of (e^t - 1) / (e - 1): about 0.58 times dx / dz at t = 0 and 1.58 times at t =
      // 1.
      return std::atan((dx / dz) * std::exp(t) / std::expm1(1.0)) * kDegPerRad;
    default:
      break;
  }
  // User functions are numbered from 1, so TAPER_USER_1 itself gives n = 1.
  const int n = taper - TAPER_USER_1 + 1;
  if (n < 1 || n > capacity_limits().max_user_functions) {
    return position_value(TaperProperty::kPosition, taper, t, 0, 0, dz);
  }
  return std::atan((dx / dz) * user_taper_slope(n, t, dz)) * kDegPerRad;
}

double component_width(const Component& c, double z) {
  if (drawn_as_polygon(c)) {
    double lower, upper;
    polygon_range(c, z, lower, upper);
    return upper - lower;
  }
  switch (static_cast<ComponentType>(c.type)) {
    case kSegment:
      return width_at(c, taper_parameter(c, z));
    case kLens:
      if (c.lens.angle.value != 0) {
        double lower, upper;
        lens_profile(c, z, lower, upper);
        return upper - lower;
      }
      return lens_width(c, z);
    case kTimeMonitor:
    case kVacant:
      // A monitor lying across z shows its z size along x.
      return monitor_across_z(c) ? monitor_size_z(c) : monitor_size_x(c);
    case kSimulationRegion:
      return region_width(c);
    case kPolygon:
    case kMark:
    case kCircuitReference:
      break;
  }
  return begin_of(c).width.value;
}

int effective_width_measure(const Component& c) noexcept {
  if (c.type != kSegment) return WIDTH_HORIZONTAL;
  if (c.width_measure != WIDTH_DEFAULT) return c.width_measure;
  return c.segment.position_taper == TAPER_ARC ? WIDTH_PERPENDICULAR : WIDTH_HORIZONTAL;
}

double horizontal_width(const Component& c, double z) {
  if (drawn_as_polygon(c)) return component_width(c, z);
  const double w = component_width(c, z);
  if (c.type != kSegment || effective_width_measure(c) != WIDTH_PERPENDICULAR) return w;
  // The tilt links the two measures: a perpendicular width of 2 on a line leaning 60 degrees is 2
  // / 0.5 = 4 along x.
  const double k = std::cos(component_angle(c, z) * kRadPerDeg);
  const bool circular = c.segment.position_taper == TAPER_ARC && c.segment.arc_type < ARC_COSINE;
  // The floor limits the stretch to 100 times the width as the tilt nears 90 degrees.
  if (!circular) return w / std::max(k, 0.01);
  // The distance to the outer edge does not depend on the sense of the sweep.
  const double r = std::fabs(c.segment.arc_radius.value);
  const double rk = r * k;
  // The root is the horizontal distance from the arc's centre to the outer edge, of radius r + w /
  // 2, at this height; rk is the distance to the centre line. For r = 10 and w = 2, k = 1 gives
  // 2.2 * (11 - 10) = 2.2, so w / k = 2 wins; as k nears 0, the limit 2.2 * sqrt(21), about 10.1,
  // takes over from the growing w / k.
  const double v =
      2 * 1.1 *
      (guarded_sqrt(rk * rk + 2 * (w / 2) * r + (w / 2) * (w / 2), "_WIDFN:TAPER_ARC") - rk);
  return std::min(w / k, v);
}

double perpendicular_width(const Component& c, double z) {
  const double w = component_width(c, z);
  if (!drawn_as_polygon(c) && c.type == kSegment &&
      effective_width_measure(c) == WIDTH_PERPENDICULAR) {
    return w;
  }
  return w * std::cos(component_angle(c, z) * kRadPerDeg);
}

double component_height(const Component& c, double z) {
  const EndPoint& b = begin_of(c);
  // Switches on the stored type, so a segment drawn as a polygon still takes its height from its
  // tapers.
  switch (static_cast<ComponentType>(c.type)) {
    case kSegment:
      return height_at(c, taper_parameter(c, z));
    case kLens:
      // A spherical lens keeps its aspect ratio; a lens of width 0 keeps its height.
      if (c.lens.shape != 0 && b.width.value != 0) {
        // With begin width 4 and begin height 2, an aperture of 2 at z gives a height of 1.
        return b.height.value * component_width(c, z) / b.width.value;
      }
      return b.height.value;
    case kPolygon:
    case kMark:
    case kTimeMonitor:
    case kSimulationRegion:
    case kCircuitReference:
    case kVacant:
      break;
  }
  return b.height.value;
}

double component_delta(const Component& c, double z) {
  if (c.type != kSegment) return begin_of(c).delta.value;
  return taper_value(TaperProperty::kIndex, c.segment.index_taper, taper_parameter(c, z),
                     begin_of(c).delta.value, end_of(c).delta.value, z_length(c));
}

double component_alpha(const Component& c, double z) {
  if (c.type != kSegment) return begin_of(c).alpha.value;
  return taper_value(TAPER_LINEAR, taper_parameter(c, z), begin_of(c).alpha.value,
                     end_of(c).alpha.value);
}

double layer_height(const Component& s, double t) {
  const LayerTable* first = layer_table(begin_of(s).layer_table);
  if (!first || !first->layers) return 0.0;
  const LayerTable* last = layer_table(end_of(s).layer_table);
  // Compares table addresses: the same table at both ends has nothing to taper, so its thicknesses
  // are simply added.
  const bool tapered = last && last != first && last->layers;
  // The begin table alone sets the count; further layers that exist only in the end table are not
  // added.
  const int count = std::min(first->layer_count, capacity_limits().max_layers);
  const int taper = s.type == kSegment ? s.segment.layer_taper : 0;
  double sum = 0.0;
  for (int k = 1; k <= count; ++k) {
    const double h0 = first->layers[k].height.value;
    if (!tapered || k > last->layer_count) {
      sum += h0;
      continue;
    }
    // For begin layers 1, 2, 3 and end layers 3, 4 under a linear taper, t = 0.5 gives 2 + 3 + 3 =
    // 8; the third layer has no partner and was added unchanged above.
    sum += taper_value(layer_taper_code(taper, k), t, h0, last->layers[k].height.value);
  }
  return sum;
}

double width_in_frame(const Component& s, double zp) {
  if (!require_segment(s, "_WIDFN_Prime")) return 0.0;
  return width_at(s, prime_parameter(s, zp, "_WIDFN_Prime"));
}

double height_in_frame(const Component& s, double zp) {
  if (!require_segment(s, "_HGTFN_Prime")) return 0.0;
  return height_at(s, prime_parameter(s, zp, "_HGTFN_Prime"));
}

double layer_height_in_frame(const Component& s, double zp) {
  if (!require_segment(s, "_LayerHGTFN_Prime")) return 0.0;
  const double t = prime_parameter(s, zp, "_LayerHGTFN_Prime");
  // Without a z length the layers keep their begin thicknesses, whatever t is. t is still computed
  // first, so a segment that is not extended is reported in this case too.
  return layer_height(s, z_length(s) == 0 ? 0.0 : t);
}

double monitor_size_x(const Component& m) {
  const double given = monitor_given_x(m);
  const Window w = domain_window();
  if (is_unbounded(given)) return w.xmax - w.xmin;
  // Zero means a default size, not an empty monitor: a window 40 wide gives 2.
  if (given == 0) return 0.05 * (w.xmax - w.xmin);
  return given;
}

double monitor_size_z(const Component& m) {
  const double zsize = m.time_monitor.zsize.value;
  const double given = is_not_given(zsize) ? m.time_monitor.length.value : zsize;
  const Window w = domain_window();
  if (is_unbounded(given)) return w.zmax - w.zmin;
  if (given == 0) return 0.01 * (w.zmax - w.zmin);
  return given;
}

int monitor_across_z(const Component& m) noexcept {
  // Both limits are exclusive, and the answer only swaps the two sizes: a monitor at 30 degrees is
  // sized as if it were at 0.
  const double phi = std::fabs(m.time_monitor.phi.value);
  return phi > 45 && phi < 135 ? 1 : 0;
}

double region_width(const Component& r) {
  if (!region_unbounded(r)) return begin_of(r).width.value;
  const Window w = domain_window();
  return w.xmax - w.xmin;
}

double lens_width(const Component& lens, double z) {
  const LensShape shape = lens_shape(lens);
  const double zc = begin_of(lens).z.value;
  const double half = shape.half_thickness;
  // Between the two flat faces, ends included, the lens has its full aperture.
  if (z >= zc - half && z <= zc + half) return 2 * shape.h;
  // Beyond a flat face the cap of radius r ends `sag` further on, at its vertex.
  const auto cap = [&](double r, double sag, double from_face) {
    // A plane face has sag 0 and returns here, before its huge radius is squared.
    if (from_face >= sag) return 0.0;
    // Runs from r - sag at the face to r at the vertex. For r = 5 and h = 3 the sag is 1, so the
    // face gives 2 * sqrt(25 - 16) = 6 = 2h and the width falls to 0 one unit further on.
    const double u = r - sag + from_face;  // distance from the cap's circle centre
    return 2 * guarded_sqrt(r * r - u * u);
  };
  if (z > zc + half) return cap(shape.back_radius, shape.back_sag, z - (zc + half));
  // The distance is mirrored, so that both caps are measured outwards from their own face.
  return cap(shape.front_radius, shape.front_sag, (zc - half) - z);
}

}  // namespace dibx
