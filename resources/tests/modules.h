// The built resource modules, loaded as data files as the package's modules
// load them, and their resources as byte spans.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace zvtest {

// Gives the tests access to a built module's resources as raw bytes. LoadDataModule maps the
// module, Resource finds one entry and returns it as a Span, and Names lists the ids of a type.
// The spans point into the loaded module and own nothing, so they may be used only until
// FreeLibrary. The directory comes from ZV_BINARY_DIR, or is the current one when that is unset.
inline std::filesystem::path BinaryDir() {
  const char* b = std::getenv("ZV_BINARY_DIR");
  return b ? b : ".";
}

inline HMODULE LoadDataModule(const std::string& name) {
  const auto path = BinaryDir() / "modules" / (name + ".so");
  return LoadLibraryExW(zv::ToU16(path.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// A view with bounds-checked little-endian readers. A numeric read that does not fit gives 0, so a
// test that expects 0 should check the size first.
struct Span {
  const uint8_t* p = nullptr;
  size_t size = 0;
  explicit operator bool() const { return p != nullptr; }
  uint8_t u8(size_t at) const { return at < size ? p[at] : 0; }
  uint16_t u16(size_t at) const { return at + 2 <= size ? static_cast<uint16_t>(p[at] | (p[at + 1] << 8)) : 0; }
  int16_t s16(size_t at) const { return static_cast<int16_t>(u16(at)); }
  // Built from two u16 reads: bytes 28 00 00 00 (hex) give 40.
  uint32_t u32(size_t at) const { return at + 4 <= size ? u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16) : 0; }
  std::vector<uint8_t> bytes() const { return {p, p + size}; }
  // A zero-ended text at the offset, or "<outside>" when it runs out.
  std::string text(size_t at) const {
    std::string s;
    for (size_t i = at; i < size; ++i) {
      if (!p[i]) return s;
      s += static_cast<char>(p[i]);
    }
    return "<outside>";
  }
  // Reads 16-bit units and keeps the low byte of each, which is enough for ASCII text.
  std::string wtext(size_t at) const {
    std::string s;
    for (size_t i = at; i + 1 < size; i += 2) {
      const uint16_t c = u16(i);
      if (!c) return s;
      s += static_cast<char>(c);
    }
    return "<outside>";
  }
};

// Converts to false when the entry is not found or cannot be locked; the size is asked for only
// once there is a pointer.
inline Span Resource(HMODULE m, uintptr_t type, LPCWSTR name) {
  HRSRC r = FindResourceW(m, name, MAKEINTRESOURCEW(type));
  if (!r) return {};
  HGLOBAL g = LoadResource(m, r);
  const void* p = g ? LockResource(g) : nullptr;
  return {static_cast<const uint8_t*>(p), p ? SizeofResource(m, r) : 0};
}
inline Span Resource(HMODULE m, uintptr_t type, uintptr_t id) { return Resource(m, type, MAKEINTRESOURCEW(id)); }

// The names of one type (numbers as "#n").
inline std::vector<std::string> Names(HMODULE m, uintptr_t type) {
  std::vector<std::string> out;
  EnumResourceNamesW(
      m, MAKEINTRESOURCEW(type),
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR l) -> BOOL {
        // The callback captures nothing, so the result vector travels through the LONG_PTR
        // argument.
        auto* v = reinterpret_cast<std::vector<std::string>*>(l);
        const uintptr_t n = reinterpret_cast<uintptr_t>(name);
        // A name below 0x10000 is an integer id held in the pointer itself and must not be
        // dereferenced.
        if (n < 0x10000) {
          v->push_back("#" + std::to_string(n));
        } else {
          std::string s;
          for (LPCWSTR p = name; *p; ++p) s += static_cast<char>(*p);
          v->push_back(s);
        }
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&out));
  return out;
}

}  // namespace zvtest
