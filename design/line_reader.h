// Design-file lines: physical lines cut at 255 characters, tokens (a first word and the rest
// of the line) and the readers that turn token values into fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error.h"
#include "symbols/symtab.h"

namespace dibx {

// Longest physical line read at once. A longer line is a parse error of the readers
// (kLineTooLong): its rest never goes on as a line of its own.
inline constexpr std::size_t kMaxLineLength = 255;
inline constexpr char kLineTooLong[] = "Line longer than %zu characters.";

// One line split into its first word and the rest.
struct LineToken {
  int kind;                 // kCommandLine or kAssignment
  char name[32];            // the first word (cut at 31 characters)
  std::size_t name_length;  // of name, up to its NUL
  // After "=" (assignments) or after the first word (command lines), up to any NUL: a view
  // of the source's text, valid until the source is gone.
  std::string_view value;

  std::string_view word() const noexcept { return {name, name_length}; }
};
inline constexpr int kCommandLine = 1;
inline constexpr int kAssignment = 2;

enum class LineResult { kEndOfFile, kBlank, kToken };

// The text of a design or symbol file, read line by line. Counts lines in the reader state.
class LineSource {
 public:
  explicit LineSource(std::string text) : text_(std::move(text)) {}
  // Reads one physical line as fgets into a 256-byte buffer would: at most 255 characters,
  // up to and including a line feed. Returns false at end of text. The view stays valid as
  // long as the source.
  bool next_physical(std::string_view& line) noexcept;
  // True when the line next_physical gave last was cut: more of it follows (anything but a
  // line feed, or a carriage return ending the line or the text).
  bool cut_line() const noexcept;
  // The whole text.
  std::string_view text() const noexcept { return text_; }
  // Gives up the text (for its memory to be reused); the source is at its end afterwards.
  std::string take_text() noexcept {
    pos_ = 0;
    return std::move(text_);
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// Where parse errors point: the file being read and the lines read from it so far.
struct ReaderPosition {
  std::string file;
  int line = 0;
};
ReaderPosition& reader_position();

// Reports "Parse error in file %s at line %d:\n%s" (message cut at 255 characters) through
// fail_error: readers run under an armed trap, so the report ends the read; should none be
// armed, ErrorAbandoned is thrown instead so that no reader goes on past a parse error.
[[noreturn]] void report_parse_error(const char* format, ...) DIBX_PRINTF(1, 2);
using ParseAbandoned = ErrorAbandoned;

// Reads the next physical line raw (counting it); false at end of file. A line longer than
// kMaxLineLength is reported (kLineTooLong) at its line.
bool read_raw_line(LineSource& source, std::string_view& line);
// Reads the next line (counting it) and splits it into `token`.
LineResult read_line(LineSource& source, LineToken& token);
// Reads lines until a token; false at end of file.
bool read_token(LineSource& source, LineToken& token);

// True when the first word of a token is "end".
inline bool is_end(const LineToken& token) noexcept {
  const char* n = token.name;
  return n[0] == 'e' && n[1] == 'n' && n[2] == 'd' && n[3] == '\0';
}

// Value readers for token values. A text that does not fit its field is the parse error
// "Text \"%s\" is longer than %zu characters." (never cut), as is a first word longer than a
// token name holds ("Name \"%s\" is longer than 31 characters.").

// Fills a text field of `size` bytes.
void read_text_field(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
void read_text_field(char (&field)[N], std::string_view text) {
  read_text_field(field, N, text);
}
// A number (after trimming trailing " ,;") becomes the value with an empty text; anything else
// is kept as an expression text (value 0).
SymbolRecord read_parameter(std::string_view text);
// The first word: digits and "-" as a decimal integer, else a predefined constant rounded
// half away from zero, else the parse error "Value \"%s\" should have been an integer.".
int read_integer(std::string_view text);
// "TAPER_USER_n" reads as n + 3; anything else as read_integer.
int read_taper(std::string_view text);
// "PROF_USER_n" reads as n + 3; anything else as read_integer.
int read_profile(std::string_view text);
// Leading and trailing blanks removed.
std::string_view read_text(std::string_view text) noexcept;
// A plain decimal number after leading blanks (0 when there is none).
double read_plain_number(std::string_view text) noexcept;

// Splits at blanks and tabs.
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace dibx
