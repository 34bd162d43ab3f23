// What the default grid of a run needs to know about a design's layout.
#pragma once

namespace dibx {

struct Circuit;

struct LayoutSummary {
  int components = 0;         // components that count (not time monitors or regions)
  double xmin = 0, xmax = 0;  // transverse extent of the layout, widths included
  double ymin = 0, ymax = 0;  // vertical extent of the guides, heights included
  double zmin = 0, zmax = 0;  // propagation extent of the layout
  double nmin = 0, nmax = 0;  // smallest and largest index (background, background + delta)
  double width = 0;           // largest horizontal guide width (horizontal_width)
  double height = 0;          // largest guide height
  int has_loss = 0;           // a guide with a non-zero loss
  int has_nonlinear = 0;      // a guide with a non-zero nonlinear index
};

// Summarises the evaluated layout of `design` for a run of background index `background`
// (the index of components whose own background index is not given) and structure
// `structure`. The x and z extents are the design's extent (circuit_extent); the guides
// (segments at both ends, polygons and lenses where they begin) give the widths, heights,
// indices and the vertical extent, which lies below a guide's y for diffused guides, above it
// for rib/ridge and multilayer guides and is centred otherwise. Without components the
// indices are both `background` and everything else 0. Geometry errors are reported through
// the trap.
LayoutSummary summarise_layout(const Circuit& design, double background, int structure);

}  // namespace dibx
