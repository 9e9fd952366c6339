// GEOS through its C API: the polygon built from coordinate buffers, then
// GEOSConstrainedDelaunayTriangulation, which in the installed releases
// triangulates the polygon's interior (holes joined, ears clipped, edges
// flipped to Delaunay), read back as a collection of triangles.
#include <geos_c.h>

#include <algorithm>

#include "bench/peer.h"

namespace polytess::bench {

namespace {

class GeosPeer final : public Peer {
 public:
  GeosPeer() : context_(GEOS_init_r()) {}
  ~GeosPeer() override {
    drop_input();
    GEOS_finish_r(context_);
  }
  GeosPeer(const GeosPeer&) = delete;
  GeosPeer& operator=(const GeosPeer&) = delete;

  std::string_view name() const override { return "geos"; }

  // The polygon as a GEOS geometry, kept until the next one.
  void prepare(const Polygon& polygon) override {
    drop_input();
    input_ = build(polygon);
  }

  bool tesselate(const Polygon&) override {
    inside_.clear();
    if (input_ == nullptr) return false;
    GEOSGeometry* output = GEOSConstrainedDelaunayTriangulation_r(context_, input_);
    if (output == nullptr) return false;
    const bool read = read_triangles(output);
    GEOSGeom_destroy_r(context_, output);
    return read;
  }

  size_t triangles() const override { return inside_.size(); }

  double covered_area(const Polygon&) const override { return bench::covered_area(inside_); }

 private:
  void drop_input() {
    if (input_ != nullptr) GEOSGeom_destroy_r(context_, input_);
    input_ = nullptr;
  }

  // One closed ring from `count` points; GEOS wants the first point repeated.
  GEOSGeometry* ring(const _point2d* points, unsigned int count) {
    buffer_.clear();
    for (unsigned int i = 0; i <= count; ++i) {
      buffer_.push_back(points[i % count].x);
      buffer_.push_back(points[i % count].y);
    }
    GEOSCoordSequence* sequence =
        GEOSCoordSeq_copyFromBuffer_r(context_, buffer_.data(), count + 1, 0, 0);
    return sequence == nullptr ? nullptr : GEOSGeom_createLinearRing_r(context_, sequence);
  }

  // The polygon, or null when a ring cannot be made; the polygon owns its rings.
  GEOSGeometry* build(const Polygon& polygon) {
    std::vector<GEOSGeometry*> rings;
    const _point2d* points = polygon.points.data();
    for (unsigned int count : polygon.counts) {
      rings.push_back(ring(points, count));
      points += count;
    }
    if (std::ranges::find(rings, nullptr) != rings.end()) {
      for (GEOSGeometry* r : rings) {
        if (r != nullptr) GEOSGeom_destroy_r(context_, r);
      }
      return nullptr;
    }
    return GEOSGeom_createPolygon_r(context_, rings[0], rings.data() + 1,
                                    static_cast<unsigned int>(rings.size() - 1));
  }

  bool read_triangles(const GEOSGeometry* collection) {
    const int parts = GEOSGetNumGeometries_r(context_, collection);
    for (int i = 0; i < parts; ++i) {
      const GEOSGeometry* shell =
          GEOSGetExteriorRing_r(context_, GEOSGetGeometryN_r(context_, collection, i));
      const GEOSCoordSequence* sequence =
          shell == nullptr ? nullptr : GEOSGeom_getCoordSeq_r(context_, shell);
      if (sequence == nullptr) return false;
      TriangleXY t;
      for (unsigned int k = 0; k < 3; ++k) {
        if (GEOSCoordSeq_getXY_r(context_, sequence, k, &t[k].x, &t[k].y) == 0) return false;
      }
      inside_.push_back(t);
    }
    return parts >= 0;
  }

  GEOSContextHandle_t context_;
  GEOSGeometry* input_ = nullptr;
  std::vector<double> buffer_;
  std::vector<TriangleXY> inside_;
};

}  // namespace

std::unique_ptr<Peer> make_geos() { return std::make_unique<GeosPeer>(); }

}  // namespace polytess::bench
