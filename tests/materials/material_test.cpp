/*
 * Builds materials, each with a permittivity and a permeability half plus an evaluated record for
 * each half, and checks defaults, conversion, copying, release and the list that holds them.
 * fill() writes values into the halves, then medium_to_nddata carries them into the records, whose
 * type the tests read. After a half is edited it is converted again before its record is checked.
 * The copy tests let the source go out of scope first, so a copy that borrowed its arrays would
 * read freed memory.
 */
#include "materials/material.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "materials/material_list.h"
#include "runtime/text.h"

namespace dibx {
namespace {

// The value is stored as given and the text is not evaluated here, so param(2.25, "n*n") holds
// 2.25 with no symbol n defined.
SymbolRecord param(double value, const char* text = "") {
  SymbolRecord r{value, {}};
  copy_field(r.text, text);
  return r;
}

DispersionTerm dterm(double delta, int a, double b, double c) {
  return {param(delta), a, param(b), param(c)};
}

// Owns one material for a test.
struct MaterialHolder {
  Material m{};
  // A constructor cannot hold a fatal assertion, so a failed init is reported and the test still
  // goes on.
  MaterialHolder() { EXPECT_TRUE(material_init(m)); }
  ~MaterialHolder() { material_release(m); }
};

// A material with terms in both media, as the reader leaves it after evaluation.
void fill(Material& m, const char* name) {
  // A failed ASSERT returns from this helper only; the calling test carries on with a partly
  // filled material.
  ASSERT_TRUE(material_set_name(m, name));
  m.eps.inf = param(2.25, "n*n");
  const std::vector<DispersionTerm> eps_terms = {dterm(1.5, 1, 0.1, 4), dterm(0.5, 0, 1, 0)};
  ASSERT_TRUE(medium_set_dispersion(m.eps, eps_terms.data(), 2));
  m.eps.chi3 = param(1e-4, "n2");
  m.eps.chi3_scoef = param(0.5);
  const DispersionTerm nl = dterm(0.3, 1, 0.2, 3);
  ASSERT_TRUE(medium_set_nonlinear(m.eps, &nl, 1));
  // A single term with a 0, b 1 and c 0, with nothing nonlinear beside it, classifies as trivial,
  // so mu_data ends up kNdTrivial.
  const DispersionTerm mu_term = dterm(0.7, 0, 1, 0);
  ASSERT_TRUE(medium_set_dispersion(m.mu, &mu_term, 1));
  ASSERT_TRUE(medium_to_nddata(m.eps, m.eps_data));
  ASSERT_TRUE(medium_to_nddata(m.mu, m.mu_data));
}

TEST(Material, NewMaterialIsPlainVacuumInBothHalves) {
  MaterialHolder h;
  EXPECT_STREQ(h.m.name, "unnamed");
  EXPECT_EQ(h.m.eps.kind, ND_EPS);
  EXPECT_EQ(h.m.mu.kind, ND_MU);
  EXPECT_EQ(h.m.eps_data.kind, ND_EPS);
  EXPECT_EQ(h.m.mu_data.kind, ND_MU);
  for (const Medium* medium : {&h.m.eps, &h.m.mu}) {
    EXPECT_EQ(medium->inf.value, 1.0);
    EXPECT_STREQ(medium->inf.text, "");
    EXPECT_EQ(medium->num_dsp, 0);
    EXPECT_EQ(medium->num_nl3, 0);
    EXPECT_EQ(medium->chi2.value, 0.0);
  }
  ASSERT_TRUE(medium_to_nddata(h.m.eps, h.m.eps_data));
  ASSERT_TRUE(medium_to_nddata(h.m.mu, h.m.mu_data));
  for (const NdData* data : {&h.m.eps_data, &h.m.mu_data}) {
    EXPECT_EQ(data->type, kNdPlain);
    // The frequency does not matter: with no terms to sum, the result is inf, here 1 with a zero
    // imaginary part.
    EXPECT_EQ(nddata_permittivity(*data, 6.28), std::complex<double>(1.0, 0.0));
  }
}

TEST(Material, MediumToNdDataTakesTheEvaluatedValues) {
  MaterialHolder h;
  fill(h.m, "glass");
  const NdData& eps = h.m.eps_data;
  EXPECT_EQ(eps.kind, ND_EPS);
  EXPECT_EQ(eps.inf, 2.25);
  ASSERT_EQ(eps.num_dsp, 2);
  EXPECT_EQ(eps.dsp[0].delta, 1.5);
  EXPECT_EQ(eps.dsp[0].a, 1);
  EXPECT_EQ(eps.dsp[0].b, 0.1);
  EXPECT_EQ(eps.dsp[0].c, 4);
  // The medium's chi3 becomes n2_param in the record, and chi3_scoef becomes n2_scoef.
  EXPECT_EQ(eps.n2_param, 1e-4);
  EXPECT_EQ(eps.n2_scoef, 0.5);
  ASSERT_EQ(eps.num_nl, 1);
  EXPECT_EQ(eps.nl[0].delta, 0.3);
  EXPECT_EQ(eps.type, kNdNonlinear);
  EXPECT_EQ(h.m.mu_data.type, kNdTrivial);

  // A trivial permeability term becomes nonlinear with chi2; dropping the terms frees them.
  h.m.mu.chi2 = param(0.2);
  ASSERT_TRUE(medium_to_nddata(h.m.mu, h.m.mu_data));
  EXPECT_EQ(h.m.mu_data.type, kNdNonlinear);
  ASSERT_TRUE(medium_set_dispersion(h.m.eps, nullptr, 0));
  ASSERT_TRUE(medium_set_nonlinear(h.m.eps, nullptr, 0));
  // chi3 has to go as well: an n2_param of 1e-4 alone would keep the type nonlinear, not plain.
  h.m.eps.chi3 = param(0);
  ASSERT_TRUE(medium_to_nddata(h.m.eps, h.m.eps_data));
  EXPECT_EQ(eps.num_dsp, 0);
  EXPECT_EQ(eps.dsp, nullptr);
  EXPECT_EQ(eps.nl, nullptr);
  EXPECT_EQ(eps.type, kNdPlain);
}

TEST(Material, CopyOwnsEverythingItHolds) {
  MaterialHolder dst;
  fill(dst.m, "old");  // what dst held before is freed by the copy
  const DispersionTerm extra[3] = {dterm(1, 2, 3, 4), dterm(5, 6, 7, 8), dterm(9, 1, 2, 3)};
  // The source has no nonlinear permeability terms, so the copy must drop these three, not just
  // overwrite the arrays the source fills.
  ASSERT_TRUE(medium_set_nonlinear(dst.m.mu, extra, 3));
  {
    MaterialHolder src;
    fill(src.m, "glass");
    ASSERT_TRUE(material_copy(dst.m, src.m));
    EXPECT_NE(dst.m.name, src.m.name);
    EXPECT_NE(dst.m.eps.dsp, src.m.eps.dsp);
    EXPECT_NE(dst.m.eps.nl3, src.m.eps.nl3);
    EXPECT_NE(dst.m.eps_data.dsp, src.m.eps_data.dsp);
    // Alters the source after the copy; a shared array would show -1 in place of 1.5 below.
    src.m.eps.dsp[0].delta = param(-1);
    src.m.eps_data.dsp[0].delta = -1;
  }
  EXPECT_STREQ(dst.m.name, "glass");
  EXPECT_STREQ(dst.m.eps.inf.text, "n*n");
  ASSERT_EQ(dst.m.eps.num_dsp, 2);
  EXPECT_EQ(dst.m.eps.dsp[0].delta.value, 1.5);
  EXPECT_EQ(dst.m.eps.dsp[1].b.value, 1);
  ASSERT_EQ(dst.m.eps.num_nl3, 1);
  EXPECT_EQ(dst.m.eps.nl3[0].c.value, 3);
  EXPECT_STREQ(dst.m.eps.chi3.text, "n2");
  EXPECT_EQ(dst.m.mu.num_nl3, 0);
  EXPECT_EQ(dst.m.mu.nl3, nullptr);
  EXPECT_EQ(dst.m.eps_data.dsp[0].delta, 1.5);
  EXPECT_EQ(dst.m.mu_data.type, kNdTrivial);

  // Copying a material onto itself must not free the terms before they have been read.
  ASSERT_TRUE(material_copy(dst.m, dst.m));
  EXPECT_STREQ(dst.m.name, "glass");
  EXPECT_EQ(dst.m.eps.num_dsp, 2);

  // A released (or zero-filled) material can receive a copy.
  Material fresh{};
  ASSERT_TRUE(material_copy(fresh, dst.m));
  EXPECT_EQ(fresh.eps.nl3[0].delta.value, 0.3);
  material_release(fresh);
  EXPECT_EQ(fresh.name, nullptr);
  EXPECT_EQ(fresh.eps.dsp, nullptr);
  material_release(fresh);  // releasing twice is harmless
}

struct ListDeleter {
  void operator()(MaterialList* list) const noexcept { material_list_delete(list); }
};
using ListPtr = std::unique_ptr<MaterialList, ListDeleter>;

TEST(MaterialList, KeepsMaterialsInOrderWithStableAddresses) {
  // The reserve is only a starting size: zero, a negative count and one below the 40 materials
  // appended must behave alike.
  for (int reserve : {0, -1, 4}) {
    SCOPED_TRACE(reserve);
    ListPtr list(material_list_create(reserve));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(material_list_count(list.get()), 0);
    Material* first = material_list_append(list.get());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "unnamed");
    ASSERT_TRUE(material_set_name(*first, "glass"));
    // Starts at 2 so that i is the number of the material added; numbers run from 1.
    for (int i = 2; i <= 40; ++i) ASSERT_NE(material_list_append(list.get()), nullptr);
    ASSERT_TRUE(material_set_name(*material_list_get(list.get(), 3), "glass"));
    ASSERT_TRUE(material_set_name(*material_list_get(list.get(), 5), "silicon"));
    EXPECT_EQ(material_list_count(list.get()), 40);
    // The first pointer must survive the 39 further appends.
    EXPECT_EQ(material_list_get(list.get(), 1), first);
    EXPECT_EQ(material_list_get(list.get(), 0), nullptr);
    EXPECT_EQ(material_list_get(list.get(), 41), nullptr);
    // Material 3 carries the same name, and the lowest number wins.
    EXPECT_EQ(material_list_find(list.get(), "glass"), 1);
    EXPECT_EQ(material_list_find(list.get(), "silicon"), 5);
    // Case matters, and 0 means not found, which is no material's number.
    EXPECT_EQ(material_list_find(list.get(), "Silicon"), 0);
    // Material 1 was renamed, so the first one still unnamed is 2.
    EXPECT_EQ(material_list_find(list.get(), "unnamed"), 2);
    EXPECT_EQ(material_list_find(list.get(), nullptr), 0);
  }
  EXPECT_EQ(material_list_count(nullptr), 0);
  EXPECT_EQ(material_list_get(static_cast<MaterialList*>(nullptr), 1), nullptr);
  EXPECT_EQ(material_list_find(nullptr, "glass"), 0);
  EXPECT_EQ(material_list_append(nullptr), nullptr);
  EXPECT_EQ(material_list_copy(nullptr), nullptr);
  material_list_delete(nullptr);
}

TEST(MaterialList, CopyIsIndependentOfItsSource) {
  ListPtr copy;
  {
    ListPtr src(material_list_create(0));
    fill(*material_list_append(src.get()), "glass");
    // Left as created, so the copy must also carry a default material and keep its place between
    // the other two.
    ASSERT_NE(material_list_append(src.get()), nullptr);
    fill(*material_list_append(src.get()), "silicon");
    copy.reset(material_list_copy(src.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(material_list_get(copy.get(), 1), material_list_get(src.get(), 1));
    EXPECT_NE(material_list_get(copy.get(), 1)->eps.dsp, material_list_get(src.get(), 1)->eps.dsp);
  }
  ASSERT_EQ(material_list_count(copy.get()), 3);
  EXPECT_EQ(material_list_find(copy.get(), "glass"), 1);
  EXPECT_EQ(material_list_find(copy.get(), "unnamed"), 2);
  EXPECT_EQ(material_list_find(copy.get(), "silicon"), 3);
  const Material* silicon = material_list_get(copy.get(), 3);
  EXPECT_EQ(silicon->eps.dsp[1].delta.value, 0.5);
  EXPECT_EQ(silicon->eps_data.nl[0].delta, 0.3);
  EXPECT_EQ(silicon->mu_data.type, kNdTrivial);
}

}  // namespace
}  // namespace dibx
