// WKT: POLYGON and MULTIPOLYGON, with EMPTY and the Z, M and ZM tags (extra
// ordinates are read and dropped). Several geometries may follow each other,
// separated by blanks or semicolons. Positions in messages are line and column.
// A geometry with a bad value (a coordinate not finite, a type without area)
// is skipped. In a file that is not well-formed the geometries before the
// first break in the grammar are kept and the rest left out, as a GeoJSON
// file read as it comes keeps the features that ended before its fault;
// reading goes on past the break only to report every error.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cli/reader_parts.h"

namespace polytess::cli::detail {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_delimiter(char c) { return is_blank(c) || c == '(' || c == ')' || c == ',' || c == ';'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string upper(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

class WktReader {
 public:
  WktReader(std::string_view text, const std::string& source, ReadResult& out)
      : text_(text), source_(source), out_(out) {}

  void read_all() {
    for (int number = 1;; ++number) {
      skip_separators();
      if (pos_ >= text_.size()) break;
      label_ = "geometry " + std::to_string(number);
      geometry_first_ = out_.polygons.size();
      ++out_.features;
      if (!read_geometry()) skip_to_next_geometry();
    }
    if (malformed_) leave_out_what_follows_the_break();
  }

 private:
  void skip_blank() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  void skip_separators() {
    while (pos_ < text_.size() && (is_blank(text_[pos_]) || text_[pos_] == ';')) ++pos_;
  }

  // After an error: on to the next line that starts with a word.
  void skip_to_next_geometry() {
    while (pos_ < text_.size()) {
      const std::size_t newline = text_.find('\n', pos_);
      if (newline == std::string_view::npos) {
        pos_ = text_.size();
        return;
      }
      pos_ = newline + 1;
      skip_blank();
      if (pos_ < text_.size() && is_letter(text_[pos_])) return;
    }
  }

  std::string here() const { return label_ + " at " + line_column(text_, pos_); }

  // A break in the grammar: the file is not well-formed.
  bool fail(const std::string& what) {
    if (!malformed_) kept_ = geometry_first_;
    malformed_ = true;
    return refuse(what);
  }

  // A bad value in well-formed text: only this geometry is lost.
  bool refuse(const std::string& what) {
    add_error(out_, source_, here(), what);
    return false;
  }

  void leave_out_what_follows_the_break() {
    const std::size_t after = out_.polygons.size() - kept_;
    if (after == 0) return;
    out_.polygons.resize(kept_);
    out_.diagnostics.push_back(
        {Diagnostic::Level::error, source_ + ": not well-formed WKT: the " + std::to_string(after) +
                                       (after == 1 ? " polygon read after its first error is"
                                                   : " polygons read after its first error are") +
                                       " left out"});
  }

  // The next token without consuming it, for messages.
  std::string found() {
    skip_blank();
    if (pos_ >= text_.size()) return "the end of the input";
    std::size_t end = pos_;
    while (end < text_.size() && !is_delimiter(text_[end])) ++end;
    if (end == pos_) ++end;
    return "'" + std::string(text_.substr(pos_, std::min<std::size_t>(end - pos_, 40))) + "'";
  }

  std::string_view next_word() {
    skip_blank();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_letter(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Consumes `word` (any case) when it comes next.
  bool accept_word(std::string_view word) {
    skip_blank();
    const std::size_t start = pos_;
    if (upper(next_word()) == word) return true;
    pos_ = start;
    return false;
  }

  bool accept(char c) {
    skip_blank();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool expect(char c) {
    if (accept(c)) return true;
    return fail(std::string("expected '") + c + "', found " + found());
  }

  bool read_geometry() {
    const std::size_t start = pos_;
    const std::string type = upper(next_word());
    if (type != "POLYGON" && type != "MULTIPOLYGON") {
      pos_ = start;
      if (type.empty()) return fail("expected POLYGON or MULTIPOLYGON, found " + found());
      return refuse("unsupported geometry type " + type +
                    " (only POLYGON and MULTIPOLYGON enclose area)");
    }
    read_dimension_tag();
    if (accept_word("EMPTY")) return true;
    if (type == "POLYGON") return read_polygon();
    const std::size_t first = out_.polygons.size();
    if (!expect('(')) return false;
    do {
      if (accept_word("EMPTY")) continue;
      if (!read_polygon()) return false;
    } while (accept(','));
    if (!expect(')')) return false;
    if (out_.polygons.size() - first > 1) {
      for (std::size_t k = first; k < out_.polygons.size(); ++k) {
        out_.polygons[k].id += "#" + std::to_string(k - first + 1);
      }
    }
    return true;
  }

  void read_dimension_tag() {
    if (accept_word("ZM"))
      ordinates_ = 4;
    else if (accept_word("Z") || accept_word("M"))
      ordinates_ = 3;
    else
      ordinates_ = 2;
  }

  bool read_polygon() {
    skip_blank();
    Polygon polygon{source_, label_, here(), {}};
    if (!expect('(')) return false;
    do {
      Ring ring;
      if (!read_ring(ring)) return false;
      polygon.rings.push_back(std::move(ring));
    } while (accept(','));
    if (!expect(')')) return false;
    finish_polygon(std::move(polygon), out_);
    return true;
  }

  bool read_ring(Ring& ring) {
    if (accept_word("EMPTY")) return true;
    if (!expect('(')) return false;
    do {
      _point2d point;
      if (!read_point(point)) return false;
      ring.push_back(point);
    } while (accept(','));
    return expect(')');
  }

  bool read_point(_point2d& point) {
    double ordinates[4];
    for (int k = 0; k < ordinates_; ++k) {
      if (!read_number(ordinates[k])) return false;
    }
    point = {ordinates[0], ordinates[1]};
    return true;
  }

  bool read_number(double& value) {
    skip_blank();
    std::size_t end = pos_;
    while (end < text_.size() && !is_delimiter(text_[end])) ++end;
    std::string_view token = text_.substr(pos_, end - pos_);
    if (token.size() > 1 && token.front() == '+')
      token.remove_prefix(1);  // from_chars takes no '+'
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || ptr != token.data() + token.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range)) {
      return fail("expected a number, found " + found());
    }
    // from_chars leaves the value alone when out of range; strtod says which way.
    if (ec == std::errc::result_out_of_range)
      value = std::strtod(std::string(token).c_str(), nullptr);
    if (!std::isfinite(value)) return refuse("coordinate " + std::string(token) + " is not finite");
    pos_ = end;
    return true;
  }

  std::string_view text_;
  const std::string& source_;
  ReadResult& out_;
  std::size_t pos_ = 0;
  std::string label_;
  int ordinates_ = 2;
  std::size_t geometry_first_ = 0;  // the first polygon of the geometry being read
  std::size_t kept_ = 0;            // polygons kept: those before the first break
  bool malformed_ = false;          // a grammar error was met
};

}  // namespace

void read_wkt(std::string_view text, const std::string& source, ReadResult& out) {
  WktReader(text, source, out).read_all();
}

}  // namespace polytess::cli::detail
