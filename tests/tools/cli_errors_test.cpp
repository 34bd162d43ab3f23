// Every command fails when the library reported an error while it ran, and then replaces no
// output file; a design that draws nothing is said so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;
using test::TempDir;

constexpr const char* kGuide =
    "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\nbackground_index = 1\n"
    "free_space_wavelength = 1\n"
    "segment 1\n\tbegin.z = 0\n\tend.z = 10\nend segment\n";

// A design whose circuit reference names a file that does not exist: the reader reports it
// and goes on with the rest.
std::string design_with_missing_reference() {
  return std::string(kGuide) +
         "circuit_reference 2\n\tindfile = no_such_part.ind\nend circuit_reference\n";
}

TEST(CliLibraryErrors, FailTheCommandAndKeepTheOldOutput) {
  TempDir dir;
  const std::string design = dir.file("broken.ind");
  test::write_file(design, design_with_missing_reference());
  struct Case {
    const char* command;
    const char* output;  // null: the command writes no file
  };
  for (const Case& c :
       {Case{"render", "out.svg"}, Case{"gds", "out.gds"}, Case{"write", "out.ind"},
        Case{"check", nullptr}, Case{"outline", nullptr}, Case{"layout", nullptr}}) {
    SCOPED_TRACE(c.command);
    Args args{c.command, design};
    std::string output;
    if (c.output) {
      output = dir.file(c.output);
      test::write_file(output, "old contents");
      if (std::string(c.command) == "write") {
        args.push_back(output);
      } else {
        args.insert(args.end(), {"-o", output});
      }
    }
    const Result r = run_cli(args);
    EXPECT_EQ(r.status, kExitFailure) << r.out << r.err;
    EXPECT_NE(r.printed.find("Error: can't open input file no_such_part.ind."), std::string::npos)
        << r.printed;
    // One closing line says why, as the last line.
    const std::string closing =
        std::string("dataindexbx ") + c.command + ": failed: the library reported 1 error\n";
    ASSERT_GE(r.err.size(), closing.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - closing.size()), closing) << r.err;
    EXPECT_EQ(r.out.find("wrote"), std::string::npos) << r.out;
    if (c.output) {
      EXPECT_EQ(test::read_file(output), "old contents");
    }
  }
}

TEST(CliLibraryErrors, ReadableDesignsWithReportedErrorsFail) {
  TempDir dir;
  const Result r = run_cli({"check", DIBX_FIXTURES "/design/every_block.ind"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.err.find(": failed: the library reported "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("extent "), std::string::npos);  // what it could say is still said
}

TEST(CliLibraryErrors, DesignsThatDrawNothingAreSaidSo) {
  TempDir dir;
  const std::string design = dir.file("monitor.ind");
  test::write_file(design,
                   "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\n"
                   "time_monitor 1\n\tbegin.x = 0\n\tbegin.z = 1\n\tbegin.width = 2\n"
                   "\tlength = 1\nend time_monitor\n");
  const std::string gds = dir.file("out.gds");
  Result r = run_cli({"gds", design, "-o", gds});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.err.find("no outline to export"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(gds));

  r = run_cli({"render", design, "-o", dir.file("out.svg"), "--window", "5", "6", "50", "60"});
  EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_NE(r.err.find("warning: the design draws nothing"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dibx::cli
