/*
 * Works out from the design's symbols which files a band-structure run produces and adds an index
 * entry for each. build_band_index makes the design current, derives the polarization code once
 * and passes it to record_band_file for every selected table row. That code decides how many
 * entries a row gets and, through the "poln=" word, which file-name ending the descriptor later
 * uses.
 */
#include "dataindex/band_index.h"

#include <cmath>
#include <cstdio>

#include "dataindex/band_files.h"
#include "host/data_index.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

// Shifts are sums of doubles, so one that cancels only up to rounding still counts as zero.
constexpr double kShiftTolerance = 1e-14;

void record_one_polarization(DataIndex& index, int code, int polarization, int bands, int kpoints,
                             int filtered) {
  char info[2048];
  std::snprintf(info, sizeof info, "num_cols=%d num_rows=%d poln=%d", bands, kpoints, polarization);
  // The twin carries the same info as the plain file; only its code differs.
  index.add_entry(code, info);
  if (filtered != 0) index.add_entry(code + 1, info);
}

}  // namespace

int band_polarization() {
  const int polarization = sym_get_int("pbg_polarization", 0);
  const int dimension = sym_get_int("pbg_dim_code", 2);
  const int kpath = sym_get_int("pbg_kpath", 1);
  // An explicit 0 or 1 wins whatever the dimension and shifts; other values are resolved below.
  if (polarization == 0 || polarization == 1) return polarization;
  double shift_y = sym_get_double("pbg_kpath_shifty", 0.0);
  double shift_z = sym_get_double("pbg_kpath_shiftz", 0.0);
  // Path 5 adds its search direction to the shifts. With the default unit z of 1 and no other
  // shift, a one-dimensional design gets 3 instead of 2.
  if (kpath == 5) {
    shift_y += sym_get_double("pbg_bsearch_unitky", 0.0);
    shift_z += sym_get_double("pbg_bsearch_unitkz", 1.0);
  }
  switch (dimension) {
    case 0:
      return 2;
    case 1:
      return std::fabs(shift_z) < kShiftTolerance ? 2 : 3;
    case 2:
      return std::fabs(shift_y) < kShiftTolerance ? 2 : 3;
    case 3:
      return 3;
    default:
      return 0;
  }
}

void record_band_file(DataIndex& index, int code, int polarization, int bands, int kpoints,
                      int filtered) {
  // Code 2 with filtering on makes four entries, in the order plain and twin for 0, then plain and
  // twin for 1.
  if (polarization == 2) {
    record_one_polarization(index, code, 0, bands, kpoints, filtered);
    record_one_polarization(index, code, 1, bands, kpoints, filtered);
  } else {
    record_one_polarization(index, code, polarization, bands, kpoints, filtered);
  }
}

void build_band_index(Circuit* design, const char* prefix) {
  // Must come first, because the symbol reads below and in band_polarization take their values
  // from the current design.
  set_current_design(design);
  const int polarization = band_polarization();
  DataIndex index;
  index.set_prefix(prefix);
  const int bands = sym_get_int("pbg_num_bands", 8);
  const int kpoints = sym_get_int("pbg_estnum_kpts", 1);
  const int filtered = sym_get_int("pbg_meas_filter", 0);
  index.add_entry(2002, "num_cols=7 poln=2");
  index.add_entry_printf(2047, "poln=%d", polarization);
  for (std::size_t row = 0; row < band_files().size(); ++row) {
    const BandFile& file = band_files()[row];
    // A row without a symbol counts as 1, which with its mask of 0 always selects it.
    const int v = file.symbol ? sym_get_int(file.symbol, 0) : 1;
    if (v != 0 && (file.mask == 0 || (v & file.mask) != 0)) {
      const int code = kFirstBandCode + 2 * static_cast<int>(row);
      record_band_file(index, code, polarization, bands, kpoints, filtered);
    }
  }
}

}  // namespace dibx
