#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/numbers.h"
#include "runtime/strings.h"

namespace dibx {
namespace {

TEST(CopyField, CutsAtTheFieldAndAlwaysTerminates) {
  char field[8];
  EXPECT_TRUE(copy_field(field, "abc"));
  EXPECT_STREQ(field, "abc");
  EXPECT_FALSE(copy_field(field, "abcdefghij"));
  EXPECT_STREQ(field, "abcdefg");
  EXPECT_TRUE(copy_field(field, static_cast<const char*>(nullptr)));
  EXPECT_STREQ(field, "");
  char one[1] = {'x'};
  EXPECT_FALSE(copy_field(one, "a"));
  EXPECT_EQ(one[0], '\0');
  EXPECT_FALSE(copy_bounded(field, 0, "a"));
}

TEST(Numbers, ParseDecimalAcceptsOnlyWholeDecimalTexts) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1", true, 1},
      {"-2.5", true, -2.5},
      {"+3", true, 3},
      {".5", true, 0.5},
      {"1.5e-3", true, 1.5e-3},
      {"1E3", true, 1000},
      {"1e400", true, HUGE_VAL},
      {"", false, 0},
      {"-", false, 0},
      {"1x", false, 0},
      {" 1", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x1A", false, 0},
      {"1,5", false, 0},
      {"infinity", false, 0},
      {"e5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -7;
    EXPECT_EQ(parse_decimal(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(Numbers, OutOfRangeTextsGoToInfinityOrZeroByTheirMagnitude) {
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"1" + zeros, HUGE_VAL},
      {"-1" + zeros, -HUGE_VAL},
      {"1" + zeros + "e-5", HUGE_VAL},
      {"0." + zeros + "1", 0.0},
      {"0." + zeros + "1e-5", 0.0},
      {"1e-400", 0.0},
      {"1e99999999999999999999", HUGE_VAL},
      {"1" + zeros + "e-99999999999999999999", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    double v = -7;
    EXPECT_TRUE(parse_decimal(c.text, v));
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(parse_leading_double(c.text), c.value);
  }
}

TEST(Numbers, ParseLeadingIntReadsLikeTheCConversion) {
  EXPECT_EQ(parse_leading_int("  12abc"), 12);
  EXPECT_EQ(parse_leading_int("-3"), -3);
  EXPECT_EQ(parse_leading_int("x"), 0);
  EXPECT_EQ(parse_leading_int(""), 0);
  EXPECT_EQ(parse_leading_int("99999999999"), 2147483647);
  EXPECT_EQ(parse_leading_int("-99999999999"), -2147483647 - 1);
}

TEST(IsNumber, TrimsTrailingSeparatorsInPlace) {
  char a[] = "2.5 ,;";
  EXPECT_EQ(is_number(a), 1);
  EXPECT_STREQ(a, "2.5");
  char b[] = "inf";
  EXPECT_EQ(is_number(b), 0);
  char c[] = " ,";
  EXPECT_EQ(is_number(c), 0);
  EXPECT_STREQ(c, "");
}

}  // namespace
}  // namespace dibx
