// Reading and resolving small designs given as text, for the layout tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "circuit/lifetime.h"
#include "design/reader.h"

namespace dibx::test {

struct Loaded {
  CircuitPtr design;  // null when the read or the resolution failed
  std::string printed;
};

// Reads and resolves a design given as text, after the symbols every design defines (delta 0,
// width 1), and returns it with what the library printed.
inline Loaded resolve_text(const std::string& text) {
  CircuitPtr design(circuit_create());
  testing::internal::CaptureStdout();
  const int ok = circuit_load_text(design.get(), "test.ind", "delta = 0\nwidth = 1\n" + text);
  Loaded result{ok ? std::move(design) : nullptr, testing::internal::GetCapturedStdout()};
  return result;
}

// Expects the resolution of `text` to fail with exactly `message`.
inline void expect_resolution_error(const std::string& text, const std::string& message) {
  const Loaded l = resolve_text(text);
  EXPECT_FALSE(l.design);
  EXPECT_EQ(l.printed, "\nError: " + message + "\n");
}

}  // namespace dibx::test
