// User data files: a complex quantity sampled on a one-, two- or three-dimensional grid,
// uniform (ends and point count in the header) or with listed coordinates, read from a text
// file or built from samples in memory, and interpolated linearly. The data is padded with
// one cell beyond each end so that values fade to zero (boundary 1) or hold the edge value
// (boundary 2) over one grid step outside the data.
//
// File layout: comment lines starting with "/" (a first one starting with "/r" and not
// containing "a,b" marks listed coordinates); the header "n min max field4 KEYWORD [extra...]"
// where field4 is "Z_DEPENDENT" or a z position; for the _3D keywords a line "ny ymin ymax"
// and, when z-dependent, "nz zmin zmax"; then the numbers, separated by any white space.
#pragma once

#include <complex>
#include <cstdint>

#include "symbols/codes.h"

namespace dibx {

// A data object's type is its format keyword's output-format code (symbols/codes.h):
// OUTPUT_AMPLITUDE .. OUTPUT_AMP_PHASE (one dimension or two), OUTPUT_AMPLITUDE_3D ..
// OUTPUT_AMP_PHASE_3D (three).

// Results of the last read or build (userdata_status()).
enum UserDataStatus : int {
  kUserDataOk = 0,
  kUserDataNoMemory = 1,
  kUserDataCannotOpen = 2,
  kUserDataBadFormat = 3,
};

struct UserAxis {
  double min, max;        // from the header
  double step, inv_step;  // uniform axes
  double low, high;       // padded bounds used by the interpolator
};

using UserCell = std::complex<double>;  // real part, then imaginary part

// One loaded file. Owns its storage; release it with userdata_free.
struct UserData {
  std::int32_t type;  // output-format code, 0 when unknown
  int z_dependent;    // header field 4 was "Z_DEPENDENT"
  int nx, ny, nz;     // point counts
  int nonuniform;     // coordinates listed in the file
  int boundary;       // 1 pads with zeros (default), 2 with the edge values
  UserAxis x, y, z;
  double z_position;      // header field 4 as a number (0.0 when z-dependent)
  double extra[4];        // optional header fields 6..9; -1e30 when absent
  UserCell* values;       // one dimension: [0..nx+1]
  UserCell* differences;  // one dimension: values[i+1] - values[i]
  UserCell** grid;        // two dimensions: rows [0..nx+1] of [0..ny+1], cells in one block
  UserCell*** cube;       // three dimensions: [0..nx+1][0..ny+1][0..nz+1] (alloc_cube)
  double* xs;             // listed coordinates [0..nx+1] (0 and nx+1: padded bounds)
  double* ys;             // [0..ny+1]
  double* dxs;            // dxs[i] = xs[i] - xs[i-1]
  double* dys;
};

// Empty: counts and flags 0, boundary 1, no storage, z_position and extra -1e30.
void userdata_init(UserData* ud);
// Releases all storage and resets the object as userdata_init does.
void userdata_free(UserData* ud);

// Reads file `name` (found as data_fopen finds it) into ud, keeping its boundary mode; 1 on
// success. Failures set userdata_status() and report "can't open user data file %s.", "can't
// read user data file %s: <reason>." (not a regular file, larger than kUserDataFileCap or a
// read error; status kUserDataCannotOpen), "invalid input
// file format." (unknown keyword), "invalid user data file format." (no reader for the type,
// or counts the file cannot hold), "out of memory."; a non-zero dummy first y value of a
// listed two-dimensional file reports "Input file should have a dummy first Y valuea as 0.0"
// and reading goes on. Numbers missing at the end of a short file read as 0.
int userdata_read(UserData* ud, const char* name);
// The status of the last read or build (UserDataStatus).
int userdata_status() noexcept;

// Where a coordinate falls on an axis of the padded data: the cell [i, i + 1] and the
// fraction f within it, as the interpolators below use them. A caller that interpolates many
// points on a grid can locate each row and column once and weigh the four cells itself
// (grid[i][j] (1 - fx)(1 - fy) + ...) to get exactly the interpolators' values.
struct UserLocus {
  int i;
  double f;
};
// axis 0 is x, 1 is y, 2 is z. ud must have data.
UserLocus userdata_locate(const UserData* ud, int axis, double coordinate);

// Linear interpolation in one, two or three dimensions; 0 without data of that dimension.
UserCell userdata_value1(const UserData* ud, double x);
UserCell userdata_value2(const UserData* ud, double x, double y);
UserCell userdata_value3(const UserData* ud, double x, double y, double z);

// Reads `name` ("$sym" names the file held by symbol sym of the current design) and returns
// its value at the coordinates; 0 when the file cannot be read. A file with another number of
// dimensions than ndim is reported ("userdata function expecting 1 coordinate for file=%s",
// "... 2 coordinates ...", "... 3 coordinates ...") and interpolated anyway. The file is read
// on every call.
UserCell userdata_eval(const char* name, double x, double y, double z, int ndim);

// Build ud from samples in memory (1-based: samples[1..n] per axis, x outermost) on uniform
// axes from min to max, padded with ud's boundary mode. 1 on success; a count below 1
// reports "invalid user data file format.", a failed allocation "out of memory.".
int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, const double* samples);
int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, const UserCell* samples);
int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, const double* const* samples);
int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, const UserCell* const* samples);
int userdata_from_samples(UserData* ud, int nx, double xmin, double xmax, int ny, double ymin,
                          double ymax, int nz, double zmin, double zmax,
                          const double* const* const* samples);

// The same on listed coordinates x[1..nx] (and y[1..ny]), which must be finite and increase
// strictly; other positions report "invalid user data file format.".
int userdata_from_listed_samples(UserData* ud, int nx, const double* x, const UserCell* samples);
int userdata_from_listed_samples(UserData* ud, int nx, const double* x, int ny, const double* y,
                                 const UserCell* const* samples);

}  // namespace dibx
