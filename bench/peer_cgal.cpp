// CGAL's constrained Delaunay triangulation: every contour inserted as a
// closed constraint, then the faces marked by nesting level (the number of
// constraints crossed from the outside); the odd levels are the polygon.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <deque>

#include "bench/peer.h"

namespace polytess::bench {

namespace {

struct FaceInfo {
  int nesting_level = -1;
};

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_2<Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<
    Kernel, CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Crossing constraints are split at an approximate intersection point.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using Face = Cdt::Face_handle;

// Gives `start` and every face reachable from it without crossing a
// constraint the level `level`; queues the constrained edges met on the way.
void flood(const Cdt& cdt, Face start, int level, std::deque<Cdt::Edge>& border) {
  std::deque<Face> queue{start};
  while (!queue.empty()) {
    const Face face = queue.front();
    queue.pop_front();
    if (face->info().nesting_level != -1) continue;
    face->info().nesting_level = level;
    for (int i = 0; i < 3; ++i) {
      const Face next = face->neighbor(i);
      if (next->info().nesting_level != -1) continue;
      if (cdt.is_constrained({face, i})) {
        border.push_back({face, i});
      } else {
        queue.push_back(next);
      }
    }
  }
}

// Levels outward-in: the infinite face is 0, each constraint crossed adds one.
void mark_nesting_levels(const Cdt& cdt) {
  std::deque<Cdt::Edge> border;
  flood(cdt, cdt.infinite_face(), 0, border);
  while (!border.empty()) {
    const auto [face, i] = border.front();
    border.pop_front();
    const Face next = face->neighbor(i);
    if (next->info().nesting_level == -1) flood(cdt, next, face->info().nesting_level + 1, border);
  }
}

class CgalPeer final : public Peer {
 public:
  std::string_view name() const override { return "cgal"; }

  // One vector of CGAL points a contour.
  void prepare(const Polygon& polygon) override {
    contours_.clear();
    const _point2d* ring = polygon.points.data();
    for (unsigned int count : polygon.counts) {
      auto& contour = contours_.emplace_back();
      for (unsigned int i = 0; i < count; ++i) contour.emplace_back(ring[i].x, ring[i].y);
      ring += count;
    }
  }

  bool tesselate(const Polygon&) override {
    Cdt cdt;
    for (const auto& contour : contours_) cdt.insert_constraint(contour.begin(), contour.end(), true);
    inside_.clear();
    // Collinear input leaves no faces to mark.
    if (cdt.dimension() < 2) return true;
    mark_nesting_levels(cdt);
    for (const Face face : cdt.finite_face_handles()) {
      if (face->info().nesting_level % 2 == 1) inside_.push_back(corners(face));
    }
    return true;
  }

  size_t triangles() const override { return inside_.size(); }

  double covered_area(const Polygon&) const override { return bench::covered_area(inside_); }

 private:
  static TriangleXY corners(Face face) {
    TriangleXY t;
    for (int i = 0; i < 3; ++i) t[i] = {face->vertex(i)->point().x(), face->vertex(i)->point().y()};
    return t;
  }

  std::vector<std::vector<Kernel::Point_2>> contours_;
  std::vector<TriangleXY> inside_;
};

}  // namespace

std::unique_ptr<Peer> make_cgal() { return std::make_unique<CgalPeer>(); }

}  // namespace polytess::bench
