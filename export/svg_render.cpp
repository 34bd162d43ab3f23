#include "export/svg_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "circuit/component.h"
#include "circuit/text_blocks.h"
#include "fdtd/boundaries.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "runtime/numeric.h"
#include "runtime/text.h"

namespace dibx {

namespace {

constexpr double kBaseWidth = 800;  // the picture width at which text is 12 px
constexpr double kBaseFont = 12;

// Layer colours: qualitative, and the first six of distinct lightness (L* 34, 71, 22, 57, 89,
// 46), so that neighbouring layer numbers stay apart in grey as well.
constexpr const char* kLayerPalette[] = {"#1f4e9c", "#e69f00", "#332288", "#2a9d3f", "#f0e442",
                                         "#cc3311", "#88ccee", "#8c564b", "#e377c2", "#999933"};
constexpr int kLayerColours = static_cast<int>(std::size(kLayerPalette));
// Beyond the palette the fill changes: solid, hatched, cross-hatched, then round again.
constexpr int kLayerFills = 3;

// The display palette of a component's own colour numbers 0 to 15 (larger numbers wrap).
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// How a kind of set-up is drawn: its legend text, stroke colour, dash pattern (in font sizes,
// empty: solid) and stroke width (in twelfths of a font size).
struct SetupStyle {
  const char* label;
  const char* stroke;
  const char* dash;
  double width;
};
enum SetupKind {
  kSetupMonitor,
  kSetupLaunch,
  kSetupRegion,
  kSetupDomain,
  kSetupPml,
  kSetupPeriodic,
  kSetupSymmetric,
  kSetupAntisymmetric,
  kSetupKinds
};
constexpr SetupStyle kSetupStyles[kSetupKinds] = {
    {"time monitor", "#d40000", "0.5 0.25", 2},
    {"launch", "#000000", "0.75 0.25 0.15 0.25", 2.5},
    {"simulation region", "#00736b", "1 0.35", 1.5},
    {"simulation domain", "#707070", "0.15 0.25", 1.2},
    {"PML boundary (band not to scale)", "#7a7a7a", "", 1},
    {"periodic boundary", "#7b2cbf", "0.65 0.25 0.1 0.25", 2.5},
    {"symmetric boundary", "#0072b2", "", 3},
    {"antisymmetric boundary", "#0072b2", "0.25 0.15", 3},
};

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

// Appends the attribute ` name="v"`, v in pixels to a tenth.
void attr(std::string& out, const char* name, double v) {
  out += ' ';
  out += name;
  out += "=\"";
  put_pixels(out, v);
  out += '"';
}

void line(std::string& out, double x1, double y1, double x2, double y2) {
  out += "<line";
  attr(out, "x1", x1);
  attr(out, "y1", y1);
  attr(out, "x2", x2);
  attr(out, "y2", y2);
  out += "/>\n";
}

// A text at (x, y); `extra` goes into the element as it is (attributes).
void text(std::string& out, double x, double y, const char* anchor, const std::string& body,
          const std::string& extra = {}) {
  out += "<text";
  attr(out, "x", x);
  attr(out, "y", y);
  out += " text-anchor=\"";
  out += anchor;
  out += '"';
  out += extra;
  out += '>';
  out += body;
  out += "</text>\n";
}

void rect(std::string& out, double x, double y, double w, double h, const std::string& extra) {
  out += "<rect";
  attr(out, "x", x);
  attr(out, "y", y);
  attr(out, "width", w);
  attr(out, "height", h);
  out += extra;
  out += "/>\n";
}

// A dash pattern given in font sizes, in pixels.
std::string dash_pixels(const char* dash, double font) {
  std::string out;
  for (std::string_view piece : split_views(dash, " ")) {
    double v = 0;
    if (!parse_decimal(piece, v)) continue;
    if (!out.empty()) out += ' ';
    put_pixels(out, v * font);
  }
  return out;
}

// The stroke attributes of a set-up kind.
std::string setup_stroke(SetupKind kind, double font) {
  const SetupStyle& s = kSetupStyles[kind];
  std::string out = " fill=\"none\" stroke=\"";
  out += s.stroke;
  out += "\" stroke-width=\"";
  put_pixels(out, s.width * font / kBaseFont);
  out += '"';
  if (*s.dash) {
    out += " stroke-dasharray=\"" + dash_pixels(s.dash, font) + '"';
  }
  return out;
}

// Patterns (hatches) used by the picture, each defined once.
class Patterns {
 public:
  explicit Patterns(double font) : spacing_(std::max(4.0, 0.5 * font)) {}
  // The id of a hatch in `colour`: kind 1 diagonal lines over a tint, 2 crossed lines over a
  // tint, 3 a hole (diagonal lines over white, opaque).
  std::string id(const std::string& colour, int kind) {
    const std::string key = colour + char('0' + kind);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return "h" + std::to_string(i);
    }
    const std::string name = "h" + std::to_string(keys_.size());
    keys_.push_back(key);
    std::string& d = defs_;
    d += "<pattern id=\"" + name + "\" patternUnits=\"userSpaceOnUse\"";
    attr(d, "width", spacing_);
    attr(d, "height", spacing_);
    d += "><rect width=\"100%\" height=\"100%\" fill=\"";
    d += kind == 3 ? "#ffffff\"" : colour + "\" fill-opacity=\"0.25\"";
    d += "/><path d=\"M0 ";
    put_pixels(d, spacing_);
    d += " L";
    put_pixels(d, spacing_);
    d += " 0";
    if (kind == 2) {
      d += " M0 0 L";
      put_pixels(d, spacing_);
      d += ' ';
      put_pixels(d, spacing_);
    }
    d += "\" stroke=\"" + colour + "\" stroke-width=\"1.2\"/></pattern>\n";
    return name;
  }
  const std::string& defs() const { return defs_; }

 private:
  double spacing_;
  std::vector<std::string> keys_;
  std::string defs_;
};

// How a structure is drawn.
struct Look {
  std::string colour;
  int fill = 0;  // 0 solid, 1 hatched, 2 cross-hatched, 3 hole; -1 outline only
};

// The look of a layer (without a component's own colour).
Look layer_look(int layer, const LayerMap& map) {
  const LayerEntry* e = map.find(layer);
  const int n = layer < 0 ? 0 : layer;
  Look look;
  look.colour = e && !e->colour.empty() ? e->colour : kLayerPalette[n % kLayerColours];
  look.fill = e && !e->colour.empty() ? 0 : (n / kLayerColours) % kLayerFills;
  if (e && e->hole) look.fill = 3;
  return look;
}

// A component's own colour wins, except on a hole: that is white with its layer's hatch.
Look shape_look(const LayoutShape& shape, const LayerMap& map) {
  Look look = layer_look(shape.mask_layer, map);
  if (look.fill == 3) return look;
  if (shape.color >= 0) {
    look.colour = kPalette[shape.color % 16];
    look.fill = 0;
  } else if (shape.color == -2) {
    look.fill = -1;
  }
  return look;
}

// The fill and stroke attributes of a look.
std::string look_attributes(const Look& look, Patterns& patterns) {
  switch (look.fill) {
    case -1:
      return " fill=\"none\" stroke=\"" + look.colour + '"';
    case 0:
      return " fill=\"" + look.colour + "\" fill-opacity=\"0.7\" stroke=\"" + look.colour + '"';
    default:
      return " fill=\"url(#" + patterns.id(look.colour, look.fill) + ")\" stroke=\"" + look.colour +
             '"' + (look.fill == 3 ? " stroke-width=\"1.5\"" : "");
  }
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

// Appends the path data of the closed outline `points` ("M x y l dx dy ..."), or nothing
// when it cannot be shown; false then. `pixels` is scratch space kept from one shape to the
// next.
bool put_path(std::string& out, const std::vector<PointXZ>& points, const SvgFrame& f,
              std::vector<Pixel>& pixels) {
  for (const PointXZ& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
  }
  // Pixel positions, clipped to the plot padded by its own size on every side: what lies
  // beyond is hidden by the clip path anyway, and a far-off point (a window tiny against the
  // design) would otherwise hand the reader coordinates of 1e13 pixels.
  pixels.clear();
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    pixels.push_back({f.column(points[i].z), f.row(points[i].x)});
  }
  clip_to_rectangle(pixels, f.left - f.width, f.left + 2 * f.width, f.top - f.height,
                    f.top + 2 * f.height);
  // A window of extreme scale can still leave points no coordinate can show: such a shape is
  // not drawn.
  const auto shown = [](const Pixel& a) { return std::fabs(a.x) < 1e9 && std::fabs(a.y) < 1e9; };
  if (pixels.empty() || !std::all_of(pixels.begin(), pixels.end(), shown)) return false;
  // The path data written in place: the first point absolute ("M"), the others as steps
  // from the one before ("l", repeated implicitly), in whole tenths so that no rounding adds
  // up; at most 2 + 2 * 22 characters a point.
  const std::size_t at = out.size();
  out.resize(at + 4 + 46 * pixels.size());
  char* p = out.data() + at;
  *p++ = 'M';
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
  out += " Z";
  return true;
}

void put_point(std::string& out, const PointXZ& p) {
  out += "(x, z) = (";
  put_number(out, p.x);
  out += ", ";
  put_number(out, p.z);
  out += ')';
}

// The hover title of a shape.
void put_title(std::string& out, const LayoutShape& shape, const LayerMap& map) {
  const char* type = component_type_name(shape.type);
  out += "<title>";
  out += std::to_string(shape.number);
  out += ' ';
  out += type ? type : "unknown";
  if (!shape.name.empty()) {
    out += " \"";
    out += xml_escape(shape.name);
    out += '"';
  }
  if (shape.electrode) out += " (electrode)";
  out += "\nlayer ";
  out += std::to_string(shape.mask_layer);
  if (const LayerEntry* e = map.find(shape.mask_layer); e && !e->name.empty()) {
    out += ' ';
    out += xml_escape(e->name);
  }
  out += "\nbegin ";
  put_point(out, shape.begin);
  out += "\nend ";
  put_point(out, shape.end);
  out += " \u00b5m</title>";
}

// One shape as a path element with `attributes` and its title.
void put_shape(std::string& out, const LayoutShape& shape, const SvgFrame& f,
               const std::string& attributes, const LayerMap& map, std::vector<Pixel>& scratch) {
  const std::size_t at = out.size();
  out += "<path d=\"";
  if (!put_path(out, shape.points, f, scratch)) {
    out.resize(at);
    return;
  }
  out += '"';
  out += attributes;
  out += '>';
  put_title(out, shape, map);
  out += "</path>\n";
}

// The characters of a UTF-8 text (continuation bytes left out): its width is estimated at
// 0.6 font sizes a character.
double text_chars(const std::string& text) {
  double n = 0;
  for (unsigned char c : text) n += (c & 0xc0) != 0x80;
  return n;
}

// A legend: entries laid out in rows under the axes, each a swatch and a text.
class Legend {
 public:
  Legend(const SvgFrame& f, double picture_width)
      : f_(f), x_(f.left), y_(f.legend_top + f.font), right_(picture_width - f.font) {}
  // Adds an entry; `swatch` draws into the given box (x, y, width, height).
  template <class Swatch>
  void add(const std::string& label, Swatch swatch) {
    const double box_w = 2 * f_.font, box_h = 0.9 * f_.font;
    const double width = box_w + 0.5 * f_.font + 0.6 * f_.font * text_chars(label);
    if (x_ > f_.left && x_ + width > right_) {
      x_ = f_.left;
      y_ += 1.6 * f_.font;
    }
    swatch(out_, x_, y_ - box_h, box_w, box_h);
    text(out_, x_ + box_w + 0.5 * f_.font, y_, "start", xml_escape(label));
    x_ += width + 1.5 * f_.font;
    used_ = true;
  }
  // The bottom of the last row (the picture's height).
  double bottom() const { return used_ ? y_ + 0.8 * f_.font : f_.legend_top; }
  const std::string& svg() const { return out_; }

 private:
  const SvgFrame& f_;
  double x_, y_, right_;
  bool used_ = false;
  std::string out_;
};

Box shape_box(const LayoutShape& s) {
  Box b = empty_box();
  for (const PointXZ& p : s.points) box_add_point(b, p.x, p.z);
  return b;
}

// A set-up line from design point a to b.
void setup_line(std::string& out, const SvgFrame& f, PointXZ a, PointXZ b, SetupKind kind) {
  out += "<path d=\"M";
  put_pixels(out, f.column(a.z));
  out += ' ';
  put_pixels(out, f.row(a.x));
  out += " L";
  put_pixels(out, f.column(b.z));
  out += ' ';
  put_pixels(out, f.row(b.x));
  out += '"' + setup_stroke(kind, f.font) + "/>\n";
}

// The boundary condition `condition` of one side of `box`: side 0 x min, 1 x max, 2 z min,
// 3 z max. PML as a hatched band outside the side; the others as a styled line on it.
void put_boundary(std::string& out, const SvgFrame& f, const Box& box, int side, int condition,
                  Patterns& patterns, bool used[]) {
  const double z0 = f.column(box.zmin), z1 = f.column(box.zmax);
  const double x0 = f.row(box.xmin), x1 = f.row(box.xmax);  // x0 below x1 in the picture
  if (condition == FDTD_BC_PML) {
    const double t = 0.6 * f.font;
    const std::string fill =
        " fill=\"url(#" + patterns.id(kSetupStyles[kSetupPml].stroke, 1) + ")\" stroke=\"none\"";
    switch (side) {
      case 0:
        rect(out, z0 - t, x0, z1 - z0 + 2 * t, t, fill);
        break;
      case 1:
        rect(out, z0 - t, x1 - t, z1 - z0 + 2 * t, t, fill);
        break;
      case 2:
        rect(out, z0 - t, x1, t, x0 - x1, fill);
        break;
      default:
        rect(out, z1, x1, t, x0 - x1, fill);
        break;
    }
    used[kSetupPml] = true;
    return;
  }
  // Other values pass through the design unchecked: nothing to draw.
  if (condition != FDTD_BC_PERIODIC && condition != FDTD_BC_SYMMETRIC &&
      condition != FDTD_BC_ANTISYMMETRIC) {
    return;
  }
  const SetupKind kind = condition == FDTD_BC_PERIODIC    ? kSetupPeriodic
                         : condition == FDTD_BC_SYMMETRIC ? kSetupSymmetric
                                                          : kSetupAntisymmetric;
  const PointXZ corner[4] = {
      {box.xmin, box.zmin}, {box.xmin, box.zmax}, {box.xmax, box.zmin}, {box.xmax, box.zmax}};
  switch (side) {
    case 0:
      setup_line(out, f, corner[0], corner[1], kind);
      break;
    case 1:
      setup_line(out, f, corner[2], corner[3], kind);
      break;
    case 2:
      setup_line(out, f, corner[0], corner[2], kind);
      break;
    default:
      setup_line(out, f, corner[1], corner[3], kind);
      break;
  }
  used[kind] = true;
}

// A launch: a line across its width at its position, with an arrowhead in its direction.
void put_launch(std::string& out, const SvgFrame& f, const LaunchMark& m) {
  const double a = m.angle * 3.14159265358979323846 / 180;
  const double along_x = std::sin(a), along_z = std::cos(a);
  const double h = m.width / 2;
  setup_line(out, f, {m.x - h * along_z, m.z + h * along_x}, {m.x + h * along_z, m.z - h * along_x},
             kSetupLaunch);
  // The arrowhead in pixels: the direction (along_z, -along_x) on the picture.
  const double px = f.column(m.z), py = f.row(m.x);
  const double dx = along_z * f.zscale, dy = -along_x * f.xscale;
  const double len = std::hypot(dx, dy);
  if (!(len > 0)) return;
  const double ux = dx / len, uy = dy / len, s = f.font;
  out += "<path d=\"M";
  put_pixels(out, px + 1.4 * s * ux);
  out += ' ';
  put_pixels(out, py + 1.4 * s * uy);
  out += " L";
  put_pixels(out, px + 0.4 * s * ux - 0.45 * s * uy);
  out += ' ';
  put_pixels(out, py + 0.4 * s * uy + 0.45 * s * ux);
  out += " L";
  put_pixels(out, px + 0.4 * s * ux + 0.45 * s * uy);
  out += ' ';
  put_pixels(out, py + 0.4 * s * uy - 0.45 * s * ux);
  out += " Z\" fill=\"";
  out += kSetupStyles[kSetupLaunch].stroke;
  out += "\"><title>launch ";
  out += std::to_string(m.number);
  out += " at ";
  put_point(out, {m.x, m.z});
  out += " \u00b5m, width ";
  put_number(out, m.width);
  out += ", angle ";
  put_number(out, m.angle);
  out += "</title></path>\n";
}

// A length as a label: "20 µm".
std::string length_label(double v) { return format_number(v, 6) + " \u00b5m"; }

// `b` with a margin of 5 % on each side; a side of zero length is opened to the other side's
// length, or to 1.
Box framed(const Box& b) {
  double xr = b.xmax - b.xmin;
  double zr = b.zmax - b.zmin;
  if (!(xr > 0)) xr = zr > 0 ? zr : 1;
  if (!(zr > 0)) zr = xr;
  const double xc = 0.5 * (b.xmin + b.xmax);
  const double zc = 0.5 * (b.zmin + b.zmax);
  return {xc - 0.55 * xr, xc + 0.55 * xr, zc - 0.55 * zr, zc + 0.55 * zr};
}

}  // namespace

bool svg_draws_domain(const Circuit& design, bool asked) {
  double d[4];
  get_domain_window(d[0], d[1], d[2], d[3]);
  if (!std::all_of(d, d + 4, [](double v) { return std::fabs(v) < 1e9; })) return false;
  // The check only reads the design's symbols.
  return asked || symtab_lookup(circuit_symbols(const_cast<Circuit&>(design)), "boundary_gap").ok;
}

Box default_svg_window(const Circuit& design, bool with_setup, bool domain_asked) {
  Box b{};
  circuit_extent(design, b);
  if (!with_setup) return framed(b);
  Box d{};
  get_domain_window(d.xmin, d.xmax, d.zmin, d.zmax);
  const bool drawn = svg_draws_domain(design, domain_asked);
  // Time monitors and regions are drawn too. One without a size of its own spans the domain
  // across x or along z, edge to edge: unless the domain is drawn, only where it sits joins the
  // frame.
  for (int n = 1; n <= design.component_count; ++n) {
    const Component* c = circuit_component(&design, n);
    if (!c || (c->type != kTimeMonitor && c->type != kSimulationRegion)) continue;
    Box own{};
    component_extent(*c, 1, own);
    const auto same = [](double u, double v) {
      return std::fabs(u - v) <= 1e-9 * std::max(1.0, std::fabs(v));
    };
    const bool spans = (same(own.xmin, d.xmin) && same(own.xmax, d.xmax)) ||
                       (same(own.zmin, d.zmin) && same(own.zmax, d.zmax));
    if (drawn || !spans) {
      box_add_box(b, own);
    } else {
      for (const EndPoint& end : c->endpoints) box_add_point(b, end.x.value, end.z.value);
    }
  }
  if (drawn) box_add_box(b, d);
  return framed(b);
}

SvgFrame svg_frame(const Box& window, int pixels, bool stretch) {
  SvgFrame f{};
  f.font = std::max(8.0, kBaseFont * pixels / kBaseWidth);
  f.left = 6.5 * f.font;
  f.top = 1.5 * f.font;
  f.width = std::max(1.0, pixels - f.left - 2 * f.font);
  Box w = window;
  double zr = w.zmax - w.zmin;
  double xr = w.xmax - w.xmin;
  if (stretch) {
    f.height = f.width / 2;
  } else {
    // True aspect; a window too thin or too tall for the picture is opened about its centre.
    const double lowest = std::max(8 * f.font, f.width / 8), highest = f.width;
    f.height = f.width * xr / zr;
    if (f.height < lowest) {
      const double xc = 0.5 * (w.xmin + w.xmax);
      xr = lowest * zr / f.width;
      w.xmin = xc - xr / 2;
      w.xmax = xc + xr / 2;
      f.height = lowest;
    } else if (f.height > highest) {
      const double zc = 0.5 * (w.zmin + w.zmax);
      zr = f.width * xr / highest;
      w.zmin = zc - zr / 2;
      w.zmax = zc + zr / 2;
      f.height = highest;
    }
  }
  f.window = w;
  f.zscale = f.width / zr;
  f.xscale = f.height / xr;
  f.stretched = std::fabs(f.zscale / f.xscale - 1) > 1e-3;
  f.legend_top = f.top + f.height + 6.5 * f.font;
  return f;
}

std::string render_svg(const std::vector<LayoutShape>& shapes, const Box& window,
                       const RenderOptions& options, const RunSetup* setup) {
  const SvgFrame f = svg_frame(window, options.width, options.stretch);
  const Box& w = f.window;
  const double font = f.font;
  const bool with_setup = options.setup;
  Patterns patterns(font);
  std::string body;
  std::size_t points = 0;
  for (const LayoutShape& shape : shapes) points += shape.points.size();
  body.reserve(4096 + 200 * shapes.size() + 16 * points);

  // Structures in component order, then holes over them, then the set-up over both.
  std::vector<Pixel> scratch;
  std::vector<int> layers;        // the layers drawn, sorted
  std::vector<std::string> seen;  // per layer: the one colour its shapes share, or "" mixed
  const auto note_layer = [&](const LayoutShape& s, const Look& look) {
    const auto at = std::lower_bound(layers.begin(), layers.end(), s.mask_layer);
    const auto i = static_cast<std::size_t>(at - layers.begin());
    if (at == layers.end() || *at != s.mask_layer) {
      layers.insert(at, s.mask_layer);
      seen.insert(seen.begin() + static_cast<std::ptrdiff_t>(i), look.colour);
    } else if (seen[i] != look.colour) {
      seen[i].clear();
    }
  };
  std::string attributes;
  bool holes = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (const LayoutShape& shape : shapes) {
      if (is_marker_shape(shape.type)) continue;
      const Look look = shape_look(shape, options.layers);
      if ((look.fill == 3) != (pass == 1)) {
        holes = holes || look.fill == 3;
        continue;
      }
      note_layer(shape, look);
      attributes = look_attributes(look, patterns);
      put_shape(body, shape, f, attributes, options.layers, scratch);
    }
    if (!holes) break;
  }
  bool used[kSetupKinds] = {};
  if (with_setup) {
    std::vector<Box> regions;
    for (const LayoutShape& shape : shapes) {
      if (shape.type != kSimulationRegion) continue;
      put_shape(body, shape, f, setup_stroke(kSetupRegion, font), options.layers, scratch);
      regions.push_back(shape_box(shape));
      used[kSetupRegion] = true;
    }
    if (setup && setup->has_domain) {
      const Box& d = setup->domain;
      rect(body, f.column(d.zmin), f.row(d.xmax), (d.zmax - d.zmin) * f.zscale,
           (d.xmax - d.xmin) * f.xscale, setup_stroke(kSetupDomain, font));
      used[kSetupDomain] = true;
    }
    if (setup && setup->fdtd) {
      if (regions.empty() && setup->has_domain) regions.push_back(setup->domain);
      for (const Box& r : regions) {
        for (int side = 0; side < 4; ++side) {
          put_boundary(body, f, r, side, setup->boundary[side], patterns, used);
        }
      }
    }
    for (const LayoutShape& shape : shapes) {
      if (shape.type != kTimeMonitor) continue;
      put_shape(body, shape, f, setup_stroke(kSetupMonitor, font), options.layers, scratch);
      used[kSetupMonitor] = true;
    }
    if (setup) {
      for (const LaunchMark& m : setup->launches) {
        put_launch(body, f, m);
        used[kSetupLaunch] = true;
      }
    }
  }

  // Axes: ticks at round numbers, labels in micrometres.
  std::string axes, labels;
  const double bottom = f.top + f.height;
  const double tick = 0.4 * font;
  const int about_z = std::clamp(static_cast<int>(f.width / (7 * font)), 3, 10);
  const int about_x = std::clamp(static_cast<int>(f.height / (3 * font)), 3, 10);
  for (double v : round_ticks(w.zmin, w.zmax, about_z)) {
    const double px = f.column(v);
    line(axes, px, bottom, px, bottom + tick);
    text(labels, px, bottom + tick + 1.1 * font, "middle", format_number(v, 6),
         " class=\"tick-z\"");
  }
  for (double v : round_ticks(w.xmin, w.xmax, about_x)) {
    const double py = f.row(v);
    line(axes, f.left - tick, py, f.left, py);
    text(labels, f.left - tick - 0.3 * font, py + 0.35 * font, "end", format_number(v, 6),
         " class=\"tick-x\"");
  }
  text(labels, f.left + f.width / 2, bottom + tick + 2.5 * font, "middle", "z (\u00b5m)");
  {
    const double cx = 1.2 * font, cy = f.top + f.height / 2;
    std::string turn = " transform=\"rotate(-90 ";
    put_pixels(turn, cx);
    turn += ' ';
    put_pixels(turn, cy);
    turn += ")\"";
    text(labels, cx, cy, "middle", "x (\u00b5m)", turn);
  }
  // Scale bar along z: a round length of about a fifth of the plot's width.
  const double bar = nice_number((w.zmax - w.zmin) / 5);
  const double bar_y = bottom + tick + 4.2 * font;
  line(axes, f.left, bar_y, f.left + bar * f.zscale, bar_y);
  line(axes, f.left, bar_y - 0.35 * font, f.left, bar_y + 0.35 * font);
  line(axes, f.left + bar * f.zscale, bar_y - 0.35 * font, f.left + bar * f.zscale,
       bar_y + 0.35 * font);
  text(labels, f.left + bar * f.zscale + 0.6 * font, bar_y + 0.35 * font, "start",
       length_label(bar) + (f.stretched ? " along z" : ""));
  std::string overlay;
  if (f.stretched) {
    // A second bar along x, inside the plot's lower right corner on a white ground, and the note.
    const double xbar = nice_number((w.xmax - w.xmin) / 4);
    const double len = xbar * f.xscale;
    const std::string label = length_label(xbar) + " along x";
    const double box_w = 1.6 * font + 0.6 * font * text_chars(label);
    const double bx = f.left + f.width - box_w - 0.5 * font;
    const double by = bottom - len - 1.0 * font;
    rect(overlay, bx - 0.3 * font, by - 0.3 * font, box_w + 0.3 * font, len + 1.3 * font,
         " fill=\"#ffffff\" fill-opacity=\"0.85\" stroke=\"none\"");
    overlay += "<g stroke=\"#000000\">\n";
    line(overlay, bx + 0.5 * font, by, bx + 0.5 * font, by + len);
    line(overlay, bx + 0.15 * font, by, bx + 0.85 * font, by);
    line(overlay, bx + 0.15 * font, by + len, bx + 0.85 * font, by + len);
    overlay += "</g>\n";
    text(overlay, bx + 1.1 * font, by + len / 2 + 0.35 * font, "start", label);
    text(labels, f.left + f.width, bar_y + 0.35 * font, "end",
         "stretched: x drawn " + format_number(f.xscale / f.zscale, 3) + " \u00d7 the z scale",
         " class=\"stretched\"");
  }

  // The legend: the layers drawn, then the set-up.
  Legend legend(f, options.width);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    Look look = layer_look(layers[i], options.layers);
    if (!seen[i].empty()) look.colour = seen[i];
    const LayerEntry* e = options.layers.find(layers[i]);
    std::string label = "layer " + std::to_string(layers[i]);
    if (e && !e->name.empty()) label += ' ' + e->name;
    if (look.fill == 3) label += " (hole)";
    const std::string attrs = look_attributes(look, patterns);
    legend.add(label, [&](std::string& out, double x, double y, double bw, double bh) {
      // On a grey frame, so that a white or pale swatch still shows.
      rect(out, x - 0.5, y - 0.5, bw + 1, bh + 1, " fill=\"none\" stroke=\"#808080\"");
      rect(out, x, y, bw, bh, attrs);
    });
  }
  for (int k = 0; k < kSetupKinds; ++k) {
    if (!used[k]) continue;
    const auto kind = static_cast<SetupKind>(k);
    legend.add(kSetupStyles[k].label,
               [&](std::string& out, double x, double y, double bw, double bh) {
                 if (kind == kSetupPml) {
                   rect(out, x, y, bw, bh,
                        " fill=\"url(#" + patterns.id(kSetupStyles[kSetupPml].stroke, 1) +
                            ")\" stroke=\"none\"");
                   return;
                 }
                 out += "<path d=\"M";
                 put_pixels(out, x);
                 out += ' ';
                 put_pixels(out, y + bh / 2);
                 out += " h";
                 put_pixels(out, bw);
                 out += '"' + setup_stroke(kind, font) + "/>\n";
               });
  }

  const int height = static_cast<int>(std::ceil(legend.bottom()));
  std::string out;
  out.reserve(body.size() + axes.size() + labels.size() + 4096);
  const std::string pw = std::to_string(options.width), ph = std::to_string(height);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + pw + "\" height=\"" + ph +
         "\" viewBox=\"0 0 " + pw + ' ' + ph + "\" font-family=\"sans-serif\" font-size=\"";
  put_pixels(out, font);
  out += "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n<defs>\n";
  out += patterns.defs();
  out += "<clipPath id=\"plot\">";
  rect(out, f.left, f.top, f.width, f.height, "");
  out += "</clipPath>\n</defs>\n<g clip-path=\"url(#plot)\" stroke-width=\"1\">\n";
  out += body;
  out += "</g>\n";
  out += overlay;
  out += "<g stroke=\"#000000\" fill=\"none\">\n";
  rect(out, f.left, f.top, f.width, f.height, "");
  out += axes;
  out += "</g>\n<g fill=\"#000000\">\n";
  out += labels;
  out += legend.svg();
  out += "</g>\n</svg>\n";
  return out;
}

std::string design_svg(const Circuit& design, const RenderOptions& options, std::size_t* drawn) {
  RenderOptions own = options;
  // The design's own layer map under the options' entries.
  if (const TextBlockCopy block = circuit_get_text_block(design, kLayerMapBlock); block.found) {
    LayerMap map;
    std::string error;
    if (!parse_layer_map(block.text, map, error)) {
      raise_error(kBadLayerMapBlock, error.c_str());
      return {};
    }
    for (const LayerEntry& e : map.entries) {
      if (!own.layers.find(e.layer)) own.layers.set(e);
    }
  }
  RunSetup setup;
  if (options.setup) {
    setup = collect_run_setup(design);
    // The domain of a design that sets up no run is an estimate: drawn only when asked for.
    setup.has_domain = setup.has_domain && svg_draws_domain(design, options.domain);
  }
  // The window as the frame opens it for true aspect, so that what it adds is drawn too.
  const Box window =
      svg_frame(options.has_window ? options.window
                                   : default_svg_window(design, options.setup, options.domain),
                options.width, options.stretch)
          .window;
  std::vector<LayoutShape> shapes = collect_shapes(design, window);
  if (!options.setup)
    std::erase_if(shapes, [](const LayoutShape& s) { return is_marker_shape(s.type); });
  if (drawn) *drawn = shapes.size();
  return render_svg(shapes, window, own, options.setup ? &setup : nullptr);
}

}  // namespace dibx
