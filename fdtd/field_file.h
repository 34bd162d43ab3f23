// Field files: mode and launch profiles read through the user data reader, with radial line
// profiles turned into planes.
#pragma once

#include "symbols/userdata.h"

namespace dibx {

// Reads field file `name` ("$sym" names the file held by string symbol sym) into `data`, which
// must be empty (userdata_init). Plane data (type 6 or more) is kept as read. Line data is a
// radial profile f(r) over 0..R_max with step dr (listed radii: their finest step) and becomes
// a square plane of 2n + 1 points per side from -n dr to n dr, n = trunc(R_max / dr + 0.5),
// holding f(sqrt(x^2 + y^2)) times cos(m phi) (m >= 1) or sin(-m phi) (m < 0), phi =
// atan2(y, x), with 0 at the origin when m is not 0. The plane keeps the file's header numbers
// (z position and extra fields).
//
// Returns 1 on success, 0 on failure with `data` empty. Failures: those of the user data
// reader; a profile with fewer than two points or a step that is not positive and finite,
// "invalid user data file format."; a plane of more than 2049 points per side or one that
// cannot be allocated, "out of memory." (reported only when `report` is non-zero). Sizes are
// checked before any allocation.
int read_field_file(const char* name, UserData* data, int azimuthal_order, int report);

// Reads a field or mode file as it is stored (a line stays a line) with userdata_read; the
// one check every reader of such files makes: a uniform line of two or more points must
// span a positive, finite range, else "invalid user data file format." (data then empty).
// 1 on success, 0 after a reported failure.
int read_field_data(const char* path, UserData* data);

// Turns the radial line profile in `line` into the plane described above (into `plane`, which
// must be empty); the same checks and results as read_field_file.
int radial_to_plane(const UserData& line, UserData* plane, int azimuthal_order, int report);

}  // namespace dibx
