/*
 * Measures the area of each polygon from its rings and again from its triangles, and prints how
 * far the two differ, one table row per polygon. write_stats fills a Row from the polygon, flat
 * form and outcome at one index, prints it at once and hands it to a Summary. The Summary sums
 * rows by validity and gathers lines of findings, so its write must follow the last add.
 */
#include "cli/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

#include "cli/writers.h"

namespace polytess::cli {

double ring_area(const Ring& ring) {
  if (ring.empty()) return 0;
  const _point2d& o = ring.front();
  double twice = 0;
  // Splits the ring into a fan of triangles around the first point. The two edges that touch that
  // point add nothing, so the loop runs from 1 to n - 2, and fewer than three points give 0. The
  // square (0,0), (1,0), (1,1), (0,1) adds 1 and 1, so twice is 2 and the area 1.
  for (std::size_t i = 1, n = ring.size(); i + 1 < n; ++i) {
    const double px = ring[i].x - o.x, py = ring[i].y - o.y;
    const double qx = ring[i + 1].x - o.x, qy = ring[i + 1].y - o.y;
    twice += px * qy - qx * py;
  }
  return twice / 2;
}

// The direction a ring runs in does not matter, only that the outer one comes first: an outer ring
// of 100 with a hole of 4 gives 96.
double polygon_area(const Polygon& polygon) {
  double area = 0;
  for (std::size_t r = 0; r < polygon.rings.size(); ++r) {
    const double ring = std::abs(ring_area(polygon.rings[r]));
    area += r == 0 ? ring : -ring;
  }
  return area;
}

namespace {

double triangle_area(const _point2d& a, const _point2d& b, const _point2d& c) {
  return std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

}  // namespace

// Looks corners up in the flat points alone, so triangles of a filling need added_area instead.
// Ground covered twice counts twice.
double covered_area(const FlatPolygon& flat, const std::vector<host::Triangle>& triangles) {
  double area = 0;
  for (const host::Triangle& t : triangles) {
    area += triangle_area(flat.points[static_cast<std::size_t>(t.a)],
                          flat.points[static_cast<std::size_t>(t.b)],
                          flat.points[static_cast<std::size_t>(t.c)]);
  }
  return area;
}

double added_area(const FlatPolygon& flat, const Filling& filling) {
  // A filling's triangles number the input points first and its own points after them: with 10
  // input points, index 12 is filling.points[2].
  const auto at = [&](int32_t i) -> const _point2d& {
    const std::size_t k = static_cast<std::size_t>(i);
    return k < flat.points.size() ? flat.points[k] : filling.points[k - flat.points.size()];
  };
  double area = 0;
  for (const host::Triangle& t : filling.triangles)
    area += triangle_area(at(t.a), at(t.b), at(t.c));
  return area;
}

// Dividing by the magnitude keeps the sign telling: covered 99 of area 100 gives -0.01, too
// little. An infinite area ends as NaN as well, since infinity over infinity has no value.
double relative_deviation(double covered, double area) {
  if (area == 0) return std::numeric_limits<double>::quiet_NaN();
  return (covered - area) / std::abs(area);
}

namespace {

// One polygon's figures, or the sum over several. Since areas are summed before the deviation is
// taken, a gap in one polygon can cancel an overlap in another in the totals.
struct Row {
  std::size_t polygons = 0;
  std::size_t points = 0;
  std::size_t holes = 0;
  std::size_t triangles = 0;
  std::size_t added = 0;
  double area = 0;
  double covered = 0;  // by the module's triangles
  double filled = 0;   // by those and the added ones
  double milliseconds = 0;

  // A new field has to be summed here too, or it stays 0 in the totals.
  void add(const Row& r) {
    polygons += r.polygons;
    points += r.points;
    holes += r.holes;
    triangles += r.triangles;
    added += r.added;
    area += r.area;
    covered += r.covered;
    filled += r.filled;
    milliseconds += r.milliseconds;
  }
};

// The values go through C varargs, so strings are passed as c_str() and sizes need %zu. Text
// beyond 511 characters is cut.
std::string format(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

std::string name_of(const Polygon& polygon) {
  const std::string layer = polygon.layer.empty() ? "" : ", " + polygon.layer;
  return polygon.source + layer + ": " + polygon.id;
}

std::string deviation_text(double deviation) {
  return std::isnan(deviation) ? "undefined" : format("%+.2e", deviation);
}

// The widths here must match those of the header in write_stats. `result` comes as text because
// the column can also hold "failed" or "-". The newline is added outside format, so a row cut
// there still ends its line.
std::string row_line(int name_width, const std::string& name, const Row& row,
                     const std::string& result, const std::string& check, bool filled) {
  std::string line =
      format("%-*s %8zu %6zu %9zu %12s %10.3f %8s", name_width, name.c_str(), row.points, row.holes,
             row.triangles, result.c_str(), row.milliseconds, check.c_str());
  if (filled) {
    line += format(" %7zu %12s", row.added,
                   deviation_text(relative_deviation(row.filled, row.area)).c_str());
  }
  return line + "\n";
}

// Wide enough for the longest name, within reason.
int name_width(const std::vector<Polygon>& polygons) {
  std::size_t width = 24;
  for (const Polygon& p : polygons) width = std::max(width, name_of(p).size());
  return static_cast<int>(std::min<std::size_t>(width, 60));
}

std::string point_text(const _point2d& p) {
  return "(" + format_number(p.x) + ", " + format_number(p.y) + ")";
}

// The check's verdict in a word, for the per-polygon column.
std::string check_text(const Diagnosis& d) {
  // An error hides the verdict, even when the check has set a state.
  if (!d.error.empty()) return "error";
  switch (d.validity.state) {
    case Validity::State::valid:
      return d.hint ? "hint" : "valid";
    case Validity::State::invalid:
      return "INVALID";
    case Validity::State::unchecked:
      break;
  }
  return "-";
}

// The polygons of one kind of finding, named at the end.
struct Findings {
  std::string heading;
  std::vector<std::string> lines;

  void write(std::ostream& out) const {
    if (lines.empty()) return;
    out << lines.size() << " polygon(s) " << heading << ":\n";
    for (const std::string& line : lines) out << "  " << line << "\n";
  }
};

// How far a polygon's cover is off, in the summary's words.
enum class Cover { good, failed, undefined, under, over };

// A failed outcome is sorted out first, before its triangles are measured against the area. With
// area 0 the deviation is NaN, which is good only when nothing is covered either. Area 100 with
// 99.99 covered deviates by -1e-4, past the tolerance of 1e-6, and is under.
Cover cover_of(const Outcome& outcome, double covered, double area) {
  if (!outcome.ok()) return Cover::failed;
  const double deviation = relative_deviation(covered, area);
  if (std::isnan(deviation)) return covered == 0 ? Cover::good : Cover::undefined;
  if (std::abs(deviation) <= coverage_tolerance) return Cover::good;
  return deviation < 0 ? Cover::under : Cover::over;
}

std::string failure_text(const Outcome& outcome) {
  // The order matters: a polygon that was not run has no result code to report, and the fault is
  // used only when the module itself returned K5_OK.
  if (!outcome.done) return "not tesselated (stopped by --strict)";
  if (outcome.code != K5_OK)
    return "the module returned error code " + host::describe_result(outcome.code);
  return "unusable answer: " + outcome.fault;
}

std::string cover_text(Cover cover, double covered, double area) {
  if (cover == Cover::undefined && !std::isfinite(area))
    return "its area overflows double precision, so the deviation is undefined";
  if (cover == Cover::undefined) {
    return format("its area is %.6g, so the deviation is undefined; triangles cover %.6g", area,
                  covered);
  }
  const double deviation = relative_deviation(covered, area);
  return format("triangles cover %.4g%% %s than its area", std::abs(deviation) * 100,
                cover == Cover::under ? "less" : "more");
}

class Summary {
 public:
  explicit Summary(bool filled) : filled_(filled) {}

  // Notes what the polygon's row and diagnosis say.
  void add(const Polygon& polygon, const Outcome& outcome, const Row& row) {
    const std::string name = name_of(polygon);
    // Picks one of the three rows by reference; a polygon lands in exactly one, which lets write
    // add them up to the total.
    const Diagnosis& d = outcome.diagnosis;
    (d.validity.state == Validity::State::valid     ? valid_
     : d.validity.state == Validity::State::invalid ? invalid_
                                                    : unchecked_)
        .add(row);
    if (d.validity.state == Validity::State::invalid) {
      std::string line = name + ": " + d.validity.reason;
      if (d.validity.where) line += " at " + point_text(*d.validity.where);
      invalid_list_.lines.push_back(line);
    }
    if (d.hint) hints_.lines.push_back(name + ": " + describe(*d.hint));
    if (!d.repaired.empty()) repaired_.lines.push_back(name + ": " + d.repaired);
    if (!d.error.empty()) errors_.lines.push_back(name + ": " + d.error);
    // The share is left out when the area is 0 or so small that the division gives infinity; an
    // excess of 0.5 on an area of 10 prints "0.5 (0.05 of its area)".
    if (d.filling && d.filling->excess > 0) {
      const double share = d.filling->excess / std::abs(row.area);
      outside_.lines.push_back(name + format(": %.6g", d.filling->excess) +
                               (std::isfinite(share) ? format(" (%.3g of its area)", share) : ""));
    }
    // With filling on, the filled cover is judged, so a gap that was closed is not listed,
    // although the "area dev" column still shows it.
    const double covered = filled_ ? row.filled : row.covered;
    const Cover cover = cover_of(outcome, covered, row.area);
    if (cover == Cover::good) return;
    ++counts_[static_cast<int>(cover)];
    cover_.push_back(
        name + ": " +
        (cover == Cover::failed ? failure_text(outcome) : cover_text(cover, covered, row.area)));
  }

  void write(std::ostream& out, int width, std::chrono::nanoseconds elapsed,
             std::chrono::nanoseconds check, std::chrono::nanoseconds fill) const {
    Row total = valid_;
    total.add(invalid_);
    total.add(unchecked_);
    const auto line = [&](const std::string& name, const Row& row) {
      out << row_line(width, name, row, deviation_text(relative_deviation(row.covered, row.area)),
                      "", filled_);
    };
    line("total (" + std::to_string(total.polygons) + " polygons)", total);
    // Without any check the breakdown would only repeat the total, so it is left out.
    if (total.polygons != unchecked_.polygons) {
      line("  valid (" + std::to_string(valid_.polygons) + ")", valid_);
      if (invalid_.polygons > 0)
        line("  invalid (" + std::to_string(invalid_.polygons) + ")", invalid_);
      if (unchecked_.polygons > 0)
        line("  not checked (" + std::to_string(unchecked_.polygons) + ")", unchecked_);
    }
    const auto ms = [](std::chrono::nanoseconds t) {
      return std::chrono::duration<double, std::milli>(t).count();
    };
    // The worker time is a sum and can exceed the elapsed time: four workers busy for 100 ms each
    // give 400 ms.
    out << format("elapsed %.3f ms; tesselation time summed over workers %.3f ms", ms(elapsed),
                  total.milliseconds);
    if (total.polygons != unchecked_.polygons) out << format("; check %.3f ms", ms(check));
    if (filled_) out << format("; filling %.3f ms", ms(fill));
    out << "\n";
    invalid_list_.write(out);
    hints_.write(out);
    repaired_.write(out);
    errors_.write(out);
    outside_.write(out);
    write_cover(out);
  }

 private:
  void write_cover(std::ostream& out) const {
    if (cover_.empty()) {
      out << "every polygon is covered by its triangles\n";
      return;
    }
    out << cover_.size() << " polygon(s) not covered by their triangles"
        << (filled_ ? " even after filling" : "") << " (";
    // Indexed by Cover, as counts_ is, so the order must follow the enum. Slot 0 is good, which
    // add never counts or lists.
    const char* kinds[] = {"", "without a usable tesselation", "with an undefined deviation",
                           "under-covered", "over-covered"};
    bool first = true;
    for (int k = 1; k < 5; ++k) {
      if (counts_[k] == 0) continue;
      out << (first ? "" : ", ") << counts_[k] << " " << kinds[k];
      first = false;
    }
    out << "):\n";
    for (const std::string& line : cover_) out << "  " << line << "\n";
  }

  bool filled_;
  Row valid_, invalid_, unchecked_;
  Findings invalid_list_{"GEOS finds invalid", {}};
  Findings hints_{
      "with a ring stepping more than 180 in x, in what look like degrees (crossing the "
      "±180° meridian?)",
      {}};
  Findings repaired_{"changed by --make-valid", {}};
  Findings errors_{"not checked or not filled (their results are the module's alone)", {}};
  Findings outside_{
      "whose module triangles cover some place twice or outside the polygon (kept as they are)",
      {}};
  std::size_t counts_[5] = {};
  std::vector<std::string> cover_;
};

}  // namespace

// The three vectors run in parallel: index i means the same polygon in each, so flats and outcomes
// must be at least as long as polygons.
void write_stats(std::ostream& out, const std::vector<Polygon>& polygons,
                 const std::vector<FlatPolygon>& flats, const std::vector<Outcome>& outcomes,
                 std::chrono::nanoseconds elapsed, bool filled) {
  const int width = name_width(polygons);
  std::string header = format("%-*s %8s %6s %9s %12s %10s %8s", width, "polygon", "points", "holes",
                              "triangles", "area dev", "time ms", "check");
  if (filled) header += format(" %7s %12s", "added", "filled dev");
  out << header << "\n";
  Summary summary(filled);
  std::chrono::nanoseconds check{0}, fill{0};
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    const Diagnosis& d = outcome.diagnosis;
    Row row;
    row.polygons = 1;
    row.points = flats[i].points.size();
    // counts includes the outer ring. The test for empty keeps 0 - 1 from wrapping to a huge
    // unsigned number.
    row.holes = flats[i].counts.empty() ? 0 : flats[i].counts.size() - 1;
    row.triangles = outcome.triangles.size();
    row.area = polygon_area(polygons[i]);
    row.covered = covered_area(flats[i], outcome.triangles);
    row.filled = row.covered;
    if (d.filling) {
      row.added = d.filling->triangles.size();
      row.filled += added_area(flats[i], *d.filling);
    }
    row.milliseconds = std::chrono::duration<double, std::milli>(outcome.wall).count();
    check += d.check_time;
    fill += d.fill_time;
    // A polygon without a usable outcome shows "failed" when it was run and "-" when it was not.
    out << row_line(width, name_of(polygons[i]), row,
                    outcome.ok()   ? deviation_text(relative_deviation(row.covered, row.area))
                    : outcome.done ? "failed"
                                   : "-",
                    check_text(d), filled);
    summary.add(polygons[i], outcome, row);
  }
  summary.write(out, width, elapsed, check, fill);
}

}  // namespace polytess::cli
