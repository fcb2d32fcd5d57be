// Fuzzes the export of dialog resources and texts. The first byte selects:
// even, the rest is a dialog resource (plain or extended) exported for the
// dialog id of the next two bytes; the XML produced, wrapped in its root,
// must load as a document and hold only characters XML can carry. Odd, the
// rest is a UTF-16 text escaped both ways: the result is at most 1,023
// characters, holds no markup character and never ends in half a pair.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/ddi/dlgexport.h"
#include "ui/ddi/xmltostl.h"

namespace {

constexpr const char16_t* kDocument = u"C:\\FuzzDialogExport\\DLG.XML";

bool XmlChar(char16_t c) { return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n' || c == u'\r'; }

void CheckText(const std::u16string& t) {
  if (t.size() > UIProc::kExportTextChars) std::abort();
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c == u'<' || c == u'>' || c == u'"' || c == u'\'' || !XmlChar(c)) std::abort();
    if (c >= 0xD800 && c <= 0xDBFF && (i + 1 >= t.size() || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF)) std::abort();
    if (c >= 0xDC00 && c <= 0xDFFF && (i == 0 || t[i - 1] < 0xD800 || t[i - 1] > 0xDBFF)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path host = [] {
    std::filesystem::path p = zv::MapPath(std::u16string_view(kDocument));
    zv::CreateDirectories(p.parent_path());
    return p;
  }();
  if (size < 3) return 0;
  if (data[0] % 2 == 0) {
    const DWORD id = DWORD(data[1] | (data[2] << 8));
    std::u16string xml;
    if (!UIProc::ExportDialogBytes(data + 3, size - 3, id, 0x409, nullptr, nullptr, xml)) {
      if (!xml.empty()) std::abort();
      return 0;
    }
    for (char16_t c : xml)
      if (!XmlChar(c)) std::abort();
    if (!UIProc::WriteTextFile(host, u"<T>\r\n" + xml + u"</T>\r\n", true)) return 0;
    CXmlToSTL reader;
    if (!reader.Load(kDocument)) std::abort();
    if (!reader.SetQuery(u"//T/F") || !reader.SelectNodes() || reader.GetCount() != 1) std::abort();
  } else {
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    for (bool keep : {false, true}) {
      std::u16string t = text;
      UIProc::EscapeText(t, keep);
      CheckText(t);
    }
  }
  return 0;
}
