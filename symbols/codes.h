// The enumerated codes of designs (tapers, arcs, profiles, launch types, boundary conditions...),
// each family listed once below.
//
// Every list is the single source of a family's names and values: the C++ enumerators of this
// header, the predefined constants (symbols/predefined.h) and the names the design writer prints
// (enum_name) are all expanded from it. A list calls
//   N(NAME, value)  a code and the name it is printed by;
//   A(NAME, value)  another name of a value already named: a constant, never printed;
//   H(NAME, value)  a name the writer prints and the reader accepts that is not a constant;
//   U(PREFIX, first, open)  the user codes PREFIX1 = first, PREFIX2 = first + 1, ...: constants
//                   up to PREFIX16; `open` families print user names beyond 16 too.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// clang-format off
#define DIBX_SIMULATION_TOOLS(N, A, H, U) \
  N(ST_TRAVEN, 0) N(ST_KELTRA, 1) N(ST_BRENTIX, 2) N(ST_CORUGA, 3) N(ST_SPARLEX, 4) \
  N(ST_TESSAR, 5) A(ST_NODARI, 5)
#define DIBX_USER_FUNCTION_KINDS(N, A, H, U) \
  N(UF_NONE, 0) N(UF_DATAFILE, 1) N(UF_EXPRESSION, 2) N(UF_GRATING, 3)
#define DIBX_STRUCTURE_TYPES(N, A, H, U) \
  N(STRUCT_DEFAULT, -1) N(STRUCT_FIBER, 0) N(STRUCT_CHANNEL, 1) N(STRUCT_DIFFUSED, 2) \
  N(STRUCT_RIBRIDGE, 3) N(STRUCT_MULTILAYER, 4)
#define DIBX_DIFFUSION_SHAPES(N, A, H, U) \
  N(SHAPE_GAUSSIAN, 0) N(SHAPE_EXPONENTIAL, 1) N(SHAPE_ERFC, 2)
#define DIBX_PROFILE_TYPES(N, A, H, U) \
  A(PROF_DEFAULT, -1) A(PROF_NONE, 0) N(PROF_INACTIVE, 0) N(PROF_STEPINDEX, 1) \
  N(PROF_GAUSSIAN, 2) N(PROF_DIFFUSED, 3) U(PROF_USER_, 4, true)
#define DIBX_PROFILE_COMBINATIONS(N, A, H, U) \
  N(COMBINE_DEFAULT, 0) N(COMBINE_MERGE, 1) N(COMBINE_ADD, 2)
#define DIBX_WIDTH_CONVENTIONS(N, A, H, U) \
  N(WIDTH_DEFAULT, 0) N(WIDTH_HORIZONTAL, 1) N(WIDTH_PERPENDICULAR, 2)
#define DIBX_TAPERS(N, A, H, U) \
  N(TAPER_NONE, 0) N(TAPER_LINEAR, 1) N(TAPER_QUADRATIC, 2) N(TAPER_EXPONENTIAL, 3) \
  U(TAPER_USER_, 4, true) N(TAPER_ARC, -1)
#define DIBX_ARCS(N, A, H, U) \
  N(ARC_NONE, 0) N(ARC_FREE, 1) N(ARC_RADIUS, 2) N(ARC_IANGLE, 3) N(ARC_FANGLE, 4) \
  N(ARC_SBEND, 5) N(ARC_COSINE, 6) N(ARC_RAISED, 7)
#define DIBX_APODIZATIONS(N, A, H, U) \
  N(APOD_UNIFORM, 0) N(APOD_COSINE, 1) N(APOD_COSINE_SQUARED, 2) N(APOD_TANH, 3) \
  N(APOD_BLACKMAN, 4) U(APOD_USER_, 5, false)
#define DIBX_CHIRPS(N, A, H, U) \
  N(CHIRP_LINEAR, 0) U(CHIRP_USER_, 1, false)
#define DIBX_LAUNCH_TYPES(N, A, H, U) \
  N(LAUNCH_FILE, 0) N(LAUNCH_COMPMODE, 1) N(LAUNCH_WGMODE, 2) N(LAUNCH_GAUSSIAN, 3) \
  N(LAUNCH_RECTANGLE, 4) N(LAUNCH_MULTIMODE, 5)
#define DIBX_MONITOR_TYPES(N, A, H, U) \
  N(MONITOR_NONE, 0) N(MONITOR_FILE_POWER, 1) N(MONITOR_FILE_PHASE, 2) \
  N(MONITOR_WGMODE_POWER, 3) N(MONITOR_WGMODE_PHASE, 4) N(MONITOR_GAUSS_POWER, 5) \
  N(MONITOR_GAUSS_PHASE, 6) N(MONITOR_LAUNCH_POWER, 7) N(MONITOR_LAUNCH_PHASE, 8) \
  N(MONITOR_WG_POWER, 9) N(MONITOR_TOTAL_POWER, 10) N(MONITOR_FIELD_NEFF, 11) \
  N(MONITOR_FIELD_WIDTH, 12) N(MONITOR_FIELD_HEIGHT, 13)
#define DIBX_FIELD_COMPONENTS(N, A, H, U) \
  N(COMPONENT_MAJOR, 1) N(COMPONENT_MINOR, 2) N(COMPONENT_BOTH, 3) \
  N(COMPONENT_MAJOR_BACKWARD, 4) N(COMPONENT_MINOR_BACKWARD, 5) N(COMPONENT_BOTH_BACKWARD, 6)
#define DIBX_LENS_SHAPES(N, A, H, U) \
  N(LENS_CYLINDRICAL, 0) N(LENS_SPHERICAL, 1)
#define DIBX_MARK_TYPES(N, A, H, U) \
  H(MARK_NONE, 0) N(MARK_CROSS, 1)
#define DIBX_TIME_MONITOR_TYPES(N, A, H, U) \
  N(TIMEMON_NONE, 0) N(TIMEMON_FIELD, 1) N(TIMEMON_POWER, 2) N(TIMEMON_OVERLAP, 3) \
  N(TIMEMON_EXTENDED, 4)
#define DIBX_FREQUENCY_ANALYSES(N, A, H, U) \
  N(TIMEMON_FA_NONE, 0) N(TIMEMON_FA_FFT, 1) N(TIMEMON_FA_DFT, 2)
#define DIBX_OUTPUT_FORMATS(N, A, H, U) \
  N(OUTPUT_NONE, 0) N(OUTPUT_AMPLITUDE, 1) N(OUTPUT_REAL, 2) N(OUTPUT_IMAG, 3) \
  N(OUTPUT_REAL_IMAG, 4) N(OUTPUT_AMP_PHASE, 5) N(OUTPUT_AMPLITUDE_3D, 6) N(OUTPUT_REAL_3D, 7) \
  N(OUTPUT_IMAG_3D, 8) N(OUTPUT_REAL_IMAG_3D, 9) N(OUTPUT_AMP_PHASE_3D, 10) N(OUTPUT_DEFAULT, 11)
#define DIBX_DISPLAY_MODES(N, A, H, U) \
  N(DISPLAY_NONE, 0) N(DISPLAY_SLICES, 1) N(DISPLAY_SLICES3D, 2) N(DISPLAY_WIREFRAME, 3) \
  N(DISPLAY_SOLIDMODEL, 4) N(DISPLAY_HEIGHTCODED, 5) N(DISPLAY_CONTOURMAPXZ, 6) \
  N(DISPLAY_CONTOURMAPYZ, 7) N(DISPLAY_CONTOURMAPXY, 8) N(DISPLAY_SURFACERELIEF, 9) \
  N(DISPLAY_3DVOLUME, 10)
#define DIBX_PROPAGATION_SCHEMES(N, A, H, U) \
  N(SCHEME_AUTO, 0) N(SCHEME_CN, 1) N(SCHEME_GD, 2) N(SCHEME_FT, 3) N(SCHEME_RADIAL, 4)
#define DIBX_PROPAGATION_BOUNDARIES(N, A, H, U) \
  N(BC_DIRICHLET, 0) N(BC_STBC, 1) N(BC_FTBC, 2) N(BC_SYMMETRIC, 3)
#define DIBX_REFERENCE_WAVENUMBERS(N, A, H, U) \
  N(KBAR_KEXT, 0) N(KBAR_KAVG, -1) N(KBAR_BETA, -2) N(KANG_VARIABLE, -1)
#define DIBX_BIDIRECTIONAL_OPERATORS(N, A, H, U) \
  N(BD_OP_LOCAL, 0) N(BD_OP_PADE, 1)
#define DIBX_BIDIRECTIONAL_ITERATIONS(N, A, H, U) \
  N(BD_ITER_BF_FIXED, 0) N(BD_ITER_BF_AUTO, 1) N(BD_ITER_MATRIX, 2) N(BD_ITER_MATRIX_2, 3) \
  N(BD_ITER_MATRIX_3, 4)
#define DIBX_COLORS(N, A, H, U) \
  N(COLOR_DEFAULT, -1) N(COLOR_NONE, -2)
#define DIBX_FDTD_BOUNDARIES(N, A, H, U) \
  N(FDTD_BC_PML, 1) N(FDTD_BC_PERIODIC, 2) N(FDTD_BC_SYMMETRIC, 3) N(FDTD_BC_ASYMMETRIC, 4) \
  A(FDTD_BC_ANTISYMMETRIC, 4)
#define DIBX_TIME_ENVELOPES(N, A, H, U) \
  N(TIME_ENVELOPE_DEFAULT, 0) N(TIME_ENVELOPE_USER, 1) N(TIME_ENVELOPE_RAMP, 2) \
  N(TIME_ENVELOPE_GAUSSIAN, 3) N(TIME_ENVELOPE_SECH, 4)
#define DIBX_BAND_SOLVERS(N, A, H, U) \
  N(PBG_SIM_FDTD, 0) N(PBG_SIM_PLANEWAVE, 1)
#define DIBX_BAND_POLARIZATIONS(N, A, H, U) \
  N(PBG_POLN_TE, 0) N(PBG_POLN_TM, 1) N(PBG_POLN_HYBRID, 2) N(PBG_POLN_BOTH, 3) \
  N(PBG_POLN_SCALAR, 4)
#define DIBX_BAND_KPATHS(N, A, H, U) \
  N(PBG_KPATH_SINGLE, 0) N(PBG_KPATH_LATTICE_DEFAULT, 1) N(PBG_KPATH_FILE, 2) \
  N(PBG_KPATH_LAYOUT_DEFAULT, 3)
#define DIBX_BAND_FREQUENCY_UNITS(N, A, H, U) \
  N(PBG_FREQ_OMEGA, 0) N(PBG_FREQ_NU, 1) N(PBG_FREQ_NUOVERC, 2) N(PBG_FREQ_NUAOVERC, 3) \
  N(PBG_FREQ_K0, 4) N(PBG_FREQ_K0A, 5)
#define DIBX_LATTICE_LAYOUTS(N, A, H, U) \
  N(PBG_LAYOUT_NONE, 0) N(PBG_LAYOUT_HEX_XY, 1) N(PBG_LAYOUT_HEX_XZ, 2) \
  N(PBG_LAYOUT_CUBIC_XY, 3) N(PBG_LAYOUT_CUBIC_XZ, 4) N(PBG_LAYOUT_CUBIC_XYZ, 5) \
  N(PBG_LAYOUT_BCC, 6) N(PBG_LAYOUT_FCC, 7) N(PBG_LAYOUT_DIAMOND, 8) N(PBG_LAYOUT_USER, 9) \
  N(PBG_LAYOUT_HEX_XYZ, 10) N(PBG_LAYOUT_1D, 11) N(PBG_LAYOUT_FCT, 12)
#define DIBX_LATTICE_ORIENTATIONS(N, A, H, U) \
  N(PBG_2DORIENT_XY, 1) N(PBG_2DORIENT_XZ, 2)

// Every family: F(descriptor, list), in the order the predefined constants are inserted.
#define DIBX_CODE_FAMILIES(F) \
  F(kSimulationToolNames, DIBX_SIMULATION_TOOLS) \
  F(kUserFunctionNames, DIBX_USER_FUNCTION_KINDS) \
  F(kStructNames, DIBX_STRUCTURE_TYPES) \
  F(kShapeNames, DIBX_DIFFUSION_SHAPES) \
  F(kProfileNames, DIBX_PROFILE_TYPES) \
  F(kCombineNames, DIBX_PROFILE_COMBINATIONS) \
  F(kWidthNames, DIBX_WIDTH_CONVENTIONS) \
  F(kTaperNames, DIBX_TAPERS) \
  F(kArcNames, DIBX_ARCS) \
  F(kApodizationNames, DIBX_APODIZATIONS) \
  F(kChirpNames, DIBX_CHIRPS) \
  F(kLaunchNames, DIBX_LAUNCH_TYPES) \
  F(kMonitorNames, DIBX_MONITOR_TYPES) \
  F(kComponentNames, DIBX_FIELD_COMPONENTS) \
  F(kLensNames, DIBX_LENS_SHAPES) \
  F(kMarkNames, DIBX_MARK_TYPES) \
  F(kTimeMonitorNames, DIBX_TIME_MONITOR_TYPES) \
  F(kAnalysisNames, DIBX_FREQUENCY_ANALYSES) \
  F(kOutputNames, DIBX_OUTPUT_FORMATS) \
  F(kDisplayNames, DIBX_DISPLAY_MODES) \
  F(kSchemeNames, DIBX_PROPAGATION_SCHEMES) \
  F(kBoundaryNames, DIBX_PROPAGATION_BOUNDARIES) \
  F(kWavenumberNames, DIBX_REFERENCE_WAVENUMBERS) \
  F(kBidirectionalOperatorNames, DIBX_BIDIRECTIONAL_OPERATORS) \
  F(kBidirectionalIterationNames, DIBX_BIDIRECTIONAL_ITERATIONS) \
  F(kColorNames, DIBX_COLORS) \
  F(kFdtdBoundaryNames, DIBX_FDTD_BOUNDARIES) \
  F(kTimeEnvelopeNames, DIBX_TIME_ENVELOPES) \
  F(kBandSolverNames, DIBX_BAND_SOLVERS) \
  F(kBandPolarizationNames, DIBX_BAND_POLARIZATIONS) \
  F(kBandKpathNames, DIBX_BAND_KPATHS) \
  F(kBandFrequencyUnitNames, DIBX_BAND_FREQUENCY_UNITS) \
  F(kLatticeLayoutNames, DIBX_LATTICE_LAYOUTS) \
  F(kLatticeOrientationNames, DIBX_LATTICE_ORIENTATIONS)
// clang-format on

namespace dibx {

// The enumerators: NAME = value for every name, PREFIX1 = first for every user run.
#define DIBX_CODE_ENUMERATOR(name, value) name = value,
#define DIBX_CODE_RUN_ENUMERATOR(prefix, first, open) prefix##1 = first,
#define DIBX_CODE_ENUM(descriptor, list)                                   \
  enum : std::int32_t {                                                    \
    list(DIBX_CODE_ENUMERATOR, DIBX_CODE_ENUMERATOR, DIBX_CODE_ENUMERATOR, \
         DIBX_CODE_RUN_ENUMERATOR)                                         \
  };
DIBX_CODE_FAMILIES(DIBX_CODE_ENUM)
#undef DIBX_CODE_ENUM
#undef DIBX_CODE_RUN_ENUMERATOR
#undef DIBX_CODE_ENUMERATOR

// Number of user names of a run that are predefined constants.
inline constexpr int kPredefinedUserRun = 16;

// Number of predefined constants the families make.
#define DIBX_CODE_COUNT_NAME(name, value) +1
#define DIBX_CODE_COUNT_NONE(name, value)
#define DIBX_CODE_COUNT_RUN(prefix, first, open) +kPredefinedUserRun
#define DIBX_CODE_COUNT(descriptor, list) \
  list(DIBX_CODE_COUNT_NAME, DIBX_CODE_COUNT_NAME, DIBX_CODE_COUNT_NONE, DIBX_CODE_COUNT_RUN)
inline constexpr int kCodeConstantCount = 0 DIBX_CODE_FAMILIES(DIBX_CODE_COUNT);
#undef DIBX_CODE_COUNT
#undef DIBX_CODE_COUNT_RUN
#undef DIBX_CODE_COUNT_NONE
#undef DIBX_CODE_COUNT_NAME

enum class CodeRole : std::uint8_t {
  kPrinted,   // N: constant, printed by the writer
  kAlias,     // A: constant, never printed
  kUnlisted,  // H: printed and read back, not a constant
};

struct CodeName {
  const char* name;
  std::int32_t value;
  CodeRole role;
};

// One family: its names, and the run of user names "<user_prefix>1", "<user_prefix>2"... for
// codes user_first and up (without limit when user_open, else kPredefinedUserRun of them).
struct EnumFamily {
  const CodeName* codes;
  int count;
  const char* user_prefix;  // null when the family has no user names
  int user_first;
  bool user_open;
};

#define DIBX_CODE_DECLARE(descriptor, list) extern const EnumFamily descriptor;
DIBX_CODE_FAMILIES(DIBX_CODE_DECLARE)
#undef DIBX_CODE_DECLARE

// Every family, in the order above.
std::span<const EnumFamily* const> enum_families() noexcept;

// The name `code` is printed by in `family`, user names formatted into `buffer`; null when the
// family has none for it.
const char* code_name(const EnumFamily& family, int code, char (&buffer)[32]) noexcept;

// code_name, or `code` in decimal (which reads back as the same code) when there is no name.
const char* enum_name(const EnumFamily& family, int code, char (&buffer)[32]) noexcept;

// Looks `name` up in every family: printed names, aliases, unlisted names and user names up to
// kPredefinedUserRun. False (code untouched) when no family has it.
bool enum_lookup(std::string_view name, int& code) noexcept;

}  // namespace dibx
