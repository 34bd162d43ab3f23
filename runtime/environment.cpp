/*
 * Reads settings from environment variables and measures time in a mode cached from one of them on
 * first use.
 */
#include "runtime/environment.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "runtime/numbers.h"

namespace dibx {
namespace {

struct ClockState {
  int mode = -1;  // -1: not read yet
};

ClockState& clock_state() {
  static ClockState s;
  return s;
}

}  // namespace

const char* env_text(const char* name) noexcept { return name ? std::getenv(name) : nullptr; }

int env_get_int(const char* name, int fallback) noexcept {
  const char* text = env_text(name);
  // A variable set to an empty text still counts as set, so it is parsed and the fallback is not
  // used.
  return text ? parse_leading_int(text) : fallback;
}

double env_get_double(const char* name, double fallback) noexcept {
  const char* text = env_text(name);
  return text ? parse_leading_double(text) : fallback;
}

double clock_seconds() {
  ClockState& s = clock_state();
  if (s.mode == -1) s.mode = env_get_int("VORTA_CLOCKCPUWALL", 1);
  if (s.mode != 0) return static_cast<double>(std::time(nullptr));
  const std::clock_t ticks = std::clock();
  // Multiplying before the integer division keeps the milliseconds: at 1000000 ticks per second,
  // 1234567 ticks give 1234, returned as 1.234.
  const long long ms = static_cast<long long>(ticks) * 1000 / CLOCKS_PER_SEC;
  return static_cast<double>(ms) / 1000.0;
}

void reset_clock_mode() noexcept { clock_state().mode = -1; }

}  // namespace dibx
