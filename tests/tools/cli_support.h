// Running the command-line host in-process in tests.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace dibx::test
