// The field solver's operators on the node grid and its multigrid preconditioner: a V-cycle
// over semicoarsened grids with operator-dependent interpolation, Galerkin coarse operators and
// red/black Gauss-Seidel smoothing.
#pragma once

#include <cstddef>
#include <vector>

namespace dibx::poisson {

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
  std::vector<Value> diag, e, n, ne, se;

  std::ptrdiff_t pad() const noexcept { return 2 * (std::ptrdiff_t(ny) + 1); }
  std::size_t nodes() const noexcept { return std::size_t(nx) * std::size_t(ny); }
  // A zero vector with the padding.
  template <class T = double>
  std::vector<T> vector() const {
    return std::vector<T>(nodes() + 2 * std::size_t(pad()), T(0));
  }
  template <class T>
  T* at(std::vector<T>& v) const {
    return v.data() + pad();
  }
  template <class T>
  const T* at(const std::vector<T>& v) const {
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
    CoarseOperator a;         // the operator of a coarse level (empty on the finest)
    bool along_x = false;     // the next level halves x (else y)
    std::vector<double> inv;  // 1 / diagonal
    // The weights of the next level's lower and upper node, in single precision: restriction,
    // interpolation and the coarse operator use the same rounded values, so the cycle stays
    // symmetric.
    std::vector<float> low, high;
    std::vector<double> xv, bv;  // correction and right-hand side (coarse levels)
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
