// The About box (template 100 of the UI library): UI text 10142 with the
// program's product version in control 1050, its legal text up to and with
// the first period in control 1051, both from the running program file's
// version block ("\StringFileInfo\000004e4\..."); nothing is shown when the
// text 10142 is empty or the block or a value is missing.
#pragma once

#include <string>

#include "arrange/app/dialog_base.h"

namespace zv::arr {

constexpr UINT kAboutTemplate = 100, kAboutVersion = 1050, kAboutLegal = 1051;

// The two texts from a version block of that size; false when a value is
// missing.
bool AboutVersionTexts(const std::u16string& prefix, const void* block, size_t size, std::u16string* version,
                       std::u16string* legal);

class CAboutDlg : public COrleskDlg {
 public:
  CAboutDlg(const ArrangerContext& app, HWND parent) : COrleskDlg(app, kAboutTemplate, parent) {}
  UINT GetTemplateId() const override { return kAboutTemplate; }
  BOOL OnInitDialog() override;
  void ShowVersionTexts();
  // The file whose block is read (the running program when empty).
  void SetVersionFile(std::u16string file) { file_ = std::move(file); }

 private:
  std::u16string file_;
};

}  // namespace zv::arr
