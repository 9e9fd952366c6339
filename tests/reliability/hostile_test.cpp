// Hostile shapes and sizes through the real module: each gives a result code
// and a sound list, and a second call on the same object repeats it.
#include <gtest/gtest.h>

#include "host/loader.h"
#include "tests/reliability/hostile_shapes.h"

namespace {

using polytess::host::HostApi;
using polytess::host::Module;
using polytess::host::Tesselator;
using polytess::reliability::Shape;

class HostileShape : public ::testing::TestWithParam<Shape> {};

TEST_P(HostileShape, GivesASoundResultTwice) {
  const auto& p = GetParam().polygon;
  SCOPED_TRACE(polytess::testing::describe(p));
  HostApi host;
  Module module(POLYTESS_MODULE_PATH, host);
  Tesselator tess(module);
  // The call takes the number of holes, without the outer contour. Every shape needs at least one
  // count, or the subtraction would wrap round.
  const unsigned int holes = static_cast<unsigned int>(p.counts.size() - 1);
  std::vector<polytess::host::Triangle> first;
  // The second call runs on the pool the first one left, which shows that no state carries over
  // into the result.
  for (int call = 0; call < 2; ++call) {
    unsigned int count = 0;
    k5_TRIANGLE* head = nullptr;
    ASSERT_EQ(tess.tesselate_raw(p.points.data(), p.counts.data(), holes, &count, &head), K5_OK);
    EXPECT_EQ(polytess::reliability::list_fault(head, count, p.points.size()), "");
    // Copied before the next call resets the pool, so that the two results can be compared.
    const auto triangles = polytess::host::copy_triangles(head, count);
    if (call == 0)
      first = triangles;
    else
      EXPECT_EQ(triangles, first) << "the second call on the object differs";
  }
}

std::vector<Shape> all_shapes() {
  using namespace polytess::reliability;
  std::vector<Shape> shapes = hostile_shapes();
  // With 240 points the sliver is past the 200 at which the module chooses its indexed pass. These
  // larger shapes stay out of hostile_shapes(), which the exhausted-pool tests also run, with two
  // calls for each allocation.
  shapes.push_back({"flat_sliver", flat_sliver(240)});
  shapes.push_back(many_holes(100));
  shapes.push_back(growing_random(1000));
  return shapes;
}

INSTANTIATE_TEST_SUITE_P(Reliability, HostileShape, ::testing::ValuesIn(all_shapes()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
