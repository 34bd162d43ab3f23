#include "symbols/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "symbols/design_handle.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::make_design;
using test::TempDir;

struct Case {
  const char* text;
  double value;  // expected when kind is 0
  int kind;
};

class Evaluator : public testing::Test {
 protected:
  void SetUp() override { set_current_design(design_.get()); }
  void TearDown() override { set_current_design(nullptr); }
  void check(const Case& c) {
    SCOPED_TRACE(c.text);
    const double v = eval_text(c.text);
    EXPECT_EQ(eval_error(), c.kind);
    if (c.kind == kEvalOk) {
      EXPECT_DOUBLE_EQ(v, c.value);
    } else {
      EXPECT_EQ(v, 0.0);
    }
  }
  TempDir dir_;
  CircuitPtr design_ = make_design({"a=b*2", "b=3", "w=5", "pi=4", "loop=loop+1", "p=q+1", "q=p+1",
                                    "f=data.txt", "sin=3", "x1e=2", "deep=((b))"});
};

TEST_F(Evaluator, FollowsTheGrammar) {
  const Case cases[] = {
      {"2+3*4", 14, 0},
      {"(2+3)*4", 20, 0},
      {"2^3^2", 64, 0},  // left to right
      {"-2^2", -4, 0},
      {"2^-1", 0.5, 0},
      {"2^-1*4", 0.0625, 0},  // the minus covers the product 1*4
      {"2/-4/2", -1, 0},
      {"-3-2", -5, 0},
      {"--3", 3, 0},
      {"  7  ", 7, 0},
      {"1.5e-3", 1.5e-3, 0},
      {"1E3", 1000, 0},
      {"2E-3", 0, kEvalSyntax},  // "2E" is no number: no sign exception after "E"
      {"x1e-3", 2 - 3, 0},       // a name splits at the minus
      {"3;", 3, 0},
      {"", 0, kEvalSyntax},
      {"   ", 0, kEvalSyntax},
      {"2 3", 0, kEvalSyntax},
      {"+5", 0, kEvalSyntax},
      {"2*", 0, kEvalSyntax},
      {"2\t", 0, kEvalSyntax},  // only blanks separate tokens
      {"(1+2", 0, kEvalMissing},
      {"1/0", 0, kEvalDivZero},
      {"1/(2-2)", 0, kEvalDivZero},
      {"max(1 2 3)", 3, 0},
      {"max(1,)", 1, 0},
      {"max(1,2,3,4,5,6,7,8,9,10)", 10, 0},
      {"max(1,2,3,4,5,6,7,8,9,10,11)", 0, kEvalMissing},
      {"max(,1)", 0, kEvalSyntax},
      {"cos 60", 0, kEvalMissing},
      {"cos(60)^2", 0.25, 0},
      {"atan2(1 0)", 0, kEvalMissing},
      {"hypot(3,4", 0, kEvalMissing},
      {"\"text\"", 0, kEvalSyntax},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(Evaluator, ResolvesNamesInOrder) {
  const Case cases[] = {
      {"a+1", 7, 0},          // a -> b*2 -> 3*2
      {"W", 0, kEvalSyntax},  // case-sensitive
      {"pi*2", 2 * M_PI, 0},  // the constant hides the symbol pi
      {"pi", M_PI, 0},
      {"sin", 3, 0},  // a symbol hides the function
      {"sin(30)", 0, kEvalSyntax},
      {"TAPER_LINEAR+1", 2, 0},
      {"taper_linear", 0, kEvalSyntax},
      {"loop", 0, kEvalTooDeep},  // circular definitions run into the depth limit
      {"p+1", 0, kEvalTooDeep},
      {"deep*2", 6, 0},
      {"undefined", 0, kEvalSyntax},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(Evaluator, SurvivesAnyText) {
  const std::string long_name(200, 'x');
  const std::string long_number(96, '1');
  const std::string opened = std::string(5000, '(') + "1" + std::string(5000, ')');
  const std::string minuses = std::string(5000, '-') + "1";
  const std::string bytes = "\x80\xff\x01\x7f+1";
  const std::string long_exponent = std::string(95, '1') + "e-300";
  const Case cases[] = {
      {long_name.c_str(), 0, kEvalSyntax},
      {long_number.c_str(), 0, kEvalSyntax},
      {long_exponent.c_str(), 0, kEvalSyntax},
      {opened.c_str(), 0, kEvalSyntax},
      {minuses.c_str(), 0, kEvalSyntax},
      {bytes.c_str(), 0, kEvalSyntax},
      {"$", 0, kEvalSyntax},
      {"\"", 0, kEvalSyntax},
  };
  for (const Case& c : cases) check(c);
  check({std::string(500, '(').append("2").append(500, ')').c_str(), 2, 0});
  check({std::string(94, '1').c_str(), 1.111111111111111e93, 0});
}

TEST_F(Evaluator, RecoversAfterEveryFailure) {
  check({"p", 0, kEvalTooDeep});
  check({"a", 6, 0});
  // An error raised by a built-in function leaves through the caller's trap, not through the
  // evaluator; the next evaluation starts afresh.
  const bool ok = run_trapped(
      [] {
        testing::internal::CaptureStdout();
        eval_text("1+userdata(\"missing.dat\", 1)");
        return true;
      },
      false);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(printed, "\nError: can't open user data file missing.dat.\n");
  check({"a*2", 12, 0});
  check({"slabneff(0,0,1.55,1.45,1.45,1.5)", 0, kEvalSyntax});  // six arguments
  check({"b", 3, 0});
}

TEST(SymbolResolution, FollowsEditsOfTheTableAndSwitchesBetweenTables) {
  TempDir dir;
  CircuitPtr one = make_design({"b=2", "d=4", "h=6"});
  CircuitPtr two = make_design({"a=1", "b0=3", "d=40"});
  const SymbolTable t = circuit_symbols(*one);
  struct Step {
    Circuit* table;
    const char* text;
    double value;
    int kind;
    const char* edit;  // applied after the step: "-name" deletes, "+name" sets it to 5
  };
  const Step steps[] = {
      {one.get(), "d+h", 10, kEvalOk, nullptr},
      {two.get(), "d", 40, kEvalOk, nullptr},     // d sits in another row there
      {two.get(), "h", 0, kEvalSyntax, nullptr},  // the row h had in the other table is d
      {one.get(), "f", 0, kEvalSyntax, "+f"},     // missing between d and h
      {one.get(), "f+h", 11, kEvalOk, "-d"},      // inserted where it was missing
      {one.get(), "f+b+h", 13, kEvalOk, "-f"},    // every row after b moved down
      {one.get(), "f", 0, kEvalSyntax, nullptr},  // deleted again
      {one.get(), "b*h", 12, kEvalOk, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    const double v = eval_expression(s.table->symbol_count, s.table->symbols, s.text);
    EXPECT_EQ(eval_error(), s.kind);
    EXPECT_EQ(v, s.value);
    if (s.edit && s.edit[0] == '-') symtab_delete(t, s.edit + 1);
    if (s.edit && s.edit[0] == '+') symtab_set_value(t, s.edit + 1, 5);
  }
}

TEST(ClassifyName, ReportsTheClassOfEachName) {
  TempDir dir;
  CircuitPtr c = make_design({"w=2.5", "t=w*2", "max=1"});
  struct Want {
    const char* name;
    int kind;
    double value;
    const char* text;
  };
  const Want wants[] = {
      {"1.5;", kNameNumber, 1.5, nullptr},   {"inf", kNameNumber, 1e30, nullptr},
      {"w", kNameNumber, 2.5, nullptr},      {"t", kNameText, 0, "w*2"},
      {"max", kNameNumber, 1, nullptr},      {"min", kNameFunction, 32, nullptr},
      {"nothing", kNameUnknown, 0, nullptr},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    std::string name = w.name;
    const NameClass r = classify_name(c->symbol_count, c->symbols, name.data());
    EXPECT_EQ(r.kind, w.kind);
    EXPECT_EQ(r.value, w.value);
    if (w.text) {
      EXPECT_STREQ(r.text, w.text);
    }
  }
}

TEST(StringArguments, ReachFunctionsWithoutQuotes) {
  // A string token ends at a blank or an operator character such as "/", so the file is
  // named relative to the current directory.
  TempDir dir;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  test::write_file("d.dat", "2 0 1 0 OUTPUT_REAL_IMAG\n10 1 20 2\n");
  CircuitPtr c = make_design({"file=d.dat"});
  set_current_design(c.get());
  EXPECT_DOUBLE_EQ(eval_text("userdata(\"d.dat\" 0.5)"), 15);
  EXPECT_DOUBLE_EQ(eval_text("userimag($file, 1)"), 2);
  EXPECT_DOUBLE_EQ(eval_text("userreal(\"$file\", 0)"), 10);
  EXPECT_EQ(eval_text("userdata(\"d.dat\")"), 0.0);  // no coordinate
  set_current_design(nullptr);
  std::filesystem::current_path(home);
}

}  // namespace
}  // namespace dibx
