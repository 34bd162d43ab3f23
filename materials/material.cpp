/*
 * Manages the memory of material records and converts their file form into the working form used
 * for computing. Term arrays are replaced by building the new one before dropping the old, so
 * running out of memory leaves the previous terms in place. A material is built by material_init,
 * may then be renamed, copied or converted, and ends with material_release. Copies go member by
 * member, since a plain struct assignment would leave two materials owning the same arrays.
 */
#include "materials/material.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "materials/term_array.h"
#include "runtime/error.h"
#include "runtime/strings.h"

namespace dibx {
namespace {

// Replaces `array` (of `count` terms) with copies of terms[0 .. wanted-1].
bool replace_terms(DispersionTerm*& array, int& count, const DispersionTerm* terms, int wanted) {
  wanted = backed_count(wanted, terms);
  DispersionTerm* fresh = nullptr;
  if (wanted > 0) {
    fresh = alloc_terms<DispersionTerm>(wanted);
    if (fresh == nullptr) return false;
    std::copy(terms, terms + wanted, fresh);
  }
  // Freed only after the copy, so the call also works when terms points into the array being
  // replaced.
  delete[] array;
  array = fresh;
  count = wanted;
  return true;
}

// Copies the values of file-form terms into working terms; `resize` gives the array its count.
template <class Resize>
bool convert_terms(const DispersionTerm* terms, int count, NdTerm*& out, Resize resize) {
  count = backed_count(count, terms);
  // out refers to the caller's pointer itself, so the loop below writes to the array that resize
  // has just put there.
  if (!resize(count)) return false;
  for (int i = 0; i < count; ++i) {
    out[i].delta = terms[i].delta.value;
    out[i].a = terms[i].a;
    out[i].b = terms[i].b.value;
    out[i].c = terms[i].c.value;
  }
  return true;
}

bool copy_medium(Medium& dst, const Medium& src) {
  if (&dst == &src) return true;
  // The steps that can fail come first; the plain values are not touched unless both term arrays
  // were copied.
  if (!medium_set_dispersion(dst, src.dsp, src.num_dsp)) return false;
  if (!medium_set_nonlinear(dst, src.nl3, src.num_nl3)) return false;
  dst.kind = src.kind;
  dst.inf = src.inf;
  dst.chi2 = src.chi2;
  dst.chi3 = src.chi3;
  dst.chi3_scoef = src.chi3_scoef;
  return true;
}

}  // namespace

void medium_init(Medium& medium, int kind) noexcept {
  // Overwrites the array pointers without freeing them, so a medium in use must go through
  // medium_release first.
  medium = Medium{};
  medium.kind = kind;
  medium.inf.value = 1.0;
}

bool medium_set_dispersion(Medium& medium, const DispersionTerm* terms, int count) {
  return replace_terms(medium.dsp, medium.num_dsp, terms, count);
}

bool medium_set_nonlinear(Medium& medium, const DispersionTerm* terms, int count) {
  return replace_terms(medium.nl3, medium.num_nl3, terms, count);
}

void medium_release(Medium& medium) noexcept {
  free_terms(medium.dsp, medium.num_dsp);
  free_terms(medium.nl3, medium.num_nl3);
}

bool medium_to_nddata(const Medium& medium, NdData& data) {
  data.kind = medium.kind;
  data.inf = medium.inf.value;
  if (!convert_terms(medium.dsp, medium.num_dsp, data.dsp,
                     [&](int n) { return nddata_resize_dsp(data, n); })) {
    return false;
  }
  data.chi2 = medium.chi2.value;
  data.n2_param = medium.chi3.value;
  data.n2_scoef = medium.chi3_scoef.value;
  if (!convert_terms(medium.nl3, medium.num_nl3, data.nl,
                     [&](int n) { return nddata_resize_nl(data, n); })) {
    return false;
  }
  // Has to follow the loading of terms and coefficients, so that the class describes the new
  // contents.
  nddata_classify(data);
  return true;
}

bool material_init(Material& material) {
  material = Material{};
  medium_init(material.eps, ND_EPS);
  medium_init(material.mu, ND_MU);
  nddata_init(material.eps_data, ND_EPS, 1.0);
  nddata_init(material.mu_data, ND_MU, 1.0);
  // The only step here whose failure is reported; everything else in the material is already set
  // up by then.
  return material_set_name(material, "unnamed");
}

bool material_set_name(Material& material, const char* name) {
  // Null becomes an empty string because set_string with null is how material_release drops the
  // name.
  if (set_string(&material.name, name != nullptr ? name : "")) return true;
  report_out_of_memory();
  return false;
}

bool material_copy(Material& dst, const Material& src) {
  if (&dst == &src) return true;
  // Stops at the first failure, so dst may have the new name but old media. Each step leaves its
  // own member valid, and dst can still be released or copied into again.
  return material_set_name(dst, src.name) && nddata_assign(dst.eps_data, src.eps_data) &&
         nddata_assign(dst.mu_data, src.mu_data) && copy_medium(dst.eps, src.eps) &&
         copy_medium(dst.mu, src.mu);
}

void material_release(Material& material) noexcept {
  set_string(&material.name, nullptr);
  nddata_clear(material.eps_data);
  nddata_clear(material.mu_data);
  medium_release(material.eps);
  medium_release(material.mu);
}

}  // namespace dibx
