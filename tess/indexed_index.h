// The indices of the indexed pass. Each answers one test of a candidate
// exactly as the walk of the literal pass does, as long as the lists keep
// the assumptions stated in tess/indexed_pass.h. Their memory is kept from
// call to call: Build clears without giving capacity back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/records.h"
#include "tess/edge_crossing_sides.h"
#include "tess/containment_box.h"

class TTRI;

// How often each part of the pass ran in the last sweep.
struct PassCounters {
  uint64_t edges = 0;         // base edges examined
  uint64_t candidates = 0;    // candidate vertices examined
  uint64_t witness_hits = 0;  // candidates refused by a remembered inside vertex
  uint64_t blocker_hits = 0;  // candidates refused by a remembered blocking edge
  uint64_t cell_hits = 0;     // of those, refused by a cell the last one is proved to cross to
  uint64_t band_runs = 0;     // runs of a band's candidates the last one is proved to refuse, passed over unread
  uint64_t duplicates = 0;    // candidates refused as made before
  uint64_t scan_tests = 0;
  uint64_t scan_edges = 0;  // live edges looked at by the scanline tests
  uint64_t containment_tests = 0;
  uint64_t containment_vertices = 0;  // vertices looked at by the grid
  uint64_t crossing_tests = 0;
  uint64_t edge_grids = 0;  // 1 when the listed-edge grid was started
  uint64_t flat_runs = 0;  // runs of candidates at a horizontal base edge's height passed over
  uint64_t remarks = 0;    // walks marking the listed vertices, after one was listed anew
  uint64_t handovers = 0;  // 1 when the literal pass finished the sweep
  uint64_t took_over = 0;  // 1 when the pass took over from the small polygons' pass
};

// The x range in which the candidate triangle can hold a point of height
// ya to yb by pnpoly's rounded arithmetic: the triangle's exact x extent
// over that band, widened by a bound on the rounding of pnpoly and of this
// computation. False when no point of the band can be inside. Needs the
// coordinates the indexed pass admits (no underflow, no overflow).
bool candidate_x_range(const _point2d* const* cand, double ya, double yb, double& xlo,
                       double& xhi);

// Does the vertex t, not a corner, pass the box and lie inside the
// candidate triangle? The literal test's conditions but the count, one
// vertex at a time; whether t is listed the grid tells.
bool inside_candidate(const vertex_t* t, const ContainmentBox& box, int i0, int i1, int w,
                      const _point2d* const* cand);

// Columns and rows for about `cells` cells over an extent, as square as it
// allows.
void grid_shape(int cells, double width, double height, int& nx, int& ny);

// Cell of a coordinate on a uniform axis: monotone in the coordinate, so a
// closed range of coordinates maps onto the closed range of cells between
// the cells of its ends.
class GridAxis {
 public:
  void Span(double lo, double hi, int cells);
  // Inline: the walk asks it of most candidates on a wide front.
  int Cell(double v) const {
    const double c = (v - origin_) * scale_;
    if (!(c >= 1)) return 0;
    if (c >= cells_) return cells_ - 1;
    return static_cast<int>(c);
  }
  int cells() const { return cells_; }
  // A range of coordinates holding every coordinate of cell c, with room
  // for the rounding of Cell; unbounded on the outer sides of the end cells.
  double Low(int c) const;
  double High(int c) const;

 private:
  double origin_ = 0;
  double scale_ = 0;
  int cells_ = 1;
};

// The listed vertices bucketed on a uniform grid over their extent, built
// from the list when the pass begins. While the pass lists no vertex anew, a
// vertex leaves the list exactly when its count reaches 0, so the count
// tells which entries are listed. Once a vertex has been listed anew (its
// back link null), unlinking can cut others out of the list with their
// counts untouched, or bring cut records back: from then on the grid holds
// marks, kept by the pass through each listing and unlinking it can follow
// and renewed by a walk of the list after a step with one it cannot; the
// walk refills the grid when it meets a record the grid does not hold.
// Records listed anew are added to their cells, beside the filled ones.
class VertexGrid {
 public:
  void Build(vertex_t* head, int count, int max_index, double xlo, double xhi, double ylo,
             double yhi);
  void Remark(vertex_t* head);
  // In the list, as a walk from the head meets it, whatever its count.
  bool InList(const vertex_t* v) const {
    if (!marked_) return v->refs > 0;
    const size_t i = static_cast<size_t>(v->index);
    if (held_[i] == v) return mark_[i] == epoch_;
    const size_t k = ExtraAt(v);
    return k != kNoExtra && extras_[k].mark == epoch_;
  }
  // Listed, as the literal walks see it, with a count other than 0.
  bool Listed(const vertex_t* v) const { return InList(v) && v->refs != 0; }
  // The record of the index, when it is in the list and no other listed
  // vertex can share its position: while no record has been listed anew,
  // each was made when none at its position was listed, and none comes
  // back. (A record cut out through a stale back link can come back into
  // the list beside a newer one at its position.)
  vertex_t* InListOf(int index) const {
    if (marked_) return nullptr;
    const size_t i = static_cast<size_t>(index);
    vertex_t* v = i < held_.size() ? held_[i] : nullptr;
    return v != nullptr && InList(v) ? v : nullptr;
  }
  // v has been unlinked cleanly: cut out of the list and nothing else.
  void Unlinked(const vertex_t* v);
  // RemoveP is about to unlink v from the list whose head is `head`; false
  // when the grid cannot follow what that does to the walk (a record it
  // does not hold, an order it cannot place, or no marks yet where a back
  // link is stale), and the list must be walked.
  bool Unlinking(const vertex_t* v, const vertex_t* head);
  // NewP has just linked the new record v into the list; false when the
  // grid holds no marks yet, and the list must be walked.
  bool Listing(vertex_t* v);
  // Room for the records a step can list anew, asked for between steps;
  // before the grid holds marks it lists none.
  void ReserveListings() {
    if (marked_) MakeRoomForListings();
  }
  // A vertex in the list whose y is below y, near the highest such, or null.
  vertex_t* InListBelow(double y) const;
  // The first vertex in the list whose y is above y, or null when there is
  // none; what a walk of the list reaches after the vertices at y.
  vertex_t* FirstInListAbove(double y) const;
  // The last vertex in the list whose row of `rows` is at most `row`: its
  // link is what a walk of the list reaches after the vertices of that row
  // and below. Asked from a record of that row in the list, so there is one.
  vertex_t* LastInListUpTo(const GridAxis& rows, int row) const;
  // A vertex the literal containment test would find inside, or null.
  const vertex_t* FindInside(const ContainmentBox& box, int i0, int i1, int w,
                             const _point2d* const* cand, PassCounters& counters) const;

 private:
  void Fill(vertex_t* head, int count);
  // Marks v as met by the walk of this epoch; false when the grid does not
  // hold it.
  bool Mark(const vertex_t* v);
  // An unlinking is about to make the walk go from `from` (null: from the
  // head) straight to `to`: the records the walk met between leave the
  // list, and those it now meets from `to` until it rejoins the list come
  // back.
  bool Relinked(const vertex_t* from, const vertex_t* to);
  void MakeRoomForListings();
  // FindInside over the records added to the cells first .. last of a row.
  const vertex_t* FindInsideAdded(size_t first, size_t last, double xlo, double xhi,
                                  const ContainmentBox& box, int i0, int i1, int w,
                                  const _point2d* const* cand, PassCounters& counters) const;
  // The place of v in order_, or order_.size() when it is not there.
  size_t PlaceOf(const vertex_t* v) const;
  struct Entry {
    double x;
    double y;
    const vertex_t* v;
  };
  struct Ordered {
    double y;
    vertex_t* v;
  };
  // A record listed anew, in a chain of its cell.
  struct Added {
    Entry at;
    uint32_t next;
  };
  static constexpr uint32_t kNoAdded = ~uint32_t{0};
  // How far below y InListBelow looks before giving up; the walk from the
  // head is then as exact, only longer.
  static constexpr int kBelowLooks = 64;
  static constexpr int kCellsPerVertex = 4;
  // Records a step can list anew: one for each end of its two new sides.
  static constexpr size_t kListingsPerStep = 4;
  // How many records out of the list Relinked follows before giving up.
  static constexpr size_t kComebackLooks = 64;
  GridAxis xs_;
  GridAxis ys_;
  std::vector<uint32_t> first_;  // first entry of each cell, then the end
  std::vector<Entry> entries_;
  // By cell: the newest record added there; made when the grid first holds marks.
  std::vector<uint32_t> added_first_;
  std::vector<uint32_t> added_in_row_;  // by row of cells: how many were added there
  std::vector<Added> added_;
  // The held records by y, those in the list in list order. No record in
  // the list lies before first_listed_.
  std::vector<Ordered> order_;
  size_t first_listed_ = 0;
  std::vector<const vertex_t*> comeback_;  // scratch of Relinked
  std::vector<uint32_t> fill_;         // scratch of Fill
  std::vector<vertex_t*> held_;  // by point index: the record the grid holds
  // A record of an index the grid holds another record of: listed anew
  // while the older one is out of the list, or brought back into the list
  // through a stale link beside a newer one (the literal walks test both
  // whenever their counts are not 0, and a count can be -1). Held here with
  // a mark of its own, in an open-addressing table by address, at most half
  // full; a null record is a free slot.
  struct Extra {
    const vertex_t* v;
    uint32_t mark;
  };
  static constexpr size_t kNoExtra = ~size_t{0};
  static size_t ExtraHash(const vertex_t* v) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(v) * 0x9e3779b97f4a7c15ULL) >> 32);
  }
  // The slot of v, or kNoExtra.
  size_t ExtraAt(const vertex_t* v) const {
    if (extra_count_ == 0) return kNoExtra;
    const size_t mask = extras_.size() - 1;
    for (size_t k = ExtraHash(v) & mask;; k = (k + 1) & mask) {
      if (extras_[k].v == v) return k;
      if (extras_[k].v == nullptr) return kNoExtra;
    }
  }
  // Needs room for one more (RoomForExtras).
  void AddExtra(const vertex_t* v, uint32_t mark);
  void RoomForExtras(size_t more);
  std::vector<Extra> extras_;
  size_t extra_count_ = 0;
  std::vector<uint32_t> mark_;         // by point index: the epoch of the last walk that met it
  uint32_t epoch_ = 0;
  bool marked_ = false;
};

// Vertices found inside candidate triangles, tried with the full
// conditions before the grid. Consecutive candidates of one base edge are
// mostly refused by the same vertex, and the next base edge, close by, is
// mostly refused for a candidate by the vertex that refused it last time.
class InsideWitnesses {
 public:
  void Clear(int max_index);
  void Remember(int w, const vertex_t* inside);
  bool AnyInside(const VertexGrid& grid, const ContainmentBox& box, int i0, int i1, int w,
                 const _point2d* const* cand) const;

 private:
  static constexpr int kRecent = 4;
  const vertex_t* recent_[kRecent] = {};  // the newest at next_ - 1
  int next_ = 0;
  std::vector<const vertex_t*> by_candidate_;  // by point index of the candidate
};

// One side of the candidate triangle as IsIntersectE(i, j, k) tests it.
struct CandidateSide {
  int i;
  int j;
  int k;
  const _point2d* pi;
  const _point2d* pj;
  double ylo;
  double yhi;
  double xlo;
  double xhi;
  // The candidate triangle's lowest and highest corner: pnpoly puts no
  // point outside that band of heights inside.
  double corners_ylo;
  double corners_yhi;
};
CandidateSide candidate_side(const TTRI& t, int i, int j, int k);

// Does the listed edge e, its lower end at or below the side's top, block
// the side by IsIntersectE's table? Two exact shortcuts come first: an edge
// wholly below the side cannot block it, and lines_intersect reports
// nothing for disjoint x extents.
bool edge_blocks(const edge_t* e, const CandidateSide& s, const _point2d* const* cand);

// A test asked of each edge a structure finds near a side: the structure
// answers with the first edge for which it holds. `edge_blocks`, through
// `blocks_side`, for the pass; the tests look at what is found.
using NearEdgeTest = bool (*)(const edge_t* e, const CandidateSide& s, const _point2d* const* cand,
                              void* context);
bool blocks_side(const edge_t* e, const CandidateSide& s, const _point2d* const* cand, void*);

// The line through a candidate's side, for proving that a listed edge
// lies so far beside it that the side's crossing row cannot block it: the
// edge's box strictly on one side of the line, by enough, against the
// box's width, that the crossing lines_intersect computes cannot fall on
// the edge (docs/indexed-pass.md, "Edges proved beside the side"). An edge
// with an end at either end of the side, as one sharing an end index with
// it has, is never proved.
class SideLine {
 public:
  // m bounds every |coordinate| of the side and of the edges asked.
  SideLine(const _point2d& pi, const _point2d& pj, double m);
  // An edge whose ends are opposite corners of the box, its x extent
  // [xlo, xhi] and its y extent [ylo, yhi]: lines_intersect reports no
  // contact with the side, whichever end is given first.
  bool Beside(double xlo, double xhi, double ylo, double yhi) const {
    // The side of the line is affine in the point: least and greatest at
    // the corners the side's direction picks.
    const double least = sx_ * ((low_y_least_ ? ylo : yhi) - py_) -
                         sy_ * ((high_x_least_ ? xhi : xlo) - px_);
    const double most = sx_ * ((low_y_least_ ? yhi : ylo) - py_) -
                        sy_ * ((high_x_least_ ? xlo : xhi) - px_);
    return std::max(least, -most) * (xhi - xlo) >= reach_;
  }

 private:
  double px_, py_, sx_, sy_;
  bool low_y_least_;   // the least side of the line is at the box's lower y
  bool high_x_least_;  // and at its greater x
  // What the nearer corner's side times the box's width must reach; beyond
  // every value when no edge can be proved (coordinates too small).
  double reach_;
};

// The listed edges, live or retired, with their ends' coordinates copied
// beside them, in an array by the lower end's y, highest first, so that the
// edges IsIntersectE's walk meets (those whose lower end is at or below the
// side's top) are the array's tail. Walking it asks the same question of
// the same edges as the walk of the edge list, on adjacent memory, and
// passes over without touching an edge record those the walk's first two
// shortcuts would pass over. An edge is made near the bottom of the front
// and unlinked at the bottom, so the array changes at its tail.
class ListedEdgesByHeight {
 public:
  // `always_beside`: every edge the filter lets through is asked whether
  // it lies beside the side (forced, so that the differential tests meet
  // the proof on small polygons), not only on long walks where it pays.
  void Build(edge_t* head, int count, bool always_beside);
  // The listed edges for which keep(e) holds.
  template <class Keep>
  void BuildKept(edge_t* head, Keep keep, bool always_beside);
  void Add(edge_t* e);
  // The clean-up at y0: hands `unlink` every listed retired edge that ends
  // below y0, in the array's order, and forgets them.
  template <class Unlink>
  void UnlinkRetiredBelow(double y0, Unlink unlink);
  // The first edge in list order whose lower end is not below y (where
  // NewE's walk for an edge starting at y stops), else the last listed
  // edge; null when none is listed.
  edge_t* FirstStartingFrom(double y) const;
  // A listed edge that blocks the side by IsIntersectE's table, or null;
  // `walked` counts the edges it looks at.
  const edge_t* FirstBlocking(const CandidateSide& s, const _point2d* const* cand,
                              uint64_t& walked) const;
  // The same walk over the edges that share no end with the side only: the
  // others block it by their midpoint alone, which EdgeMidpoints answers.
  const edge_t* FirstBlockingApart(const CandidateSide& s, const _point2d* const* cand,
                                   uint64_t& walked) const;
  // How many entries the walk for a side whose top is y meets.
  size_t StartingUpTo(double y) const;

 private:
  struct Entry {
    double y0;
    double y1;
    double xlo;
    double xhi;
    edge_t* e;
  };
  // edge_blocks, the edges sharing an end with the side left out when apart.
  template <bool kApart>
  static bool Blocks(const edge_t* e, const CandidateSide& s, const _point2d* const* cand);
  // The first of the entries at `left` that blocks the side, those proved
  // beside it passed over (and counted in `proved`) unread.
  template <bool kApart>
  const edge_t* FirstBlockingNotBeside(const uint32_t* left, size_t count, const CandidateSide& s,
                                       const _point2d* const* cand, const SideLine& line,
                                       size_t& proved) const;
  template <bool kApart>
  const edge_t* Walk(const CandidateSide& s, const _point2d* const* cand, uint64_t& walked) const;
  static Entry EntryOf(edge_t* e);
  // The place of the first entry whose lower end lies below y.
  size_t TailBelow(double y) const;
  // The largest |coordinate| of the edges the array has held.
  void Bound(const Entry& n) {
    bound_ = std::max({bound_, std::fabs(n.xlo), std::fabs(n.xhi), std::fabs(n.y0), std::fabs(n.y1)});
  }
  std::vector<Entry> entries_;  // by y0, highest first
  double bound_ = 0;
  bool always_beside_ = false;
};

template <class Keep>
void ListedEdgesByHeight::BuildKept(edge_t* head, Keep keep, bool always_beside) {
  entries_.clear();
  bound_ = 0;
  always_beside_ = always_beside;
  for (edge_t* e = head; e != nullptr; e = e->next) {
    if (!keep(e)) continue;
    entries_.push_back(EntryOf(e));
    Bound(entries_.back());
  }
  std::reverse(entries_.begin(), entries_.end());
}

template <class Unlink>
void ListedEdgesByHeight::UnlinkRetiredBelow(double y0, Unlink unlink) {
  // An edge that ends below y0 starts below it: in the array's tail. Such
  // an edge is retired, since every live edge starts at or above y0.
  // The entries in front of the first one to go stay where they are.
  const size_t count = entries_.size();
  size_t k = TailBelow(y0);
  while (k < count && !(entries_[k].y1 < y0 && entries_[k].e->refs == 0)) ++k;
  size_t kept = k;
  for (; k < count; ++k) {
    const Entry& n = entries_[k];
    if (n.y1 < y0 && n.e->refs == 0) {
      unlink(n.e);
    } else {
      entries_[kept++] = n;
    }
  }
  entries_.resize(kept);
}


// The listed edges, live or retired, by the cells their bounding boxes
// cover, on a stack of grids: the finest with cells about as wide as the
// edges are long, each next one with cells twice as wide. An edge goes to
// the finest grid on which its box covers at most two cells each way, so a
// long edge costs as little as a short one; the cells are kept in a hash
// table, so empty ones cost nothing. IsIntersectE's walk meets exactly the
// listed edges whose lower end is at or below the side's top, and of those
// only an edge whose box meets the side's box can block it (one sharing an
// end with the side does; for any other lines_intersect answers 0 on
// disjoint extents), so looking at the boxes that meet the side's gives the
// walk's answer. The list functions report every edge listed and unlinked.
class ListedEdgeGrid {
 public:
  // `always`: answer every side the cells can answer cheaply, whatever the walk would cost.
  void Build(const edge_t* head, int count, double xlo, double xhi, double ylo, double yhi,
             bool always);
  void Add(const edge_t* e);
  void Remove(const edge_t* e);
  // A listed edge that blocks the side by IsIntersectE's table, or null;
  // false when looking at the cells would cost more than the walk of the
  // edge list, which then answers instead.
  bool AnyBlocking(const CandidateSide& s, const _point2d* const* cand,
                   const edge_t*& blocking) const;

 private:
  static constexpr uint32_t kNone = ~uint32_t{0};
  static constexpr uint64_t kNoCell = ~uint64_t{0};
  static constexpr int kMaxLevels = 30;  // 2^29 cells each way at most
  static constexpr int64_t kAlwaysCells = 6 << 12;  // forced: at most 4,096 cells a lookup
  struct Node {
    double xlo;
    double xhi;
    double ylo;
    double yhi;
    const edge_t* e;
    uint32_t next;
    int32_t cx0;  // the first cell of the edge's box on its grid, each way
    int32_t cy0;
  };
  struct Cell {
    uint64_t key;
    uint32_t head;
  };
  struct Place {
    int level;
    int cx0, cx1, cy0, cy1;  // on that grid
  };
  Place PlaceOf(double xlo, double xhi, double ylo, double yhi) const;
  static uint64_t Key(int level, int cx, int cy) {
    return (uint64_t(level) << 58) | (uint64_t(uint32_t(cx)) << 29) | uint32_t(cy);
  }
  // The chain of a cell, or null when the cell was never used.
  const uint32_t* Chain(uint64_t key) const;
  uint32_t& ChainMade(uint64_t key);
  void GrowCells();
  // Listed edges whose lower end lies in a row up to y's: about as many as
  // the walk to y meets.
  int StartingUpTo(double y) const;
  void CountStart(double y, int change);
  GridAxis xs_;
  GridAxis ys_;
  GridAxis rows_;  // coarse rows for the count of the walk's length
  int levels_ = 0;
  int held_[kMaxLevels] = {};  // edges on each grid
  std::vector<Cell> cells_;
  std::vector<Cell> moving_;  // the cells while their table grows
  size_t cells_used_ = 0;
  std::vector<int> starts_;  // a Fenwick tree: listed edges by the row of the lower end
  std::vector<Node> nodes_;
  uint32_t free_ = kNone;
  bool always_ = false;
};

// The listed edges by their midpoints, on a uniform grid over the extent of
// the listed vertices. An edge that shares an end with a side, or touches
// it, blocks the side only when pnpoly puts its midpoint inside the
// candidate triangle, and the rounding bound of candidate_x_range says in
// which cells of each row such a midpoint can lie: looking at those cells
// finds every such edge. Edges crossing the side are left to the other
// structures.
class EdgeMidpoints {
 public:
  void Build(const edge_t* head, int count, double xlo, double xhi, double ylo, double yhi);
  void Add(const edge_t* e);
  void Remove(const edge_t* e);
  // A listed edge, its lower end at or below the side's top, whose midpoint
  // may be inside the candidate triangle and that blocks the side by
  // IsIntersectE's table; null when there is none.
  const edge_t* AnyBlocking(const CandidateSide& s, const _point2d* const* cand) const {
    return FirstNear(s, cand, blocks_side, nullptr);
  }
  // The first edge whose midpoint may be inside, lower end at or below the
  // side's top, for which `test` holds.
  const edge_t* FirstNear(const CandidateSide& s, const _point2d* const* cand, NearEdgeTest test,
                          void* context) const;

 private:
  static constexpr uint32_t kNone = ~uint32_t{0};
  static constexpr int kCellsPerEdge = 2;
  struct Node {
    double mx;
    double my;
    double y0;
    const edge_t* e;
    uint32_t next;
  };
  size_t CellOf(double mx, double my) const {
    return static_cast<size_t>(ys_.Cell(my)) * static_cast<size_t>(xs_.cells()) +
           static_cast<size_t>(xs_.Cell(mx));
  }
  GridAxis xs_;
  GridAxis ys_;
  std::vector<uint32_t> heads_;   // by cell: the first node of its chain
  std::vector<uint32_t> in_row_;  // by row: the nodes held in it
  std::vector<Node> nodes_;
  uint32_t free_ = kNone;
};

// The listed horizontal edges of nonzero length present when it was built,
// by height and then by x. lines_intersect with a horizontal first segment
// depends on the segment only through its x ends and its intercept ca, which
// is the height itself up to a rounding bound; the crossing x it computes is
// monotone in ca, so at each height of the side's range the edges it can
// report as met lie within a window of x found from the bounds of ca. The
// list functions report every edge unlinked, which is then forgotten.
class HorizontalEdges {
 public:
  // False when the list holds no such edge.
  bool Build(const edge_t* head);
  bool Holds(const edge_t* e) { return Find(e) != nullptr; }
  void Remove(const edge_t* e);
  // A held edge, its lower end at or below the side's top, that lines_intersect
  // may report as meeting the side and that blocks it by IsIntersectE's
  // table; null when there is none. Edges the rounding bound cannot rule out
  // are asked in full.
  const edge_t* AnyBlocking(const CandidateSide& s, const _point2d* const* cand) const {
    return FirstNear(s, cand, blocks_side, nullptr);
  }
  // The first held edge lines_intersect may report as meeting the side,
  // lower end at or below the side's top, for which `test` holds.
  const edge_t* FirstNear(const CandidateSide& s, const _point2d* const* cand, NearEdgeTest test,
                          void* context) const;

 private:
  struct Entry {
    double y;
    double xlo;
    double xhi;
    const edge_t* e;  // null once unlinked
  };
  struct Height {
    double y;
    double ratio;    // the largest (|x0| + |x1|) / |x1 - x0| of its edges
    uint32_t begin;  // its entries, by xlo
    uint32_t end;
    bool ascending;  // xhi ascends with xlo, as on a line cut into pieces
  };
  Entry* Find(const edge_t* e);
  const edge_t* FirstAt(const Height& h, double from, double to, const CandidateSide& s,
                        const _point2d* const* cand, NearEdgeTest test, void* context) const;
  std::vector<Entry> entries_;
  std::vector<Height> heights_;  // ascending
  double largest_x_ = 0;         // the largest |x| of an end of a held edge
};

// The listed edges with an end at one vertex, the hub (the apex of a fan),
// for the crossing walk of a side that does not end there. IsIntersectE's
// walk can be stopped only by an edge whose box meets the side's, so only
// by one whose x range reaches the side's: their lower ends, descending,
// and their upper ends, ascending, are kept in two arrays, and the shorter
// run of edges reaching the side is asked. A new spoke of a fan lies
// beyond the others, at the arrays' ends.
class Spokes {
 public:
  void Clear() {
    by_xlo_.clear();
    by_xhi_.clear();
  }
  void Add(const edge_t* e);
  // The clean-up at y0: forgets the retired spokes that end below it.
  void DropRetiredBelow(double y0);
  // A spoke, its lower end at or below the side's top and no end shared
  // with the side, that blocks the side by IsIntersectE's table, or null.
  const edge_t* FirstBlockingApart(const CandidateSide& s, const _point2d* const* cand) const;

 private:
  struct Entry {
    double y0;
    double y1;
    double xlo;
    double xhi;
    const edge_t* e;
  };
  std::vector<Entry> by_xlo_;  // descending xlo
  std::vector<Entry> by_xhi_;  // ascending xhi
};

// Edges found blocking a candidate's side, tried first for the next
// candidates: the candidates of one base edge are mostly blocked by the
// same few edges. An edge blocking either side refuses the candidate, as
// IsIntersectE would, while it is listed.
class BlockingEdges {
 public:
  void Clear();
  void Remember(const edge_t* e);
  // Before the clean-up unlinks the retired edges below y0.
  void Unlinking(double y0);
  bool AnyBlocks(const CandidateSide& a, const CandidateSide& b, const _point2d* const* cand);
  // The edge that blocked last, when it is certainly still listed.
  const edge_t* LastListed() const {
    const Slot& slot = recent_[last_];
    const edge_t* e = slot.e;
    return e != nullptr && (e->refs == 1 || !(e->p1->y < slot.highest_unlink)) ? e : nullptr;
  }

 private:
  struct Slot {
    const edge_t* e = nullptr;
    double highest_unlink = 0;  // the highest clean-up since it was found
  };
  static constexpr int kRecent = 4;
  Slot recent_[kRecent];
  int next_ = 0;
  int last_ = 0;  // the slot that blocked last, tried first
};

// The live edges in horizontal slabs: each edge in every slab its y-span
// meets (while edges are not ordered, one across very many slabs in a list
// every query meets instead), so the slab of a scanline and that list hold
// every live edge crossing it. The
// pass reports every edge it makes live and every live edge it retires.
// In a slab, the edges that cross all of it are kept in x order where that
// order is certified: every two neighbours' computed crossings are apart
// by more than their rounding at both ends of the slab, so at any scanline
// in it the computed crossings of the ordered edges strictly ascend and a
// search counts them. Every other edge of the slab (one ending inside it,
// one too close to its neighbours, or crossing them) is loose and tested in
// full. The slabs start with every edge loose; when the queries meet many
// loose edges the slabs are laid again thinner, and with edges ordered.
class LiveEdgeSlabs {
 public:
  // `ordered`: order edges from the start, not only once the slabs are thinner.
  void Build(const edge_t* head, double ylo, double yhi, int live_count, double span_sum,
             bool ordered);
  void Add(const edge_t* e);
  // e is about to be retired (nothing to do when it is already); the loose
  // lists drop it when a query meets it with a count of 0.
  void Remove(const edge_t* e) {
    if (ordering_ && e->refs == 1) Unorder(e);
  }
  // The scanline test's parity: at least one crossing at or right of xt and
  // an odd number of distinct crossings at or left of it.
  bool OddCrossingsUpTo(double ys, double xt, PassCounters& counters);
  // After a step: thinner slabs, built from the edge list, when the queries
  // have met many loose edges.
  void ThinIfLoose(const edge_t* head) {
    if (queries_ >= kThinAfter && loose_met_ >= kLoosePerQuery * queries_) Thin(head);
  }

 private:
  // The edge's ends copied beside it: the points never change in a call.
  struct Entry {
    double x0;
    double y0;
    double x1;
    double y1;
    const edge_t* e;
  };
  // An ordered edge, with the larger |x| of its ends, which bounds the
  // rounding of its crossings.
  struct Edge {
    Entry at;
    double size;
  };
  static constexpr uint32_t kNoId = ~uint32_t{0};
  // A slab's ordered edges, laid only once edges are ordered.
  struct Slab {
    double lo;   // every scanline of the slab lies in [lo, hi]: checked by a query
    double hi;
    double mid;  // a height in [lo, hi], at which an ordered edge is looked for
    bool orderable;  // lo and hi allow the rounding bound (moderate, lo <= hi)
    std::vector<uint32_t> ordered;  // crossings strictly ascending at every scanline of the slab
  };
  // Thinner slabs once this many queries have met this many loose edges each.
  static constexpr uint64_t kThinAfter = 256;
  static constexpr uint64_t kLoosePerQuery = 24;
  void Thin(const edge_t* head);
  void Unorder(const edge_t* e);
  void AddOrdering(const edge_t* e);
  void AddLoose(size_t slab, const Entry& entry);
  void DropRetired(size_t slab);
  void Lay(int slab_count);
  bool Spans(const Slab& slab, const Entry& edge) const {
    return edge.y0 < slab.lo && edge.y1 >= slab.hi;
  }
  bool Apart(const Edge& left, const Edge& right, const Slab& slab) const;
  bool PlaceOrdered(Slab& slab, uint32_t id);
  // The number of ordered edges whose crossing at ys is at or left of x.
  size_t OrderedUpTo(const std::vector<uint32_t>& ordered, double ys, double x) const;
  // How many of the values, distinct and ascending, are crossings at ys of
  // the first `below` ordered edges.
  size_t OrderedMatches(const std::vector<uint32_t>& ordered, size_t below, double ys,
                        const double* values, size_t count) const;
  size_t DistinctLeft();
  GridAxis axis_;
  double ylo_ = 0;
  double yhi_ = 0;
  int slab_limit_ = 1;
  // Whether edges are ordered: only once the slabs are laid thinner, since
  // with few loose edges a query costs less than keeping the order.
  bool ordering_ = false;
  std::vector<std::vector<Entry>> loose_;  // by slab; a retired edge dropped when a query meets it
  // While edges are not ordered: the edges across more than kLongSlabs
  // slabs, met by every query instead of copied into each (a fan from one
  // vertex makes an edge across every slab at each step).
  static constexpr int kLongSlabs = 64;
  std::vector<Entry> long_;
  // By slab: the size at which a loose list next drops its retired edges.
  static constexpr uint32_t kFirstLooseLimit = 16;
  std::vector<uint32_t> loose_limit_;
  std::vector<Slab> slabs_;               // by slab, while edges are ordered
  std::vector<Edge> edges_;  // the ordered edges, by the ids the lists hold
  std::vector<double> left_;  // scratch: loose crossings at or left of xt
  uint64_t queries_ = 0;        // since the slabs were laid
  uint64_t loose_met_ = 0;
};

// The index sets of the recorded triangles: sorted triples of three distinct
// indices, and every pair of distinct indices a triangle holds.
class TriangleSets {
 public:
  void Clear(size_t expected);
  void Add(int a, int b, int c);
  enum class Answer { absent, present, ask_list };
  // Whether a recorded triangle of `list` (the records added so far) holds
  // a, b and c, in any order and counting repeats once; ask_list when all
  // three are one index. The pairs are only asked for when a base edge's
  // ends are one index, so their set is made from the list the first time.
  Answer Holds(int a, int b, int c, const k5_TRIANGLE* list);
  static uint64_t Mix(uint64_t key);

 private:
  struct Triple {
    int32_t a;
    int32_t b;
    int32_t c;
  };
  void AddPair(int a, int b);
  void AddTriple(int a, int b, int c);
  bool HasPair(int a, int b) const;
  bool HasTriple(int a, int b, int c) const;
  void GrowPairs();
  void GrowTriples();
  void MakePairs(const k5_TRIANGLE* list);
  std::vector<uint64_t> pairs_;
  std::vector<uint64_t> moving_pairs_;  // the pairs while their table grows
  std::vector<Triple> triples_;
  std::vector<Triple> moving_triples_;  // the triples while their table grows
  bool pairs_made_ = false;  // pairs_ holds the pairs of every record added
  size_t pair_count_ = 0;
  size_t triple_count_ = 0;
};

// The listed edges by the unordered pair of their end indices. The lists
// hold at most one listed edge per pair (`Add` says when a second one
// comes), so a walk looking for an edge joining two indices finds that one.
// Memory is asked for only by `Clear` and `Reserve`.
class ListedPairs {
 public:
  void Clear(size_t expected);
  // Room for `more` further edges without asking for memory.
  void Reserve(size_t more);
  // False when an edge of the same pair is listed already.
  bool Add(edge_t* e);
  void Remove(const edge_t* e);
  edge_t* Joining(int a, int b) const;

 private:
  static uint64_t Key(int a, int b);
  void Place(edge_t* e);
  std::vector<edge_t*> slots_;  // open addressing, linear probing; null is empty
  std::vector<edge_t*> moving_;  // the entries while the table grows
  size_t count_ = 0;
};
