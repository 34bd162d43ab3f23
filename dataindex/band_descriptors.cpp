/*
 * Turns a result-file code and its info text into the one-line descriptor that tells a reader the
 * file's name and columns. band_descriptor picks the format by code: the two gap files and the
 * band-separation file have their own, while the codes between them are looked up in band_files()
 * and go through band_file_descriptor. The info text serves twice, since its "poln=" word selects
 * the file-name ending and the whole text is appended to the descriptor.
 */
#include "dataindex/band_descriptors.h"

#include <cstring>
#include <string>

#include "dataindex/band_files.h"
#include "dataindex/descriptor.h"
#include "runtime/numbers.h"

namespace dibx {
namespace {

// "'a','b'" -> "'filtered a','filtered b'" (or only the last name).
std::string filtered_names(const BandFile& file) {
  const std::string_view names = file.wnames;
  // Searching for a comma followed by a quote finds the start of the last name: in "'a','b'" the
  // comma is at 3, so the last name opens at 4. A single name has no such comma and opens at 0.
  const std::size_t last_comma = names.rfind(",'");
  const std::size_t last_start = last_comma == std::string_view::npos ? 0 : last_comma + 1;
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += names[i];
    // A quote opens a name only at the start or right after a comma; other quotes close one and
    // must not get the prefix.
    const bool opens = names[i] == '\'' && (i == 0 || names[i - 1] == ',');
    if (opens && (file.filtered == Filtered::kEveryName || i == last_start)) out += "filtered ";
  }
  return out;
}

}  // namespace

const char* polarization_ending(const char* info) noexcept {
  // A missing word, or one that ends the text, reads as 0 like a word without digits.
  const char* at = info ? std::strstr(info, "poln=") : nullptr;
  // The 5 skips "poln=" itself, so "num_rows=4 poln=1" gives "_TM", while codes 2 and 3 give no
  // ending.
  const int p = at ? parse_leading_int(at + 5) : 0;
  return p == 0 ? "_TE" : p == 1 ? "_TM" : "";
}

void band_file_descriptor(char* out, int outsize, int code, const char* file_prefix,
                          const char* base, const char* xnames, const char* wnames,
                          const char* info) {
  // Unlike polarization_ending, this function needs a non-null info, because the text is also
  // printed with %s.
  const std::string fname =
      descriptor_value(std::string(file_prefix) + "_" + base + polarization_ending(info) + ".dat");
  format_descriptor(out, outsize,
                    "ft=%d ext=.dat fname=%s cols=[X,Y+] xnames=[%s] wnames=[%s] "
                    "header=[skip] %s",
                    code, fname.c_str(), xnames, wnames, info);
}

void band_descriptor(int code, const char* prefix, const char* info, char* out, int outsize) {
  prefix = or_empty(prefix);
  info = or_empty(info);
  if (code == 2001) {
    format_descriptor(out, outsize,
                      "ft=%d ext=_gaps.dat fname=%s cols=[X,Y+] xnames=['gap_number'] "
                      "wnames=['gap_mid','gap_half_width','gap_ratio','poln','gap_lo','gap_hi',"
                      "'parity'] header=[skip] %s",
                      code, descriptor_value(std::string(prefix) + "_gaps.dat").c_str(), info);
  } else if (code == 2002) {
    format_descriptor(out, outsize,
                      "ft=%d ext=_gaps2.dat fname=%s cols=[Y+] "
                      "wnames=['poln','parity','low_a','low_b','gap_mid','gap_width','gap_ratio'] "
                      "header=[skip] %s",
                      code, descriptor_value(std::string(prefix) + "_gaps2.dat").c_str(), info);
  } else if (code >= kFirstBandCode && code <= last_band_code()) {
    // Codes come in pairs, so halving the offset gives the row and its remainder tells plain from
    // twin: 2006 has offset 3, hence row 1 ("neff") and the filtered twin, named
    // <prefix>_filt_neff with its ending.
    const BandFile& file = band_files()[static_cast<std::size_t>(code - kFirstBandCode) / 2];
    const bool twin = (code - kFirstBandCode) % 2 == 1;
    if (twin) {
      const std::string file_prefix = std::string(prefix) + "_filt";
      band_file_descriptor(out, outsize, code, file_prefix.c_str(), file.base, "'k'",
                           filtered_names(file).c_str(), info);
    } else {
      band_file_descriptor(out, outsize, code, prefix, file.base, "'k'", file.wnames, info);
    }
  } else if (code == 2047) {
    // The ending goes into both ext and fname, so the two stay in step.
    const char* ending = polarization_ending(info);
    const std::string fname = descriptor_value(std::string(prefix) + "_bandsep" + ending + ".dat");
    format_descriptor(out, outsize,
                      "ft=%d ext=_bandsep%s.dat fname=%s cols=[Y+] "
                      "wnames=['gapnum','gap'] header=[skip] %s",
                      code, ending, fname.c_str(), info);
  } else {
    // The descriptor's own type is -1; the rejected code appears only in the message.
    format_descriptor(out, outsize, "ft=%d unknown bx file type %d in %s", -1, code, "dataindexbx");
  }
}

}  // namespace dibx
