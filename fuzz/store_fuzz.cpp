// Arbitrary bytes as the settings store file "ZVAUDL01.AUD".
//
// 1. In memory: an image that passes the check is walked, changed (values set
//    and removed, keys created and deleted, sub-keys enumerated) and must still
//    pass the check after every change.
// 2. As the file (unless ZV_FUZZ_STORE_MEMORY_ONLY is set): the bytes are written where the store lives and opened
//    through both interfaces, read, enumerated, changed and closed; the file
//    left behind must be a valid store again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "common/audf.h"
#include "common/audf_engine.h"
#include "platform/base/files.h"

namespace {

using namespace zv::audf;

using fuzz_check::Require;

void Valid(const StoreHandle& h) { Require(ZVAUDFCheckImage(h.image.data(), h.image.size())); }

void InMemory(const uint8_t* data, size_t size) {
  if (!ZVAUDFCheckImage(data, size)) return;
  static const std::u16string kPaths[] = {u"A", u"\\A\\B\\", u"a\\b\\c", u"SOFTWARE\\ZAVRO\\PRINTER", u"\u00C4"};
  for (const auto& path : kPaths) {
    for (int create = 0; create < 2; ++create) {
      StoreHandle h;
      h.image.assign(data, data + size);
      DWORD rc = ZVAUDFFindKey(h, path.c_str(), path.size(), create != 0, nullptr);
      Require(rc == 0 || rc == 2 || rc == ERROR_INVALID_DATA);
      Valid(h);
      if (rc != 0) continue;
      size_t off = 0;
      for (DWORD i = 0; FindSubKey(h, i, &off) == 0 && i < 64; ++i) Require(off < h.image.size());
      const uint8_t small[] = {1, 2, 3};
      const std::vector<uint8_t> big(300, 7);
      SetValueBytes(h, u"V", 1, 4, small, sizeof small);
      Valid(h);
      SetValueBytes(h, u"v", 1, 3, big.data(), big.size());
      Valid(h);
      DeleteValueRecord(h, u"V", 1);
      Valid(h);
      DeleteCurrentKeySubtree(h);
      Valid(h);
    }
  }
}

void AsFile(const uint8_t* data, size_t size) {
  char folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE)) return;
  std::string path = std::string(folder) + kStoreTail;
  std::filesystem::path host = zv::MapPath(std::string_view(path));
  zv::CreateDirectories(host.parent_path());
  if (!zv::ReplaceFileAtomic(host, std::span<const uint8_t>(data, size))) return;

  HKEY key = nullptr;
  if (ZVAUDFOpenKeyEx(nullptr, static_cast<LPCSTR>(nullptr), KEY_READ, &key) == 0) {
    BYTE buf[64];
    DWORD n = sizeof buf, type = 0;
    ZVAUDFQueryValueEx(key, "V", nullptr, &type, buf, &n);
    Require(ZVAUDFCloseKey(key) == 0);
  }
  if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"A\\B", KEY_READ, &key, nullptr) == 0) {
    WCHAR name[8];
    for (DWORD i = 0; i < 8; ++i) {
      DWORD len = 8;
      if (ZVAUDFEnumKey(key, i, name, &len) == ERROR_NO_MORE_ITEMS) break;
    }
    Require(ZVAUDFCloseKey(key) == 0);
  }
  DWORD disp = 0;
  if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, u"A\\New", KEY_ALL_ACCESS, &key, &disp) == 0) {
    const BYTE value[] = {'x', 0, 0, 0};
    Require(ZVAUDFSetValueEx(key, u"S", 0, 1, value, sizeof value) == 0);
    Require(ZVAUDFCloseKey(key) == 0);
    auto after = zv::ReadWholeFile(host);
    Require(after.has_value());
    Require(ZVAUDFCheckImage(reinterpret_cast<const uint8_t*>(after->data()), after->size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InMemory(data, size);
  // The file part flushes every write-back to disk and is slow; a long fuzz
  // run of the engine alone sets ZV_FUZZ_STORE_MEMORY_ONLY.
  static const bool memoryOnly = std::getenv("ZV_FUZZ_STORE_MEMORY_ONLY") != nullptr;
  if (!memoryOnly) AsFile(data, size);
  return 0;
}
