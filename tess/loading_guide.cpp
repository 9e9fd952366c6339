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
  std::sort(by_y_.begin(), by_y_.end(), [points](int32_t a, int32_t b) {
    const _point2d& pa = points[a];
    const _point2d& pb = points[b];
    return pa.y < pb.y || (pa.y == pb.y && pa.x < pb.x);
  });
  y_.resize(n);
  place_.resize(n);
  position_.resize(n);
  height_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const _point2d& p = points[by_y_[k]];
    y_[k] = p.y;
    place_[static_cast<size_t>(by_y_[k])] = static_cast<uint32_t>(k);
    // Finite coordinates: equal under == is equal in the order, so the
    // points of one height, and of one position, are runs.
    const bool same_height = k > 0 && p.y == y_[k - 1];
    height_[k] = same_height ? height_[k - 1] : static_cast<uint32_t>(k);
    const bool same_position = same_height && p.x == points[by_y_[k - 1]].x;
    position_[k] = same_position ? position_[k - 1] : static_cast<uint32_t>(k);
  }
  record_.assign(n, nullptr);
  joined_.assign(n, 0);
  last_at_.assign(n, nullptr);
  first_edge_.assign(n, nullptr);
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
  return place < 0 ? nullptr : record_[position_[static_cast<size_t>(place)]];
}

// With no record at the point's position, the last record listed at its
// height is the last vertex at that height in the list (a new record goes
// after every vertex no higher than it), and none up to it matches.
vertex_t* LoadingGuide::ListedVertexBefore(int index, double y) {
  if (lost_) return nullptr;
  if (record_[PositionOf(index)] == nullptr) {
    if (vertex_t* last = last_at_[HeightOf(index)]) return last;
  }
  return ListedVertexBelow(y);
}

vertex_t* LoadingGuide::ListedVertexOf(int index) {
  if (lost_) return nullptr;
  return record_[PositionOf(index)];
}

edge_t* LoadingGuide::ListedEdge(int lower) {
  if (edge_t* first = first_edge_[HeightOf(lower)]) return first;
  return last_edge_;
}

// An edge joins the records of two positions, so both were joined when it
// was listed.
bool LoadingGuide::MayBeJoined(int a, int b) {
  return joined_[PositionOf(a)] != 0 && joined_[PositionOf(b)] != 0;
}

void LoadingGuide::Unlinking(const vertex_t*, const vertex_t*) { lost_ = true; }

void LoadingGuide::Listed(vertex_t* v) {
  const size_t place = place_[static_cast<size_t>(v->index)];
  record_[position_[place]] = v;
  last_at_[height_[place]] = v;
  bits_[place / kWordBits] |= uint64_t{1} << (place % kWordBits);
  words_[place / kWordBits / kWordBits] |= uint64_t{1} << (place / kWordBits % kWordBits);
}

// NewE lists an edge in front of every edge that starts at its height.
void LoadingGuide::EdgeListed(edge_t* e) {
  last_edge_ = e;
  first_edge_[HeightOf(e->i0)] = e;
  joined_[PositionOf(e->i0)] = 1;
  joined_[PositionOf(e->i1)] = 1;
}

void LoadingGuide::EdgeUnlinking(const edge_t* e) {
  if (e == last_edge_) last_edge_ = nullptr;
  edge_t*& first = first_edge_[HeightOf(e->i0)];
  if (first != e) return;
  const bool next_at_height = e->next != nullptr && e->next->p0->y == e->p0->y;
  first = next_at_height ? e->next : nullptr;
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
