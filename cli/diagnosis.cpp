/*
 * Examines one polygon after its tesselation and records the findings and their timings in its
 * outcome. The constructor sets up a GEOS context only if checking is on; each examination then
 * rebuilds the rings from the flat arrays, checks them, and fills gaps only if the tesselation
 * succeeded and the polygon is valid.
 */
#include "cli/diagnosis.h"

#include <cmath>

#include "cli/batch.h"
#include "cli/stats.h"

namespace polytess::cli {

namespace {

std::vector<Ring> rings_of(const FlatPolygon& flat) {
  std::vector<Ring> rings;
  rings.reserve(flat.counts.size());
  std::size_t start = 0;
  for (const unsigned int count : flat.counts) {
    // Counts {4, 3} give the point ranges [0, 4) and [4, 7).
    rings.emplace_back(flat.points.begin() + static_cast<std::ptrdiff_t>(start),
                       flat.points.begin() + static_cast<std::ptrdiff_t>(start + count));
    start += count;
  }
  return rings;
}

template <class Work>
std::chrono::nanoseconds timed(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}

}  // namespace

Examiner::Examiner(const DiagnosisOptions& options) : options_(options) {
  if (options_.fill_gaps) options_.check = true;
  // `examine` dereferences the context, relying on it existing whenever `check` is set.
  if (options_.check) geos_.emplace();
}

void Examiner::examine(const FlatPolygon& flat, Outcome& outcome) {
  if (!options_.check) return;
  Diagnosis& d = outcome.diagnosis;
  const std::vector<Ring> rings = rings_of(flat);
  try {
    d.check_time = timed([&] {
      // Stored first, so the hint survives if the validity check throws; `check_time` then stays
      // unset.
      d.hint = meridian_hint(rings);
      d.validity = check_validity(*geos_, rings);
    });
    if (options_.fill_gaps && outcome.ok() && d.validity.state == Validity::State::valid) {
      // Beyond double's range every area GEOS and tess take is infinite or
      // NaN, so nothing could tell a gap from a cover.
      if (!std::isfinite(ring_area(rings[0]))) {
        d.error = "its area overflows double precision, so it is not filled";
        return;
      }
      d.fill_time =
          timed([&] { d.filling = fill_gaps(*geos_, rings, flat.points, outcome.triangles); });
    }
  } catch (const GeosError& e) {
    d.error = e.what();
  }
}

}  // namespace polytess::cli
