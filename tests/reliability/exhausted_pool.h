// The exhausted-pool tests run over our own polygons and over the bundled
// examples; each set instantiates this fixture in its own file.
#pragma once

#include <gtest/gtest.h>

#include "host/loader.h"
#include "tests/reliability/hostile_shapes.h"

namespace polytess::reliability {

class ExhaustedPool : public ::testing::TestWithParam<Shape> {
 protected:
  host::HostApi host;
  host::Module module{POLYTESS_MODULE_PATH, host};
};

}  // namespace polytess::reliability
