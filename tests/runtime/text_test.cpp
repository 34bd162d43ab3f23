/*
 * Checks the text helpers: bounded copying, escaping for display and for XML, and converting
 * numbers to and from text. Most tests walk a table of inputs with expected results and name the
 * current row through SCOPED_TRACE. The number tests hold the conversions to the C locale's form,
 * whatever locale is active, and separate strict parsing of a whole text from reading a leading
 * prefix.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "runtime/numbers.h"
#include "runtime/strings.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

TEST(CopyField, CutsAtTheFieldAndAlwaysTerminates) {
  char field[8];
  EXPECT_TRUE(copy_field(field, "abc"));
  EXPECT_STREQ(field, "abc");
  // Eight bytes hold seven characters and the terminator, so "abcdefghij" is cut to "abcdefg" and
  // false reports the loss. A null source counts as empty text and succeeds.
  EXPECT_FALSE(copy_field(field, "abcdefghij"));
  EXPECT_STREQ(field, "abcdefg");
  EXPECT_TRUE(copy_field(field, static_cast<const char*>(nullptr)));
  EXPECT_STREQ(field, "");
  // There is room for the terminator alone; the initial 'x' makes sure that it really gets
  // written.
  char one[1] = {'x'};
  EXPECT_FALSE(copy_field(one, "a"));
  EXPECT_EQ(one[0], '\0');
  // With size 0 not even a terminator fits, so the answer is false.
  EXPECT_FALSE(copy_bounded(field, 0, "a"));
}

TEST(EscapeControls, ShowsControlBytesAndKeepsEverythingElse) {
  struct Case {
    std::string text;
    bool keep_newlines;
    std::string shown;
  };
  // Backslashes are not doubled, so the result is for reading and cannot be turned back with
  // certainty. Bytes from 0x80 up stay as they are. keep_newlines spares the newline but not other
  // control bytes. The explicit length 5 keeps the text after the NUL, where a plain literal would
  // end.
  const Case cases[] = {
      {"plain C:\\dir\\f.ind \xc3\xa9", false, "plain C:\\dir\\f.ind \xc3\xa9"},
      {"a\nb\tc\rd", false, "a\\nb\\tc\\rd"},
      {"a\nb", true, "a\nb"},
      {std::string("nul\0x", 5), false, "nul\\x00x"},
      {"\x1b[2J\x07\x7f", true, "\\x1b[2J\\x07\\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(escape_controls(c.text, c.keep_newlines), c.shown);
  }
}

// Well-formed UTF-8 stays; each byte that begins no character XML allows becomes U+FFFD.
TEST(XmlEscape, KeepsUtf8AndReplacesBytesThatAreNoCharacter) {
  const std::string r = "\xef\xbf\xbd";
  // Replacement goes byte by byte, so a bad three-byte sequence gives three U+FFFD, and the "<"
  // after a cut-off sequence is still escaped. A control byte such as 0x01 is spelled out as \x01
  // instead. The last input is split into two literals because "\x01b" would be read as one hex
  // escape.
  const struct {
    std::string in, out;
  } cases[] = {
      {"a<b & \"c\" 'd'>", "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"caf\xe9!", "caf" + r + "!"},                        // Latin-1
      {"\x80\xbf", r + r},                                  // stray continuation bytes
      {"\xc0\xaf\xe0\x80\xaf", r + r + r + r + r},          // overlong forms
      {"\xed\xa0\x80", r + r + r},                          // a surrogate
      {"\xf4\x90\x80\x80\xf8", r + r + r + r + r},          // beyond U+10FFFF, no lead byte
      {"\xef\xbf\xbe\xef\xbf\xbf", r + r + r + r + r + r},  // U+FFFE, U+FFFF
      {"\xe2\x82", r + r},                                  // cut short
      {"\xe2\x82<", r + r + "&lt;"},
      {"a\x01"
       "b",
       "a\\x01b"},
  };
  for (const auto& c : cases) {
    // The raw input may hold control bytes, so the trace shows it escaped.
    SCOPED_TRACE(escape_controls(c.in));
    EXPECT_EQ(xml_escape(c.in), c.out);
  }
}

TEST(Numbers, FormatNumberWritesWhatTheCLocaleWould) {
  // Includes the sign of -0.0, the smallest and largest doubles, and both sides of the point where
  // %g changes form: 1e-4 prints as 0.0001, 1e-5 as 1e-05.
  const double values[] = {0.0,
                           -0.0,
                           0.3,
                           1.25,
                           -2.5e-7,
                           1e20,
                           123456789012.0,
                           1.0 / 3,
                           1e-5,
                           1e-4,
                           6.02214076e23,
                           5e-324,
                           1.7976931348623157e308,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (const int precision : {10, 5, 17, 1}) {
    for (const double v : values) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.*g", precision, v);
      SCOPED_TRACE(expected);
      EXPECT_EQ(format_number(v, precision), expected);
    }
  }
  // Five bytes hold four characters and the terminator, so 0.3333333333 is cut to "0.33", without
  // rounding.
  char small[5];
  EXPECT_STREQ(format_number(small, sizeof small, 1.0 / 3), "0.33");  // cut and terminated
}

TEST(Numbers, FormattingAndScanningIgnoreADecimalCommaLocale) {
  const test::CommaLocale comma;
  DIBX_NEED_COMMA_LOCALE(comma);
  char c_text[32];
  std::snprintf(c_text, sizeof c_text, "%.10lg", 0.3);
  // Confirms that the comma locale is really in force; without it the checks below would prove
  // nothing.
  EXPECT_STREQ(c_text, "0,3");  // what a locale-dependent path would write
  EXPECT_EQ(format_number(0.3), "0.3");
  EXPECT_EQ(format_number(-1.5e-9), "-1.5e-09");
  double v = 0.0;
  EXPECT_TRUE(parse_decimal("0.25", v));
  EXPECT_EQ(v, 0.25);
  EXPECT_FALSE(parse_decimal("0,25", v));
  EXPECT_EQ(parse_leading_double("1.25xyz"), 1.25);
}

TEST(Numbers, ParseDecimalAcceptsOnlyWholeDecimalTexts) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Unlike parse_leading_double, this parser refuses leading blanks and trailing characters. A
  // value too large for a double is still accepted and becomes infinity.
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
  // Four hundred zeros go well past the largest double, about 1.8e308.
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    double value;
  };
  // Digits and exponent must be weighed together: "1" with 400 zeros and e-5 is 1e395, still
  // infinite, while the same digits with a huge negative exponent give 0. The twenty-digit
  // exponents do not fit a 64-bit integer, so they must not wrap round.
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
    // A start value that no row expects shows that the parser really stores a result.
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
  // Out-of-range values stop at the limits of int. The lowest is written as a subtraction because
  // 2147483648 itself does not fit an int.
  EXPECT_EQ(parse_leading_int("-99999999999"), -2147483647 - 1);
}

TEST(IsNumber, TrimsTrailingSeparatorsInPlace) {
  // is_number shortens the text it is given, so it needs a writable array rather than a literal.
  // Blanks, commas and semicolons are cut from the end, and a text made only of them becomes empty
  // and is no number.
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
