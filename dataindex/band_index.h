// Band-structure index: which gap, band and measurement files a band-structure run wrote.
#pragma once

class DataIndex;

namespace dibx {

struct Circuit;

// Polarization code of the current design's run: 0 or 1 a single polarization, 2 both (each
// with its own files), 3 one set of files without a polarization ending.
int band_polarization();

// Records one band or measurement file with its polarizations (two entries for code 2) and,
// when `filtered` is non-zero, the filtered twin (code + 1) after each.
void record_band_file(DataIndex& index, int code, int polarization, int bands, int kpoints,
                      int filtered);

// Makes `design` current and records every file of its band-structure run under `prefix`.
void build_band_index(Circuit* design, const char* prefix);

}  // namespace dibx
