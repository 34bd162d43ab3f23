// Descriptors of band-structure result files (codes 2001 to 2047).
#pragma once

#include <string>
#include <string_view>

namespace dibx {

// The file-name ending for the first "poln=" word of `info`: "_TE" for 0 (and when the word is
// missing or ends the text), "_TM" for 1, nothing for any other value. Band files and the
// band-separation file (2047) take the same ending.
const char* polarization_ending(const char* info) noexcept;

// Writes the band descriptor file_prefix_base<ending>.dat for codes 2003 to 2046.
void band_file_descriptor(char* out, int outsize, int code, const char* file_prefix,
                          const char* base, const char* xnames, const char* wnames,
                          const char* info);

// Writes the descriptor of any code; codes outside 2001..2047 get the error descriptor.
void band_descriptor(int code, const char* prefix, const char* info, char* out, int outsize);

}  // namespace dibx
