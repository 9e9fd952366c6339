// A stand-in module for tess's tests: its tesselator answers every polygon
// with the result code the polygon's first x coordinate names when that is
// negative (-9, -12, -4, or any other), and with the one triangle (0, 1, 2)
// otherwise, so that a test picks the module's answer by its input.
#include <cstdint>

#include "shell/k5_host.h"
#include "shell/k5_interface.h"

namespace {

class AnsweringTesselator final : public k5_TESSELATOR {
 public:
  void DeleteThis() override { delete this; }
  const char* GetInterfaceName() override { return "polygon_tesselator"; }

  int Tesselate(const _point2d* points, const unsigned int*, unsigned int, unsigned int* out_count,
                k5_TRIANGLE** out_tris) override {
    if (points[0].x < 0 && points[0].x > -1000) return static_cast<int>(points[0].x);
    triangle_ = {0, 1, 2, nullptr, 0};
    *out_count = 1;
    *out_tris = &triangle_;
    return K5_OK;
  }

 private:
  ~AnsweringTesselator() = default;
  k5_TRIANGLE triangle_{};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t K5DLLFunc(intptr_t message, intptr_t,
                                                                     intptr_t, uintptr_t) {
  switch (message) {
    case MSG_INIT:
      return 1;
    case MSG_CREATE:
      return reinterpret_cast<intptr_t>(static_cast<k5_TESSELATOR*>(new AnsweringTesselator));
    default:
      return 0;
  }
}
