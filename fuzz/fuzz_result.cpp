// Fuzz target: the descriptor parser and the result reader. The input's first line is a
// descriptor (parsed, its labels turned into parts); the rest is the result file it
// describes, read when the descriptor parses.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "export/label.h"
#include "results/descriptor.h"
#include "results/result_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/dibx-fuzz-result-" + std::to_string(getpid()) + ".dat";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = std::min(input.find('\n'), input.size());
  dibx::Descriptor descriptor;
  std::string error;
  const bool parsed = dibx::parse_descriptor(input.substr(0, newline), descriptor, error);
  for (const std::string& name : descriptor.wnames) (void)dibx::label_parts(name);
  for (const std::string& name : descriptor.xnames) (void)dibx::label_text(name);
  if (!parsed) return 0;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    const std::string_view body = input.substr(std::min(newline + 1, input.size()));
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
  dibx::ResultTable table;
  (void)dibx::read_result(descriptor, path, table, error, 1 << 20);
  std::remove(path.c_str());
  return 0;
}
