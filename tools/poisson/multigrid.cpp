#include "tools/poisson/multigrid.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "runtime/huge_pages.h"

namespace dibx::poisson {
namespace {

constexpr std::size_t kFreshMapped = std::size_t{1} << 20;  // arrays mapped afresh from here
constexpr std::size_t kHugePage = kHugePageBytes;

std::size_t round_up(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }

}  // namespace

void* fresh_allocate(std::size_t bytes) noexcept {
  if (bytes < kFreshMapped) return std::calloc(bytes ? bytes : 1, 1);
  // Mapped with a huge page of slack, then cut to start on a huge-page boundary, so that the
  // advice can cover all of it.
  const std::size_t length = round_up(bytes, kHugePage);
  if (length < bytes || length + kHugePage < length) return nullptr;
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = round_up(base, kHugePage);
  if (start > base) ::munmap(mapped, start - base);
  if (start - base < kHugePage) {
    ::munmap(reinterpret_cast<void*>(start + length), kHugePage - (start - base));
  }
  advise_huge_pages(reinterpret_cast<void*>(start), length);
  return reinterpret_cast<void*>(start);
}

void fresh_free(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kFreshMapped) {
    std::free(p);
  } else {
    ::munmap(p, round_up(bytes, kHugePage));
  }
}

namespace {

// Raw views of an operator's arrays at node 0.
template <class Value>
struct View {
  const Value *d, *e, *n, *ne, *se;
  std::ptrdiff_t ny;

  explicit View(const BasicGridOperator<Value>& a)
      : d(a.at(a.diag)),
        e(a.at(a.e)),
        n(a.at(a.n)),
        ne(a.diagonals ? a.at(a.ne) : nullptr),
        se(a.diagonals ? a.at(a.se) : nullptr),
        ny(a.ny) {}

  // Sum of the couplings of node k times x at its neighbours.
  template <bool Diagonals>
  double around(const double* x, std::ptrdiff_t k) const {
    double s = double(e[k]) * x[k + ny] + double(e[k - ny]) * x[k - ny] + double(n[k]) * x[k + 1] +
               double(n[k - 1]) * x[k - 1];
    if constexpr (Diagonals) {
      s += double(ne[k]) * x[k + ny + 1] + double(ne[k - ny - 1]) * x[k - ny - 1] +
           double(se[k]) * x[k + ny - 1] + double(se[k - ny + 1]) * x[k - ny + 1];
    }
    return s;
  }

  // The matrix entry between node k and node k + di*ny + dj (-1 <= di, dj <= 1).
  template <bool Diagonals, int DI, int DJ>
  double entry(std::ptrdiff_t k) const {
    if constexpr (DI == 0 && DJ == 0) return double(d[k]);
    if constexpr (DI == 1 && DJ == 0) return -double(e[k]);
    if constexpr (DI == -1 && DJ == 0) return -double(e[k - ny]);
    if constexpr (DI == 0 && DJ == 1) return -double(n[k]);
    if constexpr (DI == 0 && DJ == -1) return -double(n[k - 1]);
    if constexpr (DI != 0 && DJ != 0 && !Diagonals) return 0.0;
    if constexpr (DI == 1 && DJ == 1 && Diagonals) return -double(ne[k]);
    if constexpr (DI == -1 && DJ == -1 && Diagonals) return -double(ne[k - ny - 1]);
    if constexpr (DI == 1 && DJ == -1 && Diagonals) return -double(se[k]);
    if constexpr (DI == -1 && DJ == 1 && Diagonals) return -double(se[k - ny + 1]);
  }
};

// Gauss-Seidel on the nodes of column i whose i + j has the parity `color` (0: red), upwards
// or (Down) downwards.
template <bool Diagonals, bool Down, class Value>
void relax_column(const View<Value>& v, const double* inv, const double* b, double* x,
                  std::ptrdiff_t i, int color) {
  const std::ptrdiff_t ny = v.ny, base = i * ny, first = (color + i) & 1;
  const auto update = [&](std::ptrdiff_t k) {
    x[k] = (b[k] + v.template around<Diagonals>(x, k)) * inv[k];
  };
  if constexpr (Down) {
    for (std::ptrdiff_t j = ny - 1 - ((ny - 1 - first) & 1); j >= 0; j -= 2) update(base + j);
  } else {
    for (std::ptrdiff_t j = first; j < ny; j += 2) update(base + j);
  }
}

// Pre-smoothing from x = 0: Gauss-Seidel on every red node in storage order, then on every
// black node. Both passes run in one sweep over the columns, black lagging one column behind:
// the result is the same, since a black node reads only columns whose red nodes are done and
// a red node reads no black node that is. done(i) is called once column i is final.
template <bool Diagonals, class Value, class Done>
void smooth_down(const BasicGridOperator<Value>& a, const double* inv, const double* b, double* x,
                 Done&& done) {
  const View v(a);
  const std::ptrdiff_t nx = a.nx, ny = a.ny;
  if constexpr (Diagonals) std::fill(x, x + a.nodes(), 0.0);
  for (std::ptrdiff_t t = 0; t <= nx; ++t) {
    if (t < nx) {
      if constexpr (Diagonals) {
        relax_column<true, false>(v, inv, b, x, t, 0);
      } else {
        // A red node's neighbours are black and still zero; black nodes are written below.
        for (std::ptrdiff_t j = t & 1, k = t * ny + j; j < ny; j += 2, k += 2) x[k] = b[k] * inv[k];
      }
    }
    if (t >= 1) relax_column<Diagonals, false>(v, inv, b, x, t - 1, 1);
    if (t >= 2) done(t - 2);
  }
  done(nx - 1);
}

// Post-smoothing, the adjoint of smooth_down: Gauss-Seidel on the black nodes against storage
// order, then on the red ones, again in one sweep with red lagging one column behind.
// ready(i) is called before column i is first read.
template <bool Diagonals, class Value, class Ready>
void smooth_up(const BasicGridOperator<Value>& a, const double* inv, const double* b, double* x,
               Ready&& ready) {
  const View v(a);
  const std::ptrdiff_t nx = a.nx;
  ready(nx - 1);
  for (std::ptrdiff_t t = nx - 1; t >= -1; --t) {
    if (t >= 1) ready(t - 1);
    if (t >= 0) relax_column<Diagonals, true>(v, inv, b, x, t, 1);
    if (t + 1 < nx) relax_column<Diagonals, true>(v, inv, b, x, t + 1, 0);
  }
}

// The residual b - A x of column i restricted: added to the coarse right-hand side cb (P^T r)
// of the grid c of `a` halved along x or y. A node on an even line adds it to its coarse node,
// a node on an odd line adds it with its weights to the coarse nodes on either side.
template <bool Diagonals, class Value>
void restrict_column(const View<Value>& v, bool along_x, const float* low, const float* high,
                     const double* b, const double* x, std::ptrdiff_t cny, double* cb,
                     std::ptrdiff_t i) {
  const std::ptrdiff_t ny = v.ny, base = i * ny;
  const auto residual = [&](std::ptrdiff_t k) {
    return b[k] - double(v.d[k]) * x[k] + v.template around<Diagonals>(x, k);
  };
  if (along_x) {
    double* line = cb + (i / 2) * cny;
    if (i % 2 == 0) {
      for (std::ptrdiff_t j = 0; j < ny; ++j) line[j] += residual(base + j);
    } else {
      for (std::ptrdiff_t j = 0, k = base; j < ny; ++j, ++k) {
        const double r = residual(k);
        line[j] += low[k] * r;
        line[j + cny] += high[k] * r;
      }
    }
  } else {
    double* line = cb + i * cny;
    for (std::ptrdiff_t j = 0; j < ny; j += 2) line[j / 2] += residual(base + j);
    for (std::ptrdiff_t j = 1, k = base + 1; j < ny; j += 2, k += 2) {
      const double r = residual(k);
      line[j / 2] += low[k] * r;
      line[j / 2 + 1] += high[k] * r;
    }
  }
}

// x += P xc on column i of the fine grid.
void interpolate_column(std::ptrdiff_t ny, bool along_x, const float* low, const float* high,
                        const double* xc, std::ptrdiff_t cny, double* x, std::ptrdiff_t i) {
  double* line = x + i * ny;
  if (along_x) {
    const double* c = xc + (i / 2) * cny;
    if (i % 2 == 0) {
      for (std::ptrdiff_t j = 0; j < ny; ++j) line[j] += c[j];
    } else {
      const float* lo = low + i * ny;
      const float* hi = high + i * ny;
      for (std::ptrdiff_t j = 0; j < ny; ++j) line[j] += lo[j] * c[j] + hi[j] * c[j + cny];
    }
  } else {
    const double* c = xc + i * cny;
    const float* lo = low + i * ny;
    const float* hi = high + i * ny;
    for (std::ptrdiff_t j = 0; j < ny; j += 2) line[j] += c[j / 2];
    for (std::ptrdiff_t j = 1; j < ny; j += 2) line[j] += lo[j] * c[j / 2] + hi[j] * c[j / 2 + 1];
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
template <class Value>
void weights(const BasicGridOperator<Value>& a, bool along_x, float* low, float* high) {
  const View v(a);
  const std::ptrdiff_t ny = a.ny;
  const auto coupling = [&](const Value* c, std::ptrdiff_t k) { return c ? double(c[k]) : 0.0; };
  for (std::ptrdiff_t i = along_x ? 1 : 0; i < a.nx; i += along_x ? 2 : 1) {
    for (std::ptrdiff_t j = along_x ? 0 : 1; j < ny; j += along_x ? 1 : 2) {
      const std::ptrdiff_t k = i * ny + j;
      double lo, hi, within;
      if (along_x) {
        lo = double(v.e[k - ny]) + coupling(v.ne, k - ny - 1) + coupling(v.se, k - ny + 1);
        hi = double(v.e[k]) + coupling(v.ne, k) + coupling(v.se, k);
        within = double(v.n[k]) + double(v.n[k - 1]);
      } else {
        lo = double(v.n[k - 1]) + coupling(v.ne, k - ny - 1) + coupling(v.se, k);
        hi = double(v.n[k]) + coupling(v.ne, k) + coupling(v.se, k - ny + 1);
        within = double(v.e[k]) + double(v.e[k - ny]);
      }
      const double rest = double(v.d[k]) - within;
      low[k] = static_cast<float>(rest > 0 ? lo / rest : 0.0);
      high[k] = static_cast<float>(rest > 0 ? hi / rest : 0.0);
    }
  }
}

// The Galerkin operator P^T A P of the grid halved along x or y, P taking a coarse node's
// value to its fine node and, with the weights, to the odd nodes on either side.
template <bool AlongX, bool Diagonals, class Value>
void galerkin(const BasicGridOperator<Value>& a, const float* low, const float* high,
              BasicGridOperator<float>& c) {
  const View v(a);
  const Strides s = strides(AlongX, a.ny);
  const std::ptrdiff_t cny = c.ny;
  float* cd = c.at(c.diag);
  float* ce = c.at(c.e);
  float* cn = c.at(c.n);
  float* cne = c.at(c.ne);
  float* cse = c.at(c.se);
  // Weight of a fine node `side` steps (-1, 0, 1) along from a coarse node's fine node.
  const auto weight = [&](int side, std::ptrdiff_t f) {
    return side == 0 ? 1.0 : side > 0 ? double(low[f]) : double(high[f]);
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
      cd[k] = float(entry.template operator()<0, 0>(f0));
      ce[k] = right ? float(-entry.template operator()<1, 0>(f0)) : 0.0f;
      cn[k] = up ? float(-entry.template operator()<0, 1>(f0)) : 0.0f;
      cne[k] = right && up ? float(-entry.template operator()<1, 1>(f0)) : 0.0f;
      cse[k] = right && j > 0 ? float(-entry.template operator()<1, -1>(f0)) : 0.0f;
    }
  }
}

// Sum of |c| over an array of couplings.
template <class Value>
double strength(const Array<Value>& c) {
  double s = 0.0;
  for (const Value x : c) s += std::abs(double(x));
  return s;
}

}  // namespace

double multiply(const GridOperator& a, const double* p, double* q) {
  return a.diagonals ? multiply_impl<true>(a, p, q) : multiply_impl<false>(a, p, q);
}

double dot(const double* a, const double* b, std::size_t n) {
  return sum_of(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t k) { return a[k] * b[k]; });
}

Multigrid::Multigrid(const GridOperator& fine) : fine_(fine) {
  // At most one level per halving of either side, so the levels never move.
  levels_.reserve(2 * 32 + 1);
  levels_.emplace_back();
  bool more = add_level(fine);
  while (more) more = add_level(levels_.back().a);
}

template <class Value>
bool Multigrid::add_level(const BasicGridOperator<Value>& a) {
  Level& l = levels_.back();
  const View<Value> v(a);
  l.inv = a.vector();
  double* inv = a.at(l.inv);
  for (std::size_t k = 0; k < a.nodes(); ++k) inv[k] = 1.0 / double(v.d[k]);
  if (a.nodes() <= kCoarsestNodes || (a.nx == 1 && a.ny == 1)) {
    factor(a);
    return false;
  }
  l.along_x = a.ny == 1 || (a.nx > 1 && strength(a.e) > strength(a.n));
  l.low = a.template vector<float>();
  l.high = a.template vector<float>();
  weights(a, l.along_x, a.at(l.low), a.at(l.high));
  Level next;
  CoarseOperator& c = next.a;
  c.nx = l.along_x ? (a.nx + 1) / 2 : a.nx;
  c.ny = l.along_x ? a.ny : (a.ny + 1) / 2;
  c.diagonals = true;
  for (Array<float>* array : {&c.diag, &c.e, &c.n, &c.ne, &c.se})
    *array = c.template vector<float>();
  const float* low = a.at(l.low);
  const float* high = a.at(l.high);
  if (l.along_x) {
    a.diagonals ? galerkin<true, true>(a, low, high, c) : galerkin<true, false>(a, low, high, c);
  } else {
    a.diagonals ? galerkin<false, true>(a, low, high, c) : galerkin<false, false>(a, low, high, c);
  }
  next.xv = c.vector();
  next.bv = c.vector();
  next.x = c.at(next.xv);
  next.b = c.at(next.bv);
  levels_.push_back(std::move(next));
  return true;
}

// The coarsest operator as a dense matrix, factored L L^T in place (lower triangle); a pivot
// that is not positive leaves its unknown at zero.
template <class Value>
void Multigrid::factor(const BasicGridOperator<Value>& a) {
  const View<Value> v(a);
  const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(a.nodes()), ny = a.ny;
  coarsest_nodes_ = m;
  cholesky_.assign(std::size_t(m * m), 0.0);
  const auto at = [&](std::ptrdiff_t r, std::ptrdiff_t c) -> double& {
    return cholesky_[std::size_t(r < c ? c * m + r : r * m + c)];
  };
  for (std::ptrdiff_t k = 0; k < m; ++k) {
    at(k, k) = double(v.d[k]);
    const auto link = [&](std::ptrdiff_t other, double c) {
      if (c != 0.0 && other >= 0 && other < m) at(k, other) = -c;
    };
    link(k + ny, double(v.e[k]));
    link(k + 1, double(v.n[k]));
    if (a.diagonals) {
      link(k + ny + 1, double(v.ne[k]));
      link(k + ny - 1, double(v.se[k]));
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
  const std::ptrdiff_t m = coarsest_nodes_;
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
  } else if (index == 0) {
    cycle_on(0, fine_);
  } else {
    cycle_on(index, levels_[index].a);
  }
}

template <class Value>
void Multigrid::cycle_on(std::size_t index, const BasicGridOperator<Value>& a) {
  const Level& l = levels_[index];
  Level& next = levels_[index + 1];
  const CoarseOperator& c = next.a;
  const View<Value> v(a);
  const double* inv = a.at(l.inv);
  const float* low = a.at(l.low);
  const float* high = a.at(l.high);
  const double* b = l.b;
  double* x = l.x;
  // Pre-smoothing, each column's residual restricted as soon as it is final.
  double* cb = c.at(next.bv);
  std::fill(cb, cb + c.nodes(), 0.0);
  const auto restrict = [&](std::ptrdiff_t i) {
    a.diagonals ? restrict_column<true>(v, l.along_x, low, high, b, x, c.ny, cb, i)
                : restrict_column<false>(v, l.along_x, low, high, b, x, c.ny, cb, i);
  };
  a.diagonals ? smooth_down<true>(a, inv, b, x, restrict)
              : smooth_down<false>(a, inv, b, x, restrict);
  cycle(index + 1);
  // Post-smoothing, each column corrected just before it is first read.
  const auto correct = [&](std::ptrdiff_t i) {
    interpolate_column(a.ny, l.along_x, low, high, next.x, c.ny, x, i);
  };
  a.diagonals ? smooth_up<true>(a, inv, b, x, correct) : smooth_up<false>(a, inv, b, x, correct);
}

}  // namespace dibx::poisson
