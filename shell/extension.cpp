#include <cstddef>

#include "shell/globals.h"
#include "shell/k5_interface.h"

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool k5_names_equal(const char* a, const char* b, size_t limit) {
  for (size_t i = 0; i < limit; ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

// Only reachable by a call naming the class; destruction is the derived class's job.
void k5_interface::DeleteThis() {}

int k5_interface::AddRef() { return ++refcount; }

// Plain, unlocked: an object's count is moved from one thread at a time.
int k5_interface::Release() {
  if (--refcount == 0) {
    DeleteThis();
    return 0;
  }
  return refcount;
}

const char* k5_EXTENSION::GetInterfaceName() { return kExtensionTypeName; }

int k5_EXTENSION::GetInterfaceVersion() { return 0; }

bool k5_EXTENSION::IsTypeOf(const char* name) {
  return name != nullptr && k5_names_equal(name, kExtensionTypeName, 256);
}

int k5_EXTENSION::SetParam(int, unsigned long, k5_VALUETYPE) { return 0; }

int k5_EXTENSION::GetParam(int, unsigned long, k5_VALUETYPE) { return 0; }

int k5_EXTENSION::QueryInfo(k5_XMLNODE*, unsigned int) { return K5_NOT_SUPPORTED; }

int k5_EXTENSION::Invoke(int, k5_PARAM*, k5_CONTEXT*) { return K5_NOT_SUPPORTED; }
