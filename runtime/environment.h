// Environment variables and the run-time clock.
#pragma once

namespace dibx {

// The value of environment variable `name`, or null when it is not set (or `name` is null).
const char* env_text(const char* name) noexcept;

// The decimal integer value of environment variable `name` (leading blanks skipped, reading
// stops at the first non-digit, no digits read as 0), or `fallback` when it is not set.
int env_get_int(const char* name, int fallback) noexcept;

// The decimal floating value of environment variable `name` (read like ini_get_double), or
// `fallback` when it is not set.
double env_get_double(const char* name, double fallback) noexcept;

// Seconds for run-time measurements. The mode is read once from VORTA_CLOCKCPUWALL (1 when
// unset): non-zero gives wall-clock time in whole seconds since the epoch; 0 gives the
// processor time of the process, counted in whole milliseconds, divided by 1000.
double clock_seconds();

// Forgets the cached clock mode; for tests.
void reset_clock_mode() noexcept;

}  // namespace dibx
