// The services the module asks of the host: the host API object handed over
// at initialisation and the memory pools it makes. The module calls them by
// slot number, so every slot up to the last one it uses is declared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/k5_interface.h"

// A host memory pool. Blocks stay valid until Reset or the final Release;
// none is given back by itself.
class k5_POOL : public k5_interface {
 public:
  virtual void* Alloc(size_t size) = 0;
  virtual void PoolSlot5() = 0;
  virtual void PoolSlot6() = 0;
  virtual void PoolSlot7() = 0;
  virtual int Reset() = 0;

 protected:
  ~k5_POOL() = default;
};

using k5_HANDLE = void*;

// The host application's API object. The module calls slots 3 (GetLanguage),
// 4 (GetString), 13 (RegisterExtension) and 47 (CreatePool); the others
// belong to the host.
class k5_HOST {
 public:
  virtual void HostSlot1() = 0;
  virtual void HostSlot2() = 0;
  virtual k5_HANDLE GetLanguage(k5_HANDLE instance) = 0;
  virtual const wchar_t* GetString(k5_HANDLE language, int number) = 0;
  virtual void HostSlot5() = 0;
  virtual void HostSlot6() = 0;
  virtual void HostSlot7() = 0;
  virtual void HostSlot8() = 0;
  virtual void HostSlot9() = 0;
  virtual void HostSlot10() = 0;
  virtual void HostSlot11() = 0;
  virtual void HostSlot12() = 0;
  virtual int RegisterExtension(k5_HANDLE instance, const char* name, int flags,
                                const wchar_t* description) = 0;
  virtual void HostSlot14() = 0;
  virtual void HostSlot15() = 0;
  virtual void HostSlot16() = 0;
  virtual void HostSlot17() = 0;
  virtual void HostSlot18() = 0;
  virtual void HostSlot19() = 0;
  virtual void HostSlot20() = 0;
  virtual void HostSlot21() = 0;
  virtual void HostSlot22() = 0;
  virtual void HostSlot23() = 0;
  virtual void HostSlot24() = 0;
  virtual void HostSlot25() = 0;
  virtual void HostSlot26() = 0;
  virtual void HostSlot27() = 0;
  virtual void HostSlot28() = 0;
  virtual void HostSlot29() = 0;
  virtual void HostSlot30() = 0;
  virtual void HostSlot31() = 0;
  virtual void HostSlot32() = 0;
  virtual void HostSlot33() = 0;
  virtual void HostSlot34() = 0;
  virtual void HostSlot35() = 0;
  virtual void HostSlot36() = 0;
  virtual void HostSlot37() = 0;
  virtual void HostSlot38() = 0;
  virtual void HostSlot39() = 0;
  virtual void HostSlot40() = 0;
  virtual void HostSlot41() = 0;
  virtual void HostSlot42() = 0;
  virtual void HostSlot43() = 0;
  virtual void HostSlot44() = 0;
  virtual void HostSlot45() = 0;
  virtual void HostSlot46() = 0;
  virtual k5_POOL* CreatePool(unsigned int size) = 0;

 protected:
  ~k5_HOST() = default;
};

// Messages of K5DLLFunc.
enum : intptr_t {
  MSG_INIT = 0x1001,
  MSG_VERSION_NUMBER = 0x1010,
  MSG_VERSION_STRING = 0x1020,
  MSG_LOCAL_STRING = 0x1021,
  MSG_CREATE = 0x10002,
};

// The module's only export.
extern "C" intptr_t K5DLLFunc(intptr_t message, intptr_t p1, intptr_t p2, uintptr_t p3);
using K5DLLFunc_t = intptr_t (*)(intptr_t message, intptr_t p1, intptr_t p2, uintptr_t p3);
