/*
 * Manages the term arrays of material records, classifies and orders the records, and evaluates
 * their dispersion model. The scheme coefficients K1 and K2 are process-wide state that only the
 * evaluation reads, so changing them never affects comparison or classification. The stored class
 * is a snapshot: code that changes terms or nonlinear coefficients has to classify the record
 * again.
 */
#include "materials/nddata.h"

#include <algorithm>
#include <cmath>

#include "materials/term_array.h"
#include "runtime/error.h"
#include "runtime/numbers.h"

namespace dibx {
namespace {

struct NdState {
  // With these starting values a term's denominator reduces to c - a w^2 - i b w.
  double k1 = 1.0;
  double k2 = 0.0;
};

NdState& state() noexcept {
  static NdState s;
  return s;
}

// The new array is obtained before the old one is freed, so a failed allocation leaves terms and
// count untouched. Old term values are not carried over to an array of a different size.
bool resize_terms(NdTerm*& terms, int& count, int wanted) {
  if (wanted <= 0) {
    free_terms(terms, count);
    return true;
  }
  // An array of the right size keeps its old values, so callers cannot count on zeroed terms here.
  if (terms != nullptr && count == wanted) return true;
  NdTerm* fresh = alloc_terms<NdTerm>(wanted);
  if (fresh == nullptr) return false;
  delete[] terms;
  terms = fresh;
  count = wanted;
  return true;
}

// Compares reals with the relative tolerance of nddata_compare.
int compare_real(double x, double y) noexcept {
  // The tolerance grows with |x| but never drops below 1e-10: for x = 2000 it is 2e-7, for x =
  // 0.001 it is still 1e-10.
  if (std::fabs(x - y) < 1e-10 * std::max(std::fabs(x), 1.0)) return 0;
  return x - y > 0 ? 1 : -1;
}

int compare_int(int x, int y) noexcept { return x < y ? -1 : (x > y ? 1 : 0); }

// a, b, c of each term in order.
int compare_poles(const NdTerm* first, const NdTerm* second, int count) noexcept {
  // Strengths are left out because nddata_compare looks at them last, and only in a full
  // comparison. Both arrays must hold at least count terms.
  for (int i = 0; i < count; ++i) {
    if (int r = compare_int(first[i].a, second[i].a)) return r;
    if (int r = compare_real(first[i].b, second[i].b)) return r;
    if (int r = compare_real(first[i].c, second[i].c)) return r;
  }
  return 0;
}

int compare_deltas(const NdTerm* first, const NdTerm* second, int count) noexcept {
  for (int i = 0; i < count; ++i) {
    if (int r = compare_real(first[i].delta, second[i].delta)) return r;
  }
  return 0;
}

}  // namespace

void nddata_init(NdData& data, int kind, double inf) noexcept {
  data = NdData{};
  data.kind = kind;
  data.inf = inf;
}

bool nddata_assign(NdData& dst, const NdData& src) {
  if (&dst == &src) return true;
  const int num_dsp = backed_count(src.num_dsp, src.dsp);
  const int num_nl = backed_count(src.num_nl, src.nl);
  // Allocate whatever is needed first, so that a failure leaves dst as it was.
  const bool new_dsp = num_dsp > 0 && (dst.dsp == nullptr || dst.num_dsp != num_dsp);
  const bool new_nl = num_nl > 0 && (dst.nl == nullptr || dst.num_nl != num_nl);
  NdTerm* dsp = new_dsp ? alloc_terms<NdTerm>(num_dsp) : dst.dsp;
  if (new_dsp && dsp == nullptr) return false;
  NdTerm* nl = new_nl ? alloc_terms<NdTerm>(num_nl) : dst.nl;
  if (new_nl && nl == nullptr) {
    delete[] dsp;
    return false;
  }
  // An old array goes only when it is being replaced or src has no such terms. With three terms on
  // both sides the existing array stays and is overwritten below.
  if (new_dsp || num_dsp == 0) delete[] dst.dsp;
  if (new_nl || num_nl == 0) delete[] dst.nl;
  dst.dsp = num_dsp > 0 ? dsp : nullptr;
  dst.num_dsp = num_dsp;
  dst.nl = num_nl > 0 ? nl : nullptr;
  dst.num_nl = num_nl;
  std::copy(src.dsp, src.dsp + num_dsp, dst.dsp);
  std::copy(src.nl, src.nl + num_nl, dst.nl);
  dst.kind = src.kind;
  dst.type = src.type;
  dst.inf = src.inf;
  dst.chi2 = src.chi2;
  dst.n2_param = src.n2_param;
  dst.n2_scoef = src.n2_scoef;
  return true;
}

void nddata_clear(NdData& data) noexcept {
  free_terms(data.dsp, data.num_dsp);
  free_terms(data.nl, data.num_nl);
}

bool nddata_resize_dsp(NdData& data, int count) {
  return resize_terms(data.dsp, data.num_dsp, count);
}

bool nddata_resize_nl(NdData& data, int count) { return resize_terms(data.nl, data.num_nl, count); }

void nddata_classify(NdData& data) noexcept {
  const int num_dsp = backed_count(data.num_dsp, data.dsp);
  // Nonlinearity is tested first, so a record with both chi2 and dispersion terms counts as
  // nonlinear.
  if (data.chi2 != 0.0 || data.n2_param != 0.0 || backed_count(data.num_nl, data.nl) > 0) {
    data.type = kNdNonlinear;
  } else if (num_dsp == 0) {
    data.type = kNdPlain;
  } else if (num_dsp == 1 && data.dsp[0].a == 0 && data.dsp[0].c == 0.0 && data.dsp[0].b == 1.0) {
    data.type = kNdTrivial;
  } else {
    data.type = kNdDispersive;
  }
}

// Each term delta / (d_re - i d_im) is multiplied above and below by the conjugate, giving delta
// (d_re + i d_im) / norm. With K1 = 1, K2 = 0, omega = 1, inf = 2 and one term delta 4, a 1, b 1,
// c 2, both d_re and d_im are 1 and norm is 2, so the result is 4 + 2i.
std::complex<double> nddata_permittivity(const NdData& data, double omega) noexcept {
  const double k1 = state().k1;
  const double k2 = state().k2;
  double re = data.inf;
  double im = 0.0;
  for (int i = 0; i < backed_count(data.num_dsp, data.dsp); ++i) {
    const NdTerm& t = data.dsp[i];
    const double d_re = t.c - t.a * omega * omega - k2 * t.b * omega;
    const double d_im = k1 * t.b * omega;  // D = d_re - i d_im
    const double norm = d_re * d_re + d_im * d_im;
    re += t.delta * d_re / norm;
    im += t.delta * d_im / norm;
  }
  return {re, im};
}

void nddata_set_scheme(double k1, double k2) noexcept {
  state().k1 = k1;
  state().k2 = k2;
}

double nddata_scheme_k1() noexcept { return state().k1; }
double nddata_scheme_k2() noexcept { return state().k2; }
void reset_nddata_state() noexcept { state() = NdState{}; }

int nddata_compare(const NdData& first, const NdData& second, bool structure_only) noexcept {
  const int num_dsp = backed_count(first.num_dsp, first.dsp);
  const int num_nl = backed_count(first.num_nl, first.nl);
  if (int r = compare_int(first.kind, second.kind)) return r;
  // Counts are compared before any term, so the loops below can use the first record's counts for
  // both records without running past an array.
  if (int r = compare_int(num_dsp, backed_count(second.num_dsp, second.dsp))) return r;
  if (int r = compare_int(num_nl, backed_count(second.num_nl, second.nl))) return r;
  if (int r = compare_poles(first.dsp, second.dsp, num_dsp)) return r;
  if (int r = compare_poles(first.nl, second.nl, num_nl)) return r;
  if (int r = compare_real(first.n2_scoef, second.n2_scoef)) return r;
  // Up to here only kind, term counts, poles and n2_scoef have been compared, so records that
  // differ just in inf, chi2, n2_param or strengths are equal in structure.
  if (structure_only) return 0;
  if (int r = compare_real(first.inf, second.inf)) return r;
  if (int r = compare_real(first.chi2, second.chi2)) return r;
  if (int r = compare_real(first.n2_param, second.n2_param)) return r;
  if (int r = compare_deltas(first.dsp, second.dsp, num_dsp)) return r;
  return compare_deltas(first.nl, second.nl, num_nl);
}

void nddata_print(const NdData& data) {
  const int num_dsp = backed_count(data.num_dsp, data.dsp);
  const int num_nl = backed_count(data.num_nl, data.nl);
  const auto g10 = [](double v) { return format_number(v); };
  const auto g5 = [](double v) { return format_number(v, 5); };
  // The formatted strings are temporaries that live until the call ends, which keeps their c_str()
  // pointers valid. The type shown is the stored one, not recomputed, and any kind other than
  // ND_EPS prints as Mu.
  log_printf(
      "--EorM\tType\tepsinf\tchi2\tn2_param\tn2_scoef\tnum_dsp\tnum_nl\n"
      "  %s\t%d\t%s\t%s\t%s\t\t%s\t\t%d\t%d\n",
      data.kind == ND_EPS ? "Eps" : "Mu", data.type, g10(data.inf).c_str(), g10(data.chi2).c_str(),
      g10(data.n2_param).c_str(), g10(data.n2_scoef).c_str(), num_dsp, num_nl);
  for (int i = 0; i < num_dsp; ++i) {
    const NdTerm& t = data.dsp[i];
    log_printf("  dsp[%d]:\tdeleps=%s\ta=%d\tb=%s\tc=%s\n", i, g5(t.delta).c_str(), t.a,
               g5(t.b).c_str(), g5(t.c).c_str());
  }
  for (int i = 0; i < num_nl; ++i) {
    const NdTerm& t = data.nl[i];
    log_printf("  nl[%d]:\tdeln2=%s\ta=%d\tb=%s\tc=%s\n", i, g5(t.delta).c_str(), t.a,
               g5(t.b).c_str(), g5(t.c).c_str());
  }
}

}  // namespace dibx
