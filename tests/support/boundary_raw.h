// Helpers for the boundary tests: reach a module object only as a host that
// knows the binary layout does: its virtual operations by slot number in the
// raw virtual table, its data members and the output records by byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "shell/k5_interface.h"

namespace polytess::testing::raw {

// Slot numbers of a TTRI's virtual table, counted from 0.
enum Slot : int {
  kDeleteThis = 0,
  kAddRef = 1,
  kRelease = 2,
  kGetInterfaceName = 3,
  kGetInterfaceVersion = 4,
  kIsTypeOf = 5,
  kSetParam = 6,
  kGetParam = 7,
  kQueryInfo = 8,
  kInvoke = 9,
  kTesselate = 10,
};

// The signatures of the slots, `this` first.
using DeleteThisFn = void (*)(void*);
using IntFn = int (*)(void*);
using NameFn = const char* (*)(void*);
using IsTypeOfFn = bool (*)(void*, const char*);
using ParamFn = int (*)(void*, int, unsigned long, k5_VALUETYPE);
using QueryInfoFn = int (*)(void*, k5_XMLNODE*, unsigned int);
using InvokeFn = int (*)(void*, int, k5_PARAM*, k5_CONTEXT*);
using TesselateFn = int (*)(void*, const _point2d*, const unsigned int*, unsigned int, unsigned int*,
                            k5_TRIANGLE**);

// The virtual table pointer, read from the object's first 8 bytes.
inline void* const* vtable(const void* object) {
  void* const* vptr;
  std::memcpy(&vptr, object, sizeof vptr);
  return vptr;
}

template <typename Fn>
Fn slot(const void* object, int n) {
  return reinterpret_cast<Fn>(vtable(object)[n]);
}

// The type_info the virtual table points at, just before slot 0.
inline const std::type_info* vtable_type(const void* object) {
  return static_cast<const std::type_info*>(vtable(object)[-1]);
}

// The offset-to-top entry before the type_info: 0 for a primary table.
inline std::ptrdiff_t vtable_offset_to_top(const void* object) {
  return reinterpret_cast<std::ptrdiff_t>(vtable(object)[-2]);
}

inline void delete_this(void* o) { slot<DeleteThisFn>(o, kDeleteThis)(o); }
inline int add_ref(void* o) { return slot<IntFn>(o, kAddRef)(o); }
inline int release(void* o) { return slot<IntFn>(o, kRelease)(o); }
inline const char* interface_name(void* o) { return slot<NameFn>(o, kGetInterfaceName)(o); }
inline int interface_version(void* o) { return slot<IntFn>(o, kGetInterfaceVersion)(o); }
inline bool is_type_of(void* o, const char* name) { return slot<IsTypeOfFn>(o, kIsTypeOf)(o, name); }
inline int set_param(void* o, int id, unsigned long index, k5_VALUETYPE v) {
  return slot<ParamFn>(o, kSetParam)(o, id, index, v);
}
inline int get_param(void* o, int id, unsigned long index, k5_VALUETYPE v) {
  return slot<ParamFn>(o, kGetParam)(o, id, index, v);
}
inline int query_info(void* o, k5_XMLNODE* node, unsigned int flags) {
  return slot<QueryInfoFn>(o, kQueryInfo)(o, node, flags);
}
inline int invoke(void* o, int command, k5_PARAM* param, k5_CONTEXT* context) {
  return slot<InvokeFn>(o, kInvoke)(o, command, param, context);
}
inline int tesselate(void* o, const _point2d* points, const unsigned int* counts, unsigned int holes,
                     unsigned int* out_count, k5_TRIANGLE** out_tris) {
  return slot<TesselateFn>(o, kTesselate)(o, points, counts, holes, out_count, out_tris);
}

// Data members of k5_interface by offset: vptr 0, reserved 8, refcount 16.
inline int32_t refcount(const void* object) {
  int32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(object) + 16, sizeof v);
  return v;
}
inline const void* reserved(const void* object) {
  const void* v;
  std::memcpy(&v, static_cast<const unsigned char*>(object) + 8, sizeof v);
  return v;
}

// One output record read by offset: a 0, b 4, c 8, next 12, flags 20.
struct Record {
  int32_t a, b, c;
  const unsigned char* next;
  uint8_t flags;
};

inline Record read_record(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  Record r;
  std::memcpy(&r.a, p + 0, 4);
  std::memcpy(&r.b, p + 4, 4);
  std::memcpy(&r.c, p + 8, 4);
  std::memcpy(&r.next, p + 12, 8);
  std::memcpy(&r.flags, p + 20, 1);
  return r;
}

// Walks the whole list from `head` along `next`, at most `limit` records.
inline std::vector<Record> read_list(const void* head, size_t limit = 1u << 20) {
  std::vector<Record> out;
  const auto* p = static_cast<const unsigned char*>(head);
  while (p != nullptr && out.size() < limit) {
    out.push_back(read_record(p));
    p = out.back().next;
  }
  return out;
}

}  // namespace polytess::testing::raw
