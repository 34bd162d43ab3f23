// Numbers as the command-line host prints them.
#pragma once

#include <string>

namespace dibx::cli {

// The shortest form "%.17g" gives, independent of the process locale.
std::string g17(double value);

}  // namespace dibx::cli
