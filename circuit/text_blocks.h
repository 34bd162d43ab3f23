// Named free texts of a design, in file order (numbered 1.. in files).
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

struct TextBlock {
  std::string name;
  std::string text;
  int line;  // design-file line at which the name was read
};

struct TextBlockList {
  std::vector<TextBlock> blocks;
};

// Appends a block, creating the circuit's list on first use. Returns false when memory runs
// out (reported as "out of memory.").
[[nodiscard]] bool circuit_add_text_block(Circuit& circuit, std::string name, std::string text,
                                          int line);

// 1 when a block of that name exists, else 0.
int circuit_has_text_block(const Circuit& circuit, const char* name) noexcept;

struct TextBlockCopy {
  int found;
  std::string text;  // empty when not found
  int line;          // 0 when not found
};
// A copy of the first block of that name.
TextBlockCopy circuit_get_text_block(const Circuit& circuit, const char* name);

}  // namespace dibx
