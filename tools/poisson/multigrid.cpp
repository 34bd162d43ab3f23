#include "tools/poisson/multigrid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dibx::poisson {
namespace {

// Raw views of an operator's arrays at node 0.
struct View {
  const double *d, *e, *n, *ne, *se;
  std::ptrdiff_t ny;

  explicit View(const GridOperator& a)
      : d(a.at(a.diag)),
        e(a.at(a.e)),
        n(a.at(a.n)),
        ne(a.diagonals ? a.at(a.ne) : nullptr),
        se(a.diagonals ? a.at(a.se) : nullptr),
        ny(a.ny) {}

  // Sum of the couplings of node k times x at its neighbours.
  template <bool Diagonals>
  double around(const double* x, std::ptrdiff_t k) const {
    double s = e[k] * x[k + ny] + e[k - ny] * x[k - ny] + n[k] * x[k + 1] + n[k - 1] * x[k - 1];
    if constexpr (Diagonals) {
      s += ne[k] * x[k + ny + 1] + ne[k - ny - 1] * x[k - ny - 1] + se[k] * x[k + ny - 1] +
           se[k - ny + 1] * x[k - ny + 1];
    }
    return s;
  }

  // The matrix entry between node k and node k + di*ny + dj (-1 <= di, dj <= 1).
  template <bool Diagonals, int DI, int DJ>
  double entry(std::ptrdiff_t k) const {
    if constexpr (DI == 0 && DJ == 0) return d[k];
    if constexpr (DI == 1 && DJ == 0) return -e[k];
    if constexpr (DI == -1 && DJ == 0) return -e[k - ny];
    if constexpr (DI == 0 && DJ == 1) return -n[k];
    if constexpr (DI == 0 && DJ == -1) return -n[k - 1];
    if constexpr (DI != 0 && DJ != 0 && !Diagonals) return 0.0;
    if constexpr (DI == 1 && DJ == 1 && Diagonals) return -ne[k];
    if constexpr (DI == -1 && DJ == -1 && Diagonals) return -ne[k - ny - 1];
    if constexpr (DI == 1 && DJ == -1 && Diagonals) return -se[k];
    if constexpr (DI == -1 && DJ == 1 && Diagonals) return -se[k - ny + 1];
  }
};

// One Gauss-Seidel pass over the nodes (i, j) with i + j of the parity `red`, in storage order
// or (Reverse) against it.
template <bool Diagonals, bool Reverse>
void sweep(const GridOperator& a, const double* inv, const double* b, double* x, int red) {
  const View v(a);
  const std::ptrdiff_t ny = a.ny;
  const auto update = [&](std::ptrdiff_t k) {
    x[k] = (b[k] + v.template around<Diagonals>(x, k)) * inv[k];
  };
  for (int step = 0; step < a.nx; ++step) {
    const int i = Reverse ? a.nx - 1 - step : step;
    const std::ptrdiff_t first = (red + i) & 1;
    const std::ptrdiff_t base = std::ptrdiff_t(i) * ny;
    if constexpr (Reverse) {
      const std::ptrdiff_t last = ny - 1 - ((ny - 1 - first) & 1);
      for (std::ptrdiff_t j = last; j >= 0; j -= 2) update(base + j);
    } else {
      for (std::ptrdiff_t j = first; j < ny; j += 2) update(base + j);
    }
  }
}

// cb = P^T (b - A x) on the coarse grid c of `a` halved along x or y, computing each fine
// node's residual once: a node on an even line adds it to its coarse node, a node on an odd
// line adds it with its weights to the coarse nodes on either side.
template <bool Diagonals>
void restrict_residual(const GridOperator& a, bool along_x, const double* low, const double* high,
                       const double* b, const double* x, const GridOperator& c, double* cb) {
  const View v(a);
  std::fill(cb, cb + c.nodes(), 0.0);
  const std::ptrdiff_t ny = a.ny, cny = c.ny;
  for (std::ptrdiff_t i = 0; i < a.nx; ++i) {
    const std::ptrdiff_t base = i * ny;
    if (along_x) {
      double* line = cb + (i / 2) * cny;
      if (i % 2 == 0) {
        for (std::ptrdiff_t j = 0; j < ny; ++j) {
          const std::ptrdiff_t k = base + j;
          line[j] += b[k] - v.d[k] * x[k] + v.template around<Diagonals>(x, k);
        }
      } else {
        for (std::ptrdiff_t j = 0; j < ny; ++j) {
          const std::ptrdiff_t k = base + j;
          const double r = b[k] - v.d[k] * x[k] + v.template around<Diagonals>(x, k);
          line[j] += low[k] * r;
          line[j + cny] += high[k] * r;
        }
      }
    } else {
      double* line = cb + i * cny;
      for (std::ptrdiff_t j = 0; j < ny; j += 2) {
        const std::ptrdiff_t k = base + j;
        line[j / 2] += b[k] - v.d[k] * x[k] + v.template around<Diagonals>(x, k);
      }
      for (std::ptrdiff_t j = 1; j < ny; j += 2) {
        const std::ptrdiff_t k = base + j;
        const double r = b[k] - v.d[k] * x[k] + v.template around<Diagonals>(x, k);
        line[j / 2] += low[k] * r;
        line[j / 2 + 1] += high[k] * r;
      }
    }
  }
}

template <bool Diagonals>
double multiply_impl(const GridOperator& a, const double* p, double* q) {
  const View v(a);
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.nodes());
  const auto row = [&](std::ptrdiff_t k) {
    q[k] = v.d[k] * p[k] - v.template around<Diagonals>(p, k);
    return p[k] * q[k];
  };
  return sum_of(n, row);
}

// Strides of the direction a level is halved along (`along`) and across it, on a grid with
// ny nodes per column.
struct Strides {
  std::ptrdiff_t along, across;
};
Strides strides(bool along_x, std::ptrdiff_t ny) {
  return along_x ? Strides{ny, 1} : Strides{1, ny};
}

// The coarse node (I, J)'s node on the fine grid.
std::ptrdiff_t fine_node(bool along_x, std::ptrdiff_t fine_ny, std::ptrdiff_t i, std::ptrdiff_t j) {
  return along_x ? 2 * i * fine_ny + j : i * fine_ny + 2 * j;
}

// Interpolation weights at the odd nodes along the halved direction: the couplings to the
// lower and to the upper line of nodes, over the diagonal less the couplings within the line.
void weights(const GridOperator& a, bool along_x, double* low, double* high) {
  const View v(a);
  const std::ptrdiff_t ny = a.ny;
  const auto coupling = [&](const double* c, std::ptrdiff_t k) { return c ? c[k] : 0.0; };
  for (std::ptrdiff_t i = along_x ? 1 : 0; i < a.nx; i += along_x ? 2 : 1) {
    for (std::ptrdiff_t j = along_x ? 0 : 1; j < ny; j += along_x ? 1 : 2) {
      const std::ptrdiff_t k = i * ny + j;
      double lo, hi, within;
      if (along_x) {
        lo = v.e[k - ny] + coupling(v.ne, k - ny - 1) + coupling(v.se, k - ny + 1);
        hi = v.e[k] + coupling(v.ne, k) + coupling(v.se, k);
        within = v.n[k] + v.n[k - 1];
      } else {
        lo = v.n[k - 1] + coupling(v.ne, k - ny - 1) + coupling(v.se, k);
        hi = v.n[k] + coupling(v.ne, k) + coupling(v.se, k - ny + 1);
        within = v.e[k] + v.e[k - ny];
      }
      const double rest = v.d[k] - within;
      low[k] = rest > 0 ? lo / rest : 0.0;
      high[k] = rest > 0 ? hi / rest : 0.0;
    }
  }
}

// The Galerkin operator P^T A P of the grid halved along x or y, P taking a coarse node's
// value to its fine node and, with the weights, to the odd nodes on either side.
template <bool AlongX, bool Diagonals>
void galerkin(const GridOperator& a, const double* low, const double* high, GridOperator& c) {
  const View v(a);
  const Strides s = strides(AlongX, a.ny);
  const std::ptrdiff_t cny = c.ny;
  double* cd = c.at(c.diag);
  double* ce = c.at(c.e);
  double* cn = c.at(c.n);
  double* cne = c.at(c.ne);
  double* cse = c.at(c.se);
  // Weight of a fine node `side` steps (-1, 0, 1) along from a coarse node's fine node.
  const auto weight = [&](int side, std::ptrdiff_t f) {
    return side == 0 ? 1.0 : side > 0 ? low[f] : high[f];
  };
  // Entry (I, J) -- (I + DI, J + DJ) of the coarse operator, f0 the fine node of (I, J).
  const auto entry = [&]<int DI, int DJ>(std::ptrdiff_t f0) {
    constexpr int along = AlongX ? DI : DJ, across = AlongX ? DJ : DI;
    const std::ptrdiff_t f2 = f0 + 2 * along * s.along + across * s.across;
    double sum = 0.0;
    const auto term = [&]<int S1, int S2>() {
      constexpr int step = 2 * along + S2 - S1;
      if constexpr (step >= -1 && step <= 1) {
        constexpr int di = AlongX ? step : across, dj = AlongX ? across : step;
        const std::ptrdiff_t f1 = f0 + S1 * s.along;
        sum += weight(S1, f1) * v.template entry<Diagonals, di, dj>(f1) *
               weight(S2, f2 + S2 * s.along);
      }
    };
    [&]<int... T>(std::integer_sequence<int, T...>) {
      (term.template operator()<T / 3 - 1, T % 3 - 1>(), ...);
    }
    (std::make_integer_sequence<int, 9>{});
    return sum;
  };
  for (std::ptrdiff_t i = 0; i < c.nx; ++i) {
    const bool right = i + 1 < c.nx;
    for (std::ptrdiff_t j = 0; j < cny; ++j) {
      const std::ptrdiff_t k = i * cny + j;
      const std::ptrdiff_t f0 = fine_node(AlongX, a.ny, i, j);
      const bool up = j + 1 < cny;
      cd[k] = entry.template operator()<0, 0>(f0);
      ce[k] = right ? -entry.template operator()<1, 0>(f0) : 0.0;
      cn[k] = up ? -entry.template operator()<0, 1>(f0) : 0.0;
      cne[k] = right && up ? -entry.template operator()<1, 1>(f0) : 0.0;
      cse[k] = right && j > 0 ? -entry.template operator()<1, -1>(f0) : 0.0;
    }
  }
}

// Sum of |c| over an array of couplings.
double strength(const std::vector<double>& c) {
  double s = 0.0;
  for (const double x : c) s += std::abs(x);
  return s;
}

}  // namespace

double multiply(const GridOperator& a, const double* p, double* q) {
  return a.diagonals ? multiply_impl<true>(a, p, q) : multiply_impl<false>(a, p, q);
}

double dot(const double* a, const double* b, std::size_t n) {
  return sum_of(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t k) { return a[k] * b[k]; });
}

Multigrid::Multigrid(const GridOperator& fine) {
  levels_.emplace_back();
  levels_.back().a = &fine;
  while (true) {
    Level& l = levels_.back();
    const GridOperator& a = *l.a;
    l.inv = a.vector();
    double* inv = a.at(l.inv);
    for (std::size_t k = 0; k < a.nodes(); ++k) inv[k] = 1.0 / a.at(a.diag)[k];
    if (a.nodes() <= kCoarsestNodes || (a.nx == 1 && a.ny == 1)) break;
    l.along_x = a.ny == 1 || (a.nx > 1 && strength(a.e) > strength(a.n));
    l.low = a.vector();
    l.high = a.vector();
    weights(a, l.along_x, a.at(l.low), a.at(l.high));
    Level next;
    GridOperator& c = next.own;
    c.nx = l.along_x ? (a.nx + 1) / 2 : a.nx;
    c.ny = l.along_x ? a.ny : (a.ny + 1) / 2;
    c.diagonals = true;
    for (std::vector<double>* v : {&c.diag, &c.e, &c.n, &c.ne, &c.se}) *v = c.vector();
    const double* low = a.at(l.low);
    const double* high = a.at(l.high);
    if (l.along_x) {
      a.diagonals ? galerkin<true, true>(a, low, high, c) : galerkin<true, false>(a, low, high, c);
    } else {
      a.diagonals ? galerkin<false, true>(a, low, high, c)
                  : galerkin<false, false>(a, low, high, c);
    }
    next.xv = c.vector();
    next.bv = c.vector();
    levels_.push_back(std::move(next));
    // The move kept the coarse arrays; the level's own operator now lives in the vector.
    levels_.back().a = &levels_.back().own;
  }
  for (std::size_t l = 1; l < levels_.size(); ++l) {
    Level& level = levels_[l];
    level.a = &level.own;
    level.x = level.own.at(level.xv);
    level.b = level.own.at(level.bv);
  }
  // The coarsest operator as a dense matrix, factored L L^T in place (lower triangle); a pivot
  // that is not positive leaves its unknown at zero.
  const GridOperator& a = *levels_.back().a;
  const View v(a);
  const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(a.nodes()), ny = a.ny;
  cholesky_.assign(std::size_t(m * m), 0.0);
  const auto at = [&](std::ptrdiff_t r, std::ptrdiff_t c) -> double& {
    return cholesky_[std::size_t(r < c ? c * m + r : r * m + c)];
  };
  for (std::ptrdiff_t k = 0; k < m; ++k) {
    at(k, k) = v.d[k];
    const auto link = [&](std::ptrdiff_t other, double c) {
      if (c != 0.0 && other >= 0 && other < m) at(k, other) = -c;
    };
    link(k + ny, v.e[k]);
    link(k + 1, v.n[k]);
    if (a.diagonals) {
      link(k + ny + 1, v.ne[k]);
      link(k + ny - 1, v.se[k]);
    }
  }
  for (std::ptrdiff_t j = 0; j < m; ++j) {
    double pivot = at(j, j);
    for (std::ptrdiff_t k = 0; k < j; ++k) pivot -= at(j, k) * at(j, k);
    const double d = pivot > 0 ? std::sqrt(pivot) : 0.0;
    at(j, j) = d;
    for (std::ptrdiff_t r = j + 1; r < m; ++r) {
      double s = at(r, j);
      for (std::ptrdiff_t k = 0; k < j; ++k) s -= at(r, k) * at(j, k);
      at(r, j) = d > 0 ? s / d : 0.0;
    }
  }
}

void Multigrid::solve_coarsest() {
  Level& l = levels_.back();
  const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(l.a->nodes());
  const auto at = [&](std::ptrdiff_t r, std::ptrdiff_t c) {
    return cholesky_[std::size_t(r * m + c)];
  };
  for (std::ptrdiff_t r = 0; r < m; ++r) {
    double s = l.b[r];
    for (std::ptrdiff_t k = 0; k < r; ++k) s -= at(r, k) * l.x[k];
    l.x[r] = at(r, r) > 0 ? s / at(r, r) : 0.0;
  }
  for (std::ptrdiff_t r = m - 1; r >= 0; --r) {
    double s = l.x[r];
    for (std::ptrdiff_t k = r + 1; k < m; ++k) s -= at(k, r) * l.x[k];
    l.x[r] = at(r, r) > 0 ? s / at(r, r) : 0.0;
  }
}

void Multigrid::apply(const double* r, double* z) {
  levels_.front().b = r;
  levels_.front().x = z;
  cycle(0);
}

void Multigrid::cycle(std::size_t index) {
  if (index + 1 == levels_.size()) {
    solve_coarsest();
    return;
  }
  Level& l = levels_[index];
  Level& next = levels_[index + 1];
  const GridOperator& a = *l.a;
  const double* inv = a.at(l.inv);
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.nodes()), ny = a.ny;
  double* x = l.x;
  const double* b = l.b;
  // Pre-smoothing from zero: red nodes, then black ones.
  if (a.diagonals) {
    std::fill(x, x + n, 0.0);
    sweep<true, false>(a, inv, b, x, 0);
    sweep<true, false>(a, inv, b, x, 1);
  } else {
    // Red nodes have only black neighbours, which are still zero.
    for (std::ptrdiff_t i = 0; i < a.nx; ++i) {
      for (std::ptrdiff_t j = 0, k = i * ny; j < ny; ++j, ++k)
        x[k] = ((i + j) & 1) ? 0.0 : b[k] * inv[k];
    }
    sweep<false, false>(a, inv, b, x, 1);
  }
  // The residual restricted: the coarse right-hand side is P^T (b - A x).
  const GridOperator& c = next.own;
  const Strides s = strides(l.along_x, ny);
  const double* low = a.at(l.low);
  const double* high = a.at(l.high);
  double* cb = c.at(next.bv);
  a.diagonals ? restrict_residual<true>(a, l.along_x, low, high, b, x, c, cb)
              : restrict_residual<false>(a, l.along_x, low, high, b, x, c, cb);
  cycle(index + 1);
  // Interpolation of the correction.
  const double* cx = next.x;
  const std::ptrdiff_t coarse_along = l.along_x ? c.ny : 1;
  const std::ptrdiff_t fine_lines = l.along_x ? a.nx : a.ny;
  for (std::ptrdiff_t i = 0; i < c.nx; ++i) {
    for (std::ptrdiff_t j = 0; j < c.ny; ++j) {
      const std::ptrdiff_t k = i * c.ny + j;
      const std::ptrdiff_t f = fine_node(l.along_x, ny, i, j);
      x[f] += cx[k];
      if (2 * (l.along_x ? i : j) + 1 < fine_lines) {
        const std::ptrdiff_t g = f + s.along;
        x[g] += low[g] * cx[k] + high[g] * cx[k + coarse_along];
      }
    }
  }
  // Post-smoothing: the pre-smoothing's sweeps in reverse order, so that M is symmetric.
  if (a.diagonals) {
    sweep<true, true>(a, inv, b, x, 1);
    sweep<true, true>(a, inv, b, x, 0);
  } else {
    sweep<false, true>(a, inv, b, x, 1);
    sweep<false, true>(a, inv, b, x, 0);
  }
}

}  // namespace dibx::poisson
