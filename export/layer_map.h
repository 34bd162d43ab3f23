// Names, colours and cut marks of mask layers for drawing: a layer map.
//
// A layer map is text, one layer a line: "LAYER NAME [#rrggbb] [hole]". LAYER is the mask
// layer number (0 to 32767); NAME is the rest of the line up to the optional colour and the
// optional word "hole" (blanks inside it stay; it may be empty when a colour or "hole"
// follows); "hole" marks a cut layer, whose shapes are drawn as holes. Blank lines and lines
// whose first non-blank character is "#" followed by a blank or nothing are comments. A later
// line for the same layer replaces the earlier one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "circuit/circuit.h"

namespace dibx {

struct LayerEntry {
  int layer = 0;
  std::string name;    // may be empty
  std::string colour;  // "#rrggbb" in lower case, or empty for the palette's
  bool hole = false;
};

struct LayerMap {
  std::vector<LayerEntry> entries;  // one per layer, in the order first given
  // The entry of `layer`, or null.
  const LayerEntry* find(int layer) const noexcept;
  // Adds or replaces the entry of e.layer.
  void set(const LayerEntry& e);
};

// Parses `text` into `map` (entries add to or replace what it holds). False with `error`
// ("line N: ...") at the first malformed line; the lines before it are kept.
bool parse_layer_map(std::string_view text, LayerMap& map, std::string& error);

// The name of the design's text block that holds its layer map.
inline constexpr char kLayerMapBlock[] = "layers";

// Format of the message for a malformed layer map in the design: the error of
// parse_layer_map.
inline constexpr char kBadLayerMapBlock[] = "text block \"layers\": %s.";

}  // namespace dibx
