#include "tess/ttri.h"

#include <cstring>

#include "shell/globals.h"

void TTRI::DeleteThis() {
  if (pool != nullptr) pool->Release();
  delete this;
}

const char* TTRI::GetInterfaceName() { return kInterfaceName; }

int TTRI::GetInterfaceVersion() { return 1; }

void* TTRI::AllocRecord(size_t size) {
  void* block = pool->Alloc(size);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}
