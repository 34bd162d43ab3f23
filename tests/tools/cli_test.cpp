/*
 * Runs the host's `index` and `describe` commands in-process and compares their exit status and
 * output with expected text. In the round trips `index` writes `<prefix>.dataindex` into a
 * temporary directory and `describe`, given the same prefix, prints one line for each entry, so
 * the first command has to succeed before the second means anything. The other tests do without
 * `index`: they format one entry from a code, provoke usage errors, read the help texts, or point
 * `describe` at a missing or malformed index.
 */
#include "tools/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;

using test::TempDir;

TEST(Cli, IndexThenDescribeABandRun) {
  TempDir dir;
  const std::string prefix = dir.file("run1");
  Result r = run_cli({"index", "--family", "band", "--prefix", prefix, "pbg_polarization=2",
                      "pbg_meas_filter=1", "pbg_measure_neff=1", "title=my run"});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "wrote " + prefix + ".dataindex (10 entries)\n");

  r = run_cli({"describe", prefix});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // The exact count guards got[1] and got[9] below: ASSERT ends the test here instead of letting
  // them read past the vector.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0].rfind("ft=2002 ext=_gaps2.dat fname=" + prefix + "_gaps2.dat", 0), 0u);
  EXPECT_EQ(got[1], "ft=2047 ext=_bandsep.dat fname=" + prefix +
                        "_bandsep.dat cols=[Y+] wnames=['gapnum','gap'] header=[skip] poln=2");
  EXPECT_NE(got[9].find("fname=" + prefix + "_filt_neff_TM.dat"), std::string::npos);
}

TEST(Cli, QScoutAndGreenFamilies) {
  TempDir dir;
  ASSERT_EQ(run_cli({"index", "--family", "qscout", "--prefix", dir.file("q")}).status, kExitOk);
  Result r = run_cli({"describe", dir.file("q")});
  // The line ends in a blank before the newline: the info text goes after `header=[...]` and a
  // space, and here there is none.
  EXPECT_EQ(r.out, "ft=2801 ext=_qvs.dat fname=" + dir.file("q") +
                       "_qvs.dat cols=[X,Y+] xnames=['modenum'] wnames=['&n_r','&n_i',"
                       "'Q_{decay}','Q_{FHA}','V','Q/V','&D&n','&DQ_{decay}','&DQ_{FHA}'] "
                       "header=[skip] \n");
  // A Green-function run records no entries, and both commands say so.
  r = run_cli({"index", "--family", "green", "--prefix", dir.file("g")});
  ASSERT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, "wrote " + dir.file("g") +
                       ".dataindex (0 entries: a Green-function run records no result files in "
                       "its index, by design)\n");
  r = run_cli({"describe", dir.file("g")});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, "(" + dir.file("g") + ".dataindex has no entries)\n");
}

TEST(Cli, SerateFamily) {
  TempDir dir;
  const std::string prefix = dir.file("se");
  Result r = run_cli(
      {"index", "--family", "serate", "--prefix", prefix, "serate_tmode=1", "serate_mmode=3"});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "wrote " + prefix + ".dataindex (1 entries)\n");
  r = run_cli({"describe", prefix});
  EXPECT_EQ(r.out, "ft=1901 ext=.dat fname=" + prefix +
                       "_serate_current.dat cols=[X,Y] xnames=['frequency'] wnames=['serate'] "
                       "header=[] \n");
  // Indexing again under the same prefix has to replace the earlier file: without the two
  // assignments the first line is code 1903, whereas appended entries would leave 1901 first.
  ASSERT_EQ(run_cli({"index", "--family", "serate", "--prefix", prefix}).status, kExitOk);
  r = run_cli({"describe", prefix});
  EXPECT_EQ(r.out.rfind("ft=1903 ext=.dat fname=" + prefix + "_serate_cwcurrent.dat", 0), 0u);
}

TEST(Cli, DescribeOneEntry) {
  struct Case {
    Args args;
    std::string out;
  };
  // With --outsize N at most N - 1 characters are printed: 12 cuts the line to the 11 of "ft=2005
  // ext", 20 to the 19 of "ft=2801 ext=_qvs.da", and 1 leaves none. An empty description prints
  // nothing, not even the newline, and the unknown code 1999 yields a line with ft=-1. All of
  // these still exit with kExitOk.
  const Case cases[] = {
      {{"--code", "2005", "--prefix", "run1", "--info", "poln=0"},
       "ft=2005 ext=.dat fname=run1_neff_TE.dat cols=[X,Y+] xnames=['k'] wnames=['n_{eff}'] "
       "header=[skip] poln=0\n"},
      {{"--code", "2005", "--prefix", "run1", "--outsize", "12"}, "ft=2005 ext\n"},
      {{"--code", "2801", "--prefix", "s", "--null-info", "--outsize", "20"},
       "ft=2801 ext=_qvs.da\n"},
      {{"--code", "1905", "--prefix", "s"}, ""},
      {{"--code", "1999", "--prefix", "s"}, "ft=-1 unknown bx file type 1999 in dataindexbx\n"},
      {{"--code", "2005", "--prefix", "s", "--outsize", "1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Args args = {"describe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run_cli(args);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(Cli, WrongUsageExitsTwoWithUsage) {
  // `describe p --code 5` is refused because it mixes reading an index with describing a single
  // code, and --info excludes --null-info. The output size is bounded on both sides: -1 and
  // 2147483647 are refused here, while 1, 12 and 20 pass in the test above.
  const Args cases[] = {
      {},
      {"frobnicate"},
      {"index", "--prefix", "p"},
      {"index", "--family", "band"},
      {"index", "--family", "nope", "--prefix", "p"},
      {"index", "--family", "band", "--prefix", "p", "a.ind", "b.ind"},
      {"index", "a.ind", "--prefix", "p", "--bogus"},
      {"index", "--family", "band", "--prefix", "p", "averyveryverylongsymbolnamethatdoesnotfit=1"},
      {"index", "--family"},
      {"describe"},
      {"describe", "--code", "x", "--prefix", "p"},
      {"describe", "--code", "5"},
      {"describe", "--code", "5", "--prefix", "p", "--info", "a", "--null-info"},
      {"describe", "p", "--code", "5"},
      {"describe", "--outsize", "-1", "p"},
      {"describe", "--code", "5", "--prefix", "p", "--outsize", "2147483647"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Result r = run_cli(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("usage: dataindexbx"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Cli, HelpOnEveryCommand) {
  const Result overview = run_cli({"--help"});
  EXPECT_EQ(overview.status, kExitOk);
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.name);
    std::string line = std::string("  ") + c.name;
    // Pads to the column of the summary: "  index" has 7 characters and gains 7 blanks. resize
    // would also cut a name of more than 12 characters, so a longer command name needs a wider
    // column here.
    line.resize(14, ' ');
    EXPECT_NE(overview.out.find(line + c.summary + "\n"), std::string::npos) << overview.out;
    const Result r = run_cli({c.name, "--help"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, c.usage);
    // Every command that reads design files warns that the suite's temporary names are deleted.
    const bool reads_designs = std::string_view(c.name) != "describe";
    // The comparison works both ways: `describe` must lack the notice and the other commands must
    // have it, so a new command that reads no designs has to be excepted above.
    EXPECT_EQ(r.out.find("keltra.tmp or beam.$$$") != std::string::npos, reads_designs);
  }
}

TEST(Cli, MissingOrMalformedIndexExitsOneNamingTheFile) {
  TempDir dir;
  Result r = run_cli({"describe", dir.file("none")});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_NE(r.err.find(dir.file("none.dataindex") + ": cannot open data index"), std::string::npos);
  // The third line has xyz where the entry code belongs, hence the ":3:" in the message below;
  // lines count from 1.
  test::write_file(dir.file("bad.dataindex"), "dataindex 1\nprefix\tbad\nxyz\tinfo\n");
  r = run_cli({"describe", dir.file("bad")});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "dataindexbx describe: " + dir.file("bad.dataindex") +
                       ":3: entry code is not a 32-bit integer\n");
}

}  // namespace
}  // namespace dibx::cli
