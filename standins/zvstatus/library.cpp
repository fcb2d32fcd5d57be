// Stand-in for the status utility's interface library (the sample INI's
// zvstatus.dll under RVM7Module and StatusPrintModule).  QSM_GetInfoW and
// QSM_GetInfo answer the information block: asked with no block (or one too
// small) they give the size needed and 0; given a block of that size they
// fill it and give 1.  The block's texts follow its 80-byte head, UTF-16 for
// QSM_GetInfoW and ANSI for QSM_GetInfo; its pointers point into the block.
// The control file (status.h) chooses what the block says.  Built in three
// variants: both exports, QSM_GetInfo only (ZV_STATUS_ANSI_ONLY), neither
// (ZV_STATUS_NO_EXPORTS).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/base/types.h"
#include "platform/module/module.h"
#include "standins/zvstatus/status.h"

namespace {

constexpr size_t kHead = 80;

std::u16string OwnFolder() {
  WCHAR path[MAX_PATH] = {};
  HMODULE self = zv::ModuleFromAddress(reinterpret_cast<const void*>(&OwnFolder));
  if (GetModuleFileNameW(self, path, MAX_PATH) == 0) return u"C:\\";
  std::u16string p(path);
  const size_t slash = p.find_last_of(u"\\/");
  return slash == std::u16string::npos ? u"." : p.substr(0, slash);
}

// Lays the block out into `out` (when it is big enough) and gives its size.
size_t Block(bool wide, BYTE* out, DWORD size) {
  const zv::status::Control c = zv::status::ReadControl();
  const std::u16string folder = c.folder.empty() ? OwnFolder() : zv::ToU16(c.folder);
  const std::u16string program = zv::ToU16(c.program);
  const std::u16string texts[] = {program, program, program, folder + u"\\zvqkapi.dll", folder};
  const size_t fields[] = {8, 16, 24, 48, 56};
  std::vector<BYTE> block(kHead, 0);
  std::vector<size_t> at;
  for (const auto& t : texts) {
    at.push_back(block.size());
    if (wide) {
      for (char16_t ch : t) {
        block.push_back(BYTE(ch & 0xFF));
        block.push_back(BYTE(ch >> 8));
      }
      block.push_back(0);
      block.push_back(0);
    } else {
      const std::string a = zv::U16ToMb(t);
      block.insert(block.end(), a.begin(), a.end());
      block.push_back(0);
    }
  }
  if (out == nullptr || size < block.size()) return block.size();
  for (size_t i = 0; i < 5; ++i) {
    const uint64_t pointer = reinterpret_cast<uintptr_t>(out + at[i]);
    std::memcpy(block.data() + fields[i], &pointer, 8);
  }
  const uint32_t job = c.job ? 1 : 0, flags = c.unicode ? 1 : 0;
  std::memcpy(block.data() + 68, &job, 4);
  std::memcpy(block.data() + 72, &flags, 4);
  std::memcpy(out, block.data(), block.size());
  return block.size();
}

[[maybe_unused]] BOOL Answer(bool wide, BYTE* block, DWORD size, DWORD* needed) {
  const size_t n = Block(wide, block, size);
  if (needed != nullptr) *needed = DWORD(n);
  return block != nullptr && size >= n ? 1 : 0;
}

}  // namespace

#ifndef ZV_STATUS_NO_EXPORTS
#ifndef ZV_STATUS_ANSI_ONLY
ZV_EXPORT BOOL QSM_GetInfoW(LPCWSTR /*printer*/, DWORD /*zero*/, DWORD /*version*/, BYTE* block, DWORD size,
                            DWORD* needed) {
  return Answer(true, block, size, needed);
}
#endif
ZV_EXPORT BOOL QSM_GetInfo(LPCSTR /*printer*/, DWORD /*zero*/, DWORD /*version*/, BYTE* block, DWORD size,
                           DWORD* needed) {
  return Answer(false, block, size, needed);
}
#else
// A library of the utility's name without its interface.
ZV_EXPORT int QSM_Nothing() { return 0; }
#endif
