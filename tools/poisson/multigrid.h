// The field solver's operators on the node grid and its multigrid preconditioner: a V-cycle
// over semicoarsened grids with operator-dependent interpolation, Galerkin coarse operators and
// red/black Gauss-Seidel smoothing.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace dibx::poisson {

// Zero-filled memory as the system hands it out: `bytes` of 1 MiB or more freshly mapped and
// advised for transparent huge pages (one fault per 2 MiB where the system has them), less
// from calloc. Null when memory runs out. fresh_free takes the same size back.
void* fresh_allocate(std::size_t bytes) noexcept;
void fresh_free(void* p, std::size_t bytes) noexcept;

// The allocator of the solver's arrays: memory from fresh_allocate, and elements constructed
// without a value left as that memory is, zero, so that no pass writes zeros over pages the
// kernel has just cleared (and a page is first touched where the solver writes it). Memory
// is never reused within an array: growing one gives zeros beyond its old size only when it
// reallocates, which the solver's arrays, sized once, never need.
template <class T>
struct FreshAllocator {
  using value_type = T;
  FreshAllocator() = default;
  template <class U>
  FreshAllocator(const FreshAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (void* p = fresh_allocate(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t n) noexcept { fresh_free(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const FreshAllocator&, const FreshAllocator&) noexcept { return true; }
};

// An array of the solver: n elements of zero, no page touched until used.
template <class T>
using Array = std::vector<T, FreshAllocator<T>>;

// A symmetric operator on an nx x ny node grid, node (i, j) at i*ny + j: the diagonal and the
// couplings c of each node to (i+1, j) (e), (i, j+1) (n), (i+1, j+1) (ne) and (i+1, j-1) (se),
// the matrix entry being -c. Couplings across the grid's edges are zero. Every array (and
// every vector the operator works on) is padded with pad() zeros on each side, so that the
// neighbours of a node's neighbours exist. Without `diagonals` ne and se are empty (five
// points). The multigrid's coarse operators hold single-precision values.
template <class Value>
struct BasicGridOperator {
  int nx = 0, ny = 0;
  bool diagonals = false;
  Array<Value> diag, e, n, ne, se;

  std::ptrdiff_t pad() const noexcept { return 2 * (std::ptrdiff_t(ny) + 1); }
  std::size_t nodes() const noexcept { return std::size_t(nx) * std::size_t(ny); }
  // A zero vector with the padding.
  template <class T = double>
  Array<T> vector() const {
    return Array<T>(nodes() + 2 * std::size_t(pad()));
  }
  template <class T>
  T* at(Array<T>& v) const {
    return v.data() + pad();
  }
  template <class T>
  const T* at(const Array<T>& v) const {
    return v.data() + pad();
  }
};

using GridOperator = BasicGridOperator<double>;

// Sum of term(k) over k = 0 .. n-1 in four independent partial sums, so that the additions do
// not wait on each other (term may also write; it is called in order of k).
template <class Term>
double sum_of(std::ptrdiff_t n, Term&& term) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::ptrdiff_t k = 0;
  for (; k + 4 <= n; k += 4) {
    s0 += term(k);
    s1 += term(k + 1);
    s2 += term(k + 2);
    s3 += term(k + 3);
  }
  for (; k < n; ++k) s0 += term(k);
  return (s0 + s1) + (s2 + s3);
}

// q = A p; returns p . q.
double multiply(const GridOperator& a, const double* p, double* q);

// Sum of a[k] * b[k] over n entries.
double dot(const double* a, const double* b, std::size_t n);

// M^-1 of one V-cycle: pre-smoothing by a red/black Gauss-Seidel sweep, the residual restricted
// to a grid halved along the direction of the stronger coupling (x or y, chosen per level from
// the operator), the coarse correction interpolated with weights from the operator's couplings
// along that direction (the couplings across it added to the diagonal), and post-smoothing by
// the reverse sweep; coarse operators R A P with R = P^T (computed in double precision, kept in
// single: each level's smoothing, residual and next operator all use the rounded values, so
// the cycle stays symmetric), down to at most kCoarsestNodes nodes, solved exactly. Symmetric
// and positive definite when A is, so it preconditions conjugate gradients.
class Multigrid {
 public:
  static constexpr std::size_t kCoarsestNodes = 32;

  // Builds the coarse levels of `fine`, which must outlive the object.
  explicit Multigrid(const GridOperator& fine);

  // z = M^-1 r (vectors padded like the fine operator's).
  void apply(const double* r, double* z);

  std::size_t levels() const noexcept { return levels_.size(); }

 private:
  using CoarseOperator = BasicGridOperator<float>;
  struct Level {
    CoarseOperator a;      // the operator of a coarse level (empty on the finest)
    bool along_x = false;  // the next level halves x (else y)
    Array<double> inv;     // 1 / diagonal
    // The weights of the next level's lower and upper node, in single precision: restriction,
    // interpolation and the coarse operator use the same rounded values, so the cycle stays
    // symmetric.
    Array<float> low, high;
    Array<double> xv, bv;  // correction and right-hand side (coarse levels)
    double* x = nullptr;
    const double* b = nullptr;
  };
  template <class Value>
  bool add_level(const BasicGridOperator<Value>& a);  // false: `a` is the coarsest
  template <class Value>
  void factor(const BasicGridOperator<Value>& a);  // the coarsest operator
  void cycle(std::size_t level);
  template <class Value>
  void cycle_on(std::size_t level, const BasicGridOperator<Value>& a);
  void solve_coarsest();

  const GridOperator& fine_;
  std::vector<Level> levels_;
  std::ptrdiff_t coarsest_nodes_ = 0;
  std::vector<double> cholesky_;  // factor of the coarsest operator, dense, row-major
};

}  // namespace dibx::poisson
