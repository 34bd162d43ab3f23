/*
 * Copies, splits and escapes text given as views. xml_escape walks its input one character at a
 * time: it asks utf8_length how many bytes a non-ASCII character takes and hands control bytes
 * that XML forbids to escape_controls. split_views and utf8_length leave the text where it is,
 * while the two escaping functions build new strings.
 */
#include "runtime/text.h"

#include <cstring>
#include <string>

namespace dibx {

bool copy_bounded(char* dst, std::size_t size, std::string_view src) noexcept {
  if (size == 0 || dst == nullptr) return src.empty();
  // One byte is kept for the terminator: size 4 takes "abc" whole, while "abcd" becomes "abc" and
  // the answer is false.
  const std::size_t n = src.size() < size ? src.size() : size - 1;
  // memmove allows `src` to overlap `dst`; the test avoids passing on the null data() that an
  // empty view may have.
  if (n > 0) std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  return n == src.size();
}

std::vector<std::string_view> split_views(std::string_view text, std::string_view delimiters) {
  std::vector<std::string_view> pieces;
  std::size_t pos = text.find_first_not_of(delimiters);
  while (pos != std::string_view::npos) {
    const std::size_t end = text.find_first_of(delimiters, pos);
    pieces.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    pos = text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

std::size_t utf8_length(std::string_view text, std::size_t at) {
  // Positions past the end read as 0, which lies outside the continuation ranges, so a character
  // cut short fails the tests below without separate length checks.
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  unsigned low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  // U+FFFE and U+FFFF are no characters of XML.
  if (n == 3 && lead == 0xef && byte(at + 1) == 0xbf && byte(at + 2) >= 0xbe) return 0;
  return n;
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t n = utf8_length(text, i);
      // Just one byte is consumed in this case, so the cut-off pair E2 82 gives two replacement
      // characters.
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no character
      } else {
        out.append(text.substr(i, n));
        // The loop's own ++i makes the last step of the n bytes.
        i += n - 1;
      }
      continue;
    }
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
          out += escape_controls(std::string_view(&c, 1));
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string escape_controls(std::string_view text, bool keep_newlines) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7f) || (c == '\n' && keep_newlines)) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // High half first: byte 0x1b gives "1" and then "b", so the text reads "\x1b".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

}  // namespace dibx
