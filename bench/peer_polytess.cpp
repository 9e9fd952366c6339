// polytess as a host reaches it: the module opened with dlopen, one
// tesselator object made by name and reused, its pool reset on every call,
// the triangle records read back into a buffer kept between calls.
#include <cstring>

#include "bench/peer.h"
#include "host/host_api.h"
#include "host/loader.h"

namespace polytess::bench {

namespace {

class PolytessPeer final : public Peer {
 public:
  explicit PolytessPeer(const std::string& path) : module_(path, host_), tesselator_(module_) {}

  std::string_view name() const override { return "polytess"; }

  // The module takes the point array and the counts as they are.
  void prepare(const Polygon&) override {}

  bool tesselate(const Polygon& polygon) override {
    unsigned int count = 0;
    k5_TRIANGLE* head = nullptr;
    const int code =
        tesselator_.tesselate_raw(polygon.points.data(), polygon.counts.data(),
                                  static_cast<unsigned int>(polygon.counts.size() - 1), &count, &head);
    triangles_.clear();
    if (code != K5_OK) return false;
    read_triangles(head, count);
    return true;
  }

  size_t triangles() const override { return triangles_.size(); }

  double covered_area(const Polygon& polygon) const override {
    double sum = 0;
    const auto& p = polygon.points;
    for (const auto& t : triangles_) sum += triangle_area(p[t.a], p[t.b], p[t.c]);
    return sum;
  }

  uint64_t pool_bytes() const override {
    const host::HostPool* pool = tesselator_.pool();
    return pool == nullptr ? 0 : pool->stats().bytes_since_reset;
  }

 private:
  // Reads the packed records by offset, as a host that knows only their
  // layout does: three corner indices, then the next record's address.
  void read_triangles(const k5_TRIANGLE* head, unsigned int count) {
    const auto* record = reinterpret_cast<const unsigned char*>(head);
    for (unsigned int n = 0; n < count && record != nullptr; ++n) {
      host::Triangle t;
      std::memcpy(&t.a, record + 0, 4);
      std::memcpy(&t.b, record + 4, 4);
      std::memcpy(&t.c, record + 8, 4);
      triangles_.push_back(t);
      std::memcpy(&record, record + 12, sizeof record);
    }
  }

  host::HostApi host_;
  host::Module module_;
  host::Tesselator tesselator_;
  std::vector<host::Triangle> triangles_;
};

}  // namespace

std::unique_ptr<Peer> make_polytess(const PeerOptions& options) {
  return std::make_unique<PolytessPeer>(options.module_path);
}

}  // namespace polytess::bench
