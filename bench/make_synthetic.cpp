// Writes every synthetic family at every size of the sweep as ring-array
// files, one polygon each, so that the JavaScript side times the very same
// polygons: DIR/<family>-<n>.jsonl.
//
//   make_synthetic DIR
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bench/synthetic.h"

int main(int argc, char** argv) {
  using namespace polytess::bench;
  if (argc != 2) {
    std::cerr << "usage: make_synthetic DIR\n";
    return 1;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  for (const Family& family : families()) {
    for (unsigned int n : sweep_sizes()) {
      std::ofstream out(dir / (std::string(family.name) + "-" + std::to_string(n) + ".jsonl"));
      write_polygon(out, family.make(n));
      if (!out) {
        std::cerr << "make_synthetic: cannot write into " << dir << '\n';
        return 1;
      }
    }
  }
  return 0;
}
