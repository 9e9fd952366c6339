// Writes every synthetic family at every size of its sweep, and every hard
// shape, as ring-array files, one polygon each, so that the JavaScript side
// times the very same polygons: DIR/<family>-<n>.jsonl and
// DIR/hard/<shape>.jsonl.
//
//   make_synthetic DIR
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bench/synthetic.h"

namespace {

bool write_file(const std::filesystem::path& path, const polytess::bench::Polygon& polygon) {
  std::ofstream out(path);
  polytess::bench::write_polygon(out, polygon);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace polytess::bench;
  if (argc != 2) {
    std::cerr << "usage: make_synthetic DIR\n";
    return 1;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir / "hard");
  bool ok = true;
  for (const Family& family : families()) {
    for (unsigned int n : sweep_sizes(family)) {
      ok &= write_file(dir / (std::string(family.name) + "-" + std::to_string(n) + ".jsonl"),
                       family.make(n));
    }
  }
  for (const HardShape& shape : hard_shapes()) {
    ok &= write_file(dir / "hard" / (std::string(shape.name) + ".jsonl"), shape.make());
  }
  if (!ok) {
    std::cerr << "make_synthetic: cannot write into " << dir << '\n';
    return 1;
  }
  return 0;
}
