/*
 * Checks the record of evaluated material values: its class, the permittivity its terms add up to,
 * the ordering of two records, and copying, resizing and printing. set_terms sizes an array of the
 * record and overwrites it, and nddata_classify then derives the type from what is there. The
 * scheme coefficients belong to no single record, so the permittivity test, which changes them,
 * resets them before checking values that need the defaults.
 */
#include "materials/nddata.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace dibx {
namespace {

// Sets the dispersion (or nonlinear) terms of a record from {delta, a, b, c} values.
void set_terms(NdData& data, const std::vector<NdTerm>& terms, bool nonlinear = false) {
  // The record counts in int. An empty list gives 0, which leaves a null array, and the loop then
  // does nothing.
  const int n = static_cast<int>(terms.size());
  ASSERT_TRUE(nonlinear ? nddata_resize_nl(data, n) : nddata_resize_dsp(data, n));
  // Fetched after the resize, since a change of count can replace the array.
  NdTerm* out = nonlinear ? data.nl : data.dsp;
  for (int i = 0; i < n; ++i) out[i] = terms[static_cast<std::size_t>(i)];
}

NdTerm term(double delta, int a, double b, double c) { return {delta, a, b, c, {}}; }

TEST(NdData, ClassifiesByTermsAndNonlinearity) {
  struct Case {
    const char* what;
    std::vector<NdTerm> dsp;
    std::vector<NdTerm> nl;
    double chi2;
    double n2_param;
    int type;
  };
  // Trivial means exactly one term with a 0, b 1 and c 0. Changing one of these numbers, or adding
  // a second such term, makes the record dispersive. A chi2, an n2_param or a nonlinear term makes
  // it nonlinear, even with no dispersion terms at all.
  const Case cases[] = {
      {"no terms", {}, {}, 0, 0, kNdPlain},
      {"trivial term", {term(2, 0, 1, 0)}, {}, 0, 0, kNdTrivial},
      {"trivial term with chi2", {term(2, 0, 1, 0)}, {}, 0.5, 0, kNdNonlinear},
      {"chi2 alone", {}, {}, 0.5, 0, kNdNonlinear},
      {"n2_param alone", {}, {}, 0, 1e-3, kNdNonlinear},
      {"nonlinear term", {}, {term(1, 1, 2, 3)}, 0, 0, kNdNonlinear},
      {"order 1", {term(2, 1, 1, 0)}, {}, 0, 0, kNdDispersive},
      {"damping 2", {term(2, 0, 2, 0)}, {}, 0, 0, kNdDispersive},
      {"resonance", {term(2, 0, 1, 5)}, {}, 0, 0, kNdDispersive},
      {"two trivial terms", {term(2, 0, 1, 0), term(1, 0, 1, 0)}, {}, 0, 0, kNdDispersive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NdDataHolder h(ND_EPS, 2.0);
    set_terms(h.data, c.dsp);
    set_terms(h.data, c.nl, true);
    h.data.chi2 = c.chi2;
    h.data.n2_param = c.n2_param;
    // Spoils the type so that only nddata_classify can supply the expected one.
    h.data.type = -1;
    nddata_classify(h.data);
    EXPECT_EQ(h.data.type, c.type);
  }
}

TEST(NdData, PermittivitySumsEveryTermWithTheSchemeCoefficients) {
  NdDataHolder h(ND_EPS, 2.0);
  set_terms(h.data, {term(3, 1, 0.5, 4), term(-1, 0, 1, 0), term(0.25, 2, 0, 9)});
  struct Case {
    double k1, k2, omega;
  };
  // A K2 other than 0 shifts the real part of the denominator where b is not 0, and K1 scales the
  // imaginary part, so both are varied along with omega.
  for (const Case& c : {Case{1, 0, 1.0}, Case{1, 0, 2.5}, Case{2, 0.25, 1.0}, Case{0.5, -1, 3}}) {
    SCOPED_TRACE(testing::Message() << c.k1 << " " << c.k2 << " " << c.omega);
    nddata_set_scheme(c.k1, c.k2);
    std::complex<double> expected = h.data.inf;
    for (int i = 0; i < h.data.num_dsp; ++i) {
      const NdTerm& t = h.data.dsp[i];
      // With K1 2, K2 0.25 and omega 1, the first term (3, 1, 0.5, 4) has the real part 4 - 1 -
      // 0.125 = 2.875 and the imaginary part -1, and adds 3 / (2.875 - i).
      const std::complex<double> d(t.c - t.a * c.omega * c.omega - c.k2 * t.b * c.omega,
                                   -c.k1 * t.b * c.omega);
      expected += t.delta / d;
    }
    const std::complex<double> got = nddata_permittivity(h.data, c.omega);
    EXPECT_NEAR(got.real(), expected.real(), 1e-12);
    EXPECT_NEAR(got.imag(), expected.imag(), 1e-12);
  }
  // Without terms the value is inf itself, and the scheme starts as K1 = 1, K2 = 0.
  reset_nddata_state();
  EXPECT_EQ(nddata_scheme_k1(), 1.0);
  EXPECT_EQ(nddata_scheme_k2(), 0.0);
  NdDataHolder plain(ND_MU, 1.5);
  EXPECT_EQ(nddata_permittivity(plain.data, 7.0), std::complex<double>(1.5, 0));
  // A Lorentz term with no damping at its resonance: 3 / (4 - 1) added to inf.
  NdDataHolder lorentz(ND_EPS, 1.0);
  set_terms(lorentz.data, {term(3, 1, 0, 4)});
  EXPECT_DOUBLE_EQ(nddata_permittivity(lorentz.data, 1.0).real(), 2.0);
}

TEST(NdData, CompareOrdersByStructureThenValues) {
  auto base = [](NdData& d) {
    nddata_init(d, ND_EPS, 2.25);
    set_terms(d, {term(1.5, 1, 0.1, 2.0), term(0.5, 0, 1, 0)});
    set_terms(d, {term(0.3, 1, 0.2, 3.0)}, true);
    d.chi2 = 0.1;
    d.n2_param = 1e-4;
    d.n2_scoef = 0.5;
  };
  struct Case {
    const char* what;
    void (*change)(NdData&);  // applied to the second record
    int full;                 // compare(first, second, full)
    int structure;            // compare(first, second, structure only)
  };
  // The result is -1 when the second record has the larger value: inf 2.25 against 2.5 gives -1,
  // chi2 0.1 against 0 gives 1. The structure-only comparison covers kind, term counts, a, b, c
  // and n2_scoef, and passes over inf, chi2, n2_param and the deltas. Nearly equal values count as
  // equal: c 2.0 matches 2.000000000002 but not 2.00000001. For n2_param, 5e-11 on 1e-4 is a
  // relative change of 5e-7, so only an absolute tolerance makes these equal.
  const Case cases[] = {
      {"same", [](NdData&) {}, 0, 0},
      {"kind", [](NdData& d) { d.kind = ND_MU; }, -1, -1},
      {"fewer dispersion terms", [](NdData& d) { ASSERT_TRUE(nddata_resize_dsp(d, 1)); }, 1, 1},
      {"no nonlinear terms", [](NdData& d) { ASSERT_TRUE(nddata_resize_nl(d, 0)); }, 1, 1},
      {"order", [](NdData& d) { d.dsp[1].a = 1; }, -1, -1},
      {"damping", [](NdData& d) { d.dsp[0].b = 0.05; }, 1, 1},
      {"resonance in the 12th digit", [](NdData& d) { d.dsp[0].c = 2.000000000002; }, 0, 0},
      {"resonance in the 9th digit", [](NdData& d) { d.dsp[0].c = 2.00000001; }, -1, -1},
      {"nonlinear resonance", [](NdData& d) { d.nl[0].c = 1.0; }, 1, 1},
      {"saturation", [](NdData& d) { d.n2_scoef = 0.7; }, -1, -1},
      {"inf", [](NdData& d) { d.inf = 2.5; }, -1, 0},
      {"chi2", [](NdData& d) { d.chi2 = 0.0; }, 1, 0},
      {"n2_param", [](NdData& d) { d.n2_param = 2e-4; }, -1, 0},
      {"n2_param below the absolute tolerance", [](NdData& d) { d.n2_param = 1e-4 + 5e-11; }, 0, 0},
      {"dispersion delta", [](NdData& d) { d.dsp[1].delta = -0.5; }, 1, 0},
      {"nonlinear delta", [](NdData& d) { d.nl[0].delta = 0.4; }, -1, 0},
      {"working doubles", [](NdData& d) { d.dsp[0].work[0] = 9; }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NdDataHolder first, second;
    base(first.data);
    base(second.data);
    c.change(second.data);
    EXPECT_EQ(nddata_compare(first.data, second.data, false), c.full);
    EXPECT_EQ(nddata_compare(first.data, second.data, true), c.structure);
    // Swapping the records must flip the sign, or the comparison could not order a sorted index.
    EXPECT_EQ(nddata_compare(second.data, first.data, false), -c.full);
    EXPECT_EQ(nddata_compare(second.data, first.data, true), -c.structure);
  }
}

TEST(NdData, AssignCopiesTermsIntoArraysOfItsOwn) {
  NdDataHolder dst(ND_MU, 1.0);
  // One term against the source's two, so the assignment has to resize the array.
  set_terms(dst.data, {term(9, 9, 9, 9)});
  dst.data.accum_count = 4;
  dst.data.w_disp = 0.75;
  {
    NdDataHolder src(ND_EPS, 3.0);
    set_terms(src.data, {term(1, 1, 0.5, 2), term(2, 0, 1, 0)});
    set_terms(src.data, {term(0.1, 1, 0.2, 0.3)}, true);
    // The last working double shows that the whole term is copied; nddata_compare ignores these,
    // so it is checked separately below.
    src.data.dsp[1].work[kNdTermWork - 1] = 42;
    src.data.chi2 = 0.2;
    src.data.n2_param = 0.3;
    src.data.n2_scoef = 0.4;
    src.data.accum_count = 7;
    nddata_classify(src.data);
    ASSERT_TRUE(nddata_assign(dst.data, src.data));
    EXPECT_EQ(nddata_compare(dst.data, src.data, false), 0);
    EXPECT_NE(dst.data.dsp, src.data.dsp);
    EXPECT_NE(dst.data.nl, src.data.nl);
    src.data.dsp[0].delta = -5;  // changing or freeing the source leaves the copy alone
  }
  EXPECT_EQ(dst.data.kind, ND_EPS);
  EXPECT_EQ(dst.data.type, kNdNonlinear);
  EXPECT_EQ(dst.data.dsp[0].delta, 1);
  EXPECT_EQ(dst.data.dsp[1].work[kNdTermWork - 1], 42);
  EXPECT_EQ(dst.data.n2_scoef, 0.4);
  EXPECT_EQ(dst.data.accum_count, 4);  // accumulation state is not copied
  EXPECT_EQ(dst.data.w_disp, 0.75);

  // Self-assignment must keep the arrays, not free them before reading.
  ASSERT_TRUE(nddata_assign(dst.data, dst.data));
  EXPECT_EQ(dst.data.num_dsp, 2);
  EXPECT_EQ(dst.data.dsp[0].delta, 1);

  NdDataHolder plain(ND_EPS, 1.0);
  ASSERT_TRUE(nddata_assign(dst.data, plain.data));
  EXPECT_EQ(dst.data.num_dsp, 0);
  EXPECT_EQ(dst.data.dsp, nullptr);
  EXPECT_EQ(dst.data.num_nl, 0);
  EXPECT_EQ(dst.data.nl, nullptr);
}

TEST(NdData, ResizeZeroFillsNewArraysAndKeepsOnesOfTheRightSize) {
  NdDataHolder h(ND_EPS, 1.0);
  ASSERT_TRUE(nddata_resize_dsp(h.data, 2));
  EXPECT_EQ(h.data.dsp[1].delta, 0);
  h.data.dsp[1].delta = 3;
  NdTerm* kept = h.data.dsp;
  // Same count, so the array and the 3 just written stay; a caller that wants zeros must clear it
  // itself.
  ASSERT_TRUE(nddata_resize_dsp(h.data, 2));
  EXPECT_EQ(h.data.dsp, kept);
  EXPECT_EQ(h.data.dsp[1].delta, 3);
  ASSERT_TRUE(nddata_resize_dsp(h.data, 0));
  EXPECT_EQ(h.data.dsp, nullptr);
  // A negative count is treated as 0.
  ASSERT_TRUE(nddata_resize_nl(h.data, -3));
  EXPECT_EQ(h.data.num_nl, 0);
}

TEST(NdData, PrintWritesTheRecordToTheLog) {
  test::TempDir dir;
  NdDataHolder eps(ND_EPS, 2.25);
  set_terms(eps.data, {term(1.5, 1, 0.125, 2e15)});
  set_terms(eps.data, {term(0.3, 0, 1, 0)}, true);
  eps.data.chi2 = 0.1;
  eps.data.n2_param = 1e-19;
  eps.data.n2_scoef = 0.5;
  nddata_classify(eps.data);
  nddata_print(eps.data);
  // Not classified here: the type 0 printed for it is the one it was created with.
  NdDataHolder mu(ND_MU, 1.0);
  nddata_print(mu.data);
  // Compares the whole log, so the header repeated for each record and the doubled tabs are part
  // of the expected format. The type prints as its number, 3 for the nonlinear record, and 2e15
  // comes out as 2e+15.
  EXPECT_EQ(test::read_file(dir.log_path()),
            "--EorM\tType\tepsinf\tchi2\tn2_param\tn2_scoef\tnum_dsp\tnum_nl\n"
            "  Eps\t3\t2.25\t0.1\t1e-19\t\t0.5\t\t1\t1\n"
            "  dsp[0]:\tdeleps=1.5\ta=1\tb=0.125\tc=2e+15\n"
            "  nl[0]:\tdeln2=0.3\ta=0\tb=1\tc=0\n"
            "--EorM\tType\tepsinf\tchi2\tn2_param\tn2_scoef\tnum_dsp\tnum_nl\n"
            "  Mu\t0\t1\t0\t0\t\t0\t\t0\t0\n");
}

}  // namespace
}  // namespace dibx
