/*
 * Turns the evaluated numbers of a design into placed geometry, in one fixed sequence run under an
 * error trap. Coordinates may refer to one another in any order, so placement follows each one's
 * needs on a stack and marks it resolved in its own reference record. Those marks must be cleared
 * before placement, and end points of free arcs must be given their references first. Tapers, user
 * functions and polygon outlines then work from placed coordinates. Loading circuit references
 * comes last and may disturb process-wide state, which is set again afterwards.
 */
#include "design/layout.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "circuit/component.h"
#include "circuit/limits.h"
#include "circuit/param.h"
#include "design/evaluate.h"
#include "design/references.h"
#include "design/segment_polygon.h"
#include "design/source_place.h"
#include "geometry/context.h"
#include "geometry/taper.h"
#include "runtime/error.h"
#include "runtime/markers.h"
#include "runtime/numeric.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"
#include "symbols/userdata.h"

namespace dibx {
namespace {

constexpr double kRad = kDegree;

// The values double as offsets in the flag array and as columns of the key table, so they must
// stay 0, 1, 2.
enum Axis : int { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

CoordRef& ref_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x_ref : axis == kAxisY ? end.y_ref : end.z_ref;
}

Param& coord_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x : axis == kAxisY ? end.y : end.z;
}

// Places coordinates (Algorithm of placement) without recursion: a chain of references of any
// length is followed on an explicit stack, and only a coordinate that needs itself (through
// any number of others) is reported as circular.
class Placer {
 public:
  // Six flags per component, two ends by three axes; the extra component covers number 0, since
  // components count from 1.
  explicit Placer(Circuit& circuit)
      : circuit_(circuit), open_(static_cast<std::size_t>(circuit.component_count + 1) * 6, 0) {}

  // Places coordinate `axis` of end point `e` of component `n` and every one it needs.
  void resolve(int n, int e, int axis) {
    // Depth-first: a coordinate stays on the stack while what it needs is pushed above it, and is
    // placed when it comes to the top again with nothing missing.
    std::vector<Coordinate> stack{{n, e, axis}};
    while (!stack.empty()) {
      const Coordinate at = stack.back();
      // The same coordinate can be on the stack twice, when a later need also depends on an
      // earlier one; the lower copy is dropped here.
      if (ref(at).resolved) {
        stack.pop_back();
        continue;
      }
      // Set on expansion, not on pushing: a sibling still waiting its turn is no ancestor and must
      // not look like a cycle. A coordinate that refers to itself meets its own flag.
      open_[index(at)] = 1;
      Coordinate needs[3];
      const int count = needed(at, needs);
      bool waiting = false;
      for (int k = 0; k < count; ++k) {
        if (ref(needs[k]).resolved) continue;
        // Open: waiting, further down this very chain, for what now needs it.
        if (open_[index(needs[k])]) {
          fail_error("Circular references found, cannot resolve circuit layout");
        }
        stack.push_back(needs[k]);
        waiting = true;
      }
      if (waiting) continue;
      place(at);
      open_[index(at)] = 0;
      stack.pop_back();
    }
  }

 private:
  struct Coordinate {
    int n, e, axis;
  };

  EndPoint& endpoint(int n, int e) noexcept {
    return circuit_component(&circuit_, n)->endpoints[e];
  }
  CoordRef& ref(const Coordinate& c) noexcept { return ref_of(endpoint(c.n, c.e), c.axis); }
  double& value(const Coordinate& c) noexcept { return coord_of(endpoint(c.n, c.e), c.axis).value; }
  // With 2 components, the z of the far end of component 2 is (2 * 2 + 1) * 3 + 2 = 17, the last
  // of 18 flags.
  std::size_t index(const Coordinate& c) const noexcept {
    return (static_cast<std::size_t>(c.n) * 2 + static_cast<std::size_t>(c.e)) * 3 +
           static_cast<std::size_t>(c.axis);
  }

  // The coordinates `c` is placed from (none for an absolute one), after checking its
  // reference.
  int needed(const Coordinate& c, Coordinate (&needs)[3]) {
    const CoordRef& r = ref(c);
    if (r.kind == kCoordAbsolute) return 0;
    const int m = r.component;
    const int f = r.end;
    // Must come before the needs are handed back, because endpoint() uses the component pointer
    // and the end index unchecked.
    if (!circuit_component(&circuit_, m) || (f != kBegin && f != kEnd)) {
      static constexpr const char* kKeys[2][3] = {{"begin.x", "begin.y", "begin.z"},
                                                  {"end.x", "end.y", "end.z"}};
      fail_error("Invalid reference to component %d.\n%s", m,
                 component_place(circuit_, c.n, kKeys[c.e == kEnd][c.axis]).c_str());
    }
    needs[0] = {m, f, c.axis};
    if (r.kind == kCoordRelative) return 1;
    // An angle ties x and z together: x needs the reference's x and z and its own z, and z the
    // reverse. If both coordinates of one end point are angles, each needs the other and the cycle
    // is reported.
    if (r.kind == kCoordAngle && c.axis != kAxisY) {
      const int across = c.axis == kAxisX ? kAxisZ : kAxisX;
      needs[1] = {c.n, c.e, across};
      needs[2] = {m, f, across};
      return 3;
    }
    fail_error("Internal Error: unknown reference type.");
  }

  // Places `c` once everything it needs is placed.
  void place(const Coordinate& c) {
    CoordRef& r = ref(c);
    if (r.kind != kCoordAbsolute) {
      const Coordinate other{r.component, r.end, c.axis};
      double placed = value(other) + r.offset.value;
      if (r.kind == kCoordAngle) {
        const int across = c.axis == kAxisX ? kAxisZ : kAxisX;
        const double run = value({c.n, c.e, across}) - value({other.n, other.e, across});
        const double slope = std::tan(r.offset.value * kRad);
        // At 45 degrees from a reference at x = 1, z = 0, an own z of 10 gives run 10, slope 1 and
        // x = 11. For z the run is along x and is divided by the slope.
        placed = value(other) + (c.axis == kAxisX ? run * slope : run / slope);
      }
      // A zero slope gives infinity, or NaN when the run is zero too; stopping here keeps either
      // from spreading to dependent coordinates.
      if (!std::isfinite(placed)) {
        fail_error("Invalid coordinate in component %d.", c.n);
      }
      value(c) = placed;
    }
    // An absolute coordinate is only marked; its value stays as evaluated.
    r.resolved = 1;
  }

  Circuit& circuit_;
  std::vector<char> open_;  // per coordinate: expanded and waiting for what it needs
};

// Clamped so that the count stored in the record cannot index past the two end points.
int endpoint_count(const Component& c) noexcept {
  return c.endpoint_count < 0 ? 0 : c.endpoint_count > 2 ? 2 : c.endpoint_count;
}

}  // namespace

void resolve_coordinates(Circuit& circuit) {
  assert(trap_armed());
  // One placer serves the whole circuit, and coordinates placed early as someone's need are
  // skipped when their own turn comes.
  Placer placer(circuit);
  for (int n = 1; n <= circuit.component_count; ++n) {
    const Component* c = circuit_component(&circuit, n);
    if (!c) break;
    const int ends = endpoint_count(*c);
    for (int e = 0; e < ends; ++e) {
      for (int axis : {kAxisX, kAxisY, kAxisZ}) placer.resolve(n, e, axis);
    }
  }
}

// Compares x and y as well, so it has to run after placement.
void derive_implicit_tapers(Component& component) {
  if (component.type != kSegment) return;
  SegmentPart& s = component.segment;
  const EndPoint& b = component.endpoints[kBegin];
  const EndPoint& e = component.endpoints[kEnd];
  const struct {
    // A reference, so assigning through the table changes the segment itself.
    std::int32_t& taper;
    double begin;
    double end;
  } quantities[] = {{s.index_taper, b.delta.value, e.delta.value},
                    {s.width_taper, b.width.value, e.width.value},
                    {s.height_taper, b.height.value, e.height.value},
                    {s.position_taper, b.x.value, e.x.value},
                    {s.position_y_taper, b.y.value, e.y.value}};
  for (const auto& q : quantities) {
    // The comparison is exact: width 2 to 3 becomes linear, 2 to 2 stays without a taper, and a
    // taper already chosen is kept.
    if (q.taper == TAPER_NONE && q.begin != q.end) q.taper = TAPER_LINEAR;
  }
  if (s.extended) {
    if (s.position_taper > TAPER_LINEAR) s.position_taper = TAPER_LINEAR;
    if (s.position_y_taper > TAPER_LINEAR) s.position_y_taper = TAPER_LINEAR;
  }
}

int circuit_resolve_layout(Circuit* circuit) { return circuit_resolve_layout(circuit, nullptr); }

int circuit_resolve_layout(Circuit* circuit, const EvaluationPlan* plan) {
  if (!circuit) return 0;
  return run_trapped(
      [circuit, plan] {
        // Allocation failures, including a vector asked for more than its maximum size, become
        // reported errors, so the caller gets 0 instead of an exception.
        try {
          Circuit& c = *circuit;
          set_layout_circuit(circuit);
          circuit_evaluate(c, plan);
          // Read after the evaluation pass, which sets the switch from this circuit's own symbols.
          const int grating_disabled = grating_switch();
          for (int n = 1; n <= c.component_count; ++n) {
            Component* component = circuit_component(circuit, n);
            if (!component) break;
            for (EndPoint& end : component->endpoints) {
              end.x_ref.resolved = end.y_ref.resolved = end.z_ref.resolved = 0;
            }
            // A free arc's end point gets references to its own begin here, so that placement can
            // then follow them.
            if (is_arc(*component) && component->segment.arc_type == ARC_FREE) {
              complete_arc(*component, n);
            }
          }
          resolve_coordinates(c);
          for (int n = 1; n <= c.component_count; ++n) {
            Component& component = *circuit_component(circuit, n);
            // The second completion works from placed coordinates; -1 makes a free arc drop the
            // references given above.
            complete_arc(component, -1);
            derive_implicit_tapers(component);
          }
          build_user_function_data(c);
          for (int n = 1; n <= c.component_count; ++n) {
            Component& component = *circuit_component(circuit, n);
            switch (segment_drawing(component)) {
              case SegmentDrawing::kAlongZ:
                break;
              case SegmentDrawing::kAsPolygon:
                show_message(kDrawnAsPolygon, n);
                // Sets the orientation that the test after the switch looks at, so this segment
                // gets its outline in the same turn.
                component.segment.orientation = 1;
                break;
              case SegmentDrawing::kNowhere:
                show_message(kNotDrawn, n);
                break;
            }
            if (component.type == kSegment && component.segment.orientation != 0) {
              segment_to_polygon(component);
            }
          }
          if (circuit_load_references(c)) {
            set_layout_circuit(circuit);
            set_grating_switch(grating_disabled);
            // Makes this circuit's user tapers current again after the sub-designs; functions that
            // already hold data are not rebuilt.
            build_user_function_data(c);
          }
          set_layout_circuit(circuit);
          set_grating_switch(grating_disabled);
          return 1;
        } catch (const std::bad_alloc&) {
          fail_out_of_memory();
        } catch (const std::length_error&) {
          fail_out_of_memory();
        }
      },
      0);
}

}  // namespace dibx
