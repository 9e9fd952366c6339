// polytess as a host reaches it: the module opened with dlopen, one
// tesselator object made by name and reused, its pool reset on every call.
#include "bench/peer.h"
#include "host/host_api.h"
#include "host/loader.h"

namespace polytess::bench {

namespace {

class PolytessPeer final : public Peer {
 public:
  explicit PolytessPeer(const std::string& path) : module_(path, host_), tesselator_(module_) {}

  std::string_view name() const override { return "polytess"; }

  bool tesselate(const Polygon& polygon) override {
    result_ = tesselator_.tesselate(polygon.points, polygon.counts);
    return result_.code == K5_OK;
  }

  size_t triangles() const override { return result_.triangles.size(); }

  double covered_area(const Polygon& polygon) const override {
    double sum = 0;
    const auto& p = polygon.points;
    for (const auto& t : result_.triangles) sum += triangle_area(p[t.a], p[t.b], p[t.c]);
    return sum;
  }

  uint64_t pool_bytes() const override {
    const host::HostPool* pool = tesselator_.pool();
    return pool == nullptr ? 0 : pool->stats().bytes_since_reset;
  }

 private:
  host::HostApi host_;
  host::Module module_;
  host::Tesselator tesselator_;
  host::Result result_;
};

}  // namespace

std::unique_ptr<Peer> make_polytess(const PeerOptions& options) {
  return std::make_unique<PolytessPeer>(options.module_path);
}

}  // namespace polytess::bench
