// One library under test behind one face: tesselate a polygon, then say how
// many triangles it made and how much area they cover.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/polygon.h"

namespace polytess::bench {

class Peer {
 public:
  virtual ~Peer() = default;
  virtual std::string_view name() const = 0;
  // Turns `polygon` into the library's own input, before the clock starts.
  virtual void prepare(const Polygon& polygon) = 0;
  // Tesselates the polygon last prepared, which is passed again, and keeps
  // the output for the questions below; false when the library reports a
  // failure. Repeated calls give the same output.
  virtual bool tesselate(const Polygon& polygon) = 0;
  // About the last successful call.
  virtual size_t triangles() const = 0;
  virtual double covered_area(const Polygon& polygon) const = 0;
  // Bytes the library drew from a pool the caller gave it in the last call;
  // zero for libraries that take no pool.
  virtual uint64_t pool_bytes() const { return 0; }
};

struct PeerOptions {
  std::string module_path;  // polytess.so
};

// Every library compiled in, polytess first; `only`, when not empty, keeps
// the one of that name.
std::vector<std::unique_ptr<Peer>> make_peers(const PeerOptions& options,
                                              std::string_view only = {});
// The names make_peers can answer, in its order.
std::vector<std::string> peer_names();

// One factory per library; the ones not compiled in are not defined.
std::unique_ptr<Peer> make_polytess(const PeerOptions& options);
std::unique_ptr<Peer> make_glu();
std::unique_ptr<Peer> make_cgal();
std::unique_ptr<Peer> make_geos();

}  // namespace polytess::bench
