/*
 * Turns label markup into pieces of UTF-8 text, each with a baseline shift. label_parts scans the
 * name once from left to right, gathering plain characters in a run that it flushes when a script
 * begins. take_symbol converts one symbol and returns how far to advance, and add_part joins
 * neighbours of equal shift. label_text flattens those same parts, so both forms follow one set of
 * rules.
 */
#include "export/label.h"

namespace dibx {
namespace {

// Greek letters by the Latin letter a symbol font puts them on.
constexpr const char* kGreekLower[26] = {"α", "β", "χ", "δ", "ε", "φ", "γ", "η", "ι",
                                         "ϕ", "κ", "λ", "μ", "ν", "ο", "π", "θ", "ρ",
                                         "σ", "τ", "υ", "ϖ", "ω", "ξ", "ψ", "ζ"};
constexpr const char* kGreekUpper[26] = {"Α", "Β", "Χ", "Δ", "Ε", "Φ", "Γ", "Η", "Ι",
                                         "ϑ", "Κ", "Λ", "Μ", "Ν", "Ο", "Π", "Θ", "Ρ",
                                         "Σ", "Τ", "Υ", "ς", "Ω", "Ξ", "Ψ", "Ζ"};

// Appends `c` (or its Greek letter after "&") to `out`; returns the characters used.
std::size_t take_symbol(std::string_view name, std::size_t pos, std::string& out) {
  // An "&" at the end or before anything but a letter stands for itself: "&5" gives "&", then "5".
  if (name[pos] == '&' && pos + 1 < name.size()) {
    const char c = name[pos + 1];
    if (c >= 'a' && c <= 'z') {
      out += kGreekLower[c - 'a'];
      return 2;
    }
    if (c >= 'A' && c <= 'Z') {
      out += kGreekUpper[c - 'A'];
      return 2;
    }
  }
  out += name[pos];
  return 1;
}

void add_part(std::vector<LabelPart>& parts, std::string text, int shift) {
  // An empty script leaves no part, so the text around it joins up: "a_{}b" becomes the single
  // part "ab".
  if (text.empty()) return;
  if (!parts.empty() && parts.back().shift == shift) {
    parts.back().text += text;
  } else {
    parts.push_back({std::move(text), shift});
  }
}

}  // namespace

std::vector<LabelPart> label_parts(std::string_view name) {
  std::vector<LabelPart> parts;
  std::string run;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char c = name[pos];
    // A marker that ends the name has nothing to shift and stays plain text.
    if ((c == '_' || c == '^') && pos + 1 < name.size()) {
      add_part(parts, std::move(run), 0);
      run.clear();
      const int shift = c == '_' ? -1 : 1;
      std::string script;
      if (name[pos + 1] == '{') {
        const std::size_t close = name.find('}', pos + 2);
        // Without a closing brace the script runs to the end of the name.
        const std::size_t end = close == std::string_view::npos ? name.size() : close;
        for (std::size_t i = pos + 2; i < end;) i += take_symbol(name, i, script);
        pos = close == std::string_view::npos ? name.size() : close + 1;
      } else {
        pos += 1;
        pos += take_symbol(name, pos, script);
      }
      add_part(parts, std::move(script), shift);
      continue;
    }
    pos += take_symbol(name, pos, run);
  }
  add_part(parts, std::move(run), 0);
  return parts;
}

std::string label_text(std::string_view name) {
  std::string out;
  for (const LabelPart& part : label_parts(name)) {
    if (part.shift < 0) out += '_';
    if (part.shift > 0) out += '^';
    out += part.text;
  }
  return out;
}

}  // namespace dibx
