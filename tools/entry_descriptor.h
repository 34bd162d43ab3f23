// The descriptor of one data-index entry, from the plug-in's producer for its code.
#pragma once

#include <string>

namespace dibx::cli {

// The producer of `code` (spontaneous-emission, Q-factor scan or band structure) called with
// a buffer of `outsize` bytes; returns what it wrote, empty when it wrote nothing. A null
// `info` is passed on as null.
std::string entry_descriptor(int code, const std::string& prefix, const char* info,
                             int outsize = 4096);

}  // namespace dibx::cli
