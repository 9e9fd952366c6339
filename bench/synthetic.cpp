#include "bench/synthetic.h"

#include <cmath>
#include <numbers>
#include <random>

namespace polytess::bench {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

Polygon single_ring(std::vector<_point2d> points) {
  Polygon polygon;
  polygon.counts.push_back(static_cast<unsigned int>(points.size()));
  polygon.points = std::move(points);
  return polygon;
}

// The convex case: every vertex on the unit circle.
Polygon regular_ngon(unsigned int n) {
  std::vector<_point2d> points;
  for (unsigned int i = 0; i < n; ++i) {
    points.push_back({std::cos(kTau * i / n), std::sin(kTau * i / n)});
  }
  return single_ring(std::move(points));
}

// Evenly spaced angles, radii drawn from [0.5, 1): star-shaped, so simple,
// with many reflex vertices. mt19937_64's output is fixed by the standard;
// the distributions are not, so the radius is made from the raw bits.
Polygon random_star(unsigned int n) {
  std::mt19937_64 random(20261222);
  std::vector<_point2d> points;
  for (unsigned int i = 0; i < n; ++i) {
    const double r = 0.5 + 0.5 * static_cast<double>(random() >> 11) * 0x1.0p-53;
    points.push_back({r * std::cos(kTau * i / n), r * std::sin(kTau * i / n)});
  }
  return single_ring(std::move(points));
}

// A spine of height 1 with n/4 teeth of width 1 and height 9, gaps of 1.
Polygon comb(unsigned int n) {
  const int teeth = std::max(1, static_cast<int>(n / 4));
  std::vector<_point2d> points{{0, 0}, {2.0 * teeth - 1, 0}};
  for (int i = teeth - 1; i >= 0; --i) {
    points.push_back({2.0 * i + 1, 10});
    points.push_back({2.0 * i, 10});
    if (i > 0) {
      points.push_back({2.0 * i, 1});
      points.push_back({2.0 * i - 1, 1});
    }
  }
  return single_ring(std::move(points));
}

// A band of half the pitch wound four times around the origin: out along
// the outer edge, back along the inner one.
Polygon spiral(unsigned int n) {
  constexpr double kTurns = 4;
  constexpr double kPitch = 1;
  const unsigned int side = std::max(2u, n / 2);
  std::vector<_point2d> points;
  const auto arm = [&](unsigned int i, double offset) {
    const double theta = kTau * (1 + kTurns * i / (side - 1));
    const double r = kPitch * theta / kTau + offset;
    points.push_back({r * std::cos(theta), r * std::sin(theta)});
  };
  for (unsigned int i = 0; i < side; ++i) arm(i, kPitch / 4);
  for (unsigned int i = side; i-- > 0;) arm(i, -kPitch / 4);
  return single_ring(std::move(points));
}

// A square of side 2k+1 with k*k unit holes, wound against the outer contour.
Polygon grid_of_holes(unsigned int n) {
  const int k = std::max(1, static_cast<int>(std::lround(std::sqrt((n - 4.0) / 4))));
  const double side = 2.0 * k + 1;
  Polygon polygon{{{0, 0}, {side, 0}, {side, side}, {0, side}}, {4}};
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) {
      const double x = 2.0 * i + 1;
      const double y = 2.0 * j + 1;
      polygon.points.insert(polygon.points.end(), {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}});
      polygon.counts.push_back(4);
    }
  }
  return polygon;
}

// A random star of 30,000 points.
Polygon star_30000() { return random_star(30000); }

// The unit square with its lower side cut into 29,997 equal pieces: 30,000
// points, all but three on one line.
Polygon straight_side_30000() {
  constexpr unsigned int kOnSide = 29998;
  std::vector<_point2d> points;
  for (unsigned int i = 0; i < kOnSide; ++i) points.push_back({static_cast<double>(i) / (kOnSide - 1), 0});
  points.push_back({1, 1});
  points.push_back({0, 1});
  return single_ring(std::move(points));
}

// A square of side 100 with a 100-by-100 grid of holes of side 0.1.
Polygon tiny_holes_10000() {
  constexpr int kSide = 100;
  constexpr double kHole = 0.1;
  Polygon polygon{{{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}}, {4}};
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const double x = i + 0.45;
      const double y = j + 0.45;
      polygon.points.insert(polygon.points.end(),
                            {{x, y}, {x, y + kHole}, {x + kHole, y + kHole}, {x + kHole, y}});
      polygon.counts.push_back(4);
    }
  }
  return polygon;
}

// 100,000 points in a row along the x axis: a ring of no area.
Polygon collinear_100000() {
  std::vector<_point2d> points;
  for (unsigned int i = 0; i < 100000; ++i) points.push_back({static_cast<double>(i), 0});
  return single_ring(std::move(points));
}

Polygon comb_100000() { return comb(100000); }

}  // namespace

const std::vector<Family>& families() {
  static const std::vector<Family> all{
      {"ngon", "regular n-gon on the unit circle", regular_ngon, true},
      {"star", "random star polygon, radii in [0.5, 1)", random_star, true},
      {"comb", "comb of n/4 teeth", comb},
      {"spiral", "band wound four times", spiral},
      {"holes", "square with a k-by-k grid of square holes", grid_of_holes},
  };
  return all;
}

std::vector<unsigned int> sweep_sizes(const Family& family) {
  if (family.small) return {4, 8, 17, 32, 64, 100, 149, 300, 1000, 3000, 10000, 30000, 100000};
  return {100, 300, 1000, 3000, 10000, 30000, 100000};
}

const std::vector<HardShape>& hard_shapes() {
  static const std::vector<HardShape> all{
      {"star-30000", "random star polygon of 30,000 points", star_30000},
      {"straight-side-30000", "unit square, one side densified to 30,000 points", straight_side_30000},
      {"tiny-holes-10000", "square with 10,000 tiny square holes", tiny_holes_10000},
      {"collinear-100000", "100,000 collinear points", collinear_100000},
      {"comb-100000", "comb of 100,000 points (25,000 teeth)", comb_100000},
  };
  return all;
}

}  // namespace polytess::bench
