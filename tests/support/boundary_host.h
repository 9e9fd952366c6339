// A test host with the module loaded by dlopen, and a snapshot of the host's
// call counters, for the boundary and first-stage tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>

#include "host/host_api.h"
#include "host/loader.h"

namespace polytess::testing {

struct HostCalls {
  uint64_t get_language = 0;
  uint64_t get_string = 0;
  uint64_t register_extension = 0;
  uint64_t create_pool = 0;
  uint64_t pools_destroyed = 0;
  friend bool operator==(const HostCalls&, const HostCalls&) = default;
  friend std::ostream& operator<<(std::ostream& os, const HostCalls& c) {
    return os << "{GetLanguage " << c.get_language << ", GetString " << c.get_string
              << ", RegisterExtension " << c.register_extension << ", CreatePool "
              << c.create_pool << ", pools destroyed " << c.pools_destroyed << "}";
  }
};

inline HostCalls host_calls(const host::HostApi& h) {
  return {h.get_language_calls.load(), h.get_string_calls.load(), h.register_calls.load(),
          h.create_pool_calls.load(), h.pools_destroyed.load()};
}

// The language handle our host answers, distinct from every other value the
// tests pass, so that its way to GetString can be followed.
inline const k5_HANDLE kTestLanguage = reinterpret_cast<k5_HANDLE>(uintptr_t{0x1a2b3c4d5e});

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.language = kTestLanguage;
    module_ = std::make_unique<host::Module>(POLYTESS_MODULE_PATH, host_);
  }
  void TearDown() override { module_.reset(); }

  host::HostApi& host() { return host_; }
  host::Module& module() { return *module_; }
  intptr_t send(intptr_t message, intptr_t p1 = 0, intptr_t p2 = 0, uintptr_t p3 = 0) {
    return module_->send(message, p1, p2, p3);
  }
  // A new object by MSG_CREATE, as an untyped address.
  void* create(const char* name = "polygon_tesselator") {
    return reinterpret_cast<void*>(send(MSG_CREATE, reinterpret_cast<intptr_t>(name)));
  }

 private:
  host::HostApi host_;  // outlives the module
  std::unique_ptr<host::Module> module_;
};

}  // namespace polytess::testing
