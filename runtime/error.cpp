#include "runtime/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace dibx {
namespace {

struct ErrorState {
  int depth = 0;
  int armed[kTrapSlots] = {};
  std::string log_name = "log.txt";
  int hold = 0;
  std::FILE* held = nullptr;
  int errors = 0;  // errors raised since the last reset
  int silent = 0;  // live SilentErrors scopes
};

ErrorState& state() {
  static ErrorState s;
  return s;
}

// Opens the log for appending (or, with `truncate`, emptied). A symbolic link planted in its
// place is not followed, a new log is readable by its owner only, and a FIFO never blocks.
std::FILE* open_log(const std::string& name, bool truncate) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (truncate ? O_TRUNC : O_APPEND);
  const int fd = ::open(name.c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, truncate ? "w" : "a");
  if (!f) ::close(fd);
  return f;
}

// Writes already formatted text to the log, honouring the hold mode.
int log_write(const char* text) {
  ErrorState& s = state();
  if (s.hold == 0) {
    std::FILE* f = open_log(s.log_name, false);
    if (!f) return -1;
    const int n =
        std::fputs(text, f) < 0 ? -1 : static_cast<int>(std::char_traits<char>::length(text));
    std::fclose(f);
    return n;
  }
  if (!s.held) {
    s.held = open_log(s.log_name, s.hold != 1);
    if (!s.held) return -1;
  }
  if (std::fputs(text, s.held) < 0) return -1;
  return static_cast<int>(std::char_traits<char>::length(text));
}

// The innermost MessageCapture of this thread (null: messages go to standard output).
thread_local MessageCapture* innermost_capture = nullptr;

// `text` escaped for echoing (see escape_controls), or as it is when memory runs out.
std::string escaped(const char* text) {
  try {
    return escape_controls(text, true);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// Prints (or captures) and logs `text`; control characters it echoes from input are shown
// escaped, its line breaks stay. A capture keeps it without the line breaks around it and,
// for an error (`error`), without `prefix`.
void print_and_log(const char* text, bool error = false, const char* prefix = "") {
  if (state().silent) return;
  const std::string shown = escaped(text);
  if (!shown.empty()) text = shown.c_str();
  if (MessageCapture* capture = innermost_capture) {
    std::string_view body(text);
    body.remove_prefix(std::min(body.find_first_not_of('\n'), body.size()));
    if (error && body.starts_with(prefix)) body.remove_prefix(std::string_view(prefix).size());
    while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    capture->collect(error, std::string(body));
  } else {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
  log_write(text);
}

// Prints and logs "\n<prefix><message>\n"; `error` marks a raise_error report.
void print_decorated(const char* prefix, const char* message, bool error = false) {
  char line[kMessageSize + 16];
  std::snprintf(line, sizeof line, "\n%s%s\n", prefix, message);
  print_and_log(line, error, prefix);
}

// The one formatting path of errors, messages and the log: `format` with `args` into
// `message` (cut at kMessageSize - 1 characters).
void format_message(char (&message)[kMessageSize], const char* format, va_list args) {
  std::vsnprintf(message, sizeof message, format, args);
}

}  // namespace

int trap_push(int armed) {
  ErrorState& s = state();
  if (s.depth >= kTrapSlots - 1) {
    raise_error("Internal Error: error traps nested deeper than %d", kTrapSlots - 1);
    return -1;
  }
  ++s.depth;
  s.armed[s.depth] = armed ? 1 : 0;
  return s.depth;
}

void trap_pop() noexcept {
  ErrorState& s = state();
  if (s.depth > 0) {
    s.armed[s.depth] = 0;
    --s.depth;
  }
}

int trap_depth() noexcept { return state().depth; }

int error_count() noexcept { return state().errors; }

int trap_jump() {
  ErrorState& s = state();
  if (s.depth > 0 && s.armed[s.depth]) throw TrapJump{s.depth};
  return s.depth;
}

namespace {
int raise_formatted(const char* message) {
  if (!state().silent) ++state().errors;
  print_decorated("Error: ", message, true);
  return trap_jump();
}
}  // namespace

int raise_error(const char* format, ...) {
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  format_message(message, format, args);
  va_end(args);
  return raise_formatted(message);
}

void fail_error(const char* format, ...) {
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  format_message(message, format, args);
  va_end(args);
  raise_formatted(message);
  throw ErrorAbandoned{};
}

constexpr char kOutOfMemory[] = "out of memory.";

int report_out_of_memory() { return raise_error("%s", kOutOfMemory); }

void fail_out_of_memory() { fail_error("%s", kOutOfMemory); }

void show_message(const char* format, ...) {
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  format_message(message, format, args);
  va_end(args);
  print_decorated("", message);
}

int log_printf(const char* format, ...) {
  char text[kMessageSize];
  va_list args;
  va_start(args, format);
  format_message(text, format, args);
  va_end(args);
  return log_write(text);
}

void set_log_file(const char* name) {
  ErrorState& s = state();
  if (s.held) {
    std::fclose(s.held);
    s.held = nullptr;
  }
  s.log_name = (name && *name) ? name : "log.txt";
}

const char* log_file_name() noexcept { return state().log_name.c_str(); }

void set_log_hold(int mode) {
  ErrorState& s = state();
  s.hold = mode;
  if (mode == 0 && s.held) {
    std::fclose(s.held);
    s.held = nullptr;
  }
}

void remove_log_file() { std::remove(state().log_name.c_str()); }

namespace {
int ask(const char* question, int answer) {
  show_message("%s", question ? question : "");
  char line[64];
  std::snprintf(line, sizeof line, "Returning default response %d.", answer);
  print_and_log(line);
  return answer;
}
}  // namespace

int ask_yes_no(const char* question) { return ask(question, 0); }
int ask_yes_no_cancel(const char* question) { return ask(question, -1); }

SilentErrors::SilentErrors() noexcept { ++state().silent; }

SilentErrors::~SilentErrors() { --state().silent; }

void MessageCapture::collect(bool error, std::string text) noexcept {
  try {
    messages_.push_back({error, std::move(text)});
  } catch (const std::bad_alloc&) {
    // Out of memory: the message is lost, as one that cannot be printed would be.
  }
}

MessageCapture::MessageCapture() noexcept : outer_(innermost_capture) { innermost_capture = this; }

MessageCapture::~MessageCapture() { innermost_capture = outer_; }

void reset_error_state() {
  set_log_hold(0);
  ErrorState& s = state();
  s.depth = 0;
  for (int& a : s.armed) a = 0;
  s.log_name = "log.txt";
  s.errors = 0;
}

}  // namespace dibx
