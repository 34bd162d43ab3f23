/*
 * Ties family names to the exports that build their indexes, and derives a design's family from
 * the prefixes of its symbol names.
 */
#include "dataindex/index_families.h"

#include <cstring>

#include "dataindex/dataindexbx.h"

namespace dibx {
namespace {

constexpr IndexFamily kFamilies[] = {
    {"band", CreateDataIndexUser},
    {"qscout", CreateDataIndexUser_QScout},
    {"serate", CreateDataIndexUser_KTSponEmisRate},
    {"green", CreateDataIndexUser_KTGreen,
     "a Green-function run records no result files in its index, by design"},
};

}  // namespace

const IndexFamily* find_index_family(std::string_view name) noexcept {
  for (const IndexFamily& f : kFamilies) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

std::string design_family(const Circuit& design) {
  bool band = false;
  for (int i = 0; i < design.symbol_count; ++i) {
    const char* name = design.symbols[i].name;
    // A serate_ symbol decides at once, while a pbg_ one is only remembered, because a serate_
    // name may still follow it in the table.
    if (std::strncmp(name, "serate_", 7) == 0) return "serate";
    if (std::strncmp(name, "pbg_", 4) == 0) band = true;
  }
  return band ? "band" : "";
}

}  // namespace dibx
