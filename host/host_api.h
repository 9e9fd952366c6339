// Our stand-in for the host application's API object. It offers the
// services the module calls and counts every call; any other slot aborts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/pool.h"
#include "shell/k5_host.h"

namespace polytess::host {

struct Registration {
  k5_HANDLE instance;
  std::string name;
  int flags;
  std::wstring description;
};

class HostApi final : public k5_HOST {
 public:
  HostApi();
  HostApi(const HostApi&) = delete;
  HostApi& operator=(const HostApi&) = delete;
  ~HostApi() = default;

  k5_HANDLE GetLanguage(k5_HANDLE instance) override;
  const wchar_t* GetString(k5_HANDLE language, int number) override;
  int RegisterExtension(k5_HANDLE instance, const char* name, int flags,
                        const wchar_t* description) override;
  k5_POOL* CreatePool(unsigned int size) override;

  // The language handle GetLanguage answers, and the text GetString answers
  // (null stands for a host without that text).
  k5_HANDLE language = reinterpret_cast<k5_HANDLE>(uintptr_t{0x4c414e47});
  const wchar_t* local_text = L"Polygon tesselator";
  // Pools fail to be created while this is set.
  std::atomic<bool> refuse_pools{false};
  // Applied to every pool created from now on (HostPool::fail_from).
  std::atomic<uint64_t> pool_fail_from{0};

  // Call counts and the arguments seen.
  std::atomic<uint64_t> get_language_calls{0};
  std::atomic<uint64_t> get_string_calls{0};
  std::atomic<uint64_t> register_calls{0};
  std::atomic<uint64_t> create_pool_calls{0};
  std::atomic<uint64_t> pools_destroyed{0};
  k5_HANDLE last_language_instance = nullptr;
  k5_HANDLE last_string_language = nullptr;
  int last_string_number = 0;
  std::atomic<unsigned int> last_pool_size{0};
  std::vector<Registration> registrations() const;

  // The pool most recently created on the calling thread since the last
  // forget, or null: how a host tells which object a pool went to.
  static HostPool* last_pool_on_this_thread();
  static void forget_last_pool_on_this_thread();

  void HostSlot1() override;
  void HostSlot2() override;
  void HostSlot5() override;
  void HostSlot6() override;
  void HostSlot7() override;
  void HostSlot8() override;
  void HostSlot9() override;
  void HostSlot10() override;
  void HostSlot11() override;
  void HostSlot12() override;
  void HostSlot14() override;
  void HostSlot15() override;
  void HostSlot16() override;
  void HostSlot17() override;
  void HostSlot18() override;
  void HostSlot19() override;
  void HostSlot20() override;
  void HostSlot21() override;
  void HostSlot22() override;
  void HostSlot23() override;
  void HostSlot24() override;
  void HostSlot25() override;
  void HostSlot26() override;
  void HostSlot27() override;
  void HostSlot28() override;
  void HostSlot29() override;
  void HostSlot30() override;
  void HostSlot31() override;
  void HostSlot32() override;
  void HostSlot33() override;
  void HostSlot34() override;
  void HostSlot35() override;
  void HostSlot36() override;
  void HostSlot37() override;
  void HostSlot38() override;
  void HostSlot39() override;
  void HostSlot40() override;
  void HostSlot41() override;
  void HostSlot42() override;
  void HostSlot43() override;
  void HostSlot44() override;
  void HostSlot45() override;
  void HostSlot46() override;

 private:
  mutable std::mutex mutex_;
  std::vector<Registration> registrations_;
};

}  // namespace polytess::host
