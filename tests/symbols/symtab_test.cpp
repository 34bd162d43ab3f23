#include "symbols/symtab.h"

#include <gtest/gtest.h>

#include "circuit/lifetime.h"
#include "symbols/design_handle.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

using test::expect_error;
using test::make_design;
using test::TempDir;

std::vector<std::string> names(Circuit& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.symbol_count; ++i) out.emplace_back(c.symbols[i].name);
  return out;
}

TEST(SymbolEntry, HasTheSharedLayout) {
  EXPECT_EQ(offsetof(SymbolEntry, name), 0u);
  EXPECT_EQ(offsetof(SymbolEntry, value), 32u);
  EXPECT_EQ(offsetof(SymbolEntry, text), 40u);
  EXPECT_EQ(sizeof(SymbolEntry), 120u);
}

TEST(SymbolTable, KeepsNamesSortedByteWiseWithoutDuplicates) {
  TempDir dir;
  CircuitPtr c = make_design({"b=1", "a=2", "B=3", "Width=4", "width=5", "a=6"});
  EXPECT_EQ(names(*c), (std::vector<std::string>{"B", "Width", "a", "b", "width"}));
  const SymbolTable t = circuit_symbols(*c);
  EXPECT_EQ(symtab_get_value(t, "a"), 6);
  EXPECT_EQ(symtab_find(t, "C").index, 1);  // between "B" and "Width"
  EXPECT_FALSE(symtab_find(t, "C").found);
  EXPECT_EQ(symtab_entry(t, c->symbol_count), nullptr);
  EXPECT_EQ(symtab_entry(t, -1), nullptr);
  ASSERT_NE(symtab_entry(t, 0), nullptr);
  EXPECT_STREQ(symtab_entry(t, 0)->name, "B");

  EXPECT_EQ(symtab_delete(t, "B"), 1);
  EXPECT_EQ(symtab_delete(t, "B"), 0);
  EXPECT_EQ(names(*c), (std::vector<std::string>{"Width", "a", "b", "width"}));
}

TEST(SymbolTable, SettersSwitchBetweenNumberAndText) {
  TempDir dir;
  CircuitPtr c = make_design({"s=abc", "n=2"});
  const SymbolTable t = circuit_symbols(*c);
  symtab_set_value(t, "s", 4.5);
  EXPECT_STREQ(c->symbols[1].text, "");
  EXPECT_EQ(c->symbols[1].value, 4.5);
  symtab_set_text(t, "n", "x+1");
  EXPECT_EQ(c->symbols[0].value, 0.0);
  EXPECT_STREQ(c->symbols[0].text, "x+1");
  SymbolRecord r{7.0, "file.dat"};
  symtab_set_record(t, "r", r);
  const RecordResult got = symtab_get_record(t, "r");
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.record.value, 7.0);
  EXPECT_STREQ(got.record.text, "file.dat");
  EXPECT_FALSE(symtab_get_record(t, "zz").found);
  EXPECT_EQ(symtab_get_record_or(t, "zz", 3.0).value, 3.0);
  EXPECT_STREQ(symtab_get_record_or_text(t, "zz", "dflt").text, "dflt");
}

TEST(SymbolTable, FullTableRejectsNewNamesButUpdatesOldOnes) {
  TempDir dir;
  set_max_symbols(3);
  CircuitPtr c = make_design({"a=1", "b=2", "c=3"});
  const SymbolTable t = circuit_symbols(*c);
  expect_error([&] { symtab_set_value(t, "d", 4); }, "Symbol table full, cannot insert d");
  EXPECT_EQ(c->symbol_count, 3);
  EXPECT_EQ(names(*c), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(symtab_set_value(t, "b", 9));
  EXPECT_EQ(symtab_get_value(t, "b"), 9);
  set_max_symbols(3000);
}

TEST(SymbolAccessors, IntegersRoundHalfAwayFromZero) {
  TempDir dir;
  CircuitPtr c = make_design({"p=2.5", "q=2.49", "m=-2.5", "s=-0.4", "bad=)("});
  set_current_design(c.get());
  EXPECT_EQ(sym_get_int("n", 7), 7);
  EXPECT_EQ(sym_get_int("p", 7), 3);
  EXPECT_EQ(sym_get_int("q", 7), 2);
  EXPECT_EQ(sym_get_int("m", 7), -3);
  EXPECT_EQ(sym_get_int("s", 7), 0);
  EXPECT_EQ(sym_get_int("bad", 7), 7);
  EXPECT_EQ(sym_get_double("bad", 1.5), 1.5);
  EXPECT_EQ(sym_get_int_prompt("ignored", "p", 0), 3);
  EXPECT_EQ(round_half_away(1e12), 2147483647);
  EXPECT_EQ(round_half_away(-1e12), -2147483647 - 1);
}

TEST(SymbolAccessors, StrictReadsReportMissingAndBrokenSymbols) {
  TempDir dir;
  CircuitPtr c = make_design({"bad=)(", "p=q+1", "q=p+1"});
  const SymbolTable t = circuit_symbols(*c);
  expect_error([&] { symtab_get_value(t, "x"); }, "Symbol x referenced but not defined");
  expect_error([&] { symtab_get_value(t, "bad"); }, "Syntax error evaluating symbol bad");
  expect_error([&] { symtab_get_value(t, "p"); }, "Syntax error evaluating symbol p");
  EXPECT_FALSE(symtab_lookup(t, "p").ok);  // circular: the tolerant read just fails
  char out[80] = "junk";
  expect_error([&] { symtab_get_text(t, "x", out); }, "Symbol x referenced but not defined");
  EXPECT_STREQ(out, "");
}

TEST(SymbolAccessors, TextReadsFormatNumbersAndExpandReferences) {
  TempDir dir;
  CircuitPtr c = make_design({"a=0.1", "b=1e-12", "f=data.txt", "k=TAPER_X"});
  set_current_design(c.get());
  char out[80];
  EXPECT_STREQ(sym_get_text("a", "d", out), "0.1");
  EXPECT_STREQ(sym_get_text("b", "d", out), "1e-12");
  EXPECT_STREQ(sym_get_text("f", "d", out), "data.txt");
  EXPECT_STREQ(sym_get_text("zz", "dflt", out), "dflt");
  EXPECT_EQ(symtab_has(circuit_symbols(*c), "f", out), 1);
  EXPECT_STREQ(out, "data.txt");
  EXPECT_EQ(symtab_has(circuit_symbols(*c), "g", out), 0);
  EXPECT_STREQ(out, "");

  EXPECT_STREQ(expand_symbol_ref("$f", nullptr), "data.txt");
  EXPECT_STREQ(expand_symbol_ref("$a", nullptr), "");
  const char* plain = "f";
  EXPECT_EQ(expand_symbol_ref(plain, nullptr), plain);
  const char* missing = "$g";
  EXPECT_EQ(expand_symbol_ref(missing, nullptr), missing);
}

TEST(SymbolAccessors, NumbersReadAsTextKeepTheDecimalPointUnderACommaLocale) {
  const test::CommaLocale comma;
  DIBX_NEED_COMMA_LOCALE(comma);
  CircuitPtr c = make_design({"h=0.5", "w=-2.5e-07"});
  char out[80];
  EXPECT_STREQ(symtab_text_or_default(circuit_symbols(*c), "h", "d", out), "0.5");
  EXPECT_STREQ(symtab_text_or_default(circuit_symbols(*c), "w", "d", out), "-2.5e-07");
}

TEST(SymbolAccessors, SymbolsSetThroughTheCurrentDesign) {
  TempDir dir;
  CircuitPtr c = make_design({});
  set_current_design(c.get());
  EXPECT_TRUE(sym_set_int("n", 4));
  EXPECT_TRUE(sym_set_text("t", "abc"));
  EXPECT_TRUE(sym_exists("n"));
  EXPECT_EQ(sym_get_double("n", 0), 4.0);
  EXPECT_EQ(sym_delete("n"), 1);
  EXPECT_FALSE(sym_exists("n"));
}

TEST(SymbolAccessors, PredefinedConstantTextReadsAsItsValue) {
  TempDir dir;
  CircuitPtr c = make_design({"x=pi", "d=default"});
  set_current_design(c.get());
  EXPECT_DOUBLE_EQ(sym_get_double("x", 0), 3.141592653589793);
  EXPECT_EQ(sym_get_double("d", 0), -1e30);
}

}  // namespace
}  // namespace dibx
