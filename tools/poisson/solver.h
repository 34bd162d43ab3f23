// The field solver of the electrode and heater program: the layer stack and the sources, the
// node grid, the finite-volume system and its preconditioned conjugate-gradient solution, and
// the index change computed from the solution.
//
// Coordinates: x lateral, y vertical, both in micrometres. Layer 0 occupies [-h0, 0], each
// further layer lies below the one before it and the last one reaches down without end; above
// y = 0 lies the cover. Nodes sit at x0 + i*dx (i = 0..nx-1) and y0 + j*dy (j = 0..ny-1) and
// are stored x outer, y inner: node (i, j) at i*ny + j.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/poisson/multigrid.h"

namespace dibx::poisson {

// One layer: thickness (um), relative permittivities (or relative thermal conductivities for
// heaters) along x and y, electro-optic coefficients for light polarised along x and y (pm/V)
// and the unperturbed index.
struct Layer {
  double height, epsx, epsy, rx, ry, n0;
};

inline constexpr int kHeater = 2;  // Source::type of a heater; every other type is an electrode

// One source: the rectangle [x - width/2, x + width/2] x [y, y + height] held at `value`
// (volts for an electrode, kelvin above ambient for a heater).
struct Source {
  double x, y, width, height, value;
  int type;
};

// Fixed value of a window side; `given` false leaves the side without flux.
struct Side {
  bool given = false;
  double value = 0.0;
};

struct Window {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the first and last node
  double dx = 0, dy = 0;
  int nx = 0, ny = 0;
  std::size_t nodes() const noexcept { return std::size_t(nx) * std::size_t(ny); }
  double x(int i) const noexcept { return x0 + i * dx; }
  double y(int j) const noexcept { return y0 + j * dy; }
};

// The largest grid the program accepts, kNodeCapMantissa * 10^kNodeCapExponent nodes: the
// program peaks at about 150 bytes a node (7.5 GB at the cap), the solve takes about ten
// multigrid-preconditioned iterations at any size.
inline constexpr int kNodeCapMantissa = 5, kNodeCapExponent = 7;
inline constexpr double kNodeCap = [] {
  double cap = kNodeCapMantissa;
  for (int k = 0; k < kNodeCapExponent; ++k) cap *= 10;
  return cap;
}();

// The node grid over [x0, x1] x [y0, y1] with steps dx and dy: the last node is the last one
// that does not pass the upper end (by more than 1e-9 of a step). False when a step is not
// positive, a range is reversed or not finite, or the grid would exceed kNodeCap nodes.
bool make_window(double x0, double x1, double y0, double y1, double dx, double dy, Window& w);

// The window used when none is given: the sources' lateral extent widened by the larger of
// 20 um and that extent on each side; vertically from the lower of the stack's bottom and the
// lowest source less 10 um, to the highest source top plus 10 um. Needs one source.
void default_range(const std::vector<Layer>& layers, const std::vector<Source>& sources, double& x0,
                   double& x1, double& y0, double& y1);

// Jacobi, modified incomplete Cholesky (MIC(0)) or a multigrid V-cycle (multigrid.h).
enum class Preconditioner { kJacobi, kIncompleteCholesky, kMultigrid };

struct SolveResult {
  bool converged = false;
  // The iteration broke down: a step's curvature p.Ap not positive, or a number not finite
  // (a permittivity near the top of the number range, say); neither more iterations nor a
  // higher cap would help.
  bool breakdown = false;
  int iterations = 0;
  double residual = 0;  // final |r| / |b| (0 when b is 0)
};

// Dirichlet conditions of one problem: fixed[n] != 0 marks a node held at value[n].
struct Fixed {
  Array<unsigned char> fixed;
  Array<double> value;
};

// Marks the nodes inside the sources that `take` accepts and on the given sides. A node
// inside a source takes the source's value (the later source where two overlap); a corner
// takes the value of its left or right side when that is given. Returns the number of fixed
// nodes.
std::size_t fix_nodes(const Window& w, const std::vector<Source>& sources, bool heaters,
                      const Side& left, const Side& right, const Side& bottom, const Side& top,
                      Fixed& out);

// The finite-volume system of solve_field over every node: a fixed node's row is the
// identity's with b = 0, its value moved into b of the free nodes linked to it.
struct FieldSystem {
  GridOperator a;
  Array<double> b;  // padded like a
};
FieldSystem assemble_field(const Window& w, const std::vector<Layer>& layers, double cover,
                           const Fixed& fixed);

// Solves div(eps grad u) = 0 on the window with the fixed nodes, no flux through the other
// sides, eps along x and y from the layers (cover: `cover` in both directions). Each link's
// conductance integrates eps exactly over the layers: in series along the link (harmonic
// mean), in parallel across the control-volume face (arithmetic mean). Conjugate gradients on
// the system of the free nodes, stopping at |r| <= tol |b| or after max_iterations. `u` gets
// every node's value.
SolveResult solve_field(const Window& w, const std::vector<Layer>& layers, double cover,
                        const Fixed& fixed, double tol, int max_iterations, Preconditioner pc,
                        Array<double>& u);

// -du/dx and -du/dy at every node: central differences inside, one-sided at the window edges.
void gradient_field(const Window& w, const Array<double>& u, Array<double>& ex, Array<double>& ey);

// The layer holding height y, a boundary belonging to the layer whose top it is; -1 for the
// cover (y > 0).
int layer_at(const std::vector<Layer>& layers, double y) noexcept;

// The nodes inside a source (within 1e-9 of a step): i0..i1 by j0..j1, empty when i0 > i1
// or j0 > j1.
void source_nodes(const Window& w, const Source& s, int& i0, int& i1, int& j0, int& j1) noexcept;

}  // namespace dibx::poisson
