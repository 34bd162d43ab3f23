// Files: existence, moving, temporary files and the data search path through which design
// and user data files are opened (reading and atomic replacement are in file_io.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/file_io.h"

namespace dibx {

// 1 when `path` names an existing file or directory, else 0.
int file_exists(const char* path);

// Renames `from` to `to`, replacing an existing `to`. Answers 0 on success and 1 on failure
// (also across file systems, where a rename is not possible).
int move_file(const char* from, const char* to);

// Creates a new empty file with a unique name in the temporary directory ($TMPDIR, else
// /tmp), named "VTTMP" and six random characters, and writes its path into `out` of `size`
// bytes. Creating the file itself means no other process can take the name before the caller
// opens it. When that fails, the name "<tmpdir>/VTPID<process id>" is created instead (only if
// no such file exists). Returns `out`, or null with `out` empty when no file could be created
// or the path does not fit `size` (the file is then removed again).
char* temp_file_name(char* out, std::size_t size);

// Sets the data search path: directories separated by ";" (a copy is kept; null clears it).
void set_data_path(const char* list);
// Forgets the data search path, as if it had never been set; for tests.
void reset_data_path();

// Opens a data file (design, user data, mode and field files) by name. Without a search path
// this is plain fopen. With one, `name` is tried as given first (relative names from the
// current directory), then "<dir>/<name>" for each directory of the list in order (empty
// entries skipped); the first stream that opens is returned, or null. In a reading mode only
// regular files open (see open_input): a FIFO or a device is never waited on.
std::FILE* data_fopen(const char* name, const char* mode);

// Reads the data file `name`, searched as data_fopen does, into `out` (see read_input_file).
// The first candidate that opens decides: one that is not a regular file or is larger than
// `cap` is refused, not passed over. When none opens, the status is that of `name` as given.
InputStatus data_read(const char* name, std::size_t cap, std::string& out);

// The same search by existence: copies the first path that exists into `out` of `size` bytes
// and returns `out`; when none is found (or none fits) sets `out` to "" and returns null.
char* data_find(const char* name, char* out, std::size_t size);

// 1 when data_find finds `name`, else 0.
int data_file_exists(const char* name);

}  // namespace dibx
