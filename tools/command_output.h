// Output helpers shared by the commands: numbers as the host prints them, and the order of the
// host's own lines with what the library prints.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>

#include "runtime/error.h"
#include "tools/cli.h"

namespace dibx::cli {

// Writes "name value" with the value as "%.17g" formats it, independent of the process locale.
void put(std::ostream& os, const char* name, double value);

// Numbers joined by blanks, each in its shortest exact form (format_number with 17 digits).
std::string numbers_line(std::initializer_list<double> values);

// Messages the library prints go through C stdio; keeps their order with our own lines.
void sync_output(Io io);

// Writes one line after whatever the library has printed, and flushes it.
void emit(Io io, const std::string& line);

// The most points a grid given on the command line may have (all its axes together): each
// point costs tens of bytes in every array the command fills.
inline constexpr int kMaxGridPoints = 10000000;

// Runs `work` under a trap with what the library prints kept in order with our own output;
// kExitOk, or kExitFailure when the library ended it.
template <class Work>
int trapped(Io io, Work&& work) {
  sync_output(io);
  const bool ok = run_trapped(
      [&] {
        work();
        return true;
      },
      false);
  std::fflush(stdout);
  return ok ? kExitOk : kExitFailure;
}

}  // namespace dibx::cli
