/*
 * Blends material records into one accumulator under a rule read from the settings.
 * nddata_accumulate and nddata_accumulate_cell share one checked dispatcher that leads to the sum,
 * mean or majority rule, while nddata_accumulate_value takes bare numbers and feeds the same
 * state. That state lives in the accumulator itself: accum_count for the means, and the weights
 * and sums w_plain, w_disp, s_inf and s_delta for the majority. nddata_finish comes last and turns
 * sums into a result. The method is read afresh on each call, so it has to stay the same from the
 * first contribution to the finish.
 */
#include "materials/accumulate.h"

#include <algorithm>
#include <cstddef>
#include <numbers>

#include "materials/nd_settings.h"
#include "materials/term_array.h"
#include "runtime/error.h"

namespace dibx {
namespace {

constexpr int kSum = 0;
constexpr int kMean = 1;
constexpr int kMeanPlainFirst = 2;
constexpr int kMajority = 3;

// Relies on the order of the class constants: plain and trivial lie below kNdDispersive, nonlinear
// above it.
bool is_dispersive(int cls) noexcept { return cls >= kNdDispersive; }

int dsp_count(const NdData& d) noexcept { return backed_count(d.num_dsp, d.dsp); }
int nl_count(const NdData& d) noexcept { return backed_count(d.num_nl, d.nl); }

// Appends n terms (deltas times w) to acc's dispersion or nonlinear terms and reclassifies
// acc.
bool append_terms(NdData& acc, bool nonlinear, const NdTerm* add, int n, double w) {
  NdTerm*& terms = nonlinear ? acc.nl : acc.dsp;
  int& count = nonlinear ? acc.num_nl : acc.num_dsp;
  const int have = backed_count(count, terms);
  // The new array is filled completely before the old one is freed, so a failed allocation leaves
  // acc unchanged.
  NdTerm* grown = alloc_terms<NdTerm>(have + n);
  if (grown == nullptr) return false;
  std::copy(terms, terms + have, grown);
  for (int k = 0; k < n; ++k) {
    grown[have + k] = add[k];
    grown[have + k].delta = w * add[k].delta;
  }
  delete[] terms;
  terms = grown;
  count = have + n;
  // One added term can change the class, for example from plain to trivial or dispersive, and the
  // rules below branch on it.
  nddata_classify(acc);
  return true;
}

// The first trivial term of acc gains delta; without one, a trivial term {delta} is appended.
bool add_trivial(NdData& acc, double delta) {
  for (int j = 0; j < dsp_count(acc); ++j) {
    if (nd_term_is_trivial(acc.dsp[j])) {
      acc.dsp[j].delta += delta;
      return true;
    }
  }
  const NdTerm trivial{delta, 0, 1.0, 0.0, {}};
  // The weight is 1 because callers pass a delta that is already weighted.
  return append_terms(acc, false, &trivial, 1, 1.0);
}

// Each term of `add` gains w * delta on an acc term with exactly the same a, b and c, or is
// appended.
bool merge_equal_poles(NdData& acc, bool nonlinear, const NdTerm* add, int n, double w) {
  for (int k = 0; k < n; ++k) {
    // Pointer and count are fetched again for each term, since append_terms may have replaced the
    // array. A term appended earlier in this loop can therefore absorb a later one with the same
    // poles.
    NdTerm* terms = nonlinear ? acc.nl : acc.dsp;
    const int have = nonlinear ? nl_count(acc) : dsp_count(acc);
    const NdTerm& t = add[k];
    NdTerm* same = nullptr;
    for (int j = 0; j < have && !same; ++j) {
      if (terms[j].a == t.a && terms[j].b == t.b && terms[j].c == t.c) same = &terms[j];
    }
    if (same) {
      same->delta += w * t.delta;
    } else if (!append_terms(acc, nonlinear, &t, 1, w)) {
      return false;
    }
  }
  return true;
}

// Pairs terms purely by position, so both callers first require nddata_compare to return 0.
void add_deltas(NdTerm* terms, const NdTerm* add, int n, double w) noexcept {
  for (int k = 0; k < n; ++k) terms[k].delta += w * add[k].delta;
}

// Dispersion terms under the sum with a nonzero nddata_accum_dsp_method.
bool sum_dispersion_by_class(NdData& acc, const NdData& data, double w) {
  const int n = dsp_count(data);
  if (!is_dispersive(nddata_class(data))) {
    // A non-dispersive material has at most a trivial contribution, so its first delta is all
    // there is to add.
    return n == 0 || add_trivial(acc, w * data.dsp[0].delta);
  }
  if (dsp_count(acc) == 0) return append_terms(acc, false, data.dsp, n, w);
  // acc holds terms but is not dispersive: trivial strengths fold into its trivial term, and the
  // others are appended one at a time.
  if (!is_dispersive(nddata_class(acc))) {
    for (int k = 0; k < n; ++k) {
      const bool ok = nd_term_is_trivial(data.dsp[k])
                          ? add_trivial(acc, w * data.dsp[k].delta)
                          : append_terms(acc, false, &data.dsp[k], 1, w);
      if (!ok) return false;
    }
    return true;
  }
  if (nddata_compare(acc, data, true) == 0) {
    add_deltas(acc.dsp, data.dsp, n, w);
    return true;
  }
  // Two different dispersive materials keep their terms side by side, even where single poles
  // coincide.
  return append_terms(acc, false, data.dsp, n, w);
}

bool accumulate_sum(NdData& acc, const NdData& data, double w) {
  const bool by_class = nd_setting(NdSetting::kAccumDspMethod) != 0;
  acc.kind = data.kind;
  acc.inf += w * data.inf;
  const bool dsp_ok = by_class ? sum_dispersion_by_class(acc, data, w)
                               : merge_equal_poles(acc, false, data.dsp, dsp_count(data), w);
  if (!dsp_ok) return false;
  acc.chi2 += w * data.chi2;
  acc.n2_param += w * data.n2_param;
  // The larger value is taken without its weight, which is why nddata_finish does not divide it by
  // the count.
  acc.n2_scoef = std::max(acc.n2_scoef, data.n2_scoef);
  const int n = nl_count(data);
  bool ok = true;
  if (!by_class) {
    ok = merge_equal_poles(acc, true, data.nl, n, w);
  } else if (n > 0 && nl_count(acc) == 0) {
    ok = append_terms(acc, true, data.nl, n, w);
  } else if (n > 0) {
    // By now inf, chi2, n2_param and the dispersion terms have been added, so this error leaves a
    // partly updated accumulator.
    if (nddata_compare(acc, data, true) != 0) {
      raise_error("Can't accum two different Raman nonlinear materials");
      return false;
    }
    add_deltas(acc.nl, data.nl, n, w);
  }
  // Paths that only raise existing deltas never pass through append_terms, so the class is
  // refreshed here.
  nddata_classify(acc);
  return ok;
}

// Real permittivity at w0 = 2 pi / free_space_wavelength.
double real_at_w0(const NdData& d) {
  return nddata_permittivity(d, 2.0 * std::numbers::pi / nd_free_space_wavelength()).real();
}

// (n x + y) / (n + 1) after n contributions.
double running_mean(double x, double y, int n) noexcept { return (n * x + y) / (n + 1); }

// The mean rule of methods 1 and 2.
bool accumulate_mean(NdData& acc, const NdData& data, int method) {
  if (acc.kind == ND_UNDEFINED) acc.accum_count = 0;
  // The first contribution replaces the accumulator outright, so the inf it was prepared with does
  // not enter the mean.
  if (acc.accum_count <= 0) {
    if (!nddata_assign(acc, data)) return false;
    acc.accum_count = 1;
    return true;
  }
  acc.kind = data.kind;
  const int n = acc.accum_count;
  const bool acc_disp = is_dispersive(nddata_class(acc));
  const bool data_disp = is_dispersive(nddata_class(data));
  if (!acc_disp && !data_disp) {
    // With two contributions averaging 2.0 and a new value of 5.0, this gives (2 * 2 + 5) / 3 =
    // 3.0.
    acc.inf = running_mean(acc.inf, data.inf, n);
    acc.accum_count = n + 1;
  } else if (!acc_disp) {
    if (method == kMean) {
      const double e = real_at_w0(data);
      // A value below 1 is left out without raising the count, so it does not dilute the mean
      // either.
      if (e >= 1.0) {
        acc.inf = running_mean(acc.inf, e, n);
        acc.accum_count = n + 1;
      }
    }
  } else if (!data_disp) {
    if (method == kMeanPlainFirst) {
      if (!nddata_assign(acc, data)) return false;
      // The count restarts at 1: the dispersive materials seen so far carry no weight in the mean
      // that follows.
      acc.accum_count = 1;
    } else if (const double e = real_at_w0(acc); e >= 1.0) {
      // e is computed before the clear removes the terms it depends on. After two equal dispersive
      // materials with e = 4, a plain 1 gives (2 * 4 + 1) / 3 = 3 and a count of 3.
      nddata_clear(acc);
      acc.inf = running_mean(e, data.inf, n);
      acc.accum_count = n + 1;
      nddata_classify(acc);
    }
  } else if (nddata_compare(acc, data, false) == 0) {
    acc.accum_count = n + 1;
  }
  return true;
}

bool accumulate_majority(NdData& acc, const NdData& data, double w) {
  const int cls = nddata_class(data);
  if (acc.accum_count <= 0) {
    if (!nddata_assign(acc, data)) return false;
    acc.accum_count = 1;
    // Clears the sums of any earlier mixture before this contribution is booked.
    acc.w_disp = acc.w_plain = acc.s_inf = acc.s_delta = 0.0;
    if (is_dispersive(cls)) {
      acc.w_disp = w;
    } else {
      acc.w_plain = w;
      acc.s_inf = w * data.inf;
      acc.s_delta = cls == kNdTrivial ? w * data.dsp[0].delta : 0.0;
    }
    return true;
  }
  ++acc.accum_count;
  if (!is_dispersive(cls)) {
    // Only the sums move; the record in acc stays as it is until nddata_finish builds the plain
    // mean from them.
    acc.w_plain += w;
    acc.s_inf += w * data.inf;
    if (cls == kNdTrivial) acc.s_delta += w * data.dsp[0].delta;
  } else if (is_dispersive(nddata_class(acc))) {
    acc.w_disp += w;  // the first dispersive material stays
  } else {
    // acc still holds a plain record, so this is the first dispersive one and takes its place. The
    // plain sums survive and can still win at the finish.
    if (!nddata_assign(acc, data)) return false;  // keeps the counters
    acc.w_disp = w;
  }
  return true;
}

bool method_in_range(int method) noexcept { return method >= kSum && method <= kMajority; }

bool check_kind(const NdData& acc) {
  if (acc.kind != ND_UNDEFINED) return true;
  raise_error("Internal: EorM not defined");
  return false;
}

bool check_warning(int method) {
  // The means ignore weights. With the setting on, the call is refused whatever the weight, even
  // 1.
  if ((method != kMean && method != kMeanPlainFirst) || nd_setting(NdSetting::kAccumWarn) == 0)
    return true;
  raise_error("weighted accum with method!=0 not possible");
  return false;
}

bool accumulate(NdData& acc, const NdData& data, double weight, bool warn) {
  const int method = nd_setting(NdSetting::kAccumMethod);
  // Comes before the kind checks, so a zero weight or an unknown method returns true even for
  // mismatched records.
  if (!method_in_range(method) || weight == 0.0) return true;
  if (!check_kind(acc)) return false;
  if (acc.kind != data.kind) {
    raise_error("Internal: Can't accum ND_EPS with ND_MU");
    return false;
  }
  if (warn && !check_warning(method)) return false;
  switch (method) {
    case kSum:
      return accumulate_sum(acc, data, weight);
    case kMajority:
      return accumulate_majority(acc, data, weight);
    // Only methods 1 and 2 get here, because the range was checked above.
    default:
      return accumulate_mean(acc, data, method);
  }
}

}  // namespace

bool nddata_accumulate(NdData& acc, const NdData& data, double weight) {
  return accumulate(acc, data, weight, true);
}

bool nddata_accumulate_cell(NdData& acc, const NdData& data) {
  return accumulate(acc, data, 1.0, false);
}

bool nddata_accumulate_value(NdData& acc, double value, double extra, double weight,
                             double factor) {
  const int method = nd_setting(NdSetting::kAccumMethod);
  if (!method_in_range(method) || weight == 0.0) return true;
  if (!check_kind(acc)) return false;
  // Values 2 with weight 0.5 and 4 with weight 1.5 give s_inf = 7 and w_plain = 2, which
  // nddata_finish turns into inf = 3.5.
  if (method == kMajority) {
    const bool first = acc.accum_count <= 0;
    acc.accum_count = first ? 1 : acc.accum_count + 1;
    acc.w_plain = (first ? 0.0 : acc.w_plain) + weight;
    acc.s_inf = (first ? 0.0 : acc.s_inf) + value * weight;
    acc.s_delta = (first ? 0.0 : acc.s_delta) + factor * extra * weight;
    return true;
  }
  if (method == kSum || nd_setting(NdSetting::kAccum2Method) == 0) {
    acc.inf += weight * value;
    return extra == 0.0 || add_trivial(acc, factor * extra * weight);
  }
  if (!check_warning(method)) return false;
  // Wraps the numbers in a temporary record so that they follow the same mean rule as a full
  // material; the weight plays no part from here on.
  NdDataHolder plain(acc.kind, value);
  if (extra != 0.0 && !add_trivial(plain.data, factor * extra)) return false;
  return accumulate_mean(acc, plain.data, method);
}

bool nddata_finish(NdData& acc, int count) {
  const int method = nd_setting(NdSetting::kAccumMethod);
  if (count < 1) return true;
  if (method == kSum) {
    acc.inf /= count;
    for (int j = 0; j < dsp_count(acc); ++j) acc.dsp[j].delta /= count;
    acc.chi2 /= count;
    acc.n2_param /= count;
    for (int j = 0; j < nl_count(acc); ++j) acc.nl[j].delta /= count;
    return true;
  }
  // The running means are already complete after each contribution.
  if (method != kMajority) return true;
  const double p = acc.w_plain;
  const double d = acc.w_disp;
  bool dispersive;
  switch (nd_setting(NdSetting::kAccumBias)) {
    case 0:
    case 1: {
      // The factor decides ties. With P = D = 0.5, bias 0 compares 0.5 with slightly less than 0.5
      // and picks plain, while bias 1 compares it with slightly more and picks dispersive.
      const double f = nd_setting(NdSetting::kAccumBias) == 0 ? 0.9999999999 : 1.0000000001;
      dispersive = p < f * d ? d != 0.0 : p == 0.0;
      break;
    }
    case 3:
      dispersive = d != 0.0;
      break;
    default:
      dispersive = p == 0.0;
      break;
  }
  // acc already holds the first dispersive material, so only the counters need clearing;
  // accum_count 0 also makes the next contribution start a new mixture.
  if (dispersive) {
    acc.accum_count = 0;
    acc.w_disp = acc.w_plain = acc.s_inf = acc.s_delta = 0.0;
    return true;
  }
  // Bias 3 arrives here with both weights 0; this keeps the divisions below from dividing by zero.
  if (p == 0.0) return true;  // nothing plain to average
  // Kind and means are saved in locals first, because acc is cleared and set up anew below.
  const int kind = acc.kind;
  const double inf = acc.s_inf / p;
  const double delta = acc.s_delta / p;
  nddata_clear(acc);
  nddata_init(acc, kind, inf);
  return delta == 0.0 || add_trivial(acc, delta);
}

}  // namespace dibx
