/*
 * Turns a layer stack and rectangles of fixed value into a linear system on a node grid, solves it
 * and differentiates the result. The window comes first, since node numbers i*ny + j depend on it;
 * the fixed nodes are marked next, and the solve then assembles the matrix, builds a
 * preconditioner from it and iterates. Fixed nodes stay in the matrix as decoupled rows, which
 * keeps it symmetric and the numbering regular. The gradient is taken from the finished solution,
 * and no state survives between calls.
 */
#include "tools/poisson/solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "tools/poisson/multigrid.h"

namespace dibx::poisson {
namespace {

constexpr double kSlack = 1e-9;  // fraction of a step by which a node may miss a range

// The layer stack as regions of y with constant material: regions[k] spans [low, high].
struct Region {
  double low, high, epsx, epsy;
};

// Walks down from y = 0, each layer's bottom becoming the next one's top. The last layer's height
// is not read: heights 2 and 3 give the cover [0, inf], then [-2, 0] and [-inf, -2]. With no
// layers the cover fills all of y.
std::vector<Region> regions(const std::vector<Layer>& layers, double cover) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Region> out;
  out.push_back({layers.empty() ? -inf : 0.0, inf, cover, cover});
  double top = 0.0;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const bool last = k + 1 == layers.size();
    const double low = last ? -inf : top - layers[k].height;
    out.push_back({low, top, layers[k].epsx, layers[k].epsy});
    top = low;
  }
  return out;
}

// Integral over [a, b] of eps_x (parallel), and of 1/eps_y (series).
double integral_epsx(const std::vector<Region>& rs, double a, double b) {
  double sum = 0.0;
  for (const Region& r : rs) {
    // Length of the overlap of [a, b] with the region; zero or negative when they do not meet, so
    // infinite region ends never enter the sum.
    const double len = std::min(b, r.high) - std::max(a, r.low);
    if (len > 0) sum += len * r.epsx;
  }
  return sum;
}
double integral_inverse_epsy(const std::vector<Region>& rs, double a, double b) {
  double sum = 0.0;
  for (const Region& r : rs) {
    const double len = std::min(b, r.high) - std::max(a, r.low);
    if (len > 0) sum += len / r.epsy;
  }
  return sum;
}

// Index range [lo, hi] of the nodes x0 + i*d (0 <= i < n) inside [a, b], empty when lo > hi.
void node_range(double x0, double d, int n, double a, double b, int& lo, int& hi) noexcept {
  // The slack keeps a node that rounding puts just outside an end. With x0 = 0, d = 0.5, the
  // interval [0.6, 1.3] gives ceil(1.2) = 2 and floor(2.6) = 2, the single node at 1.0.
  const double first = std::ceil((a - x0) / d - kSlack);
  const double last = std::floor((b - x0) / d + kSlack);
  // Clamped while still double, because converting an out-of-range double to int is undefined. The
  // limits n and -1 keep an interval beyond either end of the grid empty: lo = n with hi = n - 1,
  // or lo = 0 with hi = -1.
  lo = first < 0 ? 0 : first > n ? n : static_cast<int>(first);
  hi = last >= n ? n - 1 : last < -1 ? -1 : static_cast<int>(last);
}

}  // namespace

FieldSystem assemble_field(const Window& w, const std::vector<Layer>& layers, double cover,
                           const Fixed& fixed) {
  const std::vector<Region> rs = regions(layers, cover);
  FieldSystem s;
  s.a.nx = w.nx;
  s.a.ny = w.ny;
  s.a.diag = s.a.vector();
  s.a.e = s.a.vector();
  s.a.n = s.a.vector();
  s.b = s.a.vector();
  // Conductances per row j (horizontal links) and per column i and link j -- j+1.
  std::vector<double> gx(w.ny), inv_y(w.ny, 0.0), width(w.nx);
  for (int j = 0; j < w.ny; ++j) {
    const double y = w.y(j);
    // The control-volume face is cut at the window, so edge rows get half a face. With epsx = 2
    // and dx = dy = 0.5 an inner row has conductance 2 and an edge row 1.
    gx[j] = integral_epsx(rs, std::max(w.y0, y - w.dy / 2), std::min(w.y1, y + w.dy / 2)) / w.dx;
    // A link of 0.5 lying half in permittivity 1 and half in 3 sums to 0.25 + 0.0833 = 0.3333; a
    // column width of 0.5 divided by that gives conductance 1.5.
    if (j + 1 < w.ny) inv_y[j] = integral_inverse_epsy(rs, y, w.y(j + 1));
  }
  for (int i = 0; i < w.nx; ++i) {
    const double x = w.x(i);
    width[i] = std::min(w.x1, x + w.dx / 2) - std::max(w.x0, x - w.dx / 2);
  }
  double* diag = s.a.at(s.a.diag);
  double* cx = s.a.at(s.a.e);
  double* cy = s.a.at(s.a.n);
  double* b = s.a.at(s.b);
  // Adds one link to both of its ends, so each link must be visited once. Couplings are stored as
  // positive g although the matrix entry is -g. A link to a fixed node moves to the right-hand
  // side: g = 2 towards a node held at 5 adds 2 to diag and 10 to b.
  const auto link = [&](std::size_t p, std::size_t q, double g, double* coupling) {
    const bool fp = fixed.fixed[p] != 0, fq = fixed.fixed[q] != 0;
    if (!fp) diag[p] += g;
    if (!fq) diag[q] += g;
    if (!fp && !fq) coupling[p] = g;
    if (!fp && fq) b[p] += g * fixed.value[q];
    if (fp && !fq) b[q] += g * fixed.value[p];
  };
  for (int i = 0; i < w.nx; ++i) {
    for (int j = 0; j < w.ny; ++j) {
      const std::size_t p = std::size_t(i) * w.ny + j;
      if (i + 1 < w.nx) link(p, p + w.ny, gx[j], cx);
      if (j + 1 < w.ny) link(p, p + 1, width[i] / inv_y[j], cy);
    }
  }
  for (std::size_t p = 0; p < w.nodes(); ++p) {
    // No link added to this entry, so it is set to 1 to keep the row solvable and the
    // preconditioner's division by the diagonal finite.
    if (fixed.fixed[p]) diag[p] = 1.0;
  }
  return s;
}

namespace {

// The preconditioner: 1/diag (Jacobi), the inverse pivots of a modified incomplete Cholesky
// factorisation L L^T with the sparsity of A (0 on fixed nodes), or a multigrid V-cycle.
class Preconditioning {
 public:
  Preconditioning(const GridOperator& a, Preconditioner kind) : a_(a), kind_(kind) {
    if (kind == Preconditioner::kMultigrid) {
      multigrid_ = std::make_unique<Multigrid>(a);
      return;
    }
    inv_ = a.vector();
    double* inv = a.at(inv_);
    const double* d = a.at(a.diag);
    const double* cx = a.at(a.e);
    const double* cy = a.at(a.n);
    const std::ptrdiff_t ny = a.ny;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.nodes());
    if (kind == Preconditioner::kJacobi) {
      for (std::ptrdiff_t k = 0; k < n; ++k) inv[k] = 1.0 / d[k];
      return;
    }
    constexpr double kTau = 0.97;    // share of the dropped fill moved onto the diagonal
    constexpr double kSigma = 0.25;  // a pivot below this share of the diagonal is replaced
    // Ascending order matters, as each pivot uses those of its west (k - ny) and south (k - 1)
    // neighbours. In the first column the west reads fall into the padding, and at the foot of a
    // column cy[k - 1] belongs to the previous column's top node, which has no upward link.
    for (std::ptrdiff_t k = 0; k < n; ++k) {
      const double west = cx[k - ny] * inv[k - ny];
      const double south = cy[k - 1] * inv[k - 1];
      // Eliminating a neighbour would create an entry outside the sparsity of A; its product is
      // taken off the diagonal instead. With d = 4 and unit couplings the first node has inv =
      // 0.5, and the one above it gets e = 4 - 0.25 - 0.97 * 0.25 = 3.5075.
      double e = d[k] - west * west - south * south -
                 kTau * (cx[k - ny] * cy[k - ny] * inv[k - ny] * inv[k - ny] +
                         cy[k - 1] * cx[k - 1] * inv[k - 1] * inv[k - 1]);
      // The subtractions can leave a tiny or negative pivot, which would spoil the square root and
      // the later divisions by it.
      if (e < kSigma * d[k]) e = d[k];
      inv[k] = 1.0 / std::sqrt(e);
    }
  }

  // z = M^-1 r.
  void apply(const double* r, double* z) {
    if (multigrid_) {
      multigrid_->apply(r, z);
      return;
    }
    const double* inv = a_.at(inv_);
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a_.nodes());
    if (kind_ == Preconditioner::kJacobi) {
      for (std::ptrdiff_t k = 0; k < n; ++k) z[k] = r[k] * inv[k];
      return;
    }
    const double* cx = a_.at(a_.e);
    const double* cy = a_.at(a_.n);
    const std::ptrdiff_t ny = a_.ny;
    // Forward substitution with L, in place in z. It reads z[k - ny] before the first node, so z
    // must come from a padded vector.
    for (std::ptrdiff_t k = 0; k < n; ++k) {
      z[k] = (r[k] + cx[k - ny] * inv[k - ny] * z[k - ny] + cy[k - 1] * inv[k - 1] * z[k - 1]) *
             inv[k];
    }
    // Back substitution with L^T, run downwards because z[k + ny] and z[k + 1] must already be
    // final.
    for (std::ptrdiff_t k = n - 1; k >= 0; --k) {
      z[k] = (z[k] + inv[k] * (cx[k] * z[k + ny] + cy[k] * z[k + 1])) * inv[k];
    }
  }

 private:
  // Held by reference, so the operator must outlive this object.
  const GridOperator& a_;
  Preconditioner kind_;
  Array<double> inv_;  // padded like the operator
  std::unique_ptr<Multigrid> multigrid_;
};

}  // namespace

bool make_window(double x0, double x1, double y0, double y1, double dx, double dy, Window& w) {
  // Written as !(dx > 0) so that NaN is rejected too.
  if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
    return false;
  if (!(x1 > x0) || !(y1 > y0)) return false;
  // The slack matters for a range of 0.3 with step 0.1: the quotient rounds to just under 3, yet
  // four nodes are wanted.
  const double fx = std::floor((x1 - x0) / dx + kSlack) + 1;
  const double fy = std::floor((y1 - y0) / dy + kSlack) + 1;
  // Counts are compared as doubles, before the casts, so a huge range cannot overflow int. At
  // least two nodes per direction are required, which gradient_field relies on for its
  // differences. `w` is untouched on failure.
  if (!(fx >= 2) || !(fy >= 2) || fx > kNodeCap || fy > kNodeCap || fx * fy > kNodeCap)
    return false;
  w.nx = static_cast<int>(fx);
  w.ny = static_cast<int>(fy);
  w.dx = dx;
  w.dy = dy;
  w.x0 = x0;
  w.y0 = y0;
  // The upper end moves back to the last node: 0 to 10.2 with step 0.5 gives 21 nodes and x1 = 10.
  w.x1 = x0 + (w.nx - 1) * dx;
  w.y1 = y0 + (w.ny - 1) * dy;
  return true;
}

void default_range(const std::vector<Layer>& layers, const std::vector<Source>& sources, double& x0,
                   double& x1, double& y0, double& y1) {
  double left = sources.front().x - sources.front().width / 2, right = left;
  double low = sources.front().y, high = low;
  for (const Source& s : sources) {
    left = std::min(left, s.x - s.width / 2);
    right = std::max(right, s.x + s.width / 2);
    low = std::min(low, s.y);
    high = std::max(high, s.y + s.height);
  }
  double stack = 0.0;
  // The last layer's height counts here, although the solver extends that layer downwards without
  // end.
  for (const Layer& l : layers) stack -= l.height;
  // A source 10 wide centred on x = 0 gets max(20, 10) = 20 on each side, so the window runs from
  // -25 to 25.
  const double margin = std::max(20.0, right - left);
  x0 = left - margin;
  x1 = right + margin;
  y0 = std::min(stack, low - 10.0);
  y1 = high + 10.0;
}

// A source lying between two node lines yields an empty range and fixes nothing, while one of zero
// height on a node row still fixes that row.
void source_nodes(const Window& w, const Source& s, int& i0, int& i1, int& j0, int& j1) noexcept {
  node_range(w.x0, w.dx, w.nx, s.x - s.width / 2, s.x + s.width / 2, i0, i1);
  node_range(w.y0, w.dy, w.ny, s.y, s.y + s.height, j0, j1);
}

std::size_t fix_nodes(const Window& w, const std::vector<Source>& sources, bool heaters,
                      const Side& left, const Side& right, const Side& bottom, const Side& top,
                      Fixed& out) {
  out.fixed = Array<unsigned char>(w.nodes());
  out.value = Array<double>(w.nodes());
  const auto set = [&](int i, int j, double v) {
    const std::size_t p = std::size_t(i) * w.ny + j;
    out.fixed[p] = 1;
    out.value[p] = v;
  };
  // Later writes win, so the order of bottom and top, left and right, then sources sets the
  // precedence.
  for (int i = 0; i < w.nx; ++i) {
    if (bottom.given) set(i, 0, bottom.value);
    if (top.given) set(i, w.ny - 1, top.value);
  }
  for (int j = 0; j < w.ny; ++j) {
    if (left.given) set(0, j, left.value);
    if (right.given) set(w.nx - 1, j, right.value);
  }
  for (const Source& s : sources) {
    if ((s.type == kHeater) != heaters) continue;
    int i0, i1, j0, j1;
    source_nodes(w, s, i0, i1, j0, j1);
    for (int i = i0; i <= i1; ++i) {
      for (int j = j0; j <= j1; ++j) set(i, j, s.value);
    }
  }
  // Counts the marks rather than the calls to set, so a node written twice counts once.
  return static_cast<std::size_t>(std::count(out.fixed.begin(), out.fixed.end(), 1));
}

SolveResult solve_field(const Window& w, const std::vector<Layer>& layers, double cover,
                        const Fixed& fixed, double tol, int max_iterations, Preconditioner pc,
                        Array<double>& u) {
  FieldSystem s = assemble_field(w, layers, cover, fixed);
  const GridOperator& a = s.a;
  Preconditioning m(a, pc);
  // x needs no padding: it is only updated node by node. It is u, whose fixed nodes get
  // their values at the end.
  u = Array<double>(a.nodes());
  // The start is x = 0, so the first residual is b itself and its storage is reused. Only s.b is
  // moved out; s.a must stay, since `a` and `m` refer to it.
  Array<double> rv = std::move(s.b), zv = a.vector(), pv = a.vector(), qv = a.vector();
  double* x = u.data();
  double* r = a.at(rv);
  double* z = a.at(zv);
  double* p = a.at(pv);
  double* q = a.at(qv);
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.nodes());
  SolveResult result;
  const double bnorm = std::sqrt(dot(r, r, a.nodes()));
  if (!std::isfinite(bnorm)) {
    result.breakdown = true;
  } else if (bnorm > 0) {
    m.apply(r, z);
    std::copy(z, z + n, p);
    double rz = dot(r, z, a.nodes());
    while (result.iterations < max_iterations) {
      const double pq = multiply(a, p, q);
      // Tested before the division by pq; the negated comparison also catches NaN.
      if (!(pq > 0) || !std::isfinite(pq)) {
        result.breakdown = true;
        break;
      }
      const double alpha = rz / pq;
      // x += alpha p, r -= alpha q and |r|^2 in one pass.
      const double rr = sum_of(n, [&](std::ptrdiff_t k) {
        x[k] += alpha * p[k];
        r[k] -= alpha * q[k];
        return r[k] * r[k];
      });
      ++result.iterations;
      result.residual = std::sqrt(rr) / bnorm;
      // Must precede the tolerance test: NaN compares false there and the loop would run on to the
      // cap.
      if (!std::isfinite(result.residual)) {
        result.breakdown = true;
        break;
      }
      if (result.residual <= tol) {
        result.converged = true;
        break;
      }
      m.apply(r, z);
      const double rz_next = dot(r, z, a.nodes());
      // This ratio makes the new direction conjugate to the previous one with respect to A, so rz
      // must still hold the old product here.
      const double beta = rz_next / rz;
      rz = rz_next;
      for (std::ptrdiff_t k = 0; k < n; ++k) p[k] = z[k] + beta * p[k];
    }
  } else {
    // With b = 0 the free nodes' solution is 0, which u is taken to hold already; dividing by
    // bnorm is avoided.
    result.converged = true;
  }
  // Runs after a breakdown or at the cap too, so u then holds the last iterate with the fixed
  // values in place.
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    if (fixed.fixed[k]) u[k] = fixed.value[k];
  }
  return result;
}

void gradient_field(const Window& w, const Array<double>& u, Array<double>& ex, Array<double>& ey) {
  ex = Array<double>(w.nodes());
  ey = Array<double>(w.nodes());
  const std::size_t ny = std::size_t(w.ny);
  for (int i = 0; i < w.nx; ++i) {
    // At an edge the missing neighbour is replaced by the node itself, so ir - il is 1 instead of
    // 2. For u = 0, 1, 4 with dx = 0.5, ex is -2 at the first node and -4 at the middle one.
    const int il = i > 0 ? i - 1 : i, ir = i + 1 < w.nx ? i + 1 : i;
    for (int j = 0; j < w.ny; ++j) {
      const int jl = j > 0 ? j - 1 : j, jr = j + 1 < w.ny ? j + 1 : j;
      const std::size_t p = i * ny + j;
      ex[p] = -(u[ir * ny + j] - u[il * ny + j]) / ((ir - il) * w.dx);
      ey[p] = -(u[i * ny + jr] - u[i * ny + jl]) / ((jr - jl) * w.dy);
    }
  }
}

int layer_at(const std::vector<Layer>& layers, double y) noexcept {
  if (y > 0 || layers.empty()) return -1;
  double top = 0.0;
  // Stops short of the last layer, which takes whatever lies deeper. With heights 2 and 3, y = -2
  // is not above the first layer's bottom and gives 1, as does y = -10.
  for (std::size_t k = 0; k + 1 < layers.size(); ++k) {
    const double low = top - layers[k].height;
    if (y > low) return static_cast<int>(k);
    top = low;
  }
  return static_cast<int>(layers.size()) - 1;
}

}  // namespace dibx::poisson
