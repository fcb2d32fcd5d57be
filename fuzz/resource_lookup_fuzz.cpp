// Fuzzes the resource lookups by id and type over a module loaded as a data
// file: the input's first 8 bytes pick four ids and types, the rest is the
// module file (a resource container). Invariants: what a lookup finds can be
// read whole (its size within the resource), strings come back terminated
// within the caller's buffer, and the enumerations visit only resources that
// can be found again by number.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace {

void ReadWhole(HMODULE m, HRSRC r) {
  if (!r) return;
  DWORD size = SizeofResource(m, r);
  HGLOBAL g = LoadResource(m, r);
  const volatile uint8_t* p = static_cast<const uint8_t*>(LockResource(g));
  if (size && !p) std::abort();
  uint8_t sink = 0;
  for (DWORD i = 0; i < size; ++i) sink ^= p[i];
  (void)sink;
}

// A numbered resource the enumeration gives is found again by its number
// (but number 0, which as a pointer is no name at all, as on Windows). (A
// name in a damaged container need not be: a lower-case name or one that
// reads as "#number" is looked up as the text a caller would pass.)
BOOL FoundAgain(HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR) {
  HRSRC r = FindResourceW(m, name, type);
  if (IS_INTRESOURCE(name) && name != nullptr && !r) std::abort();
  ReadWhole(m, r);
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint16_t pick[4];
  std::memcpy(pick, data, 8);
  static const std::filesystem::path file = [] {
    std::filesystem::path p = zv::Root() / "resource-lookup-fuzz";
    std::filesystem::create_directories(p);
    return p / "fuzz.res";
  }();
  if (!zv::ReplaceFileAtomic(file, std::string_view(reinterpret_cast<const char*>(data) + 8, size - 8))) return 0;
  std::u16string path = zv::ToU16(file.string());
  HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return 0;
  const uint16_t types[] = {pick[1], 2 /* bitmap */, 4 /* menu */, 5 /* dialog */, 6 /* string */, 10 /* rcdata */, 14};
  for (uint16_t type : types) {
    for (uint16_t id : {pick[0], pick[2], uint16_t(1), uint16_t(pick[0] / 16 + 1)}) {
      ReadWhole(m, FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type)));
      ReadWhole(m, FindResourceExW(m, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), pick[3]));
    }
    EnumResourceNamesW(m, MAKEINTRESOURCEW(type), FoundAgain, 0);
  }
  for (uint16_t id : {pick[0], pick[2], pick[3], uint16_t(0), uint16_t(1)}) {
    for (int n : {1, 2, 5, 300}) {
      std::vector<char16_t> w(size_t(n), u'\x7f');
      int got = LoadStringW(m, id, w.data(), n);
      if (got < 0 || got >= n || (got > 0 && w[size_t(got)] != 0)) std::abort();
      std::vector<char> a(size_t(n), '\x7f');
      got = LoadStringA(m, id, a.data(), n);
      if (got < 0 || got >= n || (got > 0 && a[size_t(got)] != 0)) std::abort();
    }
  }
  FreeLibrary(m);
  return 0;
}
