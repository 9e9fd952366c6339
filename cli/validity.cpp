/*
 * Looks at a polygon's rings in two ways: check_validity asks GEOS, after turning away input it
 * could not build, and meridian_hint searches for wide steps in x without GEOS. The two share no
 * state and can run in either order; describe puts the hint into words.
 */
#include "cli/validity.h"

#include <cmath>

#include "cli/writers.h"

namespace polytess::cli {

namespace {

// The first ring too short to enclose anything, if any.
const Ring* short_ring(const std::vector<Ring>& rings) {
  for (const Ring& ring : rings) {
    if (ring.size() < 3) return &ring;
  }
  return nullptr;
}

std::string point_text(const _point2d& p) {
  return "(" + format_number(p.x) + ", " + format_number(p.y) + ")";
}

}  // namespace

Validity check_validity(GeosContext& geos, const std::vector<Ring>& rings) {
  Validity validity;
  if (rings.empty()) {
    validity.state = Validity::State::invalid;
    validity.reason = "No rings";
    return validity;
  }
  if (const Ring* ring = short_ring(rings)) {
    validity.state = Validity::State::invalid;
    validity.reason = "Too few points in a ring";
    if (!ring->empty()) validity.where = ring->front();
    return validity;
  }
  const GeosContext::Geometry polygon = geos.polygon(rings);
  char* reason = nullptr;
  GEOSGeometry* location = nullptr;
  const char result = GEOSisValidDetail_r(geos.handle(), polygon.get(), 0, &reason, &location);
  // GEOS returns 1 for valid, 0 for invalid and 2 for an exception, which leaves no verdict to
  // report.
  if (result == 2) geos.fail("validity check");
  // The location is handed to an owning Geometry; the reason is copied and then freed by hand
  // through GEOS, which allocated it.
  const GeosContext::Geometry where = location ? geos.own(location, "location") : nullptr;
  if (reason != nullptr) {
    validity.reason = reason;
    GEOSFree_r(geos.handle(), reason);
  }
  validity.state = result == 1 ? Validity::State::valid : Validity::State::invalid;
  _point2d p{};
  if (where && GEOSGeomGetX_r(geos.handle(), where.get(), &p.x) == 1 &&
      GEOSGeomGetY_r(geos.handle(), where.get(), &p.y) == 1 && result == 0) {
    validity.where = p;
  }
  return validity;
}

namespace {

bool looks_like_degrees(const std::vector<Ring>& rings) {
  for (const Ring& ring : rings) {
    for (const _point2d& p : ring) {
      // Written as a negation so that NaN, which fails these comparisons, counts as out of range.
      if (!(p.x >= -180 && p.x <= 180 && p.y >= -90 && p.y <= 90)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<MeridianHint> meridian_hint(const std::vector<Ring>& rings) {
  if (!looks_like_degrees(rings)) return std::nullopt;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    const Ring& ring = rings[r];
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
      const _point2d& a = ring[i];
      // The remainder wraps the last point to the first, so the closing step is tested too. From
      // 179.9 to -179.9 is 359.8, over 180.
      const _point2d& b = ring[(i + 1) % n];
      if (std::abs(b.x - a.x) > 180) return MeridianHint{r, i, a, b};
    }
  }
  return std::nullopt;
}

std::string describe(const MeridianHint& hint) {
  return "ring " + std::to_string(hint.ring) + " steps " +
         format_number(std::abs(hint.b.x - hint.a.x)) + " in x from point " +
         std::to_string(hint.from) + " " + point_text(hint.a) + " to the next " +
         point_text(hint.b);
}

}  // namespace polytess::cli
