/*
 * Translates between the integer codes of design settings and their symbolic names, in both
 * directions. Each family ties a name table to the code of its first entry and, for some, to a run
 * of numbered user names. enum_name works within one family chosen by the caller and falls back to
 * plain digits, while enum_lookup gets no family and searches them all. Both read the same
 * constant tables, so an entry changed there affects both directions.
 */
#include "design/enum_names.h"

#include <cstdio>
#include <iterator>

#include "runtime/numbers.h"

namespace dibx {
namespace {

// Position in a table decides the code: entry i stands for the family's first code plus i.
// Inserting or reordering entries renumbers those after them, so the order must stay in step with
// the codes used elsewhere.
constexpr const char* kStruct[] = {"STRUCT_DEFAULT",  "STRUCT_FIBER",    "STRUCT_CHANNEL",
                                   "STRUCT_DIFFUSED", "STRUCT_RIBRIDGE", "STRUCT_MULTILAYER"};
constexpr const char* kProfile[] = {"PROF_INACTIVE", "PROF_STEPINDEX", "PROF_GAUSSIAN",
                                    "PROF_DIFFUSED"};
constexpr const char* kCombine[] = {"COMBINE_DEFAULT", "COMBINE_MERGE", "COMBINE_ADD"};
constexpr const char* kWidth[] = {"WIDTH_DEFAULT", "WIDTH_HORIZONTAL", "WIDTH_PERPENDICULAR"};
constexpr const char* kColor[] = {"COLOR_NONE", "COLOR_DEFAULT"};
constexpr const char* kTaper[] = {"TAPER_ARC", "TAPER_NONE", "TAPER_LINEAR", "TAPER_QUADRATIC",
                                  "TAPER_EXPONENTIAL"};
constexpr const char* kArc[] = {"ARC_NONE",   "ARC_FREE",  "ARC_RADIUS", "ARC_IANGLE",
                                "ARC_FANGLE", "ARC_SBEND", "ARC_COSINE", "ARC_RAISED"};
constexpr const char* kLens[] = {"LENS_CYLINDRICAL", "LENS_SPHERICAL"};
constexpr const char* kMark[] = {"MARK_NONE", "MARK_CROSS"};
constexpr const char* kTimeMonitor[] = {"TIMEMON_NONE", "TIMEMON_FIELD", "TIMEMON_POWER",
                                        "TIMEMON_OVERLAP", "TIMEMON_EXTENDED"};
constexpr const char* kOutput[] = {"OUTPUT_NONE",         "OUTPUT_AMPLITUDE",    "OUTPUT_REAL",
                                   "OUTPUT_IMAG",         "OUTPUT_REAL_IMAG",    "OUTPUT_AMP_PHASE",
                                   "OUTPUT_AMPLITUDE_3D", "OUTPUT_REAL_3D",      "OUTPUT_IMAG_3D",
                                   "OUTPUT_REAL_IMAG_3D", "OUTPUT_AMP_PHASE_3D", "OUTPUT_DEFAULT"};
constexpr const char* kAnalysis[] = {"TIMEMON_FA_NONE", "TIMEMON_FA_FFT", "TIMEMON_FA_DFT"};
constexpr const char* kMonitor[] = {
    "MONITOR_NONE",         "MONITOR_FILE_POWER",  "MONITOR_FILE_PHASE",  "MONITOR_WGMODE_POWER",
    "MONITOR_WGMODE_PHASE", "MONITOR_GAUSS_POWER", "MONITOR_GAUSS_PHASE", "MONITOR_LAUNCH_POWER",
    "MONITOR_LAUNCH_PHASE", "MONITOR_WG_POWER",    "MONITOR_TOTAL_POWER", "MONITOR_FIELD_NEFF",
    "MONITOR_FIELD_WIDTH",  "MONITOR_FIELD_HEIGHT"};
constexpr const char* kComponent[] = {"COMPONENT_MAJOR",          "COMPONENT_MINOR",
                                      "COMPONENT_BOTH",           "COMPONENT_MAJOR_BACKWARD",
                                      "COMPONENT_MINOR_BACKWARD", "COMPONENT_BOTH_BACKWARD"};
constexpr const char* kLaunch[] = {"LAUNCH_FILE",     "LAUNCH_COMPMODE",  "LAUNCH_WGMODE",
                                   "LAUNCH_GAUSSIAN", "LAUNCH_RECTANGLE", "LAUNCH_MULTIMODE"};
constexpr const char* kUserFunction[] = {"UF_NONE", "UF_DATAFILE", "UF_EXPRESSION", "UF_GRATING"};
constexpr const char* kApodization[] = {"APOD_UNIFORM", "APOD_COSINE", "APOD_COSINE_SQUARED",
                                        "APOD_TANH", "APOD_BLACKMAN"};
constexpr const char* kChirp[] = {"CHIRP_LINEAR"};

// Deduces the name count from the array, so a table can grow without a separate count to update.
// Without a prefix the family has no user names.
template <std::size_t N>
constexpr EnumFamily family(const char* const (&names)[N], int first,
                            const char* user_prefix = nullptr, int user_first = 0,
                            int user_count = 0) {
  return {names, first, static_cast<int>(N), user_prefix, user_first, user_count};
}

constexpr int kUserRun = 16;  // user names of apodizations and chirps
// Any negative count means no upper limit to enum_name; enum_lookup replaces it with kUserRun.
constexpr int kUnlimited = -1;

}  // namespace

// Starts at -1, so STRUCT_DEFAULT is -1 and STRUCT_FIBER is 0.
const EnumFamily kStructNames = family(kStruct, -1);
const EnumFamily kProfileNames = family(kProfile, 0, "PROF_USER_", 4, kUnlimited);
const EnumFamily kCombineNames = family(kCombine, 0);
const EnumFamily kWidthNames = family(kWidth, 0);
const EnumFamily kColorNames = family(kColor, -2);
// The fixed names cover -1 to 3 and the user names follow at once: TAPER_USER_1 is 4.
const EnumFamily kTaperNames = family(kTaper, -1, "TAPER_USER_", 4, kUnlimited);
const EnumFamily kArcNames = family(kArc, 0);
const EnumFamily kLensNames = family(kLens, 0);
const EnumFamily kMarkNames = family(kMark, 0);
const EnumFamily kTimeMonitorNames = family(kTimeMonitor, 0);
const EnumFamily kOutputNames = family(kOutput, 0);
const EnumFamily kAnalysisNames = family(kAnalysis, 0);
const EnumFamily kMonitorNames = family(kMonitor, 0);
// Starts at 1, so code 0 has no name here and is printed as "0".
const EnumFamily kComponentNames = family(kComponent, 1);
const EnumFamily kLaunchNames = family(kLaunch, 0);
const EnumFamily kUserFunctionNames = family(kUserFunction, 0);
// User names cover codes 5 to 20; 21 is printed as a number.
const EnumFamily kApodizationNames = family(kApodization, 0, "APOD_USER_", 5, kUserRun);
const EnumFamily kChirpNames = family(kChirp, 0, "CHIRP_USER_", 1, kUserRun);

// Returns either a table string or `buffer`, so the result must not outlive the caller's buffer,
// and the buffer is left unwritten when a fixed name matches.
const char* enum_name(const EnumFamily& f, int code, char (&buffer)[32]) noexcept {
  const long index = static_cast<long>(code) - f.first;
  if (index >= 0 && index < f.count && f.names[index]) return f.names[index];
  // User names count from 1: with user_first 4, code 6 gives 6 - 4 + 1 = 3, hence TAPER_USER_3.
  const long user = static_cast<long>(code) - f.user_first + 1;
  if (f.user_prefix && user >= 1 && (f.user_count < 0 || user <= f.user_count)) {
    std::snprintf(buffer, sizeof buffer, "%s%ld", f.user_prefix, user);
  } else {
    std::snprintf(buffer, sizeof buffer, "%d", code);
  }
  return buffer;
}

// Matches whole names, case included. `code` is set only on success, so a caller's previous value
// survives a false return.
bool enum_lookup(std::string_view name, int& code) noexcept {
  // A new family must be added here too, or its names can be printed but not looked up.
  static const EnumFamily* const kFamilies[] = {
      &kStructNames,       &kProfileNames,     &kCombineNames, &kWidthNames,     &kColorNames,
      &kTaperNames,        &kArcNames,         &kLensNames,    &kMarkNames,      &kTimeMonitorNames,
      &kOutputNames,       &kAnalysisNames,    &kMonitorNames, &kComponentNames, &kLaunchNames,
      &kUserFunctionNames, &kApodizationNames, &kChirpNames};
  for (const EnumFamily* f : kFamilies) {
    for (int i = 0; i < f->count; ++i) {
      if (f->names[i] && name == f->names[i]) {
        code = f->first + i;
        return true;
      }
    }
    // Open-ended runs (tapers, profiles) are predefined up to 16 like the others.
    const int run = f->user_count < 0 ? kUserRun : f->user_count;
    if (f->user_prefix && name.starts_with(f->user_prefix)) {
      const std::string_view digits = name.substr(std::string_view(f->user_prefix).size());
      const int n = parse_leading_int(digits);
      // The parsed number counts only if the whole suffix is digits, which rejects an empty
      // suffix, a sign or trailing text such as "APOD_USER_3x".
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
          n >= 1 && n <= run) {
        // Inverse of the numbering in enum_name: APOD_USER_3 gives 5 + 3 - 1 = 7.
        code = f->user_first + n - 1;
        return true;
      }
    }
  }
  return false;
}

}  // namespace dibx
