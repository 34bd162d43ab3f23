// Settings of material mixing and of the table of cell materials. Each is read from the
// current design's symbols the first time it is needed and kept for the rest of the process
// (reset_nd_settings forgets them).
#pragma once

namespace dibx {

enum class NdSetting {
  kAccumMethod,     // nddata_accum_method (0): 0 sum, 1 and 2 mean, 3 majority
  kAccum2Method,    // nddata_accum2_method (0): how a plain value joins a mean
  kAccumDspMethod,  // nddata_accum_dsp_method (0): how terms merge under the sum
  kAccumWarn,       // nddata_accum_warn (0): nonzero reports weighted means
  kAccumBias,       // nddata_accum_bias (0): decision rule of the majority
  kBinsearch,       // nddata_binsearch (1): nonzero keeps a sorted index
  kHandOver,        // fdtd_nddata_sr (2): how the table is handed to the solver
};

// The integer setting, read once.
int nd_setting(NdSetting which);

// free_space_wavelength (1.0), read once.
double nd_free_space_wavelength();

// Forgets every value read, so the next use reads the current design again; for tests and
// for hosts that start a new simulation.
void reset_nd_settings() noexcept;

}  // namespace dibx
