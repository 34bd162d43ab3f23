// Drawing outlines as an SVG picture.
#pragma once

#include <string>
#include <vector>

#include "export/layout_shapes.h"
#include "geometry/extent.h"

namespace dibx {

// Where the plot of a window lies in the picture: design (x, z) maps to picture
// (left + (z - zmin) * zscale, top + (xmax - x) * xscale), z to the right and x up. The two
// scales are equal unless the window is more than four times as long as it is high (or the
// other way round); then the plot is kept at that aspect ratio.
struct SvgFrame {
  double left, top, width, height;  // the plot area in pixels
  double zscale, xscale;            // pixels per design unit
  int picture_width, picture_height;
};

// The window a picture shows by default: the design's extent (circuit_extent) joined with the
// boxes of its time monitors and simulation regions, with a margin of 5 % on each side; a side
// of zero length is opened to the other side's length, or to 1.
Box default_svg_window(const Circuit& design);

// The frame of a picture `pixels` wide for `window` (which must have positive extents).
SvgFrame svg_frame(const Box& window, int pixels);

// The whole picture: each shape filled with its component's colour (COLOR_NONE: outline only;
// time monitors and simulation regions dashed, unfilled), with the component's number and
// type as its title, clipped to the plot; axes with ticks in design units and a scale bar.
std::string render_svg(const std::vector<LayoutShape>& shapes, const Box& window, int pixels);

// What a picture of a whole design shows.
struct RenderOptions {
  bool has_window = false;
  Box window{};     // when has_window (positive extents); else default_svg_window
  int width = 800;  // pixels, 200 to 20000
};

// The picture of `design`, which must be the geometry circuit (set_geometry_circuit): its
// shapes in the window drawn by render_svg. `drawn`, when given, receives the number of
// shapes. Library errors propagate as raise_error reports them (call it under run_trapped).
std::string design_svg(const Circuit& design, const RenderOptions& options,
                       std::size_t* drawn = nullptr);

}  // namespace dibx
