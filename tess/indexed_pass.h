// The indexed advancing-front pass: the same sweep as the literal one, with
// each test of a candidate answered from an index over the lists instead of
// a walk from the head. Every test is a pure question about the lists, and a
// candidate is taken only when all of them say yes, so any structure that
// gives the same answers, asked in any order, takes the same vertices.
//
// The lists stay the truth; the indices only mirror them:
//  - every coordinate must be finite and of moderate size, so that both
//    lists stay sorted by y and no formula overflows; Build checks it, and
//    the literal pass runs otherwise;
//  - a vertex is listed exactly while its count is above 0, until an edge
//    is made to a vertex that has left the list: NewP then lists a record
//    whose back link stays null, and unlinking can cut vertices out of the
//    list (or bring them back) with their counts untouched. The list
//    functions tell the pass of every listing and unlinking; it follows the
//    clean ones and, after a step with any other, marks the listed vertices
//    by a walk of the list.
//  - while it sweeps, the pass shows NewP and NewE where their walks may
//    start: a vertex it knows is listed below the one sought, and the base
//    edge, from which NewE finds its place in either direction.
// docs/indexed-pass.md gives the argument for each index.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/list_guide.h"
#include "mesh/records.h"
#include "tess/crossed_cells.h"
#include "tess/indexed_index.h"
#include "tess/loading_guide.h"

class TTRI;

class IndexedPass final : private ListGuide {
 public:
  // Contours of at least this many points are loaded with this pass's
  // loading guide whatever the pass (unless the literal one is forced).
  static constexpr int kGuidedLoadingFrom = 1000;
  // Once the crossing walks have met this many edges on average (after a
  // few of them), and at least a kEdgeGridWalkShare-th of the edges listed
  // when the pass began, the crossing test looks up the edges near a side
  // instead of walking the array of the listed edges; with shorter walks
  // the look-ups and upkeep of the grid cost more than they save (random
  // stars of 3,000 points: 15 % slower with the grid from 48 edges on).
  // Taking over a wide front, the walks are long for the star, the square
  // with holes and the widest map polygons too, a sixth of the listed edges
  // or less, where the grid's cache misses cost more than its walks save;
  // the comb's walks seven tenths.
  static constexpr uint64_t kEdgeGridWalks = 32;
  static constexpr uint64_t kEdgeGridMeanWalk = 1000;
  static constexpr uint64_t kEdgeGridWalkShare = 4;
  // Refusals by the last blocking edge, for one base edge, before its
  // crossed cells are asked: each cell's proof costs about as much as a few
  // segment tests, and most edges refuse a few candidates from each end
  // only (world-10m-land polygon 29: 1,257.3 million instructions from 4
  // refusals on, 1,226.9 from 64).
  static constexpr int kCellsAfterRefusals = 64;

  // Mirrors t's lists; false when they break an assumption of the indices
  // (or the memory for them cannot be had), and the literal pass must run.
  bool Build(const TTRI& t);
  // The sweep, from the lowest live edge; same results as the literal pass.
  int Sweep(TTRI& t, unsigned int* out_count);
  // The guide for loading the points 0 .. count-1, or null when they do not
  // allow one (or its memory cannot be had).
  ListGuide* GuideLoading(const _point2d* points, int count);

  // Candidates examined and tests asked in the last sweep, for benchmarks.
  const PassCounters& counters() const { return counters_; }
  // After Build, taking over the small polygons' pass's sweep, which has
  // listed a record anew when listed_anew.
  void TakingOver(const TTRI& t, bool listed_anew);
  void ForgetCounters() { counters_ = PassCounters{}; }

 private:
  bool BuildIndices(const TTRI& t);
  int SweepIndexed(TTRI& t, unsigned int* out_count);
  bool CandidateFits(TTRI& t, const edge_t* e, const vertex_t* v);
  bool ScanlineInside(const TTRI& t, int i, int j, int k);
  // The edge that refused the last candidate crosses a side of this one
  // inside both: refused before its triangle is looked at. Asked while
  // AskLastBlocker, asked again after each CandidateFits, says so.
  bool LastBlockerCrosses(const TTRI& t, int i0, int i1, int w);
  // LastBlockerCrosses, counted as a refusal of this base edge's candidates.
  bool LastBlockerRefuses(const TTRI& t, const edge_t* e, const vertex_t* v);
  // Once the last blocking edge has refused a run of this base edge's
  // candidates: the first record from v on, as the walk meets them, that
  // no band or cell it is proved to cross the sides to refuses, or null at
  // the list's end. Out of the walk's line, so that the segment test of
  // most candidates keeps its registers.
  vertex_t* FirstNotProvedRefused(const edge_t* e, vertex_t* v, double flat);
  // When v begins a band the edge is proved to refuse whole, the band's
  // last listed record; otherwise null. The cells made ready first.
  vertex_t* AskBand(const edge_t* e, const vertex_t* v);
  // An edge refused the last candidate and is certainly still listed; it is
  // made the one LastBlockerCrosses asks.
  bool AskLastBlocker();
  // The accepted triangle's edges and triangle go into the indices.
  void Mirror(const TTRI& t, edge_t* made0, edge_t* made1);
  // After a step: a walk of the vertex list when it changed in a way the
  // pass could not follow.
  void FollowVertexList(const TTRI& t);
  // After a step: the listed-edge grid, once the walks have shown they are long.
  void StartEdgeGridIfWalksAreLong(const TTRI& t);
  // The crossing test by place where most listed edges are horizontal: the
  // edges by their midpoints, the horizontal ones by height, the others in
  // an array walked for the edges sharing no end with the side. False when
  // the list holds no horizontal edge.
  bool StartApartWalks(const TTRI& t, int listed);
  const edge_t* BlockingApart(const CandidateSide& side, const _point2d* const* cand);

  vertex_t* ListedVertexBefore(int index, double y) override;
  vertex_t* ListedVertexOf(int index) override;
  edge_t* ListedEdge(int lower) override;
  bool MayBeJoined(int, int) override { return true; }
  bool KnowsJoining(int a, int b, edge_t*& joining) override;
  void Unlinking(const vertex_t* v, const vertex_t* head) override;
  void Listed(vertex_t* v) override;
  void EdgeListed(edge_t* e) override;
  void EdgeUnlinking(const edge_t* e) override;
  // The clean-up after a step: unlinks the retired edges whose upper end
  // lies below y0, all of which start no higher than y0.
  void UnlinkRetiredBelow(TTRI& t, double y0);
  // The lowest live edge after a step on `base`.
  edge_t* LowestLiveAfter(edge_t* base, edge_t* made0, edge_t* made1);
  // The first live edge from e on in list order, or null.
  edge_t* FirstLiveFrom(edge_t* e);
  void ForgetRetiredRun() { run_first_ = run_end_ = nullptr; }

  LoadingGuide loading_;
  VertexGrid vertices_;
  LiveEdgeSlabs live_edges_;
  ListedEdgesByHeight listed_by_height_;
  ListedEdgeGrid listed_edges_;
  // While apart_walks_: the structures of StartApartWalks. Every listed
  // edge horizontal_ does not hold is in spokes_ when it has an end at
  // hub_, the vertex with the most such edges when they were started (the
  // apex of a fan), and in not_horizontal_ otherwise.
  EdgeMidpoints midpoints_;
  HorizontalEdges horizontal_;
  ListedEdgesByHeight not_horizontal_;
  Spokes spokes_;
  double hub_y_ = 0;
  std::vector<int> ends_at_;  // scratch of StartApartWalks, by point index
  int hub_ = -1;
  int max_index_ = 0;
  bool apart_walks_ = false;
  bool AtHub(const edge_t* e) const { return e->i0 == hub_ || e->i1 == hub_; }
  ListedPairs pairs_;
  TriangleSets triangles_;
  InsideWitnesses witnesses_;
  BlockingEdges blockers_;
  EdgeCrossingSides last_blocker_;  // the edge LastBlockerCrosses asks, its half made once
  CrossedCells crossed_cells_;      // the cells it crosses the sides to, from this base edge
  bool cells_stale_ = true;         // the cells were proved for another edge or base edge
  int refusals_ = 0;                // its segment tests' refusals since then
  int cells_after_ = kCellsAfterRefusals;  // refusals before the cells are asked; forced, 0
  int cells_from_ = kCellsAfterRefusals;   // the same for the edge asked; never a vertical one
  // The height from which the walk asks its band next: the next band's
  // least height, or beyond every height when bands are not asked.
  double band_ends_ = HUGE_VAL;
  PassCounters counters_;
  const _point2d* points_ = nullptr;  // the points of the sweep
  edge_t* base_ = nullptr;  // the base edge while its triangle's edges are made
  edge_t* made_ = nullptr;  // the edge the last InsertE made, if it made one
  // A run of retired edges FirstLiveFrom walked: from run_first_ (retired)
  // to run_end_, the edge after them, at the same height; both listed.
  edge_t* run_first_ = nullptr;
  edge_t* run_end_ = nullptr;
  bool relinked_ = false;   // the vertex list changed in a way not yet followed
  bool edge_grid_ = false;  // the crossing test uses listed_edges_
  bool forced_ = false;     // the indexed pass was forced, not chosen
  // The last candidate a remembered vertex or edge refused was refused by an edge.
  bool blocked_last_ = false;
  // The crossing walks so far and the edges they met, while the grid is off.
  uint64_t walks_ = 0;
  uint64_t walked_ = 0;
  uint64_t listed_at_start_ = 0;  // the listed edges when the pass began
  // The extent of the listed vertices when the pass began, for the grid.
  double xlo_ = 0, xhi_ = 0, ylo_ = 0, yhi_ = 0;
};
