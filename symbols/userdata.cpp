#include "symbols/userdata.h"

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
namespace {

constexpr int kCommentChunk = 79;  // characters per line read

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

int clamp_index(int i, int n) { return i < 1 ? 1 : i > n ? n : i; }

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

// --- interpolation -----------------------------------------------------------------------------

using Locus = UserLocus;

// The cell [i, i+1] of x on an axis of n points and the fraction within it.
Locus locate(const UserAxis& a, int n, const double* c, const double* d, double x) {
  if (x <= a.low) return {0, 0.0};
  if (x >= a.high) return {n, 1.0};
  if (!c) {
    const double t = (x - a.low) * a.inv_step;
    const int i = trunc_int(t);
    if (i > n) return {n, 1.0};
    if (i < 0) return {0, 0.0};
    return {i, t - i};
  }
  int lo = 0, hi = n;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (c[mid] > x) {
      hi = mid - 1;
    } else if (x < c[mid + 1]) {
      return {mid, (x - c[mid]) / d[mid + 1]};
    } else {
      lo = mid + 1;
    }
  }
  return x < c[0] ? Locus{0, 0.0} : Locus{n, 1.0};
}

UserCell bilinear(UserCell* const* a, Locus x, Locus y) {
  return (1 - x.f) * ((1 - y.f) * a[x.i][y.i] + y.f * a[x.i][y.i + 1]) +
         x.f * ((1 - y.f) * a[x.i + 1][y.i] + y.f * a[x.i + 1][y.i + 1]);
}

// --- reading -----------------------------------------------------------------------------------

// Reads numbers, integers and words from text as the C scanf conversions do, without
// depending on the locale. After a failed conversion every later one fails too (a stream
// stuck at text it cannot convert) and numbers read as 0.
class Scanner {
 public:
  Scanner(const char* first, const char* last) : p_(first), end_(last) {}

  bool number(double& out) {
    if (!skip_space()) return false;
    const char* next = scan_number(p_, end_, out);
    if (next == p_) return stop();
    p_ = next;
    return true;
  }

  bool integer(int& out) {
    if (!skip_space()) return false;
    const char* q = p_;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    long long v = 0;
    const char* digits = q;
    for (; q < end_ && *q >= '0' && *q <= '9'; ++q) v = std::min(v * 10 + (*q - '0'), 1LL << 40);
    if (q == digits) return stop();
    p_ = q;
    v = negative ? -v : v;
    out = static_cast<int>(std::clamp<long long>(v, -2147483647 - 1, 2147483647));
    return true;
  }

  std::string_view word() {
    if (!skip_space()) return {};
    const char* start = p_;
    while (p_ < end_ && !is_c_space(*p_)) ++p_;
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  const char* position() const { return p_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  bool skip_space() {
    if (failed_) return false;
    while (p_ < end_ && is_c_space(*p_)) ++p_;
    return p_ < end_ || stop();
  }
  bool stop() {
    failed_ = true;
    return false;
  }
  const char* p_;
  const char* end_;
  bool failed_ = false;
};

// The next line as read 80 characters at a time: at most 79 characters, through the line end.
std::string_view next_chunk(const char*& p, const char* end) {
  const char* start = p;
  while (p < end && p - start < kCommentChunk) {
    if (*p++ == '\n') break;
  }
  return {start, static_cast<std::size_t>(p - start)};
}

int keyword_type(std::string_view keyword) {
  double v = 0.0;
  if (!keyword.starts_with("OUTPUT_") || !predef_find(keyword, v)) return 0;
  const int type = static_cast<int>(v);
  return type >= OUTPUT_AMPLITUDE && type <= OUTPUT_AMP_PHASE_3D ? type : 0;
}

int numbers_per_point(int type) { return (type - 1) % 5 >= 3 ? 2 : 1; }

UserCell read_point(Scanner& s, int type) {
  double a = 0.0, b = 0.0;
  s.number(a);
  switch ((type - 1) % 5) {
    case 2:
      return {0.0, a};
    case 3:
      s.number(b);
      return {a, b};
    case 4:
      s.number(b);
      return {a * std::cos(b * kDegree), a * std::sin(b * kDegree)};
    default:
      return {a, 0.0};
  }
}

// True when `numbers` white-space separated numbers can fit in what is left of the file.
bool file_can_hold(const Scanner& s, double numbers) {
  return numbers <= (static_cast<double>(s.remaining()) + 1) / 2;
}

void parse_header(UserData* ud, std::string_view line) {
  Scanner s(line.data(), line.data() + line.size());
  int n = 0;
  double lo = 0.0, hi = 0.0;
  std::string_view field4, keyword;
  if (s.integer(n) && s.number(lo) && s.number(hi) && !(field4 = s.word()).empty() &&
      !(keyword = s.word()).empty()) {
    for (double& extra : ud->extra) {
      if (!s.number(extra)) break;
    }
  }
  ud->nx = n;
  ud->x.min = lo;
  ud->x.max = hi;
  if (field4 == "Z_DEPENDENT") {
    ud->z_dependent = 1;
    ud->z_position = 0.0;
  } else {
    double z = 0.0;
    Scanner(field4.data(), field4.data() + field4.size()).number(z);
    ud->z_position = z;
  }
  ud->type = keyword_type(keyword);
  if (ud->type == 0) {
    module().status = kUserDataBadFormat;
    raise_error("invalid input file format.");
  }
}

// The line "n min max" of the y or z axis (the counts are checked by the readers).
void read_axis_line(Scanner& s, int& n, UserAxis& a) {
  s.integer(n);
  s.number(a.min);
  s.number(a.max);
}

int read_1d(UserData* ud, Scanner& s) {
  const bool listed = ud->nonuniform != 0;
  const int per = numbers_per_point(ud->type) + (listed ? 1 : 0);
  if (!valid_count(ud->nx) || !file_can_hold(s, double(ud->nx) * per)) return bad_format();
  if (!allocate(ud, 1, listed)) return 0;
  for (int i = 1; i <= ud->nx; ++i) {
    if (listed) s.number(ud->xs[i]);
    ud->values[i] = read_point(s, ud->type);
  }
  if (listed) {
    listed_axis(ud->x, ud->nx, ud->xs, ud->dxs);
  } else {
    uniform_axis(ud->x, ud->nx);
  }
  return 1;
}

int read_2d(UserData* ud, Scanner& s) {
  const bool listed = ud->nonuniform != 0;
  const double per = numbers_per_point(ud->type);
  const double numbers =
      listed ? 1.0 + ud->ny + ud->nx * (1.0 + ud->ny * per) : double(ud->nx) * ud->ny * per;
  if (!valid_count(ud->nx) || !valid_count(ud->ny) || !file_can_hold(s, numbers))
    return bad_format();
  if (!allocate(ud, 2, listed)) return 0;
  if (listed) {
    double dummy = 0.0;
    s.number(dummy);
    if (dummy != 0.0) raise_error("Input file should have a dummy first Y valuea as 0.0");
    for (int j = 1; j <= ud->ny; ++j) s.number(ud->ys[j]);
  }
  for (int i = 1; i <= ud->nx; ++i) {
    if (listed) s.number(ud->xs[i]);
    UserCell* row = ud->grid[i];
    for (int j = 1; j <= ud->ny; ++j) row[j] = read_point(s, ud->type);
  }
  if (listed) {
    listed_axis(ud->x, ud->nx, ud->xs, ud->dxs);
    listed_axis(ud->y, ud->ny, ud->ys, ud->dys);
  } else {
    uniform_axis(ud->x, ud->nx);
    uniform_axis(ud->y, ud->ny);
  }
  return 1;
}

int read_3d(UserData* ud, Scanner& s) {
  const double numbers = double(ud->nx) * ud->ny * ud->nz * numbers_per_point(ud->type);
  if (!valid_count(ud->nx) || !valid_count(ud->ny) || !valid_count(ud->nz) ||
      !file_can_hold(s, numbers))
    return bad_format();
  if (!allocate(ud, 3, false)) return 0;
  for (int k = 1; k <= ud->nz; ++k) {
    for (int i = 1; i <= ud->nx; ++i) {
      for (int j = 1; j <= ud->ny; ++j) ud->cube[i][j][k] = read_point(s, ud->type);
    }
  }
  uniform_axis(ud->x, ud->nx);
  uniform_axis(ud->y, ud->ny);
  uniform_axis(ud->z, ud->nz);
  return 1;
}

int read_text(UserData* ud, const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::string_view line = next_chunk(p, end);
  for (bool first = true; !line.empty() && line[0] == '/'; first = false) {
    if (first && line.starts_with("/r") && line.find("a,b") == std::string_view::npos)
      ud->nonuniform = 1;
    line = next_chunk(p, end);
  }
  parse_header(ud, line);
  Scanner s(p, end);
  if (ud->type >= OUTPUT_AMPLITUDE_3D) {
    read_axis_line(s, ud->ny, ud->y);
    if (ud->z_dependent) read_axis_line(s, ud->nz, ud->z);
  }
  int ok = 0;
  if (ud->type < OUTPUT_AMPLITUDE_3D) {
    ok = ud->type >= OUTPUT_AMPLITUDE ? read_1d(ud, s) : bad_format();
  } else {
    ok = ud->z_dependent ? read_3d(ud, s) : read_2d(ud, s);
  }
  if (!ok) return 0;
  pad(ud);
  module().status = kUserDataOk;
  return 1;
}

// A padded object of the given dimensions on uniform axes, ready for its samples.
bool prepare_samples(UserData* ud, int type, int dims, int nx, double xmin, double xmax, int ny,
                     double ymin, double ymax, int nz, double zmin, double zmax) {
  reset_keeping_boundary(ud);
  if (!valid_count(nx) || (dims >= 2 && !valid_count(ny)) || (dims == 3 && !valid_count(nz)))
    return bad_format();
  ud->type = type;
  ud->z_dependent = dims == 3;
  ud->nx = nx;
  ud->ny = dims >= 2 ? ny : 0;
  ud->nz = dims == 3 ? nz : 0;
  ud->x.min = xmin;
  ud->x.max = xmax;
  ud->y.min = ymin;
  ud->y.max = ymax;
  ud->z.min = zmin;
  ud->z.max = zmax;
  if (!allocate(ud, dims, false)) return false;
  uniform_axis(ud->x, nx);
  if (dims >= 2) uniform_axis(ud->y, ny);
  if (dims == 3) uniform_axis(ud->z, nz);
  return true;
}

int finish_samples(UserData* ud) {
  pad(ud);
  module().status = kUserDataOk;
  return 1;
}

template <class Sample>
int samples_1d(UserData* ud, int type, int nx, double xmin, double xmax, const Sample* samples) {
  if (!prepare_samples(ud, type, 1, nx, xmin, xmax, 0, 0, 0, 0, 0, 0)) return 0;
  for (int i = 1; i <= nx; ++i) ud->values[i] = samples[i];
  return finish_samples(ud);
}

template <class Sample>
int samples_2d(UserData* ud, int type, int nx, double xmin, double xmax, int ny, double ymin,
               double ymax, const Sample* const* samples) {
  if (!prepare_samples(ud, type, 2, nx, xmin, xmax, ny, ymin, ymax, 0, 0, 0)) return 0;
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) ud->grid[i][j] = samples[i][j];
  }
  return finish_samples(ud);
}

// Fills one listed axis from positions p[1..n], which must increase strictly.
bool listed_positions(UserAxis& a, int n, const double* p, double* c, double* d) {
  for (int i = 1; i <= n; ++i) {
    if (!std::isfinite(p[i]) || (i > 1 && !(p[i] > p[i - 1]))) return false;
    c[i] = p[i];
  }
  a.min = p[1];
  a.max = p[n];
  listed_axis(a, n, c, d);
  return true;
}

struct UserDataOwner {
  UserData ud;
  UserDataOwner() { userdata_init(&ud); }
  ~UserDataOwner() { userdata_free(&ud); }
};

}  // namespace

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

int userdata_read(UserData* ud, const char* name) {
  reset_keeping_boundary(ud);
  std::string& text = read_buffer();
  InputStatus input;
  try {
    input = data_read(name, kUserDataFileCap, text);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
  if (!input.ok()) {
    module().status = kUserDataCannotOpen;
    if (input.kind == InputStatus::kCannotOpen)
      raise_error("can't open user data file %s.", name ? name : "");
    else
      raise_error("can't read user data file %s: %s.", name, input.reason().c_str());
    return 0;
  }
  return read_text(ud, text);
}

UserLocus userdata_locate(const UserData* ud, int axis, double coordinate) {
  if (axis == 0) return locate(ud->x, ud->nx, ud->xs, ud->dxs, coordinate);
  if (axis == 1) return locate(ud->y, ud->ny, ud->ys, ud->dys, coordinate);
  return locate(ud->z, ud->nz, nullptr, nullptr, coordinate);
}

UserCell userdata_value1(const UserData* ud, double x) {
  if (!ud || !ud->values) return {};
  const Locus l = locate(ud->x, ud->nx, ud->xs, ud->dxs, x);
  return ud->values[l.i] + ud->differences[l.i] * l.f;
}

UserCell userdata_value2(const UserData* ud, double x, double y) {
  if (!ud || !ud->grid) return {};
  return bilinear(ud->grid, locate(ud->x, ud->nx, ud->xs, ud->dxs, x),
                  locate(ud->y, ud->ny, ud->ys, ud->dys, y));
}

UserCell userdata_value3(const UserData* ud, double x, double y, double z) {
  if (!ud || !ud->cube) return {};
  const Locus lx = locate(ud->x, ud->nx, nullptr, nullptr, x);
  const Locus ly = locate(ud->y, ud->ny, nullptr, nullptr, y);
  const Locus lz = locate(ud->z, ud->nz, nullptr, nullptr, z);
  const auto plane = [&](int k) {
    const auto at = [&](int i, int j) { return ud->cube[i][j][k]; };
    return (1 - lx.f) * ((1 - ly.f) * at(lx.i, ly.i) + ly.f * at(lx.i, ly.i + 1)) +
           lx.f * ((1 - ly.f) * at(lx.i + 1, ly.i) + ly.f * at(lx.i + 1, ly.i + 1));
  };
  return (1 - lz.f) * plane(lz.i) + lz.f * plane(lz.i + 1);
}

UserCell userdata_eval(const char* name, double x, double y, double z, int ndim) {
  if (!name) name = "";
  UserDataOwner owner;
  UserData* ud = &owner.ud;
  if (!userdata_read(ud, expand_symbol_ref(name, nullptr))) return {};
  if (ud->type < OUTPUT_AMPLITUDE_3D) {
    if (ndim != 1) raise_error("userdata function expecting 1 coordinate for file=%s", name);
    return userdata_value1(ud, x);
  }
  if (!ud->z_dependent) {
    if (ndim != 2) raise_error("userdata function expecting 2 coordinates for file=%s", name);
    return userdata_value2(ud, x, y);
  }
  if (ndim != 3) raise_error("userdata function expecting 3 coordinates for file=%s", name);
  return userdata_value3(ud, x, y, z);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, const double* samples) {
  return samples_1d(ud, OUTPUT_REAL, nx, xmin, xmax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, const UserCell* samples) {
  return samples_1d(ud, OUTPUT_REAL_IMAG, nx, xmin, xmax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, const double* const* samples) {
  return samples_2d(ud, OUTPUT_REAL_3D, nx, xmin, xmax, ny, ymin, ymax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, const UserCell* const* samples) {
  return samples_2d(ud, OUTPUT_REAL_IMAG_3D, nx, xmin, xmax, ny, ymin, ymax, samples);
}

int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, int nz, double zmin, double zmax,
                          const double* const* const* samples) {
  if (!prepare_samples(ud, OUTPUT_REAL_3D, 3, nx, xmin, xmax, ny, ymin, ymax, nz, zmin, zmax))
    return 0;
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      for (int k = 1; k <= nz; ++k) ud->cube[i][j][k] = samples[i][j][k];
    }
  }
  return finish_samples(ud);
}

int userdata_from_listed_samples(UserData* ud, int nx, const double* x, const UserCell* samples) {
  reset_keeping_boundary(ud);
  if (!valid_count(nx)) return bad_format();
  ud->type = OUTPUT_REAL_IMAG;
  ud->nx = nx;
  ud->nonuniform = 1;
  if (!allocate(ud, 1, true)) return 0;
  if (!listed_positions(ud->x, nx, x, ud->xs, ud->dxs)) {
    reset_keeping_boundary(ud);
    return bad_format();
  }
  for (int i = 1; i <= nx; ++i) ud->values[i] = samples[i];
  return finish_samples(ud);
}

int userdata_from_listed_samples(UserData* ud, int nx, const double* x, int ny, const double* y,
                                 const UserCell* const* samples) {
  reset_keeping_boundary(ud);
  if (!valid_count(nx) || !valid_count(ny)) return bad_format();
  ud->type = OUTPUT_REAL_IMAG_3D;
  ud->nx = nx;
  ud->ny = ny;
  ud->nonuniform = 1;
  if (!allocate(ud, 2, true)) return 0;
  if (!listed_positions(ud->x, nx, x, ud->xs, ud->dxs) ||
      !listed_positions(ud->y, ny, y, ud->ys, ud->dys)) {
    reset_keeping_boundary(ud);
    return bad_format();
  }
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) ud->grid[i][j] = samples[i][j];
  }
  return finish_samples(ud);
}

}  // namespace dibx
