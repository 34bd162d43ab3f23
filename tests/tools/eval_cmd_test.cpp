/*
 * Tests the `eval` command, which takes assignments, then `--`, then expressions, and prints one
 * line for each expression.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;

TEST(EvalCommand, PrintsOneLinePerExpression) {
  test::TempDir dir;
  Result r = run_cli({"eval", "w=2.5", "t=w*2", "name=data.txt", "--", "t+1", "1/3", "sin(30)",
                      "-2^2", "TAPER_ARC"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // t uses the w assigned before it, so t+1 is 2.5*2 + 1 = 6; sin takes degrees, and -2^2 is
  // -(2^2).
  EXPECT_EQ(r.out, "6\n0.33333333333333331\n0.49999999999999994\n-4\n-1\n");

  r = run_cli({"eval", "a=a+1", "--", "1+", "(1", "1/0", "a", "2"});
  EXPECT_EQ(r.status, kExitFailure);
  // A failed expression keeps its place as an error line and the ones after it are still
  // evaluated: the last prints 2 although the status reports failure.
  EXPECT_EQ(r.out, "error 1\nerror 2\nerror 3\nerror 4\n2\n");
}

TEST(EvalCommand, RejectsBadUsage) {
  test::TempDir dir;
  const Args bad[] = {{"eval", "1+1"}, {"eval", "w=1"}, {"eval", "w=1", "--"}};
  for (const Args& args : bad) {
    const Result r = run_cli(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("usage: dataindexbx eval"), std::string::npos);
  }
  EXPECT_EQ(run_cli({"eval", "--help"}).status, kExitOk);
}

}  // namespace
}  // namespace dibx::cli
