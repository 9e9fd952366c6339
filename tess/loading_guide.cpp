#include "tess/loading_guide.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace {

constexpr size_t kWordBits = 64;

uint64_t bits_below(size_t bit) { return bit == 0 ? 0 : ~uint64_t{0} >> (kWordBits - bit); }

int64_t highest_bit(size_t word, uint64_t bits) {
  return static_cast<int64_t>(word * kWordBits + (kWordBits - 1) -
                              static_cast<size_t>(std::countl_zero(bits)));
}

}  // namespace

bool LoadingGuide::Build(const _point2d* points, int count) {
  const size_t n = static_cast<size_t>(count);
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
  }
  by_y_.resize(n);
  std::iota(by_y_.begin(), by_y_.end(), 0);
  std::sort(by_y_.begin(), by_y_.end(),
            [points](int32_t a, int32_t b) { return points[a].y < points[b].y; });
  y_.resize(n);
  place_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    y_[k] = points[by_y_[k]].y;
    place_[static_cast<size_t>(by_y_[k])] = static_cast<uint32_t>(k);
  }
  record_.assign(n, nullptr);
  bits_.assign((n + kWordBits - 1) / kWordBits, 0);
  words_.assign((bits_.size() + kWordBits - 1) / kWordBits, 0);
  last_edge_ = nullptr;
  lost_ = false;
  return true;
}

vertex_t* LoadingGuide::ListedVertexBelow(double y) {
  if (lost_) return nullptr;
  // Every place before the first point at or above y holds a point below y.
  const size_t end = static_cast<size_t>(std::lower_bound(y_.begin(), y_.end(), y) - y_.begin());
  const int64_t place = SetBelow(end);
  return place < 0 ? nullptr : record_[static_cast<size_t>(place)];
}

vertex_t* LoadingGuide::ListedVertexOf(int index) {
  if (lost_) return nullptr;
  return record_[place_[static_cast<size_t>(index)]];
}

void LoadingGuide::Unlinking(const vertex_t*, const vertex_t*) { lost_ = true; }

void LoadingGuide::Listed(vertex_t* v) {
  const size_t place = place_[static_cast<size_t>(v->index)];
  record_[place] = v;
  bits_[place / kWordBits] |= uint64_t{1} << (place % kWordBits);
  words_[place / kWordBits / kWordBits] |= uint64_t{1} << (place / kWordBits % kWordBits);
}

void LoadingGuide::EdgeUnlinking(const edge_t* e) {
  if (e == last_edge_) last_edge_ = nullptr;
}

int64_t LoadingGuide::SetBelow(size_t end) const {
  const size_t word = end / kWordBits;
  if (word < bits_.size()) {
    const uint64_t here = bits_[word] & bits_below(end % kWordBits);
    if (here != 0) return highest_bit(word, here);
  }
  // The words before `word` that hold a set bit, highest first.
  size_t group = word / kWordBits;
  uint64_t groups = group < words_.size() ? words_[group] & bits_below(word % kWordBits) : 0;
  while (true) {
    if (groups != 0) {
      const auto w = static_cast<size_t>(highest_bit(group, groups));
      return highest_bit(w, bits_[w]);
    }
    if (group == 0) return -1;
    --group;
    groups = words_[group];
  }
}
