// Fuzzes tess's readers (GeoJSON, WKT, ring arrays) with arbitrary text:
// they must not throw, every diagnostic must name its source, and every
// small polygon they read must tesselate through the module to a sound list.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/readers.h"
#include "host/loader.h"
#include "tests/reliability/polygons.h"

namespace {

using polytess::host::HostApi;
using polytess::host::Module;
using polytess::host::Tesselator;

constexpr size_t kMaxPoints = 64;  // the pass is slow on big inputs
const std::string kSource = "fuzz-input";

struct Harness {
  HostApi host;
  Module module{POLYTESS_MODULE_PATH, host};
  Tesselator tess{module};
};
Harness* harness = nullptr;

[[noreturn]] void fault(const std::string& why) {
  std::fprintf(stderr, "fault: %s\n", why.c_str());
  std::abort();
}

void tesselate(const polytess::cli::Polygon& polygon) {
  polytess::reliability::Polygon p;
  for (const polytess::cli::Ring& ring : polygon.rings) {
    p.points.insert(p.points.end(), ring.begin(), ring.end());
    p.counts.push_back(static_cast<unsigned int>(ring.size()));
  }
  // A ring of no points still takes one point in the module, so a polygon
  // with one cannot be handed on as it is; big ones would only be slow.
  if (p.points.size() > kMaxPoints ||
      polytess::reliability::points_spanned(p.counts) > p.points.size()) {
    return;
  }
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  const int code =
      harness->tess.tesselate_raw(p.points.data(), p.counts.data(),
                                  static_cast<unsigned int>(p.counts.size() - 1), &count, &head);
  if (code != K5_OK) fault(polygon.place + ": result code " + std::to_string(code));
  const std::string why = polytess::reliability::list_fault(head, count, p.points.size());
  if (!why.empty()) fault(polygon.place + ": " + why);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new Harness;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  polytess::cli::ReadResult read;
  try {
    read = polytess::cli::read_polygons(text, kSource);
  } catch (const std::exception& e) {
    fault(std::string("the readers threw: ") + e.what());
  }
  for (const auto& d : read.diagnostics) {
    if (d.message.find(kSource) == std::string::npos)
      fault("a message without its source: " + d.message);
  }
  for (const auto& polygon : read.polygons) {
    if (polygon.rings.empty()) fault("a polygon without rings");
    tesselate(polygon);
  }
  return 0;
}
