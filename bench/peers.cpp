/*
 * Keeps one table of peer factories, its entries chosen by build flags, and derives from it both
 * the peers to run and the list of their names, so the two agree in content and order.
 */
#include <functional>

#include "bench/peer.h"

namespace polytess::bench {

namespace {

struct Entry {
  std::string name;
  std::function<std::unique_ptr<Peer>(const PeerOptions&)> make;
};

// The libraries this build found, in report order.
const std::vector<Entry>& compiled_in() {
  static const std::vector<Entry> entries{
      {"polytess", make_polytess},
#ifdef POLYTESS_BENCH_GLU
      {"glu", [](const PeerOptions&) { return make_glu(); }},
#endif
#ifdef POLYTESS_BENCH_CGAL
      {"cgal", [](const PeerOptions&) { return make_cgal(); }},
#endif
#ifdef POLYTESS_BENCH_GEOS
      {"geos", [](const PeerOptions&) { return make_geos(); }},
#endif
  };
  return entries;
}

}  // namespace

std::vector<std::unique_ptr<Peer>> make_peers(const PeerOptions& options, std::string_view only) {
  std::vector<std::unique_ptr<Peer>> peers;
  for (const auto& entry : compiled_in()) {
    // An empty `only` selects every entry; a name not in the table gives an empty result, not an
    // error.
    if (only.empty() || entry.name == only) peers.push_back(entry.make(options));
  }
  return peers;
}

std::vector<std::string> peer_names() {
  std::vector<std::string> names;
  for (const auto& entry : compiled_in()) names.push_back(entry.name);
  return names;
}

}  // namespace polytess::bench
