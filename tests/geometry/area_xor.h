// The area of the symmetric difference of two sets of outlines: what an XOR of two layouts
// leaves. Each set covers the union of its outlines (each outline by the even-odd rule).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "circuit/design_record.h"

namespace dibx::test {

using Outline = std::vector<PointXZ>;  // closed implicitly; a repeated first point is harmless

namespace area_xor_detail {

struct Edge {
  PointXZ p, q;
  double zlo() const { return std::fmin(p.z, q.z); }
  double zhi() const { return std::fmax(p.z, q.z); }
  double x_at(double z) const { return p.x + (q.x - p.x) * (z - p.z) / (q.z - p.z); }
};

inline void add_edges(const std::vector<Outline>& set, std::vector<Edge>& edges) {
  for (const Outline& o : set) {
    for (std::size_t i = 0; i < o.size(); ++i) {
      const PointXZ& p = o[i];
      const PointXZ& q = o[(i + 1) % o.size()];
      if (p.z != q.z) edges.push_back({p, q});  // edges along x never cross a cut across z
    }
  }
}

// The x intervals where the set covers the line at z (z at no vertex): +1 at each start, -1 at
// each end, tagged with `which`.
inline void cut(const std::vector<Outline>& set, double z, int which,
                std::vector<std::pair<double, int>>& events) {
  std::vector<double> xs;
  for (const Outline& o : set) {
    xs.clear();
    for (std::size_t i = 0; i < o.size(); ++i) {
      const Edge e{o[i], o[(i + 1) % o.size()]};
      if (e.p.z != e.q.z && e.zlo() < z && z < e.zhi()) xs.push_back(e.x_at(z));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      events.push_back({xs[i], which});
      events.push_back({xs[i + 1], -which});
    }
  }
}

}  // namespace area_xor_detail

// The area covered by exactly one of `a` and `b`. Between consecutive z where an edge starts,
// ends or crosses another, every cut across z meets the same edges in the same order, so the
// length covered by one set alone is linear in z there and its value at the middle of the slab
// times the slab's height is exact.
inline double area_xor(const std::vector<Outline>& a, const std::vector<Outline>& b) {
  using namespace area_xor_detail;
  std::vector<Edge> edges;
  add_edges(a, edges);
  add_edges(b, edges);
  std::vector<double> zs;
  for (const Edge& e : edges) {
    zs.push_back(e.p.z);
    zs.push_back(e.q.z);
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return l.zlo() < r.zlo(); });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size() && edges[j].zlo() < edges[i].zhi(); ++j) {
      const double lo = std::fmax(edges[i].zlo(), edges[j].zlo());
      const double hi = std::fmin(edges[i].zhi(), edges[j].zhi());
      if (!(lo < hi)) continue;
      const double d_lo = edges[i].x_at(lo) - edges[j].x_at(lo);
      const double d_hi = edges[i].x_at(hi) - edges[j].x_at(hi);
      if ((d_lo < 0 && d_hi > 0) || (d_lo > 0 && d_hi < 0)) {
        zs.push_back(lo + (hi - lo) * d_lo / (d_lo - d_hi));
      }
    }
  }
  std::sort(zs.begin(), zs.end());
  zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
  double area = 0;
  std::vector<std::pair<double, int>> events;
  for (std::size_t k = 0; k + 1 < zs.size(); ++k) {
    const double z = (zs[k] + zs[k + 1]) / 2;
    events.clear();
    cut(a, z, 1, events);
    cut(b, z, 2, events);
    std::sort(events.begin(), events.end());
    int in_a = 0, in_b = 0;
    double length = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const int w = events[i].second;
      (w == 1 || w == -1 ? in_a : in_b) += w > 0 ? 1 : -1;
      if (i + 1 < events.size() && (in_a > 0) != (in_b > 0)) {
        length += events[i + 1].first - events[i].first;
      }
    }
    area += length * (zs[k + 1] - zs[k]);
  }
  return area;
}

}  // namespace dibx::test
