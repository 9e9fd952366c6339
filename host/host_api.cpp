/*
 * Implements the object through which a loaded module calls its host. The language, string,
 * registration and pool services count each call and record what they were given; the numbered
 * slots all end the process through unexpected_slot. Public fields set the answers and can make
 * pool creation fail. Registrations are kept under a mutex, while the latest pool is remembered
 * per thread.
 */
#include "host/host_api.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace polytess::host {

namespace {

// Does not own the pool. It changes only on a successful CreatePool or a forget on the same
// thread, so a refused call leaves the earlier pointer in place.
thread_local HostPool* last_pool = nullptr;

[[noreturn]] void unexpected_slot(int slot) {
  std::fprintf(stderr, "host: the module called slot %d of the host API, which it must not use\n",
               slot);
  std::abort();
}

}  // namespace

HostApi::HostApi() = default;

k5_HANDLE HostApi::GetLanguage(k5_HANDLE instance) {
  ++get_language_calls;
  last_language_instance = instance;
  return language;
}

// The number is recorded but does not select a text: every number gets local_text. The caller
// receives the pointer itself, not a copy, so the text has to stay alive.
const wchar_t* HostApi::GetString(k5_HANDLE lang, int number) {
  ++get_string_calls;
  last_string_language = lang;
  last_string_number = number;
  return local_text;
}

int HostApi::RegisterExtension(k5_HANDLE instance, const char* name, int flags,
                               const wchar_t* description) {
  ++register_calls;
  std::lock_guard<std::mutex> lock(mutex_);
  // No exception may cross into the module: out of memory, the call fails.
  try {
    // Null texts are stored as empty ones, because building a string from a null pointer is
    // undefined.
    registrations_.push_back({instance, name != nullptr ? name : "",
                              flags, description != nullptr ? description : L""});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Returns a copy made under the lock, so the caller can walk it while other threads register.
std::vector<Registration> HostApi::registrations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registrations_;
}

// size is only recorded; each pool is built with 65536 whatever was asked for. Refused calls are
// counted as well. The pool is returned as a bare pointer and nothing here frees it.
k5_POOL* HostApi::CreatePool(unsigned int size) {
  ++create_pool_calls;
  last_pool_size = size;
  if (refuse_pools) return nullptr;
  auto* pool = new (std::nothrow) HostPool(65536, &pools_destroyed);
  if (pool == nullptr) return nullptr;
  // Set before the pool is handed out, so the limit is in place from the module's first use.
  pool->fail_from(pool_fail_from);
  last_pool = pool;
  return pool;
}

HostPool* HostApi::last_pool_on_this_thread() { return last_pool; }

void HostApi::forget_last_pool_on_this_thread() { last_pool = nullptr; }

// Each stub passes its own number so that the message names the slot called. Numbers 3, 4 and 13
// have no stub here.
void HostApi::HostSlot1() { unexpected_slot(1); }
void HostApi::HostSlot2() { unexpected_slot(2); }
void HostApi::HostSlot5() { unexpected_slot(5); }
void HostApi::HostSlot6() { unexpected_slot(6); }
void HostApi::HostSlot7() { unexpected_slot(7); }
void HostApi::HostSlot8() { unexpected_slot(8); }
void HostApi::HostSlot9() { unexpected_slot(9); }
void HostApi::HostSlot10() { unexpected_slot(10); }
void HostApi::HostSlot11() { unexpected_slot(11); }
void HostApi::HostSlot12() { unexpected_slot(12); }
void HostApi::HostSlot14() { unexpected_slot(14); }
void HostApi::HostSlot15() { unexpected_slot(15); }
void HostApi::HostSlot16() { unexpected_slot(16); }
void HostApi::HostSlot17() { unexpected_slot(17); }
void HostApi::HostSlot18() { unexpected_slot(18); }
void HostApi::HostSlot19() { unexpected_slot(19); }
void HostApi::HostSlot20() { unexpected_slot(20); }
void HostApi::HostSlot21() { unexpected_slot(21); }
void HostApi::HostSlot22() { unexpected_slot(22); }
void HostApi::HostSlot23() { unexpected_slot(23); }
void HostApi::HostSlot24() { unexpected_slot(24); }
void HostApi::HostSlot25() { unexpected_slot(25); }
void HostApi::HostSlot26() { unexpected_slot(26); }
void HostApi::HostSlot27() { unexpected_slot(27); }
void HostApi::HostSlot28() { unexpected_slot(28); }
void HostApi::HostSlot29() { unexpected_slot(29); }
void HostApi::HostSlot30() { unexpected_slot(30); }
void HostApi::HostSlot31() { unexpected_slot(31); }
void HostApi::HostSlot32() { unexpected_slot(32); }
void HostApi::HostSlot33() { unexpected_slot(33); }
void HostApi::HostSlot34() { unexpected_slot(34); }
void HostApi::HostSlot35() { unexpected_slot(35); }
void HostApi::HostSlot36() { unexpected_slot(36); }
void HostApi::HostSlot37() { unexpected_slot(37); }
void HostApi::HostSlot38() { unexpected_slot(38); }
void HostApi::HostSlot39() { unexpected_slot(39); }
void HostApi::HostSlot40() { unexpected_slot(40); }
void HostApi::HostSlot41() { unexpected_slot(41); }
void HostApi::HostSlot42() { unexpected_slot(42); }
void HostApi::HostSlot43() { unexpected_slot(43); }
void HostApi::HostSlot44() { unexpected_slot(44); }
void HostApi::HostSlot45() { unexpected_slot(45); }
void HostApi::HostSlot46() { unexpected_slot(46); }

}  // namespace polytess::host
