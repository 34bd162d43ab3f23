/*
 * Checks how design text becomes tokens and values, and how symbol assignments from a command line
 * or a symbol file reach a circuit's symbol table. LineSource cuts the text into physical lines,
 * read_line turns one into a name and a value, and the read_ functions interpret the value. Parse
 * errors take their file and line from the shared reader_position(), so tests set it before they
 * read. Failures are checked with expect_error, which compares the message; a few calls run
 * without a trap to show what the functions do when the error returns.
 */
#include "design/line_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>

#include "circuit/circuit.h"
#include "circuit/lifetime.h"
#include "design/symbol_assignments.h"
#include "tests/test_support.h"

namespace dibx {
namespace {

// A line with an equal sign is an assignment; otherwise its first word is the command and the rest
// is the value, as in "segment" and "3 extra". Comments, line ends and outer blanks are dropped
// first. The last case has a name of 31 characters, the longest a symbol name may have.
TEST(LineReader, SplitsLinesIntoTokens) {
  struct Case {
    const char* line;
    LineResult result;
    int kind;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"\twidth = 2.5 # comment\r\n", LineResult::kToken, kAssignment, "width", "2.5"},
      {"x=y  \t\n", LineResult::kToken, kAssignment, "x", "y"},
      {"  segment 3 extra\n", LineResult::kToken, kCommandLine, "segment", "3 extra"},
      {"end segment\n", LineResult::kToken, kCommandLine, "end", "segment"},
      {"name =\n", LineResult::kToken, kAssignment, "name", ""},
      {"   # only a comment\n", LineResult::kBlank, 0, "", ""},
      {"\r\n", LineResult::kBlank, 0, "", ""},
      {"abcdefghijklmnopqrstuvwxyz01234 = 1\n", LineResult::kToken, kAssignment,
       "abcdefghijklmnopqrstuvwxyz01234", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LineSource source(c.line);
    // Starting from 0 shows that one call counts one line, and that blank and comment lines count
    // too. Line numbers in error messages depend on this.
    reader_position() = {"f", 0};
    LineToken token{};
    EXPECT_EQ(read_line(source, token), c.result);
    EXPECT_EQ(reader_position().line, 1);
    // A blank line yields no token, so the 0 and the empty strings in its row are only fillers.
    if (c.result != LineResult::kToken) continue;
    EXPECT_EQ(token.kind, c.kind);
    EXPECT_STREQ(token.name, c.name);
    EXPECT_EQ(token.value, c.value);
  }
  // A text with nothing in it is the end of the file at once, not a blank line first.
  LineSource empty("");
  LineToken token{};
  EXPECT_EQ(read_line(empty, token), LineResult::kEndOfFile);
}

// The newline counts towards the 255 characters. A line of exactly 255 therefore comes in two
// pieces, the second being only the newline, and one of 300 splits into 255 and 45 plus the
// newline.
TEST(LineReader, CutsPhysicalLinesAt255Characters) {
  const std::string exact(255, 'a');
  LineSource source(exact + "\n" + std::string(300, 'b') + "\nlast");
  std::string_view line;
  ASSERT_TRUE(source.next_physical(line));
  EXPECT_EQ(line, exact);
  ASSERT_TRUE(source.next_physical(line));
  EXPECT_EQ(line, "\n");
  ASSERT_TRUE(source.next_physical(line));
  EXPECT_EQ(line, std::string(255, 'b'));
  ASSERT_TRUE(source.next_physical(line));
  EXPECT_EQ(line, std::string(45, 'b') + "\n");
  ASSERT_TRUE(source.next_physical(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(source.next_physical(line));
}

// A text that is a number, apart from outer blanks and trailing commas or semicolons, is stored as
// a value with no expression. Anything else is kept as an expression with value 0 for later
// evaluation: "1,5" because the comma is inside it, and "inf" because it is a name here and not a
// number.
TEST(LineReader, ReadsParameters) {
  struct Case {
    const char* text;
    double value;
    const char* expression;
  };
  const Case cases[] = {{"  1.5 ,;", 1.5, ""}, {"-2e3", -2000.0, ""}, {"w/2", 0.0, "w/2"},
                        {"inf", 0.0, "inf"},   {"", 0.0, ""},         {"1,5", 0.0, "1,5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SymbolRecord r = read_parameter(c.text);
    EXPECT_EQ(r.value, c.value);
    EXPECT_STREQ(r.text, c.expression);
  }
}

// An integer is taken from the front of the text, so "12 rest" gives 12, and one too large becomes
// INT_MAX instead of wrapping round. Numbered names come out offset: TAPER_USER_2 is 5,
// PROF_USER_1 is 4 and APOD_USER_16 is 20.
TEST(LineReader, ReadsIntegersTapersAndProfiles) {
  struct Case {
    int (*reader)(std::string_view);
    const char* text;
    int value;
  };
  const Case cases[] = {
      {read_integer, "12 rest", 12},
      {read_integer, " -3", -3},
      {read_integer, "99999999999", INT_MAX},
      {read_integer, "TAPER_ARC", -1},
      {read_integer, "COLOR_NONE", -2},
      {read_integer, "MARK_NONE", 0},
      {read_integer, "APOD_USER_16", 20},
      {read_integer, "true", 1},
      {read_taper, "TAPER_USER_2", 5},
      {read_taper, " TAPER_LINEAR", 1},
      {read_taper, "TAPER_USER_99999999999", INT_MAX},
      {read_profile, "PROF_USER_1", 4},
      {read_profile, "PROF_GAUSSIAN", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.reader(c.text), c.value);
  }
}

TEST(LineReader, ReportsNonIntegersWithFileAndLine) {
  test::TempDir dir;
  reader_position() = {"design.ind", 7};
  // A fraction is refused, not cut to 1. APOD_USER_17 is one past the highest number accepted
  // above, and "width" is a symbol name, which is not looked up here.
  for (const char* word : {"1.5", "APOD_USER_17", "width"}) {
    SCOPED_TRACE(word);
    test::expect_error([&] { read_integer(word); },
                       std::string("Parse error in file design.ind at line 7:\nValue \"") + word +
                           "\" should have been an integer.");
  }
  // The inner message is cut at 255 characters.
  const std::string long_word(300, 'w');
  // The cut applies to the message alone; the prefix with file and line is not counted in the 255.
  // The word is passed as an argument, not as the format.
  test::expect_error([&] { report_parse_error("%s", long_word.c_str()); },
                     "Parse error in file design.ind at line 7:\n" + long_word.substr(0, 255));
}

// read_text trims the outer blanks and keeps the inner one. read_plain_number takes the number at
// the front, ignores what follows and gives 0 when there is none, where read_parameter would keep
// the text as an expression.
TEST(LineReader, ReadsTextsAndPlainNumbers) {
  EXPECT_EQ(read_text("  two words \t"), "two words");
  EXPECT_EQ(read_plain_number("  -2.5e1xyz"), -25.0);
  EXPECT_EQ(read_plain_number("abc"), 0.0);
  EXPECT_EQ(split_words(" a\tb  c ").size(), 3u);
}

// Blanks separate the assignments, and quotes of either kind enclose a whole assignment, name
// included. Numbers are stored as values, also with a trailing comma as in "e=3,", and other texts
// as expressions.
TEST(SymbolAssignments, AppliesNumbersTextsAndQuotedNames) {
  test::TempDir dir;
  CircuitPtr c(circuit_create());
  EXPECT_TRUE(apply_command_line(c.get(), "  a=1.5 b=w*2 'c=hello' \"d=x\" e=3,"));
  const SymbolTable t = circuit_symbols(*c);
  EXPECT_EQ(symtab_get_record(t, "a").record.value, 1.5);
  EXPECT_STREQ(symtab_get_record(t, "b").record.text, "w*2");
  EXPECT_STREQ(symtab_get_record(t, "c").record.text, "hello");
  EXPECT_STREQ(symtab_get_record(t, "d").record.text, "x");
  EXPECT_EQ(symtab_get_record(t, "e").record.value, 3.0);
}

TEST(SymbolAssignments, ReportsSyntaxErrors) {
  test::TempDir dir;
  CircuitPtr c(circuit_create());
  test::expect_error([&] { (void)apply_command_line(c.get(), "a=1 bad c=2"); },
                     "Incorrect syntax in assignment bad, equal sign not found");
  // Assignments take effect one by one from the left. What came before the bad one stays, and
  // nothing after it is read.
  EXPECT_TRUE(symtab_get_record(circuit_symbols(*c), "a").found);
  EXPECT_FALSE(symtab_get_record(circuit_symbols(*c), "c").found);
  test::expect_error([&] { (void)apply_command_line(c.get(), "'q=open"); },
                     "Incorrect syntax in assignment, mismatched quotes");
  // Without a trap the error returns and the value is used as written.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(apply_command_line(c.get(), "'q=open"));
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(symtab_get_record(circuit_symbols(*c), "q").record.text, "open");
}

// A name or value a design cannot hold is refused whole, never cut to fit.
TEST(SymbolAssignments, RefuseNamesAndValuesADesignCannotHold) {
  test::TempDir dir;
  CircuitPtr c(circuit_create());
  // One character more than the 79 a value may have.
  const std::string long_value(80, 'v');
  struct Case {
    std::string text;
    std::string message;
  };
  // The name of 32 characters is also just one over its limit. A "#" starts a comment in a design
  // line, so a value holding one could not be read back whole.
  const Case cases[] = {
      {"1x=5", "Invalid symbol name \"1x\": a symbol name begins with a letter."},
      {std::string(32, 'n') + "=5", "Invalid symbol name \"" + std::string(32, 'n') +
                                        "\": a symbol name has at most 31 characters."},
      {"x=" + long_value, "Invalid value for symbol x: a symbol value has at most 79 characters."},
      {"x=a#b", "Invalid value for symbol x: a symbol value cannot hold \"#\"."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // The refused assignment stands between two good ones, so finding z afterwards would mean that
    // the list went on past it.
    test::expect_error([&] { (void)apply_command_line(c.get(), "a=1 " + k.text + " z=2"); },
                       k.message);
    EXPECT_FALSE(symtab_get_record(circuit_symbols(*c), "x").found);
    EXPECT_FALSE(symtab_get_record(circuit_symbols(*c), "z").found);
  }
  // Untrapped, the first refused assignment still ends the list.
  testing::internal::CaptureStdout();
  // The result is false here, unlike the unclosed quote above, whose value is still used and which
  // returns true.
  EXPECT_FALSE(apply_command_line(c.get(), "1x=5 z=2"));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(symtab_get_record(circuit_symbols(*c), "z").found);

  const std::string file = dir.file("bad.sym");
  test::write_file(file, "ok = 1\nx = " + long_value + "\nlater = 2\n");
  test::expect_error([&] { EXPECT_EQ(read_symbol_file(c.get(), file.c_str()), 0); },
                     "Invalid value for symbol x: a symbol value has at most 79 characters.");
  EXPECT_FALSE(symtab_get_record(circuit_symbols(*c), "later").found);
  EXPECT_FALSE(symtab_get_record(circuit_symbols(*c), "x").found);
}

TEST(SymbolAssignments, ReadsSymbolFiles) {
  test::TempDir dir;
  const std::string file = dir.file("values.sym");
  // In a file each line is one assignment, so a value may hold blanks without quotes, as "a b"
  // does. Carriage returns, empty lines and leading blanks are passed over, and quotes may still
  // enclose the whole line.
  test::write_file(file, "x = 5\r\n\n   label=a b\n'quoted = text'\n");
  CircuitPtr c(circuit_create());
  // A word starting with @ names a symbol file, which is applied in its place in the list; the
  // assignments after it follow as usual.
  EXPECT_TRUE(apply_command_line(c.get(), "@" + file + " y=2"));
  const SymbolTable t = circuit_symbols(*c);
  EXPECT_EQ(symtab_get_record(t, "x").record.value, 5.0);
  EXPECT_STREQ(symtab_get_record(t, "label").record.text, "a b");
  EXPECT_STREQ(symtab_get_record(t, "quoted").record.text, "text");
  EXPECT_EQ(symtab_get_record(t, "y").record.value, 2.0);

  test::write_file(file, "x = 1\nno equal sign\n");
  test::expect_error([&] { EXPECT_EQ(read_symbol_file(c.get(), file.c_str()), 0); },
                     "Incorrect syntax in assignment no equal sign, equal sign not found");
  const std::string missing = dir.file("missing.sym");
  // A file that cannot be opened ends the list like a bad assignment does, so z is not set.
  test::expect_error([&] { (void)apply_command_line(c.get(), "@" + missing + " z=1"); },
                     "can't open symbol file " + missing + ".");
  EXPECT_FALSE(symtab_get_record(circuit_symbols(*c), "z").found);
  const std::string fifo = dir.file("pipe.sym");  // reading it would wait for a writer
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The kind of file has to be checked before anything is read from it; otherwise this call would
  // hang instead of reporting.
  test::expect_error([&] { (void)apply_command_line(c.get(), "@" + fifo + " z=1"); },
                     "can't read symbol file " + fifo + ": not a regular file.");
}

}  // namespace
}  // namespace dibx
