/*
 * Keeps one drawing entry per mask layer and fills the entries from text. parse_layer_map takes
 * one line at a time and eats it from both ends: the layer number from the front, then "hole" and
 * the colour from the back, so that what remains is the name. Each finished entry goes through
 * set, which makes later lines win.
 */
#include "export/layer_map.h"

#include <cmath>

#include "runtime/numbers.h"
#include "runtime/text.h"

namespace dibx {

// The pointer leads into entries, so a later set that appends can leave it dangling.
const LayerEntry* LayerMap::find(int layer) const noexcept {
  for (const LayerEntry& e : entries) {
    if (e.layer == layer) return &e;
  }
  return nullptr;
}

void LayerMap::set(const LayerEntry& e) {
  for (LayerEntry& old : entries) {
    if (old.layer == e.layer) {
      // The whole entry is replaced, not merged: a later line without a colour clears the earlier
      // colour.
      old = e;
      return;
    }
  }
  entries.push_back(e);
}

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_c_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_c_space(s.back())) s.remove_suffix(1);
  return s;
}

// The last blank-separated word of `s` (trimmed), or empty.
std::string_view last_word(std::string_view s) {
  std::size_t at = s.size();
  while (at > 0 && !is_c_space(s[at - 1])) --at;
  return s.substr(at);
}

bool is_colour(std::string_view w) {
  if (w.size() != 7 || w[0] != '#') return false;
  for (char c : w.substr(1)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

bool parse_layer_map(std::string_view text, LayerMap& map, std::string& error) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Skipped lines count too, so the number in an error matches the line in the text.
    ++number;
    if (line.empty() || (line[0] == '#' && (line.size() == 1 || is_c_space(line[1])))) continue;
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    std::size_t first_end = 0;
    while (first_end < line.size() && !is_c_space(line[first_end])) ++first_end;
    double layer = 0;
    // The number is read as a double: the floor test turns away 1.5, and the range test comes
    // before the cast to int.
    if (!parse_decimal(line.substr(0, first_end), layer) || layer != std::floor(layer) ||
        layer < 0 || layer > 32767) {
      return fail("a line starts with a mask layer number from 0 to 32767, not '" +
                  escape_controls(line.substr(0, first_end)) + "'");
    }
    LayerEntry e;
    e.layer = static_cast<int>(layer);
    std::string_view rest = trimmed(line.substr(first_end));
    // "hole" counts only as the last word, so it must come off before the colour is looked for. In
    // "1 hole #ff0000" it is the name, not the mark.
    if (last_word(rest) == "hole") {
      e.hole = true;
      rest = trimmed(rest.substr(0, rest.size() - 4));
    }
    if (const std::string_view w = last_word(rest); is_colour(w)) {
      for (char c : w) e.colour += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
      rest = trimmed(rest.substr(0, rest.size() - w.size()));
    } else if (!w.empty() && w[0] == '#' && w.size() == rest.size()) {
      return fail("a colour is #rrggbb, not '" + escape_controls(w) + "'");
    }
    e.name = std::string(rest);
    map.set(e);
  }
  return true;
}

}  // namespace dibx
