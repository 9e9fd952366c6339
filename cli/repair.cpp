/*
 * Replaces an invalid polygon by the polygons GEOS makes of it, and hands notes about repairs from
 * one thread to another. make_valid() checks validity, turns away rings GEOS should not be given,
 * runs the repair, gathers its polygons through collect_polygons() and builds one Polygon from
 * each. Where a step cannot go on, the input comes back as the single part with an empty note.
 * RepairLog is separate: a mutex guards its map, and a note is handed out once.
 */
#include "cli/repair.h"

#include <cmath>

#include "cli/stats.h"
#include "cli/validity.h"
#include "cli/writers.h"

namespace polytess::cli {

namespace {

// The polygons in `g`, however deeply collected; lines and points are skipped.
void collect_polygons(GeosContext& geos, const GEOSGeometry* g,
                      std::vector<std::vector<Ring>>& out) {
  const int type = GEOSGeomTypeId_r(geos.handle(), g);
  if (type == GEOS_POLYGON) {
    // Empty polygons are skipped here, so an empty `out` tells the caller that the repair left no
    // area.
    if (GEOSisEmpty_r(geos.handle(), g) == 0) out.push_back(geos.rings_of(g));
    return;
  }
  if (type != GEOS_MULTIPOLYGON && type != GEOS_GEOMETRYCOLLECTION) return;
  const int n = GEOSGetNumGeometries_r(geos.handle(), g);
  for (int k = 0; k < n; ++k) {
    // The part still belongs to `g`: it is not freed here and must not be used after `g` is
    // destroyed.
    const GEOSGeometry* part = GEOSGetGeometryN_r(geos.handle(), g, k);
    if (part == nullptr) geos.fail("part of the repair");
    collect_polygons(geos, part, out);
  }
}

// Whether every ring's area stays within double's range. Beyond it GEOS's
// own arithmetic overflows: its repairs drop parts or never end.
bool areas_in_range(const std::vector<Ring>& rings) {
  for (const Ring& ring : rings) {
    // The test refuses NaN as well as infinity.
    if (!std::isfinite(ring_area(ring))) return false;
  }
  return true;
}

std::string what_was_wrong(const Validity& validity) {
  std::string text = validity.reason;
  if (validity.where) {
    text +=
        " at (" + format_number(validity.where->x) + ", " + format_number(validity.where->y) + ")";
  }
  return text;
}

void warn(std::vector<Diagnostic>& notes, const Polygon& polygon, const std::string& what) {
  notes.push_back({Diagnostic::Level::warning,
                   polygon.source + ": " + polygon.place + ": --make-valid: " + what});
}

}  // namespace

Repair make_valid(GeosContext& geos, Polygon polygon, std::vector<Diagnostic>& notes) {
  std::vector<std::vector<Ring>> parts;
  std::string wrong;
  try {
    const Validity validity = check_validity(geos, polygon.rings);
    // Only a definite invalid verdict leads to a repair; any other state passes the polygon on
    // without a warning.
    if (validity.state != Validity::State::invalid) return {{std::move(polygon)}, ""};
    wrong = what_was_wrong(validity);
    for (const Ring& ring : polygon.rings) {
      if (ring.size() < 3) {
        warn(notes, polygon, "cannot repair a ring of fewer than three points; tesselated as read");
        return {{std::move(polygon)}, ""};
      }
    }
    if (!areas_in_range(polygon.rings)) {
      warn(notes, polygon,
           "its area overflows double precision, so it is not repaired; tesselated as read");
      return {{std::move(polygon)}, ""};
    }
    const GeosContext::Geometry input = geos.polygon(polygon.rings);
    const GeosContext::Geometry repaired =
        geos.own(GEOSMakeValid_r(geos.handle(), input.get()), "make-valid");
    collect_polygons(geos, repaired.get(), parts);
  } catch (const GeosError& e) {
    // The polygon is moved from only in return statements, so it is still whole here, and warn()
    // must read its source and place before the move below.
    warn(notes, polygon, std::string(e.what()) + "; tesselated as read");
    return {{std::move(polygon)}, ""};
  }
  if (parts.empty()) {
    warn(notes, polygon, "the repair of (" + wrong + ") leaves no area; tesselated as read");
    return {{std::move(polygon)}, ""};
  }
  Repair out;
  out.parts.reserve(parts.size());
  out.note = "was invalid (" + wrong + "), repaired into " + std::to_string(parts.size()) +
             (parts.size() == 1 ? " polygon" : " polygons");
  for (std::size_t k = 0; k < parts.size(); ++k) {
    Polygon part{polygon.source, polygon.id, polygon.place, std::move(parts[k])};
    // A lone part keeps the id and place as read. With two parts, id 7 becomes 7#1 and 7#2,
    // counted from 1 though k starts at 0.
    if (parts.size() > 1) {
      part.id += "#" + std::to_string(k + 1);
      part.place += ", part " + std::to_string(k + 1) + " of its repair";
    }
    out.parts.push_back(std::move(part));
  }
  return out;
}

void RepairLog::note(std::size_t index, std::string text) {
  std::lock_guard lock(mutex_);
  // A second note for the same index replaces the first.
  notes_[index] = std::move(text);
}

std::string RepairLog::take(std::size_t index) {
  std::lock_guard lock(mutex_);
  const auto at = notes_.find(index);
  if (at == notes_.end()) return "";
  // The text is moved out before the erase, which would destroy it; erasing keeps the map down to
  // notes not yet taken.
  std::string text = std::move(at->second);
  notes_.erase(at);
  return text;
}

}  // namespace polytess::cli
