// A tesselator made in-process, with our host's pool, for tests that look at
// TTRI's members. The module globals point at a test host for its lifetime.
#pragma once

#include "host/host_api.h"
#include "host/pool.h"
#include "shell/globals.h"
#include "tess/ttri.h"

namespace polytess::testing {

class LocalTtri {
 public:
  LocalTtri() : object_(new TTRI()) { api = &host_; }
  ~LocalTtri() {
    object_->Release();
    api = nullptr;
  }
  LocalTtri(const LocalTtri&) = delete;
  LocalTtri& operator=(const LocalTtri&) = delete;

  TTRI* operator->() const { return object_; }
  TTRI& operator*() const { return *object_; }
  host::HostApi& host() { return host_; }

  // Gives the object a pool of its own and a point array, as Tesselate does
  // before it loads contours, for tests that drive the lists by hand.
  host::HostPool& prepare(const _point2d* points) {
    if (object_->pool == nullptr) object_->pool = host_.CreatePool(65535);
    object_->points = points;
    object_->tri_list = nullptr;
    object_->tri_count = 0;
    object_->edge_list = nullptr;
    object_->vert_list = nullptr;
    return *pool();
  }
  host::HostPool* pool() const { return static_cast<host::HostPool*>(object_->pool); }

 private:
  host::HostApi host_;
  TTRI* object_;
};

}  // namespace polytess::testing
