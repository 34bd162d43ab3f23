// The storage of user data objects, shared by the file reader (symbols/userdata_reader.cpp)
// and the builders from samples (symbols/userdata.cpp): the status of the last read or build,
// the padded arrays, their axes and the padding. Internal to those files.
#pragma once

#include <string>

#include "symbols/userdata.h"

namespace dibx::userdata_detail {

// Sets the status userdata_status() reports.
void set_status(int status) noexcept;
// Records `status`, reports `message` and returns 0 (should no trap be armed).
int report_failure(int status, const char* message);
// Records kUserDataNoMemory, reports "out of memory." and returns 0.
int out_of_memory();
// Records kUserDataBadFormat, reports "invalid user data file format." and returns 0.
int bad_format();

// The text buffer file reads reuse.
std::string& read_buffer();
// Frees the arrays of `ud`.
void release_storage(UserData* ud) noexcept;
// Empties `ud` but keeps its boundary mode.
void reset_keeping_boundary(UserData* ud);
// Allocates the value storage (and coordinate arrays) of ud's dimensions; false after
// reporting "out of memory.".
bool allocate(UserData* ud, int dims, bool listed);

// Step and padded bounds of a uniform axis of n points between a.min and a.max.
void uniform_axis(UserAxis& a, int n);
// Spacings of listed coordinates c[1..n] and the padded ends (see userdata_storage.cpp).
void listed_axis(UserAxis& a, int n, double* c, double* d);
// A point count the storage can index with its padding.
bool valid_count(int n);
// Fills the padding cells by the boundary mode.
void pad(UserData* ud);

}  // namespace dibx::userdata_detail
