#include "cli/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

namespace polytess::cli {

double ring_area(const Ring& ring) {
  double twice = 0;
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    const _point2d& p = ring[i];
    const _point2d& q = ring[(i + 1) % n];
    twice += p.x * q.y - q.x * p.y;
  }
  return twice / 2;
}

double polygon_area(const Polygon& polygon) {
  double area = 0;
  for (std::size_t r = 0; r < polygon.rings.size(); ++r) {
    const double ring = std::abs(ring_area(polygon.rings[r]));
    area += r == 0 ? ring : -ring;
  }
  return area;
}

double covered_area(const FlatPolygon& flat, const std::vector<host::Triangle>& triangles) {
  double area = 0;
  for (const host::Triangle& t : triangles) {
    const _point2d& a = flat.points[static_cast<std::size_t>(t.a)];
    const _point2d& b = flat.points[static_cast<std::size_t>(t.b)];
    const _point2d& c = flat.points[static_cast<std::size_t>(t.c)];
    area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  return area;
}

double relative_deviation(double covered, double area) {
  if (area == 0) return covered == 0 ? 0 : std::numeric_limits<double>::infinity();
  return (covered - area) / std::abs(area);
}

namespace {

struct Row {
  std::size_t points = 0;
  std::size_t holes = 0;
  std::size_t triangles = 0;
  double area = 0;
  double covered = 0;
  double milliseconds = 0;
};

std::string format(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

std::string name_of(const Polygon& polygon) {
  const std::string layer = polygon.layer.empty() ? "" : ", " + polygon.layer;
  return polygon.source + layer + ": " + polygon.id;
}

std::string row_line(int name_width, const std::string& name, const Row& row,
                     const std::string& result) {
  return format("%-*s %8zu %6zu %9zu %12s %10.3f\n", name_width, name.c_str(), row.points,
                row.holes, row.triangles, result.c_str(), row.milliseconds);
}

// Wide enough for the longest name, within reason.
int name_width(const std::vector<Polygon>& polygons) {
  std::size_t width = 24;
  for (const Polygon& p : polygons) width = std::max(width, name_of(p).size());
  return static_cast<int>(std::min<std::size_t>(width, 60));
}

std::string deviation_text(double deviation) { return format("%+.2e", deviation); }

// What the summary says about a polygon, or empty when nothing is wrong.
std::string complaint(const Outcome& outcome, double deviation) {
  if (!outcome.done) return "not tesselated (stopped by --strict)";
  if (outcome.code != K5_OK)
    return "the module returned error code " + std::to_string(outcome.code);
  if (!outcome.fault.empty()) return "unusable answer: " + outcome.fault;
  if (!(std::abs(deviation) <= coverage_tolerance)) {
    return format("triangles cover %.4g%% %s than its area", std::abs(deviation) * 100,
                  deviation < 0 ? "less" : "more");
  }
  return "";
}

}  // namespace

void write_stats(std::ostream& out, const std::vector<Polygon>& polygons,
                 const std::vector<FlatPolygon>& flats, const std::vector<Outcome>& outcomes,
                 std::chrono::nanoseconds elapsed) {
  const int width = name_width(polygons);
  out << format("%-*s %8s %6s %9s %12s %10s\n", width, "polygon", "points", "holes", "triangles",
                "area dev", "time ms");
  Row total;
  std::vector<std::string> complaints;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    Row row;
    row.points = flats[i].points.size();
    row.holes = flats[i].counts.empty() ? 0 : flats[i].counts.size() - 1;
    row.triangles = outcome.triangles.size();
    row.area = polygon_area(polygons[i]);
    row.covered = covered_area(flats[i], outcome.triangles);
    row.milliseconds = std::chrono::duration<double, std::milli>(outcome.wall).count();
    const double deviation = relative_deviation(row.covered, row.area);
    const std::string problem = complaint(outcome, deviation);
    out << row_line(width, name_of(polygons[i]), row,
                    outcome.ok()   ? deviation_text(deviation)
                    : outcome.done ? "failed"
                                   : "-");
    if (!problem.empty()) complaints.push_back(name_of(polygons[i]) + ": " + problem);
    total.points += row.points;
    total.holes += row.holes;
    total.triangles += row.triangles;
    total.area += row.area;
    total.covered += row.covered;
    total.milliseconds += row.milliseconds;
  }
  out << row_line(width, "total (" + std::to_string(polygons.size()) + " polygons)", total,
                  deviation_text(relative_deviation(total.covered, total.area)));
  out << format("elapsed %.3f ms; tesselation time summed over workers %.3f ms\n",
                std::chrono::duration<double, std::milli>(elapsed).count(), total.milliseconds);
  if (complaints.empty()) {
    out << "every polygon is covered by its triangles\n";
    return;
  }
  out << complaints.size() << " polygon(s) not covered by their triangles:\n";
  for (const std::string& line : complaints) out << "  " << line << "\n";
}

}  // namespace polytess::cli
