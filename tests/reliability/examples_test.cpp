// The exhausted-pool tests over every polygon of the bundled examples, read
// with tess's own readers.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/readers.h"
#include "tests/reliability/exhausted_pool.h"

namespace polytess::reliability {
namespace {

// The match is exact and case-sensitive, so a file ending in .JSON is passed over.
bool is_example(const std::filesystem::path& path) {
  const auto ext = path.extension();
  return ext == ".json" || ext == ".geojson" || ext == ".wkt";
}

// Googletest takes only letters, digits and underscores in a name, and no name twice. Polygon 2 of
// a-b.json becomes a_b_2; the extension is dropped, so example files need distinct stems.
std::string test_name(const std::filesystem::path& path, size_t index) {
  std::string name = path.stem().string() + "_" + std::to_string(index);
  for (char& c : name) {
    // Without the cast a negative char would be undefined behaviour in isalnum.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Ring order is kept, so the first ring becomes the outer contour: rings of 4 and 3 points give 7
// points and counts {4, 3}.
Polygon from_rings(const cli::Polygon& read) {
  Polygon p;
  for (const cli::Ring& ring : read.rings) {
    p.points.insert(p.points.end(), ring.begin(), ring.end());
    p.counts.push_back(static_cast<unsigned int>(ring.size()));
  }
  return p;
}

std::vector<Shape> bundled_examples() {
  std::vector<Shape> shapes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(POLYTESS_EXAMPLES)) {
    if (!entry.is_regular_file() || !is_example(entry.path())) continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    const cli::ReadResult read = cli::read_polygons(text.str(), entry.path().string());
    for (size_t i = 0; i < read.polygons.size(); ++i) {
      shapes.push_back({test_name(entry.path(), i), from_rings(read.polygons[i])});
    }
  }
  return shapes;
}

// The test bodies are in exhaustion_test.cpp, so both files must be linked into one program.
INSTANTIATE_TEST_SUITE_P(Examples, ExhaustedPool, ::testing::ValuesIn(bundled_examples()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace polytess::reliability
