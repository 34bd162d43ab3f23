// Reading design texts in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "circuit/lifetime.h"
#include "design/reader.h"

namespace dibx::test {

// Reads only the file itself: no layout resolution, so texts need not define the symbols
// their parameters refer to.
struct FileOnly {
  int saved = std::exchange(reader_state().read_only, 1);
  ~FileOnly() { reader_state().read_only = saved; }
};

// The design read from `text` (as the file "test.ind"), unresolved; null when the read failed.
inline CircuitPtr read_design(const std::string& text) {
  FileOnly file_only;
  CircuitPtr circuit(circuit_create());
  if (!circuit || !circuit_load_text(circuit.get(), "test.ind", text)) return nullptr;
  return circuit;
}

// Reads `text`, expecting exactly the parse error `message` at `line`.
inline void expect_parse_error(const std::string& text, int line, const std::string& message) {
  testing::internal::CaptureStdout();
  CircuitPtr circuit = read_design(text);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(circuit, nullptr);
  EXPECT_EQ(printed, "\nError: Parse error in file test.ind at line " + std::to_string(line) +
                         ":\n" + message + "\n");
}

}  // namespace dibx::test
