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

enum Axis : int { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

struct ResolutionState {
  int depth[3] = {0, 0, 0};
};

ResolutionState& resolution() noexcept {
  static ResolutionState s;
  return s;
}

CoordRef& ref_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x_ref : axis == kAxisY ? end.y_ref : end.z_ref;
}

Param& coord_of(EndPoint& end, int axis) noexcept {
  return axis == kAxisX ? end.x : axis == kAxisY ? end.y : end.z;
}

// Resolves coordinate `axis` of end point `e` of component `n` (Algorithm of placement).
class Placer {
 public:
  explicit Placer(Circuit& circuit) : circuit_(circuit) {}

  void resolve(int n, int e, int axis) {
    EndPoint& point = endpoint(n, e);
    CoordRef& ref = ref_of(point, axis);
    if (ref.resolved) return;
    int& depth = resolution().depth[axis];
    if (++depth > kMaxResolutionDepth) {
      depth = 0;
      fail_error("Circular references found, cannot resolve circuit layout");
    }
    if (ref.kind != kCoordAbsolute) {
      const int m = ref.component;
      const int f = ref.end;
      if (!circuit_component(&circuit_, m) || (f != kBegin && f != kEnd)) {
        static constexpr const char* kKeys[2][3] = {{"begin.x", "begin.y", "begin.z"},
                                                    {"end.x", "end.y", "end.z"}};
        fail_error("Invalid reference to component %d.\n%s", m,
                   component_place(circuit_, n, kKeys[e == kEnd][axis]).c_str());
      }
      resolve(m, f, axis);
      EndPoint& other = endpoint(m, f);
      double value = 0;
      if (ref.kind == kCoordRelative) {
        value = coord_of(other, axis).value + ref.offset.value;
      } else if (ref.kind == kCoordAngle && axis != kAxisY) {
        const int across = axis == kAxisX ? kAxisZ : kAxisX;
        resolve(n, e, across);
        resolve(m, f, across);
        const double run = coord_of(point, across).value - coord_of(other, across).value;
        const double slope = std::tan(ref.offset.value * kRad);
        value = coord_of(other, axis).value + (axis == kAxisX ? run * slope : run / slope);
      } else {
        fail_error("Internal Error: unknown reference type.");
      }
      if (!std::isfinite(value)) {
        fail_error("Invalid coordinate in component %d.", n);
      }
      coord_of(point, axis).value = value;
    }
    ref.resolved = 1;
    --depth;
  }

 private:
  EndPoint& endpoint(int n, int e) noexcept {
    return circuit_component(&circuit_, n)->endpoints[e];
  }

  Circuit& circuit_;
};

int endpoint_count(const Component& c) noexcept {
  return c.endpoint_count < 0 ? 0 : c.endpoint_count > 2 ? 2 : c.endpoint_count;
}

}  // namespace

void resolve_coordinates(Circuit& circuit) {
  assert(trap_armed());
  ResolutionState& s = resolution();
  s = ResolutionState{};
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

void derive_implicit_tapers(Component& component) {
  if (component.type != kSegment) return;
  SegmentPart& s = component.segment;
  const EndPoint& b = component.endpoints[kBegin];
  const EndPoint& e = component.endpoints[kEnd];
  const struct {
    std::int32_t& taper;
    double begin;
    double end;
  } quantities[] = {{s.index_taper, b.delta.value, e.delta.value},
                    {s.width_taper, b.width.value, e.width.value},
                    {s.height_taper, b.height.value, e.height.value},
                    {s.position_taper, b.x.value, e.x.value},
                    {s.position_y_taper, b.y.value, e.y.value}};
  for (const auto& q : quantities) {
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
        try {
          Circuit& c = *circuit;
          set_layout_circuit(circuit);
          circuit_evaluate(c, plan);
          const int grating_disabled = grating_switch();
          for (int n = 1; n <= c.component_count; ++n) {
            Component* component = circuit_component(circuit, n);
            if (!component) break;
            for (EndPoint& end : component->endpoints) {
              end.x_ref.resolved = end.y_ref.resolved = end.z_ref.resolved = 0;
            }
            if (is_arc(*component) && component->segment.arc_type == ARC_FREE) {
              complete_arc(*component, n);
            }
          }
          resolve_coordinates(c);
          for (int n = 1; n <= c.component_count; ++n) {
            Component& component = *circuit_component(circuit, n);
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
