// Evaluated material data ("ND data"): the working form of one half of a material, either
// the permittivity or the permeability, as the field solvers read it.
//
// An NdData record owns its two term arrays (`dsp` with `num_dsp` entries, `nl` with
// `num_nl` entries). They are allocated and freed only by the functions below; a record that
// holds no arrays has both counts 0 and both pointers null. Records are plain structs shared
// with hosts, so they have no constructors: start from a zero-filled record or nddata_init.
#pragma once

#include <complex>
#include <type_traits>

namespace dibx {

// Values of NdData::kind.
inline constexpr int ND_UNDEFINED = 0;
inline constexpr int ND_EPS = 1;  // permittivity
inline constexpr int ND_MU = 2;   // permeability

// Values of NdData::type (see nddata_classify).
inline constexpr int kNdPlain = 0;       // no dispersion terms, no nonlinearity
inline constexpr int kNdTrivial = 1;     // one term {a 0, b 1, c 0}, no nonlinearity
inline constexpr int kNdDispersive = 2;  // other dispersion terms, no nonlinearity
inline constexpr int kNdNonlinear = 3;   // chi2, n2_param or nonlinear terms present

// Working doubles carried after the four term values; they belong to the field solver and
// are only copied here.
inline constexpr int kNdTermWork = 6;

// One dispersion or nonlinear term: delta / (c - a w^2 - i b w) in the plain scheme.
struct NdTerm {
  double delta;  // strength
  int a;         // order
  double b;      // damping
  double c;      // resonance
  double work[kNdTermWork];
};

struct NdData {
  int kind;    // ND_EPS, ND_MU, or ND_UNDEFINED
  double inf;  // infinite-frequency value
  int num_dsp;
  NdTerm* dsp;  // owned, num_dsp entries
  double chi2;
  double n2_param;  // third-order coefficient
  double n2_scoef;  // third-order saturation coefficient
  int num_nl;
  NdTerm* nl;  // owned, num_nl entries
  int type;    // kNdPlain ... kNdNonlinear
  // Accumulation state used when several materials are mixed into one cell material.
  int accum_count;
  double w_disp;
  double w_plain;
  double s_inf;
  double s_delta;
};

static_assert(std::is_standard_layout_v<NdData> && std::is_trivially_copyable_v<NdData>);
static_assert(std::is_standard_layout_v<NdTerm> && std::is_trivially_copyable_v<NdTerm>);

// Zero-fills the record (counters included) and sets kind and inf. The record must hold no
// arrays (fresh, zero-filled or cleared): arrays it points to are not freed.
void nddata_init(NdData& data, int kind, double inf) noexcept;

// Copies kind, type, inf, chi2, n2_param, n2_scoef and both term arrays (whole terms,
// working doubles included) into dst, which must be a valid record. dst's arrays are
// reallocated when the counts differ and freed when src has no terms; the accumulation
// counters of dst are kept. Assigning a record to itself does nothing. Returns false after
// reporting "out of memory." when an array cannot be allocated; dst is then left valid with
// the terms it had before.
[[nodiscard]] bool nddata_assign(NdData& dst, const NdData& src);

// Frees both term arrays and sets both counts to 0; the other fields are kept.
void nddata_clear(NdData& data) noexcept;

// The class of the record: when chi2 and n2_param are 0 and there are no nonlinear terms,
// kNdPlain without dispersion terms, kNdTrivial for exactly one term with a 0, b 1 and c 0,
// and kNdDispersive otherwise; kNdNonlinear in every other case. Reads the terms, never the
// stored type.
int nddata_class(const NdData& data) noexcept;

// Sets data.type to nddata_class(data).
void nddata_classify(NdData& data) noexcept;

// True for a trivial term {a 0, b 1, c 0}.
inline bool nd_term_is_trivial(const NdTerm& t) noexcept {
  return t.a == 0 && t.b == 1.0 && t.c == 0.0;
}

// Makes data's dispersion (or nonlinear) array hold `count` terms: reallocated
// (zero-filled) when the count changes, freed when count is 0 or less, kept as it is when the
// count is already right. Returns false after reporting "out of memory." (the array is then
// unchanged).
[[nodiscard]] bool nddata_resize_dsp(NdData& data, int count);
[[nodiscard]] bool nddata_resize_nl(NdData& data, int count);

// Complex value of the dispersion model at angular frequency omega:
//   inf + sum of delta / ((c - a w^2 - K2 b w) - i K1 b w)
// with the scheme coefficients K1 and K2 below. A term whose denominator vanishes at omega
// gives a non-finite value.
std::complex<double> nddata_permittivity(const NdData& data, double omega) noexcept;

// Coefficients of the time-stepping scheme used by nddata_permittivity; process-wide,
// K1 = 1 and K2 = 0 at first.
void nddata_set_scheme(double k1, double k2) noexcept;
double nddata_scheme_k1() noexcept;
double nddata_scheme_k2() noexcept;
// Restores K1 = 1, K2 = 0; for tests.
void reset_nddata_state() noexcept;

// Orders two records: -1, 0 or +1 at the first field that differs, in the order kind,
// num_dsp, num_nl, each dispersion term's a, b, c, each nonlinear term's a, b, c, n2_scoef;
// then (unless structure_only) inf, chi2, n2_param, each dispersion delta and each nonlinear
// delta. Integers compare exactly; reals x (of first) and y (of second) are equal when
// |x - y| < 1e-10 * max(|x|, 1), else the sign of x - y decides.
int nddata_compare(const NdData& first, const NdData& second, bool structure_only) noexcept;

// The real comparison of nddata_compare: 0 when |x - y| < kNdTolerance * max(|x|, 1), else
// the sign of x - y.
inline constexpr double kNdTolerance = 1e-10;
int nddata_compare_real(double x, double y) noexcept;

// Writes the record to the log: a header line, the values, one line per dispersion term and
// one per nonlinear term.
void nddata_print(const NdData& data);

// Owns one record for local use: cleared on destruction.
struct NdDataHolder {
  NdData data{};
  NdDataHolder() = default;
  NdDataHolder(int kind, double inf) noexcept { nddata_init(data, kind, inf); }
  NdDataHolder(const NdDataHolder&) = delete;
  NdDataHolder& operator=(const NdDataHolder&) = delete;
  ~NdDataHolder() { nddata_clear(data); }
};

}  // namespace dibx
