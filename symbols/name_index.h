// Symbol tables that are filled once and then only read (the predefined constants, the
// function names), with a hash index that finds the same row as a binary search, in constant
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "symbols/symtab.h"

namespace dibx {

// A name with its hash, computed once for all the tables the name is looked up in.
struct NameKey {
  NameKey(std::string_view n) noexcept : name(n), hash(hash_name(n)) {}  // NOLINT: implicit
  static std::uint32_t hash_name(std::string_view n) noexcept {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : n) {
      h ^= static_cast<unsigned char>(c);
      h *= 16777619u;
    }
    return h;
  }
  std::string_view name;
  std::uint32_t hash;
};

class NameIndex {
 public:
  // Indexes rows 0..count-1 of `entries`, which must stay in place and unchanged while the
  // index is used. Names are unique, as in every symbol table.
  void build(const SymbolEntry* entries, int count);
  // The row whose name is exactly `name` (case-sensitive), or -1.
  int find(const NameKey& key) const noexcept;

 private:
  const SymbolEntry* entries_ = nullptr;
  std::vector<std::int32_t> rows_;  // per slot: row + 1, or 0 when empty
  std::vector<std::uint32_t> hashes_;
  std::uint32_t mask_ = 0;
};

class IndexedTable {
 public:
  // Allocates `rows` zero-filled rows and calls fill(table) to insert the names (with the
  // symtab setters, so the rows stay sorted); the index is built on every way out of fill,
  // so names inserted before an error raised inside it are still found. False when the rows
  // cannot be allocated.
  template <class Fill>
  bool build(std::size_t rows, Fill&& fill) {
    entries_.reset(new (std::nothrow) SymbolEntry[rows]());
    if (!entries_) return false;
    struct Seal {
      IndexedTable& t;
      ~Seal() { t.index_.build(t.entries_.get(), t.count_); }
    } seal{*this};
    fill(SymbolTable{&count_, entries_.get()});
    return true;
  }
  // The entry named `name`, or null.
  const SymbolEntry* find(const NameKey& key) const noexcept {
    const int row = index_.find(key);
    return row < 0 ? nullptr : &entries_[row];
  }
  int count() const noexcept { return count_; }

 private:
  std::int32_t count_ = 0;
  std::unique_ptr<SymbolEntry[]> entries_;
  NameIndex index_;
};

}  // namespace dibx
