/*
 * Measures polygons and triangles by area, and converts polygons to and from text. Rings lie back
 * to back in `points` and only `counts` tells where each ends, so the area and the writer advance
 * one pointer through the points as they go through the counts. The reader builds the same layout
 * ring by ring.
 */
#include "bench/polygon.h"

#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace polytess::bench {

namespace {

// Twice the signed area of one ring.
double ring_area2(const _point2d* ring, unsigned int count) {
  // j trails i and starts at the last point, which brings in the closing edge. The unit square
  // taken counter-clockwise gives 2.
  double sum = 0;
  for (unsigned int i = 0, j = count - 1; i < count; j = i++) {
    sum += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  }
  return sum;
}

// Appends one ring read from its JSON array.
void append_ring(Polygon& polygon, const nlohmann::json& ring) {
  for (const auto& point : ring) {
    polygon.points.push_back({point.at(0).get<double>(), point.at(1).get<double>()});
  }
  polygon.counts.push_back(static_cast<unsigned int>(ring.size()));
}

}  // namespace

double polygon_area(const Polygon& polygon) {
  double area = 0;
  const _point2d* ring = polygon.points.data();
  for (size_t r = 0; r < polygon.counts.size(); ++r) {
    const double a = std::abs(ring_area2(ring, polygon.counts[r])) / 2;
    // The sign comes from the ring's position, not its winding: a 3 by 3 square with one unit hole
    // gives 9 - 1 = 8.
    area += r == 0 ? a : -a;
    ring += polygon.counts[r];
  }
  return area;
}

double triangle_area(const _point2d& a, const _point2d& b, const _point2d& c) {
  return std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

double covered_area(const std::vector<TriangleXY>& triangles) {
  double sum = 0;
  // Overlaps count once per triangle.
  for (const auto& t : triangles) sum += triangle_area(t[0], t[1], t[2]);
  return sum;
}

std::optional<Polygon> read_polygon(std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines are skipped, but malformed JSON throws.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Polygon polygon;
    for (const auto& ring : nlohmann::json::parse(line)) append_ring(polygon, ring);
    return polygon;
  }
  return std::nullopt;
}

std::vector<Polygon> read_polygons(std::istream& in) {
  std::vector<Polygon> polygons;
  while (auto polygon = read_polygon(in)) polygons.push_back(std::move(*polygon));
  return polygons;
}

void write_polygon(std::ostream& out, const Polygon& polygon) {
  // 17 significant digits let a double read back exactly.
  out << std::setprecision(17) << '[';
  const _point2d* point = polygon.points.data();
  for (size_t r = 0; r < polygon.counts.size(); ++r) {
    out << (r ? ",[" : "[");
    for (unsigned int i = 0; i < polygon.counts[r]; ++i, ++point) {
      out << (i ? ",[" : "[") << point->x << ',' << point->y << ']';
    }
    out << ']';
  }
  out << "]\n";
}

}  // namespace polytess::bench
