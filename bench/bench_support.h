// Shared by the benchmarks.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dibx::bench {

// Heap allocations made by the process so far (operator new is counted in bench/main.cpp).
long long allocation_count();

// The text of a generated design of `components` components of every type (segments, open
// three-point polygons, lenses, marks, time monitors, a simulation region per thousand) with
// expression parameters and ~3 000 symbols.
std::string generate_design(int components);

// A fresh directory under the system's temporary directory, removed with its contents when
// the object goes away.
struct TempBenchDir {
  std::filesystem::path path;
  TempBenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dibx-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    path = pattern;
  }
  ~TempBenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempBenchDir(const TempBenchDir&) = delete;
  TempBenchDir& operator=(const TempBenchDir&) = delete;
};

}  // namespace dibx::bench
