// Overlap test fields: the mode an overlap time monitor projects the simulated field onto,
// read from mode files or handed over by a solver (TimeMonitorSet::set_shared_test_field).
//
// Mode data is user data (symbols/userdata.h) of complex samples along a line (two
// dimensions) or over a plane (three dimensions), with the mode's effective index in its first
// extra header number (below -9e29 when the file has none).
#pragma once

#include <cstdint>

#include "symbols/userdata.h"

namespace dibx {

struct TestFieldInfo {
  UserData* field;            // the field used for single-field overlaps: one of the four below
  UserData* ex;               // Ex' (three dimensions)
  UserData* ey;               // Ey'; in two dimensions the major field (Ey' TE, Hy' TM)
  UserData* hx;               // Hx'; in two dimensions the companion field (Hx' TE, Ex' TM)
  UserData* hy;               // Hy' (three dimensions)
  std::int32_t polarization;  // 0 TE, other values TM
  double neff;
};

// Releases the mode data of `info` (each distinct object once) and `info` itself, which must
// come from new. Null is ignored.
void free_test_field(TestFieldInfo* info) noexcept;

// Fills an empty test field for a monitor. With the symbol fdtd_monitorfile_logic (default 1)
// non-zero, a non-empty monitor_file or monitor_file_minor is the error "The monitor_file
// method is no longer supported.\nPlease use the overlap data option in the time monitor
// dialog."; otherwise SetTestFieldInfoNew runs with the four component files. With the symbol
// 0, SetTestFieldInfo runs with all six names. Returns 1, or 0 after a reported error.
int build_test_field(TestFieldInfo* info, int dimension, int polarization, const char* monitor_file,
                     const char* monitor_file_minor, const char* monitor_file_ex,
                     const char* monitor_file_ey, const char* monitor_file_hx,
                     const char* monitor_file_hy);

// The current file method. Two dimensions read line data (TE: Ey' file required, Hx' defaults
// to its companion; TM: Hy' required into `ey`, Ex' defaulting to its companion into `hx`);
// three dimensions read planes (Ex' or Ey' required, Hx' defaults to the companion of Ey', Hy'
// to that of Ex'; `field` is Ex' (TE) or Ey' (TM), else the other). A two-dimensional plane
// field has neff 1.0; otherwise the file's effective index is required ("mode file has no
// Neff"). Names are expanded ("$sym"). Returns 1, or 0 after a reported error.
int SetTestFieldInfoNew(TestFieldInfo* info, int dimension, int polarization, const char* ex_file,
                        const char* ey_file, const char* hx_file, const char* hy_file);

// The older method (fdtd_monitorfile_logic 0): `file` serves as the major name in two
// dimensions; in three, Ex' defaults to `file` and Ey' to `file_minor` for TE (the other way
// round for TM), and `field` is Ex' (TE) or Ey' (TM) without fallback. Without a field nothing
// more happens (neff 0); a missing effective index is "mode file %s has no Neff".
int SetTestFieldInfo(TestFieldInfo* info, int dimension, int polarization, const char* file,
                     const char* file_minor, const char* ex_file, const char* ey_file,
                     const char* hx_file, const char* hy_file);

// The magnetic companion of mode file `name` (expanded): ".m00" and what follows becomes
// ".mh0", or ".me0" when no such file exists; otherwise the first of ".n00", ".mh0", ".nh0"
// becomes ".nh0", ".m00", ".n00". Empty when no pattern matches or the resulting file does not
// exist (looked up on the data search path). out holds 256 characters; returns out.
char* companion_mode_file(const char* name, char* out);

}  // namespace dibx
