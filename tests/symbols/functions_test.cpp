#include "symbols/functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "symbols/evaluator.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

struct Case {
  const char* text;
  double value;
  double tolerance;  // 0: exact
};

TEST(Functions, GiveTheirValuesAtEdges) {
  // Angles are in degrees. Arguments outside a domain are pulled to its edge: acos(2) reads as
  // acos(1), which is 0, and log(0) as log(1e-300). Conditions compare the magnitude with 0.5, so
  // if(-0.5, 1, 2) takes the first branch and if(0.4, 1, 2) the second. multiarg counts its
  // selector as argument 1, which is why multiarg(2, 10, 20, 30) is 10.
  const Case cases[] = {
      {"sin(30)", 0.5, 1e-15},
      {"cos(90)", 6.123233995736766e-17, 1e-30},
      {"acos(2)", 0, 0},
      {"asin(-2)", -90, 1e-13},
      {"atan(1)", 45, 1e-13},
      {"atan2(1, 0)", 90, 0},
      {"atan2(0, -1)", 180, 0},
      {"hypot(3, 4)", 5, 0},
      {"sqrt(-4)", 0, 0},
      {"sqrt(16)", 4, 0},
      {"abs(-2.5)", 2.5, 0},
      {"log(0)", std::log(1e-300), 0},
      {"log2(8)", 3, 1e-15},
      {"log10(0.001)", -3, 1e-15},
      {"exp(1)", M_E, 1e-15},
      {"erf(0)", 0, 1e-7},
      {"erfc(0)", 1, 1e-7},
      {"erf(1)", std::erf(1.0), 2e-7},
      {"erfc(-1)", std::erfc(-1.0), 2e-7},
      {"cosh(0)+sinh(0)+tanh(0)", 1, 0},
      {"u(-1)", 0, 0},
      {"u(0)", 0.5, 0},
      {"u(2)", 1, 0},
      {"um(0)", 0, 0},
      {"up(0)", 1, 0},
      {"clip(1.5)", 1, 0},
      {"clip(-0.5)", 0, 0},
      {"clip(0.3)", 0.3, 0},
      {"sign(0)", 1, 0},
      {"sign(-3)", -1, 0},
      {"round(2.5)", 3, 0},
      {"round(-2.5)", -3, 0},
      {"round(-0.4)", 0, 0},
      {"floor(-0.5)", -1, 0},
      {"ceil(-0.5)", 0, 0},
      {"step(0.25)", 1, 0},
      {"step(0.75)", 0, 0},
      {"step(-0.25)", 0, 0},
      {"step(-0.75)", 1, 0},
      {"step(1)", 1, 0},
      {"step2(0.3, 0.25)", 0, 0},
      {"step2(-0.8, 0.25)", 1, 0},
      {"multiarg(2, 10, 20, 30)", 10, 0},
      {"multiarg(4, 10, 20, 30)", 30, 0},
      {"multiarg(1, 10, 20)", 1, 0},
      {"multiarg(9, 10)", 0, 0},
      {"min(3, 1, 2)", 1, 0},
      {"min()", 1e30, 0},
      {"min(2e30)", 1e30, 0},
      {"max(-5e30)", -1e30, 0},
      {"if(0.4, 1, 2)", 2, 0},
      {"if(0.5, 1, 2)", 1, 0},
      {"if(-0.5, 1, 2)", 1, 0},
      {"eq(1, 1.05, 0.1)", 1, 0},
      {"ne(1, 1.05, 0.1)", 0, 0},
      {"eq(1, 1.05)", 0, 0},
      {"ne(1, 1.05)", 1, 0},
      {"gt(2, 1)+ge(1, 1)+lt(1, 2)+le(2, 2)", 4, 0},
      {"gt(1, 2)+ge(0, 1)+lt(2, 1)+le(3, 2)", 0, 0},
      {"gt(1)", 1, 0},  // a missing argument reads as 0
      {"not(0.4)", 1, 0},
      {"and(1, 0.4)", 0, 0},
      {"and(1, 0.6)", 1, 0},
      {"or(0, 0.6)", 1, 0},
      {"or(0, 0.4)", 0, 0},
      {"ranseq(0, 3)", 0, 0},
      {"ranseq(-1, 3)", 0.5, 0},
      {"ranseq(-2, 3)", -0.5, 0},
      {"ranseq(5)", 0, 0},
      {"ranline(1, 2)", 0, 0},
      {"slabneff(0, 0, 1.55, 1.0, 1.45, 1.5, 0.1)", 1.45, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double v = eval_expression(0, nullptr, c.text);
    ASSERT_EQ(eval_error(), kEvalOk);
    if (c.tolerance == 0) {
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_NEAR(v, c.value, c.tolerance);
    }
  }
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of this zero needs its own check.
  EXPECT_TRUE(std::signbit(eval_expression(0, nullptr, "ceil(-0.5)")));
  // 90 degrees in radians has no exact double, so the tangent is huge but finite.
  const double t = eval_expression(0, nullptr, "tan(90)");
  EXPECT_TRUE(std::isfinite(t));
  EXPECT_GT(t, 1e15);
}

TEST(Functions, LookUpNamesAndCodes) {
  double code = -1;
  EXPECT_EQ(func_lookup("userdata", &code), 1);
  EXPECT_EQ(code, 46);
  EXPECT_EQ(func_lookup("userreal", &code), 1);
  EXPECT_EQ(code, 46);
  EXPECT_EQ(func_lookup("userimag", &code), 1);
  EXPECT_EQ(code, 47);
  EXPECT_EQ(func_lookup("sqrt", &code), 1);
  EXPECT_EQ(code, 1);
  // Names are case-sensitive, and a failed lookup overwrites the old code with 0.
  EXPECT_EQ(func_lookup("Sqrt", &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(apply_func1(27, 1), 0.0);
  // Code 1 is sqrt, as looked up above, and takes one argument; the two-argument call gives 0.
  EXPECT_EQ(apply_func2(1, 1, 1), 0.0);
  EXPECT_EQ(apply_funcn(3, 0, nullptr, nullptr), 0.0);
  // Outside an evaluation, a wrong argument count only sets the error flag.
  const double args[] = {0, 1};
  EXPECT_EQ(apply_funcn(31, 1, args, nullptr), 0.0);
  EXPECT_EQ(eval_error(), kEvalSyntax);
}

}  // namespace
}  // namespace dibx
