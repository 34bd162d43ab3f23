#include "symbols/userdata_storage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "runtime/arrays.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"
#include "symbols/predefined.h"
#include "symbols/symtab.h"

namespace dibx {
namespace userdata_detail {
namespace {

struct UserDataModule {
  int status = kUserDataOk;
};
UserDataModule& module() {
  static UserDataModule m;
  return m;
}

// --- storage ----------------------------------------------------------------------------------

// A cube with cells [0..n0][0..n1], each holding elements 0..n2.
UserCell*** alloc_padded_cube(int n0, int n1, int n2) {
  set_index_base(0);
  UserCell*** cube = alloc_cube<UserCell>(n0, n1, n2);
  restore_index_base();
  return cube;
}

template <class T>
T* alloc_line(int n) {
  return new (std::nothrow) T[static_cast<std::size_t>(n) + 2]();
}

// Rows [0..n] of cells [0..m], zeroed, the cells in one block that row 0 starts; null when
// memory runs out.
UserCell** alloc_grid(int n, int m) {
  const std::size_t rows = static_cast<std::size_t>(n) + 1;
  const std::size_t cols = static_cast<std::size_t>(m) + 1;
  if (cols > SIZE_MAX / sizeof(UserCell) / rows) return nullptr;
  std::unique_ptr<UserCell*[]> grid(new (std::nothrow) UserCell*[rows]);
  UserCell* cells = grid ? new (std::nothrow) UserCell[rows * cols]() : nullptr;
  if (!cells) return nullptr;
  for (std::size_t i = 0; i < rows; ++i) grid[i] = cells + i * cols;
  return grid.release();
}

void free_grid(UserCell** grid) noexcept {
  if (!grid) return;
  delete[] grid[0];
  delete[] grid;
}

// The text of the file being read; kept between reads so that its memory serves the next.
}  // namespace

void set_status(int status) noexcept { module().status = status; }

std::string& read_buffer() {
  thread_local std::string buffer;
  return buffer;
}

void release_storage(UserData* ud) noexcept {
  delete[] ud->values;
  delete[] ud->differences;
  free_grid(ud->grid);
  free_cube(ud->cube);
  delete[] ud->xs;
  delete[] ud->ys;
  delete[] ud->dxs;
  delete[] ud->dys;
  ud->values = ud->differences = nullptr;
  ud->grid = nullptr;
  ud->cube = nullptr;
  ud->xs = ud->ys = ud->dxs = ud->dys = nullptr;
}

// Empties ud but keeps its boundary mode.
void reset_keeping_boundary(UserData* ud) {
  const int boundary = ud->boundary;
  release_storage(ud);
  userdata_init(ud);
  ud->boundary = boundary;
}

// Records `status`, reports `message` and returns 0 (should no trap be armed).
int report_failure(int status, const char* message) {
  module().status = status;
  raise_error("%s", message);
  return 0;
}
int out_of_memory() {
  module().status = kUserDataNoMemory;
  report_out_of_memory();
  return 0;
}
int bad_format() { return report_failure(kUserDataBadFormat, "invalid user data file format."); }

// Allocates the value storage (and coordinate arrays) of ud's dimensions; false after
// reporting "out of memory.".
bool allocate(UserData* ud, int dims, bool listed) {
  if (dims == 1) {
    ud->values = alloc_line<UserCell>(ud->nx);
    ud->differences = alloc_line<UserCell>(ud->nx);
  } else if (dims == 2) {
    ud->grid = alloc_grid(ud->nx + 1, ud->ny + 1);
  } else {
    ud->cube = alloc_padded_cube(ud->nx + 1, ud->ny + 1, ud->nz + 1);
  }
  bool ok = ud->values || ud->grid || ud->cube;
  if (ok && listed) {
    ud->xs = alloc_line<double>(ud->nx);
    ud->dxs = alloc_line<double>(ud->nx);
    ok = ud->xs && ud->dxs;
    if (dims == 2) {
      ud->ys = alloc_line<double>(ud->ny);
      ud->dys = alloc_line<double>(ud->ny);
      ok = ok && ud->ys && ud->dys;
    }
  }
  if (!ok) {
    release_storage(ud);
    out_of_memory();
  }
  return ok;
}

// --- axes and padding --------------------------------------------------------------------------

void uniform_axis(UserAxis& a, int n) {
  a.step = (a.max - a.min) / std::max(n - 1, 1);
  a.inv_step = 1 / a.step;
  a.low = a.min - a.step;
  a.high = a.max + a.step;
}

// Spacings of listed coordinates c[1..n] and the padded ends. A single point has no spacing
// of its own: it takes max - min from the header, or 1 when that is not positive.
void listed_axis(UserAxis& a, int n, double* c, double* d) {
  for (int i = 2; i <= n; ++i) d[i] = c[i] - c[i - 1];
  d[1] = n >= 2 ? d[2] : (a.max > a.min ? a.max - a.min : 1.0);
  a.low = a.min - d[1];
  a.high = a.max + d[n];
  c[0] = a.low;
  c[n + 1] = a.high;
  d[0] = d[1];
  d[n + 1] = d[n];
}

// A point count the storage can index with its padding.
bool valid_count(int n) { return n >= 1 && n < INT_MAX - 2; }

namespace {
int clamp_index(int i, int n) { return i < 1 ? 1 : i > n ? n : i; }
}  // namespace

// Fills the padding cells: with boundary 2 each takes the nearest data cell (for faces the
// adjacent one, for edges and corners the mean of equal neighbours), otherwise 0.
void pad(UserData* ud) {
  const bool copy = ud->boundary == 2;
  const int nx = ud->nx, ny = ud->ny, nz = ud->nz;
  if (ud->values) {
    ud->values[0] = copy ? ud->values[1] : UserCell();
    ud->values[nx + 1] = copy ? ud->values[nx] : UserCell();
    for (int i = 0; i <= nx; ++i) ud->differences[i] = ud->values[i + 1] - ud->values[i];
    ud->differences[nx + 1] = UserCell();
  } else if (ud->grid) {
    for (int i = 0; i <= nx + 1; ++i) {
      const bool edge_row = i == 0 || i == nx + 1;
      for (int j = 0; j <= ny + 1; ++j) {
        if (!edge_row && j > 0 && j <= ny) continue;
        ud->grid[i][j] = copy ? ud->grid[clamp_index(i, nx)][clamp_index(j, ny)] : UserCell();
      }
    }
  } else if (ud->cube) {
    for (int i = 0; i <= nx + 1; ++i) {
      for (int j = 0; j <= ny + 1; ++j) {
        const bool edge = i == 0 || i == nx + 1 || j == 0 || j == ny + 1;
        UserCell* line = ud->cube[i][j];
        const UserCell* from = ud->cube[clamp_index(i, nx)][clamp_index(j, ny)];
        for (int k = 0; k <= nz + 1; ++k) {
          if (!edge && k > 0 && k <= nz) continue;
          line[k] = copy ? from[clamp_index(k, nz)] : UserCell();
        }
      }
    }
  }
}

}  // namespace userdata_detail

using namespace userdata_detail;

void userdata_init(UserData* ud) {
  *ud = UserData{};
  ud->boundary = 1;
  ud->z_position = kNotGiven;
  std::fill(std::begin(ud->extra), std::end(ud->extra), kNotGiven);
}

void userdata_free(UserData* ud) {
  release_storage(ud);
  userdata_init(ud);
}

int userdata_status() noexcept { return module().status; }

}  // namespace dibx
