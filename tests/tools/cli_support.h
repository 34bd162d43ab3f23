// Running the command-line host in-process in tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tools/cli.h"

namespace dibx::test {

struct Result {
  int status;
  std::string out;      // the command's own output
  std::string err;      // its usage and error messages
  std::string printed;  // what the library printed on standard output
};

inline Result run_cli(const cli::Args& args) {
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  const int status = cli::run(args, {out, err});
  return {status, out.str(), err.str(), testing::internal::GetCapturedStdout()};
}

// Sets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;
  ~EnvVar() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace dibx::test
