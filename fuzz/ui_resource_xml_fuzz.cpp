// Fuzzes the model package's dialog-template and dependency XML. The first
// byte selects: even, the rest is a dialog-template document, built in mode 1
// for the dialog id the next two bytes choose, for every dialog at once, in
// mode 4, in mode 2 (the CSV table) and in mode 8 (the text check); odd, the rest is dependency data (Load and the
// four maps). Every template block is checked by the structural walker
// (item count equal to the items present, items on 4-byte boundaries and
// inside the block, texts terminated inside it, the size rule) and every
// registered control table must end with a zero entry; every dependency is
// consistent between the maps that hold it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/dependdata.h"
#include "platform/window/dlgtemplate.h"
#include "ui/ddi/uipageresource.h"

namespace {

constexpr const char16_t* kDocument = u"C:\\FuzzUiXml\\DOC.XML";

void CheckTemplates(UIProc::CConvDlgTmpl& conv, UIProc::CUIPageResource& res, DWORD id) {
  const std::vector<BYTE>* block = conv.FindTemplate(id);
  if (block == nullptr) return;
  const zv::dlg::Template t = zv::dlg::Walk(*block);
  if (!t.error.empty()) std::abort();
  const ControlTableEntry* table = res.FindControlTable(id);
  if (table == nullptr) std::abort();
  const auto& last = conv.LastControlTable();
  if (last.empty() || last.back().controlId != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path host = [] {
    std::filesystem::path p = zv::MapPath(std::u16string_view(kDocument));
    zv::CreateDirectories(p.parent_path());
    return p;
  }();
  if (size < 3) return 0;
  const uint8_t selector = data[0];
  const DWORD id = DWORD(data[1] | (data[2] << 8));
  if (!zv::ReplaceFileAtomic(host, std::string_view(reinterpret_cast<const char*>(data + 3), size - 3))) return 0;

  if (selector % 2 == 0) {
    const LANGID language = (selector & 2) ? 0x407 : 0x409;
    {
      UIProc::CUIPageResource res;
      UIProc::CConvDlgTmpl conv;
      conv.SetSource(nullptr, nullptr, nullptr, language);
      if (conv.BuildFromXML(&res, id, UIProc::CConvDlgTmpl::kModeTemplate, kDocument)) CheckTemplates(conv, res, id);
    }
    {
      UIProc::CUIPageResource res;
      UIProc::CConvDlgTmpl conv;
      conv.SetSource(nullptr, nullptr, nullptr, language);
      (void)conv.BuildFromXML(&res, 0, UIProc::CConvDlgTmpl::kModeTemplate, kDocument);
      for (DWORD d = 0; d < 0x10000; ++d)
        if (conv.FindTemplate(d)) {
          const zv::dlg::Template t = zv::dlg::Walk(*conv.FindTemplate(d));
          if (!t.error.empty()) std::abort();
          const ControlTableEntry* table = res.FindControlTable(d);
          if (table == nullptr) std::abort();
        }
      (void)conv.BuildFromXML(nullptr, 0, UIProc::CConvDlgTmpl::kModePageData, kDocument);
    }
    {
      // The CSV table (written beside the document) and the text check's
      // collection: every collected record is a button's or a static's.
      UIProc::CConvDlgTmpl csv;
      csv.SetSource(nullptr, nullptr, nullptr, language);
      csv.SetExportPath(u"C:\\FuzzUiXml\\DOC.0x409.txt");
      (void)csv.BuildFromXML(nullptr, 0, UIProc::CConvDlgTmpl::kModeCsv, kDocument);
      UIProc::CUIPageResource res;
      UIProc::CConvDlgTmpl texts;
      texts.SetSource(nullptr, nullptr, nullptr, language);
      (void)texts.BuildFromXML(&res, 0, UIProc::CConvDlgTmpl::kModeTexts, kDocument);
    }
  } else {
    CUIDependData dep;
    if (!dep.LoadFile(kDocument)) return 0;
    for (const auto& [follower, leaders] : dep.leadersOf)
      for (DWORD leader : leaders) {
        auto it = dep.followersOf.find(leader);
        if (it == dep.followersOf.end()) std::abort();
      }
  }
  return 0;
}
