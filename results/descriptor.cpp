/*
 * Turns one descriptor line into a Descriptor in a single left-to-right pass. parse_descriptor
 * takes words from next_word, which advances a shared position, splits each at its first "=" and
 * hands bracketed values to the list parsers. The ft= word must come first, since its code decides
 * whether the rest is free text or fields. Once header= has been read, the remaining words go to
 * the info list, which info_value and declared_count search later. Helpers report failure by
 * returning false, with the message set by them or by their caller.
 */
#include "results/descriptor.h"

#include <charconv>
#include <cstdint>

#include "runtime/text.h"

namespace dibx {
namespace {

bool is_separator(char c) noexcept { return is_blank(c) || c == '\r' || c == '\n'; }

// The next word of `text` at `pos`: up to a blank, except that a value in brackets runs to its
// closing bracket (blanks inside quoted names included), and a value in single quotes right
// after "=" to its closing quote (a backslash takes the next character as it is).
std::string_view next_word(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_separator(text[pos])) ++pos;
  // The word starts on a non-separator, so it holds at least one character; an empty result
  // therefore means the text is used up.
  const std::size_t start = pos;
  bool quoted = false;
  int depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    // Only a quote right after "=" opens a quoted value, so the apostrophe in a=it's is an
    // ordinary character. An unclosed quote takes the rest of the text.
    if (c == '\'' && depth == 0 && pos > start && text[pos - 1] == '=') {
      for (++pos; pos < text.size() && text[pos] != '\''; ++pos) {
        if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;  // a last backslash is itself
      }
      if (pos < text.size()) ++pos;
      continue;
    }
    // Brackets inside a quoted name do not count: in xnames=['k [1/m]'] the depth stays 1 through
    // the name and drops to 0 only at the last bracket.
    if (c == '\'' && depth > 0) quoted = !quoted;
    if (!quoted && c == '[') ++depth;
    if (!quoted && c == ']' && depth > 0) --depth;
    if (is_separator(c) && depth == 0) break;
    ++pos;
  }
  return text.substr(start, pos - start);
}

// A value as descriptor_value wrote it: without its quotes and backslashes when quoted.
std::string unquoted(std::string_view value) {
  // The size test also keeps a lone quote, which is both front and back, from being taken for a
  // quoted value.
  if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // A backslash just before the closing quote has nothing to escape and is kept, matching
    // next_word. Otherwise 'a\'b' gives a'b.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

// The whole text must be the number: "12x" and an empty text both fail.
bool parse_int(std::string_view text, int& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "[...]" without its brackets; false when the value is not bracketed.
bool bracketed(std::string_view value, std::string_view& inner) {
  if (value.size() < 2 || value.front() != '[' || value.back() != ']') return false;
  inner = value.substr(1, value.size() - 2);
  return true;
}

bool parse_roles(std::string_view inner, std::vector<ColumnRole>& roles, std::string& error) {
  roles.clear();
  std::size_t pos = 0;
  // The bound is inclusive so that an empty role after a last comma, as in "X,", or in an empty
  // list is still looked at and refused.
  while (pos <= inner.size()) {
    const std::size_t comma = std::min(inner.find(',', pos), inner.size());
    const std::string_view role = inner.substr(pos, comma - pos);
    // Tested before the next role is read, so "Y+,Y" fails on its second role.
    if (!roles.empty() && roles.back() == ColumnRole::kYRun) {
      error = "cols: Y+ must be the last role";
      return false;
    }
    // X counts only in first place; in "Y,X" it falls through to the unknown role error.
    if (role == "X" && roles.empty()) {
      roles.push_back(ColumnRole::kX);
    } else if (role == "Y") {
      roles.push_back(ColumnRole::kY);
    } else if (role == "Y+") {
      roles.push_back(ColumnRole::kYRun);
    } else {
      error = "cols: unknown role \"" + std::string(role) + "\"";
      return false;
    }
    pos = comma + 1;
  }
  if (roles.size() == 1 && roles.front() == ColumnRole::kX) {
    error = "cols: no ordinate column";
    return false;
  }
  return true;
}

// 'a','b c' -> {"a", "b c"}.
bool parse_names(std::string_view inner, std::vector<std::string>& names, std::string& error) {
  names.clear();
  std::size_t pos = 0;
  while (pos < inner.size()) {
    if (inner[pos] != '\'') {
      error = "names: a name must be in single quotes";
      return false;
    }
    const std::size_t close = inner.find('\'', pos + 1);
    if (close == std::string_view::npos) {
      error = "names: a quote is not closed";
      return false;
    }
    // Names are taken verbatim: a backslash has no special meaning here, and a name cannot contain
    // a single quote.
    names.emplace_back(inner.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    if (pos < inner.size()) {
      if (inner[pos] != ',') {
        error = "names: names are separated by commas";
        return false;
      }
      ++pos;
      // Without this test the loop would simply end and accept a list such as 'a', as complete.
      if (pos == inner.size()) {
        error = "names: a name is missing after the last comma";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The first match wins when a key is repeated. The view points into `info`, so it lasts only as
// long as that entry is unchanged.
std::optional<std::string_view> Descriptor::info_value(std::string_view key) const noexcept {
  for (const auto& [k, v] : info) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

long long Descriptor::declared_count(std::string_view key) const noexcept {
  const std::optional<std::string_view> value = info_value(key);
  if (!value || value->empty()) return -1;
  long long n = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  // Trailing characters, overflow and negative numbers all count as absent: "8" gives 8, "8.0"
  // gives -1.
  if (ec != std::errc() || end != value->data() + value->size() || n < 0) return -1;
  return n;
}

bool parse_descriptor(std::string_view text, Descriptor& out, std::string& error) {
  out = Descriptor{};
  std::size_t pos = 0;
  std::string_view word = next_word(text, pos);
  if (!word.starts_with("ft=") || !parse_int(word.substr(3), out.code)) {
    error = "a descriptor starts with ft=CODE";
    return false;
  }
  // The message is kept as raw text, not split into words, so its quotes and spacing survive.
  if (out.is_error()) {
    while (pos < text.size() && is_separator(text[pos])) ++pos;
    out.message = std::string(text.substr(pos));
    return true;
  }
  bool in_tail = false;
  bool named = false;  // fname= seen (its value may be empty, as in a position file's)
  for (word = next_word(text, pos); !word.empty(); word = next_word(text, pos)) {
    // Only the first "=" splits the word, so header=[skip,data=a=b] keeps the later ones in its
    // value. A word without "=" is all key.
    const std::size_t eq = word.find('=');
    const std::string_view key = word.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? "" : word.substr(eq + 1);
    std::string_view inner;
    const bool list = bracketed(value, inner);
    auto needs_list = [&] {
      error =
          std::string(key) + ": a bracketed list expected, found \"" + std::string(value) + "\"";
      return false;
    };
    if (!in_tail && key == "ext") {
      out.ext = value;
    } else if (!in_tail && key == "fname") {
      out.fname = unquoted(value);
      named = true;
    } else if (!in_tail && key == "cols") {
      if (!list) return needs_list();
      if (!parse_roles(inner, out.cols, error)) return false;
    } else if (!in_tail && (key == "xnames" || key == "wnames")) {
      if (!list) return needs_list();
      // Checked before parse_names, which would refuse this word for having no quotes.
      if (key == "wnames" && inner == "OUTPUT_FORMAT_NAMES") {
        out.names_from_format = true;
      } else if (!parse_names(inner, key == "xnames" ? out.xnames : out.wnames, error)) {
        // Replaces the generic "names: " start with the actual key, giving for example "wnames: a
        // quote is not closed".
        error = std::string(key) + ": " + error.substr(error.find(':') + 2);
        return false;
      }
    } else if (!in_tail && key == "comp") {
      out.comp = value;
    } else if (!in_tail && key == "idcode") {
      out.idcode = value;
    } else if (!in_tail && key == "header") {
      if (!list) return needs_list();
      out.skip_header = inner.starts_with("skip");
      if (!out.skip_header && !inner.empty()) {
        error = "header: [skip] or [] expected, found \"" + std::string(value) + "\"";
        return false;
      }
      const std::size_t data = inner.find(",data=");
      if (data != std::string_view::npos) out.header_data = inner.substr(data + 6);
      // From here on a word such as ext= or cols= is info and no longer changes the fields above.
      // An empty header=[] starts the tail too.
      in_tail = true;
    } else {
      // A prefix is stored in its own field and also stays in `info`. Unrecognised words before
      // header= land here as well.
      if (key == "prefix") out.prefix = unquoted(value);
      out.info.emplace_back(std::string(key), unquoted(value));
    }
  }
  if (!named) {
    error = "no file name (fname=)";
    return false;
  }
  if (out.cols.empty()) {
    error = "no column roles (cols=)";
    return false;
  }
  return true;
}

}  // namespace dibx
