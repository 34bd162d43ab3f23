#include "runtime/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "runtime/text.h"

namespace dibx {
namespace {

// Writes all of `text`; false with errno set on failure.
bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The check character of a temporary's name: FNV-1a over the stem, the dot and the five
// random characters.
char check_character(std::string_view stem, std::string_view random) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto add = [&hash](char c) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  };
  for (const char c : stem) add(c);
  add('.');
  for (const char c : random) add(c);
  return kNameChars[hash % (sizeof kNameChars - 1)];
}

// "<stem>.XXXXXX" with six letters or digits, as mkstemp fills the pattern.
bool is_temporary_of(std::string_view name, std::string_view stem) noexcept {
  if (name.size() != stem.size() + 7 || name.substr(0, stem.size()) != stem ||
      name[stem.size()] != '.')
    return false;
  for (const char c : name.substr(stem.size() + 1))
    if (!is_ascii_alnum(c)) return false;
  return true;
}

// True when the six characters of temporary `name` of `stem` end with their check character.
bool has_check_character(std::string_view name, std::string_view stem) noexcept {
  return name.back() == check_character(stem, name.substr(stem.size() + 1, 5));
}

// Removes what a killed writer left: temporaries of `stem` in directory `dir` that are
// regular files of this user older than a minute, recognised by the check character of their
// name (a writer killed at the rename has already given its temporary the final mode) or by
// the 0600 mode they are created with.
void remove_stale_temporaries(int dir, std::string_view stem) {
  const int listing = ::dup(dir);
  if (listing < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(listing), ::closedir);
  if (!d) {
    ::close(listing);
    return;
  }
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(d.get())) {
    if (!is_temporary_of(entry->d_name, stem)) continue;
    struct stat st;
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool marked = has_check_character(entry->d_name, stem) || (st.st_mode & 07777) == 0600;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !marked ||
        now - st.st_mtime < kStaleTemporarySeconds)
      continue;
    ::unlinkat(dir, entry->d_name, 0);
  }
}

// Creates "<stem>.XXXXXX" (five random letters or digits and their check character) in
// directory `dir`, new and only for this user; returns its descriptor and sets `name`, or -1
// with errno set.
int create_temporary(int dir, const std::string& stem, std::string& name) {
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t state = static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                        (static_cast<std::uint64_t>(::getpid()) << 40) ^ ++counter;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char random[5];
    for (char& c : random) {
      // splitmix64: well mixed from a poor seed; O_EXCL makes a collision only a retry.
      state += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      c = kNameChars[(z ^ (z >> 31)) % (sizeof kNameChars - 1)];
    }
    name = temporary_name(stem, {random, sizeof random});
    const int fd =
        ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool FileDescriptor::close() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

std::string InputStatus::reason() const {
  switch (kind) {
    case kOk:
      return {};
    case kNotRegular:
      return "not a regular file";
    case kTooLarge:
      return cap % kMiB == 0 ? "larger than " + std::to_string(cap / kMiB) + " MiB"
                             : "larger than " + std::to_string(cap) + " bytes";
    case kCannotOpen:
    case kReadError:
      break;
  }
  return std::strerror(error);
}

InputStatus open_input(const char* path, std::size_t cap, FileDescriptor& fd) {
  fd.close();
  if (!path) return {InputStatus::kCannotOpen, ENOENT};
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  FileDescriptor opened(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (opened.get() < 0) return {InputStatus::kCannotOpen, errno};
  struct stat st;
  if (::fstat(opened.get(), &st) != 0) return {InputStatus::kReadError, errno};
  if (!S_ISREG(st.st_mode)) return {InputStatus::kNotRegular};
  if (static_cast<unsigned long long>(st.st_size) > cap) return {InputStatus::kTooLarge, 0, cap};
  const int flags = ::fcntl(opened.get(), F_GETFL);
  if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return {InputStatus::kReadError, errno};
  fd.reset(opened.release());
  return {};
}

InputStatus read_input(int fd, std::size_t cap, std::string& out) {
  out.clear();
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<unsigned long long>(st.st_size) <= cap)
    out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {InputStatus::kReadError, errno};
    if (n == 0) return {};
    if (static_cast<std::size_t>(n) > cap - out.size()) return {InputStatus::kTooLarge, 0, cap};
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

InputStatus read_input_file(const char* path, std::size_t cap, std::string& out) {
  out.clear();
  FileDescriptor fd;
  InputStatus status = open_input(path, cap, fd);
  if (status.ok()) status = read_input(fd.get(), cap, out);
  if (!status.ok()) out.clear();
  return status;
}

std::string temporary_name(std::string_view stem, std::string_view random) {
  std::string name(stem);
  name += '.';
  name += random;
  name += check_character(stem, random);
  return name;
}

std::string temporary_stem(std::string_view name, std::size_t name_max) {
  constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
  if (name.size() + kSuffix <= name_max) return std::string(name);
  return std::string(name.substr(0, name_max > kSuffix ? name_max - kSuffix : 1));
}

namespace {

// Writes what `produce` makes into the existing `name` of `dir` that is no regular file: a
// character device or a FIFO that a process reads is written to as it is (never renamed over);
// a FIFO nobody reads, a directory, a socket or a block device is refused with kCannotCreate.
ReplaceStatus write_through(int dir, const std::string& name, const struct stat& st,
                            const std::function<bool(const TextSink& sink)>& produce,
                            const std::string& path, std::string* error) {
  const auto fail = [&](ReplaceStatus::Kind kind, const std::string& what) {
    if (error) *error = path + ": " + what;
    return ReplaceStatus{kind};
  };
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
    return fail(ReplaceStatus::kCannotCreate,
                S_ISDIR(st.st_mode) ? "cannot write: it is a directory"
                                    : "cannot write: it is not a regular file, a device or a FIFO");
  // Without waiting: a FIFO that nobody reads would block the writer for ever.
  FileDescriptor fd(::openat(dir, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENXIO && S_ISFIFO(st.st_mode))
      return fail(ReplaceStatus::kCannotCreate, "cannot write: no process reads the FIFO");
    return fail(ReplaceStatus::kCannotCreate, std::string("cannot open: ") + std::strerror(errno));
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      !produce([&fd](std::string_view piece) { return write_all(fd.get(), piece); }) || !fd.close())
    return fail(ReplaceStatus::kCannotWrite, std::string("cannot write: ") + std::strerror(errno));
  return {};
}

}  // namespace

ReplaceStatus replace_file_atomically(const std::string& path, std::string_view text,
                                      std::string* error) {
  return replace_file_atomically(
      path, [text](const TextSink& sink) { return sink(text); }, error);
}

ReplaceStatus replace_file_atomically(const std::string& path,
                                      const std::function<bool(const TextSink& sink)>& produce,
                                      std::string* error) {
  ReplaceStatus::Kind stage = ReplaceStatus::kCannotCreate;
  const auto fail = [&](const char* what, int number) {
    if (error) *error = path + ": " + what + ": " + std::strerror(number);
    return ReplaceStatus{stage};
  };
  std::error_code ec;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, ec)) {
    target = std::filesystem::weakly_canonical(target, ec);
    if (ec) return fail("cannot follow the symbolic link", ec.value());
  }
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return fail("cannot write", EISDIR);
  // Everything happens relative to the directory: a temporary beside a final path of the
  // longest legal length is no longer a path.
  const std::string dir_path = target.has_parent_path() ? target.parent_path().string() : ".";
  const FileDescriptor dir(::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail("cannot create temporary file", errno);
  const long name_max = ::fpathconf(dir.get(), _PC_NAME_MAX);
  const std::string stem = temporary_stem(name, name_max > 0 ? name_max : 255);

  struct stat st;
  const bool existed = ::fstatat(dir.get(), name.c_str(), &st, 0) == 0;
  if (existed && !S_ISREG(st.st_mode))
    return write_through(dir.get(), name, st, produce, path, error);
  std::string temp;
  FileDescriptor fd(create_temporary(dir.get(), stem, temp));
  if (fd.get() < 0) return fail("cannot create temporary file", errno);
  stage = ReplaceStatus::kCannotWrite;
  struct RemoveTemporary {
    int dir;
    const std::string& name;
    bool armed = true;
    ~RemoveTemporary() {
      if (armed) ::unlinkat(dir, name.c_str(), 0);
    }
  } remove{dir.get(), temp};
  // The mode is set last; remove_stale_temporaries knows a temporary a killed writer left by
  // the check character of its name, and by the creation mode 0600 until the mode is set.
  const mode_t mode = existed ? (st.st_mode & 07777) : (0666 & ~current_umask());
  errno = 0;
  const bool written = produce([&fd](std::string_view text) { return write_all(fd.get(), text); });
  if (!written || ::fsync(fd.get()) != 0) return fail("cannot write", errno ? errno : EIO);
  if (::fchmod(fd.get(), mode) != 0) return fail("cannot set the file mode", errno);
  if (!fd.close()) return fail("cannot write", errno);
  if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0)
    return fail("cannot replace the file", errno);
  remove.armed = false;
  ::fsync(dir.get());  // makes the rename durable; best effort
  remove_stale_temporaries(dir.get(), stem);
  return {};
}

}  // namespace dibx
