// The module has three passes with the same results: the literal one, an
// indexed one that it chooses for larger inputs and one on arrays that it
// chooses for smaller ones, which can hand a sweep over to the indexed one.
// POLYTESS_PASS, read as an object is created, fixes the choice (or forces
// the handover), so tests can hold each to account.
#pragma once

#include <cstdlib>
#include <memory>

#include "host/loader.h"

namespace polytess::reliability {

inline constexpr const char* kPasses[] = {"literal", "indexed", "small", "handover"};

// A tesselator whose object was created with POLYTESS_PASS set to `pass`.
inline std::unique_ptr<host::Tesselator> tesselator_taking(const host::Module& module,
                                                           const char* pass) {
  setenv("POLYTESS_PASS", pass, 1);
  auto tess = std::make_unique<host::Tesselator>(module);
  unsetenv("POLYTESS_PASS");
  return tess;
}

}  // namespace polytess::reliability
