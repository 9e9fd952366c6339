// Runs one polygon through a tesselator forced to the literal pass and ones
// forced to the indexed pass, to the small polygons' pass and to the small
// pass handing over to the indexed one part-way, and compares
// everything a host can see: the
// result code, the count, every triangle record in list order, and the
// sizes of the pool allocations in order. The seeded polygon families below
// aim at the ties and degeneracies where the two passes could part.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "host/pool.h"
#include "shell/globals.h"
#include "tess/indexed_pass.h"
#include "tess/ttri.h"

// Reads what the indexed pass did in an object's last call.
struct PassInspector {
  static const PassCounters* counters(const TTRI& t) {
    return t.indexed_ ? &t.indexed_->counters() : nullptr;
  }
};

namespace polytess::differential {

struct Polygon {
  std::vector<_point2d> points;
  std::vector<unsigned int> counts;  // outer contour first
  unsigned int holes() const { return static_cast<unsigned int>(counts.size() - 1); }
};

// The polygon as the JSON rings the fixtures use, exact to the last bit.
inline std::string describe(const Polygon& p) {
  std::ostringstream out;
  out.precision(17);
  out << "[";
  size_t at = 0;
  for (size_t c = 0; c < p.counts.size(); ++c) {
    const size_t n = p.counts[c] == 0 ? 1 : p.counts[c];
    out << (c ? ",\n [" : "[");
    for (size_t k = 0; k < n; ++k, ++at) {
      out << (k ? ", [" : "[") << p.points[at].x << ", " << p.points[at].y << "]";
    }
    out << "]";
    if (p.counts[c] == 0) out << " /* length 0 */";
  }
  out << "]";
  return out.str();
}

// splitmix64: the same stream on every platform and standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t bits() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(bits() >> 11) * 0x1p-53; }
  double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
  int below(int n) { return static_cast<int>(bits() % static_cast<uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(double p) { return unit() < p; }

 private:
  uint64_t state_;
};

inline double snap(double v, double step) { return std::round(v / step) * step; }

inline void add_contour(Polygon& p, const std::vector<_point2d>& ring) {
  p.points.insert(p.points.end(), ring.begin(), ring.end());
  p.counts.push_back(static_cast<unsigned int>(ring.size()));
}

// n points at sorted random angles and random radii around (cx, cy); with a
// step, the coordinates are rounded to it so that ties abound.
inline std::vector<_point2d> star_ring(Random& r, int n, double cx, double cy, double radius,
                                       double step) {
  std::vector<double> angles(static_cast<size_t>(n));
  for (double& a : angles) a = r.in(0, 6.283185307179586);
  std::sort(angles.begin(), angles.end());
  std::vector<_point2d> ring;
  for (double a : angles) {
    const double rad = radius * r.in(0.15, 1.0);
    double x = cx + rad * std::cos(a);
    double y = cy + rad * std::sin(a);
    if (step > 0) {
      x = snap(x, step);
      y = snap(y, step);
    }
    ring.push_back({x, y});
  }
  if (r.chance(0.5)) std::reverse(ring.begin(), ring.end());
  return ring;
}

inline Polygon random_star(Random& r, int max_points) {
  Polygon p;
  const double step = r.chance(0.3) ? 0.125 : 0;
  add_contour(p, star_ring(r, r.between(3, max_points), 0, 0, 10, step));
  return p;
}

// A self-crossing walk of random steps.
inline Polygon random_walk(Random& r, int max_points) {
  Polygon p;
  const int n = r.between(3, max_points);
  const double step = r.chance(0.5) ? 1 : 0;
  std::vector<_point2d> ring;
  double x = 0, y = 0;
  for (int k = 0; k < n; ++k) {
    ring.push_back({step > 0 ? snap(x, step) : x, step > 0 ? snap(y, step) : y});
    x += r.in(-3, 3);
    y += r.in(-3, 3);
  }
  add_contour(p, ring);
  return p;
}

// A star with small star-shaped holes, which may overlap each other or the
// outer contour.
inline Polygon many_holes(Random& r, int max_points) {
  Polygon p;
  const double step = r.chance(0.4) ? 0.25 : 0;
  add_contour(p, star_ring(r, r.between(4, std::max(4, max_points / 2)), 0, 0, 20, step));
  const int holes = r.between(1, 10);
  for (int h = 0; h < holes; ++h) {
    const double a = r.in(0, 6.283185307179586);
    const double d = r.in(0, 12);
    add_contour(
        p, star_ring(r, r.between(3, 6), d * std::cos(a), d * std::sin(a), r.in(0.5, 3), step));
  }
  return p;
}

// Contours on a small integer grid: ties in x and y everywhere, coincident
// points, collinear sides.
inline Polygon integer_grid(Random& r, int max_points) {
  Polygon p;
  const int size = r.between(2, 6);
  const int contours = r.between(1, 4);
  for (int c = 0; c < contours; ++c) {
    std::vector<_point2d> ring;
    const int n = r.between(3, std::max(3, std::min(max_points, 10)));
    for (int k = 0; k < n; ++k) {
      ring.push_back(
          {static_cast<double>(r.between(0, size)), static_cast<double>(r.between(0, size))});
    }
    add_contour(p, ring);
  }
  return p;
}

// Holes whose corners repeat points of the outer contour or of each other,
// through different point indices.
inline Polygon coincident_points(Random& r, int max_points) {
  Polygon p;
  std::vector<_point2d> outer =
      star_ring(r, r.between(5, std::max(5, max_points / 2)), 0, 0, 10, r.chance(0.5) ? 0.5 : 0);
  add_contour(p, outer);
  const int holes = r.between(1, 4);
  for (int h = 0; h < holes; ++h) {
    std::vector<_point2d> ring;
    const int n = r.between(3, 5);
    for (int k = 0; k < n; ++k) {
      if (r.chance(0.5)) {
        ring.push_back(p.points[static_cast<size_t>(r.below(static_cast<int>(p.points.size())))]);
      } else {
        ring.push_back({snap(r.in(-6, 6), 0.5), snap(r.in(-6, 6), 0.5)});
      }
    }
    add_contour(p, ring);
  }
  return p;
}

// Holes that run along a side of the outer contour, in either direction,
// so that loading cancels the shared side.
inline Polygon shared_sides(Random& r, int max_points) {
  Polygon p;
  std::vector<_point2d> outer =
      star_ring(r, r.between(5, std::max(5, max_points / 2)), 0, 0, 10, r.chance(0.5) ? 1 : 0);
  add_contour(p, outer);
  const int holes = r.between(1, 3);
  for (int h = 0; h < holes; ++h) {
    const size_t k = static_cast<size_t>(r.below(static_cast<int>(outer.size())));
    const _point2d a = outer[k];
    const _point2d b = outer[(k + 1) % outer.size()];
    const _point2d inner = {(a.x + b.x) * 0.25, (a.y + b.y) * 0.25};
    if (r.chance(0.5)) {
      add_contour(p, {a, b, inner});
    } else {
      add_contour(p, {b, a, inner});
    }
  }
  return p;
}

// A star with points repeated in place, and sometimes its first point again
// at the end.
inline Polygon repeated_points(Random& r, int max_points) {
  Polygon p;
  std::vector<_point2d> base =
      star_ring(r, r.between(3, std::max(3, max_points / 2)), 0, 0, 10, r.chance(0.5) ? 0.5 : 0);
  std::vector<_point2d> ring;
  for (const _point2d& q : base) {
    ring.push_back(q);
    while (r.chance(0.25)) ring.push_back(q);
  }
  if (r.chance(0.3)) ring.push_back(ring.front());
  add_contour(p, ring);
  return p;
}

// Several contours of length 0 to 5; a length of 0 still takes one point.
inline Polygon short_contours(Random& r, int /*max_points*/) {
  Polygon p;
  const int contours = r.between(1, 6);
  for (int c = 0; c < contours; ++c) {
    const int n = r.between(0, 5);
    std::vector<_point2d> ring;
    for (int k = 0; k < std::max(n, 1); ++k) {
      ring.push_back({static_cast<double>(r.between(0, 4)), static_cast<double>(r.between(0, 4))});
    }
    p.points.insert(p.points.end(), ring.begin(), ring.end());
    p.counts.push_back(static_cast<unsigned int>(n));
  }
  return p;
}

// Contours near 2^24 on a grid of half units, finer than single precision
// there: the containment box's rounded bounds fall between the points.
inline Polygon beyond_single_precision(Random& r, int max_points) {
  Polygon p = r.chance(0.5) ? many_holes(r, max_points) : random_walk(r, max_points);
  for (_point2d& q : p.points) {
    q.x = 0x1p24 + snap(q.x, 0.5);
    q.y = 0x1p24 + snap(q.y, 0.5);
  }
  return p;
}

// A star with small triangular holes, each with a corner on a side of the
// star as rounded (the side interpolated at a random point along it): the
// star's own midpoints and crossings there lie a last bit to either side of
// the lines through that corner, where pnpoly's answers hang on the end it
// interpolates a side from.
inline Polygon corners_on_sides(Random& r, int max_points) {
  Polygon p;
  const int holes = r.between(1, 6);
  std::vector<_point2d> outer =
      star_ring(r, r.between(3, std::max(3, max_points - 3 * holes)), 0, 0, 10, 0);
  add_contour(p, outer);
  for (int h = 0; h < holes; ++h) {
    const size_t k = static_cast<size_t>(r.below(static_cast<int>(outer.size())));
    const _point2d a = outer[k];
    const _point2d b = outer[(k + 1) % outer.size()];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) continue;
    const double t = r.in(0.1, 0.9);
    const _point2d on = {a.x + t * dx, a.y + t * dy};
    const double across = (r.chance(0.5) ? 1 : -1) * r.in(0.05, 0.5) / length;
    const double along = 0.1 / length;
    add_contour(p, {on,
                    {on.x - dy * across + dx * along, on.y + dx * across + dy * along},
                    {on.x - dy * across - dx * along, on.y + dx * across - dy * along}});
  }
  return p;
}

using Family = Polygon (*)(Random&, int);

struct NamedFamily {
  const char* name;
  Family make;
};

inline const std::vector<NamedFamily>& families() {
  static const std::vector<NamedFamily> all = {
      {"random_star", random_star},
      {"random_walk", random_walk},
      {"many_holes", many_holes},
      {"integer_grid", integer_grid},
      {"coincident_points", coincident_points},
      {"shared_sides", shared_sides},
      {"repeated_points", repeated_points},
      {"short_contours", short_contours},
      {"beyond_single_precision", beyond_single_precision},
      {"corners_on_sides", corners_on_sides},
  };
  return all;
}

// What a host sees of one call, and the pool's allocation sizes in order.
struct Outcome {
  int code = 0;
  unsigned int count = 0;
  bool head_matches = true;  // *out_tris is tri_list on success, untouched otherwise
  std::vector<std::array<int32_t, 4>> records;  // a, b, c, flags, newest first
  std::vector<size_t> sizes;

  bool operator==(const Outcome&) const = default;
};

inline std::string describe(const Outcome& o) {
  std::ostringstream out;
  out << "code " << o.code << ", count " << o.count << ", " << o.records.size() << " records, "
      << o.sizes.size() << " allocations" << (o.head_matches ? "" : ", bad head") << "\n  records:";
  for (const auto& t : o.records)
    out << " (" << t[0] << "," << t[1] << "," << t[2] << "," << t[3] << ")";
  out << "\n  sizes:";
  for (size_t s : o.sizes) out << " " << s;
  return out.str();
}

// A tesselator whose pass is forced at creation, with a pool that records.
class ForcedTesselator {
 public:
  explicit ForcedTesselator(const char* pass) {
    const char* before = std::getenv("POLYTESS_PASS");
    const std::string saved = before != nullptr ? before : "";
    setenv("POLYTESS_PASS", pass, 1);
    object_ = new TTRI();
    if (before != nullptr) {
      setenv("POLYTESS_PASS", saved.c_str(), 1);
    } else {
      unsetenv("POLYTESS_PASS");
    }
    pool_ = new host::HostPool(65535);
    object_->pool = pool_;
    pool_->record_sizes(true);
  }
  ~ForcedTesselator() { object_->Release(); }
  ForcedTesselator(const ForcedTesselator&) = delete;
  ForcedTesselator& operator=(const ForcedTesselator&) = delete;

  const TTRI& object() const { return *object_; }
  TTRI& object() { return *object_; }
  host::HostPool& pool() { return *pool_; }

  // fail_from as HostPool::fail_from: 0 never fails.
  Outcome run(const Polygon& p, uint64_t fail_from) {
    pool_->fail_from(fail_from);
    pool_->clear_recorded();
    Outcome o;
    o.count = 0xfeedu;
    k5_TRIANGLE* const untouched = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0x10});
    k5_TRIANGLE* head = untouched;
    o.code = object_->Tesselate(p.points.data(), p.counts.data(), p.holes(), &o.count, &head);
    o.head_matches = o.code == K5_OK ? head == object_->tri_list : head == untouched;
    for (const k5_TRIANGLE* t = object_->tri_list; t != nullptr; t = t->next) {
      o.records.push_back({t->a, t->b, t->c, t->flags});
    }
    o.sizes = pool_->recorded_sizes();
    pool_->fail_from(0);
    return o;
  }

 private:
  TTRI* object_;
  host::HostPool* pool_;
};

// The literal pass and the others side by side (the indexed pass, the
// small polygons' pass, the small pass handing over to the indexed one
// part-way, and the module's own choice, whose small polygons load and
// sweep as no forced pass does), reused from polygon to polygon as a host
// reuses its tesselator.
class PassPair {
 public:
  PassPair()
      : literal_("literal"), indexed_("indexed"), small_("small"), handover_("handover"),
        automatic_("automatic") {}

  // Empty when the passes agree on p, unhindered and, when asked, with the
  // pool failing at a few points; otherwise what differed.
  std::string compare(const Polygon& p, bool exhaust = true) {
    const Outcome expected = literal_.run(p, 0);
    const std::string unhindered = differing(p, expected, 0);
    if (!unhindered.empty()) return "unhindered:\n literal " + describe(expected) + unhindered;
    if (!exhaust) return "";
    // Exhaustion at the first, a middle and the last allocations, and past the end.
    const uint64_t total = expected.sizes.size();
    const uint64_t points[] = {1,     total / 3 + 1, total / 2 + 1, total > 1 ? total - 1 : 1,
                               total, total + 1};
    for (uint64_t k : points) {
      const Outcome fexpected = literal_.run(p, k);
      const std::string failing = differing(p, fexpected, k);
      if (!failing.empty()) {
        return "failing from allocation " + std::to_string(k) + ":\n literal " +
               describe(fexpected) + failing;
      }
    }
    return "";
  }

  // Calls on which the indexed pass ran, and ran to the end.
  uint64_t indexed_runs() const { return indexed_runs_; }
  uint64_t handovers() const { return handovers_; }
  // Calls on which the indexed pass took over from the forced handover.
  uint64_t taken_over() const { return taken_over_; }
  const PassCounters& totals() const { return totals_; }

 private:
  // Empty when the other passes give `expected` with the pool failing from
  // allocation fail_from (0: never); otherwise the pass that differed and
  // what it gave.
  std::string differing(const Polygon& p, const Outcome& expected, uint64_t fail_from) {
    const Outcome indexed = indexed_.run(p, fail_from);
    if (fail_from == 0) note_indexed_run();
    if (!(indexed == expected)) return "\n indexed " + describe(indexed);
    const Outcome small = small_.run(p, fail_from);
    if (!(small == expected)) return "\n small " + describe(small);
    const Outcome handover = handover_.run(p, fail_from);
    if (fail_from == 0) note_handover_run();
    if (!(handover == expected)) return "\n handover " + describe(handover);
    const Outcome automatic = automatic_.run(p, fail_from);
    if (!(automatic == expected)) return "\n automatic " + describe(automatic);
    return "";
  }

  void note_handover_run() {
    const PassCounters* c = PassInspector::counters(handover_.object());
    if (c != nullptr && c->took_over != 0) ++taken_over_;
  }

  void note_indexed_run() {
    const PassCounters* c = PassInspector::counters(indexed_.object());
    if (c == nullptr || c->edges == 0) return;
    ++indexed_runs_;
    if (c->handovers != 0) ++handovers_;
    totals_.edges += c->edges;
    totals_.candidates += c->candidates;
    totals_.witness_hits += c->witness_hits;
    totals_.duplicates += c->duplicates;
    totals_.scan_tests += c->scan_tests;
    totals_.scan_edges += c->scan_edges;
    totals_.containment_tests += c->containment_tests;
    totals_.containment_vertices += c->containment_vertices;
    totals_.crossing_tests += c->crossing_tests;
  }

  ForcedTesselator literal_;
  ForcedTesselator indexed_;
  ForcedTesselator small_;
  ForcedTesselator handover_;
  ForcedTesselator automatic_;
  uint64_t indexed_runs_ = 0;
  uint64_t taken_over_ = 0;
  uint64_t handovers_ = 0;
  PassCounters totals_;
};

}  // namespace polytess::differential
