/*
 * Ends the object's life, releasing its pool first, and names its interface.
 */
#include "tess/ttri.h"

#include "shell/globals.h"

void TTRI::DeleteThis() {
  if (pool != nullptr) pool->Release();
  delete this;
}

const char* TTRI::GetInterfaceName() { return kInterfaceName; }

int TTRI::GetInterfaceVersion() { return 1; }
