// The tesselator object: the whole working state of one tesselation. The
// data members follow the k5_interface members in the order hosts rely on.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/list_guide.h"
#include "mesh/records.h"
#include "shell/k5_host.h"
#include "shell/k5_interface.h"

class IndexedPass;
class SmallPass;

// Frees the indexed pass's working memory with the object that holds it.
struct IndexedPassRelease {
  void operator()(IndexedPass* pass) const noexcept;
};

// Frees the small polygons' pass's working memory likewise.
struct SmallPassRelease {
  void operator()(SmallPass* pass) const noexcept;
};

// Which advancing-front pass runs: chosen by size, or forced for tests and
// benchmarks through POLYTESS_PASS=literal|indexed|small|handover. The
// forced handover is the small polygons' pass at any size, handing the
// sweep over to the indexed pass a third of the way through.
enum class PassChoice : uint8_t { automatic, literal, indexed, small, handover };

// The choice POLYTESS_PASS names; automatic when it is unset or unknown.
PassChoice pass_choice_from_environment();

class TTRI final : public k5_TESSELATOR {
 public:
  TTRI() = default;

  void DeleteThis() override;
  const char* GetInterfaceName() override;
  int GetInterfaceVersion() override;
  int Tesselate(const _point2d* points, const unsigned int* counts, unsigned int holes,
                unsigned int* out_count, k5_TRIANGLE** out_tris) override;

  // Vertex list (mesh/vertex_list.cpp). NewP's answer from the array by
  // index is inline: on small polygons most calls end there.
  vertex_t* NewP(int& index) {
    if (vertex_t* listed = ListedRecordOf(index)) {
      ++listed->refs;
      return listed;
    }
    return NewPUnlisted(index);
  }
  // RemoveP's count is inline; the unlinking it ends in now and then is not.
  void RemoveP(vertex_t* vertex) {
    if (vertex == nullptr) return;
    if (--vertex->refs != 0) return;
    UnlinkP(vertex);
  }
  void RestorePrevP();

  // Edge list (mesh/edge_list.cpp).
  edge_t* NewE(int a, int b, unsigned char border);
  // RemoveE's count, and the release of both ends, are inline: each step
  // retires two edges; the unlinking is not.
  void RemoveE(edge_t* edge, bool unlink) {
    if (edge == nullptr) return;
    if (edge->refs != 0) {
      --edge->refs;
      if (edge->refs != 0) return;
    }
    if (!unlink) {
      RemoveP(edge->vx0);
      RemoveP(edge->vx1);
      return;
    }
    UnlinkE(edge);
  }
  bool InsertE(int a, int b);
  // InsertE(a, b) where the caller knows a listed edge `below` whose lower
  // end lies below the lower of a and b, and no guide is set: where the
  // pair's bits or slot answer, a new edge is listed by NewInteriorEAfter.
  bool InsertEAbove(int a, int b, edge_t* below);
  // NewE(a, b, 0) where the caller knows a listed edge `below` whose lower
  // end lies below the new edge's (null: none is known, and the walk starts
  // at the head), so that the walk starts after it; the same record, links,
  // joined pairs and allocations. No guide is told of the new edge: the
  // caller mirrors it itself.
  edge_t* NewInteriorEAfter(int a, int b, edge_t* below);
  void RestorePrevE();

  // Triangle list (mesh/triangle_list.cpp).
  k5_TRIANGLE* NewT(int a, int b, int c);
  k5_TRIANGLE* _NewT(int a, int b, int c);
  bool IsT(int a, int b, int c) const;

  // The advancing-front pass and its tests (tess/).
  int _Triangulate(unsigned int* out_count);
  bool ScanGetX(int i, int j, double y, double& x, bool have) const;
  bool ScanCheck(int i, int j, int k);
  bool IsIntersectE(int i, int j, int k) const;

  k5_POOL* pool = nullptr;
  int32_t winding = 0;
  int32_t tri_count = 0;
  const _point2d* points = nullptr;
  k5_TRIANGLE* tri_list = nullptr;
  edge_t* edge_list = nullptr;
  vertex_t* vert_list = nullptr;
  const _point2d* cand[3] = {nullptr, nullptr, nullptr};

 private:
  ~TTRI() = default;
  // One cleared record from the pool, or null when the pool is exhausted;
  // inline, so that each record's clearing is a few stores of a known size.
  void* AllocRecord(size_t size) {
    void* block = pool->Alloc(size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
  }
  int TesselateGeneral(const unsigned int* counts, unsigned int holes, unsigned int* out_count,
                       k5_TRIANGLE** out_tris);
  int TesselateLoading(const unsigned int* counts, unsigned int holes, unsigned int* out_count,
                       k5_TRIANGLE** out_tris);
  // Starts the pairs' bits for loading `count` points by index, when every
  // index is below kJoinedBelow; false when they are not kept.
  bool NoteJoinedWhileLoading(int64_t count);
  // Loads every contour side as a border edge; false when the pool is exhausted.
  bool LoadContours(const unsigned int* counts, unsigned int holes);
  // Whether the array holds the record of the point `index`.
  bool ListedByIndex(int index) const {
    return by_index_ != ByIndex::off && static_cast<uint32_t>(index) < by_index_count_;
  }
  // The listed record of the point `index` from the array, or null where the
  // array does not hold it or none is listed. Each listed index and position
  // is listed once, so it is the one vertex NewP's walk could match.
  vertex_t* ListedRecordOf(int index) const {
    return ListedByIndex(index) ? listed_by_index_[static_cast<uint32_t>(index)] : nullptr;
  }
  // NewP where the array gives no record: the guide's answer or the walk.
  vertex_t* NewPUnlisted(int& index);
  // RemoveP once the count of v has reached 0: v leaves the list.
  void UnlinkP(vertex_t* v);
  // RemoveE once the count of e has reached 0 and it is to be unlinked.
  void UnlinkE(edge_t* e);
  // NewE's record for the points a and b, its lower end first, with both
  // vertices' counts raised, not yet listed; null when the pool is exhausted.
  edge_t* UnlistedE(int a, int b);
  // Lists e between `before` and `at`, its neighbours in the sorted list
  // (the head when before is null).
  void LinkE(edge_t* e, edge_t* before, edge_t* at);
  // The points loading reads, as LoadContours steps through them.
  static int64_t PointsLoaded(const unsigned int* counts, unsigned int holes);
  // Starts the array for loading `count` points, when they load unguided
  // and are fewer than the indexed pass's loading guide takes; false when
  // it is not used.
  bool ListByIndexWhileLoading(int64_t count);
  // Covers the indices 0 .. count-1 of the array with null; false when the
  // memory cannot be had.
  bool ClearListedByIndex(size_t count);
  // The guide for loading these contours, or null to load unguided.
  ListGuide* GuideForLoading(const unsigned int* counts, unsigned int holes);
  // Whether the small loading guide loads `count` points of contours, as
  // many as the indexed pass's loading guide takes or more, when the pass
  // is chosen by size (or forced small).
  bool SmallGuideLoadsLarge(int64_t count) const;
  // Whether at most one in 16 consecutive pairs of the points 0 .. count-1
  // lie at one height. The small loading guide looks through every listed
  // vertex at a point's height, so many points at one height (a comb's
  // teeth, a side densified along a line) make its walks long.
  bool FewLevelSides(int64_t count) const;
  // The guide for loading the points 0 .. count-1 of a small polygon, or null.
  ListGuide* SmallGuideForLoading(int count);
  bool VertexInsideCandidate(int i0, int i1, int w) const;
  void UnlinkRetiredBelow(double y0);
  // The pass that walks the lists from the head for every question: the
  // reference, and the fallback of the indexed pass.
  int SweepLiteral(unsigned int* out_count);
  // The indexed pass's working memory when it should run on the loaded
  // lists, or null for the literal pass.
  IndexedPass* IndexedPassForLists();
  // The small polygons' pass when it should run on the loaded lists, or
  // null for the literal pass.
  SmallPass* SmallPassForLists();
  // The indexed pass made ready to take over the small pass's sweep between
  // two steps (after a record was listed anew when listed_anew), or null
  // when the lists do not allow it (the small pass goes on).
  IndexedPass* IndexedPassTakingOver(bool listed_anew);

  friend class IndexedPass;
  friend class SmallPass;
  friend struct PassInspector;  // tests read what the indexed pass did
  // Kept from call to call, so a steady state allocates nothing.
  std::unique_ptr<IndexedPass, IndexedPassRelease> indexed_;
  std::unique_ptr<SmallPass, SmallPassRelease> small_;
  PassChoice pass_choice_ = pass_choice_from_environment();
  // Set only while a large polygon loads or the indexed pass sweeps: the
  // list functions start their walks where it shows them and tell it of
  // every listing and unlinking.
  ListGuide* guide_ = nullptr;
  // The listed record of each point index, null where none is, which NewP
  // takes without walking while by_index_ says the array holds: while a
  // small polygon loads unguided (a record listed anew goes in), and while
  // the small pass sweeps lists below its mirrors' size (RemoveP clears the
  // record it unlinks, and a record listed anew drops the array: the back
  // links after that may cut a record out of the list but another).
  enum class ByIndex : uint8_t { off, loading, sweeping };
  ByIndex by_index_ = ByIndex::off;
  bool loaded_by_index_ = false;  // the array holds the lists as loaded
  uint32_t by_index_count_ = 0;   // the indices it covers
  // Never shrunk, so that a steady state allocates nothing.
  std::vector<vertex_t*> listed_by_index_;
  // While joined_known_ (from the loading of a polygon of at most
  // kJoinedBelow points by index to the end of the call, else while the
  // small pass sweeps lists below its mirrors' size whose indices are all
  // below kJoinedBelow; indices below joined_rows_): bit b of row a is set,
  // both ways, for the ends of every edge listed since the bits were
  // started (NewE sets them for each edge it lists, the small pass for the
  // lists it starts on when they were not kept from loading). A clear bit
  // means no listed edge joins the two, and InsertE need not look for one,
  // in whichever pass. An unlinked edge leaves its bit set: InsertE then
  // looks.
  static constexpr int kJoinedBelow = 64;
  bool joined_known_ = false;
  uint32_t joined_rows_ = 0;  // the rows in use: the indices below it
  uint64_t joined_[kJoinedBelow] = {};
  // Whether an edge joining a and b may be listed. Inline, as the next:
  // InsertE and NewE ask them at every call.
  bool MayBeListedJoining(int a, int b) const {
    if (!joined_known_) return true;
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    if (ua >= joined_rows_ || ub >= joined_rows_) return true;
    return (joined_[ua] >> ub & 1) != 0;
  }
  // While joining_unique_ (no edge listed since the bits were started
  // joined a pair another listed edge joined), the slot of a pair whose bit
  // is set holds the edge listed for it last, which is the one listed edge
  // joining it if any is; a slot whose bit is clear is stale, from an
  // earlier call. While joining_known_ too (the small pass on the lists,
  // both of them sorted), InsertE takes its joining edge from there.
  bool joining_unique_ = false;
  bool joining_known_ = false;
  std::vector<edge_t*> joining_;  // kJoinedBelow² slots once asked for, by PairSlot
  static size_t PairSlot(uint32_t a, uint32_t b) {
    return a < b ? size_t{a} * kJoinedBelow + b : size_t{b} * kJoinedBelow + a;
  }
  // Whether e, listed at some time in this call, is listed now. An unlinked
  // edge is never listed again, and its neighbours were linked past it, so
  // its predecessor then, or the head if it had none, never links to it.
  bool StillListed(const edge_t* e) const {
    return e->prev != nullptr ? e->prev->next == e : edge_list == e;
  }
  // The edge e joining a and b is being listed.
  void NoteJoining(int a, int b, edge_t* e) {
    if (!joined_known_) return;
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    if (ua >= joined_rows_ || ub >= joined_rows_) return;
    const bool joined_before = (joined_[ua] >> ub & 1) != 0;
    joined_[ua] |= uint64_t{1} << ub;
    joined_[ub] |= uint64_t{1} << ua;
    if (!joining_unique_) return;
    edge_t*& slot = joining_[PairSlot(ua, ub)];
    if (joined_before && StillListed(slot)) {
      // Two listed edges of one pair: InsertE's walk would find the first.
      joining_unique_ = false;
      joining_known_ = false;
      return;
    }
    slot = e;
  }
  // Whether the pairs' bits or slots know the listed edge joining a and b
  // without a walk, given in `joining` (null when none is): none when the
  // bits say the pair was never joined.
  bool JoiningFromPairs(int a, int b, edge_t*& joining) const {
    if (!MayBeListedJoining(a, b)) {
      joining = nullptr;
      return true;
    }
    return KnowsListedJoining(a, b, joining);
  }
  // Whether the slots know the listed edge joining a and b, given in
  // `joining` (null when none is). Inline: InsertE asks it at most calls.
  bool KnowsListedJoining(int a, int b, edge_t*& joining) const {
    if (!joining_known_) return false;
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    if (ua >= joined_rows_ || ub >= joined_rows_) return false;
    joining = nullptr;
    if ((joined_[ua] >> ub & 1) != 0) {
      edge_t* last = joining_[PairSlot(ua, ub)];
      if (StillListed(last)) joining = last;
    }
    return true;
  }
  // Whether the slots can be used from now on in this call (asked for once,
  // then kept).
  bool MakeJoiningSlots();
};

// Inserts y into the ascending array `values` of `count` entries; equal values
// stay before it.
void SortY(double* values, double y, int& count);
