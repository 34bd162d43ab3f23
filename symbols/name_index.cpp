/*
 * Hashes the rows of a caller-owned array into a linear-probing table, which find walks from the
 * name's slot until it meets the name or an empty slot.
 */
#include "symbols/name_index.h"

#include <cstring>

namespace dibx {

void NameIndex::build(const SymbolEntry* entries, int count) {
  entries_ = entries;
  // A power of two lets mask_ wrap the probe, and at least twice count leaves the empty slots that
  // end it; 20 rows get 64 slots.
  std::size_t slots = 16;
  while (slots < 2 * static_cast<std::size_t>(count > 0 ? count : 0)) slots *= 2;
  rows_.assign(slots, 0);
  hashes_.assign(slots, 0);
  mask_ = static_cast<std::uint32_t>(slots - 1);
  for (int row = 0; row < count; ++row) {
    const std::uint32_t h = NameKey::hash_name(entries[row].name);
    std::uint32_t slot = h & mask_;
    while (rows_[slot] != 0) slot = (slot + 1) & mask_;
    rows_[slot] = row + 1;
    hashes_[slot] = h;
  }
}

int NameIndex::find(const NameKey& key) const noexcept {
  const std::string_view name = key.name;
  // An unbuilt index finds nothing. The length limit keeps stored[name.size()] inside the name
  // field.
  if (rows_.empty() || name.size() >= sizeof(SymbolEntry::name)) return -1;
  const std::uint32_t h = key.hash;
  for (std::uint32_t slot = h & mask_; rows_[slot] != 0; slot = (slot + 1) & mask_) {
    if (hashes_[slot] != h) continue;
    const int row = rows_[slot] - 1;
    const char* stored = entries_[row].name;
    if (std::memcmp(stored, name.data(), name.size()) == 0 && stored[name.size()] == '\0')
      return row;
  }
  return -1;
}

}  // namespace dibx
