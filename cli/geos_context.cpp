/*
 * Turns rings of points into GEOS polygons and back, and turns GEOS failures into exceptions. The
 * error handler stores GEOS's text in the context, and a failed call then goes to fail(), which
 * throws with that text. New geometries pass through own(), whose result frees them with the
 * context's handle, so they must be destroyed before the context.
 */
#include "cli/geos_context.h"

namespace polytess::cli {

GeosContext::GeosContext() : handle_(GEOS_init_r()) {
  if (handle_ == nullptr) throw GeosError("GEOS could not make a context");
  // GEOS keeps this address for its callbacks, so the object must stay where it was built.
  GEOSContext_setErrorMessageHandler_r(handle_, &GeosContext::on_error, this);
}

GeosContext::~GeosContext() { GEOS_finish_r(handle_); }

// Keeps GEOS's message for the failure that follows it; GEOS reports an
// error here, then returns null or 2 from the call.
void GeosContext::on_error(const char* message, void* self) {
  static_cast<GeosContext*>(self)->last_error_ = message != nullptr ? message : "";
}

void GeosContext::fail(const char* what) {
  std::string message = "GEOS " + std::string(what) + ": " +
                        (last_error_.empty() ? std::string("GEOS failed") : last_error_);
  // Cleared so that a later failure without a message does not repeat this one.
  last_error_.clear();
  throw GeosError(message);
}

GeosContext::Geometry GeosContext::own(GEOSGeometry* g, const char* what) {
  if (g == nullptr) fail(what);
  return Geometry(g, Deleter{handle_});
}

namespace {

// A closed GEOS ring of the points, or null after GEOS has reported why not.
GEOSGeometry* linear_ring(GEOSContextHandle_t h, const Ring& ring) {
  std::vector<double> xy;
  xy.reserve(2 * ring.size() + 2);
  for (const _point2d& p : ring) {
    xy.push_back(p.x);
    xy.push_back(p.y);
  }
  // Repeats the first point to close the ring: a triangle gives 8 doubles, 4 points. An empty ring
  // has no front() to repeat.
  if (!ring.empty()) {
    xy.push_back(ring.front().x);
    xy.push_back(ring.front().y);
  }
  GEOSCoordSequence* sequence =
      GEOSCoordSeq_copyFromBuffer_r(h, xy.data(), static_cast<unsigned int>(xy.size() / 2), 0, 0);
  if (sequence == nullptr) return nullptr;
  return GEOSGeom_createLinearRing_r(h, sequence);  // owns the sequence, even on failure
}

}  // namespace

GeosContext::Geometry GeosContext::polygon(const std::vector<Ring>& rings) {
  // Returning here also guarantees that made[0] exists below.
  if (rings.empty()) return own(GEOSGeom_createEmptyPolygon_r(handle_), "empty polygon");
  std::vector<GEOSGeometry*> made;
  // With room reserved, push_back cannot reallocate and throw while g has no owner.
  made.reserve(rings.size());
  for (const Ring& ring : rings) {
    GEOSGeometry* g = linear_ring(handle_, ring);
    if (g == nullptr) {
      // The rings are still raw pointers and fail() throws, so they are freed first.
      for (GEOSGeometry* m : made) GEOSGeom_destroy_r(handle_, m);
      fail("ring");
    }
    made.push_back(g);
  }
  // The polygon owns the rings from here, even when it cannot be made.
  return own(GEOSGeom_createPolygon_r(handle_, made[0], made.data() + 1,
                                      static_cast<unsigned int>(made.size() - 1)),
             "polygon");
}

namespace {

Ring ring_points(GEOSContextHandle_t h, const GEOSGeometry* ring) {
  // Borrowed from the ring, so not destroyed here.
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(h, ring);
  unsigned int size = 0;
  if (sequence == nullptr || GEOSCoordSeq_getSize_r(h, sequence, &size) == 0) return {};
  Ring points(size);
  for (unsigned int k = 0; k < size; ++k)
    GEOSCoordSeq_getXY_r(h, sequence, k, &points[k].x, &points[k].y);
  if (size > 1) points.pop_back();  // the closing point
  return points;
}

}  // namespace

std::vector<Ring> GeosContext::rings_of(const GEOSGeometry* polygon) {
  std::vector<Ring> rings;
  const GEOSGeometry* shell = GEOSGetExteriorRing_r(handle_, polygon);
  if (shell == nullptr) fail("exterior ring");
  // The shell comes first, then the holes, the order polygon() expects.
  rings.push_back(ring_points(handle_, shell));
  const int holes = GEOSGetNumInteriorRings_r(handle_, polygon);
  if (holes < 0) fail("interior rings");
  for (int k = 0; k < holes; ++k) {
    const GEOSGeometry* hole = GEOSGetInteriorRingN_r(handle_, polygon, k);
    if (hole == nullptr) fail("interior ring");
    rings.push_back(ring_points(handle_, hole));
  }
  return rings;
}

double GeosContext::area(const GEOSGeometry* g) {
  double a = 0;
  // The return value is only a status; an area of 0 is a valid result.
  if (GEOSArea_r(handle_, g, &a) == 0) fail("area");
  return a;
}

}  // namespace polytess::cli
