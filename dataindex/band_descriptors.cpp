#include "dataindex/band_descriptors.h"

#include <cstring>
#include <string>

#include "dataindex/descriptor.h"
#include "runtime/numbers.h"

namespace dibx {
namespace {

// How the filtered twin labels its columns: every name, or only the last one.
enum class Filtered { kEveryName, kLastName };

struct BandFile {
  const char* base;
  const char* wnames;  // of the plain file
  Filtered filtered;
};

// Codes 2003 + 2 * row (plain) and 2004 + 2 * row (filtered twin).
constexpr BandFile kBandFiles[] = {
    {"eigs", "'eigs'", Filtered::kEveryName},
    {"neff", "'n_{eff}'", Filtered::kEveryName},
    {"width", "'width'", Filtered::kEveryName},
    {"width_mom2", "'width_mom2'", Filtered::kEveryName},
    {"width_orthomom2", "'width_orthomom2'", Filtered::kEveryName},
    {"width_x", "'width_x'", Filtered::kEveryName},
    {"width_y", "'width_y'", Filtered::kEveryName},
    {"width_z", "'width_z'", Filtered::kEveryName},
    {"vgroup_vec", "'v_gx','v_gy','v_gz'", Filtered::kEveryName},
    {"vgroup", "'|v_g|'", Filtered::kEveryName},
    {"parity_x", "'parity_x'", Filtered::kEveryName},
    {"parity_y", "'parity_y'", Filtered::kEveryName},
    {"parity_z", "'parity_z'", Filtered::kEveryName},
    {"fracpoln_E", "'polnfrac_Ex','polnfrac_Ey','polnfrac_Ez'", Filtered::kLastName},
    {"fracpoln_H", "'polnfrac_Hx','polnfrac_Hy','polnfrac_Hz'", Filtered::kLastName},
    {"stokes_E", "'stokes_Es1','stokes_Es2','stokes_Es3'", Filtered::kLastName},
    {"stokes_H", "'stokes_Hs1','stokes_Hs2','stokes_Hs3'", Filtered::kLastName},
    {"fiber_mode_class", "'mode_class'", Filtered::kEveryName},
    {"poynting_vec", "'Sx','Sy','Sz'", Filtered::kEveryName},
    {"poynting", "'S'", Filtered::kEveryName},
    {"overlap_H", "'overlap_H'", Filtered::kEveryName},
    {"iterations", "'iterations'", Filtered::kEveryName},
};
constexpr int kFirstBandCode = 2003;
constexpr int kLastBandCode = kFirstBandCode + 2 * static_cast<int>(std::size(kBandFiles)) - 1;
static_assert(kLastBandCode == 2046);

// "'a','b'" -> "'filtered a','filtered b'" (or only the last name).
std::string filtered_names(const BandFile& file) {
  const std::string_view names = file.wnames;
  const std::size_t last_comma = names.rfind(",'");
  const std::size_t last_start = last_comma == std::string_view::npos ? 0 : last_comma + 1;
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += names[i];
    const bool opens = names[i] == '\'' && (i == 0 || names[i - 1] == ',');
    if (opens && (file.filtered == Filtered::kEveryName || i == last_start)) out += "filtered ";
  }
  return out;
}

}  // namespace

const char* polarization_ending(const char* info) noexcept {
  // A missing word, or one that ends the text, reads as 0 like a word without digits.
  const char* at = info ? std::strstr(info, "poln=") : nullptr;
  const int p = at ? parse_leading_int(at + 5) : 0;
  return p == 0 ? "_TE" : p == 1 ? "_TM" : "";
}

void band_file_descriptor(char* out, int outsize, int code, const char* file_prefix,
                          const char* base, const char* xnames, const char* wnames,
                          const char* info) {
  format_descriptor(out, outsize,
                    "ft=%d ext=.dat fname=%s_%s%s.dat cols=[X,Y+] xnames=[%s] wnames=[%s] "
                    "header=[skip] %s",
                    code, file_prefix, base, polarization_ending(info), xnames, wnames, info);
}

void band_descriptor(int code, const char* prefix, const char* info, char* out, int outsize) {
  prefix = or_empty(prefix);
  info = or_empty(info);
  if (code == 2001) {
    format_descriptor(out, outsize,
                      "ft=%d ext=_gaps.dat fname=%s_gaps.dat cols=[X,Y+] xnames=['gap_number'] "
                      "wnames=['gap_mid','gap_half_width','gap_ratio','poln','gap_lo','gap_hi',"
                      "'parity'] header=[skip] %s",
                      code, prefix, info);
  } else if (code == 2002) {
    format_descriptor(out, outsize,
                      "ft=%d ext=_gaps2.dat fname=%s_gaps2.dat cols=[Y+] "
                      "wnames=['poln','parity','low_a','low_b','gap_mid','gap_width','gap_ratio'] "
                      "header=[skip] %s",
                      code, prefix, info);
  } else if (code >= kFirstBandCode && code <= kLastBandCode) {
    const BandFile& file = kBandFiles[(code - kFirstBandCode) / 2];
    const bool twin = (code - kFirstBandCode) % 2 == 1;
    if (twin) {
      const std::string file_prefix = std::string(prefix) + "_filt";
      band_file_descriptor(out, outsize, code, file_prefix.c_str(), file.base, "'k'",
                           filtered_names(file).c_str(), info);
    } else {
      band_file_descriptor(out, outsize, code, prefix, file.base, "'k'", file.wnames, info);
    }
  } else if (code == 2047) {
    const char* ending = polarization_ending(info);
    format_descriptor(out, outsize,
                      "ft=%d ext=_bandsep%s.dat fname=%s_bandsep%s.dat cols=[Y+] "
                      "wnames=['gapnum','gap'] header=[skip] %s",
                      code, ending, prefix, ending, info);
  } else {
    format_descriptor(out, outsize, "ft=%d unknown bx file type %d in %s", -1, code, "dataindexbx");
  }
}

}  // namespace dibx
