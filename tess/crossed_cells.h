// Cells of the listed vertices' extent in which a listed edge is proved to
// cross, inside both, every side from an end of the base edge to a point of
// the cell, as lines_intersect computes the crossing. On a wide front one
// edge refuses long runs of candidates; a candidate in a proved cell is
// refused without its own segment test.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/records.h"
#include "tess/indexed_index.h"

// From one end P of the base edge: the sides from P to a box that one
// listed edge crosses inside both, whatever the point of the box. The
// proof is exact geometry with margins that bound the rounding of
// lines_intersect and of the proof itself (docs/indexed-pass.md, "Cells the
// last blocking edge crosses"): P strictly on one side of the edge's line,
// the box strictly on the other and strictly inside the wedge from P
// through the edge shrunk at both ends, and the box clear of P's column.
class CrossingWedge {
 public:
  // The edge (upwards, not its own end's index ip) and the end P; m bounds
  // every |coordinate| of the boxes asked. False when no box can be proved.
  bool Set(const edge_t& e, int ip, const _point2d& p, double m);
  // Every point of the box makes, with P, a side that the edge crosses
  // inside both by EdgeCrossingSides::CrossesInside (as the walk asks it).
  bool ProvesBox(double bx0, double bx1, double by0, double by1) const;

 private:
  bool valid_ = false;
  double px_ = 0, py_ = 0;
  double x0_ = 0, y0_ = 0, y1_ = 0, dx_ = 0, dy_ = 0;
  double xmin_ = 0, xmax_ = 0;
  double m_ = 0;
  double side_ = 0;    // the sign of P's side of the edge's line
  double sigma_ = 0;   // the sign of the wedge's turn from a0 to a1
  double a0x_ = 0, a0y_ = 0, a1x_ = 0, a1y_ = 0;  // shrunk edge's ends less P
  double eo_ = 0;      // bound on the error of a computed side of the line
  double eg_ = 0;      // bound on the error of a computed side of the wedge
  double hp_lo_ = 0, hp_hi_ = 0;  // P's distance from the line, scaled, bounds
  double reach_ = 0;   // how far the computed crossing can be from the exact one, and more
  double least_k_ = 0;  // the least cross product of the directions the bound holds for
};

// A uniform grid over the extent of the listed vertices when the pass
// began; each cell's answer is made when first asked after Use and kept
// until the next Use. Beside it, bands of heights, each with the box of the
// points that fall in it: the list is sorted by height, so the records of a
// band are one run of the list, refused together when its box is proved.
class CrossedCells {
 public:
  // About this many vertices a cell when the pass begins: finer cells
  // cost more proofs, coarser ones fail more often near the edge's line
  // (the Antarctic outline of world-50m: 4 a cell 178.9 million
  // instructions, 16 169.4 million, 64 182.2 million).
  static constexpr int kVerticesPerCell = 16;
  // About this many vertices a band of heights: finer bands are passed over
  // in shorter runs, coarser ones reach the edge's line and its wedge's
  // sides more often (the Antarctic outline: 32 a band 122.4 million
  // instructions, 64 112.9, 128 108.1, 256 111.5).
  static constexpr int kVerticesPerBand = 128;
  // Whether any cell can be proved for the edge: a vertical edge takes
  // lines_intersect's other branch, which the proofs do not bound.
  static bool TakesEdge(const edge_t& e) { return e.p1->x - e.p0->x != 0; }
  // About `vertices_per_cell` of the `count` listed vertices a cell.
  void Build(int count, double xlo, double xhi, double ylo, double yhi, int vertices_per_cell);
  // About `vertices_per_band` of the `count` listed vertices a band, over
  // the points of the indices 0 .. max_index, each of them admitted by the
  // pass: every record a walk can meet has the point of such an index.
  void BuildBands(const _point2d* points, int max_index, int count, int vertices_per_band);
  // No band is asked in this pass.
  void NoBands() { bands_held_ = asks_bands_ = false; }
  const GridAxis& bands() const { return bands_; }
  // Bands are worth asking for the edge and base edge in use.
  bool AsksBands() const { return asks_bands_; }
  // The edge crosses inside both the side from P(a) or the side from P(b)
  // to every point of the band: every record in it is refused. The band's
  // points are proved in parts split at the two ends' columns, where a
  // side would be vertical.
  bool BandCrossed(int band);
  // The edge asked and the base edge's ends from now on.
  void Use(const edge_t* e, int a, const _point2d& pa, int b, const _point2d& pb);
  // The edge crosses inside both the side from P(a) or the side from P(b)
  // to p, as the walk's crossing row asks it: a candidate at p (not an end
  // of the base edge) is refused. False says nothing.
  bool Crossed(const _point2d& p) {
    if (!any_) return false;
    if (!(p.x >= xlo_ && p.x <= xhi_ && p.y >= ylo_ && p.y <= yhi_)) return false;
    const size_t c = static_cast<size_t>(ys_.Cell(p.y)) * nx_ + static_cast<size_t>(xs_.Cell(p.x));
    Answer& answer = answers_[c];
    if (answer.stamp != stamp_) {
      answer.stamp = stamp_;
      answer.crossed = Prove(c);
      Tally(answer.crossed);
    }
    return answer.crossed;
  }

 private:
  bool Prove(size_t c) const;
  // An edge short against the cells (a coastline's) proves few of them: once
  // most of its first proofs have failed, it is asked no more.
  void Tally(bool crossed) {
    ++proofs_;
    proved_ += crossed;
    if (proofs_ >= kTrialProofs && 2 * proved_ < proofs_) any_ = false;
  }
  static constexpr int kTrialProofs = 8;
  // The bands nearest the edge's line seldom hold: an edge is asked no more
  // once they fail three times as often as they hold, or its first four
  // all fail.
  void TallyBand(bool crossed) {
    ++band_proofs_;
    band_proved_ += crossed;
    if (band_proofs_ >= kTrialBands && band_proved_ == 0) asks_bands_ = false;
    if (band_proofs_ >= kTrialProofs && 4 * band_proved_ < band_proofs_) asks_bands_ = false;
  }
  static constexpr int kTrialBands = 4;
  // The points whose x lies in [first, last) of a band's sorted ones, in
  // one box with the band's heights.
  bool PartCrossed(const double* first, const double* last, double y0, double y1) const;
  struct Heights {
    double y0, y1;
    // The ends' columns, least first, of the last base edge for which the
    // band held a point in one; none at first.
    double column_x0, column_x1;
  };
  struct Answer {
    uint32_t stamp;
    bool crossed;
  };
  GridAxis xs_;
  GridAxis ys_;
  size_t nx_ = 1;
  double xlo_ = 0, xhi_ = 0, ylo_ = 0, yhi_ = 0;
  double m_ = 0;  // the largest |coordinate| of the extent
  std::vector<Answer> answers_;
  uint32_t stamp_ = 0;
  CrossingWedge from_[2];
  bool any_ = false;
  int proofs_ = 0;  // cells proved or not since Use
  int proved_ = 0;
  GridAxis bands_;
  std::vector<Heights> band_heights_;  // each band's points' least and greatest y, and more
  std::vector<uint32_t> band_first_;   // each band's first point in band_xs_, then the end
  std::vector<double> band_xs_;        // the points' x by band, ascending in each once sorted
  std::vector<bool> band_sorted_;
  std::vector<uint32_t> band_fill_;    // scratch of BuildBands
  double ax_ = 0, bx_ = 0;             // the base edge's ends' x
  bool bands_held_ = false;
  bool asks_bands_ = false;
  int band_proofs_ = 0;  // bands proved or not since Use
  int band_proved_ = 0;
};
