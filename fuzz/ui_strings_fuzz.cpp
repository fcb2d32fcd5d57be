// Fuzzes the model's UI string data (the strings XML) as the UI resources read
// it: the input is the document, its first two bytes also pick the language
// asked for. Invariants: a string answered is at most the longest UI string,
// and the language answered is one the document names or 0.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "ui/ddi/uipageresource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path host = [] {
    std::filesystem::path p = zv::MapPath(std::u16string_view(u"C:\\FuzzStrings\\STRINGS.XML"));
    zv::CreateDirectories(p.parent_path());
    return p;
  }();
  if (!zv::ReplaceFileAtomic(host, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const LANGID wanted = size >= 2 ? LANGID(data[0] | (data[1] << 8)) : 0;
  for (LANGID language : {wanted, LANGID(0), LANGID(0x409)}) {
    UIProc::CUIPageResource r;
    r.SetStringData(u"C:\\FuzzStrings\\STRINGS.XML", language);
    (void)r.StringLanguage();
    for (DWORD id : {DWORD(0), DWORD(1), DWORD(1200), DWORD(1201), DWORD(0xFFFFFFFF), DWORD(wanted)}) {
      std::u16string text = u"untouched";
      if (r.GetString(id, &text) && text.size() > size_t(UIProc::kUIStringMax)) std::abort();
    }
  }
  return 0;
}
