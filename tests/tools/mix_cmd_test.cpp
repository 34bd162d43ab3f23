/*
 * Runs the mix command on a small materials design and compares what it prints with records
 * written out by hand. Options, settings and the design file stand before "--", and the materials
 * to mix stand after it. Each material gives a spec line followed by its record; --omega adds a
 * value at that frequency, and --table adds entry numbers and a dump of the material table. The
 * last test separates materials the library refuses, which end in a failure status, from command
 * lines the program refuses, which end in a usage status.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"
#include "tests/tools/cli_support.h"
#include "tools/cli.h"

namespace dibx::cli {
namespace {

using test::Result;
using test::run_cli;

const std::string kDesign = std::string(DIBX_FIXTURES) + "/materials/mix.ind";

// The lines of a record without terms.
std::string plain(int kind, int type, const char* inf, const char* n2_param = "0") {
  // The value inf is passed as text, so the comparison also covers how the number is formatted.
  return "kind " + std::to_string(kind) + "\ntype " + std::to_string(type) + "\ninf " + inf +
         "\nchi2 0\nn2_param " + n2_param + "\nn2_scoef 0\n";
}

TEST(MixCommand, PrintsMixturesEntriesAndTheTable) {
  test::TempDir dir;
  // Glass is given twice on purpose: the second time must return entry 1 again, leaving the table
  // at three entries.
  const Result r = run_cli({"mix", kDesign, "--table", "--", "Glass", "1+Drude", "Kerr", "Glass"});
  EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
  // The word 1 picks material 1, Glass. Both parts count half: inf is (2.25 + 1) / 2 = 1.625, and
  // the Drude strength 4 becomes 2.
  const std::string drude_mix =
      "kind 1\ntype 2\ninf 1.625\ndsp 2 1 0.5 0\nchi2 0\nn2_param 0\nn2_scoef 0\n";
  // The stored Kerr entry carries a dsp term that the record printed for its spec does not have,
  // so plain() cannot build it.
  const std::string kerr_entry =
      "kind 1\ntype 3\ninf 2\ndsp 1 0 0 1000000000000\nchi2 0\nn2_param 0.001\nn2_scoef 0\n";
  EXPECT_EQ(r.out, "spec Glass\n" + plain(1, 0, "2.25") + "entry 1\n" +  //
                       "spec 1+Drude\n" + drude_mix + "entry 2\n" +      //
                       "spec Kerr\n" + plain(1, 3, "2", "0.001") + "entry 3\n" + "spec Glass\n" +
                       plain(1, 0, "2.25") + "entry 1\n" +
                       "table_count 3\ntable_capacity 4\nsorted 1 3 2\n" +  //
                       "table_entry 1\n" + plain(1, 0, "2.25") +            //
                       "table_entry 2\n" + drude_mix +                      //
                       "table_entry 3\n" + kerr_entry);
}

// A host's decimal comma never reaches the printed numbers.
TEST(MixCommand, NumbersIgnoreTheLocale) {
  test::TempDir dir;
  test::CommaLocale comma;
  DIBX_NEED_COMMA_LOCALE(comma);
  const Result r = run_cli({"mix", kDesign, "--omega", "1", "--", "Glass*0.5+Glass*0.5"});
  EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
  // 1.125 is (2.25 * 0.5 + 2.25 * 0.5) / 2, the mean of the two weighted parts and not their sum,
  // 2.25. It also needs 0.5 on the command line to be read with a decimal point.
  EXPECT_NE(r.out.find("permittivity 1.125 0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(','), std::string::npos) << r.out;
}

TEST(MixCommand, FollowsTheDesignsSettings) {
  test::TempDir dir;
  struct Case {
    const char* what;
    Args args;
    std::string out;
  };
  // In the first two cases Drude holds 0.6 and Glass 0.4; the bias setting alone turns the winner
  // from Drude to Glass. The mean case gives (2.25 + 2) / 2 = 2.125 and puts its settings ahead of
  // the design file. The Drude value works out as 1 + 4 * (-1 + 0.5i) / 1.25 = -2.2 + 1.6i.
  const Case cases[] = {
      {"majority, plain bias",
       {"mix", kDesign, "nddata_accum_method=3", "nddata_accum_bias=2", "--",
        "Glass*0.4+Drude*0.6"},
       "spec Glass*0.4+Drude*0.6\n" + plain(1, 0, "2.25")},
      {"majority, even bias",
       {"mix", kDesign, "nddata_accum_method=3", "--", "Glass*0.4+Drude*0.6"},
       "spec Glass*0.4+Drude*0.6\nkind 1\ntype 2\ninf 1\ndsp 4 1 0.5 0\nchi2 0\nn2_param 0\n"
       "n2_scoef 0\n"},
      {"mean: Kerr counts as dispersive, of value 2 at any frequency",
       {"mix", "nddata_accum_method=1", "nddata_accum2_method=1", kDesign, "--", "Glass+Kerr",
        "=3,1,0.5"},
       "spec Glass+Kerr\n" + plain(1, 0, "2.125") + "spec =3,1,0.5\n" +
           "kind 1\ntype 1\ninf 3\ndsp 0.5 0 1 0\nchi2 0\nn2_param 0\nn2_scoef 0\n"},
      {"permeability and the value at a frequency",
       {"mix", kDesign, "--mu", "--omega", "2", "--", "Magnet+Glass"},
       "spec Magnet+Glass\n" + plain(2, 0, "2") + "permittivity 2 0\n"},
      {"Drude at omega 1: 1 + 4 / (-1 - 0.5i)",
       {"mix", kDesign, "--omega", "1", "--", "Drude"},
       "spec Drude\nkind 1\ntype 2\ninf 1\ndsp 4 1 0.5 0\nchi2 0\nn2_param 0\nn2_scoef 0\n"
       "permittivity -2.2000000000000002 1.6000000000000001\n"},
      {"no design file", {"mix", "--", "=1.5"}, "spec =1.5\n" + plain(1, 0, "1.5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.status, kExitOk) << r.err << r.printed;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(MixCommand, ReportsLibraryErrorsAndBadUsage) {
  test::TempDir dir;
  Result r = run_cli(
      {"mix", kDesign, "nddata_accum_method=1", "nddata_accum_warn=1", "--", "Glass*1", "Glass"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.printed, "\nError: weighted accum with method!=0 not possible\n");
  // The refused mixture leaves only its spec line, and the next material is still worked out,
  // though the exit status reports the failure.
  EXPECT_EQ(r.out, "spec Glass*1\nspec Glass\n" + plain(1, 0, "2.25"));

  struct Case {
    Args args;
    const char* message;
  };
  // 1e309 is beyond the range of a double and is refused, as is nan. The --omega case shows that
  // "--" is not taken as the option's number.
  const Case bad[] = {
      {{"mix", kDesign}, "'--' must come before the materials"},
      {{"mix", kDesign, "--"}, "no material given"},
      {{"mix", kDesign, "--", "Glass+Air"}, "unknown material 'Air'"},
      {{"mix", kDesign, "--", "5"}, "unknown material '5'"},
      {{"mix", kDesign, "--", "Glass*x"}, "malformed weight in 'Glass*x'"},
      {{"mix", kDesign, "--", "Glass*1e309"}, "malformed weight in 'Glass*1e309'"},
      {{"mix", kDesign, "--", "=1,2,3,4"}, "malformed value '=1,2,3,4'"},
      {{"mix", kDesign, "--", "=a"}, "malformed value '=a'"},
      {{"mix", kDesign, "--", "=1e309"}, "malformed value '=1e309'"},
      {{"mix", kDesign, "--", "=1,nan"}, "malformed value '=1,nan'"},
      {{"mix", kDesign, "--omega", "--", "Glass"}, "--omega needs W (a number)"},
      // After "--" every word is a SPEC: an option there was meant before it.
      {{"mix", kDesign, "--", "Glass", "--table"},
       "'--table' is not a SPEC: options go before '--'"},
      {{"mix", kDesign, "--eps", "--", "Glass"}, "unknown option '--eps'"},
      {{"mix", kDesign, "other.ind", "--", "Glass"}, "unexpected argument 'other.ind'"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.message);
    r = run_cli(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    // A result of 0 from rfind with start 0 means err begins with this text, so the message must
    // come first and the usage directly after it.
    EXPECT_EQ(r.err.rfind(std::string("dataindexbx mix: ") + c.message + "\nusage:", 0), 0u)
        << r.err;
  }
}

}  // namespace
}  // namespace dibx::cli
