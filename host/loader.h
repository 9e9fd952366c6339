// The host side of the boundary: opens a module with dlopen, finds
// K5DLLFunc, initialises it with a host API object and creates tesselators
// by name, exactly as a host application does.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "shell/k5_host.h"
#include "shell/k5_interface.h"

namespace polytess::host {

// Thrown when a module cannot be opened or lacks its entry point, or an
// object cannot be created.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Triangle {
  int32_t a;
  int32_t b;
  int32_t c;
  friend bool operator==(const Triangle&, const Triangle&) = default;
};

struct Result {
  int code = 0;                     // 1, -9, -12 …
  std::vector<Triangle> triangles;  // in list order, newest first; empty unless code is 1
};

// A result code with its meaning, for messages: "-12 (out of memory)".
std::string describe_result(int code);

// Whether the contour lengths stay within the points as the module reads
// them: each length is read as a signed number, and one below two still takes
// one point. The module cannot check this itself, as it is not told how many
// points there are.
bool lengths_fit(std::span<const _point2d> points, std::span<const unsigned int> counts);

// Copies `count` packed records from the list starting at `head`, reading
// them by offset as a host that knows only the record layout would.
std::vector<Triangle> copy_triangles(const k5_TRIANGLE* head, unsigned int count);

class Module {
 public:
  // Opens the module at `path` and sends MSG_INIT with `host`, which must
  // outlive the module.
  Module(const std::string& path, HostApi& host);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  intptr_t send(intptr_t message, intptr_t p1 = 0, intptr_t p2 = 0, uintptr_t p3 = 0) const;
  K5DLLFunc_t entry() const { return entry_; }
  void* handle() const { return handle_; }
  HostApi& host() const { return host_; }
  const std::string& path() const { return path_; }

  intptr_t version_number() const;
  std::wstring version_string() const;
  std::wstring local_string() const;
  // A new object by name (MSG_CREATE), or null when the module refuses.
  k5_TESSELATOR* create_raw(const char* name) const;

 private:
  std::string path_;
  HostApi& host_;
  void* handle_ = nullptr;
  K5DLLFunc_t entry_ = nullptr;
};

// One tesselator object of a module: created by name, released on destruction.
class Tesselator {
 public:
  explicit Tesselator(const Module& module);
  ~Tesselator();
  Tesselator(const Tesselator&) = delete;
  Tesselator& operator=(const Tesselator&) = delete;

  k5_TESSELATOR* get() const { return object_; }

  // One Tesselate call: `counts` holds the outer contour's length first,
  // then one entry per hole. Lengths that do not fit the points (see
  // lengths_fit) are refused with -9 without calling the module.
  Result tesselate(std::span<const _point2d> points, std::span<const unsigned int> counts);
  // The raw call, for tests that check the outputs themselves; unchecked,
  // since it is not given the number of points.
  int tesselate_raw(const _point2d* points, const unsigned int* counts, unsigned int holes,
                    unsigned int* out_count, k5_TRIANGLE** out_tris);
  // The pool the module created for this object, once a call has made one.
  HostPool* pool() const { return pool_; }

 private:
  k5_TESSELATOR* object_ = nullptr;
  HostPool* pool_ = nullptr;
};

// Where the module lies: `explicit_path` when given (a name without a slash
// is a file in the current folder, not one for the loader to search for),
// else polytess.so beside `executable`, else in the install's library folder.
std::string find_module(const std::string& executable, const std::string& explicit_path = "");

}  // namespace polytess::host
