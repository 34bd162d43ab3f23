// The command-line host on design files: check, write, and index with a design.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "symbols/design_handle.h"
#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;

using test::read_file;
using test::TempDir;
using test::write_file;

// DIBX_SOURCE_DIR has to be a string literal, since it is joined to the next one at compile time.
std::string example(const char* name) { return std::string(DIBX_SOURCE_DIR "/examples/") + name; }

TEST(CliDesign, CheckSummarisesEachExample) {
  // The directory is never named again, but creating it points the library's log file away from
  // the source tree.
  TempDir dir;
  struct Case {
    const char* file;
    const char* summary;
  };
  // Each summary is only a part of the expected output, searched for anywhere in it, so a case can
  // leave out the counts it does not care about.
  const Case cases[] = {
      {"serate.ind",
       "components (1 segment, 3 time_monitor), 0 pathways, 0 monitors, 0 launch fields, "
       "3 time monitors, 0 materials"},
      {"band.ind", "components (1 segment, 1 lens), 0 pathways"},
      {"qscout.ind", "4 components (4 segment)"},
      {"green.ind", "1 time monitors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = run_cli({"check", example(c.file)});
    EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
  }
}

TEST(CliDesign, CheckCountsTimeMonitorsWithTheDesignsOwnSymbols) {
  TempDir dir;
  // The example has three time monitors, as the test above shows; setting both masks to 0 on the
  // command line brings the count to 0.
  const Result r =
      run_cli({"check", example("serate.ind"), "fdtd_monitor_tmask=0", "fdtd_monitor_smask=0"});
  EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
  EXPECT_NE(r.out.find(", 0 time monitors,"), std::string::npos) << r.out;
  EXPECT_EQ(current_design(), nullptr);  // nothing released is left current
}

// A design that leaves out a symbol its end points need is told which one and why; a
// symbol that is defined (here as a text that fails) gets no such line.
TEST(CliDesign, CheckNamesASymbolThatMustBeDefined) {
  TempDir dir;
  const std::string design = dir.file("one.ind");
  const struct {
    const char* symbols;
    const char* hint;  // null: no hint line
  } cases[] = {
      {"delta = 0.02\n",
       "  the symbol 'width' is not defined: define it at the top of the design (width = ...) "
       "or after the file name (width=...); every end point takes its width from it unless the "
       "component sets its own\n"},
      {"width = 0.5\n",
       "  the symbol 'delta' is not defined: define it at the top of the design (delta = ...) "
       "or after the file name (delta=...); every end point takes its delta from it unless the "
       "component sets its own\n"},
      {"width = 1/zero\ndelta = 0\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbols);
    // The segment sets only its z positions, so its width and delta have to come from the symbols
    // at the top. Each case leaves out one of them, except the last, where width is defined but
    // its expression fails.
    write_file(design,
               std::string(c.symbols) + "\nsegment 1\n\tbegin.z = 0\n\tend.z = 10\nend segment\n");
    const Result r = run_cli({"check", design});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.printed.find("Error: invalid expression: "), std::string::npos) << r.printed;
    if (c.hint) {
      EXPECT_NE(r.printed.find(c.hint), std::string::npos) << r.printed;
    } else {
      // A hint here would mislead: width has a definition, and the fault lies in its text.
      EXPECT_EQ(r.printed.find("is not defined"), std::string::npos) << r.printed;
    }
  }
}

TEST(CliDesign, WriteIsStableOverARoundTrip) {
  TempDir dir;
  for (const char* name : {"band.ind", "serate.ind", "qscout.ind", "green.ind"}) {
    SCOPED_TRACE(name);
    const std::string once = dir.file(std::string("once_") + name);
    const std::string twice = dir.file(std::string("twice_") + name);
    ASSERT_EQ(run_cli({"write", example(name), once}).status, kExitOk);
    ASSERT_EQ(run_cli({"write", once, twice}).status, kExitOk);
    // The two written files are compared with each other, not with the example, because the first
    // write may lay the text out differently. The second must then change nothing.
    EXPECT_EQ(read_file(once), read_file(twice));
  }
}

// What `write` is given on its command line ends up in a design it can read again: names and
// values that a design cannot hold are refused before anything is written.
TEST(CliDesign, WriteRefusesAssignmentsItsReaderWouldReject) {
  TempDir dir;
  const std::string out = dir.file("out.ind");
  struct Case {
    std::string assignment;
    const char* message;
  };
  // The lengths are one over the limits: a name of 32 characters against 31 and a value of 80
  // against 79.
  const Case cases[] = {
      {"1x=5", "invalid symbol name \"1x\": a symbol name begins with a letter"},
      {"a#b=5", "invalid symbol name \"a#b\""},
      {std::string(32, 'n') + "=1", "a symbol name has at most 31 characters"},
      {"x=" + std::string(80, 'v'), "invalid value for symbol x: a symbol value has at most 79"},
      {"x=a#b", "invalid value for symbol x: a symbol value cannot hold \"#\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    const Result r = run_cli({"write", example("band.ind"), out, c.assignment});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share one output path, so a file left by an earlier case would show up here too.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A value of exactly 79 characters is still accepted. It has to pass through write, be readable
  // by check and appear whole in the file; substr(2) drops the "x=" before the search.
  const std::string longest = "x=" + std::string(79, 'v');
  ASSERT_EQ(run_cli({"write", example("band.ind"), out, "y1=5", longest}).status, kExitOk);
  ASSERT_EQ(run_cli({"check", out}).status, kExitOk);
  EXPECT_NE(read_file(out).find(longest.substr(2)), std::string::npos);
}

TEST(CliDesign, IndexTakesTheFamilyFromTheDesign) {
  TempDir dir;
  Result r = run_cli({"index", example("serate.ind"), "--prefix", dir.file("se")});
  ASSERT_EQ(r.status, kExitOk) << r.err << r.printed;
  // No family is given, so it comes from the design. The three time monitors of the example give
  // three 1902 entries, numbered from 0.
  EXPECT_EQ(read_file(dir.file("se.dataindex")),
            "dataindex 1\nprefix\t" + dir.file("se") +
                "\n1901\t\n1902\tset=unknown index=0\n1902\tset=unknown index=1\n"
                "1902\tset=unknown index=2\n");

  // An assignment after the file changes what the design describes.
  r = run_cli({"index", example("serate.ind"), "--prefix", dir.file("se1"), "serate_mmode=1"});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  // With serate_mmode=1 the three 1902 entries are gone and the 1901 entry remains.
  EXPECT_EQ(read_file(dir.file("se1.dataindex")),
            "dataindex 1\nprefix\t" + dir.file("se1") + "\n1901\t\n");

  r = run_cli({"index", example("band.ind"), "--prefix", dir.file("pbg")});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "wrote " + dir.file("pbg") + ".dataindex (22 entries)\n");

  r = run_cli({"index", example("green.ind"), "--prefix", dir.file("g")});
  // This design does not settle the family, which counts as a usage error and not as a failed run.
  // Naming the family makes the same command succeed.
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("give --family"), std::string::npos);
  EXPECT_EQ(run_cli({"index", example("green.ind"), "--prefix", dir.file("g"), "--family", "green"})
                .status,
            kExitOk);
}

TEST(CliDesign, ReadFailuresExitOne) {
  TempDir dir;
  write_file(dir.file("bad.ind"), "a = 1\n\nsegment 2\nend segment\n");
  Result r = run_cli({"check", dir.file("bad.ind")});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.printed.find("Parse error in file " + dir.file("bad.ind") +
                           " at line 3:\nIncorrect component number: expecting 1, found 2."),
            std::string::npos)
      << r.printed;

  r = run_cli({"check", dir.file("missing.ind")});
  EXPECT_EQ(r.status, kExitFailure);
  // The file does not exist either, but the message is about the blank in its name, so that is
  // checked before the file is opened.
  r = run_cli({"check", dir.file("with blank.ind")});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.err.find("blanks are not supported"), std::string::npos);
  // A blank in an assigned value is refused as well.
  r = run_cli({"index", example("band.ind"), "--prefix", dir.file("p"), "title=two words"});
  EXPECT_EQ(r.status, kExitFailure);
  // A missing argument, here the output file, gives the usage status, unlike a file that cannot be
  // read.
  EXPECT_EQ(run_cli({"write", example("band.ind")}).status, kExitUsage);
  EXPECT_EQ(run_cli({"check"}).status, kExitUsage);
}

}  // namespace
}  // namespace dibx::cli

namespace dibx::cli {
namespace {

TEST(CliDesign, EvalAgainstADesignFile) {
  test::TempDir dir;
  // What stands before "--" sets up the design and what follows are the expressions. One that
  // fails prints its error in its own place and turns the exit status into a failure, but the
  // others still give their values.
  Result r = run_cli({"eval", "--design", example("band.ind"), "--", "hole_radius",
                      "width/pbg_lattice_a", "pbg_polarization", "nosuch"});
  EXPECT_EQ(r.status, kExitFailure);
  // Numbers are printed with up to 17 significant digits, enough to read back the same double, so
  // 0.6 shows as 0.59999999999999998.
  EXPECT_EQ(r.out, "0.126\n0.59999999999999998\n3\nerror 1\n");
  r = run_cli({"eval", "--design", example("band.ind"), "pbg_lattice_a=1", "--", "hole_radius"});
  EXPECT_EQ(r.status, kExitOk);
  // hole_radius was 0.126 above and is 0.3 here, so it is computed from the assigned pbg_lattice_a
  // and not from the value in the file.
  EXPECT_EQ(r.out, "0.29999999999999999\n");
}

}  // namespace
}  // namespace dibx::cli
