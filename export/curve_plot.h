// A plot of curves over one abscissa as an SVG picture: axes with ticks at round numbers (a
// log axis where positive values span decades), labels with the suite's markup, a legend.
//
// The picture carries what a reader needs to map points back: the <svg> has data-xmin,
// data-xmax, data-ymin, data-ymax and data-xlog, data-ylog (1 for a log axis); the plot area
// is <rect class="plot-area">; a point (x, y) lies at
//   px = X + (u(x) - u(xmin)) / (u(xmax) - u(xmin)) * W,
//   py = Y + H - (v(y) - v(ymin)) / (v(ymax) - v(ymin)) * H
// with (X, Y, W, H) the area and u, v the identity or log10. Each curve is
// <path class="curve" data-index="I" data-name="NAME" data-values="X Y X Y ..."> (the data
// values of its vertices in path order, six significant digits), each legend entry
// <g class="legend-entry" data-index="I">.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dibx {

struct PlotCurve {
  std::string name;                             // with markup, as a descriptor names it
  const std::vector<double>* values = nullptr;  // one per abscissa value
};

struct CurvePlot {
  std::string x_label;  // with markup
  const std::vector<double>* x = nullptr;
  std::vector<PlotCurve> curves;
  int width = 720;  // pixels
  int height = 360;
  // Ordinate ranges (low, high) shaded across the whole plot under the curves (the gaps of a
  // band diagram), each a <rect class="shaded" data-low="L" data-high="H">.
  std::vector<std::pair<double, double>> shaded = {};
};

// Curves of at most this many points start from one vertex per row, in row order; longer ones
// from the first, smallest, largest and last value of each pixel column. Then every vertex
// that lies within kPlotTolerance pixels of the line drawn in its place is dropped: each vertex
// drawn is a row's point where the mapping puts it, and every row (of a long curve: the lowest
// and highest of each pixel column) lies within the tolerance of the line drawn.
inline constexpr std::size_t kPlotExactPoints = 2000;
inline constexpr double kPlotTolerance = 0.2;  // pixels

// The SVG text of the plot. Non-finite values (and values <= 0 on a log axis) break a curve;
// with no finite point at all the axes span 0..1.
std::string curve_plot_svg(const CurvePlot& plot);

}  // namespace dibx
