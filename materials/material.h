// Material records as a design keeps them: a name, the file form of the permittivity and
// permeability (parameters that may be expressions) and their evaluated working form.
//
// Ownership: a Material owns its name, the term arrays of both media and the term arrays of
// both NdData records. They are allocated and freed only by the functions below, and a copy
// owns copies of everything, so two materials never share memory that either frees.
#pragma once

#include <type_traits>

#include "materials/nddata.h"
#include "symbols/symtab.h"

namespace dibx {

// One dispersion or nonlinear term in file form (keys delta_i, a_i, b_i, c_i).
struct DispersionTerm {
  SymbolRecord delta;  // strength
  int a;               // order
  SymbolRecord b;      // damping
  SymbolRecord c;      // resonance
};

// One half of a material in file form.
struct Medium {
  int kind;                 // ND_EPS or ND_MU
  SymbolRecord inf;         // infinite-frequency value (epsinf or muinf)
  int num_dsp;              // dispersion terms
  DispersionTerm* dsp;      // owned, num_dsp entries
  SymbolRecord chi2;        // second-order susceptibility
  SymbolRecord chi3;        // third-order coefficient
  SymbolRecord chi3_scoef;  // third-order saturation coefficient
  int num_nl3;              // nonlinear terms
  DispersionTerm* nl3;      // owned, num_nl3 entries
};

struct Material {
  char* name;       // owned, null-terminated; "unnamed" for a new material
  NdData eps_data;  // working form of the permittivity
  NdData mu_data;   // working form of the permeability
  Medium eps;       // file form of the permittivity
  Medium mu;        // file form of the permeability
};

static_assert(std::is_standard_layout_v<Material> && std::is_trivially_copyable_v<Material>);

// Clears the medium (numbers 0, texts empty, no terms) and sets kind and inf = 1.0. The medium
// must hold no arrays: arrays it points to are not freed.
void medium_init(Medium& medium, int kind) noexcept;

// Replaces the medium's dispersion (or nonlinear) terms with copies of terms[0 .. count-1];
// count 0 (or less) leaves it without terms. The caller passes terms it has actually read,
// so the count is always backed by data. Returns false after reporting "out of memory." (the
// medium is then unchanged).
[[nodiscard]] bool medium_set_dispersion(Medium& medium, const DispersionTerm* terms, int count);
[[nodiscard]] bool medium_set_nonlinear(Medium& medium, const DispersionTerm* terms, int count);

// Frees both term arrays of the medium and sets both counts to 0.
void medium_release(Medium& medium) noexcept;

// Converts the numeric values of the medium (its expression texts already evaluated into the
// values) into working data: kind, inf, the terms (arrays reallocated when a count changes,
// freed when it becomes 0), chi2, n2_param from chi3, n2_scoef from chi3_scoef; then
// classifies the data. Returns false after reporting "out of memory.".
[[nodiscard]] bool medium_to_nddata(const Medium& medium, NdData& data);

// A new material: name "unnamed", the permittivity and permeability media cleared with
// inf 1.0, working data of kinds ND_EPS and ND_MU with inf 1.0. The material must hold
// nothing (fresh or zero-filled). Returns false after reporting "out of memory.".
[[nodiscard]] bool material_init(Material& material);

// Replaces the name with a copy of `name` (null gives the empty name). Returns false after
// reporting "out of memory." (the old name is then kept).
[[nodiscard]] bool material_set_name(Material& material, const char* name);

// Makes dst a copy of src: name, both working records and both media with their own term
// arrays. dst must be a valid material (initialised, released or zero-filled); what it held
// is freed. Copying a material onto itself does nothing. Returns false after reporting
// "out of memory."; dst is then still a valid material that may hold part of the copy.
[[nodiscard]] bool material_copy(Material& dst, const Material& src);

// Frees the name and every term array; the material then holds nothing (null name).
void material_release(Material& material) noexcept;

}  // namespace dibx
