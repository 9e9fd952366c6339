// One GEOS context for one thread, and what tess's checks share: building
// GEOS polygons from rings and reading coordinates back. Every GEOS call goes
// through the reentrant API with this context's handle.
#pragma once

#include <geos_c.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/readers.h"

namespace polytess::cli {

// A GEOS call that failed, with GEOS's own message.
class GeosError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GeosContext {
 public:
  GeosContext();
  ~GeosContext();
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;

  struct Deleter {
    GEOSContextHandle_t handle;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(handle, g); }
  };
  using Geometry = std::unique_ptr<GEOSGeometry, Deleter>;

  GEOSContextHandle_t handle() const { return handle_; }

  // Takes ownership of what a GEOS call returned; throws GeosError with what
  // GEOS said when the call returned nothing.
  Geometry own(GEOSGeometry* g, const char* what);
  // Throws GeosError naming `what` and GEOS's last message.
  [[noreturn]] void fail(const char* what);

  // A GEOS polygon of the rings, each closed; throws GeosError when GEOS
  // refuses one (a ring needs three points).
  Geometry polygon(const std::vector<Ring>& rings);
  // The rings of one GEOS polygon, closing points removed.
  std::vector<Ring> rings_of(const GEOSGeometry* polygon);
  // GEOS's area of `g`.
  double area(const GEOSGeometry* g);

 private:
  static void on_error(const char* message, void* self);

  GEOSContextHandle_t handle_;
  std::string last_error_;
};

}  // namespace polytess::cli
