// A fresh instance of the module, with its globals as they are at load time.
// The loader keeps one instance per file, so once the tests have initialised
// the module at POLYTESS_MODULE_PATH a dlopen of that path gives back the
// initialised instance. A byte copy of the file under another name is a
// distinct file to the loader and loads anew: this is how the tests see the
// module before its first MSG_INIT.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "shell/k5_host.h"

namespace polytess::testing {

class FreshModule {
 public:
  explicit FreshModule(const std::string& original) {
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "polytess_fresh_XXXXXX.so").string();
    const int fd = mkstemps(templ.data(), 3);
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    ::close(fd);
    path_ = templ;
    fs::copy_file(original, path_, fs::copy_options::overwrite_existing);
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = dlerror();
      std::filesystem::remove(path_);
      throw std::runtime_error(std::string("cannot load the copy: ") + (why ? why : "?"));
    }
    entry_ = reinterpret_cast<K5DLLFunc_t>(dlsym(handle_, "K5DLLFunc"));
    if (entry_ == nullptr) {
      dlclose(handle_);
      std::filesystem::remove(path_);
      throw std::runtime_error("the copy has no K5DLLFunc");
    }
  }
  ~FreshModule() {
    dlclose(handle_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  FreshModule(const FreshModule&) = delete;
  FreshModule& operator=(const FreshModule&) = delete;

  intptr_t send(intptr_t message, intptr_t p1 = 0, intptr_t p2 = 0, uintptr_t p3 = 0) const {
    return entry_(message, p1, p2, p3);
  }
  void* handle() const { return handle_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  K5DLLFunc_t entry_ = nullptr;
};

}  // namespace polytess::testing
