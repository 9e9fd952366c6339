// The advancing-front pass for small polygons: the literal sweep, step for
// step, asking the literal questions of arrays that mirror the lists
// instead of walking the records. The lists stay the truth: every change
// is made by the list functions themselves, in the literal order, so the
// pool sees the same allocations at the same moments.
//
// The mirrors hold the lists in reverse, the head last, so that the work
// at the bottom of the sweep (walks from the head, new edges, unlinked
// records) happens at the arrays' ends:
//  - the listed vertices, coordinates and index copied beside the record;
//    a vertex's count is read from its record, which the list functions
//    change without telling anyone;
//  - the listed edges, both ends' coordinates and indices copied beside
//    the record; whether an edge is live is read from its record;
//  - the live edges again, with their coordinates, for the scanline test:
//    an edge goes in when NewE lists it and out when the pass retires it,
//    as a base edge or as the edge InsertE finds joining a triangle's side;
//  - the index sets of the recorded triangles with three distinct indices;
//  - what refused earlier candidates, asked first: the edge that blocked a
//    side last, forgotten as the clean-up unlinks it, and the vertices
//    found inside, trusted only while a record of their index known to be
//    listed is theirs (an unlinking clears it, a reading sets it).
// Every coordinate must be finite and of moderate size, so that both lists
// stay sorted and no formula overflows; Build checks it, and the literal
// pass runs otherwise. docs/indexed-pass.md gives the argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "mesh/list_guide.h"
#include "mesh/records.h"
#include "tess/edge_crossing_sides.h"
#include "tess/small_loading_guide.h"

class IndexedPass;
class TTRI;

// An allocator whose resize leaves new entries uninitialised, for mirrors
// that are overwritten whole each time they are read: growing one back to
// a list's size after a sweep shrank it then clears nothing.
template <class T>
struct UninitialisedOnResize : std::allocator<T> {
  UninitialisedOnResize() = default;
  template <class U>
  UninitialisedOnResize(const UninitialisedOnResize<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

class SmallPass final : private ListGuide {
 public:
  // Lists of any size take this pass when the choice is automatic. From
  // kMirroredFrom it asks its questions of the mirrors; below, the lists'
  // own walks are as short as the mirrors' and the mirrors would cost their
  // building and upkeep, so it walks the lists, asking the same questions in
  // the same shortened forms. At 64 the pairs' bits that spare InsertE its
  // walks on the lists (TTRI::kJoinedBelow) stop covering every index.
  static constexpr int kMirroredFrom = 64;
  // Contours of at least this many points (and fewer than the indexed
  // pass's loading guide's) are loaded with the small loading guide when
  // the choice is automatic.
  static constexpr int kGuidedLoadingFrom = 24;
  // From the indexed pass's loading guide's size up to below this many
  // points, contours whose consecutive points seldom share a height are
  // loaded with the small loading guide too: its walks from the record it
  // handled last are short there, and it needs no sort.
  static constexpr int kFewLevelGuidedBelow = 2000;
  // When the choice is automatic, from kWatchedFrom vertices on, the pass
  // hands the sweep over to the indexed pass between two steps once the
  // walks of a window of kWindowSteps steps (the candidate walk and the
  // tests' walks of the arrays) have met a wide front's worth of entries:
  // kWideFrontWalks a step for each vertex listed at the start, and from
  // kWideFrontMostFrom vertices on kWideFrontWalksMost a step, whatever
  // the size. Each of those walks crosses the whole front, where the
  // indexed pass looks at a few cells and slabs; the upkeep of the arrays
  // moves entries of the front only. Map polygons walk a few hundred
  // entries a step at any size, the n-gon and the spiral a few dozen to a
  // few hundred, and keep this pass. The count is asked before each step
  // and every kWalkChecked entries of the candidate walk, which changes
  // nothing in the lists until it accepts.
  static constexpr int kWatchedFrom = 150;
  static constexpr int kWindowSteps = 32;
  static constexpr uint64_t kWideFrontWalks = 3;
  static constexpr int kWideFrontMostFrom = 2000;
  static constexpr uint64_t kWideFrontWalksMost = 3000;
  static constexpr int kWalkChecked = 64;

  // Makes ready for t's lists of `listed` vertices, mirroring them from
  // kMirroredFrom on; false when they break an assumption of the pass (or
  // the memory for the mirrors cannot be had), and the literal pass must run.
  bool Build(const TTRI& t, int listed);
  // The sweep, from the lowest live edge; same results as the literal pass.
  int Sweep(TTRI& t, unsigned int* out_count);
  // The guide for loading the points 0 .. count-1, or null when they do not
  // allow one (or its memory cannot be had).
  ListGuide* GuideLoading(const _point2d* points, int count);
  // The guide GuideLoading gives.
  const ListGuide* LoadingGuide() const { return &loading_; }

 private:
  struct Vertex {
    double x;
    double y;
    int32_t index;
    vertex_t* rec;
  };
  struct Edge {
    double x0;
    double y0;
    double x1;
    double y1;
    double xmin;
    double xmax;
    int32_t i0;
    int32_t i1;
    edge_t* rec;
  };
  struct LiveEdge {
    double x0;
    double y0;
    double x1;
    double y1;
    edge_t* rec;
  };
  struct Triple {
    int32_t a;
    int32_t b;
    int32_t c;
  };

  // The mirrors of t's lists, whose vertex list holds `listed` records.
  bool BuildMirrors(const TTRI& t, int listed);
  // The sweep on the lists themselves, for lists below kMirroredFrom.
  int SweepLists(TTRI& t, unsigned int* out_count);
  static bool ListByIndex(TTRI& t);
  bool ListMirrorByIndex(TTRI& t) const;
  int StepLists(TTRI& t, unsigned int* out_count);
  // The step's clean-up on the lists; the lowest live edge after it, or null.
  static edge_t* UnlinkRetiredBelowLists(TTRI& t, double y0);
  // Which indices are corners of the triangles SweepLists made, so that
  // IsT is asked only of triples whose indices all are.
  void ClearCorners(const TTRI& t);
  bool MayBeMade(int a, int b, int c) const;
  void NoteCorners(int a, int b, int c);
  // Lets InsertE know the pairs no listed edge joins during SweepLists.
  static void NoteJoined(TTRI& t);
  bool ListedScanInside(TTRI& t, const edge_t* from, int i, int j, int k);
  bool ListedVertexInside(const TTRI& t, int i0, int i1, int w) const;
  bool ListedSidesBlocked(const TTRI& t, int i0, int i1, int w) const;
  bool MirrorVertexList(const TTRI& t, size_t count);
  bool MirrorEdgeList(const TTRI& t);
  bool RereadVertexList(const TTRI& t);
  int SweepMirrored(TTRI& t, unsigned int* out_count);
  // The entries a step of a wide front meets in the walks, for lists of
  // `listed` vertices.
  static uint64_t WideFrontWalksPerStep(int listed);
  // Whether the indexed pass should take over before this step; counts the step.
  bool HandOverDue();
  // Whether the walks of this window, with `more` entries not yet counted,
  // have met a wide front's worth, when the pass watches for one.
  bool FrontWide(uint64_t more) const {
    return watch_front_ && window_walked_ + more >= wide_front_walk_;
  }
  // In the candidate walk, `walked` entries into it: forced, in its step;
  // chosen, on a wide front.
  bool HandOverInWalk(uint64_t walked) const {
    return steps_ == handover_step_ || FrontWide(walked);
  }
  // Whether the indexed pass took the sweep over from here.
  bool TakenOver(TTRI& t);
  // Counts n entries a walk met; the answer it gives.
  bool Walked(std::ptrdiff_t n, bool answer) {
    window_walked_ += static_cast<uint64_t>(n);
    return answer;
  }
  // Whether v forms with the base edge a triangle the literal pass accepts.
  // The base edge lies at base_slot of the mirror.
  bool CandidateFits(TTRI& t, const Edge& base, size_t base_slot, const Vertex& v);
  // What refused the last candidates, asked before the scanline test.
  bool RefusedByLast(int i0, int i1, int w, const _point2d* const* cand);
  bool LastBlockerCrosses(int i0, int i1, int w);
  bool LastBlockerBlocks(int i0, int i1, int w, const _point2d* const* cand) const;
  bool WitnessInside(const Vertex& t, int i0, int i1, int w, const _point2d* const* cand) const;
  bool ScanlineInside(int i, int j, int k);
  bool VertexInside(int i0, int i1, int w, const _point2d* const* cand);
  bool SideBlocked(const TTRI& t, int i, int j, int k, size_t base_slot);
  // Remembers e as the edge that blocked last; true.
  bool Blocked(const Edge& e, bool by_midpoint);
  bool TriangleMade(int a, int b, int c) const;
  void RememberTriangle(int a, int b, int c);
  void GrowTriangles();
  // The slot of the lowest live edge at or after `from` (counting down), or -1.
  int LowestLiveFrom(int from) const;
  // The step's clean-up; the slot of the lowest live edge after it, or -1.
  int UnlinkRetiredBelow(TTRI& t, double y0);
  // Its walk, when a retired edge may end below y0.
  void UnlinkEndingBelow(TTRI& t, double y0);
  int SlotOfVertex(const vertex_t* v) const;
  size_t EdgesNotBelow(double y) const;
  static Edge MirrorOf(edge_t* e);
  edge_t* RetireJoining(int a, int b, double ylow, size_t not_below);
  bool InsertMirrored(TTRI& t, int a, int b);
  void MirrorListed(edge_t* e, size_t at);
  void AddLive(edge_t* e);
  void Retired(const Edge& e);
  void RetireLive(const edge_t* e);

  vertex_t* ListedVertexBefore(int, double) override { return nullptr; }
  vertex_t* ListedVertexOf(int index) override;
  edge_t* ListedEdge(int lower) override;
  bool MayBeJoined(int, int) override { return true; }
  bool KnowsJoining(int a, int b, edge_t*& joining) override;
  void Unlinking(const vertex_t* v, const vertex_t* head) override;
  void Listed(vertex_t*) override { lost_ = true; }
  void EdgeListed(edge_t* e) override;
  // The pass unlinks edges only in its own clean-up, which keeps the mirror.
  void EdgeUnlinking(const edge_t*) override {}

  SmallLoadingGuide loading_;
  const _point2d* points_ = nullptr;
  std::vector<Vertex, UninitialisedOnResize<Vertex>> vertices_;  // the vertex list, head last
  std::vector<Edge, UninitialisedOnResize<Edge>> edges_;  // the edge list, head last
  // the live edges, by the lower end's y, lowest last
  std::vector<LiveEdge, UninitialisedOnResize<LiveEdge>> live_;
  std::vector<Triple> triangles_;  // open addressing; a < 0 marks a free slot
  std::vector<Triple> moving_;     // the triples while their table grows
  std::vector<double> crossings_;  // scratch of the scanline test
  size_t triangle_count_ = 0;
  edge_t* base_ = nullptr;  // the base edge while its triangle's edges are made
  size_t base_slot_ = 0;    // its slot in the mirror of the edges
  // No edge above this slot of the mirror is live once the step's edges
  // are made: the base edge was the lowest live edge, and each new edge
  // goes in at or below the slot, or moves it to its own.
  size_t live_from_ = 0;
  // No retired listed edge ends below this height; the clean-up walks only
  // when y0 lies above it.
  double retired_ends_from_ = 0;
  // The edge that blocked a side last, while listed (the clean-up forgets
  // it as it unlinks it), and the vertices found inside a candidate: the
  // last one, and the last for each candidate index. Consecutive
  // candidates are mostly refused by the same one, and a candidate tried
  // again for the next base edge by the same one as before.
  Edge blocker_{};                     // none while rec is null
  EdgeCrossingSides blocker_sides_;    // its half of the crossing test, made once
  Vertex witness_{};                   // none while rec is null
  std::vector<Vertex> witness_of_;     // by the candidate's index
  std::vector<vertex_t*> listed_of_;  // by index: a record certainly listed
  bool blocked_last_ = false;  // the last of the two to refuse was the edge
  // After the edge, the vertices are asked until they have let this many
  // candidates through in a row since one refused or was found.
  static constexpr int kWitnessMisses = 4;
  int witness_misses_ = 0;
  // The edge blocked by its midpoint, and has refused every candidate it
  // was asked of since.
  bool blocked_by_midpoint_ = false;
  // The vertex list changed in a way the mirror could not follow; it is
  // read again after the step.
  bool lost_ = false;
  // The lists are walked themselves, without mirrors.
  bool lists_only_ = false;
  // On the lists themselves, by index: a corner of a triangle made in this
  // sweep where the entry is the sweep's stamp, for the indices
  // 0 .. corners_size_-1 (none when it is 0).
  std::vector<uint32_t> corner_;
  uint32_t corners_size_ = 0;
  uint32_t corner_stamp_ = 0;
  // The handover to the indexed pass: the step it is forced at (or -1),
  // whether a wide front hands over, the steps begun, the entries the walks
  // met in this window of steps, and the pass taking over.
  int handover_step_ = -1;
  bool watch_front_ = false;
  int steps_ = 0;
  uint64_t window_walked_ = 0;
  uint64_t wide_front_walk_ = 0;  // the entries a window's walks meet on a wide front
  IndexedPass* taking_over_ = nullptr;
  // The vertex mirror was read again: back links may be stale and two
  // listed records may share an index, so NewP walks the list itself.
  bool reread_ = false;
};
