// Plots of curves: the points drawn are the data's points under the mapping the picture
// states, on linear and log axes, long curves thinned without losing their extremes.
#include "export/curve_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace dibx {
namespace {

// The number in the first attribute `name` after `from`.
double attribute(const std::string& svg, const std::string& name, std::size_t from = 0) {
  const std::size_t at = svg.find(" " + name + "=\"", from);
  EXPECT_NE(at, std::string::npos) << name;
  return std::stod(svg.substr(at + name.size() + 3));
}

// The vertices of curve `index`, as runs split at each "M". (Found without std::regex, whose
// matching recurses once per character of a long path.)
std::vector<std::vector<std::pair<double, double>>> vertices(const std::string& svg, int index) {
  const std::size_t path =
      svg.find("<path class=\"curve\" data-index=\"" + std::to_string(index) + "\"");
  EXPECT_NE(path, std::string::npos);
  const std::size_t d = svg.find(" d=\"", path) + 4;
  std::vector<std::vector<std::pair<double, double>>> runs;
  std::istringstream in(svg.substr(d, svg.find('"', d) - d));
  std::string word;
  while (in >> word) {
    if (word == "M") runs.emplace_back();
    if (word == "M" || word == "L") {
      double x, y;
      in >> x >> y;
      runs.back().emplace_back(x, y);
    }
  }
  return runs;
}

// The mapping the picture states between data points and their places.
struct Mapping {
  double ax, ay, aw, ah, x0, x1, y0, y1;
  bool xlog, ylog;
  explicit Mapping(const std::string& svg) {
    const std::size_t area = svg.find("<rect class=\"plot-area\"");
    ax = attribute(svg, "x", area), ay = attribute(svg, "y", area);
    aw = attribute(svg, "width", area), ah = attribute(svg, "height", area);
    xlog = attribute(svg, "data-xlog") == 1, ylog = attribute(svg, "data-ylog") == 1;
    x0 = u(attribute(svg, "data-xmin"), xlog), x1 = u(attribute(svg, "data-xmax"), xlog);
    y0 = u(attribute(svg, "data-ymin"), ylog), y1 = u(attribute(svg, "data-ymax"), ylog);
  }
  static double u(double v, bool log) { return log ? std::log10(v) : v; }
  // The data point a pixel stands for.
  std::pair<double, double> data_at(double px, double py) const {
    const double a = x0 + (px - ax) / aw * (x1 - x0);
    const double b = y0 + (ay + ah - py) / ah * (y1 - y0);
    return {xlog ? std::pow(10, a) : a, ylog ? std::pow(10, b) : b};
  }
  // The place of a data point.
  std::pair<double, double> place_of(double x, double y) const {
    return {ax + (u(x, xlog) - x0) / (x1 - x0) * aw, ay + ah - (u(y, ylog) - y0) / (y1 - y0) * ah};
  }
};

std::pair<double, double> data_at(const std::string& svg, double px, double py) {
  return Mapping(svg).data_at(px, py);
}

TEST(CurvePlot, PointsLieWhereTheStatedMappingPutsThem) {
  const struct {
    const char* name;
    std::vector<double> x, y;
    bool ylog;
  } cases[] = {
      {"linear", {0, 0.5, 1, 1.5, 2}, {-1, 0.25, 3, 2, -0.5}, false},
      {"log: three decades and more", {1, 2, 3, 4}, {1e-3, 1e-1, 2.5, 40}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> y2(c.y.size(), c.y[1]);
    const std::string svg = curve_plot_svg({"k", &c.x, {{"a", &c.y}, {"n_{eff}", &y2}}});
    EXPECT_EQ(attribute(svg, "data-ylog"), c.ylog ? 1 : 0);
    const auto runs = vertices(svg, 0);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), c.x.size());
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      const auto [x, y] = data_at(svg, runs[0][i].first, runs[0][i].second);
      EXPECT_NEAR(x, c.x[i], 1e-4 * (c.x.back() - c.x.front()));
      if (c.ylog) {
        EXPECT_NEAR(std::log10(y), std::log10(c.y[i]), 1e-4);
      } else {
        EXPECT_NEAR(y, c.y[i], 1e-4 * 4);
      }
    }
    EXPECT_NE(svg.find("data-name=\"n_{eff}\""), std::string::npos);
    EXPECT_NE(svg.find("<tspan baseline-shift=\"sub\" font-size=\"75%\">eff</tspan>"),
              std::string::npos);
  }
}

TEST(CurvePlot, NonFiniteValuesBreakTheCurve) {
  const std::vector<double> x{0, 1, 2, 3, 4};
  const std::vector<double> y{1, 2, NAN, 3, INFINITY};
  const auto runs = vertices(curve_plot_svg({"x", &x, {{"y", &y}}}), 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].size(), 2u);
  EXPECT_EQ(runs[1].size(), 1u);
}

// The distance from `p` to the polyline `run`.
double distance_to(const std::vector<std::pair<double, double>>& run, std::pair<double, double> p) {
  double best = 1e300;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const auto a = run[i], b = run[std::min(i + 1, run.size() - 1)];
    const double dx = b.first - a.first, dy = b.second - a.second, len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(a.first + t * dx - p.first, a.second + t * dy - p.second));
  }
  return best;
}

TEST(CurvePlot, SimplifiedCurvesStayWithinTheToleranceOfEveryRow) {
  // Paths carry two decimals: a place is off by up to 0.005 px in x and in y.
  constexpr double kRounding = 0.0075;
  const struct {
    const char* name;
    std::size_t rows;
    double (*f)(double);
    std::size_t most;  // vertices drawn at most
  } cases[] = {
      {"a smooth peak, thinned by pixel column", 10000,
       [](double i) { return 1 / (1 + 1e-6 * i * i); }, 200},
      {"a smooth peak, row by row", 2000, [](double i) { return 1 / (1 + 2.5e-5 * i * i); }, 200},
      {"noise and a one-row spike", 1500,
       [](double i) { return std::sin(i * 12.9898) * 0.01 + (i == 777 ? 1.0 : 0.0); }, 1500},
      {"a sine over many periods", 5000, [](double i) { return std::sin(0.05 * i); }, 4 * 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(c.rows), y(c.rows);
    for (std::size_t i = 0; i < c.rows; ++i) {
      x[i] = static_cast<double>(i);
      y[i] = c.f(static_cast<double>(i));
    }
    const std::string svg = curve_plot_svg({"x", &x, {{"y", &y}}});
    const Mapping mapping(svg);
    const auto place_of = [&](std::size_t row) { return mapping.place_of(x[row], y[row]); };
    const auto runs = vertices(svg, 0);
    ASSERT_EQ(runs.size(), 1u);
    const auto& run = runs[0];
    EXPECT_LE(run.size(), c.most);
    // Each vertex is a row's place, in row order.
    std::size_t row = 0;
    for (const auto& v : run) {
      while (row < c.rows &&
             std::hypot(place_of(row).first - v.first, place_of(row).second - v.second) > kRounding)
        ++row;
      ASSERT_LT(row, c.rows) << "a vertex at " << v.first << " " << v.second << " is no row's";
    }
    // Every row of a curve drawn row by row, and the extremes of each pixel column of a thinned
    // one, lie within the tolerance of the line.
    std::map<long, std::pair<std::size_t, std::size_t>> columns;  // lowest and highest row
    for (std::size_t i = 0; i < c.rows; ++i) {
      const auto p = place_of(i);
      if (c.rows <= kPlotExactPoints) {
        EXPECT_LE(distance_to(run, p), kPlotTolerance + kRounding) << "row " << i;
        continue;
      }
      auto [at, fresh] = columns.try_emplace(std::lround(std::floor(p.first)), i, i);
      if (y[i] < y[at->second.first]) at->second.first = i;
      if (y[i] > y[at->second.second]) at->second.second = i;
    }
    for (const auto& [column, extremes] : columns) {
      for (std::size_t i : {extremes.first, extremes.second}) {
        EXPECT_LE(distance_to(run, place_of(i)), kPlotTolerance + kRounding)
            << "row " << i << " of pixel column " << column;
      }
    }
  }
}

TEST(CurvePlot, LongCurvesKeepTheExtremesOfEachPixelColumn) {
  std::vector<double> x(200000), y(200000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<double>(i);
    y[i] = std::sin(0.001 * static_cast<double>(i)) + (i == 123457 ? 5.0 : 0.0);
  }
  const std::string svg = curve_plot_svg({"x", &x, {{"y", &y}}});
  const auto runs = vertices(svg, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(runs[0].size(), 4 * 800u);
  double top = 1e300;
  for (const auto& v : runs[0]) top = std::min(top, v.second);
  EXPECT_NEAR(data_at(svg, 0, top).second, 5.0 + std::sin(123.457), 1e-3);  // the spike stays
  EXPECT_LT(svg.size(), 200000u);
}

}  // namespace
}  // namespace dibx

namespace dibx {
namespace {

// A band diagram's gaps: each shaded band spans, under the stated mapping, the ordinates it
// was given, across the whole plot area.
TEST(CurvePlot, ShadedBandsSpanTheirOrdinates) {
  const std::vector<double> k{0, 0.5, 1}, band1{0, 0.2, 0.32}, band2{0.58, 0.44, 0.55};
  CurvePlot plot{"k", &k, {{"eigs 1", &band1}, {"eigs 2", &band2}}};
  plot.shaded = {{0.32, 0.44}, {0.9, 0.8}};  // the second is empty: not drawn
  const std::string svg = curve_plot_svg(plot);
  const Mapping m(svg);
  const std::size_t rect = svg.find("<rect class=\"shaded\"");
  ASSERT_NE(rect, std::string::npos);
  EXPECT_EQ(svg.find("<rect class=\"shaded\"", rect + 1), std::string::npos);
  const double x = attribute(svg, "x", rect), y = attribute(svg, "y", rect);
  const double w = attribute(svg, "width", rect), h = attribute(svg, "height", rect);
  EXPECT_NEAR(x, m.ax, 0.01);
  EXPECT_NEAR(w, m.aw, 0.01);
  EXPECT_NEAR(m.data_at(x, y).second, 0.44, 1e-3);
  EXPECT_NEAR(m.data_at(x, y + h).second, 0.32, 1e-3);
  // Under the curves: drawn before the first one.
  EXPECT_LT(rect, svg.find("<path class=\"curve\""));
}

}  // namespace
}  // namespace dibx
