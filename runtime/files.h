// Files: existence, moving, whole-file reading and atomic replacement, temporary files and
// the data search path through which design and user data files are opened.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace dibx {

// Owns a POSIX file descriptor (negative: none) and closes it on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const noexcept { return fd_; }
  // Closes now; false when close reports an error.
  bool close() noexcept;

 private:
  int fd_;
};

// 1 when `path` names an existing file or directory, else 0.
int file_exists(const char* path);

// Renames `from` to `to`, replacing an existing `to`. Answers 0 on success and 1 on failure
// (also across file systems, where a rename is not possible).
int move_file(const char* from, const char* to);

// Reads the whole file into `out`. False when it cannot be opened or read (`out` is then
// empty).
bool read_whole_file(const std::string& path, std::string& out);
// Reads what is left of an open stream into `out` (replacing its contents); the stream stays
// open. False on a read error (`out` then holds what was read before it). May throw
// std::bad_alloc.
bool read_whole_stream(std::FILE* file, std::string& out);

// Replaces `path` with `text` atomically: writes a temporary file beside it, flushes it to
// disk and renames it over `path`, so readers see the old or the new file, never a mix. A
// symbolic link is followed and its target replaced. An existing file keeps its permission
// bits; a new file gets 0666 less the umask. False on failure (`path` is then unchanged).
bool replace_file_atomically(const std::string& path, std::string_view text);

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
// entries skipped); the first stream that opens is returned, or null.
std::FILE* data_fopen(const char* name, const char* mode);

// The same search by existence: copies the first path that exists into `out` of `size` bytes
// and returns `out`; when none is found (or none fits) sets `out` to "" and returns null.
char* data_find(const char* name, char* out, std::size_t size);

// 1 when data_find finds `name`, else 0.
int data_file_exists(const char* name);

}  // namespace dibx
