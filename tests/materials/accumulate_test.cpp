/*
 * Checks how material records are mixed into one accumulator. A test first creates a MixingSetup
 * with the settings that choose the method, then feeds weighted materials or plain values into an
 * NdDataHolder, and where needed calls nddata_finish to complete the result. By default
 * contributions are summed; nddata_accum_method 1 and 2 keep a running mean, and 3 lets plain and
 * dispersive materials compete by weight. expect_record compares the resulting record with a
 * MatSpec.
 */
#include "materials/accumulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/materials/mixing_support.h"

namespace dibx {
namespace {

using test::expect_error;
using test::expect_record;
using test::Mat;
using test::MatSpec;
using test::MixingSetup;
using test::term;
using test::trivial;

// Real permittivity 4 and 0.5 at every frequency: a term {delta, a 0, b 0, c 1} adds delta.
const MatSpec kDisp4{.inf = 1, .dsp = {term(3, 0, 0, 1)}};
const MatSpec kDispHalf{.inf = 0.25, .dsp = {term(0.25, 0, 0, 1)}};

// Every delta is weighted and the total divided by the 2 given to nddata_finish. The background is
// (0.25 * 2 + 0.75 * 4) / 2 = 1.75, and the pole both materials share becomes one term of (0.25 *
// 1 + 0.75 * 3) / 2 = 1.25. n2_scoef is not averaged: it stays at the 0.5 of the first material.
TEST(Accumulate, SumWeighsEverythingAndMergesEqualPoles) {
  MixingSetup setup;
  const Mat a(
      {.inf = 2, .dsp = {term(1, 1, 0.1, 2)}, .chi2 = 0.2, .n2_param = 0.1, .n2_scoef = 0.5});
  const Mat b({.inf = 4,
               .dsp = {term(3, 1, 0.1, 2), term(2, 0, 0, 5)},
               .nl = {term(0.5, 1, 0, 3)},
               .n2_param = 0.3,
               .n2_scoef = 0.2});
  NdDataHolder acc(ND_EPS, 0.0);
  ASSERT_TRUE(nddata_accumulate(acc.data, *a, 0.25));
  ASSERT_TRUE(nddata_accumulate(acc.data, *b, 0.75));
  ASSERT_TRUE(nddata_finish(acc.data, 2));
  expect_record(acc.data, {.inf = 1.75,
                           .dsp = {term(1.25, 1, 0.1, 2), term(0.75, 0, 0, 5)},
                           .nl = {term(0.1875, 1, 0, 3)},
                           .chi2 = 0.025,
                           .n2_param = 0.125,
                           .n2_scoef = 0.5});
  EXPECT_EQ(acc.data.type, kNdNonlinear);

  // Finishing with no contribution changes nothing.
  NdDataHolder empty(ND_EPS, 3.0);
  ASSERT_TRUE(nddata_finish(empty.data, 0));
  EXPECT_EQ(empty.data.inf, 3.0);
}

// Two contributions of weight 1 double each summed quantity and the finish halves them again. Both
// settings for merging dispersive terms must give back the same record, trivial term included.
TEST(Accumulate, SumOfTwoCopiesFinishedWithTwoReproducesTheMaterial) {
  const MatSpec m{.inf = 2.25,
                  .dsp = {term(1.5, 2, 0.01, 1.2), trivial(0.3)},
                  .nl = {term(0.1, 1, 0, 2)},
                  .chi2 = 0.5,
                  .n2_param = 1e-3,
                  .n2_scoef = 0.7};
  for (const char* dsp_method : {"nddata_accum_dsp_method=0", "nddata_accum_dsp_method=1"}) {
    SCOPED_TRACE(dsp_method);
    MixingSetup setup({dsp_method});
    const Mat mat(m);
    NdDataHolder acc(ND_EPS, 0.0);
    ASSERT_TRUE(nddata_accumulate(acc.data, *mat, 1));
    ASSERT_TRUE(nddata_accumulate(acc.data, *mat, 1));
    ASSERT_TRUE(nddata_finish(acc.data, 2));
    expect_record(acc.data, m);
  }
}

// These are raw weighted sums, as nddata_finish is not called. A spec that names no inf has inf 1:
// in "trivial into trivial" the background is 1 + 0.5 * 1 = 1.5 and the trivial term 2 + 0.5 * 3 =
// 3.5.
TEST(Accumulate, SumByClassMergesTrivialTermsAndEqualStructures) {
  struct Case {
    const char* what;
    MatSpec first;
    MatSpec second;
    double weight;
    MatSpec sum;
  };
  // The first argument of term is the strength delta; the other three form the structure. Terms
  // merge only if the structure is equal, so 0.2 in place of 0.1 gives a separate term.
  const NdTerm pole = term(1, 1, 0.1, 2);
  const Case cases[] = {
      {"trivial into plain", {.inf = 2}, {.dsp = {trivial(1)}}, 1, {.inf = 3, .dsp = {trivial(1)}}},
      {"trivial into trivial",
       {.dsp = {trivial(2)}},
       {.dsp = {trivial(3)}},
       0.5,
       {.inf = 1.5, .dsp = {trivial(3.5)}}},
      {"trivial into dispersive without one",
       {.dsp = {pole}},
       {.dsp = {trivial(2)}},
       1,
       {.inf = 2, .dsp = {pole, trivial(2)}}},
      {"trivial into the first trivial of a dispersive",
       {.dsp = {pole, trivial(1)}},
       {.dsp = {trivial(2)}},
       1,
       {.inf = 2, .dsp = {pole, trivial(3)}}},
      {"dispersive into trivial",
       {.dsp = {trivial(1)}},
       {.dsp = {trivial(2), term(4, 1, 0.1, 2)}},
       1,
       {.inf = 2, .dsp = {trivial(3), term(4, 1, 0.1, 2)}}},
      {"dispersive of the same structure",
       {.dsp = {pole, term(2, 0, 0, 5)}},
       {.dsp = {term(3, 1, 0.1, 2), term(1, 0, 0, 5)}},
       2,
       {.inf = 3, .dsp = {term(7, 1, 0.1, 2), term(4, 0, 0, 5)}}},
      {"dispersive of another structure",
       {.dsp = {pole}},
       {.dsp = {term(3, 1, 0.2, 2)}},
       1,
       {.inf = 2, .dsp = {pole, term(3, 1, 0.2, 2)}}},
      {"plain adds no term", {.dsp = {pole}}, {.inf = 3}, 1, {.inf = 4, .dsp = {pole}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixingSetup setup({"nddata_accum_dsp_method=1"});
    const Mat first(c.first), second(c.second);
    NdDataHolder acc(ND_EPS, 0.0);
    ASSERT_TRUE(nddata_accumulate(acc.data, *first, 1));
    ASSERT_TRUE(nddata_accumulate(acc.data, *second, c.weight));
    expect_record(acc.data, c.sum);
  }
}

// Merging by class can add Raman strengths only when the terms have the same structure. Here 3
// against 4 in the last argument makes them differ, so the third material is an error. Merging by
// poles has no such limit and ends with two terms.
TEST(Accumulate, RamanTermsMustMatchWhenMergedByClass) {
  const MatSpec raman{.nl = {term(1, 1, 0, 3)}, .n2_param = 0.1};
  const MatSpec other{.nl = {term(1, 1, 0, 4)}, .n2_param = 0.1};
  {
    MixingSetup setup({"nddata_accum_dsp_method=1"});
    const Mat a(raman), b(other), plain({.inf = 2});
    NdDataHolder acc(ND_EPS, 0.0);
    ASSERT_TRUE(nddata_accumulate(acc.data, *plain, 1));
    ASSERT_TRUE(nddata_accumulate(acc.data, *a, 1));  // an accumulator without any takes them
    ASSERT_TRUE(nddata_accumulate(acc.data, *a, 1));  // equal terms: deltas summed
    expect_record(acc.data, {.inf = 4, .nl = {term(2, 1, 0, 3)}, .n2_param = 0.2});
    expect_error([&] { nddata_accumulate(acc.data, *b, 1); },
                 "Can't accum two different Raman nonlinear materials");
  }
  // Merged by their poles, different terms are simply kept side by side.
  MixingSetup setup;
  const Mat a(raman), b(other);
  NdDataHolder acc(ND_EPS, 0.0);
  ASSERT_TRUE(nddata_accumulate(acc.data, *a, 1));
  ASSERT_TRUE(nddata_accumulate(acc.data, *b, 1));
  EXPECT_EQ(acc.data.num_nl, 2);
}

TEST(Accumulate, ReportsUndefinedKindsMismatchedKindsAndWeightedMeans) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    int acc_kind;
    std::function<bool(NdData&)> work;
    const char* message;  // null: no error, and nothing changes
  };
  // Static storage lets the lambdas below use these materials without capturing them.
  static const Mat eps({.inf = 2}), mu({.kind = ND_MU, .inf = 2});
  // With nddata_accum_warn=1, a weighted contribution under a mean method is an error, even at
  // weight 1; the later mean tests leave the setting out and succeed. Weight 0 returns before the
  // kind is checked, which is why an undefined accumulator is accepted there.
  const Case cases[] = {
      {"undefined kind",
       {},
       ND_UNDEFINED,
       [](NdData& acc) { return nddata_accumulate(acc, *eps, 1); },
       "Internal: EorM not defined"},
      {"undefined kind, value",
       {},
       ND_UNDEFINED,
       [](NdData& acc) { return nddata_accumulate_value(acc, 2, 0, 1, 1); },
       "Internal: EorM not defined"},
      {"permeability into permittivity",
       {},
       ND_EPS,
       [](NdData& acc) { return nddata_accumulate(acc, *mu, 1); },
       "Internal: Can't accum ND_EPS with ND_MU"},
      {"weighted mean, method 1",
       {"nddata_accum_method=1", "nddata_accum_warn=1"},
       ND_EPS,
       [](NdData& acc) { return nddata_accumulate(acc, *eps, 1); },
       "weighted accum with method!=0 not possible"},
      {"weighted mean, method 2",
       {"nddata_accum_method=2", "nddata_accum_warn=1"},
       ND_EPS,
       [](NdData& acc) { return nddata_accumulate(acc, *eps, 0.5); },
       "weighted accum with method!=0 not possible"},
      {"value joining a mean",
       {"nddata_accum_method=1", "nddata_accum_warn=1", "nddata_accum2_method=1"},
       ND_EPS,
       [](NdData& acc) { return nddata_accumulate_value(acc, 2, 0, 1, 1); },
       "weighted accum with method!=0 not possible"},
      {"weight 0 adds nothing, not even a check",
       {},
       ND_UNDEFINED,
       [](NdData& acc) { return nddata_accumulate(acc, *eps, 0); },
       nullptr},
      {"method out of range",
       {"nddata_accum_method=7"},
       ND_EPS,
       [](NdData& acc) {
         // Method 7 matches no rule: all three calls succeed and the accumulator stays at zero.
         return nddata_accumulate(acc, *eps, 1) && nddata_accumulate_value(acc, 2, 1, 1, 1) &&
                nddata_finish(acc, 2);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixingSetup setup(c.settings);
    NdDataHolder acc(c.acc_kind, 0.0);
    if (c.message) {
      // The same work runs twice, first with the error trapped to check its message, then
      // untrapped to check the return value. Output is captured the second time to keep the error
      // text out of the test log.
      expect_error([&] { c.work(acc.data); }, c.message);
      // Without a trap the caller gets false.
      testing::internal::CaptureStdout();
      EXPECT_FALSE(c.work(acc.data));
      testing::internal::GetCapturedStdout();
    } else {
      EXPECT_TRUE(c.work(acc.data));
      EXPECT_EQ(acc.data.inf, 0.0);
      EXPECT_EQ(acc.data.num_dsp, 0);
    }
  }
  // The table's own use never warns.
  MixingSetup setup({"nddata_accum_method=1", "nddata_accum_warn=1"});
  NdDataHolder acc(ND_EPS, 0.0);
  // nddata_accumulate_cell goes through the mean with warnings switched on and still succeeds.
  EXPECT_TRUE(nddata_accumulate_cell(acc.data, *eps));
  EXPECT_EQ(acc.data.inf, 2.0);
}

// Method 1 averages a dispersive material into a plain mean through its real permittivity: 2 and 4
// give 3. One of 0.5 is left out, and the count stays 1. Method 2 never mixes the two classes: a
// plain accumulator ignores a dispersive material, and a dispersive one is replaced by the first
// plain, restarting the count at 1.
TEST(Accumulate, MeanMethodsCombineByRealPermittivity) {
  struct Case {
    const char* what;
    int method;
    MatSpec first;
    MatSpec second;
    MatSpec result;
    // How many contributions the mean holds, not how many were offered.
    int count;
  };
  const MatSpec plain2{.inf = 2};
  const Case cases[] = {
      {"1: plain meets dispersive of 4", 1, plain2, kDisp4, {.inf = 3}, 2},
      {"1: plain meets dispersive of 0.5", 1, plain2, kDispHalf, plain2, 1},
      {"2: plain ignores dispersive", 2, plain2, kDisp4, plain2, 1},
      {"1: dispersive of 4 meets plain", 1, kDisp4, plain2, {.inf = 3}, 2},
      {"1: dispersive of 0.5 stays", 1, kDispHalf, plain2, kDispHalf, 1},
      {"2: dispersive replaced by plain", 2, kDisp4, plain2, plain2, 1},
      {"1: equal dispersive materials", 1, kDisp4, kDisp4, kDisp4, 2},
      {"1: the first dispersive material stays", 1, kDisp4, kDispHalf, kDisp4, 1},
      {"2: trivial terms of a plain mean are kept from the first",
       2,
       {.inf = 2, .dsp = {trivial(1)}},
       {.inf = 4},
       {.inf = 3, .dsp = {trivial(1)}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixingSetup setup({"nddata_accum_method=" + std::to_string(c.method)});
    const Mat first(c.first), second(c.second);
    NdDataHolder acc(ND_EPS, 0.0);
    ASSERT_TRUE(nddata_accumulate(acc.data, *first, 1));
    ASSERT_TRUE(nddata_accumulate(acc.data, *second, 1));
    ASSERT_TRUE(nddata_finish(acc.data, 2));  // does nothing under the means
    expect_record(acc.data, c.result);
    EXPECT_EQ(acc.data.accum_count, c.count);
  }
}

TEST(Accumulate, MeanOfPlainMaterialsIgnoresWeightsAndOrder) {
  MixingSetup setup({"nddata_accum_method=1"});
  const Mat one({.inf = 1}), two({.inf = 2}), three({.inf = 3});
  for (const auto& order : {std::vector<const Mat*>{&one, &two, &three}, {&three, &two, &one}}) {
    NdDataHolder acc(ND_EPS, 0.0);
    // The weights become 0.5, 1 and 2. If they counted, the first order would give (0.5 + 2 + 6) /
    // 3.5, about 2.43, and the reverse order another value; the plain mean is 2 both ways.
    double weight = 0.25;
    for (const Mat* m : order) ASSERT_TRUE(nddata_accumulate(acc.data, **m, weight *= 2));
    EXPECT_DOUBLE_EQ(acc.data.inf, 2.0);
    EXPECT_EQ(acc.data.accum_count, 3);
  }
  // A dispersive accumulator averaged with n plains counts each once.
  NdDataHolder acc(ND_EPS, 0.0);
  const Mat disp(kDisp4);
  ASSERT_TRUE(nddata_accumulate(acc.data, *disp, 1));
  ASSERT_TRUE(nddata_accumulate(acc.data, *disp, 1));  // equal: count 2
  // The mean with a plain material turns the accumulator plain: its dispersive terms are dropped
  // and only their permittivity of 4 survives, counted twice.
  ASSERT_TRUE(nddata_accumulate(acc.data, *one, 1));   // (2 * 4 + 1) / 3
  EXPECT_DOUBLE_EQ(acc.data.inf, 3.0);
  EXPECT_EQ(acc.data.num_dsp, 0);
  EXPECT_EQ(acc.data.type, kNdPlain);
}

// With bias 0 the dispersive material needs more weight than the plain one; with bias 1 a tie is
// enough. Bias 2 picks plain as soon as any plain weight is present, even at 0.6 to 0.4, and bias
// 3 picks dispersive as soon as any is present, even at 0.1 to 0.9. A side with no weight loses
// under either.
TEST(Accumulate, MajorityDecidesByWeightAndBias) {
  struct Case {
    int bias;
    double w_disp;
    double w_plain;
    bool dispersive;
  };
  const Case cases[] = {
      {0, 0.6, 0.4, true},  {2, 0.6, 0.4, false}, {0, 0.5, 0.5, false}, {1, 0.5, 0.5, true},
      {1, 0.4, 0.6, false}, {3, 0.1, 0.9, true},  {3, 0.0, 1.0, false}, {2, 1.0, 0.0, true},
      {5, 0.9, 0.1, false}, {0, 0.0, 1.0, false}, {0, 1.0, 0.0, true},
  };
  const MatSpec plain{.inf = 2, .dsp = {trivial(0.5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "bias " << c.bias << " dispersive " << c.w_disp << " plain " << c.w_plain);
    MixingSetup setup({"nddata_accum_method=3", "nddata_accum_bias=" + std::to_string(c.bias)});
    const Mat p(plain), d(kDisp4), other(kDispHalf);
    NdDataHolder acc(ND_EPS, 0.0);
    // Plain first, so that the dispersive material replaces it; a second dispersive one
    // does not.
    ASSERT_TRUE(nddata_accumulate(acc.data, *p, c.w_plain));
    ASSERT_TRUE(nddata_accumulate(acc.data, *d, c.w_disp));
    // The tiny weight shows that the first dispersive material is the one kept, and it must not
    // tip the 0.5 to 0.5 tie at bias 0. It is 0 when w_disp is 0, so that those cases hold no
    // dispersive share at all.
    ASSERT_TRUE(nddata_accumulate(acc.data, *other, c.w_disp == 0 ? 0 : 1e-12));
    ASSERT_TRUE(nddata_finish(acc.data, 3));
    expect_record(acc.data, c.dispersive ? kDisp4 : plain);
    // Finishing also clears the count and both weight totals.
    EXPECT_EQ(acc.data.accum_count, 0);
    EXPECT_EQ(acc.data.w_disp, 0.0);
    EXPECT_EQ(acc.data.w_plain, 0.0);
  }
}

TEST(Accumulate, MajorityAveragesPlainValuesAndSurvivesNoContribution) {
  MixingSetup setup({"nddata_accum_method=3", "nddata_accum_bias=3"});
  const Mat one({.inf = 1, .dsp = {trivial(2)}}), three({.inf = 3});
  NdDataHolder acc(ND_EPS, 0.0);
  ASSERT_TRUE(nddata_accumulate(acc.data, *one, 0.25));
  ASSERT_TRUE(nddata_accumulate(acc.data, *three, 0.75));
  // The arguments are background, delta, weight and a factor on delta alone: this adds 4 to the
  // background sum and 1 * 1 * 2 = 2 to the delta sum. The finish divides by the plain weight of
  // 2, not by its argument 3, giving 3.25 and 1.25.
  ASSERT_TRUE(nddata_accumulate_value(acc.data, 4, 1, 1, 2));
  // P = 2, s_inf = 0.25 + 2.25 + 4, s_delta = 0.5 + 2.
  ASSERT_TRUE(nddata_finish(acc.data, 3));
  expect_record(acc.data, {.inf = 3.25, .dsp = {trivial(1.25)}});

  // Nothing contributed: no 0/0 material.
  NdDataHolder untouched(ND_MU, 1.5);
  // No weight was collected, so the start value 1.5 must stay as it is.
  ASSERT_TRUE(nddata_finish(untouched.data, 1));
  expect_record(untouched.data, {.kind = ND_MU, .inf = 1.5});
}

TEST(Accumulate, ValuesJoinTheSumTheMeanAndTheMajority) {
  {
    MixingSetup setup;  // sum
    NdDataHolder acc(ND_EPS, 0.0);
    // Adds 2 * 0.5 = 1 to the background and 0.5 * 0.5 * 2 = 0.5 as a trivial term. The next value
    // adds 2 and 0.5, which makes the expected 3 and 1.
    ASSERT_TRUE(nddata_accumulate_value(acc.data, 2, 0.5, 0.5, 2));
    EXPECT_EQ(acc.data.type, kNdTrivial);  // reclassified after the append
    ASSERT_TRUE(nddata_accumulate_value(acc.data, 4, 1, 0.5, 1));
    expect_record(acc.data, {.inf = 3, .dsp = {trivial(1)}});
    const Mat pole({.inf = 0, .dsp = {term(1, 1, 0.1, 2)}});
    NdDataHolder disp(ND_EPS, 0.0);
    ASSERT_TRUE(nddata_accumulate(disp.data, *pole, 1));
    // With only a pole present, the value's delta becomes a new trivial term after it.
    ASSERT_TRUE(nddata_accumulate_value(disp.data, 1, 3, 1, 1));
    expect_record(disp.data, {.inf = 1, .dsp = {term(1, 1, 0.1, 2), trivial(3)}});
  }
  {
    // Values follow the mean only when nddata_accum2_method is set as well; the block after this
    // one shows them summed without it.
    MixingSetup setup({"nddata_accum_method=1", "nddata_accum2_method=1"});
    NdDataHolder acc(ND_MU, 0.0);
    ASSERT_TRUE(nddata_accumulate_value(acc.data, 2, 0, 1, 1));
    ASSERT_TRUE(nddata_accumulate_value(acc.data, 4, 0, 1, 1));
    expect_record(acc.data, {.kind = ND_MU, .inf = 3});
    EXPECT_EQ(acc.data.accum_count, 2);
  }
  {
    MixingSetup setup({"nddata_accum_method=2"});  // nddata_accum2_method 0: summed
    NdDataHolder acc(ND_EPS, 1.0);
    ASSERT_TRUE(nddata_accumulate_value(acc.data, 2, 0, 0.5, 1));
    // The start value counts in a sum: 1 + 0.5 * 2 = 2.
    EXPECT_EQ(acc.data.inf, 2.0);
  }
}

}  // namespace
}  // namespace dibx
