// What tess finds out about each polygon beside its tesselation, on the
// worker that tesselated it: whether GEOS takes it for valid, the meridian
// hint, and with --fill-gaps the triangles added where the module left gaps.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/fill_gaps.h"
#include "cli/validity.h"

namespace polytess::cli {

struct FlatPolygon;
struct Outcome;

struct DiagnosisOptions {
  bool check = false;      // the validity check and the hint
  bool fill_gaps = false;  // fill valid polygons' gaps (implies the check)
};

struct Diagnosis {
  Validity validity;
  std::optional<MeridianHint> hint;
  std::optional<Filling> filling;  // present once a valid polygon has been filled
  std::string error;     // why the check or filling could not be done; the module's result stands
  std::string repaired;  // what --make-valid found wrong and made of it, else empty
  std::chrono::nanoseconds check_time{0};
  std::chrono::nanoseconds fill_time{0};
};

// A worker's GEOS context and what it is asked to find.
class Examiner {
 public:
  explicit Examiner(const DiagnosisOptions& options);

  // Fills `outcome.diagnosis` for the polygon just tesselated; never throws
  // for a GEOS failure, which lands in `diagnosis.error`.
  void examine(const FlatPolygon& flat, Outcome& outcome);

 private:
  DiagnosisOptions options_;
  std::optional<GeosContext> geos_;
};

}  // namespace polytess::cli
