/*
 * Turns the text of a design file into tokens and token values into numbers, codes and text
 * fields. A physical line is taken from the source, counted, checked for being cut, stripped of
 * its comment and split into a first word and a value. The value readers then work on that view,
 * so the source must outlive the tokens. Errors from any stage go through report_parse_error,
 * which takes the file and line from the shared reader position; that position must be set before
 * a file is read.
 */
#include "design/line_reader.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "design/reader.h"
#include "runtime/numbers.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "symbols/codes.h"
#include "symbols/predefined.h"

namespace dibx {
namespace {

constexpr std::string_view kBlanks = " \t";

// The length of the leading run of characters that are neither blanks nor `stop`.
std::size_t word_length(std::string_view text, char stop) noexcept {
  std::size_t i = 0;
  while (i < text.size() && !is_blank(text[i]) && text[i] != stop) ++i;
  return i;
}

std::string_view first_word(std::string_view text) noexcept {
  text = skip_blanks(text);
  return text.substr(0, word_length(text, ' '));
}

}  // namespace

bool LineSource::next_physical(std::string_view& line) noexcept {
  if (pos_ >= text_.size()) return false;
  // The search for the line feed is bounded as well, so a line of 300 characters comes out as 255
  // and then 45.
  const std::size_t limit = std::min(text_.size() - pos_, kMaxLineLength);
  const void* feed = std::memchr(text_.data() + pos_, '\n', limit);
  // The length counts from the current position and includes the line feed: a start at 10 with the
  // feed at 14 gives 5.
  const std::size_t length =
      feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text_.data()) - pos_ + 1
           : limit;
  line = std::string_view(text_).substr(pos_, length);
  pos_ += length;
  return true;
}

bool LineSource::cut_line() const noexcept {
  // At position 0 nothing has been read, and at the end of the text nothing can follow, so neither
  // counts as a cut.
  if (pos_ == 0 || pos_ >= text_.size() || text_[pos_ - 1] == '\n') return false;
  // A line of exactly 255 characters leaves just its line feed unread, which loses no text; the
  // next test allows the same for a carriage return before the feed.
  if (text_[pos_] == '\n') return false;
  return !(text_[pos_] == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == '\n'));
}

ReaderPosition& reader_position() {
  static ReaderPosition position;
  return position;
}

void report_parse_error(const char* format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // What a referenced file holds may not be a design at all: quote little of it.
  if (reader_state().reading_reference && std::strlen(message) > kForeignTextShown) {
    // The four bytes include the closing NUL, so the message ends right after the dots.
    // kForeignTextShown must not exceed 252, or they would run past the buffer.
    std::memcpy(message + kForeignTextShown, "...", 4);
  }
  const ReaderPosition& at = reader_position();
  fail_error("Parse error in file %s at line %d:\n%s", at.file.c_str(), at.line, message);
}

bool read_raw_line(LineSource& source, std::string_view& line) {
  if (!source.next_physical(line)) return false;
  // Counting comes before the length check so that the error names the long line itself.
  ++reader_position().line;
  if (source.cut_line()) report_parse_error(kLineTooLong, kMaxLineLength);
  return true;
}

LineResult read_line(LineSource& source, LineToken& token) {
  std::string_view rest;
  if (!read_raw_line(source, rest)) return LineResult::kEndOfFile;
  // The comment goes before the trailing blanks, so that blanks standing in front of a "#" are
  // trimmed too.
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty() && (is_blank(rest.back()) || rest.back() == '\r' || rest.back() == '\n'))
    rest.remove_suffix(1);
  rest = skip_blanks(rest);
  // Stopping at "=" lets "w=3" split without blanks around the sign. A line that begins with "="
  // has an empty word and counts as blank.
  const std::string_view word = rest.substr(0, word_length(rest, '='));
  if (word.empty()) return LineResult::kBlank;
  if (!copy_field(token.name, word)) {
    // No line exceeds kMaxLineLength, so this buffer holds the whole word for the message.
    char shown[kMaxLineLength + 1];
    copy_field(shown, word);
    report_parse_error("Name \"%s\" is longer than %zu characters.", shown, sizeof token.name - 1);
  }
  // When the word has no NUL, find gives npos and the minimum is the word's full size.
  token.name_length = std::min(word.size(), word.find('\0'));
  rest = skip_blanks(rest.substr(word.size()));
  token.kind = kCommandLine;
  // "width = 5" becomes an assignment with value "5", while "width 5" stays a command line with
  // the same value. Only the first "=" is removed.
  if (!rest.empty() && rest.front() == '=') {
    token.kind = kAssignment;
    rest = skip_blanks(rest.substr(1));
  }
  token.value = rest.substr(0, rest.find('\0'));
  return LineResult::kToken;
}

bool read_token(LineSource& source, LineToken& token) {
  for (;;) {
    switch (read_line(source, token)) {
      case LineResult::kEndOfFile:
        return false;
      case LineResult::kBlank:
        continue;
      case LineResult::kToken:
        return true;
    }
  }
}

void read_text_field(char* field, std::size_t size, std::string_view text) {
  if (copy_bounded(field, size, text)) return;
  char shown[kMaxLineLength + 1];
  copy_field(shown, text);
  report_parse_error("Text \"%s\" is longer than %zu characters.", shown, size - 1);
}

// As an example, "0.5 ;" gives the value 0.5, and "2*w," is kept as the text "2*w".
SymbolRecord read_parameter(std::string_view text) {
  SymbolRecord record{};
  // The text as a line can hold it, up to any NUL, without trailing blanks, commas and
  // semicolons: a number if all of it reads as one, else the expression text.
  text = skip_blanks(text).substr(0, kMaxLineLength);
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == ';'))
    text.remove_suffix(1);
  if (!parse_decimal(text, record.value)) read_text_field(record.text, text);
  return record;
}

int read_integer(std::string_view text) {
  const std::string_view word = first_word(text);
  // This looks only at which characters occur, so an empty word also takes this branch and is no
  // error.
  if (word.find_first_not_of("0123456789-") == std::string_view::npos)
    return parse_leading_int(word);
  char name[kMaxLineLength + 1];
  copy_field(name, word);
  double value = 0.0;
  // Constants are tried before enum names, so a word known to both reads as the constant. A
  // constant of 2.5 gives 3 and -2.5 gives -3.
  if (predef_lookup(name, &value)) return round_half_away(value);
  int code = 0;
  if (enum_lookup(word, code)) return code;
  report_parse_error("Value \"%s\" should have been an integer.", name);
}

namespace {
int read_user_code(std::string_view text, const EnumFamily& family) {
  text = skip_blanks(text);
  const std::string_view marker = family.user_prefix;
  // The marker is accepted anywhere in the text, not just at its start; the number is read from
  // right behind it.
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return read_integer(text);
  // User function n is code n + user_first - 1; numbers near the int range saturate.
  const int n = parse_leading_int(text.substr(at + marker.size()));
  const int offset = family.user_first - 1;
  // With user_first at 4, n = 2 gives 5. The limit is tested by subtraction because n + offset
  // could itself overflow.
  return n > INT_MAX - offset ? INT_MAX : n + offset;
}
}  // namespace

int read_taper(std::string_view text) { return read_user_code(text, kTaperNames); }
int read_profile(std::string_view text) { return read_user_code(text, kProfileNames); }

std::string_view read_text(std::string_view text) noexcept {
  text = skip_blanks(text);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

double read_plain_number(std::string_view text) noexcept { return parse_leading_double(text); }

// The words are views into the given text, which must stay alive as long as they are used.
std::vector<std::string_view> split_words(std::string_view text) {
  return split_views(text, kBlanks);
}

}  // namespace dibx
