// Predefined constants: pi, e, the speed of light, the markers "default" and "inf", and the
// named enumerations that designs use for their integer switches (TAPER_LINEAR, PBG_POLN_TM...).
//
// The constants live in a symbol table of their own, built on the first lookup and never
// changed afterwards. Expressions resolve a name as a constant before trying the design's
// symbols, so a constant always wins over a symbol of the same name.
#pragma once

#include "symbols/codes.h"
#include "symbols/name_index.h"

namespace dibx {

// The speed of light in micrometres per second: the predefined constant c.
inline constexpr double kSpeedOfLight = 2.99792458e14;

// 1 when `name` is a predefined constant (its value stored through out_value when not null),
// 0 otherwise (0.0 stored). Case-sensitive. Reports "insufficient memory for predefined symbol
// table" when the table cannot be allocated.
int predef_lookup(const char* name, double* out_value);
int is_predefined(const char* name);
// The same lookup for a name that is not terminated; false leaves `out` alone.
bool predef_find(const NameKey& name, double& out);
// The constant's value plus 0.5, truncated toward zero (so -1 gives 0 and -2 gives -1); 0 for
// a name that is not predefined.
int predef_int(const char* name);
// Number of constants in the table (building it when needed): kPredefinedCount.
int predef_count();
// The general constants (pi, e, c, the markers, true/false...) and the enumerated codes.
inline constexpr int kGeneralConstantCount = 11;
inline constexpr int kPredefinedCount = kGeneralConstantCount + kCodeConstantCount;

// Name of a taper code: -1 TAPER_ARC, 0..3 TAPER_NONE, TAPER_LINEAR, TAPER_QUADRATIC,
// TAPER_EXPONENTIAL, 4 and above TAPER_USER_<code-3> (formatted into a buffer that the next
// such call overwrites). Lookups in kTaperNames (symbols/codes.h); codes without a name give
// the empty text.
const char* taper_name(int code);
// Name of a profile code: 0..3 PROF_INACTIVE, PROF_STEPINDEX, PROF_GAUSSIAN, PROF_DIFFUSED,
// 4 and above PROF_USER_<code-3> (in its own buffer); negative codes the empty text.
const char* profile_name(int code);

}  // namespace dibx
