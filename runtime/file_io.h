// Reading input files safely and replacing output files atomically.
//
// Self-contained (standard library and POSIX only): the host's data index library compiles
// the same source, so every file the library, the host and the tools write goes through the
// one replace_file_atomically below, and every reader opens its input through open_input.
#pragma once

#include <cstddef>
#include <functional>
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
  // Hands the descriptor over; this object then owns none.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the held descriptor and takes `fd` instead.
  void reset(int fd) noexcept {
    close();
    fd_ = fd;
  }
  // Closes now; false when close reports an error.
  bool close() noexcept;

 private:
  int fd_;
};

// Size caps of the readers: an input larger than its cap is refused with an error before
// anything of it is used.
inline constexpr std::size_t kMiB = std::size_t{1} << 20;
inline constexpr std::size_t kDesignFileCap = 64 * kMiB;     // design files
inline constexpr std::size_t kSymbolFileCap = 16 * kMiB;     // "@file" symbol assignment files
inline constexpr std::size_t kUserDataFileCap = 512 * kMiB;  // user data files
inline constexpr std::size_t kSettingsFileCap = 1 * kMiB;    // settings (INI) files
inline constexpr std::size_t kIndexFileCap = 64 * kMiB;      // data index files

// How opening or reading an input went.
struct InputStatus {
  enum Kind { kOk, kCannotOpen, kNotRegular, kTooLarge, kReadError };
  Kind kind = kOk;
  int error = 0;        // errno of kCannotOpen and kReadError
  std::size_t cap = 0;  // the cap a kTooLarge input exceeded

  bool ok() const noexcept { return kind == kOk; }
  // What went wrong, for messages: "not a regular file", "larger than 64 MiB", or the
  // system's text for errno ("No such file or directory"). Empty when ok.
  std::string reason() const;
};

// Opens `path` for reading into `fd`. Never blocks (a FIFO without a writer is opened without
// waiting) and refuses anything but a regular file (a FIFO, a device such as /dev/zero, a
// directory: kNotRegular) and a regular file larger than `cap` bytes (kTooLarge). `fd` is
// left empty unless the result is ok.
InputStatus open_input(const char* path, std::size_t cap, FileDescriptor& fd);

// Reads the rest of an input opened by open_input into `out` (replacing it), stopping with
// kTooLarge once more than `cap` bytes came (a file that grows while it is read). May throw
// std::bad_alloc.
InputStatus read_input(int fd, std::size_t cap, std::string& out);

// open_input and read_input in one: the whole of `path` into `out` (empty unless ok).
InputStatus read_input_file(const char* path, std::size_t cap, std::string& out);

// Replaces `path` with `text` atomically: writes a temporary file in the same directory,
// flushes it to disk and renames it over `path`, so readers see the old or the new file,
// never a mix, and a failed write (full disk, no permission, killed process) leaves the old
// file as it was. A symbolic link is followed and its target replaced. An existing file
// keeps its permission bits; a new file gets 0666 less the umask.
//
// An existing `path` that is no regular file is never replaced: a character device (such as
// /dev/null) or a FIFO that a process reads is written to as it is, without a temporary; a
// FIFO that nobody reads, a directory, a socket or a block device is refused (kCannotCreate).
//
// The temporary is "<name>.XXXXXX" beside the final name; when that would be longer than the
// file system allows for a name, the final name is shortened for it, and the temporary is
// made and renamed relative to its directory (so a final path of the longest legal length is
// no obstacle either): a legal final name never fails for its temporary's sake. The six
// characters are five random letters or digits and a check character (see temporary_name).
// After a successful replacement, temporaries of the same pattern that a killed writer left
// (regular files of this user older than a minute whose name ends with its check character or
// whose mode is still the creation mode 0600) are removed.
//
// How a replacement went; converts to true when the file was replaced.
struct ReplaceStatus {
  enum Kind { kReplaced, kCannotCreate, kCannotWrite };
  Kind kind = kReplaced;
  explicit operator bool() const noexcept { return kind == kReplaced; }
};

// On failure (kCannotCreate: no temporary file could be made in the directory; kCannotWrite:
// writing, flushing or renaming it failed) `error`, when given, is set to "<path>: <what
// failed>: <reason>"; the temporary is then removed and `path` is unchanged.
ReplaceStatus replace_file_atomically(const std::string& path, std::string_view text,
                                      std::string* error = nullptr);

// Writes a piece of the new contents to the temporary; false (errno set) when the write failed.
using TextSink = std::function<bool(std::string_view)>;
// The same with the contents handed to `sink` piece by piece by `produce`, which returns false
// when a write failed: large contents need not be held whole.
ReplaceStatus replace_file_atomically(const std::string& path,
                                      const std::function<bool(const TextSink& sink)>& produce,
                                      std::string* error = nullptr);

// The temporary replace_file_atomically makes for `stem` with the five random letters or
// digits `random`: "<stem>.", `random` and a letter or digit computed from both, so that a
// temporary is known by its name whatever its mode.
std::string temporary_name(std::string_view stem, std::string_view random);

// The temporary-name stem replace_file_atomically uses for the final file name `name` (no
// directory) where names may be `name_max` bytes long: `name`, cut so that the stem, a dot
// and six characters fit.
std::string temporary_stem(std::string_view name, std::size_t name_max);

// Age beyond which a leftover temporary counts as stale, in seconds.
inline constexpr long kStaleTemporarySeconds = 60;

}  // namespace dibx
