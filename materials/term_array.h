// Term arrays of material records: raw owning pointers with a separate count, as the shared
// records hold them. Used only inside the materials code.
#pragma once

#include <cstddef>
#include <new>

#include "runtime/error.h"

namespace dibx {

// The number of terms an array really holds: a null array holds none, whatever its count.
template <class Term>
int backed_count(int count, const Term* terms) noexcept {
  return terms != nullptr && count > 0 ? count : 0;
}

// A zero-filled array of count (> 0) terms, or null after reporting "out of memory.".
template <class Term>
Term* alloc_terms(int count) {
  auto* terms = new (std::nothrow) Term[static_cast<std::size_t>(count)]();
  if (terms == nullptr) report_out_of_memory();
  return terms;
}

// Frees the array and leaves it empty.
template <class Term>
void free_terms(Term*& terms, int& count) noexcept {
  delete[] terms;
  terms = nullptr;
  count = 0;
}

}  // namespace dibx
