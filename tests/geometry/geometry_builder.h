// Components placed with numbers, for the geometry tests.
#pragma once

#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "geometry/context.h"
#include "tests/design/design_builder.h"

namespace dibx::test {

// A design that is the geometry circuit for the length of a test.
struct GeometryDesign {
  CircuitPtr design{circuit_create()};
  GeometryDesign() { set_geometry_circuit(design.get()); }
  ~GeometryDesign() { reset_geometry_context(); }
  Circuit& operator*() { return *design; }
};

// A segment from (x0, z0) to (x1, z1) with width w at both ends and the given tapers.
inline Component& add_segment(Circuit& design, double x0, double z0, double x1, double z1,
                              double w = 1.0) {
  Component& c = add_component(design, kSegment);
  EndPoint& b = c.endpoints[kBegin];
  EndPoint& e = c.endpoints[kEnd];
  set_param(b.x, x0);
  set_param(b.y, 0);
  set_param(b.z, z0);
  set_param(e.x, x1);
  set_param(e.y, 0);
  set_param(e.z, z1);
  set_param(b.width, w);
  set_param(e.width, w);
  set_param(b.height, 1);
  set_param(e.height, 1);
  return c;
}

}  // namespace dibx::test
