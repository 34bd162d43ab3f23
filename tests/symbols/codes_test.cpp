#include "symbols/codes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "symbols/predefined.h"

namespace dibx {
namespace {

// What the writer prints for a code must read back, through the constants or the family
// lookup, as the same code; aliases read back but are never printed.
TEST(Codes, EveryPrintedNameReadsBackAsItsCode) {
  for (const EnumFamily* f : enum_families()) {
    for (int i = 0; i < f->count; ++i) {
      const CodeName& c = f->codes[i];
      SCOPED_TRACE(c.name);
      double value = 0;
      EXPECT_EQ(predef_lookup(c.name, &value), c.role == CodeRole::kUnlisted ? 0 : 1);
      int code = 12345;
      ASSERT_TRUE(enum_lookup(c.name, code));
      EXPECT_EQ(code, c.value);
      char buffer[32];
      const char* printed = enum_name(*f, c.value, buffer);
      if (c.role == CodeRole::kAlias) continue;
      int back = 12345;
      if (!enum_lookup(printed, back)) back = static_cast<int>(value);
      EXPECT_EQ(back, c.value) << printed;
    }
  }
}

TEST(Codes, NoNameBelongsToTwoFamiliesOrRepeats) {
  std::map<std::string, int> seen;
  for (const EnumFamily* f : enum_families()) {
    for (int i = 0; i < f->count; ++i) ++seen[f->codes[i].name];
  }
  for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
}

// Every enumerator, expanded from the one list of codes, equals the predefined constant of its
// name; the first and last predefined user names of each run count up from PREFIX1.
TEST(Codes, EveryEnumeratorEqualsItsPredefinedConstant) {
  struct Case {
    std::string name;
    int enumerator;
    bool constant;
  };
  std::vector<Case> cases;
#define DIBX_TEST_NAME(name, value) cases.push_back({#name, name, true});
#define DIBX_TEST_UNLISTED(name, value) cases.push_back({#name, name, false});
#define DIBX_TEST_RUN(prefix, first, open)         \
  cases.push_back({#prefix "1", prefix##1, true}); \
  cases.push_back(                                 \
      {#prefix + std::to_string(kPredefinedUserRun), prefix##1 + kPredefinedUserRun - 1, true});
#define DIBX_TEST_FAMILY(descriptor, list) \
  list(DIBX_TEST_NAME, DIBX_TEST_NAME, DIBX_TEST_UNLISTED, DIBX_TEST_RUN)
  DIBX_CODE_FAMILIES(DIBX_TEST_FAMILY)
#undef DIBX_TEST_FAMILY
#undef DIBX_TEST_RUN
#undef DIBX_TEST_UNLISTED
#undef DIBX_TEST_NAME
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double value = 0;
    ASSERT_EQ(predef_lookup(c.name.c_str(), &value), c.constant ? 1 : 0);
    if (c.constant) {
      EXPECT_EQ(value, c.enumerator);
    }
    int code = 12345;
    ASSERT_TRUE(enum_lookup(c.name, code));
    EXPECT_EQ(code, c.enumerator);
  }
}

TEST(Codes, UserRunsPrintAndReadWithinTheirLimits) {
  struct Case {
    const EnumFamily* family;
    int code;
    const char* printed;
  };
  const Case cases[] = {
      {&kTaperNames, TAPER_USER_1, "TAPER_USER_1"},
      {&kTaperNames, TAPER_USER_1 + 20, "TAPER_USER_21"},  // open run
      {&kTaperNames, -2, "-2"},
      {&kProfileNames, PROF_USER_1 + 15, "PROF_USER_16"},
      {&kProfileNames, -1, "-1"},  // PROF_DEFAULT is an alias, not printed
      {&kProfileNames, 0, "PROF_INACTIVE"},
      {&kApodizationNames, APOD_USER_1 + 15, "APOD_USER_16"},
      {&kApodizationNames, APOD_USER_1 + 16, "21"},  // closed run
      {&kChirpNames, CHIRP_USER_1 + 16, "17"},
      {&kMarkNames, 0, "MARK_NONE"},
      {&kFdtdBoundaryNames, 4, "FDTD_BC_ASYMMETRIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    char buffer[32];
    EXPECT_STREQ(enum_name(*c.family, c.code, buffer), c.printed);
  }
  int code = 0;
  EXPECT_TRUE(enum_lookup("TAPER_USER_16", code));
  EXPECT_EQ(code, TAPER_USER_1 + 15);
  for (const char* name : {"TAPER_USER_17", "TAPER_USER_0", "TAPER_USER_", "TAPER_USER_1x",
                           "APOD_USER_-1", "taper_none"}) {
    SCOPED_TRACE(name);
    code = 777;
    EXPECT_FALSE(enum_lookup(name, code));
    EXPECT_EQ(code, 777);
  }
}

}  // namespace
}  // namespace dibx
