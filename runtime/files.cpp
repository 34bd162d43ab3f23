#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Calls `try_path` with each candidate path of the data search for `name` until it answers
// true. Returns whether one did.
template <class TryPath>
bool search_data_path(const char* name, TryPath&& try_path) {
  if (try_path(std::string(name))) return true;
  const DataPathState& s = data_path_state();
  if (!s.list) return false;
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

bool FileDescriptor::close() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

int file_exists(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 ? 1 : 0;
}

int move_file(const char* from, const char* to) {
  if (!from || !to) return 1;
  return std::rename(from, to) == 0 ? 0 : 1;
}

bool read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool ok = read_whole_stream(f, out);
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool read_whole_stream(std::FILE* file, std::string& out) {
  out.clear();
  const long start = std::ftell(file);
  if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
    // A hint only: what ftell says of a directory or a device is no size to allocate.
    const long end = std::ftell(file);
    if (end > start && end - start < (1L << 31)) out.reserve(static_cast<std::size_t>(end - start));
    std::fseek(file, start, SEEK_SET);
  }
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.append(chunk, n);
  return !std::ferror(file);
}

bool replace_file_atomically(const std::string& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, ec)) {
    target = std::filesystem::weakly_canonical(target, ec);
    if (ec) return false;
  }
  struct stat st;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  std::string temp = target.string() + ".XXXXXX";
  FileDescriptor fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return false;
  const mode_t mode = existed ? (st.st_mode & 07777) : (0666 & ~current_umask());
  const bool ok = ::fchmod(fd.get(), mode) == 0 && write_all(fd.get(), text) &&
                  ::fsync(fd.get()) == 0 && fd.close() &&
                  std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

char* temp_file_name(char* out, std::size_t size) {
  if (!out || size == 0) return nullptr;
  out[0] = '\0';
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec) dir = "/tmp";
  add_trailing_separator(dir);
  std::string name = dir + "VTTMPXXXXXX";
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

void set_data_path(const char* list) { data_path_state().list = list ? list : ""; }

void reset_data_path() { data_path_state().list.reset(); }

std::FILE* data_fopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  std::FILE* found = nullptr;
  search_data_path(name, [&](const std::string& path) {
    found = std::fopen(path.c_str(), mode);
    return found != nullptr;
  });
  return found;
}

char* data_find(const char* name, char* out, std::size_t size) {
  if (!out || size == 0) return nullptr;
  out[0] = '\0';
  if (!name) return nullptr;
  const bool found = search_data_path(name, [&](const std::string& path) {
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
