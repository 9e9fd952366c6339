// Fuzzes Tesselate through the host layer on objects reused across inputs.
// The bytes become contour lengths that stay within the point array and
// points of any doubles, with many repeated and coincident ones. Each input
// runs on an object that takes the literal pass, on one that takes the
// indexed pass, on one that takes the small polygons' pass, on one whose
// small pass hands over to the indexed one part-way (POLYTESS_PASS at
// creation) and on one that chooses as hosts get it: all must succeed with
// a sound list and the same triangles, all but the indexed pass with as
// many allocations as the literal one.
// Then the literal or the indexed object, chosen by the input, runs it
// again and must repeat them, or, for about a quarter of the inputs, has
// its pool fail from one of the allocations the call makes (or the one
// after): it must give -12 (the normal result when the pool lasts) and then
// recover, repeating them.
// Large polygons are fuzz_large's: the literal pass's cost grows about as
// the cube of the points, and here every input goes through it.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "host/loader.h"
#include "tests/reliability/passes.h"
#include "tests/reliability/polygons.h"

namespace {

using polytess::host::HostApi;
using polytess::host::Module;
using polytess::host::Tesselator;
using polytess::host::Triangle;
using polytess::reliability::Polygon;
using polytess::reliability::tesselator_taking;

constexpr size_t kMaxPoints = 16;
constexpr unsigned int kMaxHoles = 7;

struct Harness {
  HostApi host;
  Module module{POLYTESS_MODULE_PATH, host};
  std::unique_ptr<Tesselator> literal = tesselator_taking(module, "literal");
  std::unique_ptr<Tesselator> indexed = tesselator_taking(module, "indexed");
  std::unique_ptr<Tesselator> small = tesselator_taking(module, "small");
  std::unique_ptr<Tesselator> handover = tesselator_taking(module, "handover");
  std::unique_ptr<Tesselator> automatic = tesselator_taking(module, "automatic");
};
Harness* harness = nullptr;

double special_value(FuzzedDataProvider& in) {
  constexpr double values[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               1e308,
                               -1e308,
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::lowest(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               0.5,
                               1e-300};
  return values[in.ConsumeIntegralInRange<size_t>(0, std::size(values) - 1)];
}

// Small integers make coincident points and shared sides likely; raw bits
// reach every double.
double coordinate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange(-3, 3);
    case 1:
      return special_value(in);
    case 2:
      return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
    default:
      return in.ConsumeIntegralInRange(-1000, 1000) / 8.0;
  }
}

// A length read as a negative number takes one point, like 0 and 1.
unsigned int contour_length(FuzzedDataProvider& in, size_t room) {
  if (in.ConsumeIntegralInRange(0, 15) == 0) return in.ConsumeIntegral<uint32_t>() | 0x80000000u;
  return static_cast<unsigned int>(in.ConsumeIntegralInRange<size_t>(0, room));
}

Polygon decode(FuzzedDataProvider& in) {
  Polygon p;
  const unsigned int contours = 1 + in.ConsumeIntegralInRange(0u, kMaxHoles);
  size_t spanned = 0;
  for (unsigned int c = 0; c < contours && spanned < kMaxPoints; ++c) {
    const unsigned int n = contour_length(in, kMaxPoints - spanned);
    p.counts.push_back(n);
    spanned = polytess::reliability::points_spanned(p.counts);
  }
  // Exactly the points the lengths span, so reading past them is caught.
  for (size_t i = 0; i < spanned; ++i) {
    if (i > 0 && in.ConsumeIntegralInRange(0, 3) == 0) {
      p.points.push_back(p.points[in.ConsumeIntegralInRange<size_t>(0, i - 1)]);
    } else {
      const double x = coordinate(in);
      p.points.push_back({x, coordinate(in)});
    }
  }
  return p;
}

[[noreturn]] void fault(const Polygon& p, const std::string& why) {
  std::fprintf(stderr, "fault: %s\ncounts:", why.c_str());
  for (const unsigned int n : p.counts) std::fprintf(stderr, " %u", n);
  std::fprintf(stderr, "\npoints:");
  for (const _point2d& pt : p.points) std::fprintf(stderr, " (%a, %a)", pt.x, pt.y);
  std::fprintf(stderr, "\n");
  std::abort();
}

struct Outcome {
  int code;
  std::vector<Triangle> triangles;
};

Outcome tesselate(Tesselator& tess, const Polygon& p) {
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  // The points and counts live in heap blocks of their exact size.
  const auto points = std::make_unique<_point2d[]>(p.points.size());
  std::copy(p.points.begin(), p.points.end(), points.get());
  const auto counts = std::make_unique<unsigned int[]>(p.counts.size());
  std::copy(p.counts.begin(), p.counts.end(), counts.get());
  const int code = tess.tesselate_raw(
      points.get(), counts.get(), static_cast<unsigned int>(p.counts.size() - 1), &count, &head);
  if (code == K5_OK) {
    const std::string why = polytess::reliability::list_fault(head, count, p.points.size());
    if (!why.empty()) fault(p, why);
    return {code, polytess::host::copy_triangles(head, count)};
  }
  if (code != K5_OUT_OF_MEMORY && code != K5_INVALID_ARGUMENT) {
    fault(p, "result code " + std::to_string(code));
  }
  return {code, {}};
}

// A failing pool must end the call with -12 unless the call needs fewer
// allocations, and the next call must give the normal result again.
void check_exhaustion(Tesselator& tess, const Polygon& p, const Outcome& normal, uint64_t fail_from,
                      uint64_t needed) {
  polytess::host::HostPool* pool = tess.pool();
  pool->fail_from(fail_from);
  const Outcome failed = tesselate(tess, p);
  pool->fail_from(0);
  if (fail_from <= needed && failed.code != K5_OUT_OF_MEMORY) {
    fault(p, "no -12 when failing from allocation " + std::to_string(fail_from));
  }
  if (fail_from > needed && failed.triangles != normal.triangles) {
    fault(p, "a pool large enough changed the result");
  }
  if (tesselate(tess, p).triangles != normal.triangles) fault(p, "no recovery after -12");
}

// A first call, which must succeed.
Outcome tesselate_once(Tesselator& tess, const Polygon& p) {
  const Outcome first = tesselate(tess, p);
  if (first.code != K5_OK) fault(p, "result code " + std::to_string(first.code));
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new Harness;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool fail = in.ConsumeIntegralInRange(0, 3) == 0;
  const uint16_t fail_choice = fail ? in.ConsumeIntegral<uint16_t>() : 0;
  const Polygon p = decode(in);
  const bool again_literal = in.ConsumeBool();

  const Outcome literal = tesselate_once(*harness->literal, p);
  const uint64_t literal_needed = harness->literal->pool()->allocs_since_reset();
  const Outcome indexed = tesselate_once(*harness->indexed, p);
  const uint64_t indexed_needed = harness->indexed->pool()->allocs_since_reset();
  if (indexed.triangles != literal.triangles) fault(p, "the two passes disagree");
  const Outcome small = tesselate_once(*harness->small, p);
  if (small.triangles != literal.triangles) fault(p, "the small polygons' pass disagrees");
  if (harness->small->pool()->allocs_since_reset() != literal_needed) {
    fault(p, "the small polygons' pass allocates otherwise");
  }
  const Outcome handover = tesselate_once(*harness->handover, p);
  if (handover.triangles != literal.triangles) fault(p, "the handover disagrees");
  if (harness->handover->pool()->allocs_since_reset() != literal_needed) {
    fault(p, "the handover allocates otherwise");
  }
  const Outcome automatic = tesselate_once(*harness->automatic, p);
  if (automatic.triangles != literal.triangles) fault(p, "the module's own choice disagrees");
  if (harness->automatic->pool()->allocs_since_reset() != literal_needed) {
    fault(p, "the module's own choice allocates otherwise");
  }

  // One more call on one object halves the cost of a repeat on both; the
  // call after a failing pool is a repeat too.
  Tesselator& again = again_literal ? *harness->literal : *harness->indexed;
  if (fail) {
    // Any of the call's allocations, or the one after its last: a raw
    // number would almost always lie past the few dozen a call makes.
    const uint64_t needed = again_literal ? literal_needed : indexed_needed;
    check_exhaustion(again, p, literal, 1 + fail_choice % (needed + 1), needed);
  } else if (tesselate(again, p).triangles != literal.triangles) {
    fault(p, "the same input gave another result");
  }
  return 0;
}
