// The smallest host: load the module, print its version, split a square.
#include <cstdio>
#include <vector>

#include "host/loader.h"

int main(int argc, char** argv) {
  using namespace polytess::host;
  // Declared first, host is destroyed last, after tess and module, which was given a reference to
  // it.
  HostApi host;
  Module module(find_module(argv[0], argc > 1 ? argv[1] : ""), host);
  std::printf("polytess %ls (%ld)\n", module.version_string().c_str(),
              static_cast<long>(module.version_number()));
  Tesselator tess(module);
  const std::vector<_point2d> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<unsigned int> counts{4};
  const Result result = tess.tesselate(square, counts);
  for (const Triangle& t : result.triangles) std::printf("%d %d %d\n", t.a, t.b, t.c);
  // The module's code 1 becomes exit status 0, and any other code becomes 1.
  return result.code == 1 ? 0 : 1;
}
