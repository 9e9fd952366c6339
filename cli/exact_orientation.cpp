#include "cli/exact_orientation.h"

#include <array>
#include <cmath>

namespace polytess::cli {

namespace {

// Error-free transformations: the rounded result and its exact error.
struct Pair {
  double value;
  double error;
};

Pair two_sum(double a, double b) {
  const double s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  return {s, (a - av) + (b - bv)};
}

Pair two_product(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

// An exact sum of doubles kept as non-overlapping parts, smallest first;
// its sign is the sign of its largest non-zero part.
class Expansion {
 public:
  void add(double b) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      const Pair s = two_sum(b, parts_[i]);
      b = s.value;
      if (s.error != 0) parts_[kept++] = s.error;
    }
    parts_[kept++] = b;
    size_ = kept;
  }

  int sign() const {
    for (std::size_t i = size_; i-- > 0;) {
      if (parts_[i] > 0) return 1;
      if (parts_[i] < 0) return -1;
    }
    return 0;
  }

 private:
  std::array<double, 40> parts_{};
  std::size_t size_ = 0;
};

// Products stay exact only while neither they nor their errors overflow or
// fall below the normal range.
bool in_safe_range(double v) {
  constexpr double high = 0x1p+500, low = 0x1p-450;
  const double m = std::abs(v);
  return m == 0 || (m < high && m > low);
}

}  // namespace

std::optional<int> exact_orientation(const _point2d& a, const _point2d& b, const _point2d& c) {
  for (const double v : {a.x, a.y, b.x, b.y, c.x, c.y}) {
    if (!in_safe_range(v)) return std::nullopt;
  }
  // (b - a) and (c - a) as exact two-part sums, then the four cross products
  // of the parts, each as an exact two-part product.
  const Pair bx = two_sum(b.x, -a.x), by = two_sum(b.y, -a.y);
  const Pair cx = two_sum(c.x, -a.x), cy = two_sum(c.y, -a.y);
  const double u[2] = {bx.value, bx.error}, v[2] = {cy.value, cy.error};
  const double s[2] = {cx.value, cx.error}, t[2] = {by.value, by.error};
  Expansion sum;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (const double x : {u[i], v[j], s[i], t[j]}) {
        if (!in_safe_range(x)) return std::nullopt;
      }
      const Pair p = two_product(u[i], v[j]);
      const Pair q = two_product(s[i], t[j]);
      sum.add(p.value);
      sum.add(p.error);
      sum.add(-q.value);
      sum.add(-q.error);
    }
  }
  return sum.sign();
}

}  // namespace polytess::cli
