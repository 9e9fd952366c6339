/*
 * Loads a tesselation module at run time and turns its raw calls into owned C++ values. A path
 * from find_module goes to Module, which resolves the one entry point and sends it the host
 * object; later messages take that same route through send. A Tesselator then calls its object
 * directly by virtual slot, and tesselate checks the lengths, makes the call and copies the
 * triangles out. A Tesselator must be destroyed before its Module, since its Release runs code
 * that dlclose may unmap.
 */
#include "host/loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace polytess::host {

std::vector<Triangle> copy_triangles(const k5_TRIANGLE* head, unsigned int count) {
  std::vector<Triangle> out;
  out.reserve(count);
  const auto* record = reinterpret_cast<const unsigned char*>(head);
  // Stops at whichever comes first, `count` records or a null link, so a null head gives an empty
  // vector.
  for (unsigned int n = 0; n < count && record != nullptr; ++n) {
    Triangle t;
    std::memcpy(&t.a, record + 0, 4);
    std::memcpy(&t.b, record + 4, 4);
    std::memcpy(&t.c, record + 8, 4);
    out.push_back(t);
    // The link sits unaligned at offset 12, so it is copied bytewise rather than dereferenced as a
    // pointer.
    std::memcpy(&record, record + 12, sizeof record);
  }
  return out;
}

Module::Module(const std::string& path, HostApi& host) : path_(path), host_(host) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror clears its message when read, so the one result is kept for both the test and the
    // text.
    const char* why = dlerror();
    throw LoadError("cannot load module " + path + ": " + (why != nullptr ? why : "unknown error"));
  }
  entry_ = reinterpret_cast<K5DLLFunc_t>(dlsym(handle_, "K5DLLFunc"));
  if (entry_ == nullptr) {
    // A throwing constructor never reaches the destructor, so the handle is closed here.
    dlclose(handle_);
    throw LoadError("module " + path + " has no entry point K5DLLFunc");
  }
  // The cast to k5_HOST* comes first because the integer carries no type, and the address must be
  // that of the base.
  send(MSG_INIT, reinterpret_cast<intptr_t>(static_cast<k5_HOST*>(&host_)),
       reinterpret_cast<intptr_t>(handle_));
}

Module::~Module() { dlclose(handle_); }

intptr_t Module::send(intptr_t message, intptr_t p1, intptr_t p2, uintptr_t p3) const {
  return entry_(message, p1, p2, p3);
}

intptr_t Module::version_number() const { return send(MSG_VERSION_NUMBER); }

namespace {

std::wstring ask_text(const Module& module, intptr_t message) {
  wchar_t buffer[256] = {};
  // The size passed is 256 characters, not bytes.
  module.send(message, reinterpret_cast<intptr_t>(buffer), 0, std::size(buffer));
  return buffer;
}

}  // namespace

std::wstring Module::version_string() const { return ask_text(*this, MSG_VERSION_STRING); }

std::wstring Module::local_string() const { return ask_text(*this, MSG_LOCAL_STRING); }

k5_TESSELATOR* Module::create_raw(const char* name) const {
  return reinterpret_cast<k5_TESSELATOR*>(send(MSG_CREATE, reinterpret_cast<intptr_t>(name)));
}

Tesselator::Tesselator(const Module& module) : object_(module.create_raw("polygon_tesselator")) {
  if (object_ == nullptr) throw LoadError("module " + module.path() + " made no tesselator");
}

Tesselator::~Tesselator() { object_->Release(); }

int Tesselator::tesselate_raw(const _point2d* points, const unsigned int* counts,
                              unsigned int holes, unsigned int* out_count,
                              k5_TRIANGLE** out_tris) {
  // Cleared first, so a pool found afterwards was made during this call; if none was, pool_ keeps
  // the earlier one.
  HostApi::forget_last_pool_on_this_thread();
  const int code = object_->Tesselate(points, counts, holes, out_count, out_tris);
  if (HostPool* made = HostApi::last_pool_on_this_thread()) pool_ = made;
  return code;
}

std::string describe_result(int code) {
  const char* meaning = "not a result code of the module";
  switch (code) {
    case K5_OK:
      meaning = "success";
      break;
    case K5_INVALID_ARGUMENT:
      meaning = "invalid argument";
      break;
    case K5_OUT_OF_MEMORY:
      meaning = "out of memory";
      break;
    case K5_NOT_SUPPORTED:
      meaning = "not supported";
      break;
  }
  return std::to_string(code) + " (" + meaning + ")";
}

bool lengths_fit(std::span<const _point2d> points, std::span<const unsigned int> counts) {
  uint64_t needed = 0;
  for (const unsigned int count : counts) {
    // Counts {4, 4294967295} read as 4 and -1, so they need 4 + 1 = 5 points.
    const auto n = static_cast<int32_t>(count);
    needed += n >= 2 ? static_cast<uint64_t>(n) : 1;
  }
  return needed <= points.size();
}

Result Tesselator::tesselate(std::span<const _point2d> points,
                             std::span<const unsigned int> counts) {
  Result result;
  if (counts.empty() || !lengths_fit(points, counts)) {
    result.code = K5_INVALID_ARGUMENT;
    return result;
  }
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  // The outer contour is not a hole: counts {4, 3} pass 1. The empty check above keeps this
  // subtraction from wrapping.
  result.code = tesselate_raw(points.data(), counts.data(),
                              static_cast<unsigned int>(counts.size() - 1), &count, &head);
  if (result.code == K5_OK) result.triangles = copy_triangles(head, count);
  return result;
}

std::string find_module(const std::string& executable, const std::string& explicit_path) {
  namespace fs = std::filesystem;
  if (!explicit_path.empty()) {
    return explicit_path.find('/') == std::string::npos ? "./" + explicit_path : explicit_path;
  }
  std::error_code ec;
  const fs::path exe = fs::weakly_canonical(fs::path(executable), ec);
  const fs::path beside = exe.parent_path() / "polytess.so";
  if (fs::exists(beside, ec)) return beside.string();
  const fs::path installed = exe.parent_path().parent_path() / POLYTESS_INSTALL_LIBDIR / "polytess" / "polytess.so";
  if (fs::exists(installed, ec)) return installed.string();
  // With neither file present, this path lets the load error name where the module was expected.
  return beside.string();
}

}  // namespace polytess::host
