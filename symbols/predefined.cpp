#include "symbols/predefined.h"

#include <cstdio>
#include <cstring>

#include "runtime/error.h"
#include "symbols/name_index.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// One constant, or with run > 0 the run name1 .. name<run> holding value .. value+run-1.
struct Constant {
  const char* name;
  double value;
  int run = 0;
};

// The table's contents, in insertion order.
constexpr Constant kConstants[] = {
    // General constants; c is the speed of light in micrometres per second.
    {"autoheight", -1e30},
    {"default", -1e30},
    {"inf", 1e30},
    {"transparent", -1e30},
    {"c", 2.99792458e14},
    {"e", 2.718281828459045},
    {"pi", 3.141592653589793},
    {"true", 1},
    {"false", 0},
    {"yes", 1},
    {"no", 0},
    // Simulation tools.
    {"ST_TRAVEN", 0},
    {"ST_KELTRA", 1},
    {"ST_BRENTIX", 2},
    {"ST_CORUGA", 3},
    {"ST_SPARLEX", 4},
    {"ST_TESSAR", 5},
    {"ST_NODARI", 5},
    // User-function kinds.
    {"UF_NONE", 0},
    {"UF_DATAFILE", 1},
    {"UF_EXPRESSION", 2},
    {"UF_GRATING", 3},
    // Structure types.
    {"STRUCT_DEFAULT", -1},
    {"STRUCT_FIBER", 0},
    {"STRUCT_CHANNEL", 1},
    {"STRUCT_DIFFUSED", 2},
    {"STRUCT_RIBRIDGE", 3},
    {"STRUCT_MULTILAYER", 4},
    // Diffusion shapes.
    {"SHAPE_GAUSSIAN", 0},
    {"SHAPE_EXPONENTIAL", 1},
    {"SHAPE_ERFC", 2},
    // Profile types.
    {"PROF_DEFAULT", -1},
    {"PROF_NONE", 0},
    {"PROF_INACTIVE", 0},
    {"PROF_STEPINDEX", 1},
    {"PROF_GAUSSIAN", 2},
    {"PROF_DIFFUSED", 3},
    {"PROF_USER_", 4, 16},
    // Profile combination.
    {"COMBINE_DEFAULT", 0},
    {"COMBINE_MERGE", 1},
    {"COMBINE_ADD", 2},
    // Width convention.
    {"WIDTH_DEFAULT", 0},
    {"WIDTH_HORIZONTAL", 1},
    {"WIDTH_PERPENDICULAR", 2},
    // Tapers.
    {"TAPER_NONE", 0},
    {"TAPER_LINEAR", 1},
    {"TAPER_QUADRATIC", 2},
    {"TAPER_EXPONENTIAL", 3},
    {"TAPER_USER_", 4, 16},
    {"TAPER_ARC", -1},
    // Arcs.
    {"ARC_NONE", 0},
    {"ARC_FREE", 1},
    {"ARC_RADIUS", 2},
    {"ARC_IANGLE", 3},
    {"ARC_FANGLE", 4},
    {"ARC_SBEND", 5},
    {"ARC_COSINE", 6},
    {"ARC_RAISED", 7},
    // Apodisation.
    {"APOD_UNIFORM", 0},
    {"APOD_COSINE", 1},
    {"APOD_COSINE_SQUARED", 2},
    {"APOD_TANH", 3},
    {"APOD_BLACKMAN", 4},
    {"APOD_USER_", 5, 16},
    // Chirp.
    {"CHIRP_LINEAR", 0},
    {"CHIRP_USER_", 1, 16},
    // Launch types.
    {"LAUNCH_FILE", 0},
    {"LAUNCH_COMPMODE", 1},
    {"LAUNCH_WGMODE", 2},
    {"LAUNCH_GAUSSIAN", 3},
    {"LAUNCH_RECTANGLE", 4},
    {"LAUNCH_MULTIMODE", 5},
    // Monitor types.
    {"MONITOR_NONE", 0},
    {"MONITOR_FILE_POWER", 1},
    {"MONITOR_FILE_PHASE", 2},
    {"MONITOR_WGMODE_POWER", 3},
    {"MONITOR_WGMODE_PHASE", 4},
    {"MONITOR_GAUSS_POWER", 5},
    {"MONITOR_GAUSS_PHASE", 6},
    {"MONITOR_LAUNCH_POWER", 7},
    {"MONITOR_LAUNCH_PHASE", 8},
    {"MONITOR_WG_POWER", 9},
    {"MONITOR_TOTAL_POWER", 10},
    {"MONITOR_FIELD_NEFF", 11},
    {"MONITOR_FIELD_WIDTH", 12},
    {"MONITOR_FIELD_HEIGHT", 13},
    // Field components.
    {"COMPONENT_MAJOR", 1},
    {"COMPONENT_MINOR", 2},
    {"COMPONENT_BOTH", 3},
    {"COMPONENT_MAJOR_BACKWARD", 4},
    {"COMPONENT_MINOR_BACKWARD", 5},
    {"COMPONENT_BOTH_BACKWARD", 6},
    // Lenses and marks.
    {"LENS_CYLINDRICAL", 0},
    {"LENS_SPHERICAL", 1},
    {"MARK_CROSS", 1},
    // Time monitors and their frequency analysis.
    {"TIMEMON_NONE", 0},
    {"TIMEMON_FIELD", 1},
    {"TIMEMON_POWER", 2},
    {"TIMEMON_OVERLAP", 3},
    {"TIMEMON_EXTENDED", 4},
    {"TIMEMON_FA_NONE", 0},
    {"TIMEMON_FA_FFT", 1},
    {"TIMEMON_FA_DFT", 2},
    // Output formats.
    {"OUTPUT_NONE", 0},
    {"OUTPUT_AMPLITUDE", 1},
    {"OUTPUT_REAL", 2},
    {"OUTPUT_IMAG", 3},
    {"OUTPUT_REAL_IMAG", 4},
    {"OUTPUT_AMP_PHASE", 5},
    {"OUTPUT_AMPLITUDE_3D", 6},
    {"OUTPUT_REAL_3D", 7},
    {"OUTPUT_IMAG_3D", 8},
    {"OUTPUT_REAL_IMAG_3D", 9},
    {"OUTPUT_AMP_PHASE_3D", 10},
    {"OUTPUT_DEFAULT", 11},
    // Display modes.
    {"DISPLAY_NONE", 0},
    {"DISPLAY_SLICES", 1},
    {"DISPLAY_SLICES3D", 2},
    {"DISPLAY_WIREFRAME", 3},
    {"DISPLAY_SOLIDMODEL", 4},
    {"DISPLAY_HEIGHTCODED", 5},
    {"DISPLAY_CONTOURMAPXZ", 6},
    {"DISPLAY_CONTOURMAPYZ", 7},
    {"DISPLAY_CONTOURMAPXY", 8},
    {"DISPLAY_SURFACERELIEF", 9},
    {"DISPLAY_3DVOLUME", 10},
    // Propagation schemes and boundary conditions.
    {"SCHEME_AUTO", 0},
    {"SCHEME_CN", 1},
    {"SCHEME_GD", 2},
    {"SCHEME_FT", 3},
    {"SCHEME_RADIAL", 4},
    {"BC_DIRICHLET", 0},
    {"BC_STBC", 1},
    {"BC_FTBC", 2},
    {"BC_SYMMETRIC", 3},
    // Reference wavenumber choice.
    {"KBAR_KEXT", 0},
    {"KBAR_KAVG", -1},
    {"KBAR_BETA", -2},
    {"KANG_VARIABLE", -1},
    // Bidirectional solver.
    {"BD_OP_LOCAL", 0},
    {"BD_OP_PADE", 1},
    {"BD_ITER_BF_FIXED", 0},
    {"BD_ITER_BF_AUTO", 1},
    {"BD_ITER_MATRIX", 2},
    {"BD_ITER_MATRIX_2", 3},
    {"BD_ITER_MATRIX_3", 4},
    // Colours.
    {"COLOR_DEFAULT", -1},
    {"COLOR_NONE", -2},
    // FDTD boundary conditions and time envelopes.
    {"FDTD_BC_PML", 1},
    {"FDTD_BC_PERIODIC", 2},
    {"FDTD_BC_SYMMETRIC", 3},
    {"FDTD_BC_ASYMMETRIC", 4},
    {"FDTD_BC_ANTISYMMETRIC", 4},
    {"TIME_ENVELOPE_DEFAULT", 0},
    {"TIME_ENVELOPE_USER", 1},
    {"TIME_ENVELOPE_RAMP", 2},
    {"TIME_ENVELOPE_GAUSSIAN", 3},
    {"TIME_ENVELOPE_SECH", 4},
    // Band-structure solver, polarisation, k-path and frequency units.
    {"PBG_SIM_FDTD", 0},
    {"PBG_SIM_PLANEWAVE", 1},
    {"PBG_POLN_TE", 0},
    {"PBG_POLN_TM", 1},
    {"PBG_POLN_HYBRID", 2},
    {"PBG_POLN_BOTH", 3},
    {"PBG_POLN_SCALAR", 4},
    {"PBG_KPATH_SINGLE", 0},
    {"PBG_KPATH_LATTICE_DEFAULT", 1},
    {"PBG_KPATH_FILE", 2},
    {"PBG_KPATH_LAYOUT_DEFAULT", 3},
    {"PBG_FREQ_OMEGA", 0},
    {"PBG_FREQ_NU", 1},
    {"PBG_FREQ_NUOVERC", 2},
    {"PBG_FREQ_NUAOVERC", 3},
    {"PBG_FREQ_K0", 4},
    {"PBG_FREQ_K0A", 5},
    // Lattice layouts and two-dimensional orientation.
    {"PBG_LAYOUT_NONE", 0},
    {"PBG_LAYOUT_HEX_XY", 1},
    {"PBG_LAYOUT_HEX_XZ", 2},
    {"PBG_LAYOUT_CUBIC_XY", 3},
    {"PBG_LAYOUT_CUBIC_XZ", 4},
    {"PBG_LAYOUT_CUBIC_XYZ", 5},
    {"PBG_LAYOUT_BCC", 6},
    {"PBG_LAYOUT_FCC", 7},
    {"PBG_LAYOUT_DIAMOND", 8},
    {"PBG_LAYOUT_USER", 9},
    {"PBG_LAYOUT_HEX_XYZ", 10},
    {"PBG_LAYOUT_1D", 11},
    {"PBG_LAYOUT_FCT", 12},
    {"PBG_2DORIENT_XY", 1},
    {"PBG_2DORIENT_XZ", 2},
};

struct PredefState {
  bool built = false;
  IndexedTable table;
  char taper_buffer[32] = {};
  char profile_buffer[32] = {};
};
PredefState& state() {
  static PredefState s;
  return s;
}

void insert_constants(SymbolTable t) {
  char name[sizeof(SymbolEntry::name)];
  for (const Constant& c : kConstants) {
    if (c.run == 0) {
      symtab_set_value(t, c.name, c.value);
      continue;
    }
    for (int i = 0; i < c.run; ++i) {
      std::snprintf(name, sizeof name, "%s%d", c.name, i + 1);
      symtab_set_value(t, name, c.value + i);
    }
  }
}

// The table, built on first use with max_symbols() rows.
const IndexedTable& table() {
  PredefState& s = state();
  if (!s.built) {
    s.built = true;
    if (!s.table.build(static_cast<std::size_t>(max_symbols()), insert_constants))
      raise_error("insufficient memory for predefined symbol table");
  }
  return s.table;
}

// The name of `code` in the family whose names begin with `family` (for example "TAPER_"):
// the family's run formats its user names; otherwise the last single name with that value.
const char* family_name(const char* family, int code, char (&buffer)[32]) {
  const std::size_t prefix = std::strlen(family);
  const char* found = "";
  for (const Constant& c : kConstants) {
    if (std::strncmp(c.name, family, prefix) != 0) continue;
    if (c.run > 0 && code >= c.value) {
      std::snprintf(buffer, sizeof buffer, "%s%d", c.name, code - static_cast<int>(c.value) + 1);
      return buffer;
    }
    if (c.run == 0 && c.value == code) found = c.name;
  }
  return found;
}

}  // namespace

bool predef_find(const NameKey& name, double& out) {
  const SymbolEntry* e = table().find(name);
  if (!e) return false;
  out = e->value;
  return true;
}

int predef_lookup(const char* name, double* out_value) {
  double value = 0.0;
  const bool found = name && predef_find(std::string_view(name), value);
  if (out_value) *out_value = found ? value : 0.0;
  return found ? 1 : 0;
}

int is_predefined(const char* name) { return predef_lookup(name, nullptr); }

int predef_int(const char* name) {
  double value = 0.0;
  return predef_lookup(name, &value) ? trunc_int(value + 0.5) : 0;
}

int predef_count() { return table().count(); }

const char* taper_name(int code) { return family_name("TAPER_", code, state().taper_buffer); }
const char* profile_name(int code) { return family_name("PROF_", code, state().profile_buffer); }

}  // namespace dibx
