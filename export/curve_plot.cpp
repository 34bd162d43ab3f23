#include "export/curve_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "export/label.h"
#include "runtime/numbers.h"
#include "runtime/numeric.h"
#include "runtime/text.h"

namespace dibx {
namespace {

// Curve colours: distinguishable, and apart in grey as well.
constexpr const char* kColours[] = {"#1f4e9c", "#d1495b", "#2a9d3f", "#edae49", "#6a3d9a",
                                    "#00798c", "#8c564b", "#e377c2", "#4d4d4d", "#17becf"};

// One axis: its data range, whether it is logarithmic, and its screen span.
struct Axis {
  double lo = 0, hi = 1;
  bool log = false;
  double a = 0, b = 1;  // screen coordinates of lo and hi

  double u(double v) const { return log ? std::log10(v) : v; }
  bool usable(double v) const { return std::isfinite(v) && (!log || v > 0); }
  double at(double v) const { return a + (u(v) - u(lo)) / (u(hi) - u(lo)) * (b - a); }
};

// The axis of `values`: logarithmic when every finite value is positive and they span three
// decades or more; widened when empty or flat.
Axis fit_axis(const std::vector<const std::vector<double>*>& series, double a, double b) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  double positive_lo = lo;
  bool all_positive = true;
  for (const std::vector<double>* values : series) {
    for (double v : *values) {
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      if (v > 0) {
        positive_lo = std::min(positive_lo, v);
      } else {
        all_positive = false;
      }
    }
  }
  Axis axis;
  axis.a = a;
  axis.b = b;
  if (!(lo <= hi)) return axis;  // no finite value: 0..1
  if (all_positive && hi / positive_lo >= 1e3) {
    axis.log = true;
    axis.lo = std::pow(10.0, std::floor(std::log10(positive_lo)));
    axis.hi = std::pow(10.0, std::ceil(std::log10(hi)));
    if (axis.hi <= axis.lo) axis.hi = axis.lo * 10;
    return axis;
  }
  if (hi == lo) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  axis.lo = lo;
  axis.hi = hi;
  return axis;
}

// Round tick values inside the axis: at least three for a linear axis, the decades for a log one.
std::vector<double> ticks(const Axis& axis) {
  std::vector<double> out;
  if (axis.log) {
    const int first = static_cast<int>(std::lround(std::log10(axis.lo)));
    const int last = static_cast<int>(std::lround(std::log10(axis.hi)));
    const int every = std::max(1, (last - first) / 8 + 1);
    for (int e = first; e <= last; e += every) out.push_back(std::pow(10.0, e));
    return out;
  }
  return round_ticks(axis.lo, axis.hi, 5);
}

// Pixel coordinates with two decimals, whatever the locale.
void put(std::string& out, double v) {
  char text[40];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
  out.append(text, ec == std::errc() ? end : text);
}

std::string pixels(double v) {
  std::string s;
  put(s, v);
  return s;
}

// The label as SVG text content: scripts as shifted, smaller tspans.
std::string svg_label(const std::string& name) {
  std::string out;
  for (const LabelPart& part : label_parts(name)) {
    if (part.shift == 0) {
      out += xml_escape(part.text);
    } else {
      out += part.shift < 0 ? "<tspan baseline-shift=\"sub\" font-size=\"75%\">"
                            : "<tspan baseline-shift=\"super\" font-size=\"75%\">";
      out += xml_escape(part.text);
      out += "</tspan>";
    }
  }
  return out;
}

// A vertex of a curve: its place in the picture and the row it draws.
struct Vertex {
  double px, py;
  std::size_t row;
};

// Drops the vertices of one run that the eye cannot tell from the line that skips them: every
// vertex dropped lies within kPlotTolerance pixels of the segment drawn in its place. One pass:
// from the last vertex kept, the directions that pass within the tolerance of every vertex
// since narrow down, and a vertex that leaves them (or comes back towards the start) ends the
// segment at the vertex before it.
void simplify(std::vector<Vertex>& run) {
  if (run.size() < 3) return;
  std::size_t kept = 1;             // run[0, kept) are final; run[kept - 1] is the anchor
  std::size_t last = 0;             // the vertex a segment from the anchor would end at
  double base = 0, lo = 0, hi = 0;  // the directions left, as offsets from `base`
  double reach = 0;                 // the farthest vertex from the anchor so far
  bool aimed = false;               // a vertex beyond the tolerance has set the directions
  for (std::size_t i = 1; i < run.size();) {
    const double dx = run[i].px - run[kept - 1].px, dy = run[i].py - run[kept - 1].py;
    const double dist = std::hypot(dx, dy);
    bool fits = dist <= kPlotTolerance ? reach <= kPlotTolerance : dist >= reach;
    if (fits && dist > kPlotTolerance) {
      const double angle = std::atan2(dy, dx);
      const double spread = std::asin(kPlotTolerance / dist);
      const double off = aimed ? std::remainder(angle - base, 2 * std::numbers::pi) : 0;
      if (!aimed) {
        base = angle;
        lo = -spread;
        hi = spread;
        aimed = true;
      } else if (off < lo || off > hi) {
        fits = false;
      } else {
        lo = std::max(lo, off - spread);
        hi = std::min(hi, off + spread);
      }
      if (fits) reach = dist;
    }
    if (fits) {
      last = i++;
      continue;
    }
    // The segment ends at the vertex before this one, which anchors the next; this vertex is
    // then seen again from there (the first vertex after an anchor always fits).
    run[kept++] = run[last];
    aimed = false;
    reach = 0;
  }
  run[kept++] = run[last];
  run.resize(kept);
}

// The path of one curve: one vertex per row, or per pixel column the first, smallest, largest
// and last value in row order when the curve is long; then simplified. `values` gets the data
// values of the vertices, x then y of each in path order, to six digits, for the hover
// read-out.
std::string curve_path(const std::vector<double>& x, const std::vector<double>& y, const Axis& ax,
                       const Axis& ay, std::string& values) {
  std::string d;
  std::vector<Vertex> run;
  auto flush_run = [&] {
    simplify(run);
    bool first = true;
    for (const Vertex& v : run) {
      d += first ? (d.empty() ? "M " : " M ") : " L ";
      first = false;
      put(d, v.px);
      d += ' ';
      put(d, v.py);
      char number[32];
      if (!values.empty()) values += ' ';
      values += format_number(number, sizeof number, x[v.row], 6);
      values += ' ';
      values += format_number(number, sizeof number, y[v.row], 6);
    }
    run.clear();
  };
  auto vertex = [&](std::size_t row) { run.push_back({ax.at(x[row]), ay.at(y[row]), row}); };
  const std::size_t n = std::min(x.size(), y.size());
  if (n <= kPlotExactPoints) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!ax.usable(x[i]) || !ay.usable(y[i])) {
        flush_run();
        continue;
      }
      vertex(i);
    }
    flush_run();
    return d;
  }
  long column = std::numeric_limits<long>::min();
  std::size_t first = 0, low = 0, high = 0, last = 0;
  bool have = false;
  // The column's first, lowest, highest and last rows in row order, each once.
  auto flush = [&] {
    if (!have) return;
    std::size_t rows[4] = {first, std::min(low, high), std::max(low, high), last};
    for (int k = 0; k < 4; ++k) {
      if (k == 0 || rows[k] != rows[k - 1]) vertex(rows[k]);
    }
    have = false;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!ax.usable(x[i]) || !ay.usable(y[i])) {
      flush();
      flush_run();
      continue;
    }
    const long c = std::lround(std::floor(ax.at(x[i])));
    if (c != column) {
      flush();
      column = c;
      first = low = high = i;
      have = true;
    }
    if (y[i] < y[low]) low = i;
    if (y[i] > y[high]) high = i;
    last = i;
  }
  flush();
  flush_run();
  return d;
}

}  // namespace

std::string curve_plot_svg(const CurvePlot& plot) {
  static const std::vector<double> kNone;
  const std::vector<double>& x = plot.x ? *plot.x : kNone;
  const double width = std::max(plot.width, 200), height = std::max(plot.height, 150);
  const double left = 80, right = width - 20, top = 20, bottom = height - 50;
  const double legend_top = bottom + 62;

  std::vector<const std::vector<double>*> ys;
  for (const PlotCurve& c : plot.curves) ys.push_back(c.values ? c.values : &kNone);
  const Axis ax = fit_axis({&x}, left, right);
  const Axis ay = fit_axis(ys, bottom, top);

  std::string out;
  out.reserve(4096);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" width=\"" + pixels(width) +
         "\" height=\"" +
         pixels(height + 10 + 20.0 * static_cast<double>((plot.curves.size() + 3) / 4)) +
         "\" font-family=\"sans-serif\" font-size=\"12\" data-xmin=\"" + format_number(ax.lo, 17) +
         "\" data-xmax=\"" + format_number(ax.hi, 17) + "\" data-ymin=\"" +
         format_number(ay.lo, 17) + "\" data-ymax=\"" + format_number(ay.hi, 17) +
         "\" data-xlog=\"" + (ax.log ? "1" : "0") + "\" data-ylog=\"" + (ay.log ? "1" : "0") +
         "\">\n";
  out += "<rect class=\"plot-area\" x=\"" + pixels(left) + "\" y=\"" + pixels(top) + "\" width=\"" +
         pixels(right - left) + "\" height=\"" + pixels(bottom - top) +
         "\" fill=\"#ffffff\" stroke=\"#000000\"/>\n";
  // Ticks and grid lines.
  for (double v : ticks(ax)) {
    const double px = ax.at(v);
    out += "<line x1=\"" + pixels(px) + "\" y1=\"" + pixels(top) + "\" x2=\"" + pixels(px) +
           "\" y2=\"" + pixels(bottom + 5) + "\" stroke=\"#dddddd\"/>";
    out += "<text x=\"" + pixels(px) + "\" y=\"" + pixels(bottom + 18) +
           "\" text-anchor=\"middle\">" + format_number(v, 6) + "</text>\n";
  }
  for (double v : ticks(ay)) {
    const double py = ay.at(v);
    out += "<line x1=\"" + pixels(left - 5) + "\" y1=\"" + pixels(py) + "\" x2=\"" + pixels(right) +
           "\" y2=\"" + pixels(py) + "\" stroke=\"#dddddd\"/>";
    out += "<text x=\"" + pixels(left - 8) + "\" y=\"" + pixels(py + 4) +
           "\" text-anchor=\"end\">" + format_number(v, 6) + "</text>\n";
  }
  for (const auto& [low, high] : plot.shaded) {
    if (!(low < high) || !ay.usable(low) || !ay.usable(high)) continue;
    const double y0 = std::clamp(ay.at(high), top, bottom),
                 y1 = std::clamp(ay.at(low), top, bottom);
    out += "<rect class=\"shaded\" x=\"" + pixels(left) + "\" y=\"" + pixels(y0) + "\" width=\"" +
           pixels(right - left) + "\" height=\"" + pixels(y1 - y0) +
           "\" fill=\"#9ecae1\" fill-opacity=\"0.45\" data-low=\"" + format_number(low, 17) +
           "\" data-high=\"" + format_number(high, 17) + "\"/>\n";
  }
  out += "<text x=\"" + pixels((left + right) / 2) + "\" y=\"" + pixels(bottom + 36) +
         "\" text-anchor=\"middle\">" + svg_label(plot.x_label) + "</text>\n";
  // Curves, then the legend (four entries a row).
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    const char* colour = kColours[i % std::size(kColours)];
    std::string values;
    const std::string d = curve_path(x, *ys[i], ax, ay, values);
    out += "<path class=\"curve\" data-index=\"" + std::to_string(i) + "\" data-name=\"" +
           xml_escape(plot.curves[i].name) + "\" fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"1.5\" data-values=\"";
    out += values;  // long: appended, not concatenated into temporaries
    out += "\" d=\"";
    out += d;
    out += "\"/>\n";
  }
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    const double lx = left + static_cast<double>(i % 4) * (right - left) / 4;
    const double ly = legend_top + static_cast<double>(i / 4) * 20;
    out += "<g class=\"legend-entry\" data-index=\"" + std::to_string(i) +
           "\" cursor=\"pointer\"><line x1=\"" + pixels(lx) + "\" y1=\"" + pixels(ly - 4) +
           "\" x2=\"" + pixels(lx + 24) + "\" y2=\"" + pixels(ly - 4) + "\" stroke=\"" +
           kColours[i % std::size(kColours)] + "\" stroke-width=\"3\"/><text x=\"" +
           pixels(lx + 30) + "\" y=\"" + pixels(ly) + "\">" + svg_label(plot.curves[i].name) +
           "</text></g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace dibx
