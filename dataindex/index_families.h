// The result families whose indexes the exports build, by name.
#pragma once

#include <string>
#include <string_view>

#include "circuit/circuit.h"

namespace dibx {

// A result family and the export that builds its index.
struct IndexFamily {
  const char* name;  // "band", "qscout", "serate", "green"
  void (*build)(Circuit*, const char*) noexcept;
  // Why the family's index has no entries, for a family whose runs record none by design;
  // null for the others.
  const char* empty_by_design = nullptr;
};

// The family called `name`; null for any other name.
const IndexFamily* find_index_family(std::string_view name) noexcept;

// The result family the design's symbols describe: "serate" when a serate_ symbol is defined,
// else "band" when a pbg_ symbol is defined, else empty.
std::string design_family(const Circuit& design);

}  // namespace dibx
