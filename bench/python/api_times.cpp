// The C++ side of python_bench.py: times the public API on the generated 20 000-component design
// (the text the C++ benchmarks use), so that the Python module's times have a reference taken
// on the same machine in the same run.
//
//   dibx_api_times --write PATH         writes the generated design to PATH
//   dibx_api_times PATH ROUNDS EXPR     times Design::read, Design::outlines and evaluate(EXPR)
//
// Prints one JSON object of the fastest round of each, in seconds per call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "api/dataindexbx_api.h"
#include "bench/bench_support.h"

namespace {

constexpr int kComponents = 20000;
constexpr int kEvaluations = 100000;  // per round

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    dibx::bench::write_text_file(argv[2], dibx::bench::generate_design(kComponents));
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: dibx_api_times --write PATH | dibx_api_times PATH ROUNDS EXPR\n");
    return 2;
  }
  const std::string path = argv[1];
  const int rounds = std::max(1, std::atoi(argv[2]));
  const std::string expression = argv[3];
  try {
    dataindexbx::Design design = dataindexbx::Design::read(path);  // untimed: warms the caches
    double read = std::numeric_limits<double>::infinity(), outlines = read, evaluate = read;
    std::size_t points = 0;
    double sum = 0;
    for (int r = 0; r < rounds; ++r) {
      auto start = std::chrono::steady_clock::now();
      design = dataindexbx::Design::read(path);
      read = std::min(read, seconds_since(start));

      start = std::chrono::steady_clock::now();
      const auto all = design.outlines();
      outlines = std::min(outlines, seconds_since(start));
      points = 0;
      for (const auto& [number, outline] : all) points += outline.size();

      start = std::chrono::steady_clock::now();
      for (int i = 0; i < kEvaluations; ++i) sum += dataindexbx::evaluate(expression);
      evaluate = std::min(evaluate, seconds_since(start) / kEvaluations);
    }
    std::printf(
        "{\"read\": %.9g, \"outlines\": %.9g, \"evaluate\": %.9g, \"points\": %zu, "
        "\"components\": %d, \"sum\": %.17g}\n",
        read, outlines, evaluate, points, design.size(), sum);
  } catch (const dataindexbx::Error& e) {
    std::fprintf(stderr, "dibx_api_times: %s\n", e.what());
    return 1;
  }
  return 0;
}
