// Indexed arrays: the index base, two-dimensional row arrays, three-dimensional cubes with
// optional block (contiguous) storage, and the memory estimates used to predict a run's size.
//
// Row arrays hold rows 0..n, each with its own buffer for columns 0..m. Cubes hold cells
// [i][j] for base <= i <= n0 and base <= j <= n1, each pointing at elements 0..n2; the cells
// below the base are null. Elements start zeroed. Element types must be trivially copyable
// (numbers, complex numbers, plain structs); every array is released with its own free
// function, never with delete or free().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace dibx {

// Makes `base` the current index base after saving the old one (one saved value). Returns the
// new base.
int set_index_base(int base) noexcept;
// Makes the saved base current and forgets it; without a saved base the base becomes 1.
// Returns the current base.
int restore_index_base() noexcept;
// The current index base (1 unless changed).
int index_base() noexcept;

// Block mode of cubes: the decimal value of VORTA_BALLOC, read on first use (0 when unset or
// negative). On first use a set value >= 0 is logged as "Block Allocation set to %d.\n".
int cube_block_mode();
// Forgets the index base and the block settings read from the environment; for tests.
void reset_array_state() noexcept;

// Elements per cell of a block-mode cube with elements of `size` bytes and indexes 0..n2:
// n2 + 1, raised until count * size is a multiple of 16 bytes.
std::size_t cube_cell_count(std::size_t size, int n2) noexcept;

// Predicted bytes of alloc_rows(n, m, s): with b = r16(m*s) + 8 (r16 rounds up to a
// multiple of 16), (b + 4) * n + (8 + b). An estimate to compare, not the exact cost here.
double estimate_rows_bytes(int n, int m, std::size_t size) noexcept;
// Predicted bytes of a cube: with b = r16(n2*s) + 8 and p = n1*(b + 4) + (8 + b),
// n0 * (p + 4) + (8 + p).
double estimate_cube_bytes(int n0, int n1, int n2, std::size_t size) noexcept;

namespace array_detail {

// Bookkeeping stored just before the first row pointer.
struct Header {
  int n = 0;  // upper row index
  // Cube record (unused by row arrays).
  int base = 0, n0 = 0, n1 = 0, n2 = 0;
  void* block = nullptr;  // the one block of a block-mode cube, else null
};
inline constexpr std::size_t kHeaderBytes = 32;
static_assert(sizeof(Header) <= kHeaderBytes && kHeaderBytes % alignof(std::max_align_t) == 0);

// Zeroed storage for `count` elements of `size` bytes; null on overflow or lack of memory.
void* alloc_zeroed(std::size_t count, std::size_t size) noexcept;
// The header block of a row array with n + 1 pointer slots; null on failure.
Header* alloc_header(int n) noexcept;
void free_header(Header* header) noexcept;

// Debug trace of a cube to the log ("m=%lu\n" once, "m[%d][%d]=%lu\n" per cell, addresses in
// decimal); active when VORTA_BALLOC_DEBUG is non-zero. Begin returns false when inactive.
bool trace_begin(const void* table);
void trace_cell(int i, int j, const void* cell);
void trace_end();

template <class T>
T** rows_of(Header* header) noexcept {
  return std::launder(
      reinterpret_cast<T**>(reinterpret_cast<unsigned char*>(header) + kHeaderBytes));
}
template <class T>
Header* header_of(T** rows) noexcept {
  return std::launder(
      reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(rows) - kHeaderBytes));
}

}  // namespace array_detail

// Rows 0..n, each with zeroed elements 0..m of T. Returns null when n or m is negative or
// memory runs out (whatever was allocated is released).
template <class T>
T** alloc_rows(int n, int m) noexcept {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(sizeof(T*) == sizeof(void*));
  if (n < 0 || m < 0) return nullptr;
  array_detail::Header* header = array_detail::alloc_header(n);
  if (!header) return nullptr;
  header->n = n;
  T** rows = array_detail::rows_of<T>(header);
  for (int i = 0; i <= n; ++i) {
    rows[i] =
        static_cast<T*>(array_detail::alloc_zeroed(static_cast<std::size_t>(m) + 1, sizeof(T)));
    if (!rows[i]) {
      for (int k = i - 1; k >= 0; --k) std::free(rows[k]);
      array_detail::free_header(header);
      return nullptr;
    }
  }
  return rows;
}

// Releases rows n down to 0 and then the array; null is ignored.
template <class T>
void free_rows(T** rows) noexcept {
  if (!rows) return;
  array_detail::Header* header = array_detail::header_of(rows);
  for (int i = header->n; i >= 0; --i) std::free(rows[i]);
  array_detail::free_header(header);
}

template <class T>
void free_cube(T*** cube) noexcept;

// Cube of T with cells [base..n0][base..n1], each holding zeroed elements 0..n2, where base
// is the current index base. In block mode all cells share one block with a cell stride of
// cube_cell_count(sizeof(T), n2) elements, cell [i][j] at ((n1-base+1)*(i-base) + (j-base))
// strides; otherwise every cell has its own buffer. Returns null when n2 < 0, n0 or n1 is
// below the base, or memory runs out (nothing stays allocated).
template <class T>
T*** alloc_cube(int n0, int n1, int n2) noexcept {
  const int base = index_base();
  const int mode = cube_block_mode();
  if (n2 < 0 || n0 < base || n1 < base || base < 0) return nullptr;
  T*** table = alloc_rows<T*>(n0, n1);
  if (!table) return nullptr;
  array_detail::Header* header = array_detail::header_of(table);
  header->base = base;
  header->n0 = n0;
  header->n1 = n1;
  header->n2 = n2;
  const std::size_t cols = static_cast<std::size_t>(n1 - base) + 1;
  const std::size_t rows = static_cast<std::size_t>(n0 - base) + 1;
  if (mode != 0) {
    const std::size_t count = cube_cell_count(sizeof(T), n2);
    const std::size_t cells = rows * cols;  // both below 2^31: no overflow
    if (count != 0 && cells > SIZE_MAX / count) {
      free_rows(table);
      return nullptr;
    }
    T* block = static_cast<T*>(array_detail::alloc_zeroed(cells * count, sizeof(T)));
    if (!block) {
      free_rows(table);
      return nullptr;
    }
    header->block = block;
    for (int i = base; i <= n0; ++i)
      for (int j = base; j <= n1; ++j)
        table[i][j] = block + (cols * static_cast<std::size_t>(i - base) +
                               static_cast<std::size_t>(j - base)) *
                                  count;
  } else {
    for (int i = base; i <= n0; ++i) {
      for (int j = base; j <= n1; ++j) {
        table[i][j] = static_cast<T*>(
            array_detail::alloc_zeroed(static_cast<std::size_t>(n2) + 1, sizeof(T)));
        if (!table[i][j]) {
          free_cube(table);  // releases the cells made so far; the rest are still null
          return nullptr;
        }
      }
    }
  }
  if (array_detail::trace_begin(table)) {
    for (int i = base; i <= n0; ++i)
      for (int j = base; j <= n1; ++j) array_detail::trace_cell(i, j, table[i][j]);
    array_detail::trace_end();
  }
  return table;
}

// Releases a cube made by alloc_cube (with the base and storage mode it was made with); null
// is ignored.
template <class T>
void free_cube(T*** cube) noexcept {
  if (!cube) return;
  array_detail::Header* header = array_detail::header_of(cube);
  if (header->block) {
    std::free(header->block);
  } else {
    for (int i = header->base; i <= header->n0; ++i)
      for (int j = header->base; j <= header->n1; ++j) std::free(cube[i][j]);
  }
  free_rows(cube);
}

}  // namespace dibx
