#include "fdtd/field_file.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <new>
#include <vector>

#include "runtime/error.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

// Largest n of a plane (2049 points per side, 2^22 cells, 64 MiB of complex samples, held
// twice while the plane is built, and a second of work); larger planes are refused as out of
// memory before anything is allocated.
constexpr double kMaxHalfPoints = 1024;

int invalid_format() {
  raise_error("invalid user data file format.");
  return 0;
}

int no_memory(int report) {
  if (report != 0) report_out_of_memory();
  return 0;
}

// cos(m phi) for m >= 1, sin(-m phi) for m < 0, phi = atan2(y, x), from the unit vector
// (x, y) / r raised to |m| by squaring, so that the axes give exact zeros; 0 at the origin.
double angular(int m, double x, double y) noexcept {
  const double r = std::sqrt(x * x + y * y);
  if (r == 0) return 0;
  std::complex<double> base(x / r, y / r), power(1, 0);
  for (unsigned e = m < 0 ? 0u - static_cast<unsigned>(m) : static_cast<unsigned>(m); e != 0;
       e >>= 1) {
    if ((e & 1u) != 0) power *= base;
    base *= base;
  }
  return m >= 1 ? power.real() : power.imag();
}

}  // namespace

int radial_to_plane(const UserData& line, UserData* plane, int azimuthal_order, int report) {
  if (line.nx < 2) return invalid_format();
  const double r_max = line.x.max;
  double dr = (line.x.max - line.x.min) / (line.nx - 1);
  if (line.nonuniform != 0 && line.xs != nullptr) {  // listed radii: the finest step
    dr = 0;
    for (int i = 2; i <= line.nx; ++i) {
      const double step = line.xs[i] - line.xs[i - 1];
      if (step > 0 && (dr == 0 || step < dr)) dr = step;
    }
  }
  if (!(dr > 0) || !std::isfinite(dr) || !std::isfinite(r_max)) return invalid_format();
  const double half = std::trunc(r_max / dr + 0.5);
  if (!(half >= 1)) return invalid_format();
  if (half > kMaxHalfPoints) return no_memory(report);
  const int n = static_cast<int>(half);
  const int side = 2 * n + 1;
  const double r = n * dr;

  std::vector<UserCell> cells;
  std::vector<const UserCell*> rows;
  try {
    cells.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side + 1));
    rows.resize(static_cast<std::size_t>(side) + 1);
  } catch (const std::bad_alloc&) {
    return no_memory(report);
  }
  const int m = azimuthal_order;
  for (int i = 1; i <= side; ++i) rows[i] = &cells[static_cast<std::size_t>(i - 1) * (side + 1)];
  // f(r) is computed once over the quarter x, y >= 0 and given to the four mirror points.
  const int centre = n + 1;
  for (int a = 0; a <= n; ++a) {
    const double x = a * dr;
    UserCell* right = &cells[static_cast<std::size_t>(centre + a - 1) * (side + 1)];
    UserCell* left = &cells[static_cast<std::size_t>(centre - a - 1) * (side + 1)];
    for (int b = 0; b <= n; ++b) {
      const double y = b * dr;
      const UserCell f = userdata_value1(&line, std::sqrt(x * x + y * y));
      if (m == 0) {
        right[centre + b] = right[centre - b] = left[centre + b] = left[centre - b] = f;
      } else {
        right[centre + b] = f * angular(m, x, y);
        right[centre - b] = f * angular(m, x, -y);
        left[centre + b] = f * angular(m, -x, y);
        left[centre - b] = f * angular(m, -x, -y);
      }
    }
  }
  plane->boundary = line.boundary;
  if (!userdata_from_samples(plane, side, -r, r, side, -r, r, rows.data())) return 0;
  plane->z_dependent = line.z_dependent;
  plane->z_position = line.z_position;
  for (int k = 0; k < 4; ++k) plane->extra[k] = line.extra[k];
  return 1;
}

int read_field_data(const char* path, UserData* data) {
  if (!userdata_read(data, path)) return 0;
  const bool line = data->type < OUTPUT_AMPLITUDE_3D;
  if (line && data->nonuniform == 0 && data->nx >= 2 &&
      !(std::isfinite(data->x.min) && std::isfinite(data->x.max) && data->x.max > data->x.min)) {
    userdata_free(data);
    return invalid_format();
  }
  return 1;
}

int read_field_file(const char* name, UserData* data, int azimuthal_order, int report) {
  const char* path = expand_symbol_ref(name != nullptr ? name : "", nullptr);
  UserData line;
  userdata_init(&line);
  line.boundary = data->boundary;
  struct Release {
    UserData* ud;
    ~Release() { userdata_free(ud); }
  } release{&line};
  if (!read_field_data(path, &line)) return 0;
  if (line.type >= OUTPUT_AMPLITUDE_3D) {
    *data = line;  // hand the storage over
    userdata_init(&line);
    return 1;
  }
  const int ok = radial_to_plane(line, data, azimuthal_order, report);
  if (!ok) userdata_free(data);
  return ok;
}

}  // namespace dibx
