/*
 * Turns an index into line-based text and back, and carries that text to and from disk. For
 * reading, read_index_file loads the whole file and passes it to parse_index, which reports
 * problems by line. For writing, format_index builds the complete text in memory, ready for
 * write_file_atomically. Both directions rest on one escaping scheme: prefix and info never put a
 * raw tab or newline into the output, so the parser can split lines and fields first and unescape
 * afterwards.
 */
#include "host/index_file.h"

#include <charconv>

#include "runtime/file_io.h"

namespace dataindex {
namespace {

constexpr std::string_view kHeader = "dataindex 1";
constexpr std::string_view kPrefixKey = "prefix\t";

// The backslash needs escaping too: otherwise a text holding a literal backslash followed by t
// would read back as a tab.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
}

// Undoes append_escaped; false on a dangling or unknown escape.
bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Moves on to the character that selects the escape; a backslash that ends the text has none.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string where(std::string_view name, int line, std::string_view reason) {
  std::string s(name);
  s += ':';
  s += std::to_string(line);
  s += ": ";
  s += reason;
  return s;
}

}  // namespace

std::string index_path(std::string_view prefix) {
  std::string path(prefix);
  path += ".dataindex";
  return path;
}

std::string format_index(const IndexFile& index) {
  std::string out(kHeader);
  out += '\n';
  out += kPrefixKey;
  append_escaped(out, index.prefix);
  out += '\n';
  for (const Entry& e : index.entries) {
    out += std::to_string(e.code);
    out += '\t';
    if (e.has_info) {
      append_escaped(out, e.info);
    } else {
      // Cannot be confused with real text: an info consisting of a backslash and N is escaped to
      // two backslashes and N. An empty info gives an empty field and stays distinct from a
      // missing one.
      out += "\\N";
    }
    out += '\n';
  }
  return out;
}

bool parse_index(std::string_view text, std::string_view name, IndexFile& out, std::string& error) {
  IndexFile result;
  int line_no = 0;
  std::size_t pos = 0;
  bool have_prefix = false;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) {
      // line_no counts finished lines, so the unterminated one is the next. Requiring the final
      // newline also catches a file cut off in mid-line.
      error = where(name, line_no + 1, "last line is not terminated");
      return false;
    }
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++line_no;
    if (line_no == 1) {
      if (line != kHeader) {
        error = where(name, line_no, "not a data index (expected \"dataindex 1\")");
        return false;
      }
      continue;
    }
    if (line_no == 2) {
      if (line.substr(0, kPrefixKey.size()) != kPrefixKey ||
          !unescape(line.substr(kPrefixKey.size()), result.prefix)) {
        error = where(name, line_no, "malformed prefix line");
        return false;
      }
      have_prefix = true;
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      error = where(name, line_no, "entry without a tab between code and info");
      return false;
    }
    Entry entry;
    const char* first = line.data();
    const char* last = line.data() + tab;
    const auto [ptr, ec] = std::from_chars(first, last, entry.code);
    // from_chars stops at the first character it cannot use, so "12x" leaves ptr short of the tab
    // and is refused; a value too large for int is reported through ec.
    if (tab == 0 || ec != std::errc() || ptr != last) {
      error = where(name, line_no, "entry code is not a 32-bit integer");
      return false;
    }
    const std::string_view info = line.substr(tab + 1);
    // Must be tested before unescaping, because unescape rejects \N as an unknown escape.
    if (info == "\\N") {
      entry.has_info = false;
    } else if (unescape(info, entry.info)) {
      entry.has_info = true;
    } else {
      error = where(name, line_no, "malformed escape in info text");
      return false;
    }
    result.entries.push_back(std::move(entry));
  }
  if (!have_prefix) {
    error = where(name, line_no + 1, line_no == 0 ? "empty file" : "missing prefix line");
    return false;
  }
  // The caller's index is replaced only here, so a failed parse leaves it as it was.
  out = std::move(result);
  return true;
}

bool read_index_file(const std::string& path, IndexFile& out, std::string& error) {
  std::string text;
  const dibx::InputStatus input = dibx::read_input_file(path.c_str(), dibx::kIndexFileCap, text);
  if (input.kind == dibx::InputStatus::kCannotOpen) {
    error = path + ": cannot open data index: " + input.reason();
    return false;
  }
  if (!input.ok()) {
    error = path + ": cannot read data index: " + input.reason();
    return false;
  }
  return parse_index(text, path, out, error);
}

bool write_file_atomically(const std::string& path, std::string_view text, std::string& error) {
  return static_cast<bool>(dibx::replace_file_atomically(path, text, &error));
}

}  // namespace dataindex
