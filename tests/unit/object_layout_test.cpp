// The layout of a TTRI and of the mesh records, measured on live objects,
// the class tree and its run-time type information, and Tesselate before
// MSG_INIT.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "mesh/records.h"
#include "shell/globals.h"
#include "support/boundary_raw.h"
#include "support/local_ttri.h"
#include "tess/ttri.h"

namespace {

using polytess::testing::LocalTtri;
namespace raw = polytess::testing::raw;

// Pins the memory layout and life cycle that a host relies on when it reads these objects as raw
// bytes. The layout tests turn member addresses into byte distances and compare them with fixed
// numbers, and some read the same bytes back without the member names. The class tests check
// names, bases and casts against the run-time type information. The last tests run whole Tesselate
// calls without a host, with null arguments and with a failing pool, then compare both the
// caller's outputs and the object's members with values noted beforehand.
ptrdiff_t offset_in(const void* object, const void* member) {
  return static_cast<const unsigned char*>(member) - static_cast<const unsigned char*>(object);
}

// Measured on a live object because a class with virtual functions is not standard-layout, so
// offsetof is only conditionally supported for it. The virtual table pointer fills bytes 0 to 7,
// which puts the first member at 8. Inserting, reordering or resizing a member shifts those behind
// it and breaks the numbers here.
TEST(ObjectLayout, TtriMembersAtTheirOffsets) {
  LocalTtri t;
  const void* base = static_cast<const void*>(&*t);
  EXPECT_EQ(static_cast<const void*>(static_cast<k5_interface*>(&*t)), base);
  EXPECT_EQ(offset_in(base, &t->reserved), 8);
  // Four bytes of count at 16 leave four of padding, since the pointer after it must start at a
  // multiple of 8: 24.
  EXPECT_EQ(offset_in(base, &t->refcount), 16);
  EXPECT_EQ(offset_in(base, &t->pool), 24);
  EXPECT_EQ(offset_in(base, &t->winding), 32);
  EXPECT_EQ(offset_in(base, &t->tri_count), 36);
  EXPECT_EQ(offset_in(base, &t->points), 40);
  EXPECT_EQ(offset_in(base, &t->tri_list), 48);
  EXPECT_EQ(offset_in(base, &t->edge_list), 56);
  EXPECT_EQ(offset_in(base, &t->vert_list), 64);
  EXPECT_EQ(offset_in(base, &t->cand[0]), 72);
  EXPECT_EQ(offset_in(base, &t->cand[1]), 80);
  EXPECT_EQ(offset_in(base, &t->cand[2]), 88);
  // Offsets alone would not show a change of signedness. The widths also explain the packing: 32 +
  // 4 = 36 and 36 + 4 = 40, with no gap between the two integers and the pointer behind them.
  static_assert(sizeof(t->winding) == 4 && sizeof(t->tri_count) == 4 && sizeof(t->refcount) == 4);
  static_assert(std::is_signed_v<decltype(t->winding)> && std::is_signed_v<decltype(t->tri_count)>);
}

TEST(ObjectLayout, ConstructionState) {
  LocalTtri t;
  EXPECT_EQ(t->reserved, nullptr);
  EXPECT_EQ(t->refcount, 1);
  EXPECT_EQ(t->pool, nullptr);
  EXPECT_EQ(t->winding, 0);
  // The same through the raw bytes, as a host reads them.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&*t);
  EXPECT_EQ(raw::refcount(bytes), 1);
  // Starts as a non-null value so that the check passes only if the copy really brought in zero
  // bytes; winding starts at -1 below for the same reason.
  void* pool = reinterpret_cast<void*>(uintptr_t{1});
  std::memcpy(&pool, bytes + 24, sizeof pool);
  EXPECT_EQ(pool, nullptr);
  int32_t winding = -1;
  std::memcpy(&winding, bytes + 32, 4);
  EXPECT_EQ(winding, 0);
  // Construction asks the host for nothing; the pool is first created inside Tesselate.
  EXPECT_EQ(t.host().create_pool_calls, 0u);
}

// Two gaps come from pointer alignment: index ends at 4 but pt starts at 8, and refs ends at 20
// but next starts at 24. The last pointer ends at 32 + 8 = 40, the full size.
TEST(ObjectLayout, VertexRecord) {
  EXPECT_EQ(sizeof(vertex_t), 40u);
  EXPECT_EQ(offsetof(vertex_t, index), 0u);
  EXPECT_EQ(offsetof(vertex_t, pt), 8u);
  EXPECT_EQ(offsetof(vertex_t, refs), 16u);
  EXPECT_EQ(offsetof(vertex_t, next), 24u);
  EXPECT_EQ(offsetof(vertex_t, prev), 32u);
  static_assert(std::is_same_v<decltype(vertex_t::index), int32_t>);
  static_assert(std::is_same_v<decltype(vertex_t::pt), const _point2d*>);
  static_assert(std::is_same_v<decltype(vertex_t::refs), int32_t>);
  static_assert(std::is_same_v<decltype(vertex_t::next), vertex_t*>);
  static_assert(std::is_same_v<decltype(vertex_t::prev), vertex_t*>);
}

TEST(ObjectLayout, EdgeRecord) {
  EXPECT_EQ(sizeof(edge_t), 80u);
  EXPECT_EQ(offsetof(edge_t, i0), 0u);
  EXPECT_EQ(offsetof(edge_t, i1), 4u);
  EXPECT_EQ(offsetof(edge_t, p0), 8u);
  EXPECT_EQ(offsetof(edge_t, p1), 16u);
  EXPECT_EQ(offsetof(edge_t, vx0), 24u);
  EXPECT_EQ(offsetof(edge_t, vx1), 32u);
  // A single byte, so the count can hold 0 to 255 only, and seven bytes of padding follow before
  // next at 48.
  EXPECT_EQ(offsetof(edge_t, refs), 40u);
  EXPECT_EQ(offsetof(edge_t, next), 48u);
  EXPECT_EQ(offsetof(edge_t, prev), 56u);
  EXPECT_EQ(offsetof(edge_t, scan_next), 64u);
  EXPECT_EQ(offsetof(edge_t, scan_x), 72u);
  static_assert(std::is_same_v<decltype(edge_t::refs), uint8_t>);
  static_assert(std::is_same_v<decltype(edge_t::scan_x), double>);
  static_assert(std::is_same_v<decltype(edge_t::vx0), vertex_t*>);
  static_assert(std::is_same_v<decltype(edge_t::scan_next), edge_t*>);
}

TEST(ObjectLayout, TriangleRecordInALiveList) {
  const _point2d pts[] = {{0, 0}, {1, 0}, {0, 1}};
  LocalTtri t;
  t.prepare(pts);
  // Two records are made so that the link can be checked: a new triangle goes to the front of the
  // list, so the second one's next must hold the address of the first.
  k5_TRIANGLE* first = t->_NewT(0, 1, 2);
  k5_TRIANGLE* second = t->_NewT(2, 1, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto* b = reinterpret_cast<const unsigned char*>(second);
  EXPECT_EQ(offset_in(b, &second->a), 0);
  EXPECT_EQ(offset_in(b, &second->b), 4);
  EXPECT_EQ(offset_in(b, &second->c), 8);
  // Three 4-byte indices end at 12 and the 8-byte pointer follows at once, without padding up to
  // 16. The record is therefore packed, and flags lands at 12 + 8 = 20.
  EXPECT_EQ(offset_in(b, &second->next), 12);
  EXPECT_EQ(offset_in(b, &second->flags), 20);
  const auto r = raw::read_record(second);
  EXPECT_EQ(r.a, 2);
  EXPECT_EQ(r.b, 1);
  EXPECT_EQ(r.c, 0);
  EXPECT_EQ(r.next, reinterpret_cast<const unsigned char*>(first));
  EXPECT_EQ(r.flags, 0);
}

// ---------------------------------------------------------------------------
// The class tree

TEST(ClassTree, NamesAndBases) {
  // These are the mangled names of the Itanium C++ ABI, the length followed by the identifier:
  // TTRI has 4 characters, k5_TESSELATOR has 13. Renaming a class changes the string, and a
  // compiler with another ABI gives other text.
  EXPECT_STREQ(typeid(TTRI).name(), "4TTRI");
  EXPECT_STREQ(typeid(k5_TESSELATOR).name(), "13k5_TESSELATOR");
  EXPECT_STREQ(typeid(k5_EXTENSION).name(), "12k5_EXTENSION");
  EXPECT_STREQ(typeid(k5_interface).name(), "12k5_interface");
  EXPECT_STREQ(typeid(k5_POOL).name(), "7k5_POOL");
  static_assert(std::is_base_of_v<k5_TESSELATOR, TTRI>);
  static_assert(std::is_base_of_v<k5_EXTENSION, k5_TESSELATOR>);
  static_assert(std::is_base_of_v<k5_interface, k5_EXTENSION>);
  static_assert(std::is_base_of_v<k5_interface, k5_POOL>);
  // No virtual destructor anywhere: destruction goes through DeleteThis.
  static_assert(!std::has_virtual_destructor_v<k5_interface>);
  // A virtual destructor would add entries to the virtual table and move the slots declared after
  // it.
  static_assert(!std::has_virtual_destructor_v<k5_EXTENSION>);
  static_assert(!std::has_virtual_destructor_v<k5_TESSELATOR>);
  static_assert(!std::has_virtual_destructor_v<TTRI>);
  static_assert(!std::has_virtual_destructor_v<k5_POOL>);
  // A pure virtual function may still have a body, so these classes stay abstract although some of
  // their operations can be called by qualified name.
  static_assert(std::is_abstract_v<k5_interface> && std::is_abstract_v<k5_EXTENSION> &&
                std::is_abstract_v<k5_TESSELATOR> && !std::is_abstract_v<TTRI>);
}

TEST(ClassTree, DynamicCastThroughTheTree) {
  LocalTtri t;
  k5_interface* root = &*t;
  EXPECT_EQ(typeid(*root), typeid(TTRI));
  k5_EXTENSION* ext = dynamic_cast<k5_EXTENSION*>(root);
  k5_TESSELATOR* tess = dynamic_cast<k5_TESSELATOR*>(root);
  TTRI* ttri = dynamic_cast<TTRI*>(root);
  ASSERT_NE(ext, nullptr);
  ASSERT_NE(tess, nullptr);
  ASSERT_NE(ttri, nullptr);
  // Single inheritance: one address for every view.
  EXPECT_EQ(static_cast<void*>(ext), static_cast<void*>(root));
  EXPECT_EQ(static_cast<void*>(tess), static_cast<void*>(root));
  EXPECT_EQ(static_cast<void*>(ttri), static_cast<void*>(root));
  // The pool class shares the root interface but sits on another branch, so the cast fails at run
  // time and gives null.
  EXPECT_EQ(dynamic_cast<k5_POOL*>(root), nullptr);
  // A cast to void* yields the start of the most derived object, found through the offset to top
  // in the virtual table.
  EXPECT_EQ(dynamic_cast<void*>(tess), static_cast<void*>(root));
  // The in-process virtual table agrees with the one a host reads.
  EXPECT_EQ(raw::vtable_type(root), &typeid(TTRI));
  EXPECT_EQ(raw::vtable_offset_to_top(root), 0);
}

// The abstract operations' own bodies, reached only by naming the class.
TEST(ClassTree, AbstractBodiesAndBaseVersions) {
  LocalTtri t;
  // Naming the class switches off virtual dispatch, so the base body runs even on a TTRI; the
  // plain calls further down reach the overrides.
  EXPECT_STREQ(t->k5_EXTENSION::GetInterfaceName(), "k5_extension");
  EXPECT_EQ(t->k5_EXTENSION::GetInterfaceVersion(), 0);
  t->k5_interface::DeleteThis();  // does nothing
  EXPECT_EQ(t->refcount, 1);
  EXPECT_STREQ(t->GetInterfaceName(), "polygon_tesselator");
  EXPECT_EQ(t->GetInterfaceVersion(), 1);
}

// ---------------------------------------------------------------------------
// Tesselate before MSG_INIT: no host API object to ask for a pool

TEST(BeforeInit, TesselateGivesMinus12WithoutAHost) {
  // The host pointer is global, so it is put back at the end for the tests that follow. The checks
  // in between are all EXPECT, which do not return early, so a failure still reaches that line.
  k5_HOST* const saved = api;
  api = nullptr;
  TTRI* t = new TTRI();
  const _point2d square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const _point2d triangle[] = {{0, 0}, {1, 0}, {0, 1}};
  const unsigned int quad[] = {4};
  const unsigned int tri[] = {3};
  unsigned int count = 99;
  // A recognisable address that is never dereferenced; together with the count of 99 it shows
  // whether a failing call wrote to its outputs.
  auto* const sentinel = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0x1230});
  k5_TRIANGLE* head = sentinel;
  EXPECT_EQ(t->Tesselate(square, quad, 0, &count, &head), K5_OUT_OF_MEMORY);
  EXPECT_EQ(t->Tesselate(triangle, tri, 0, &count, &head), K5_OUT_OF_MEMORY);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(head, sentinel);
  EXPECT_EQ(t->pool, nullptr);
  EXPECT_EQ(t->tri_list, nullptr);
  EXPECT_EQ(t->tri_count, 0);
  // Still without a host, yet the answer is not out of memory: the arguments are checked before a
  // pool is asked for.
  EXPECT_EQ(t->Tesselate(nullptr, quad, 0, &count, &head), K5_INVALID_ARGUMENT);
  // Once a host is there, the same object gets its pool.
  {
    polytess::host::HostApi host;
    api = &host;
    EXPECT_EQ(t->Tesselate(square, quad, 0, &count, &head), K5_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(host.create_pool_calls, 1u);
    // The count starts at 1, so this call brings it to 0 and destroys the pool. It has to happen
    // inside the block, while host is still alive, and t is not used afterwards.
    EXPECT_EQ(t->Release(), 0);
    EXPECT_EQ(host.pools_destroyed, 1u);
  }
  api = saved;
}

// Null arguments leave every member as it was.
TEST(FirstStageUnit, NullArgumentsChangeNoMember) {
  const _point2d square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const _point2d other[] = {{5, 5}, {6, 5}, {6, 6}, {5, 6}};
  const unsigned int quad[] = {4};
  LocalTtri t;
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  // A successful run comes first so that the members hold real values; unchanged members would
  // prove little on a fresh object.
  ASSERT_EQ(t->Tesselate(square, quad, 0, &count, &head), K5_OK);
  k5_POOL* const pool = t->pool;
  k5_TRIANGLE* const list = t->tri_list;
  const int32_t tri_count = t->tri_count;
  struct Case {
    const _point2d* p;
    const unsigned int* c;
    unsigned int* oc;
    k5_TRIANGLE** ot;
  } cases[] = {{nullptr, quad, &count, &head},
               {other, nullptr, &count, &head},
               {other, quad, nullptr, &head},
               {other, quad, &count, nullptr}};
  // Each case has exactly one null argument. Where points are given they are other, not square, so
  // a call that stored its argument before checking the rest would show up in t->points.
  for (const Case& c : cases) {
    EXPECT_EQ(t->Tesselate(c.p, c.c, 0, c.oc, c.ot), K5_INVALID_ARGUMENT);
    EXPECT_EQ(t->points, square);
    EXPECT_EQ(t->pool, pool);
    EXPECT_EQ(t->tri_list, list);
    EXPECT_EQ(t->tri_count, tri_count);
    EXPECT_EQ(t.pool()->stats().resets, 0u);
  }
}

// An interrupted shortcut keeps its first triangle in the list but reports
// nothing.
TEST(FirstStageUnit, InterruptedShortcutKeepsItsFirstRecord) {
  const _point2d square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const unsigned int quad[] = {4};
  LocalTtri t;
  // Set before the first Tesselate, because the pool is created during that call. Allocation 1
  // succeeds and allocation 2 is refused, so of the square's two triangles only (0, 1, 2) gets a
  // record.
  t.host().pool_fail_from = 2;
  unsigned int count = 7;
  k5_TRIANGLE* head = nullptr;
  EXPECT_EQ(t->Tesselate(square, quad, 0, &count, &head), K5_OUT_OF_MEMORY);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(head, nullptr);
  ASSERT_NE(t->tri_list, nullptr);
  EXPECT_EQ(t->tri_count, 1);
  const auto r = raw::read_record(t->tri_list);  // by offset: `next` is unaligned
  EXPECT_EQ(r.a, 0);
  EXPECT_EQ(r.b, 1);
  EXPECT_EQ(r.c, 2);
  EXPECT_EQ(r.next, nullptr);
  EXPECT_EQ(t->points, square);
}

TEST(FirstStageUnit, ShortcutSetsTheMembers) {
  const _point2d square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const unsigned int quad[] = {4};
  LocalTtri t;
  // Construction leaves 0 here, so a 1 that survives the call shows that nothing wrote to the
  // member.
  t->winding = 1;  // left alone: the shortcut computes no winding
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  ASSERT_EQ(t->Tesselate(square, quad, 0, &count, &head), K5_OK);
  EXPECT_EQ(t->points, square);
  EXPECT_EQ(t->tri_count, 2);
  // The caller receives the head of the object's own list, not a copy of it.
  EXPECT_EQ(t->tri_list, head);
  // Both mesh lists stay empty, as the shortcut makes its two triangles without leaving any
  // contour loaded.
  EXPECT_EQ(t->edge_list, nullptr);
  EXPECT_EQ(t->vert_list, nullptr);
  EXPECT_EQ(t->winding, 1);
  EXPECT_EQ(t.host().last_pool_size, 65535u);
}

}  // namespace
