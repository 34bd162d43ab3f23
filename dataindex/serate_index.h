// Spontaneous-emission-rate index and descriptors (codes 1901 to 1904, 1931, 1932).
#pragma once

namespace dibx {

struct Circuit;

// Records the current and power spectra files of an FDTD spontaneous-emission run.
void build_serate_index(Circuit* design, const char* prefix);
// The descriptor of a spontaneous-emission code; any other code leaves `out` untouched.
void serate_descriptor(int code, const char* prefix, const char* info, char* out, int outsize);

}  // namespace dibx
