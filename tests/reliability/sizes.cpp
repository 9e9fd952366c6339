// The size survey: tesselates the hostile shapes and the growing polygons
// through the real module and prints, for each, its size, result and time.
// Arguments name what to run: "hostile", "random:N", "holes:N".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/loader.h"
#include "tests/reliability/hostile_shapes.h"

namespace {

using polytess::reliability::Shape;

std::vector<Shape> shapes_named(const std::string& input) {
  using namespace polytess::reliability;
  if (input == "hostile") return hostile_shapes();
  const size_t colon = input.find(':');
  const std::string kind = input.substr(0, colon);
  const int size = colon == std::string::npos ? 0 : std::atoi(input.c_str() + colon + 1);
  if (kind == "random" && size > 0) return {growing_random(size)};
  if (kind == "holes" && size > 0) return {many_holes(size)};
  std::fprintf(stderr, "unknown input \"%s\": use hostile, random:N or holes:N\n", input.c_str());
  std::exit(2);
}

// Returns false when the module's answer is not one a host can use.
bool survey(polytess::host::Tesselator& tess, const Shape& shape) {
  const auto& p = shape.polygon;
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  const auto start = std::chrono::steady_clock::now();
  const int code =
      tess.tesselate_raw(p.points.data(), p.counts.data(),
                         static_cast<unsigned int>(p.counts.size() - 1), &count, &head);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const std::string fault =
      code == K5_OK ? polytess::reliability::list_fault(head, count, p.points.size()) : "";
  std::printf("%-30s %7zu points %5zu contours  code %3d  %7u triangles  %10.4f s%s%s\n",
              shape.name.c_str(), p.points.size(), p.counts.size(), code, code == K5_OK ? count : 0,
              took.count(), fault.empty() ? "" : "  FAULT: ", fault.c_str());
  std::fflush(stdout);
  return fault.empty() && (code == K5_OK || code == K5_OUT_OF_MEMORY);
}

}  // namespace

int main(int argc, char** argv) {
  polytess::host::HostApi host;
  polytess::host::Module module(POLYTESS_MODULE_PATH, host);
  polytess::host::Tesselator tess(module);
  bool sound = true;
  for (int a = 1; a < argc; ++a) {
    for (const Shape& shape : shapes_named(argv[a])) sound = survey(tess, shape) && sound;
  }
  return sound ? 0 : 1;
}
