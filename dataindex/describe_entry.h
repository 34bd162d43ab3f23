// The descriptor of one recorded entry, from the producer that answers for its code, as the
// suite's data browser asks for it.
#pragma once

#include <string>

namespace dibx {

// What the producer of `code` writes into a buffer of `outsize` bytes (the
// spontaneous-emission producer for codes 1901..1932, the Q-factor producer for 2801, the
// band-structure producer for every other code); empty when it writes nothing. A null `info`
// is passed on as null. Throws std::bad_alloc when the buffer cannot be had.
std::string describe_entry(int code, const std::string& prefix, const char* info,
                           int outsize = 4096);

}  // namespace dibx
