/*
 * Holds the table that ties each paired band result file to its code, column names and the design
 * symbol that asks for it. build_band_index walks the rows to decide what to record, and
 * band_descriptor goes back from a code to its row, so both depend on the same row order.
 */
#include "dataindex/band_files.h"

#include <iterator>

namespace dibx {
namespace {

// The position of a row is its code: inserting, removing or moving one renumbers the files after
// it. Rows may share a symbol and differ by mask, so pbg_measure_width = 6 selects "width" (mask
// 0, any non-zero value), "width_y" (bit 2) and "width_z" (bit 4), but not "width_x".
constexpr BandFile kBandFiles[] = {
    {"eigs", "'eigs'", Filtered::kEveryName, nullptr, 0},
    {"neff", "'n_{eff}'", Filtered::kEveryName, "pbg_measure_neff", 0},
    {"width", "'width'", Filtered::kEveryName, "pbg_measure_width", 0},
    {"width_mom2", "'width_mom2'", Filtered::kEveryName, "pbg_measure_width_mom2", 0},
    {"width_orthomom2", "'width_orthomom2'", Filtered::kEveryName, "pbg_measure_width_orthomom2",
     0},
    {"width_x", "'width_x'", Filtered::kEveryName, "pbg_measure_width", 1},
    {"width_y", "'width_y'", Filtered::kEveryName, "pbg_measure_width", 2},
    {"width_z", "'width_z'", Filtered::kEveryName, "pbg_measure_width", 4},
    {"vgroup_vec", "'v_gx','v_gy','v_gz'", Filtered::kEveryName, "pbg_measure_vg_vec", 0},
    {"vgroup", "'|v_g|'", Filtered::kEveryName, "pbg_measure_vg", 0},
    {"parity_x", "'parity_x'", Filtered::kEveryName, "pbg_measure_parity", 1},
    {"parity_y", "'parity_y'", Filtered::kEveryName, "pbg_measure_parity", 2},
    {"parity_z", "'parity_z'", Filtered::kEveryName, "pbg_measure_parity", 4},
    {"fracpoln_E", "'polnfrac_Ex','polnfrac_Ey','polnfrac_Ez'", Filtered::kLastName,
     "pbg_measure_polnfrac_E", 0},
    {"fracpoln_H", "'polnfrac_Hx','polnfrac_Hy','polnfrac_Hz'", Filtered::kLastName,
     "pbg_measure_polnfrac_H", 0},
    {"stokes_E", "'stokes_Es1','stokes_Es2','stokes_Es3'", Filtered::kLastName,
     "pbg_measure_stokes_E", 0},
    {"stokes_H", "'stokes_Hs1','stokes_Hs2','stokes_Hs3'", Filtered::kLastName,
     "pbg_measure_stokes_H", 0},
    {"fiber_mode_class", "'mode_class'", Filtered::kEveryName, "pbg_measure_fiber_mode_class", 0},
    {"poynting_vec", "'Sx','Sy','Sz'", Filtered::kEveryName, "pbg_measure_poynting_vec", 0},
    {"poynting", "'S'", Filtered::kEveryName, "pbg_measure_poynting", 0},
    {"overlap_H", "'overlap_H'", Filtered::kEveryName, "pbg_measure_overlap_H", 0},
    {"iterations", "'iterations'", Filtered::kEveryName, "pbg_measure_iters", 0},
};
// With 22 rows the last twin is 2003 + 44 - 1 = 2046. One more row would reach 2047, which belongs
// to the band-separation file and would then be taken for a table row by band_descriptor.
static_assert(kFirstBandCode + 2 * static_cast<int>(std::size(kBandFiles)) - 1 == 2046);

}  // namespace

std::span<const BandFile> band_files() noexcept { return kBandFiles; }

int last_band_code() noexcept {
  return kFirstBandCode + 2 * static_cast<int>(std::size(kBandFiles)) - 1;
}

}  // namespace dibx
