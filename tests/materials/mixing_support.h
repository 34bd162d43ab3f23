// Records and settings for the mixing and cell-material table tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "materials/nd_settings.h"
#include "materials/nd_table.h"
#include "materials/nddata.h"
#include "symbols/design_handle.h"
#include "tests/test_support.h"

namespace dibx::test {

inline NdTerm term(double delta, int a, double b, double c) { return {delta, a, b, c, {}}; }
inline NdTerm trivial(double delta) { return term(delta, 0, 1, 0); }

// The values of one record.
struct MatSpec {
  int kind = ND_EPS;
  double inf = 1.0;
  std::vector<NdTerm> dsp = {};
  std::vector<NdTerm> nl = {};
  double chi2 = 0.0;
  double n2_param = 0.0;
  double n2_scoef = 0.0;
};

// An owned, classified record built from a MatSpec.
class Mat {
 public:
  explicit Mat(const MatSpec& spec) {
    nddata_init(holder_.data, spec.kind, spec.inf);
    set(spec.dsp, false);
    set(spec.nl, true);
    holder_.data.chi2 = spec.chi2;
    holder_.data.n2_param = spec.n2_param;
    holder_.data.n2_scoef = spec.n2_scoef;
    nddata_classify(holder_.data);
  }
  Mat(const Mat&) = delete;
  Mat& operator=(const Mat&) = delete;
  NdData& operator*() { return holder_.data; }
  const NdData& operator*() const { return holder_.data; }
  const NdData* get() const { return &holder_.data; }

 private:
  void set(const std::vector<NdTerm>& terms, bool nonlinear) {
    const int n = static_cast<int>(terms.size());
    if (n == 0) return;
    ASSERT_TRUE(nonlinear ? nddata_resize_nl(holder_.data, n) : nddata_resize_dsp(holder_.data, n));
    NdTerm* out = nonlinear ? holder_.data.nl : holder_.data.dsp;
    for (int i = 0; i < n; ++i) out[i] = terms[static_cast<std::size_t>(i)];
  }
  NdDataHolder holder_;
};

// Makes a design with these symbols current for the mixing settings and starts from an
// empty table; undoes all of it at the end.
class MixingSetup {
 public:
  explicit MixingSetup(const std::vector<std::string>& symbols = {})
      : design_(make_design(symbols)) {
    set_current_design(design_.get());
    reset_nd_settings();
    reset_nd_table();
  }
  // Switches to a design with other symbols and forgets the settings read; the table stays.
  void reselect(const std::vector<std::string>& symbols) {
    design_ = make_design(symbols);
    set_current_design(design_.get());
    reset_nd_settings();
  }
  const std::string& log_path() const { return dir_.log_path(); }
  MixingSetup(const MixingSetup&) = delete;
  MixingSetup& operator=(const MixingSetup&) = delete;
  ~MixingSetup() {
    set_current_design(nullptr);
    reset_nd_settings();
    reset_nd_table();
  }

 private:
  TempDir dir_;  // keeps the log out of the working directory
  CircuitPtr design_;
};

// The table number of one material.
inline int add_one(const NdData& m) {
  const NdData* p = &m;
  return nddata_add(&p, 1);
}

}  // namespace dibx::test

namespace dibx::test {

// The record's values, for failure messages.
inline std::string describe(const NdData& d) {
  std::ostringstream s;
  s << "kind " << d.kind << " type " << d.type << " inf " << d.inf << " chi2 " << d.chi2 << " n2 "
    << d.n2_param << " scoef " << d.n2_scoef;
  for (int i = 0; i < d.num_dsp; ++i) {
    const NdTerm& t = d.dsp[i];
    s << " dsp{" << t.delta << ' ' << t.a << ' ' << t.b << ' ' << t.c << '}';
  }
  for (int i = 0; i < d.num_nl; ++i) {
    const NdTerm& t = d.nl[i];
    s << " nl{" << t.delta << ' ' << t.a << ' ' << t.b << ' ' << t.c << '}';
  }
  return s.str();
}

// Expects `got` to equal the record `want` describes (nddata_compare, full) and to be
// classified.
inline void expect_record(const NdData& got, const MatSpec& want) {
  const Mat expected(want);
  EXPECT_EQ(nddata_compare(got, *expected, false), 0)
      << "got      " << describe(got) << "\nexpected " << describe(*expected);
  EXPECT_EQ(got.type, nddata_class(got)) << describe(got);
}

}  // namespace dibx::test
