// How every call of the public API runs the library (internal to the API library).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/errors.h"
#include "circuit/circuit.h"
#include "geometry/extent.h"
#include "runtime/error.h"

namespace dataindexbx::detail {

// The process-wide state a design leaves behind once read (geometry and layout context), kept
// with the design and restored for each call on it.
struct DesignContext {
  dibx::Circuit* design = nullptr;
  dibx::Box domain{-1e10, 1e10, -1e10, 1e10};
  int min_outline_steps = 0;
  int grating_switch = 0;
};

// The context the library holds now for `design`.
DesignContext context_of(dibx::Circuit* design);

// While it lives, `context` (null: none) is the current design for symbol reads, the geometry
// and layout circuit, with its domain window, outline step minimum and grating switch; on the
// way out no design is current.
class DesignScope {
 public:
  explicit DesignScope(const DesignContext* context) noexcept;
  ~DesignScope();
  DesignScope(const DesignScope&) = delete;
  DesignScope& operator=(const DesignScope&) = delete;
};

// Thrown inside a call's work when the library failed after reporting (or without) an error.
struct CallFailed {
  std::string reason;  // used when the library reported nothing
};

// What a failed call throws: Error with the errors the library reported (joined by line
// breaks; `reason` when there were none), or for `design_error` DesignError with the file and
// line of the parse-error frame when one was reported.
[[noreturn]] void throw_failure(const dibx::MessageCapture& capture, const std::string& reason,
                                bool design_error);

// The mutex that serialises every call (the library has process-wide state).
std::mutex& call_mutex() noexcept;

// Runs `work` as one API call: serialised with every other call, with `context` in scope, under
// an armed trap, what the library would print captured. A library error (even one it recovered
// from) fails the call, as it fails a command; so does CallFailed. Messages that are not errors
// are appended to `messages` when the call succeeds. Out of memory fails with "out of memory.".
template <class Work>
auto run_call(Messages* messages, const DesignContext* context, bool design_error, Work&& work)
    -> decltype(work()) {
  using Result = decltype(work());
  const std::lock_guard lock(call_mutex());
  dibx::MessageCapture capture;
  const int errors_before = dibx::error_count();
  std::optional<Result> result;
  std::string reason;
  try {
    const DesignScope scope(context);
    result =
        dibx::run_trapped([&] { return std::optional<Result>(work()); }, std::optional<Result>());
  } catch (const CallFailed& failed) {
    reason = failed.reason;
  } catch (const dibx::ErrorAbandoned&) {
  } catch (const std::bad_alloc&) {
    throw Error("out of memory.");
  }
  if (!result || dibx::error_count() != errors_before) {
    throw_failure(capture, reason, design_error);
  }
  if (messages) {
    for (const dibx::MessageCapture::Message& m : capture.messages()) {
      if (!m.error) messages->push_back(m.text);
    }
  }
  return std::move(*result);
}

}  // namespace dataindexbx::detail
