// A plot of a complex field against x as an SVG picture: amplitude (left axis) and phase in
// degrees (right axis), with axes, tick labels, axis titles and a legend.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace dibx {

// The SVG text for the points (x[k], field[k]); `title` is drawn above the plot. Points with
// a non-finite coordinate or value are left out; an empty list draws the empty axes.
std::string field_plot_svg(const std::vector<double>& x,
                           const std::vector<std::complex<double>>& field,
                           const std::string& title);

}  // namespace dibx
