// The symbol records a design begins with, shared with hosts: entries, a record's value and
// text, the table view, and where a design record keeps its table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dibx {

struct SymbolEntry {
  char name[32];  // at most 31 characters
  double value;   // the number, when text is empty
  char text[80];  // an expression (or a string such as a file name); empty for a number
};

// The value and text of an entry, without its name.
struct SymbolRecord {
  double value;
  char text[80];
};

// A view of a table: the count lives in its owner (a design, a local table).
struct SymbolTable {
  std::int32_t* count;
  SymbolEntry* entries;
};

// Where a design record keeps its symbol table.
inline constexpr std::size_t kDesignSymbolCountOffset = 0;
inline constexpr std::size_t kDesignSymbolsOffset = alignof(SymbolEntry*) > sizeof(std::int32_t)
                                                        ? alignof(SymbolEntry*)
                                                        : sizeof(std::int32_t);

}  // namespace dibx
