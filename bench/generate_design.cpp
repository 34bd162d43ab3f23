// The generated design the benchmarks share (also built into the Python module's timing
// program, so that both sides time the same text).
#include <cstdio>
#include <string>

#include "bench/bench_support.h"

namespace {
// Also the modulus for references to these symbols: component 2980 wraps round to p0000, so a name
// that was never defined cannot appear.
constexpr int kSymbols = 2980;  // the evaluation table also needs "$id"
}  // namespace

// The text depends on nothing but the count, and a smaller design is a prefix of a larger one.
// Zero gives the symbols alone; a negative count would become a huge reserve through the cast.
std::string dibx::bench::generate_design(int components) {
  std::string s;
  s.reserve(static_cast<std::size_t>(components) * 120);
  char line[256];
  s += "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\nzstep = 5\n";
  for (int i = 0; i < kSymbols; ++i) {
    // Cycles through a constant, an expression on width and a function call on zstep, so p0001 is
    // 2*2+0.5 = 4.5.
    std::snprintf(line, sizeof line, "p%04d = %s\n", i,
                  i % 3 == 0 ? "1.5" : (i % 3 == 1 ? "2*width+0.5" : "sin(30)*zstep"));
    s += line;
  }
  for (int n = 1; n <= components; ++n) {
    // %g keeps six significant digits, so these positions print exactly up to component 200000.
    const double z = 5.0 * n;
    // Simulation regions are rare in real designs (each owns a local symbol table).
    switch (n % 1000 == 999 ? 5 : n % 5) {
      // Component 5 runs from z 25 to 25+zstep = 30, where component 6 begins.
      case 0:
        std::snprintf(
            line, sizeof line,
            "\nsegment %d\n\tbegin.x = p%04d/10\n\tbegin.z = %g\n\tbegin.width = width*1.5\n"
            "\tend.x = 0.5\n\tend.z = %g+zstep\n\tend.width = width\nend segment\n",
            n, n % kSymbols, z, z);
        break;
      case 1:
        std::snprintf(
            line, sizeof line,
            "\npolygon %d\n\tcount = 3\n\tpoints =\n\t\t0 0\n\t\t1 0\n\t\t0 1\n\tend points\n"
            "\tangle = $id*2\n\tbegin.x = 1\n\tbegin.z = %g\nend polygon\n",
            n, z);
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      "\nlens %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tbegin.width = 4\n\trfront = 10\n"
                      "\ttcenter = p%04d\nend lens\n",
                      n, z, n % kSymbols);
        break;
      case 3:
        std::snprintf(line, sizeof line,
                      "\nmark %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tthickness = width/4\nend mark\n",
                      n, z);
        break;
      // The tags repeat over sepow_0 to sepow_6; components 4 and 39 share sepow_4.
      case 4:
        std::snprintf(line, sizeof line,
                      "\ntime_monitor %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tbegin.width = 2*width\n"
                      "\ttype = TIMEMON_POWER\n\ttags = sepow_%d\nend time_monitor\n",
                      n, z, n % 7);
        break;
      // Reached by 999, 1999 and so on, which would otherwise be time monitors since 999 % 5 is 4.
      default:
        std::snprintf(
            line, sizeof line,
            "\nsimulation_region %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tend.z = %g\n"
            "\tlocal_symbols\n\t\tfdtd_dx = 0.05\n\tend local_symbols\nend simulation_region\n",
            n, z, z + 1);
    }
    s += line;
  }
  return s;
}
