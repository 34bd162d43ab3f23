// Shared by the benchmarks.
#pragma once

#include <stdlib.h>

#include <charconv>
#include <cstdio>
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

// Writes `text` to the file `path` (benchmarks' own scratch files; a failure shows up as a
// failed read in the benchmark that needs the file).
inline void write_text_file(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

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

// The physical reference of the readers of number files: reads `path` into the reused
// `buffer`, skips `header_lines` lines and converts every number after them with
// std::from_chars. Returns their sum, or NaN when the file cannot be opened.
inline double from_chars_sum(const std::string& path, int header_lines, std::string& buffer) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0.0 / 0.0;
  buffer.clear();
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) buffer.append(chunk, got);
  std::fclose(f);
  const char* p = buffer.data();
  const char* end = p + buffer.size();
  for (int line = 0; line < header_lines; ++line) {
    while (p < end && *p != '\n') ++p;
    if (p < end) ++p;
  }
  double sum = 0.0;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    double v = 0.0;
    const auto [next, ec] = std::from_chars(p, end, v);
    if (next == p) break;
    sum += v;
    p = next;
  }
  return sum;
}

}  // namespace dibx::bench
