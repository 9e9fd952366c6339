#include "cli/fill_gaps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "cli/exact_orientation.h"
#include "cli/stats.h"

namespace polytess::cli {

namespace {

using Geometry = GeosContext::Geometry;

double twice_area(const _point2d& a, const _point2d& b, const _point2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// The first index of each place among the points, so that a place given
// twice counts as one point.
class PointIds {
 public:
  explicit PointIds(const std::vector<_point2d>& points) {
    first_.reserve(points.size());
    ids_.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
      ids_.push_back(first_.try_emplace(key(points[i]), static_cast<uint32_t>(i)).first->second);
  }

  uint32_t operator[](std::size_t i) const { return ids_[i]; }

  // The id of a place, when it is one of the points.
  std::optional<uint32_t> find(const _point2d& p) const {
    const auto at = first_.find(key(p));
    if (at == first_.end()) return std::nullopt;
    return at->second;
  }

 private:
  using Key = std::pair<uint64_t, uint64_t>;
  struct Hash {
    std::size_t operator()(const Key& k) const {
      return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
  };
  static uint64_t bits(double v) {
    if (v == 0) v = 0;  // -0 and 0 are the same place
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }
  static Key key(const _point2d& p) { return {bits(p.x), bits(p.y)}; }

  std::unordered_map<Key, uint32_t, Hash> first_;
  std::vector<uint32_t> ids_;
};

// The sides of the triangles less the polygon's, as a sum over sides: the
// triangles each run the outer ring's way, the outer ring its own way and
// the holes the other way. Sides are counted by their ends' first equal
// points; u to v counts +1, v to u -1.
class SideBalance {
 public:
  SideBalance(const std::vector<Ring>& rings, const std::vector<_point2d>& points)
      : points_(points), id_(points), counter_clockwise_(ring_area(rings[0]) > 0) {
    std::size_t start = 0;
    for (std::size_t r = 0; r < rings.size(); ++r) {
      const std::size_t n = rings[r].size();
      const bool along = (ring_area(rings[r]) > 0) == counter_clockwise_;
      const int times = (r == 0) == along ? -1 : 1;
      for (std::size_t k = 0; k < n; ++k) add(start + k, start + (k + 1) % n, times);
      start += n;
    }
  }

  // Adds a triangle's sides; false, adding nothing, when it is wound
  // against the outer ring or its winding cannot be told exactly. A flat
  // triangle covers nothing, and its sides count all the same.
  bool add_triangle(const host::Triangle& t) {
    const std::size_t a = static_cast<std::size_t>(t.a), b = static_cast<std::size_t>(t.b),
                      c = static_cast<std::size_t>(t.c);
    const std::optional<int> side = exact_orientation(points_[a], points_[b], points_[c]);
    if (!side || (*side != 0 && (*side > 0) != counter_clockwise_)) return false;
    add(a, b, 1);
    add(b, c, 1);
    add(c, a, 1);
    return true;
  }

  bool zero() const {
    for (const auto& [key, n] : net_) {
      if (n != 0) return false;
    }
    return true;
  }

  // The sides left over, each once as a segment, however often it is left over.
  std::vector<std::array<_point2d, 2>> leftover() const {
    std::vector<std::array<_point2d, 2>> sides;
    for (const auto& [key, n] : net_) {
      if (n != 0) sides.push_back({points_[key >> 32], points_[key & 0xFFFFFFFFu]});
    }
    return sides;
  }

  // How many times the module's triangles cover p, less once when p lies in
  // the polygon: the winding number of the sides left over around p, taken
  // the outer ring's way. Nothing when p lies on a side left over or the
  // side of p cannot be told exactly.
  std::optional<int> cover_less_inside(const _point2d& p) const {
    int winding = 0;
    for (const auto& [key, n] : net_) {
      if (n == 0) continue;
      const _point2d& a = points_[key >> 32];
      const _point2d& b = points_[key & 0xFFFFFFFFu];
      const bool up = a.y <= p.y && p.y < b.y, down = b.y <= p.y && p.y < a.y;
      if (!up && !down) continue;
      const std::optional<int> side = exact_orientation(a, b, p);
      if (!side || *side == 0) return std::nullopt;
      if (up && *side > 0) winding += n;
      if (down && *side < 0) winding -= n;
    }
    return counter_clockwise_ ? winding : -winding;
  }

  bool counter_clockwise() const { return counter_clockwise_; }

  // Takes away the sides of a region once, its outer ring run the outer
  // ring's way and its holes the other; false when a corner is no point of
  // the polygon.
  bool take_region(const std::vector<Ring>& region) {
    for (std::size_t r = 0; r < region.size(); ++r) {
      const Ring& ring = region[r];
      const bool along = (ring_area(ring) > 0) == counter_clockwise_;
      const int times = (r == 0) == along ? -1 : 1;
      for (std::size_t k = 0; k < ring.size(); ++k) {
        const std::optional<uint32_t> u = id_.find(ring[k]),
                                      v = id_.find(ring[(k + 1) % ring.size()]);
        if (!u || !v) return false;
        add_id(*u, *v, times);
      }
    }
    return true;
  }

  // Splits each side left over at the points left over that lie exactly
  // on it. That adds flat triangles, which cover nothing, and turns a
  // triangle's side spanning several polygon sides in a line into those
  // sides. Skipped when too much is left over to search.
  void split_at_points_on_sides() {
    constexpr std::size_t most = 2000;
    std::vector<std::pair<uint64_t, int>> leftover;
    for (const auto& [key, n] : net_) {
      if (n != 0) leftover.push_back({key, n});
    }
    if (leftover.size() > most) return;
    std::vector<uint32_t> ends;
    for (const auto& [key, n] : leftover) {
      ends.push_back(static_cast<uint32_t>(key >> 32));
      ends.push_back(static_cast<uint32_t>(key));
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    for (const auto& [key, n] : leftover)
      split(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key), n, ends);
  }

 private:
  void add(std::size_t i, std::size_t j, int times) { add_id(id_[i], id_[j], times); }

  void add_id(uint32_t u, uint32_t v, int times) {
    if (u == v) return;
    const uint64_t key = u < v ? (uint64_t{u} << 32 | v) : (uint64_t{v} << 32 | u);
    net_[key] += u < v ? times : -times;
  }

  // True when p lies on the segment from a to b, short of its ends.
  static bool inside_segment(const _point2d& a, const _point2d& b, const _point2d& p) {
    if (!(p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
          p.y <= std::max(a.y, b.y)))
      return false;
    if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y)) return false;
    const std::optional<int> side = exact_orientation(a, b, p);
    return side && *side == 0;
  }

  // Replaces `times` the side u to w by the pieces between the points of
  // `candidates` that lie on it, in order from u.
  void split(uint32_t u, uint32_t w, int times, const std::vector<uint32_t>& candidates) {
    const _point2d& a = points_[u];
    const _point2d& b = points_[w];
    const bool by_x = a.x != b.x;
    std::vector<std::pair<double, uint32_t>> on;
    for (const uint32_t v : candidates) {
      const _point2d& p = points_[v];
      if (inside_segment(a, b, p)) on.push_back({std::abs(by_x ? p.x - a.x : p.y - a.y), v});
    }
    if (on.empty()) return;
    std::sort(on.begin(), on.end());
    add_id(u, w, -times);
    uint32_t from = u;
    for (const auto& [distance, v] : on) {
      add_id(from, v, times);
      from = v;
    }
    add_id(from, w, times);
  }

  const std::vector<_point2d>& points_;
  PointIds id_;
  bool counter_clockwise_;
  std::unordered_map<uint64_t, int> net_;
};

// Finds each corner among the polygon's points, exactly, or adds it.
class PointIndex {
 public:
  explicit PointIndex(const std::vector<_point2d>& points, std::vector<_point2d>& added)
      : base_(points.size()), added_(added) {
    for (std::size_t i = points.size(); i-- > 0;) index_[{points[i].x, points[i].y}] = i;
  }

  int32_t operator()(const _point2d& p) {
    const auto [at, fresh] = index_.try_emplace({p.x, p.y}, base_ + added_.size());
    if (fresh) added_.push_back(p);
    return static_cast<int32_t>(at->second);
  }

 private:
  std::size_t base_;
  std::vector<_point2d>& added_;
  std::map<std::pair<double, double>, std::size_t> index_;  // the first of equal points wins
};

// GEOS's constrained Delaunay triangulation of `gap`, as index triples
// wound like the outer ring; flat triangles are left out.
void triangulate(GeosContext& geos, const GEOSGeometry* gap, bool counter_clockwise,
                 PointIndex& index, std::vector<host::Triangle>& out) {
  const Geometry triangulation = geos.own(
      GEOSConstrainedDelaunayTriangulation_r(geos.handle(), gap), "triangulation of the gap");
  const int n = GEOSGetNumGeometries_r(geos.handle(), triangulation.get());
  if (n < 0) geos.fail("triangulation");
  for (int k = 0; k < n; ++k) {
    const GEOSGeometry* triangle = GEOSGetGeometryN_r(geos.handle(), triangulation.get(), k);
    if (triangle == nullptr) geos.fail("triangle");
    const std::vector<Ring> rings = geos.rings_of(triangle);
    if (rings.size() != 1 || rings[0].size() != 3) geos.fail("triangle of three corners");
    std::array<_point2d, 3> c{rings[0][0], rings[0][1], rings[0][2]};
    const std::optional<int> side = exact_orientation(c[0], c[1], c[2]);
    if (side && *side == 0) continue;
    if (side ? (*side > 0) != counter_clockwise
             : (twice_area(c[0], c[1], c[2]) > 0) != counter_clockwise)
      std::swap(c[1], c[2]);
    out.push_back({index(c[0]), index(c[1]), index(c[2])});
  }
}

// The faces GEOS forms from the sides left over, each told by how often the
// module's triangles cover it: a gap where not at all inside the polygon, an
// excess, covered twice or outside the polygon, where more than it should
// be. Gaps are filled, excesses measured, and the result kept only when the
// sum over sides then comes to zero: that proves the module's triangles and
// the added ones together cover the polygon once but for the excesses. The
// common case, and far cheaper than the overlay.
std::optional<Filling> fill_from_sides(GeosContext& geos, const std::vector<_point2d>& points,
                                       SideBalance balance) {
  const auto sides = balance.leftover();
  std::vector<Geometry> lines;
  std::vector<const GEOSGeometry*> views;
  lines.reserve(sides.size());
  for (const auto& side : sides) {
    const double xy[4] = {side[0].x, side[0].y, side[1].x, side[1].y};
    GEOSCoordSequence* sequence = GEOSCoordSeq_copyFromBuffer_r(geos.handle(), xy, 2, 0, 0);
    if (sequence == nullptr) geos.fail("side");
    lines.push_back(geos.own(GEOSGeom_createLineString_r(geos.handle(), sequence), "side"));
    views.push_back(lines.back().get());
  }
  const Geometry faces = geos.own(
      GEOSPolygonize_r(geos.handle(), views.data(), static_cast<unsigned int>(views.size())),
      "faces of the sides left over");
  const int n = GEOSGetNumGeometries_r(geos.handle(), faces.get());
  if (n <= 0) return std::nullopt;
  // Every face is told before any is filled: filling one changes the
  // balance inside it only, but its sides would count for the others.
  std::vector<std::pair<const GEOSGeometry*, int>> told;
  for (int k = 0; k < n; ++k) {
    const GEOSGeometry* face = GEOSGetGeometryN_r(geos.handle(), faces.get(), k);
    if (face == nullptr) geos.fail("face");
    const Geometry inner = geos.own(GEOSPointOnSurface_r(geos.handle(), face), "point in a face");
    _point2d p{};
    if (GEOSGeomGetX_r(geos.handle(), inner.get(), &p.x) != 1 ||
        GEOSGeomGetY_r(geos.handle(), inner.get(), &p.y) != 1)
      geos.fail("point in a face");
    const std::optional<int> cover = balance.cover_less_inside(p);
    if (!cover || *cover < -1) return std::nullopt;
    told.push_back({face, *cover});
  }
  Filling filling;
  PointIndex index(points, filling.points);
  for (const auto& [face, cover] : told) {
    if (cover == 0) continue;
    if (cover > 0) {
      const std::vector<Ring> rings = geos.rings_of(face);
      for (int times = 0; times < cover; ++times) {
        if (!balance.take_region(rings)) return std::nullopt;
      }
      filling.excess += cover * geos.area(face);
      continue;
    }
    std::vector<host::Triangle> added;
    triangulate(geos, face, balance.counter_clockwise(), index, added);
    if (!filling.points.empty()) return std::nullopt;
    for (const host::Triangle& t : added) {
      if (!balance.add_triangle(t)) return std::nullopt;
    }
    filling.triangles.insert(filling.triangles.end(), added.begin(), added.end());
    filling.gap += geos.area(face);
  }
  if (!balance.zero()) return std::nullopt;
  return filling;
}

// The sum of the triangles' unsigned areas.
double area_sum(const std::vector<_point2d>& points, const std::vector<host::Triangle>& triangles) {
  double area = 0;
  for (const host::Triangle& t : triangles) {
    area += std::abs(twice_area(points[static_cast<std::size_t>(t.a)],
                                points[static_cast<std::size_t>(t.b)],
                                points[static_cast<std::size_t>(t.c)])) /
            2;
  }
  return area;
}

// The union of the module's triangles; those of no area add nothing and
// would only make GEOS work on collapsed rings.
Geometry triangle_union(GeosContext& geos, const std::vector<_point2d>& points,
                        const std::vector<host::Triangle>& triangles) {
  std::vector<GEOSGeometry*> parts;
  parts.reserve(triangles.size());
  for (const host::Triangle& t : triangles) {
    const Ring corners{points[static_cast<std::size_t>(t.a)], points[static_cast<std::size_t>(t.b)],
                       points[static_cast<std::size_t>(t.c)]};
    if (twice_area(corners[0], corners[1], corners[2]) == 0) continue;
    parts.push_back(geos.polygon({corners}).release());
  }
  // The collection owns the parts from here, even when it cannot be made.
  const Geometry collection =
      geos.own(GEOSGeom_createCollection_r(geos.handle(), GEOS_GEOMETRYCOLLECTION, parts.data(),
                                           static_cast<unsigned int>(parts.size())),
               "collection of triangles");
  return geos.own(GEOSUnaryUnion_r(geos.handle(), collection.get()), "union of triangles");
}

// The gap by overlay: the polygon less the union of the module's triangles,
// and what of that union lies outside the polygon.
Filling fill_by_overlay(GeosContext& geos, const std::vector<Ring>& rings,
                        const std::vector<_point2d>& points,
                        const std::vector<host::Triangle>& triangles, bool counter_clockwise) {
  Filling filling;
  const Geometry polygon = geos.polygon(rings);
  const Geometry covered = triangle_union(geos, points, triangles);
  const Geometry outside =
      geos.own(GEOSDifference_r(geos.handle(), covered.get(), polygon.get()), "triangles outside");
  const double overlap = area_sum(points, triangles) - geos.area(covered.get());
  filling.excess = geos.area(outside.get()) + std::max(0.0, overlap);
  const Geometry gap =
      geos.own(GEOSDifference_r(geos.handle(), polygon.get(), covered.get()), "uncovered part");
  filling.gap = geos.area(gap.get());
  if (filling.gap == 0) return filling;
  PointIndex index(points, filling.points);
  triangulate(geos, gap.get(), counter_clockwise, index, filling.triangles);
  return filling;
}

}  // namespace

Filling fill_gaps(GeosContext& geos, const std::vector<Ring>& rings,
                  const std::vector<_point2d>& points,
                  const std::vector<host::Triangle>& triangles) {
  SideBalance balance(rings, points);
  bool alike = true;
  for (const host::Triangle& t : triangles) alike = balance.add_triangle(t) && alike;
  if (alike && balance.zero()) return {};
  if (alike) {
    balance.split_at_points_on_sides();
    if (balance.zero()) return {};
    if (std::optional<Filling> filling = fill_from_sides(geos, points, balance)) return *filling;
  }
  return fill_by_overlay(geos, rings, points, triangles, balance.counter_clockwise());
}

}  // namespace polytess::cli
