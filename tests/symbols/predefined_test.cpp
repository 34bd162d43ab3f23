/*
 * Checks the table of predefined constants: its size, lookups by name, the rounding to integer
 * codes, and the way back from a code to a taper or profile name. The last test reads constants
 * through the symbols of a design, where they pass through the evaluator.
 */
#include "symbols/predefined.h"

#include <gtest/gtest.h>

#include "symbols/symtab.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

// Several names may share one value, such as ST_TESSAR and ST_NODARI, so a value does not identify
// a name.
TEST(Predefined, HoldsEveryConstantOnce) {
  EXPECT_EQ(predef_count(), 250);
  EXPECT_EQ(kPredefinedCount, 250);
  struct Want {
    const char* name;
    double value;
  };
  const Want wants[] = {
      {"autoheight", -1e30},
      {"inf", 1e30},
      {"c", 2.99792458e14},
      {"e", 2.718281828459045},
      {"pi", 3.141592653589793},
      {"yes", 1},
      {"no", 0},
      {"TAPER_ARC", -1},
      {"ST_TESSAR", 5},
      {"ST_NODARI", 5},
      {"FDTD_BC_ASYMMETRIC", 4},
      {"FDTD_BC_ANTISYMMETRIC", 4},
      {"PROF_NONE", 0},
      {"PROF_INACTIVE", 0},
      {"PROF_USER_1", 4},
      {"PROF_USER_16", 19},
      {"APOD_USER_16", 20},
      {"CHIRP_USER_1", 1},
      {"KBAR_BETA", -2},
      {"COLOR_NONE", -2},
      {"OUTPUT_DEFAULT", 11},
      {"PBG_LAYOUT_FCT", 12},
      {"PBG_2DORIENT_XZ", 2},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    double v = 123;
    EXPECT_EQ(predef_lookup(w.name, &v), 1);
    EXPECT_EQ(v, w.value);
  }
  // The starting 123 shows that a failed lookup writes 0 instead of leaving the variable alone.
  // The name fails for its lower case.
  double v = 123;
  EXPECT_EQ(predef_lookup("taper_arc", &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(is_predefined("PROF_USER_17"), 0);
  EXPECT_EQ(is_predefined(nullptr), 0);
  EXPECT_EQ(is_predefined("TAPER_USER_16"), 1);
}

// The results match adding 0.5 and dropping the fraction towards zero: 1 stays 1, but -1 becomes
// -0.5 and then 0, and -2 becomes -1.
TEST(Predefined, IntegerCodesRoundUpFromHalf) {
  EXPECT_EQ(predef_int("TAPER_LINEAR"), 1);
  EXPECT_EQ(predef_int("TAPER_ARC"), 0);
  EXPECT_EQ(predef_int("PROF_DEFAULT"), 0);
  EXPECT_EQ(predef_int("KBAR_BETA"), -1);
  EXPECT_EQ(predef_int("unknown"), 0);
  EXPECT_EQ(predef_int("default"), -2147483647 - 1);  // -1e30 saturates
}

TEST(Predefined, NamesTapersAndProfiles) {
  EXPECT_STREQ(taper_name(-1), "TAPER_ARC");
  EXPECT_STREQ(taper_name(0), "TAPER_NONE");
  EXPECT_STREQ(taper_name(3), "TAPER_EXPONENTIAL");
  EXPECT_STREQ(taper_name(5), "TAPER_USER_2");
  EXPECT_STREQ(taper_name(19), "TAPER_USER_16");
  // A code without a name gives an empty string, not null.
  EXPECT_STREQ(taper_name(-5), "");
  // PROF_NONE has the value 0 as well; the reverse lookup settles on this name.
  EXPECT_STREQ(profile_name(0), "PROF_INACTIVE");
  EXPECT_STREQ(profile_name(3), "PROF_DIFFUSED");
  EXPECT_STREQ(profile_name(4), "PROF_USER_1");
}

TEST(Predefined, ConstantNameAsSymbolTextReadsDirectly) {
  test::TempDir dir;
  // t is a constant name alone, x uses one inside arithmetic.
  CircuitPtr c = test::make_design({"t=TAPER_LINEAR", "x=PBG_POLN_TM*2"});
  EXPECT_EQ(symtab_get_value(circuit_symbols(*c), "t"), 1);
  EXPECT_EQ(symtab_get_value(circuit_symbols(*c), "x"), 2);
}

}  // namespace
}  // namespace dibx
