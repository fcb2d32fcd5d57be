// A driver's configuration module loaded for the host tool's install and
// removal commands: the library kept loaded while the object lives, its
// exports found by name.
#pragma once

#include <string>

#include "platform/module/module.h"

namespace zvhost {

class LoadedConfigModule {
 public:
  explicit LoadedConfigModule(const std::u16string& path) : h_(LoadLibraryW(path.c_str())) {}
  ~LoadedConfigModule() {
    if (h_) FreeLibrary(h_);
  }
  LoadedConfigModule(const LoadedConfigModule&) = delete;
  LoadedConfigModule& operator=(const LoadedConfigModule&) = delete;
  bool loaded() const { return h_ != nullptr; }
  template <class F>
  F Get(const char* name) const {
    return h_ ? reinterpret_cast<F>(GetProcAddress(h_, name)) : nullptr;
  }

 private:
  HMODULE h_;
};

}  // namespace zvhost
