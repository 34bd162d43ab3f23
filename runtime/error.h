// Error trap, messages and the log file.
//
// raise_error() is the one choke point for fatal conditions: it prints "\nError: <msg>\n" to
// standard output and the log, then returns control to the innermost armed trap by throwing
// TrapJump. Callers that want to survive an error run their work under run_trapped(), which
// arms a trap slot, catches the jump aimed at it and returns the caller's failure value. With
// no armed trap raise_error() returns and the caller takes its own failure path.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#define DIBX_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

namespace dibx {

// Usable trap depths are 1..kTrapSlots-1; slot 0 is never armed. Every nested resolution
// of a circuit reference holds one, so the slots exceed the reference depth limit
// (design/references.h) with room for the traps of a command and of the innermost design.
inline constexpr int kTrapSlots = 64;
// Messages are formatted into buffers of this size and cut beyond it.
inline constexpr int kMessageSize = 1024;

// Thrown by raise_error() towards the armed trap at `depth`. Only run_trapped() catches it.
struct TrapJump {
  int depth;
};

// Pushes a slot (armed 0 or 1) and returns the new depth. Pushing past the last usable slot
// pushes nothing: it reports "Internal Error: error traps nested deeper than 15" (which
// jumps to the innermost armed trap when there is one) and returns -1.
int trap_push(int armed);
// Pops one slot; at depth 0 does nothing.
void trap_pop() noexcept;
int trap_depth() noexcept;
// Jumps to the trap at the current depth when it is armed; otherwise returns the depth.
int trap_jump();

// Formats, prints and logs an error, then jumps (see above). Returns the trap depth when
// nothing is armed. Control characters that the message echoes from input are shown escaped
// (see escape_controls); its line breaks stay.
int raise_error(const char* format, ...) DIBX_PRINTF(1, 2);
// How many errors raise_error has reported since the process started (or the last
// reset_error_state): a host learns from it whether the library printed an error.
int error_count() noexcept;

// Thrown by fail_error() when no trap is armed, so that code written to run under a trap never
// goes on past an error. The exports catch it with everything else.
struct ErrorAbandoned {};
// For code that always runs under a trap: raise_error(), and should no trap be armed,
// ErrorAbandoned. Never returns.
[[noreturn]] void fail_error(const char* format, ...) DIBX_PRINTF(1, 2);
// "out of memory." through raise_error (the one place it is raised); returns like raise_error.
int report_out_of_memory();
// The same through fail_error.
[[noreturn]] void fail_out_of_memory();
// Prints and logs "\n<msg>\n" (escaped as raise_error does); never jumps.
void show_message(const char* format, ...) DIBX_PRINTF(1, 2);
// Appends formatted text to the log file; returns the printf result, or -1 when the log
// cannot be opened (the text is then lost silently).
int log_printf(const char* format, ...) DIBX_PRINTF(1, 2);

// The log file is opened for each line (or held, see below) without following a symbolic
// link in its place, and is created with mode 0600. Null or empty selects the default
// "log.txt" (relative to the current directory).
void set_log_file(const char* name);
const char* log_file_name() noexcept;
// 0: open, append, close per line. 1: keep one stream open, appending. Other non-zero
// values keep one stream open that truncates the file when first opened. Setting 0 closes it.
void set_log_hold(int mode);
void remove_log_file();

// Console questions: print the question and the default, never read input.
int ask_yes_no(const char* question);         // returns 0 (no)
int ask_yes_no_cancel(const char* question);  // returns -1 (cancel)

// While an object of this type lives, errors and messages are neither printed, logged nor
// counted (raise_error still jumps to the innermost armed trap): for a trial whose failure the
// caller handles by other means, such as a quiet first look at a design whose errors the work
// that follows reports. Scopes nest.
class SilentErrors {
 public:
  SilentErrors() noexcept;
  ~SilentErrors();
  SilentErrors(const SilentErrors&) = delete;
  SilentErrors& operator=(const SilentErrors&) = delete;
};

// While an object of this type lives, what raise_error, show_message and the console questions
// would print on standard output from its thread is kept in it instead, in order; the log file
// and the error count are kept as usual (and SilentErrors still silences everything). For hosts
// that show messages their own way. Scopes nest on a thread: the innermost one collects.
class MessageCapture {
 public:
  struct Message {
    bool error;        // raised by raise_error; its text without the "Error: " before it
    std::string text;  // escaped as printed, without the line breaks around it
  };
  MessageCapture() noexcept;
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  const std::vector<Message>& messages() const noexcept { return messages_; }
  // Adds a message (dropped when memory runs out); the error module calls it.
  void collect(bool error, std::string text) noexcept;

 private:
  MessageCapture* outer_;
  std::vector<Message> messages_;
};

// Resets trap depth and log state; for tests.
void reset_error_state();

// Runs `work` under an armed trap. Returns work()'s result, or `failure` when an error was
// raised inside it (or no slot was free). The slot is popped on every way out.
template <class Work, class Result>
Result run_trapped(Work&& work, Result failure) {
  const int depth = trap_push(1);
  if (depth < 0) return failure;
  struct Pop {
    ~Pop() { trap_pop(); }
  } pop;
  try {
    return std::forward<Work>(work)();
  } catch (const TrapJump& jump) {
    if (jump.depth != depth) throw;
    return failure;
  }
}

}  // namespace dibx
