// Fuzzes the model's UI string data (the strings XML) as the UI resources read
// it: the input is the document, its first two bytes also pick the language
// asked for. Every operation runs: the languages, the display language in its
// three passes, strings and dynamic data by id and language, the string
// buffer. Invariants: the display language is 0 or one the document lists,
// the buffer is filled only with a text that fits and ends in it, and a
// second lookup gives the same answer as the first.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
    std::vector<DWORD> list;
    const int listed = r.GetLanguages(u"C:\\FuzzStrings\\STRINGS.XML", list, 0);
    const LANGID resolved = r.GetLangID();
    if (resolved != 0) {
      bool found = false;
      for (DWORD l : list) found = found || LANGID(l) == resolved;
      if (!listed || !found) std::abort();
    }
    for (DWORD id : {DWORD(0), DWORD(1), DWORD(1200), DWORD(1201), DWORD(0xFFFFFFFF), DWORD(wanted)}) {
      std::u16string text = u"untouched", again;
      const int got = r.GetString(id, &text);
      if (got != r.GetString(id, &again) || (got && text != again)) std::abort();
      WCHAR buffer[UIProc::CUIPageResource::kStringBufferChars];
      buffer[UIProc::CUIPageResource::kStringBufferChars - 1] = 0x55AA;
      if (r.LoadStringToBuffer(id, buffer)) {
        if (!got || text.size() >= size_t(UIProc::CUIPageResource::kStringBufferChars) || text != buffer) std::abort();
      }
      for (LANGID l : {resolved, LANGID(language), LANGID(0)}) {
        std::u16string d;
        (void)r.GetDynamicData(id, &d, l);
        (void)r.GetString(id, &d, l);
      }
    }
  }
  return 0;
}
