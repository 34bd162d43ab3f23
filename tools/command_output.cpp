/*
 * Formats numbers for result lines and keeps the C++ stream and C stdio in step by flushing one
 * before the other writes.
 */
#include "tools/command_output.h"

#include "runtime/numbers.h"

namespace dibx::cli {

void put(std::ostream& os, const char* name, double value) {
  os << name << ' ' << format_number(value, 17) << '\n';
}

std::string numbers_line(std::initializer_list<double> values) {
  std::string line;
  for (const double v : values) {
    if (!line.empty()) line += ' ';
    line += format_number(v, 17);
  }
  return line;
}

void sync_output(Io io) {
  io.out.flush();
  std::fflush(stdout);
}

void emit(Io io, const std::string& line) {
  // Comes first, since text the library left in the stdio buffer would otherwise appear after this
  // line.
  std::fflush(stdout);
  io.out << line << '\n';
  io.out.flush();
}

}  // namespace dibx::cli
