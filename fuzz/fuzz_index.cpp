// Fuzz target: the data index file parser, and the round trip of what it accepts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/index_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dataindex::IndexFile index;
  std::string error;
  if (dataindex::parse_index(text, "fuzz", index, error)) {
    // What parses must serialise back to text that parses to the same index.
    dataindex::IndexFile again;
    if (!dataindex::parse_index(dataindex::format_index(index), "fuzz", again, error) ||
        dataindex::format_index(again) != dataindex::format_index(index)) {
      std::abort();
    }
  }
  return 0;
}
