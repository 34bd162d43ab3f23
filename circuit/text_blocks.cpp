/*
 * Stores and looks up a circuit's named texts in a list that stays null until the first add, so
 * both lookups go through find_block, which treats a null list or name as no match.
 */
#include "circuit/text_blocks.h"

#include <new>

#include "runtime/error.h"

namespace dibx {
namespace {

const TextBlock* find_block(const Circuit& circuit, const char* name) noexcept {
  if (!circuit.text_blocks || !name) return nullptr;
  // Names may repeat; the scan stops at the first, so a later block of the same name is not
  // returned.
  for (const TextBlock& block : circuit.text_blocks->blocks) {
    if (block.name == name) return &block;
  }
  return nullptr;
}

}  // namespace

bool circuit_add_text_block(Circuit& circuit, std::string name, std::string text, int line) {
  try {
    if (!circuit.text_blocks) circuit.text_blocks = new TextBlockList;
    // If growing the vector fails, a list created just above stays in place, empty, and lookups
    // find nothing.
    circuit.text_blocks->blocks.push_back({std::move(name), std::move(text), line});
    return true;
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return false;
  }
}

int circuit_has_text_block(const Circuit& circuit, const char* name) noexcept {
  return find_block(circuit, name) ? 1 : 0;
}

TextBlockCopy circuit_get_text_block(const Circuit& circuit, const char* name) {
  const TextBlock* block = find_block(circuit, name);
  if (!block) return {0, std::string(), 0};
  return {1, block->text, block->line};
}

}  // namespace dibx
