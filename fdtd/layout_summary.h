// What the default grid of a run needs to know about a design's layout.
#pragma once

namespace dibx {

struct Circuit;

struct LayoutSummary {
  int components = 0;         // components that count (not time monitors, regions or vacant slots)
  double xmin = 0, xmax = 0;  // transverse extent, guide widths included
  double ymin = 0, ymax = 0;  // vertical extent of the segments, heights included
  double zmin = 0, zmax = 0;  // propagation extent
  double nmin = 0, nmax = 0;  // smallest and largest index (background and background + delta)
  double width = 0;           // largest guide width
  double height = 0;          // largest guide height
  int has_loss = 0;           // a component with a non-zero loss
  int has_nonlinear = 0;      // a component with a non-zero nonlinear index
};

// Summarises the evaluated layout of `design` for a run of background index `background`
// (the index of components whose own background index is not given) and structure
// `structure` (which places a guide's vertical extent: below its y for diffused guides, above
// it for rib/ridge and multilayer guides, centred otherwise). Without components the indices
// are both `background` and everything else 0.
LayoutSummary summarise_layout(const Circuit& design, double background, int structure);

}  // namespace dibx
