// The module's entry point: translates the host's messages into plain calls.
#include <cstddef>
#include <cwchar>
#include <new>

#include "shell/globals.h"
#include "shell/k5_host.h"
#include "tess/ttri.h"

namespace {

// Copies a wide text into the host's buffer of `capacity` characters. A
// capacity of 0 means the caller vouches for room for the whole text.
void copy_wide_text(wchar_t* buffer, const wchar_t* text, size_t capacity) {
  if (capacity == 0) {
    size_t i = 0;
    for (; text[i] != L'\0'; ++i) buffer[i] = text[i];
    buffer[i] = L'\0';
    return;
  }
  size_t i = 0;
  for (; i + 1 < capacity && text[i] != L'\0'; ++i) buffer[i] = text[i];
  for (; i < capacity; ++i) buffer[i] = L'\0';
}

intptr_t init_module(k5_HOST* host, k5_HANDLE instance) {
  api = host;
  hInstance = instance;
  k5_language = api->GetLanguage(hInstance);
  api->RegisterExtension(hInstance, kInterfaceName, 0, kDescription);
  return 5;
}

// Before MSG_INIT, or when the host has no text, the text is empty.
const wchar_t* local_string() {
  if (api == nullptr) return L"";
  const wchar_t* text = api->GetString(k5_language, 2);
  return text != nullptr ? text : L"";
}

intptr_t create_object(const char* name) {
  if (name == nullptr || !k5_names_equal(name, kInterfaceName, 256)) return 0;
  TTRI* object = new (std::nothrow) TTRI();
  return reinterpret_cast<intptr_t>(static_cast<k5_TESSELATOR*>(object));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t K5DLLFunc(intptr_t message, intptr_t p1,
                                                                     intptr_t p2, uintptr_t p3) {
  switch (message) {
    case MSG_INIT:
      return init_module(reinterpret_cast<k5_HOST*>(p1), reinterpret_cast<k5_HANDLE>(p2));
    case MSG_VERSION_NUMBER:
      return kVersionNumber;
    case MSG_VERSION_STRING:
      if (p1 == 0) return 0;
      copy_wide_text(reinterpret_cast<wchar_t*>(p1), kVersionString, p3);
      return 1;
    case MSG_LOCAL_STRING:
      if (p1 == 0) return 0;
      copy_wide_text(reinterpret_cast<wchar_t*>(p1), local_string(), p3);
      return 1;
    case MSG_CREATE:
      return create_object(reinterpret_cast<const char*>(p1));
    default:
      return 0;
  }
}
