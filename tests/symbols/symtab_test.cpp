/*
 * Tests the symbol table of a design at three levels. The symtab functions work on a SymbolTable
 * view, the sym functions on whichever design was last made current, and SymbolBatch on a view
 * that it fills with many assignments. Rows stay sorted by name bytes, and a row carries a number
 * and a text. The batch tests use assignment one by one as the reference and demand the same rows,
 * messages and outcome. The symbol limit is global, so tests that change it set it before building
 * a table and put 3000 back afterwards.
 */
#include "symbols/symtab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "circuit/lifetime.h"
#include "runtime/error.h"
#include "runtime/text.h"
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

// Pins the byte layout: 32 bytes for the name, a double, then 80 bytes up to the end for the text.
// With the terminating zero that leaves 31 characters for a name and 79 for a text, the limits
// checked in SymbolNames. Moving a field breaks whatever shares this layout.
TEST(SymbolEntry, HasTheSharedLayout) {
  EXPECT_EQ(offsetof(SymbolEntry, name), 0u);
  EXPECT_EQ(offsetof(SymbolEntry, value), 32u);
  EXPECT_EQ(offsetof(SymbolEntry, text), 40u);
  EXPECT_EQ(sizeof(SymbolEntry), 120u);
}

TEST(SymbolTable, KeepsNamesSortedByteWiseWithoutDuplicates) {
  TempDir dir;
  // The second "a" replaces the first instead of adding a row, and capitals sort before small
  // letters because bytes are compared.
  CircuitPtr c = make_design({"b=1", "a=2", "B=3", "Width=4", "width=5", "a=6"});
  EXPECT_EQ(names(*c), (std::vector<std::string>{"B", "Width", "a", "b", "width"}));
  const SymbolTable t = circuit_symbols(*c);
  EXPECT_EQ(symtab_get_value(t, "a"), 6);
  // When a name is absent, index is the place where it would be inserted.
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
  // Rows are sorted, so n is row 0 and s is row 1. Setting a number empties the text, and setting
  // a text zeroes the number, so no stale half is left behind.
  symtab_set_value(t, "s", 4.5);
  EXPECT_STREQ(c->symbols[1].text, "");
  EXPECT_EQ(c->symbols[1].value, 4.5);
  symtab_set_text(t, "n", "x+1");
  EXPECT_EQ(c->symbols[0].value, 0.0);
  EXPECT_STREQ(c->symbols[0].text, "x+1");
  // A record sets both halves at once, which the two setters above do not.
  SymbolRecord r{7.0, "file.dat"};
  symtab_set_record(t, "r", r);
  const RecordResult got = symtab_get_record(t, "r");
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.record.value, 7.0);
  EXPECT_STREQ(got.record.text, "file.dat");
  EXPECT_FALSE(symtab_get_record(t, "zz").found);
  // A missing name gives a record built from the fallback, with no error raised.
  EXPECT_EQ(symtab_get_record_or(t, "zz", 3.0).value, 3.0);
  EXPECT_STREQ(symtab_get_record_or_text(t, "zz", "dflt").text, "dflt");
}

TEST(SymbolTable, FullTableRejectsNewNamesButUpdatesOldOnes) {
  TempDir dir;
  // The limit has to be in place before the design is built, and the three symbols then fill it
  // exactly.
  set_max_symbols(3);
  CircuitPtr c = make_design({"a=1", "b=2", "c=3"});
  const SymbolTable t = circuit_symbols(*c);
  expect_error([&] { symtab_set_value(t, "d", 4); }, "Symbol table full, cannot insert d");
  // The refused insertion must leave no trace: neither the count nor the order of the rows may
  // change.
  EXPECT_EQ(c->symbol_count, 3);
  EXPECT_EQ(names(*c), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(symtab_set_value(t, "b", 9));
  EXPECT_EQ(symtab_get_value(t, "b"), 9);
  set_max_symbols(3000);
}

// A table of its own, filled either one assignment at a time or through a batch.
struct OwnTable {
  std::int32_t count = 0;
  // The entries are released by symtab_free_entries, the partner of their allocator, so the
  // deleter is part of the pointer type.
  std::unique_ptr<SymbolEntry, void (*)(SymbolEntry*)> entries{symtab_alloc_entries(),
                                                               symtab_free_entries};
  // The view points at this object's count and rows, so changes made through it show up here, and
  // it must not outlive the table.
  SymbolTable view() { return {&count, entries.get()}; }
};

struct Assignment {
  std::string name;
  double value;
  std::string text;
};

struct BatchCase {
  std::string what;
  int capacity;
  std::vector<Assignment> before;  // set one by one before the run
  std::vector<Assignment> run;
};

// Runs the assignments of `c` through a batch and one by one into two tables that start
// alike, and expects the same tables, messages and outcome.
void expect_batch_as_one_by_one(const BatchCase& c) {
  SCOPED_TRACE(c.what);
  // symtab_alloc_entries takes no size, so the limit is set before the two tables are created. The
  // comparison below reads capacity rows from both.
  set_max_symbols(c.capacity);
  OwnTable one, batched;
  const auto record = [](const Assignment& a) {
    SymbolRecord r{a.value, ""};
    // The text is copied into the record's own field, so the record does not depend on the
    // Assignment afterwards.
    copy_field(r.text, a.text);
    return r;
  };
  for (OwnTable* t : {&one, &batched}) {
    // Both tables get their earlier rows one by one, so a difference found later can come only
    // from the run.
    for (const Assignment& a : c.before) symtab_set_record(t->view(), a.name.c_str(), record(a));
  }
  testing::internal::CaptureStdout();
  // The lambda returns true only on reaching its end, so a run stopped by an error yields the
  // false passed as second argument.
  const bool one_ok = run_trapped(
      [&] {
        for (const Assignment& a : c.run) symtab_set_record(one.view(), a.name.c_str(), record(a));
        return true;
      },
      false);
  const std::string one_said = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  const bool batch_ok = run_trapped(
      [&] {
        // The batch lives inside the trapped lambda and has no closing call, so its rows have to
        // be in the table once it goes out of scope. An error raised at that point is still
        // trapped.
        SymbolBatch batch(batched.view());
        for (const Assignment& a : c.run) batch.add(a.name.c_str(), record(a));
        return true;
      },
      false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), one_said);
  EXPECT_EQ(batch_ok, one_ok);
  ASSERT_EQ(batched.count, one.count);
  // The loop goes up to the capacity, not the count, so unused rows have to agree as well.
  for (int i = 0; i < c.capacity; ++i) {
    const SymbolEntry& a = one.entries.get()[i];
    const SymbolEntry& b = batched.entries.get()[i];
    if (std::strcmp(a.name, b.name) != 0 || a.value != b.value ||
        std::strcmp(a.text, b.text) != 0) {
      ADD_FAILURE() << "row " << i << ": \"" << b.name << "\" " << b.value << " \"" << b.text
                    << "\", one by one \"" << a.name << "\" " << a.value << " \"" << a.text << "\"";
      // One misplaced row shifts those after it, so the first difference is enough.
      return;
    }
  }
}

TEST(SymbolBatch, EndsAsAssignmentsOneByOneWould) {
  // In the last case m, c, a and q fill the four rows, the repeated c, a and m are plain updates,
  // and b is the fifth name that stops the run. The table ends as a=6, c=3, m=5, q=7, so
  // assignments made before the error have to survive it.
  const std::vector<BatchCase> cases = {
      {"in order", 3000, {}, {{"a", 1, ""}, {"b", 2, "a+1"}, {"c", 3, ""}}},
      {"reversed, byte order", 3000, {}, {{"z", 1, ""}, {"a", 2, ""}, {"Z", 3, ""}, {"_", 4, ""}}},
      {"repeated names: the last wins",
       3000,
       {},
       {{"w", 1, ""}, {"a", 2, ""}, {"w", 3, "a*2"}, {"a", 4, ""}, {"w", 5, ""}}},
      {"shared long prefixes",
       3000,
       {},
       {{"parameter_b", 1, ""},
        {"parameter_a", 2, ""},
        {"paramete", 3, ""},
        {"parameter", 4, ""},
        {"parameter_a", 5, "x"}}},
      {"joins rows already there",
       3000,
       {{"b", 1, ""}, {"d", 2, "t"}},
       {{"e", 3, ""}, {"d", 4, ""}, {"a", 5, ""}, {"c", 6, "u"}}},
      {"after the last row", 3000, {{"a", 1, ""}}, {{"b", 2, ""}, {"c", 3, ""}}},
      {"a full table keeps old names and stops at a new one",
       4,
       {{"m", 1, ""}},
       {{"c", 2, ""},
        {"c", 3, ""},
        {"a", 4, ""},
        {"m", 5, ""},
        {"a", 6, ""},
        {"q", 7, ""},
        {"b", 8, ""}}},
  };
  for (const BatchCase& c : cases) expect_batch_as_one_by_one(c);
  set_max_symbols(3000);
}

// Long runs sort by the bits in which the first 8 bytes of their names differ, then by whole
// names where those bits are equal; every shape of name has to end as one by one.
TEST(SymbolBatch, LongRunsEndAsAssignmentsOneByOneWould) {
  // The fixed seed makes a failing case come back on the next run.
  std::mt19937 random(7);
  // Gives 0 to below - 1; below must be positive, since the remainder by 0 is undefined.
  const auto pick = [&](int below) {
    return static_cast<int>(random() % static_cast<unsigned>(below));
  };
  const auto assignments = [&](int count, auto&& name) {
    std::vector<Assignment> out;
    for (int i = 0; i < count; ++i) {
      // Values count up from 0, so a wrong row can be traced to its assignment. A third of the
      // assignments also carry a text.
      out.push_back({name(i), static_cast<double>(i), i % 3 == 0 ? "t" + std::to_string(i) : ""});
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
  };
  // Some names again, later in the run, with other values.
  const auto repeat_some = [&](std::vector<Assignment> run, int count) {
    for (int i = 0; i < count; ++i) {
      // This has to be a copy, because the insertion below may move the elements of the vector.
      Assignment again = run[static_cast<std::size_t>(pick(static_cast<int>(run.size())))];
      // The extra -1 matters for 0: it becomes -1, while plain negation would give -0.0, which
      // compares equal to 0.
      again.value = -again.value - 1;
      // The position can be anywhere from the front to the end, so the copy may land before or
      // after the assignment it repeats, and either of them can be the one that wins.
      run.insert(run.begin() + pick(static_cast<int>(run.size()) + 1), again);
    }
    return run;
  };
  const auto numbered = [](int i) {
    char name[16];
    // Zero padding makes byte order the same as numeric order: 42 becomes s000042. At 7 characters
    // the whole name fits into the first 8 bytes.
    std::snprintf(name, sizeof name, "s%06d", i);
    return std::string(name);
  };
  // Names of every length and of bytes across the whole range but zero.
  const auto any_bytes = [&](int) {
    // Lengths run from 1 to 31, the most that a 32-byte name field holds with its terminator.
    // Short names can repeat by chance.
    std::string name(static_cast<std::size_t>(1 + pick(31)), ' ');
    // Zero is left out because it would end the name early. Bytes above 127 are included, so
    // comparing them as signed characters would give a different order.
    for (char& c : name) c = static_cast<char>(1 + pick(255));
    return name;
  };
  // The cases aim at different sorting paths: names that differ within 8 bytes, names that are
  // equal there and need the full comparison, and names with differences spread over the key. The
  // last one starts with 400 rows and brings far more new names than its 1500 rows can take, so it
  // ends in the error.
  const std::vector<BatchCase> cases = {
      {"numbered names", 9000, {}, repeat_some(assignments(8000, numbered), 300)},
      {"names alike in their first 8 bytes",
       3000,
       {},
       repeat_some(assignments(600, [](int i) { return "parameter_" + std::to_string(i); }), 50)},
      {"names that differ in their first and eighth bytes",
       3000,
       {},
       repeat_some(assignments(2000,
                               [](int i) {
                                 return std::string(1, static_cast<char>('A' + i % 50)) + "bcdef" +
                                        std::to_string(i);
                               }),
                   100)},
      {"names of any bytes, joining rows already there", 6000, assignments(1000, any_bytes),
       repeat_some(assignments(4000, any_bytes), 500)},
      {"a full table keeps old names and stops at a new one", 1500, assignments(400, numbered),
       repeat_some(assignments(1500, any_bytes), 50)},
  };
  for (const BatchCase& c : cases) expect_batch_as_one_by_one(c);
  set_max_symbols(3000);
}

TEST(SymbolAccessors, IntegersRoundHalfAwayFromZero) {
  TempDir dir;
  CircuitPtr c = make_design({"p=2.5", "q=2.49", "m=-2.5", "s=-0.4", "bad=)("});
  // The sym accessors take no table and read the current design, so it has to be set first.
  set_current_design(c.get());
  EXPECT_EQ(sym_get_int("n", 7), 7);
  EXPECT_EQ(sym_get_int("p", 7), 3);
  EXPECT_EQ(sym_get_int("q", 7), 2);
  EXPECT_EQ(sym_get_int("m", 7), -3);
  EXPECT_EQ(sym_get_int("s", 7), 0);
  // A text that cannot be evaluated gives the caller's default, just as a missing symbol does.
  EXPECT_EQ(sym_get_int("bad", 7), 7);
  EXPECT_EQ(sym_get_double("bad", 1.5), 1.5);
  EXPECT_EQ(sym_get_int_prompt("ignored", "p", 0), 3);
  // Values beyond the int range stop at its ends, since converting them directly would be
  // undefined.
  EXPECT_EQ(round_half_away(1e12), 2147483647);
  EXPECT_EQ(round_half_away(-1e12), -2147483647 - 1);
}

TEST(SymbolAccessors, StrictReadsReportMissingAndBrokenSymbols) {
  TempDir dir;
  CircuitPtr c = make_design({"bad=)(", "p=q+1", "q=p+1"});
  const SymbolTable t = circuit_symbols(*c);
  expect_error([&] { symtab_get_value(t, "x"); }, "Symbol x referenced but not defined");
  expect_error([&] { symtab_get_value(t, "bad"); }, "Syntax error evaluating symbol bad");
  // p and q refer to each other; the strict read reports this circle with the same message as a
  // syntax error.
  expect_error([&] { symtab_get_value(t, "p"); }, "Syntax error evaluating symbol p");
  EXPECT_FALSE(symtab_lookup(t, "p").ok);  // circular: the tolerant read just fails
  // The junk shows that a failed read empties the buffer instead of leaving the old content.
  char out[80] = "junk";
  expect_error([&] { symtab_get_text(t, "x", out); }, "Symbol x referenced but not defined");
  EXPECT_STREQ(out, "");
}

TEST(SymbolAccessors, TextReadsFormatNumbersAndExpandReferences) {
  TempDir dir;
  CircuitPtr c = make_design({"a=0.1", "b=1e-12", "f=data.txt", "k=TAPER_X"});
  set_current_design(c.get());
  char out[80];
  // A number comes back in short form, 0.1 and not a long row of digits. The default applies to a
  // missing symbol, as with zz below.
  EXPECT_STREQ(sym_get_text("a", "d", out), "0.1");
  EXPECT_STREQ(sym_get_text("b", "d", out), "1e-12");
  EXPECT_STREQ(sym_get_text("f", "d", out), "data.txt");
  EXPECT_STREQ(sym_get_text("zz", "dflt", out), "dflt");
  // The existence check fills the buffer as well, and empties it when the symbol is missing.
  EXPECT_EQ(symtab_has(circuit_symbols(*c), "f", out), 1);
  EXPECT_STREQ(out, "data.txt");
  EXPECT_EQ(symtab_has(circuit_symbols(*c), "g", out), 0);
  EXPECT_STREQ(out, "");

  EXPECT_STREQ(expand_symbol_ref("$f", nullptr), "data.txt");
  // Only the text half of the row is used here: a holds a number, so its text is empty, although
  // sym_get_text would format it.
  EXPECT_STREQ(expand_symbol_ref("$a", nullptr), "");
  const char* plain = "f";
  // Without a "$", or with an undefined name after it, the argument pointer itself comes back. The
  // checks compare addresses, not contents.
  EXPECT_EQ(expand_symbol_ref(plain, nullptr), plain);
  const char* missing = "$g";
  EXPECT_EQ(expand_symbol_ref(missing, nullptr), missing);
}

// The C library's number formatting follows the locale and would write 0,5 here, which could not
// be read back as the same number.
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

// Names and texts are checked where they enter a design, so that every design written can be
// read back: the rule is the reader's (a letter first, no blanks, "=" or "#").
TEST(SymbolNames, OnlyNamesAndTextsADesignFileCanHoldAreAccepted) {
  // 31 characters fill the name field up to its terminator; the same name with one more letter is
  // among the refused ones below.
  const std::string longest(31, 'n');
  for (const std::string& name : {std::string("x"), std::string("x1_y.z"), longest}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(symbol_name_problem(name), nullptr);
  }
  // "_x" fails on its first character alone, since "x1_y.z" above is accepted. The last two names
  // hold a control character and a letter outside ASCII.
  for (const std::string& name :
       {std::string(), std::string("1x"), std::string("_x"), std::string("$id"), longest + "n",
        std::string("a b"), std::string("a=b"), std::string("a#b"), std::string("a\tb"),
        std::string("a\x01"), std::string("a\xc3\xa9")}) {
    SCOPED_TRACE(name);
    EXPECT_NE(symbol_name_problem(name), nullptr);
  }
  // A null result means that there is no problem. 79 characters are the longest text, and blanks
  // and quotes are allowed in a text though not in a name.
  EXPECT_EQ(symbol_text_problem(std::string(79, 't')), nullptr);
  EXPECT_EQ(symbol_text_problem("w*2 + f(\"a b\")"), nullptr);
  for (const std::string& text : {std::string(80, 't'), std::string("a\nb"), std::string("a#b")}) {
    SCOPED_TRACE(text);
    EXPECT_NE(symbol_text_problem(text), nullptr);
  }

  TempDir dir;
  CircuitPtr c = make_design({});
  set_current_design(c.get());
  test::expect_error([] { EXPECT_FALSE(sym_set_int("1x", 4)); },
                     "Invalid symbol name \"1x\": a symbol name begins with a letter.");
  test::expect_error([] { EXPECT_FALSE(sym_set_text("t", "a#b")); },
                     "Invalid value for symbol t: a symbol value cannot hold \"#\".");
  // These calls run without expect_error, so the capture keeps what they print out of the test
  // log.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(sym_set_text(nullptr, "x"));
  EXPECT_FALSE(sym_set_text("t", std::string(80, 't').c_str()));
  testing::internal::GetCapturedStdout();
  // Refused assignments must not leave a row behind, not even an empty one.
  EXPECT_FALSE(sym_exists("1x"));
  EXPECT_FALSE(sym_exists("t"));
}

TEST(SymbolAccessors, PredefinedConstantTextReadsAsItsValue) {
  TempDir dir;
  // Neither constant is defined in the design itself, so their names have to be resolved from the
  // predefined table.
  CircuitPtr c = make_design({"x=pi", "d=default"});
  set_current_design(c.get());
  EXPECT_DOUBLE_EQ(sym_get_double("x", 0), 3.141592653589793);
  EXPECT_EQ(sym_get_double("d", 0), -1e30);
}

}  // namespace
}  // namespace dibx
