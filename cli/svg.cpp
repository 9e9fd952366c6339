/*
 * Writes the batch as one SVG document, either a grid with a cell per polygon or a map with a
 * single shared frame. Both measure the points with a Box, turn it into a Frame that maps them to
 * drawing units, and pass polygons to draw_polygon. Box::empty has to be asked before a Frame is
 * built, since an empty box has infinite bounds. Later elements paint over earlier ones, so the
 * order of output is part of the picture. Looks come from class names, which must match the style
 * block in write_header.
 */
#include "cli/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>

#include "cli/stats.h"

namespace polytess::cli {

std::optional<Layout> parse_layout(std::string_view name) {
  if (name == "auto") return Layout::automatic;
  if (name == "grid") return Layout::grid;
  if (name == "map") return Layout::map;
  return std::nullopt;
}

namespace {

constexpr double cell_size = 280;  // a grid cell, label included
constexpr double label_height = 22;
constexpr double margin = 10;
constexpr double map_width = 1200;

// Starts inside out, so the first point sets all four bounds and a box without points is known by
// min_x above max_x. A single point gives a box that is not empty but has no extent.
struct Box {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  void add(const _point2d& p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  bool empty() const { return !(min_x <= max_x); }
};

// Maps polygon coordinates into a rectangle of the drawing, keeping the
// aspect ratio and turning y up.
class Frame {
 public:
  // Takes the smaller of the two ratios so that both sides fit, then centres the result: a box of
  // 100 by 50 in 260 by 248 gets scale 2.6, is 130 high and leaves 59 above and below. A side of
  // zero length borrows the other's extent to avoid dividing by zero; a single point gets scale 1.
  Frame(const Box& box, double left, double top, double width, double height) {
    const double w = box.max_x - box.min_x;
    const double h = box.max_y - box.min_y;
    const double extent = std::max(w, h);
    scale_ = extent > 0 ? std::min(width / (w > 0 ? w : extent), height / (h > 0 ? h : extent)) : 1;
    left_ = left + (width - w * scale_) / 2 - box.min_x * scale_;
    top_ = top + (height - h * scale_) / 2 + box.max_y * scale_;
  }

  // y is subtracted because SVG counts it downwards. mark_invalid splits the text at the comma, so
  // the format has to keep exactly one.
  std::string point(const _point2d& p) const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f,%.2f", left_ + p.x * scale_, top_ - p.y * scale_);
    return buffer;
  }

  double scale() const { return scale_; }

 private:
  double scale_;
  double left_;
  double top_;
};

// The length of the well-formed UTF-8 sequence starting at `text[i]`, or 0.
std::size_t utf8_length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The leading bits tell the length: 110 for two bytes, 1110 for three, 11110 for four. 0xC3
  // shifted by 5 is 6, so 2; a stray 0x80 matches none and gives 0.
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  // Comes before the loop, which would otherwise read past the end of a text cut in mid-sequence.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Text as XML character data: markup escaped, control characters and broken
// UTF-8 replaced, since either would make the file unreadable.
std::string escape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = utf8_length(text, i);
    if (length == 0) {
      // U+FFFD, the replacement character, in UTF-8. Only one byte is skipped, so a good character
      // right after a broken one is still found.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (length > 1 || static_cast<unsigned char>(c) >= 0x20)
      out.append(text, i, length);
    else
      out += ' ';
    i += length;
  }
  return out;
}

Box box_of(const FlatPolygon& flat) {
  Box box;
  for (const _point2d& p : flat.points) box.add(p);
  return box;
}

// The polygon's area as one path, holes cut out by the even-odd rule.
std::string area_path(const FlatPolygon& flat, const Frame& frame) {
  std::string d;
  // counts holds ring lengths and the points lie end to end: with counts 4 and 3, the second ring
  // starts at points[4]. Z draws the closing edge, so a ring need not repeat its first point.
  std::size_t start = 0;
  for (const unsigned int count : flat.counts) {
    for (std::size_t k = 0; k < count; ++k) {
      d += (k == 0 ? "M" : "L") + frame.point(flat.points[start + k]) + " ";
    }
    if (count > 0) d += "Z ";
    start += count;
  }
  return d;
}

// Triangle edges thin out as the triangles get small on screen, so that a
// dense mesh still shows its fill.
std::string edge_width(const FlatPolygon& flat, const Outcome& outcome, double scale) {
  constexpr double widest = 0.4;
  double width = widest;
  if (!outcome.triangles.empty()) {
    // The mean triangle area in drawing units, hence scale squared; a tenth of its root is the
    // width. A mean of 4 gives 0.2, one of 100 gives 1 and is held to 0.4.
    const double pixels = covered_area(flat, outcome.triangles) * scale * scale /
                          static_cast<double>(outcome.triangles.size());
    width = std::clamp(std::sqrt(pixels) / 10, 0.05, widest);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", width);
  return buffer;
}

// Triangles as SVG polygons of class `tone` followed by 0 or 1, alternating.
void draw_triangles(std::ostream& out, const FlatPolygon& flat, const Outcome& outcome,
                    const std::vector<host::Triangle>& triangles, const char* tone,
                    const Frame& frame) {
  for (std::size_t k = 0; k < triangles.size(); ++k) {
    const host::Triangle& t = triangles[k];
    out << "<polygon class=\"" << tone << k % 2 << "\" points=\""
        << frame.point(corner(flat, outcome, t.a)) << " " << frame.point(corner(flat, outcome, t.b))
        << " " << frame.point(corner(flat, outcome, t.c)) << "\"/>\n";
  }
}

// The outline's class: a warning colour for invalid polygons, dashed for
// those with the meridian hint.
const char* ring_class(const Diagnosis& d) {
  // An invalid polygon that also has a hint shows as invalid.
  if (d.validity.state == Validity::State::invalid) return "ring invalid";
  if (d.hint) return "ring hint";
  return "ring";
}

// A ring around where GEOS found the polygon invalid, with the reason as its tooltip.
void mark_invalid(std::ostream& out, const Diagnosis& d, const Frame& frame) {
  if (d.validity.state != Validity::State::invalid || !d.validity.where) return;
  const std::string at = frame.point(*d.validity.where);
  const std::size_t comma = at.find(',');
  out << "<circle class=\"where\" cx=\"" << at.substr(0, comma) << "\" cy=\""
      << at.substr(comma + 1) << "\" r=\"5\"><title>" << escape(d.validity.reason)
      << "</title></circle>\n";
}

void draw_polygon(std::ostream& out, const FlatPolygon& flat, const Outcome& outcome,
                  const Frame& frame) {
  // The same path serves twice, hatched at the bottom and as the outline on top, so triangles hide
  // the hatching where they cover and the outline stays visible.
  const std::string area = area_path(flat, frame);
  out << "<path class=\"area\" d=\"" << area << "\"/>\n";
  out << "<g stroke-width=\"" << edge_width(flat, outcome, frame.scale()) << "\">\n";
  draw_triangles(out, flat, outcome, outcome.triangles, "t", frame);
  if (outcome.diagnosis.filling)
    draw_triangles(out, flat, outcome, outcome.diagnosis.filling->triangles, "a", frame);
  out << "</g>\n<path class=\"" << ring_class(outcome.diagnosis) << "\" d=\"" << area << "\"/>\n";
  mark_invalid(out, outcome.diagnosis, frame);
}

// Leaves the svg element open for the caller to close. The rules for invalid and hint stand after
// ring because, at equal weight, the later one wins. A ring width of 1.2 gives invalid outlines of
// 3.
void write_header(std::ostream& out, double width, double height, double ring_width) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
      << "<style>\n"
         ".area{fill:url(#uncovered);fill-rule:evenodd;stroke:none}\n"
         ".t0{fill:#8db9e2;stroke:#1f4e79;stroke-linejoin:round}\n"
         ".t1{fill:#c9def2;stroke:#1f4e79;stroke-linejoin:round}\n"
         ".a0{fill:#8fd19e;stroke:#1b5e20;stroke-linejoin:round}\n"
         ".a1{fill:#c8ebcf;stroke:#1b5e20;stroke-linejoin:round}\n"
         ".ring{fill:none;stroke:#111;stroke-linejoin:round;stroke-width:"
      << ring_width
      << "}\n"
         ".invalid{stroke:#ff6d00;stroke-width:"
      << 2.5 * ring_width
      << "}\n"
         ".hint{stroke:#ff6d00;stroke-dasharray:6 3}\n"
         ".where{fill:none;stroke:#d50000;stroke-width:2}\n"
         "text{font:13px sans-serif;fill:#222}\n"
         "</style>\n"
      << "<defs><pattern id=\"uncovered\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\""
         " patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#fde0dc\"/>"
         "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#e53935\" stroke-width=\"2\"/>"
         "</pattern></defs>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

// The file's own name and the polygon's id, cut to fit a grid cell.
std::string label_of(const Polygon& polygon, const Outcome& outcome) {
  constexpr std::size_t longest = 40;
  std::string label = std::filesystem::path(polygon.source).filename().string() + ": " + polygon.id;
  if (outcome.diagnosis.validity.state == Validity::State::invalid) label = "INVALID " + label;
  // Status words go in front before the cut, so the cut takes the end of the name and not them.
  if (!outcome.ok()) label = "NOT TESSELATED " + label;
  if (label.size() > longest) {
    label.resize(longest - 3);
    // Do not leave half a UTF-8 sequence behind.
    while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80)
      label.pop_back();
    // What was just dropped can be the tail of a sequence, and this drops its first byte; a
    // multi-byte character that ended exactly at the cut goes too.
    if (!label.empty() && static_cast<unsigned char>(label.back()) >= 0xC0) label.pop_back();
    label += "...";
  }
  // Escaped last, so that the cut cannot split an entity.
  return escape(label);
}

void write_grid(std::ostream& out, const Batch& batch) {
  const std::size_t n = batch.polygons.size();
  // As near square as fits: 10 polygons take 4 columns, the root 3.16 rounded up, and 3 rows. The
  // floor of 1 keeps an empty batch from dividing by zero.
  const std::size_t columns = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n)))));
  const std::size_t rows = std::max<std::size_t>(1, (n + columns - 1) / columns);
  write_header(out, static_cast<double>(columns) * cell_size, static_cast<double>(rows) * cell_size,
               1.2);
  for (std::size_t i = 0; i < n; ++i) {
    const double left = static_cast<double>(i % columns) * cell_size;
    const double top = static_cast<double>(i / columns) * cell_size;
    out << "<g>\n<text x=\"" << left + margin << "\" y=\"" << top + label_height - 6 << "\">"
        << label_of(batch.polygons[i], batch.outcomes[i]) << "</text>\n";
    const Box box = box_of(batch.flats[i]);
    if (!box.empty()) {
      // The room left is 260 by 248. Polygons are scaled on their own, so sizes in different cells
      // do not compare.
      const Frame frame(box, left + margin, top + label_height, cell_size - 2 * margin,
                        cell_size - label_height - margin);
      draw_polygon(out, batch.flats[i], batch.outcomes[i], frame);
    }
    out << "</g>\n";
  }
  out << "</svg>\n";
}

void write_map(std::ostream& out, const Batch& batch) {
  Box box;
  for (const FlatPolygon& flat : batch.flats) {
    for (const _point2d& p : flat.points) box.add(p);
  }
  const double w = box.empty() ? 1 : box.max_x - box.min_x;
  const double h = box.empty() ? 1 : box.max_y - box.min_y;
  const double inner = map_width - 2 * margin;
  // Follows the shape of the data: twice as wide as high gives 590. The result is held between 100
  // and 4800, and Frame centres what does not fill it.
  const double height = std::clamp(w > 0 ? inner * h / w : inner, 100.0, 4 * map_width);
  // Outlines are thinner on a map, where many meet.
  write_header(out, map_width, height + 2 * margin + label_height, 0.6);
  out << "<text x=\"" << margin << "\" y=\"" << label_height - 6 << "\">" << batch.polygons.size()
      << " polygons</text>\n";
  if (box.empty()) {
    out << "</svg>\n";
    return;
  }
  // One frame for the batch keeps relative places and sizes true; where polygons overlap, the
  // later one is painted over the earlier.
  const Frame frame(box, margin, label_height + margin, inner, height);
  for (std::size_t i = 0; i < batch.polygons.size(); ++i) {
    out << "<g><title>" << label_of(batch.polygons[i], batch.outcomes[i]) << "</title>\n";
    draw_polygon(out, batch.flats[i], batch.outcomes[i], frame);
    out << "</g>\n";
  }
  out << "</svg>\n";
}

}  // namespace

void write_svg(std::ostream& out, const Batch& batch, Layout layout) {
  // 100 polygons still make a grid, 101 a map.
  if (layout == Layout::automatic)
    layout = batch.polygons.size() <= grid_limit ? Layout::grid : Layout::map;
  if (layout == Layout::grid)
    write_grid(out, batch);
  else
    write_map(out, batch);
}

}  // namespace polytess::cli
