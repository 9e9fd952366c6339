// The interface classes shared with the host. The order of the virtual
// operations and the layout of the records are the binary boundary: a host
// calls these objects by slot number and reads the records by offset.
#pragma once

#include <cstddef>
#include <cstdint>

// A point of the plane. The caller owns the array; the tesselator refers into it.
struct _point2d {
  double x;
  double y;
};

// One output triangle: three point indices and the link to the triangle made
// before it. Packed, so `next` sits unaligned at offset 12.
#pragma pack(push, 1)
struct k5_TRIANGLE {
  int32_t a;
  int32_t b;
  int32_t c;
  k5_TRIANGLE* next;
  uint8_t flags;
};
#pragma pack(pop)

static_assert(sizeof(k5_TRIANGLE) == 21);
static_assert(offsetof(k5_TRIANGLE, a) == 0);
static_assert(offsetof(k5_TRIANGLE, b) == 4);
static_assert(offsetof(k5_TRIANGLE, c) == 8);
static_assert(offsetof(k5_TRIANGLE, next) == 12);
static_assert(offsetof(k5_TRIANGLE, flags) == 20);
static_assert(sizeof(_point2d) == 16);

// Host types the module passes along but never looks into.
struct k5_VALUETYPE {
  void* value;
};
struct k5_XMLNODE;
struct k5_PARAM;
struct k5_CONTEXT;

// Result codes of the operations.
enum : int {
  K5_OK = 1,
  K5_NOT_SUPPORTED = -4,
  K5_INVALID_ARGUMENT = -9,
  K5_OUT_OF_MEMORY = -12,
};

// Reference counting and self-destruction. No virtual destructor: an object
// is destroyed only through its own DeleteThis.
class k5_interface {
 public:
  virtual void DeleteThis() = 0;
  virtual int AddRef();
  virtual int Release();

 protected:
  k5_interface() = default;
  k5_interface(const k5_interface&) = delete;
  k5_interface& operator=(const k5_interface&) = delete;
  ~k5_interface() = default;

 public:
  void* reserved = nullptr;
  int32_t refcount = 1;
};

// The identity of an extension and four general entry points that default to
// doing nothing.
class k5_EXTENSION : public k5_interface {
 public:
  virtual const char* GetInterfaceName() = 0;
  virtual int GetInterfaceVersion();
  virtual bool IsTypeOf(const char* name);
  virtual int SetParam(int id, unsigned long index, k5_VALUETYPE value);
  virtual int GetParam(int id, unsigned long index, k5_VALUETYPE value);
  virtual int QueryInfo(k5_XMLNODE* node, unsigned int flags);
  virtual int Invoke(int command, k5_PARAM* param, k5_CONTEXT* context);

 protected:
  ~k5_EXTENSION() = default;
};

class k5_TESSELATOR : public k5_EXTENSION {
 public:
  virtual int Tesselate(const _point2d* points, const unsigned int* counts,
                        unsigned int holes, unsigned int* out_count,
                        k5_TRIANGLE** out_tris) = 0;

 protected:
  ~k5_TESSELATOR() = default;
};

// Compares two 8-bit names over at most `limit` characters, ignoring the case
// of ASCII letters; the terminating zero must agree as well.
bool k5_names_equal(const char* a, const char* b, size_t limit);
