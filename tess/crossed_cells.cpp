// The proof behind CrossedCells; docs/indexed-pass.md gives the argument.
#include "tess/crossed_cells.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kU = 0x1p-53;

// The side of the line through (x0, y0) with direction (dx, dy) that (x, y)
// lies on, scaled by the direction's length: the cross product.
double line_side(double dx, double dy, double x0, double y0, double x, double y) {
  return dx * (y - y0) - dy * (x - x0);
}

}  // namespace

bool CrossingWedge::Set(const edge_t& e, int ip, const _point2d& p, double m) {
  valid_ = false;
  // The crossing row never takes an edge sharing an end with the side, and a
  // vertical edge takes lines_intersect's other branch.
  if (e.i0 == ip || e.i1 == ip) return false;
  const double x0 = e.p0->x, y0 = e.p0->y, x1 = e.p1->x, y1 = e.p1->y;
  const double dx = x1 - x0;
  if (dx == 0) return false;
  const double dy = y1 - y0;
  m = std::max({m, std::fabs(p.x), std::fabs(p.y), std::fabs(x0), std::fabs(y0), std::fabs(x1),
                std::fabs(y1)});
  const double um = kU * m;
  const double um2 = um * m;
  // A computed cross product of differences of coordinates within m is off
  // by at most 32u m^2; the wedge's, with the shrunk ends' own rounding,
  // by 64u m^2. Each is taken four times over.
  eo_ = 128 * um2;
  eg_ = 256 * um2;
  const double op = line_side(dx, dy, x0, y0, p.x, p.y);
  if (!(std::fabs(op) > eo_)) return false;
  side_ = op > 0 ? 1 : -1;
  hp_lo_ = std::fabs(op) - eo_;
  hp_hi_ = std::fabs(op) + eo_;
  // With |K| >= 129u m^2 (K the cross product of the two directions, at
  // least P's scaled distance from the line) lines_intersect's crossing x
  // lies within 90u m^3/|K| + 3u m of the exact one; taken over twice, and
  // 8u m more keeps both parameters' rounded quotients off 0 and 1.
  least_k_ = 256 * um2;
  reach_ = 256 * um2 * (m / hp_lo_) + 16 * um;
  // The wedge from P through the edge shrunk by reach_ in x at both ends:
  // a crossing strictly inside it lies that far inside the edge's x range.
  const double f = reach_ / std::fabs(dx) * (1 + 0x1p-30);
  if (!(f < 0.25)) return false;
  a0x_ = (x0 + f * dx) - p.x;
  a0y_ = (y0 + f * dy) - p.y;
  a1x_ = (x1 - f * dx) - p.x;
  a1y_ = (y1 - f * dy) - p.y;
  const double turn = a0x_ * a1y_ - a0y_ * a1x_;
  if (!(std::fabs(turn) > eg_)) return false;
  sigma_ = turn > 0 ? 1 : -1;
  px_ = p.x;
  py_ = p.y;
  x0_ = x0;
  y0_ = y0;
  y1_ = y1;
  dx_ = dx;
  dy_ = dy;
  xmin_ = std::min(x0, x1);
  xmax_ = std::max(x0, x1);
  m_ = m;
  valid_ = true;
  return true;
}

bool CrossingWedge::ProvesBox(double bx0, double bx1, double by0, double by1) const {
  if (!valid_) return false;
  if (!(std::max({std::fabs(bx0), std::fabs(bx1), std::fabs(by0), std::fabs(by1)}) <= m_))
    return false;
  // The walk's height conditions and lines_intersect's x extents, for every
  // point of the box.
  if (!(y0_ <= std::max(py_, by0) && y1_ >= std::min(py_, by1))) return false;
  if (!(xmin_ <= std::max(px_, bx0) && std::min(px_, bx1) <= xmax_)) return false;
  // Off P's column, so no side is vertical and none nearly so.
  double apart = 0;
  if (px_ < bx0) {
    apart = bx0 - px_;
  } else if (px_ > bx1) {
    apart = px_ - bx1;
  } else {
    return false;
  }
  apart *= 1 - 0x1p-50;
  // Each condition is affine in the point, so it holds on the box when it
  // holds at the corners with the rounding bound to spare.
  double hw_lo = HUGE_VAL;
  double hw_hi = 0;
  for (const double cx : {bx0, bx1}) {
    for (const double cy : {by0, by1}) {
      const double h = -side_ * line_side(dx_, dy_, x0_, y0_, cx, cy);
      if (!(h > eo_)) return false;
      hw_lo = std::min(hw_lo, h - eo_);
      hw_hi = std::max(hw_hi, h + eo_);
      const double dx = cx - px_;
      const double dy = cy - py_;
      if (!(sigma_ * (a0x_ * dy - a0y_ * dx) > eg_)) return false;
      if (!(sigma_ * (a1x_ * dy - a1y_ * dx) < -eg_)) return false;
    }
  }
  if (!(hp_lo_ + hw_lo >= least_k_)) return false;
  // The crossing lies at the fraction hP / (hP + hW) of the side from P;
  // both parts, in x, must exceed reach_. (As quotients: a product of a
  // distance and a cross product can underflow.)
  const double sum = (hp_hi_ + hw_hi) * (1 + 0x1p-40);
  return apart >= reach_ * (sum / hp_lo_) * (1 + 0x1p-40) &&
         apart >= reach_ * (sum / hw_lo) * (1 + 0x1p-40);
}

void CrossedCells::Build(int count, double xlo, double xhi, double ylo, double yhi,
                         int vertices_per_cell) {
  const int cells = std::max(1, count / vertices_per_cell);
  const double width = xhi - xlo;
  const double height = yhi - ylo;
  int nx = 1;
  int ny = 1;
  grid_shape(cells, width, height, nx, ny);
  xs_.Span(xlo, xhi, nx);
  ys_.Span(ylo, yhi, ny);
  nx_ = static_cast<size_t>(xs_.cells());
  xlo_ = xlo;
  xhi_ = xhi;
  ylo_ = ylo;
  yhi_ = yhi;
  m_ = std::max({std::fabs(xlo), std::fabs(xhi), std::fabs(ylo), std::fabs(yhi)});
  answers_.assign(nx_ * static_cast<size_t>(ys_.cells()), Answer{0, false});
  stamp_ = 0;
  any_ = false;
  bands_held_ = false;
  asks_bands_ = false;
}

void CrossedCells::Use(const edge_t* e, int a, const _point2d& pa, int b, const _point2d& pb) {
  if (++stamp_ == 0) {
    std::fill(answers_.begin(), answers_.end(), Answer{0, false});
    stamp_ = 1;
  }
  const bool from_a = from_[0].Set(*e, a, pa, m_);
  const bool from_b = from_[1].Set(*e, b, pb, m_);
  any_ = from_a || from_b;
  ax_ = pa.x;
  bx_ = pb.x;
  proofs_ = 0;
  proved_ = 0;
  asks_bands_ = any_ && bands_held_;
  band_proofs_ = 0;
  band_proved_ = 0;
}

void CrossedCells::BuildBands(const _point2d* points, int max_index, int count,
                              int vertices_per_band) {
  bands_.Span(ylo_, yhi_, std::max(1, count / vertices_per_band));
  const size_t bands = static_cast<size_t>(bands_.cells());
  band_heights_.assign(bands, Heights{HUGE_VAL, -HUGE_VAL, NAN, NAN});
  band_first_.assign(bands + 1, 0);
  const size_t n = static_cast<size_t>(max_index) + 1;
  for (size_t i = 0; i < n; ++i) {
    const _point2d& p = points[i];
    const size_t k = static_cast<size_t>(bands_.Cell(p.y));
    Heights& h = band_heights_[k];
    h.y0 = std::min(h.y0, p.y);
    h.y1 = std::max(h.y1, p.y);
    ++band_first_[k + 1];
  }
  for (size_t k = 0; k < bands; ++k) band_first_[k + 1] += band_first_[k];
  band_fill_.assign(band_first_.begin(), band_first_.end() - 1);
  band_xs_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(bands_.Cell(points[i].y));
    band_xs_[band_fill_[k]++] = points[i].x;
  }
  band_sorted_.assign(bands, false);
  bands_held_ = true;
}

bool CrossedCells::Prove(size_t c) const {
  const int cx = static_cast<int>(c % nx_);
  const int cy = static_cast<int>(c / nx_);
  // The cell's coordinates, within the extent that Crossed admits.
  const double bx0 = std::max(xs_.Low(cx), xlo_);
  const double bx1 = std::min(xs_.High(cx), xhi_);
  const double by0 = std::max(ys_.Low(cy), ylo_);
  const double by1 = std::min(ys_.High(cy), yhi_);
  return from_[0].ProvesBox(bx0, bx1, by0, by1) || from_[1].ProvesBox(bx0, bx1, by0, by1);
}

bool CrossedCells::PartCrossed(const double* first, const double* last, double y0,
                               double y1) const {
  if (first == last) return true;
  const double x0 = *first;
  const double x1 = *(last - 1);
  return from_[0].ProvesBox(x0, x1, y0, y1) || from_[1].ProvesBox(x0, x1, y0, y1);
}

bool CrossedCells::BandCrossed(int band) {
  const size_t k = static_cast<size_t>(band);
  double* const first = band_xs_.data() + band_first_[k];
  double* const last = band_xs_.data() + band_first_[k + 1];
  // Most bands are never asked: each is sorted the first time it is.
  if (!band_sorted_[k]) {
    std::sort(first, last);
    band_sorted_[k] = true;
  }
  Heights& h = band_heights_[k];
  // A point in an end's column makes a vertical side from that end, which
  // no proof covers; the points on either side of the columns are proved
  // apart. A band found with a point in a column stays so for the base
  // edge, whichever edge is asked next.
  const double s0 = std::min(ax_, bx_);
  const double s1 = std::max(ax_, bx_);
  bool crossed = false;
  if (!(h.column_x0 == s0 && h.column_x1 == s1)) {
    double* from0 = std::lower_bound(first, last, s0);
    double* from1 = std::lower_bound(from0, last, s1);
    if ((from0 != last && *from0 == s0) || (from1 != last && *from1 == s1)) {
      h.column_x0 = s0;
      h.column_x1 = s1;
    } else {
      crossed = first != last && PartCrossed(first, from0, h.y0, h.y1) &&
                PartCrossed(from0, from1, h.y0, h.y1) && PartCrossed(from1, last, h.y0, h.y1);
    }
  }
  TallyBand(crossed);
  return crossed;
}
