// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/lifetime.h"
#include "host/data_index.h"
#include "runtime/error.h"

namespace dibx::test {

// A fresh directory, removed with everything in it at the end of the test. The log file of
// the library is pointed into it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dibx-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    log_ = (path_ / "log.txt").string();
    set_log_file(log_.c_str());
  }
  ~TempDir() {
    reset_error_state();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::string& log_path() const { return log_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string log_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Records every DataIndex operation as a line: "new", "prefix P", "entry C info" (info "\N"
// when null), "end".
class IndexRecorder {
 public:
  IndexRecorder() {
    dataindex::set_observer([this](const dataindex::Event& e) {
      switch (e.kind) {
        case dataindex::Event::kConstruct:
          calls.push_back("new");
          break;
        case dataindex::Event::kSetPrefix:
          calls.push_back("prefix " + e.text);
          break;
        case dataindex::Event::kAddEntry:
          calls.push_back("entry " + std::to_string(e.code) + " " +
                          (e.has_info ? e.text : std::string("\\N")));
          break;
        case dataindex::Event::kDestroy:
          calls.push_back("end");
          break;
      }
    });
  }
  ~IndexRecorder() { dataindex::set_observer({}); }
  std::vector<std::string> calls;
};

// A design built in memory from NAME=VALUE pairs (numbers as numbers, other texts as texts).
CircuitPtr make_design(const std::vector<std::string>& assignments);

// Runs `work`, expecting it to raise exactly `message` through raise_error under a trap.
template <class Work>
void expect_error(Work&& work, const std::string& message) {
  testing::internal::CaptureStdout();
  const bool ok = run_trapped(
      [&] {
        work();
        return true;
      },
      false);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok) << "no error raised; expected: " << message;
  EXPECT_EQ(printed, "\nError: " + message + "\n");
}

}  // namespace dibx::test
