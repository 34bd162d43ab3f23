/*
 * Creates, tests and renames files, and looks data files up by name. The lookups share one search,
 * which offers the name as given and then a path in each listed directory to a callback. A true
 * answer ends the search, so each lookup decides what counts as found. The directory list is
 * process-wide and has no lock: set it before the lookups that need it, not while another thread
 * searches.
 */
#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>

#include "runtime/paths.h"
#include "runtime/text.h"

namespace dibx {
namespace {

struct DataPathState {
  std::optional<std::string> list;  // no value: no search path object yet
};

DataPathState& data_path_state() {
  static DataPathState s;
  return s;
}

// Calls `try_path` with each candidate path of the data search for `name` until it answers
// true. Returns whether one did.
template <class TryPath>
bool search_data_path(const char* name, TryPath&& try_path) {
  if (try_path(std::string(name))) return true;
  const DataPathState& s = data_path_state();
  if (!s.list) return false;
  // A view into the stored list, so try_path must not change that list. For the list "a;;b" and
  // the name "f" the candidates are "f", "a/f" and "b/f".
  std::string_view rest = *s.list;
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    const std::string_view dir = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (dir.empty()) continue;
    std::string path(dir);
    add_trailing_separator(path);
    path += name;
    if (try_path(path)) return true;
  }
  return false;
}

}  // namespace

int file_exists(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 ? 1 : 0;
}

int move_file(const char* from, const char* to) {
  if (!from || !to) return 1;
  return std::rename(from, to) == 0 ? 0 : 1;
}

char* temp_file_name(char* out, std::size_t size) {
  if (!out || size == 0) return nullptr;
  out[0] = '\0';
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec) dir = "/tmp";
  add_trailing_separator(dir);
  std::string name = dir + "VTTMPXXXXXX";
  // mkstemp writes the chosen characters into name itself. The descriptor closes on return, but
  // the file stays to hold the name.
  FileDescriptor fd(::mkstemp(name.data()));
  if (fd.get() < 0) {
    name = dir + "VTPID" + std::to_string(static_cast<long>(::getpid()));
    FileDescriptor again(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (again.get() < 0) return nullptr;
  }
  if (!copy_bounded(out, size, name)) {
    ::unlink(name.c_str());
    out[0] = '\0';
    return nullptr;
  }
  return out;
}

// Null stores an empty list, not the unset state; either way the search tries just the name as
// given.
void set_data_path(const char* list) { data_path_state().list = list ? list : ""; }

void reset_data_path() { data_path_state().list.reset(); }

std::FILE* data_fopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  std::FILE* found = nullptr;
  // "r+" also writes, so it takes the fopen branch: open_input opens for reading only.
  const bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
  search_data_path(name, [&](const std::string& path) {
    if (!reading) {
      found = std::fopen(path.c_str(), mode);
      return found != nullptr;
    }
    FileDescriptor fd;
    if (!open_input(path.c_str(), SIZE_MAX, fd).ok()) return false;
    found = ::fdopen(fd.get(), mode);
    // From here the stream owns the descriptor and fclose closes it; when fdopen fails, fd still
    // owns it and closes it.
    if (found) fd.release();
    return found != nullptr;
  });
  return found;
}

InputStatus data_read(const char* name, std::size_t cap, std::string& out) {
  out.clear();
  if (!name) return {InputStatus::kCannotOpen, ENOENT};
  InputStatus result;
  bool first = true;
  search_data_path(name, [&](const std::string& path) {
    const InputStatus status = read_input_file(path.c_str(), cap, out);
    // What cannot be opened lets the search go on (reporting the name as given when nothing
    // opens); a candidate that opens decides, refused or not.
    if (first || status.kind != InputStatus::kCannotOpen) result = status;
    first = false;
    return status.kind != InputStatus::kCannotOpen;
  });
  return result;
}

char* data_find(const char* name, char* out, std::size_t size) {
  if (!out || size == 0) return nullptr;
  out[0] = '\0';
  if (!name) return nullptr;
  const bool found = search_data_path(name, [&](const std::string& path) {
    // A path that exists but does not fit is passed over, so a shorter one from a later directory
    // can still be found.
    return file_exists(path.c_str()) && copy_bounded(out, size, path);
  });
  if (!found) {
    out[0] = '\0';
    return nullptr;
  }
  return out;
}

int data_file_exists(const char* name) {
  char path[4096];
  return data_find(name, path, sizeof path) ? 1 : 0;
}

}  // namespace dibx
