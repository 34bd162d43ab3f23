// Argument and output helpers shared by the commands that take an optional design file,
// assignments and options.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <type_traits>

#include "runtime/numbers.h"
#include "tools/cli.h"

namespace dibx::cli {

// Writes "name value" with the value as "%.17g" formats it, independent of the process locale.
void put(std::ostream& os, const char* name, double value);

// Messages the library prints go through C stdio; keeps their order with our own lines.
void sync_output(Io io);

// The most points a grid given on the command line may have (all its axes together): each
// point costs tens of bytes in every array the command fills.
inline constexpr int kMaxGridPoints = 10000000;

// Reads `count` numbers after args[i] (the option) into `out`; false when they are missing or
// not numbers.
template <class T>
bool take_numbers(const Args& args, std::size_t& i, T* out, int count) {
  for (int k = 0; k < count; ++k) {
    if (i + 1 >= args.size()) return false;
    const std::string& text = args[++i];
    if constexpr (std::is_same_v<T, int>) {
      if (!parse_int(text, out[k])) return false;
    } else {
      if (!parse_decimal(text, out[k])) return false;
    }
  }
  return true;
}

// Splits the arguments: the design file (a first argument that is neither an option nor an
// assignment), the assignments (anywhere) and the options with their values, in order. False
// after a usage error (its status in `status`).
bool split_args(const Command& self, const Args& args, std::string& file, Args& assignments,
                Args& rest, Io io, int& status);

}  // namespace dibx::cli
