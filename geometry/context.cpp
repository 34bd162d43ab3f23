/*
 * Keeps one process-wide record, created on first use, behind plain setters and getters. Naming a
 * circuit also registers a release hook, through which the record lets go of that circuit.
 */
#include "geometry/context.h"

#include "circuit/lifetime.h"

namespace dibx {
namespace {

struct GeometryContext {
  Circuit* circuit = nullptr;
  int min_outline_steps = 0;
  int grating_switch = 0;
  // In the order xmin, xmax, zmin, zmax, which the setter and getter index by position.
  double window[4] = {-1e10, 1e10, -1e10, 1e10};
};

GeometryContext& context() noexcept {
  static GeometryContext c;
  return c;
}

void forget_hook(const Circuit* circuit) noexcept { geometry_forget_circuit(circuit); }

}  // namespace

void set_geometry_circuit(Circuit* circuit) noexcept {
  if (circuit) add_circuit_release_hook(forget_hook);
  context().circuit = circuit;
}

Circuit* geometry_circuit() noexcept { return context().circuit; }

void set_min_outline_steps(int steps) noexcept { context().min_outline_steps = steps; }
int min_outline_steps() noexcept { return context().min_outline_steps; }

void set_grating_switch(int disabled) noexcept { context().grating_switch = disabled; }
int grating_switch() noexcept { return context().grating_switch; }

void set_domain_window(double xmin, double xmax, double zmin, double zmax) noexcept {
  double* w = context().window;
  w[0] = xmin;
  w[1] = xmax;
  w[2] = zmin;
  w[3] = zmax;
}

void get_domain_window(double& xmin, double& xmax, double& zmin, double& zmax) noexcept {
  const double* w = context().window;
  xmin = w[0];
  xmax = w[1];
  zmin = w[2];
  zmax = w[3];
}

void geometry_forget_circuit(const Circuit* circuit) noexcept {
  GeometryContext& c = context();
  // The hook is not tied to one circuit, so the release of a different one must leave the record
  // alone.
  if (!circuit || circuit != c.circuit) return;
  c.circuit = nullptr;
  // The grating switch and the domain window survive; only reset_geometry_context restores those.
  c.min_outline_steps = 0;
}

void reset_geometry_context() noexcept { context() = GeometryContext{}; }

}  // namespace dibx
