#include "export/svg_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "circuit/component.h"
#include "geometry/extent.h"
#include "runtime/numbers.h"
#include "runtime/numeric.h"

namespace dibx {

namespace {

constexpr double kMarginLeft = 70;
constexpr double kMarginRight = 24;
constexpr double kMarginTop = 16;
constexpr double kMarginBottom = 76;
constexpr double kMaxAspect = 4;

// The display palette of colour numbers 0 to 15 (larger numbers wrap).
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
constexpr const char* kUnsetColour = "#3a6fc4";  // components without a colour of their own

// Tenths of a pixel counted in an integer: `v` times ten rounded half away from zero, as
// std::llround does, without a library call (|v| < 1e9).
long long tenths_of(double v) noexcept {
  const double t = v * 10;
  auto n = static_cast<long long>(t);  // towards zero; t - n is exact
  const double rest = t - static_cast<double>(n);
  if (rest >= 0.5) ++n;
  if (rest <= -0.5) --n;
  return n;
}

// Writes a count of tenths as a decimal ("-12.3", "40") at `p` (room for 24 characters);
// returns the end.
char* put_tenths(char* p, long long tenths) {
  if (tenths < 0) *p++ = '-';
  const auto digits = static_cast<unsigned long long>(tenths < 0 ? -tenths : tenths);
  p = std::to_chars(p, p + 21, digits / 10).ptr;
  if (digits % 10) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + digits % 10);
  }
  return p;
}

// Appends `v` to a tenth of a pixel, locale-independently. Plot coordinates are tenths
// counted in an integer; only far-off points take the general path.
void put_pixels(std::string& out, double v) {
  char buf[48];
  // At most 17 characters ("-1.234567891e+300") on the general path.
  char* end = std::fabs(v) < 1e9
                  ? put_tenths(buf, tenths_of(v))
                  : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10).ptr;
  out.append(buf, end);
}

void put_number(std::string& out, double v) { out += format_number(v, 6); }

double tick_value(double v, double step) { return std::fabs(v) < step * 1e-9 ? 0.0 : v; }

void line(std::string& out, double x1, double y1, double x2, double y2) {
  out += "<line x1=\"";
  put_pixels(out, x1);
  out += "\" y1=\"";
  put_pixels(out, y1);
  out += "\" x2=\"";
  put_pixels(out, x2);
  out += "\" y2=\"";
  put_pixels(out, y2);
  out += "\"/>\n";
}

void text(std::string& out, double x, double y, const char* anchor, const std::string& body) {
  out += "<text x=\"";
  put_pixels(out, x);
  out += "\" y=\"";
  put_pixels(out, y);
  out += "\" text-anchor=\"";
  out += anchor;
  out += "\">";
  out += body;
  out += "</text>\n";
}

// The plot area as the x, y, width and height attributes of a rect.
void plot_rect(std::string& out, const SvgFrame& f) {
  put_pixels(out, f.left);
  out += "\" y=\"";
  put_pixels(out, f.top);
  out += "\" width=\"";
  put_pixels(out, f.width);
  out += "\" height=\"";
  put_pixels(out, f.height);
}

struct Pixel {
  double x, y;
};

// Clips the closed polygon `p` to the rectangle [x0, x1] x [y0, y1], one side at a time
// (each side is a half-plane, and clipping a polygon to a half-plane keeps what lies inside it).
void clip_to_rectangle(std::vector<Pixel>& p, double x0, double x1, double y0, double y1) {
  // Most outlines lie inside: nothing to cut.
  if (std::all_of(p.begin(), p.end(), [&](const Pixel& a) {
        return a.x >= x0 && a.x <= x1 && a.y >= y0 && a.y <= y1;
      })) {
    return;
  }
  const auto clip = [&p](auto inside, auto cross) {
    std::vector<Pixel> out;
    out.reserve(p.size() + 4);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Pixel& a = p[i];
      const Pixel& b = p[(i + 1) % p.size()];
      const bool ain = inside(a), bin = inside(b);
      if (ain) out.push_back(a);
      if (ain != bin) out.push_back(cross(a, b));
    }
    p.swap(out);
  };
  const auto at_x = [](double x) {
    return [x](const Pixel& a, const Pixel& b) {
      return Pixel{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
  };
  const auto at_y = [](double y) {
    return [y](const Pixel& a, const Pixel& b) {
      return Pixel{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
  };
  clip([x0](const Pixel& a) { return a.x >= x0; }, at_x(x0));
  clip([x1](const Pixel& a) { return a.x <= x1; }, at_x(x1));
  clip([y0](const Pixel& a) { return a.y >= y0; }, at_y(y0));
  clip([y1](const Pixel& a) { return a.y <= y1; }, at_y(y1));
}

// `pixels` is scratch space kept from one shape to the next.
void shape_path(std::string& out, const LayoutShape& shape, const SvgFrame& f, const Box& w,
                std::vector<Pixel>& pixels) {
  for (const PointXZ& p : shape.points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
  }
  const bool marker = is_marker_shape(shape.type);
  const char* colour = shape.color >= 0 ? kPalette[shape.color % 16] : kUnsetColour;
  // Pixel positions, clipped to the plot padded by its own size on every side: what lies
  // beyond is hidden by the clip path anyway, and a far-off point (a window tiny against the
  // design) would otherwise hand the reader coordinates of 1e13 pixels.
  pixels.clear();
  for (std::size_t i = 0; i + 1 < shape.points.size(); ++i) {
    pixels.push_back({f.left + (shape.points[i].z - w.zmin) * f.zscale,
                      f.top + (w.xmax - shape.points[i].x) * f.xscale});
  }
  clip_to_rectangle(pixels, f.left - f.width, f.left + 2 * f.width, f.top - f.height,
                    f.top + 2 * f.height);
  // A window of extreme scale can still leave points no coordinate can show: such a shape is
  // not drawn.
  const auto shown = [](const Pixel& a) { return std::fabs(a.x) < 1e9 && std::fabs(a.y) < 1e9; };
  if (pixels.empty() || !std::all_of(pixels.begin(), pixels.end(), shown)) return;
  // The path data written in place: the first point absolute ("M"), the others as steps
  // from the one before ("l", repeated implicitly), in whole tenths so that no rounding adds
  // up; at most 2 + 2 * 22 characters a point.
  const std::size_t at = out.size();
  out.resize(at + 9 + 46 * pixels.size());
  char* p = out.data() + at;
  p = std::copy_n("<path d=\"M", 10, p);
  long long last_x = tenths_of(pixels[0].x), last_y = tenths_of(pixels[0].y);
  p = put_tenths(p, last_x);
  *p++ = ' ';
  p = put_tenths(p, last_y);
  bool first_step = true;
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const long long x = tenths_of(pixels[i].x);
    const long long y = tenths_of(pixels[i].y);
    // A point on the same tenth of a pixel as the one before draws nothing more.
    if (x == last_x && y == last_y) continue;
    *p++ = first_step ? 'l' : ' ';
    first_step = false;
    p = put_tenths(p, x - last_x);
    *p++ = ' ';
    p = put_tenths(p, y - last_y);
    last_x = x;
    last_y = y;
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  out += " Z\"";
  if (marker) {
    out += " fill=\"none\" stroke=\"";
    out += colour;
    out += "\" stroke-dasharray=\"6 4\"";
  } else if (shape.color == -2) {
    out += " fill=\"none\" stroke=\"#000000\"";
  } else {
    out += " fill=\"";
    out += colour;
    out += "\" fill-opacity=\"0.6\" stroke=\"";
    out += colour;
    out += "\"";
  }
  const char* name = component_type_name(shape.type);
  out += "><title>";
  out += std::to_string(shape.number);
  out += ' ';
  out += name ? name : "unknown";
  out += "</title></path>\n";
}

}  // namespace

Box default_svg_window(const Circuit& design) {
  Box b{};
  circuit_extent(design, b);
  // Time monitors and regions are drawn too: their boxes (sized by the domain window where
  // they have no size of their own) join the extent.
  for (int n = 1; n <= design.component_count; ++n) {
    const Component* c = circuit_component(&design, n);
    if (!c || (c->type != kTimeMonitor && c->type != kSimulationRegion)) continue;
    Box own{};
    component_extent(*c, 1, own);
    b = {std::min(b.xmin, own.xmin), std::max(b.xmax, own.xmax), std::min(b.zmin, own.zmin),
         std::max(b.zmax, own.zmax)};
  }
  double xr = b.xmax - b.xmin;
  double zr = b.zmax - b.zmin;
  if (!(xr > 0)) xr = zr > 0 ? zr : 1;
  if (!(zr > 0)) zr = xr;
  const double xc = 0.5 * (b.xmin + b.xmax);
  const double zc = 0.5 * (b.zmin + b.zmax);
  return {xc - 0.55 * xr, xc + 0.55 * xr, zc - 0.55 * zr, zc + 0.55 * zr};
}

SvgFrame svg_frame(const Box& window, int pixels) {
  SvgFrame f{};
  const double zr = window.zmax - window.zmin;
  const double xr = window.xmax - window.xmin;
  f.left = kMarginLeft;
  f.top = kMarginTop;
  f.width = std::max(1.0, pixels - kMarginLeft - kMarginRight);
  const double natural = f.width * xr / zr;
  f.height = std::clamp(natural, f.width / kMaxAspect, f.width * kMaxAspect);
  f.zscale = f.width / zr;
  f.xscale = f.height / xr;
  f.picture_width = pixels;
  f.picture_height = static_cast<int>(std::ceil(f.top + f.height + kMarginBottom));
  return f;
}

std::string render_svg(const std::vector<LayoutShape>& shapes, const Box& w, int pixels) {
  const SvgFrame f = svg_frame(w, pixels);
  std::string out;
  std::size_t points = 0;
  for (const LayoutShape& shape : shapes) points += shape.points.size();
  out.reserve(4096 + 160 * shapes.size() + 16 * points);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(f.picture_width) +
         "\" height=\"" + std::to_string(f.picture_height) + "\" viewBox=\"0 0 " +
         std::to_string(f.picture_width) + ' ' + std::to_string(f.picture_height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += "<defs><clipPath id=\"plot\"><rect x=\"";
  plot_rect(out, f);
  out += "\"/></clipPath></defs>\n<g clip-path=\"url(#plot)\" stroke-width=\"1\">\n";
  std::vector<Pixel> scratch;
  for (const LayoutShape& shape : shapes) shape_path(out, shape, f, w, scratch);
  out += "</g>\n<g stroke=\"#000000\" fill=\"none\">\n<rect x=\"";
  plot_rect(out, f);
  out += "\"/>\n";
  const double bottom = f.top + f.height;
  const double zstep = nice_number((w.zmax - w.zmin) / 6);
  const double xstep = nice_number((w.xmax - w.xmin) / std::max(2.0, 6 * f.height / f.width));
  std::string labels;
  for (double k = std::ceil(w.zmin / zstep); k * zstep <= w.zmax; k += 1) {
    const double px = f.left + (k * zstep - w.zmin) * f.zscale;
    line(out, px, bottom, px, bottom + 5);
    text(labels, px, bottom + 18, "middle", format_number(tick_value(k * zstep, zstep), 6));
  }
  for (double k = std::ceil(w.xmin / xstep); k * xstep <= w.xmax; k += 1) {
    const double py = f.top + (w.xmax - k * xstep) * f.xscale;
    line(out, f.left - 5, py, f.left, py);
    text(labels, f.left - 8, py + 4, "end", format_number(tick_value(k * xstep, xstep), 6));
  }
  // Scale bar: a round length of about a fifth of the plot's width along z.
  const double bar = nice_number((w.zmax - w.zmin) / 5);
  const double bar_y = bottom + 48;
  line(out, f.left, bar_y, f.left + bar * f.zscale, bar_y);
  line(out, f.left, bar_y - 4, f.left, bar_y + 4);
  line(out, f.left + bar * f.zscale, bar_y - 4, f.left + bar * f.zscale, bar_y + 4);
  out += "</g>\n<g fill=\"#000000\">\n";
  out += labels;
  text(out, f.left + f.width / 2, bottom + 34, "middle", "z");
  text(out, f.left - 50, f.top + f.height / 2, "middle", "x");
  std::string bar_label;
  put_number(bar_label, bar);
  text(out, f.left + bar * f.zscale + 8, bar_y + 4, "start", bar_label);
  out += "</g>\n</svg>\n";
  return out;
}

std::string design_svg(const Circuit& design, const RenderOptions& options, std::size_t* drawn) {
  const Box window = options.has_window ? options.window : default_svg_window(design);
  const std::vector<LayoutShape> shapes = collect_shapes(design, window);
  if (drawn) *drawn = shapes.size();
  return render_svg(shapes, window, options.width);
}

}  // namespace dibx
