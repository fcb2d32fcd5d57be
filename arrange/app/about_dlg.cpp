/*
 * Fills two text controls of a dialog from the version resource of a program file. When the dialog
 * opens, the file's version block is loaded and two string values are taken from it. The controls
 * are set only after both values have been found, so a failure on the way leaves them untouched.
 */
#include "arrange/app/about_dlg.h"

#include <vector>

#include "arrange/engine/drv_ui_dll.h"
#include "platform/module/module.h"
#include "platform/module/version.h"

namespace zv::arr {

namespace {

bool TextValue(const void* block, size_t size, const char16_t* path, std::u16string* out) {
  const void* v = nullptr;
  UINT len = 0;
  if (!QueryVersionValue(block, size, path, &v, &len) || !len) return false;
  const auto* p = static_cast<const char16_t*>(v);
  // The length bounds the scan and the first NUL ends it, so a terminator counted in the length
  // does not become part of the string.
  size_t n = 0;
  while (n < len && p[n]) ++n;
  out->assign(p, n);
  return true;
}

}  // namespace

bool AboutVersionTexts(const std::u16string& prefix, const void* block, size_t size, std::u16string* version,
                       std::u16string* legal) {
  std::u16string product, copyright;
  if (!TextValue(block, size, u"\\StringFileInfo\\000004e4\\ProductVersion", &product) ||
      !TextValue(block, size, u"\\StringFileInfo\\000004e4\\LegalCopyright", &copyright))
    return false;
  *version = prefix + product;
  const size_t period = copyright.find(u'.');
  *legal = period == std::u16string::npos ? copyright : copyright.substr(0, period + 1);
  return true;
}

BOOL CAboutDlg::OnInitDialog() {
  const BOOL r = COrleskDlg::OnInitDialog();
  ShowVersionTexts();
  return r;
}

void CAboutDlg::ShowVersionTexts() {
  const std::u16string prefix = app_.ui ? app_.ui->GetString(10142) : std::u16string();
  if (prefix.empty()) return;
  std::u16string file = file_;
  if (file.empty()) {
    WCHAR self[MAX_PATH] = {};
    if (!GetModuleFileNameW(nullptr, self, MAX_PATH)) return;
    file = self;
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (!size) return;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return;
  std::u16string version, legal;
  if (!AboutVersionTexts(prefix, block.data(), block.size(), &version, &legal)) return;
  if (HWND c = GetDlgItem(Hwnd(), int(kAboutVersion))) SetWindowTextW(c, version.c_str());
  if (HWND c = GetDlgItem(Hwnd(), int(kAboutLegal))) SetWindowTextW(c, legal.c_str());
}

}  // namespace zv::arr
