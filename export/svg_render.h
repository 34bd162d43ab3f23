// Drawing a design as an SVG picture: its outlines coloured by mask layer with a legend, axes
// in micrometres, and the simulation set-up over the layout.
#pragma once

#include <string>
#include <vector>

#include "export/layer_map.h"
#include "export/layout_shapes.h"
#include "export/run_setup.h"
#include "geometry/extent.h"

namespace dibx {

// Where the plot lies in the picture: design (x, z) maps to picture
// (column(z), row(x)) = (left + (z - window.zmin) * zscale, top + (window.xmax - x) * xscale),
// z to the right and x up. `window` is the window asked for, widened about its centre where
// true aspect needs it: the plot is at least max(8 font sizes, width / 8) and at most `width`
// high, so a long thin window is opened in x and a tall one in z. Stretched, the plot is half
// as high as wide whatever the window, and the two scales differ.
struct SvgFrame {
  double left, top, width, height;  // the plot area in pixels
  double zscale, xscale;            // pixels per design unit (micrometre)
  Box window;                       // what the plot shows
  double font;                      // text size in pixels: 12 at a width of 800, scaled with it
  bool stretched;                   // the scales differ
  double legend_top;                // where the legend starts, below the axes

  double column(double z) const { return left + (z - window.zmin) * zscale; }
  double row(double x) const { return top + (window.xmax - x) * xscale; }
};

// The frame of a picture `pixels` wide for `window` (positive extents).
SvgFrame svg_frame(const Box& window, int pixels, bool stretch = false);

// What a picture of a whole design shows.
struct RenderOptions {
  bool has_window = false;
  Box window{};          // when has_window (positive extents); else default_svg_window
  int width = 800;       // pixels, 200 to 20000
  bool stretch = false;  // fill the plot whatever the window's aspect (then marked)
  bool setup = true;     // draw launches, monitors, regions, domain and boundaries
  bool domain = false;   // with setup: draw the domain even when it is an estimate
  LayerMap layers;       // names, colours and cuts of layers; before the design's own
};

// Whether a picture with the set-up draws the design's domain (the domain window, when set):
// when the design gives its extent (it defines boundary_gap, the margin of the domain around
// the structure), or when `asked` (RenderOptions::domain). Otherwise the domain is an estimate
// that may dwarf the structure (a ring's box counts as a guide's width), and is left out.
bool svg_draws_domain(const Circuit& design, bool asked);

// The window a picture shows by default, framed on the structure: the design's extent
// (circuit_extent), with `with_setup` joined with the boxes of its time monitors and
// simulation regions (of one that spans the domain across x or along z edge to edge, having no
// size of its own, only its begin and end points) and, when the picture draws the domain
// (svg_draws_domain with `domain_asked`), with every such box and the domain; a margin of 5 %
// on each side; a side of zero length is opened to the other side's length, or to 1.
Box default_svg_window(const Circuit& design, bool with_setup = true, bool domain_asked = false);

// The whole picture of `shapes` in `window`:
// - structures filled in the colour of their mask layer (a palette of ten colours of distinct
//   lightness by layer number, hatched for layers 10 to 19, cross-hatched for 20 to 29, and so
//   on round), or in the layer map's colour; a component's own colour wins (COLOR_NONE:
//   outline only); shapes of a layer the map marks "hole" are drawn over the others as
//   hatched holes;
// - with options.setup and `setup` given: time monitors, simulation regions, the domain and
//   launches in dashed styles of their own, and the boundary conditions of the x and z sides
//   of each simulation region (or of the domain without regions) of an FDTD set-up; without
//   options.setup, monitors and regions are left out too;
// - axes in micrometres with at least three ticks at round numbers each, a scale bar (one per
//   axis and a note when stretched), and a legend of the layers present (with the map's names)
//   and of the set-up drawn.
// Each shape's title (shown on hover) gives the component's number, type, name, layer and
// begin and end points.
std::string render_svg(const std::vector<LayoutShape>& shapes, const Box& window,
                       const RenderOptions& options, const RunSetup* setup = nullptr);

// The picture of `design`, which must be the geometry circuit (set_geometry_circuit): its
// shapes in the window drawn by render_svg, with the set-up of collect_run_setup and the
// options' layer map over the design's own (its text block "layers", see export/layer_map.h).
// `drawn`, when given, receives the number of shapes. Library errors propagate as raise_error
// reports them (call it under run_trapped), a malformed "layers" block as kBadLayerMapBlock.
std::string design_svg(const Circuit& design, const RenderOptions& options,
                       std::size_t* drawn = nullptr);

}  // namespace dibx
