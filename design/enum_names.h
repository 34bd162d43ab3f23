// Names of the enumerated fields of design records, as design files spell them.
//
// Every name here is also a predefined constant with the same value (MARK_NONE excepted: it
// names mark kind 0). The writer prints enumerated fields by these names; the reader accepts
// them wherever it reads an integer.
#pragma once

#include <string_view>

namespace dibx {

// Names of the codes first .. first+count-1 (a null entry has no name), optionally followed by
// a run of user names "<user_prefix>1", "<user_prefix>2", ... for codes user_first and up
// (user_count of them, or without limit when user_count is negative).
struct EnumFamily {
  const char* const* names;
  int first;
  int count;
  const char* user_prefix;
  int user_first;
  int user_count;
};

extern const EnumFamily kStructNames;   // STRUCT_*
extern const EnumFamily kProfileNames;  // PROF_INACTIVE .. PROF_DIFFUSED, PROF_USER_n
extern const EnumFamily kCombineNames;  // COMBINE_*
extern const EnumFamily kWidthNames;    // WIDTH_*
extern const EnumFamily kColorNames;    // COLOR_NONE, COLOR_DEFAULT
extern const EnumFamily kTaperNames;    // TAPER_ARC, TAPER_NONE .. TAPER_EXPONENTIAL, TAPER_USER_n
extern const EnumFamily kArcNames;      // ARC_*
extern const EnumFamily kLensNames;     // LENS_*
extern const EnumFamily kMarkNames;     // MARK_NONE, MARK_CROSS
extern const EnumFamily kTimeMonitorNames;   // TIMEMON_NONE .. TIMEMON_EXTENDED
extern const EnumFamily kOutputNames;        // OUTPUT_*
extern const EnumFamily kAnalysisNames;      // TIMEMON_FA_*
extern const EnumFamily kMonitorNames;       // MONITOR_*
extern const EnumFamily kComponentNames;     // COMPONENT_*
extern const EnumFamily kLaunchNames;        // LAUNCH_*
extern const EnumFamily kUserFunctionNames;  // UF_*
extern const EnumFamily kApodizationNames;   // APOD_*, APOD_USER_1 .. APOD_USER_16
extern const EnumFamily kChirpNames;         // CHIRP_LINEAR, CHIRP_USER_1 .. CHIRP_USER_16

// The name of `code` in the family, formatted into `buffer` for user names; a code the
// family has no name for is written in decimal, which reads back as the same code.
const char* enum_name(const EnumFamily& family, int code, char (&buffer)[32]) noexcept;

// Looks `name` up in every family; false when no family has it (code untouched).
bool enum_lookup(std::string_view name, int& code) noexcept;

}  // namespace dibx
