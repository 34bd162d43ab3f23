// The band-structure result files with codes 2003 to 2046: one row per file, read by both the
// index builder (which files a run wrote) and the descriptor producer (how to read each).
#pragma once

#include <span>

namespace dibx {

// How the filtered twin labels its columns: every name, or only the last one.
enum class Filtered { kEveryName, kLastName };

struct BandFile {
  const char* base;    // file name part: <prefix>_<base><ending>.dat
  const char* wnames;  // column names of the plain file
  Filtered filtered;
  // The design symbol asking for the file and the bits of its value that do (0: any non-zero
  // value); null for the file every run writes.
  const char* symbol;
  int mask;
};

// Row r has code kFirstBandCode + 2r (the plain file) and kFirstBandCode + 2r + 1 (its
// filtered twin).
inline constexpr int kFirstBandCode = 2003;
std::span<const BandFile> band_files() noexcept;
// The last code of the table (2046).
int last_band_code() noexcept;

}  // namespace dibx
