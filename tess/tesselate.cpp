// Tesselate: argument checks, the pool, the quadrilateral shortcut and the
// general path (loading, winding, the pass, the fan fallback).
#include <algorithm>
#include <cstdint>
#include <new>

#include "geom/predicates.h"
#include "shell/globals.h"
#include "tess/indexed_pass.h"
#include "tess/small_pass.h"
#include "tess/ttri.h"

int TTRI::Tesselate(const _point2d* in_points, const unsigned int* counts, unsigned int holes,
                    unsigned int* out_count, k5_TRIANGLE** out_tris) {
  // Null outputs would be written through; they are refused like null inputs.
  if (in_points == nullptr || counts == nullptr || out_count == nullptr || out_tris == nullptr) {
    return K5_INVALID_ARGUMENT;
  }
  points = in_points;
  tri_count = 0;
  tri_list = nullptr;
  edge_list = nullptr;
  vert_list = nullptr;

  // Before MSG_INIT there is no host to ask for a pool.
  if (pool != nullptr) {
    pool->Reset();
  } else if (api != nullptr) {
    pool = api->CreatePool(65535);
  }
  if (pool == nullptr) return K5_OUT_OF_MEMORY;

  // A single quadrilateral is split at once; its coordinates are not read.
  if (holes == 0 && counts[0] == 4) {
    if (_NewT(0, 1, 2) == nullptr) return K5_OUT_OF_MEMORY;
    if (_NewT(0, 2, 3) == nullptr) return K5_OUT_OF_MEMORY;
    *out_count = static_cast<unsigned int>(tri_count);
    *out_tris = tri_list;
    return K5_OK;
  }
  return TesselateGeneral(counts, holes, out_count, out_tris);
}

// Every contour side is loaded as a border edge, so a side two contours
// share cancels. A length below 2 still closes a one-point ring and moves
// the next contour's start on by one.
bool TTRI::LoadContours(const unsigned int* counts, unsigned int holes) {
  int start = 0;
  for (uint64_t c = 0; c <= holes; ++c) {
    const int n = static_cast<int>(counts[c]);
    int last = start;
    if (n >= 2) {
      for (int k = 0; k <= n - 2; ++k) {
        if (NewE(start + k, start + k + 1, 1) == nullptr) return false;
      }
      last = start + n - 1;
    }
    if (NewE(last, start, 1) == nullptr) return false;
    start = last + 1;
  }
  return true;
}

int64_t TTRI::PointsLoaded(const unsigned int* counts, unsigned int holes) {
  int64_t count = 0;
  for (uint64_t c = 0; c <= holes; ++c) {
    const int n = static_cast<int>(counts[c]);
    count += n >= 2 ? n : 1;
  }
  return count;
}

// While nothing is unlinked, as during loading, each listed index and
// position stays listed once (NewP merges them), so NewP may take the
// record listed for an index instead of walking to it. The loading guides
// answer the same where they run: the small one after NewP's inline
// answer, which spares its call on a contour's every side, the indexed
// one alone; the forced literal pass loads as it is.
bool TTRI::ListByIndexWhileLoading(int64_t count) {
  const bool small_guide = small_ && guide_ == small_->LoadingGuide();
  if ((guide_ != nullptr && !small_guide) || pass_choice_ == PassChoice::literal ||
      (!small_guide && count >= IndexedPass::kGuidedLoadingFrom)) {
    return false;
  }
  if (!ClearListedByIndex(static_cast<size_t>(count))) return false;
  by_index_ = ByIndex::loading;
  return true;
}

bool TTRI::ClearListedByIndex(size_t count) {
  if (listed_by_index_.size() < count) {
    try {
      listed_by_index_.resize(count);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  std::fill_n(listed_by_index_.data(), count, nullptr);
  by_index_count_ = static_cast<uint32_t>(count);
  return true;
}

// The pairs' bits are kept for one call only.
int TTRI::TesselateGeneral(const unsigned int* counts, unsigned int holes, unsigned int* out_count,
                           k5_TRIANGLE** out_tris) {
  const int code = TesselateLoading(counts, holes, out_count, out_tris);
  joined_known_ = false;
  joining_unique_ = false;
  return code;
}

bool TTRI::MakeJoiningSlots() {
  constexpr size_t kSlots = size_t{kJoinedBelow} * kJoinedBelow;
  if (joining_.size() == kSlots) return true;
  try {
    joining_.resize(kSlots);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Loading a small polygon by index notes the pairs its edges join as they
// are listed, so that the sweep starts with them.
bool TTRI::NoteJoinedWhileLoading(int64_t count) {
  if (!loaded_by_index_ || count > kJoinedBelow) return false;
  joined_rows_ = static_cast<uint32_t>(count);
  std::fill_n(joined_, joined_rows_, uint64_t{0});
  // Only the small pass on the lists asks the slots.
  joining_unique_ = count < SmallPass::kMirroredFrom && MakeJoiningSlots();
  return true;
}

int TTRI::TesselateLoading(const unsigned int* counts, unsigned int holes, unsigned int* out_count,
                           k5_TRIANGLE** out_tris) {
  guide_ = GuideForLoading(counts, holes);
  const int64_t count = PointsLoaded(counts, holes);
  loaded_by_index_ = ListByIndexWhileLoading(count);
  joined_known_ = NoteJoinedWhileLoading(count);
  const bool loaded = LoadContours(counts, holes);
  guide_ = nullptr;
  by_index_ = ByIndex::off;
  if (!loaded) return K5_OUT_OF_MEMORY;

  const int outer = static_cast<int>(counts[0]);
  winding = orientation(outer, points);

  const int code = _Triangulate(out_count);
  if (code < 0) return code;
  if (*out_count != 0) {
    *out_tris = tri_list;
    return K5_OK;
  }

  // The pass made nothing: cover the outer contour with a fan from its first point.
  for (int64_t i = 0; i + 3 <= outer; ++i) {
    if (_NewT(0, static_cast<int>(i + 1), static_cast<int>(i + 2)) == nullptr) return K5_OUT_OF_MEMORY;
  }
  *out_count = static_cast<unsigned int>(tri_count);
  *out_tris = tri_list;
  return K5_OK;
}
