// The process-wide state that geometry reads: the circuit whose user tapers, layer tables and
// symbols the property functions use (the layout circuit; set when its user tapers are
// loaded), the minimum outline step count those user tapers ask for, the grating switch and
// the domain window.
//
// The circuit pointer never dangles: freeing or clearing a circuit (circuit/lifetime.h) makes
// the context forget it, and with it the minimum step count.
#pragma once

#include "circuit/circuit.h"

namespace dibx {

// The circuit that owns the current user tapers (null: none, every user taper is invalid and
// layer tables are empty). Setting it keeps the minimum outline step count.
void set_geometry_circuit(Circuit* circuit) noexcept;
Circuit* geometry_circuit() noexcept;

// Minimum number of outline steps set by loading user tapers (0: none).
void set_min_outline_steps(int steps) noexcept;
int min_outline_steps() noexcept;

// Non-zero turns every grating taper off (its amplitude is 0): the rounded value of the design
// symbol disable_grating_tapers at the last evaluation pass.
void set_grating_switch(int disabled) noexcept;
int grating_switch() noexcept;

// The domain window that sizes unbounded monitors and regions; initially -1e10, 1e10, -1e10,
// 1e10. Set and read as a whole.
void set_domain_window(double xmin, double xmax, double zmin, double zmax) noexcept;
void get_domain_window(double& xmin, double& xmax, double& zmin, double& zmax) noexcept;

// Forgets `circuit` when it is the geometry circuit (its minimum step count too). Called by
// circuit_free and circuit_clear; null is ignored.
void geometry_forget_circuit(const Circuit* circuit) noexcept;

// Restores the initial state; for tests.
void reset_geometry_context() noexcept;

}  // namespace dibx
