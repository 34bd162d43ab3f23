// Files and the data search path.
#pragma once

#include <cstdio>

namespace dibx {

// Opens a data file (design, user data, mode and field files) by name.
std::FILE* data_fopen(const char* name, const char* mode);

}  // namespace dibx
