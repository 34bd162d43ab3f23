#include "geometry/polygon.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "runtime/error.h"
#include "runtime/numeric.h"

namespace dibx {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kRadiansPerDegree = 0.017453292519943295;

// A coordinate as the orders below see it: a NaN sorts after every number, so that the orders
// stay strict weak orders (std::sort requires it) whatever the outline holds.
double ordered(double v) noexcept { return std::isnan(v) ? kInfinity : v; }

const PointXZ& lower_point(const PolygonSlicer& s, const PolygonEdge& e) noexcept {
  return s.points[e.lower];
}
const PointXZ& upper_point(const PolygonSlicer& s, const PolygonEdge& e) noexcept {
  return s.points[e.upper];
}

void build_edges(PolygonSlicer& s, int n) {
  const PointXZ* p = s.points;
  // A closed outline repeats its first point; an open one is closed by an edge back to 0.
  const bool closed = p[n - 1].x == p[0].x && p[n - 1].z == p[0].z;
  const int vertices = closed ? n - 1 : n;
  std::vector<PolygonEdge> edges(static_cast<std::size_t>(vertices));
  for (int j = 0; j < vertices; ++j) {
    const int a = j;
    const int b = j + 1 < n ? j + 1 : 0;
    edges[j] = {p[b].z < p[a].z ? b : a, p[b].z < p[a].z ? a : b, 0};
  }
  // A vertex not higher than either neighbour is a local minimum: both its edges are marked.
  for (int i = 0; i < vertices; ++i) {
    const int before = (i + vertices - 1) % vertices;
    const int after = (i + 1) % vertices;
    if (p[i].z <= p[before].z && p[i].z <= p[after].z) {
      edges[before].at_minimum = 1;
      edges[i].at_minimum = 1;
    }
  }
  s.xmin = s.xmax = p[0].x;
  s.zmax = p[0].z;
  for (int i = 1; i < vertices; ++i) {
    s.xmin = std::min(s.xmin, p[i].x);
    s.xmax = std::max(s.xmax, p[i].x);
    s.zmax = std::max(s.zmax, p[i].z);
  }
  // By lower z; marked edges first among equal z; then by position, so the order is fixed.
  std::vector<std::int32_t> order(edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const double za = ordered(p[edges[a].lower].z);
    const double zb = ordered(p[edges[b].lower].z);
    if (za != zb) return za < zb;
    if (edges[a].at_minimum != edges[b].at_minimum)
      return edges[a].at_minimum > edges[b].at_minimum;
    return a < b;
  });
  s.edges.resize(edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) s.edges[i] = edges[order[i]];
  s.edge_count = static_cast<std::int32_t>(s.edges.size());
  s.zmin = lower_point(s, s.edges.front()).z;
}

// Left-to-right order of edges crossing the line: by x, and among edges meeting at the line (a
// local minimum) the one leaning further left first, so the order also holds just above it.
bool crosses_before(const ActiveEdge& a, const ActiveEdge& b) noexcept {
  const double ax = ordered(a.x);
  const double bx = ordered(b.x);
  return ax < bx || (ax == bx && ordered(a.slope) < ordered(b.slope));
}

ActiveEdge activate(const PolygonSlicer& s, std::int32_t index, double z) noexcept {
  const PolygonEdge& e = s.edges[static_cast<std::size_t>(index)];
  const PointXZ& lo = lower_point(s, e);
  const PointXZ& up = upper_point(s, e);
  const double slope = (up.x - lo.x) / (up.z - lo.z);
  return {index, lo.x + (z - lo.z) * slope, slope, lo.x, lo.z, up.z};
}

// Puts the edges that came in (in sorted edge order) into the active list. Each goes in front
// of the first active edge that does not cross before it, so among equals the later one first;
// sorting them once and merging keeps a move that takes k edges at O(k log k), not O(k) each.
void merge_incoming(PolygonSlicer& s) {
  std::vector<ActiveEdge>& in = s.incoming;
  if (in.empty()) return;
  std::sort(in.begin(), in.end(), [](const ActiveEdge& a, const ActiveEdge& b) {
    return crosses_before(a, b) || (!crosses_before(b, a) && a.edge > b.edge);
  });
  std::vector<ActiveEdge>& out = s.merged;
  out.clear();
  std::merge(in.begin(), in.end(), s.active.begin(), s.active.end(), std::back_inserter(out),
             crosses_before);
  s.active.swap(out);
  in.clear();
  out.clear();
}

double clamped_z(const PolygonSlicer& s, double z) noexcept {
  if (std::isnan(z) || z < s.zmin) return s.zmin;
  return z > s.zmax ? s.zmax : z;
}

}  // namespace

void polygon_release(PolygonSlicer& slicer) noexcept { slicer = PolygonSlicer{}; }

void polygon_build(PolygonSlicer& slicer, int point_count, const PointXZ* points) {
  polygon_release(slicer);
  if (!points || point_count < 2) return;
  slicer.points = points;
  slicer.point_count = point_count;
  try {
    build_edges(slicer, point_count);
  } catch (const std::bad_alloc&) {
    polygon_release(slicer);
    report_out_of_memory();
  }
}

void polygon_sweep_to(PolygonSlicer& s, double z) {
  if (std::isnan(z)) z = s.zmin;
  if (z == s.sweep_z) return;
  if (z < s.sweep_z) {
    s.active.clear();
    s.next_edge = 0;
    s.first_exit = kInfinity;
  }
  s.sweep_z = z;
  // Edges that ended below the line leave; the others move to their crossing at z.
  if (z <= s.first_exit) {
    for (ActiveEdge& a : s.active) a.x = a.lower_x + (z - a.lower_z) * a.slope;
  } else {
    std::size_t kept = 0;
    double first_exit = kInfinity;
    for (const ActiveEdge& a : s.active) {
      if (a.upper_z < z) continue;
      ActiveEdge& moved = s.active[kept++];
      moved = a;
      moved.x = a.lower_x + (z - a.lower_z) * a.slope;
      first_exit = std::min(first_exit, a.upper_z);
    }
    s.active.resize(kept);
    s.first_exit = first_exit;
  }
  // Edges starting below the line, or on it at a local minimum, come in.
  try {
    while (s.next_edge < s.edge_count) {
      const PolygonEdge& e = s.edges[static_cast<std::size_t>(s.next_edge)];
      const double lower_z = lower_point(s, e).z;
      if (!(lower_z < z || (lower_z == z && e.at_minimum))) break;
      const double upper_z = upper_point(s, e).z;
      if (!(z > upper_z) && upper_z != lower_z) {
        s.incoming.push_back(activate(s, s.next_edge, z));
        s.first_exit = std::min(s.first_exit, upper_z);
      }
      ++s.next_edge;
    }
    merge_incoming(s);
  } catch (const std::bad_alloc&) {
    // The lists grow to the most edges ever crossing one line. Without room, the next query
    // starts again from the first edge.
    s.incoming.clear();
    s.active.clear();
    s.next_edge = 0;
    s.sweep_z = -kInfinity;
    s.first_exit = kInfinity;
    report_out_of_memory();
  }
}

int polygon_extent(PolygonSlicer& slicer, double z, double& lower, double& upper) {
  lower = 0;
  upper = 0;
  if (slicer.edge_count == 0) return 0;
  polygon_sweep_to(slicer, clamped_z(slicer, z));
  const std::vector<ActiveEdge>& active = slicer.active;
  int pairs = 0;
  double lo = kInfinity;
  double hi = -kInfinity;
  const auto widen = [&](double a, double b) {
    lo = std::min({lo, a, b});
    hi = std::max({hi, a, b});
    ++pairs;
  };
  std::size_t i = 0;
  for (; i + 1 < active.size(); i += 2) widen(active[i].x, active[i + 1].x);
  if (i < active.size()) {
    if (i == 0) {
      raise_error("Invalid polygon (L-NULL).");
      return 0;
    }
    widen(active[i - 1].x, active[i].x);
  }
  if (pairs > 0) {
    lower = lo;
    upper = hi;
  }
  return pairs;
}

double polygon_angle(PolygonSlicer& slicer, double z) {
  if (slicer.edge_count > 0) polygon_sweep_to(slicer, clamped_z(slicer, z));
  const std::vector<ActiveEdge>& active = slicer.active;
  if (slicer.edge_count == 0 || active.empty()) {
    raise_error("Invalid polygon (A-Zero).");
    return 0;
  }
  const ActiveEdge& left = active.front();
  const ActiveEdge* right = &active.back();
  if (active.size() >= 2 && active[active.size() - 2].x > right->x)
    right = &active[active.size() - 2];
  const auto lean = [&](const ActiveEdge& a) {
    const PolygonEdge& e = slicer.edges[static_cast<std::size_t>(a.edge)];
    const PointXZ& lo = lower_point(slicer, e);
    const PointXZ& up = upper_point(slicer, e);
    return atan2_degrees(up.x - lo.x, up.z - lo.z);
  };
  return (lean(left) + lean(*right)) / 2;
}

double edge_x(const PolygonSlicer& slicer, int edge, double z) noexcept {
  if (edge < 0 || edge >= slicer.edge_count) return 0;
  const PolygonEdge& e = slicer.edges[static_cast<std::size_t>(edge)];
  const PointXZ& lo = lower_point(slicer, e);
  const PointXZ& up = upper_point(slicer, e);
  if (up.z == lo.z) return lo.x;
  return lo.x + (z - lo.z) * (up.x - lo.x) / (up.z - lo.z);
}

void polygon_outline_build(Component& component) {
  PolygonPart* polygon = component_polygon(component);
  if (!polygon) return;
  auto* info = dynamic_cast<PolygonOutline*>(polygon->outline_info);
  const bool sized = info != nullptr;  // a placed array's size is known only from our cache
  if (polygon->count < 1 || !polygon->points) {
    delete polygon->outline_info;
    polygon->outline_info = nullptr;
    if (polygon->outline_points != polygon->points) free_points(polygon->outline_points);
    polygon->outline_points = nullptr;
    return;
  }
  if (!info) {
    delete polygon->outline_info;
    polygon->outline_info = info = new (std::nothrow) PolygonOutline;
    if (!info) {
      report_out_of_memory();
      return;
    }
  }
  const int count = polygon->count;
  const double x0 = component.endpoints[kBegin].x.value;
  const double z0 = component.endpoints[kBegin].z.value;
  // A segment's outline is drawn at its own size: segments have no scales of their own.
  const bool scaled = component.type == kPolygon;
  const double sx = scaled ? polygon->xscale.value : 1.0;
  const double sz = scaled ? polygon->zscale.value : 1.0;
  const double a = polygon->angle.value;
  const bool separate = polygon->outline_points && polygon->outline_points != polygon->points;
  if (x0 == 0 && z0 == 0 && sx == 1 && sz == 1 && a == 0) {
    if (separate) free_points(polygon->outline_points);
    polygon->outline_points = polygon->points;
    info->placed_count = 0;
  } else {
    if (!(separate && sized && info->placed_count == count)) {
      polygon_release(info->slicer);
      if (separate) free_points(polygon->outline_points);
      info->placed_count = 0;
      polygon->outline_points = alloc_points(count);
      if (!polygon->outline_points) {
        report_out_of_memory();
        return;
      }
      info->placed_count = count;
    }
    const double c = std::cos(a * kRadiansPerDegree);
    const double s = std::sin(a * kRadiansPerDegree);
    for (int i = 0; i < count; ++i) {
      const double x = polygon->points[i].x * sx;
      const double z = polygon->points[i].z * sz;
      polygon->outline_points[i] =
          a == 0 ? PointXZ{x + x0, z + z0} : PointXZ{x * c + z * s + x0, z * c - x * s + z0};
    }
  }
  polygon_build(info->slicer, count, polygon->outline_points);
}

PolygonSlicer* component_slicer(const Component& component) {
  if (component_effective_type(component) != kPolygon) return nullptr;
  // The outline cache is derived data, built on first use.
  auto& owner = const_cast<Component&>(component);
  PolygonPart* polygon = component_polygon(owner);
  if (!polygon) return nullptr;
  if (!polygon->outline_info) polygon_outline_build(owner);
  auto* info = dynamic_cast<PolygonOutline*>(polygon->outline_info);
  return info ? &info->slicer : nullptr;
}

}  // namespace dibx
