#include "cli/readers.h"

#include <algorithm>
#include <cctype>

#include "cli/reader_parts.h"

namespace polytess::cli {

bool ReadResult::has_errors() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.level == Diagnostic::Level::error; });
}

namespace detail {

std::string line_column(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column =
      line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

void add_error(ReadResult& out, const std::string& source, const std::string& place,
               const std::string& what) {
  out.diagnostics.push_back({Diagnostic::Level::error, source + ": " + place + ": " + what});
}

void add_warning(ReadResult& out, const std::string& source, const std::string& place,
                 const std::string& what) {
  out.diagnostics.push_back({Diagnostic::Level::warning, source + ": " + place + ": " + what});
}

namespace {

bool same_point(const _point2d& a, const _point2d& b) { return a.x == b.x && a.y == b.y; }

std::string ring_name(std::size_t r) {
  return r == 0 ? "ring 0 (outer)"
                : "ring " + std::to_string(r) + " (hole " + std::to_string(r) + ")";
}

}  // namespace

namespace {

// "1 distinct point", "2 distinct points".
std::string distinct_points(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " distinct point" : " distinct points");
}

// True when every point of the ring lies on the line through its first two
// distinct points, or all coincide: the ring encloses no area.
bool on_one_line(const Ring& ring) {
  const _point2d& a = ring.front();
  const auto other = std::find_if(ring.begin(), ring.end(),
                                  [&](const _point2d& p) { return !same_point(p, a); });
  if (other == ring.end()) return true;
  const _point2d& b = *other;
  return std::all_of(ring.begin(), ring.end(), [&](const _point2d& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) == 0;
  });
}

// The module closes every ring itself; a repeated first point would be a zero-length side.
void drop_closing_point(Ring& ring) {
  if (ring.size() >= 2 && same_point(ring.front(), ring.back())) ring.pop_back();
}

}  // namespace

void finish_polygon(Polygon polygon, ReadResult& out) {
  if (polygon.rings.empty()) return;
  for (Ring& ring : polygon.rings) drop_closing_point(ring);
  const auto warn = [&](std::size_t r, const std::string& what) {
    add_warning(out, polygon.source, polygon.place + ", " + ring_name(r), what);
  };
  // An outer ring of fewer than three points encloses nothing. The module
  // would still read one point for an empty one, past the polygon's own,
  // and would cover the holes as if they were the polygon.
  const Ring& outer = polygon.rings.front();
  if (outer.empty()) {
    warn(0, "no points; the polygon is left out");
    return;
  }
  if (outer.size() < 3) {
    warn(0, "only " + distinct_points(outer.size()) +
                ", fewer than three: it encloses no area; the polygon is left out");
    return;
  }
  if (on_one_line(outer)) {
    warn(0, "all " + std::to_string(outer.size()) +
                " points on one line: it encloses no area, so its triangles have none either");
  }
  std::vector<Ring> kept;
  kept.push_back(std::move(polygon.rings.front()));
  for (std::size_t r = 1; r < polygon.rings.size(); ++r) {
    Ring& ring = polygon.rings[r];
    // The module takes one point for a contour of none, and for a hole that
    // point would not be there: an empty hole is left out.
    if (ring.empty()) {
      warn(r, "no points; left out");
      continue;
    }
    if (ring.size() < 3) {
      warn(r, "only " + distinct_points(ring.size()) +
                  ", fewer than three: it cuts nothing out; passed on unchanged");
    } else if (on_one_line(ring)) {
      warn(r, "all " + std::to_string(ring.size()) +
                  " points on one line: it cuts nothing out; passed on unchanged");
    }
    kept.push_back(std::move(ring));
  }
  polygon.rings = std::move(kept);
  out.polygons.push_back(std::move(polygon));
}

}  // namespace detail

namespace {

std::string_view skip_blank(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  return text;
}

}  // namespace

ReadResult read_polygons(std::string_view text, const std::string& source_name) {
  ReadResult out;
  // A UTF-8 byte order mark is no part of any format; positions count from after it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string_view content = skip_blank(text);
  if (content.empty()) {
    detail::add_error(out, source_name, "line 1, column 1", "empty input");
  } else if (content.front() == '{') {
    detail::read_geojson(text, source_name, out);
  } else if (content.front() == '[') {
    detail::read_ring_array(text, source_name, out);
  } else if (std::isalpha(static_cast<unsigned char>(content.front()))) {
    detail::read_wkt(text, source_name, out);
  } else {
    detail::add_error(out, source_name, detail::line_column(text, text.size() - content.size()),
                      "cannot tell the format: expected GeoJSON, WKT, a JSON array of rings or a "
                      "vector source GDAL reads");
  }
  return out;
}

}  // namespace polytess::cli
