/*
 * Keeps the process-wide index base and block settings in one static record that no lock guards,
 * and supplies the untyped memory, sizing and trace helpers under the header's array templates.
 * Cube allocation reads base and mode here first, then takes memory, then traces. The environment
 * is consulted once, on first need.
 */
#include "runtime/arrays.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "runtime/environment.h"
#include "runtime/error.h"

namespace dibx {
namespace {

struct ArrayState {
  int base = 1;
  int saved_base = -1;  // -1: nothing saved
  bool read = false;    // block mode and debug flag read from the environment
  int block_mode = 0;
  int block_debug = 0;
};

ArrayState& state() {
  static ArrayState s;
  return s;
}

void read_block_settings() {
  ArrayState& s = state();
  if (s.read) return;
  s.read = true;
  const int mode = env_get_int("VORTA_BALLOC", -1);
  if (mode >= 0) {
    s.block_mode = mode;
    log_printf("Block Allocation set to %d.\n", mode);
  }
  s.block_debug = env_get_int("VORTA_BALLOC_DEBUG", 0);
}

double round_up16(double v) noexcept { return std::ceil(v / 16.0) * 16.0; }

}  // namespace

int set_index_base(int base) noexcept {
  ArrayState& s = state();
  // Only one base is kept: starting from 1, setting 0 and then 2 saves 0, so one restore gives 0
  // and the next gives 1.
  s.saved_base = s.base;
  s.base = base;
  return s.base;
}

int restore_index_base() noexcept {
  ArrayState& s = state();
  s.base = s.saved_base != -1 ? s.saved_base : 1;
  s.saved_base = -1;
  return s.base;
}

int index_base() noexcept { return state().base; }

void reset_array_state() noexcept { state() = ArrayState(); }

int cube_block_mode() {
  read_block_settings();
  return state().block_mode;
}

std::size_t cube_cell_count(std::size_t size, int n2) noexcept {
  std::size_t count = n2 < 0 ? 0 : static_cast<std::size_t>(n2) + 1;
  if (size == 0) return count;
  while ((size * count) % 16 != 0) ++count;
  return count;
}

double estimate_rows_bytes(int n, int m, std::size_t size) noexcept {
  const double b = round_up16(static_cast<double>(m) * static_cast<double>(size)) + 8.0;
  return (b + 4.0) * n + (8.0 + b);
}

double estimate_cube_bytes(int n0, int n1, int n2, std::size_t size) noexcept {
  const double b = round_up16(static_cast<double>(n2) * static_cast<double>(size)) + 8.0;
  const double p = n1 * (b + 4.0) + (8.0 + b);
  return n0 * (p + 4.0) + (8.0 + p);
}

namespace array_detail {

// The zero fill matters beyond numbers: cube cells not yet allocated read as null, which lets
// free_cube release a partly built cube.
void* alloc_zeroed(std::size_t count, std::size_t size) noexcept {
  if (count == 0 || size == 0) return nullptr;
  return std::calloc(count, size);  // calloc refuses count * size overflow
}

Header* alloc_header(int n) noexcept {
  if (n < 0) return nullptr;
  const std::size_t slots = static_cast<std::size_t>(n) + 1;
  // Tested before the sum below, which could otherwise wrap to a block too small for the slots.
  if (slots > (SIZE_MAX - kHeaderBytes) / sizeof(void*)) return nullptr;
  void* raw = std::calloc(1, kHeaderBytes + slots * sizeof(void*));
  if (!raw) return nullptr;
  return new (raw) Header();
}

void free_header(Header* header) noexcept { std::free(header); }

bool trace_begin(const void* table) {
  read_block_settings();
  if (state().block_debug == 0) return false;
  // Keeps one log stream open across the cells instead of reopening the file for each; trace_end
  // closes it, so call that after a true return.
  set_log_hold(1);
  log_printf("m=%" PRIuPTR "\n", reinterpret_cast<std::uintptr_t>(table));
  return true;
}

void trace_cell(int i, int j, const void* cell) {
  log_printf("m[%d][%d]=%" PRIuPTR "\n", i, j, reinterpret_cast<std::uintptr_t>(cell));
}

void trace_end() { set_log_hold(0); }

}  // namespace array_detail
}  // namespace dibx
