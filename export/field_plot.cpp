/*
 * Draws a complex field sampled along x as one SVG picture with two curves: its magnitude against
 * the left axis and its phase in degrees against the right. A first pass over the samples picks
 * the usable ones and finds the ranges, which fix the axes. Frame, grid and tick labels are then
 * written from those axes, and the curves come later so that they are painted over the grid. All
 * coordinates are absolute pixels derived from the constants below.
 */
#include "export/field_plot.h"

#include <algorithm>
#include <cmath>

#include "runtime/numbers.h"
#include "runtime/text.h"

namespace dibx {
namespace {

constexpr double kWidth = 720, kHeight = 420;
constexpr double kLeft = 70, kRight = 650, kTop = 40, kBottom = 360;

// Whatever the host's locale, with a decimal point.
std::string num(double v) { return format_number(v, 4); }

struct Axis {
  double lo, hi;
  // Position of v between a and b (screen coordinates of lo and hi).
  double map(double v, double a, double b) const { return a + (v - lo) / (hi - lo) * (b - a); }
};

// Widens the range only when it is empty or reversed, so that the division by hi - lo in map never
// meets zero: (3, 3) becomes 2..4.
Axis padded(double lo, double hi) {
  if (!(hi > lo)) return {lo - 1, lo + 1};
  return {lo, hi};
}

// `text` is escaped here, but `extra` goes into the tag as it is, so it must be well-formed
// attributes with a leading space.
std::string text_at(double x, double y, const std::string& text, const char* anchor,
                    const char* extra = "") {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor +
         "\" font-family=\"sans-serif\" font-size=\"12\"" + extra + ">" + xml_escape(text) +
         "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* style) {
  return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
         num(y2) + "\" " + style + "/>\n";
}

}  // namespace

std::string field_plot_svg(const std::vector<double>& x,
                           const std::vector<std::complex<double>>& field,
                           const std::string& title) {
  std::vector<std::size_t> keep;
  double xlo = 0, xhi = 0, amax = 0;
  for (std::size_t k = 0; k < x.size() && k < field.size(); ++k) {
    const double a = std::abs(field[k]);
    if (!std::isfinite(x[k]) || !std::isfinite(a)) continue;
    // The first kept sample seeds the range; starting from 0 would stretch x values 5..8 to an
    // axis of 0..8.
    if (keep.empty()) xlo = xhi = x[k];
    xlo = std::min(xlo, x[k]);
    xhi = std::max(xhi, x[k]);
    amax = std::max(amax, a);
    keep.push_back(k);
  }
  const Axis ax = padded(xlo, xhi);
  // Five per cent of headroom: a peak of 2 gives an axis of 0..2.1 and lies about 15 pixels below
  // the top edge.
  const Axis aa = padded(0, amax > 0 ? amax * 1.05 : 1);
  const Axis ap{-180, 180};
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) +
                    "\" height=\"" + num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " +
                    num(kHeight) + "\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += text_at((kLeft + kRight) / 2, 22, title, "middle", " font-weight=\"bold\"");
  const char* axis_style = "stroke=\"black\" stroke-width=\"1\"";
  const char* grid_style = "stroke=\"#dddddd\" stroke-width=\"1\"";
  svg += line(kLeft, kBottom, kRight, kBottom, axis_style);
  svg += line(kLeft, kTop, kLeft, kBottom, axis_style);
  svg += line(kRight, kTop, kRight, kBottom, axis_style);
  // Six grid positions serve both vertical axes, so the phase labels run -180, -108, -36, 36, 108,
  // 180.
  for (int t = 0; t <= 5; ++t) {
    const double f = t / 5.0;
    const double sx = kLeft + f * (kRight - kLeft);
    const double sy = kBottom - f * (kBottom - kTop);
    svg += line(sx, kTop, sx, kBottom, grid_style);
    svg += line(kLeft, sy, kRight, sy, grid_style);
    svg += text_at(sx, kBottom + 16, num(ax.lo + f * (ax.hi - ax.lo)), "middle");
    svg += text_at(kLeft - 6, sy + 4, num(aa.lo + f * (aa.hi - aa.lo)), "end");
    svg += text_at(kRight + 6, sy + 4, num(ap.lo + f * (ap.hi - ap.lo)), "start");
  }
  svg += text_at((kLeft + kRight) / 2, kBottom + 36, "x", "middle");
  // The rotation centres here and below repeat the text positions (18, 200) and (704, 200) as
  // literals; change them together with the layout constants.
  svg += text_at(18, (kTop + kBottom) / 2, "amplitude |E|", "middle",
                 " transform=\"rotate(-90 18 200)\"");
  svg += text_at(kWidth - 16, (kTop + kBottom) / 2, "phase (degrees)", "middle",
                 " transform=\"rotate(90 704 200)\"");
  std::string amp, phase;
  for (std::size_t k : keep) {
    const double sx = ax.map(x[k], kLeft, kRight);
    // Bottom is passed before top because SVG y grows downwards.
    amp += num(sx) + "," + num(aa.map(std::abs(field[k]), kBottom, kTop)) + " ";
    const double deg = std::arg(field[k]) * 57.295779513082323;
    phase += num(sx) + "," + num(ap.map(deg, kBottom, kTop)) + " ";
  }
  svg += "<polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"2\" points=\"" + amp + "\"/>\n";
  svg +=
      "<polyline fill=\"none\" stroke=\"#d0602a\" stroke-width=\"1.5\" "
      "stroke-dasharray=\"5,3\" points=\"" +
      phase + "\"/>\n";
  svg +=
      line(kLeft + 12, kTop + 12, kLeft + 42, kTop + 12, "stroke=\"#1f5fbf\" stroke-width=\"2\"");
  svg += text_at(kLeft + 48, kTop + 16, "amplitude", "start");
  svg += line(kLeft + 12, kTop + 30, kLeft + 42, kTop + 30,
              "stroke=\"#d0602a\" stroke-width=\"1.5\" stroke-dasharray=\"5,3\"");
  svg += text_at(kLeft + 48, kTop + 34, "phase", "start");
  svg += "</svg>\n";
  return svg;
}

}  // namespace dibx
