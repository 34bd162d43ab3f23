// Mixing several materials into one cell material.
//
// An accumulator is an NdData prepared with nddata_init (kind and inf set, counters zero).
// Materials are added one by one and nddata_finish completes the mixture. The setting
// nddata_accum_method selects the rule (see nd_settings.h); a value other than 0 ... 3 makes
// adding and finishing do nothing.
//
//   0  sum: inf, chi2, n2_param and the term deltas are summed with their weights (terms
//      with equal poles merge, see nddata_accum_dsp_method), n2_scoef takes the larger
//      value; finishing divides by the count (a weighted mean).
//   1  mean of the real permittivity at w0 = 2 pi / free_space_wavelength: a plain
//      accumulator absorbs dispersive materials whose value there is at least 1, a
//      dispersive one is replaced by the mean once a plain material arrives; the first
//      dispersive material is kept while only equal dispersive materials arrive.
//   2  like 1, but a plain accumulator ignores dispersive materials and a dispersive one is
//      replaced by the first plain material that arrives.
//   3  majority: the plain and the dispersive weights are summed, and finishing keeps the
//      first dispersive material or the weighted mean of the plain ones (nddata_accum_bias).
//
// The means of methods 1 and 2 are true running means, (n x + y) / (n + 1) after n
// contributions, so the order of the contributions does not weigh them.
//
// Plain here means class kNdPlain or kNdTrivial and dispersive kNdDispersive or kNdNonlinear
// (nddata_class); a trivial term is {a 0, b 1, c 0}.
//
// Every function returns false after reporting an error through raise_error (when no trap
// is armed; an armed trap receives the error instead). The accumulator is then still a
// valid record but the mixture is incomplete.
#pragma once

#include "materials/nddata.h"

namespace dibx {

// Adds `data` with `weight` to `acc`. A weight of 0 adds nothing. Errors: an accumulator of
// kind ND_UNDEFINED ("Internal: EorM not defined"), kinds that differ ("Internal: Can't accum
// ND_EPS with ND_MU"), under methods 1 and 2 with nddata_accum_warn set ("weighted accum with
// method!=0 not possible"), and under method 0 with nddata_accum_dsp_method set, nonlinear
// terms that do not match ("Can't accum two different Raman nonlinear materials").
bool nddata_accumulate(NdData& acc, const NdData& data, double weight);

// Adds `data` with weight 1 as the table of cell materials does: like nddata_accumulate, but
// never reports the weighted-mean warning.
bool nddata_accumulate_cell(NdData& acc, const NdData& data);

// Adds a plain material given by its value and, when extra is not 0, a trivial term of
// strength factor * extra. A weight of 0 adds nothing; an accumulator of kind ND_UNDEFINED
// is an error. Under the sum (and the means with nddata_accum2_method 0) inf gains
// weight * value and the first trivial term factor * extra * weight (appended when there is
// none); under the means with nddata_accum2_method 1 a plain record of the accumulator's kind
// joins the mean (the warning of nddata_accumulate applies); under the majority only the
// plain weights change.
bool nddata_accumulate_value(NdData& acc, double value, double extra, double weight, double factor);

// Completes a mixture of `count` contributions. Sum: inf, chi2, n2_param and every delta are
// divided by count. Majority: with P the plain and D the dispersive weight, bias 0 (1) keeps
// the dispersive material when P < f D with f = 1 - 1e-10 (1 + 1e-10) and D is not 0, or
// when P is 0; bias 3 keeps it unless D is 0; other biases keep it only when P is 0. Kept,
// its counters are zeroed; otherwise acc becomes the plain mean: inf = s_inf / P and, when
// s_delta is not 0, one trivial term s_delta / P. Nothing contributed (P = 0 where a plain
// result is due) leaves acc as it is. Means: nothing. A count below 1 does nothing.
bool nddata_finish(NdData& acc, int count);

}  // namespace dibx
