// The extended settings dialog (template 157 of the UI library), opened by
// button 1023 of the print dialog on a copy of its block: options 1033,
// 1035 and 1036 as check boxes, the two numbers of boxes 1038 and 1041
// (with spins 1040 and 1042, ranges from the library's lists 1040 and 1042,
// else 0 to 30; the block holds ten times the number), the choice 1034 from
// the library's list 1034 and the choice 1039 between UI texts 10139 (1)
// and 10140 (0), defaults (1044) and help (1043). Control 1070, when the
// template has it, is enabled together with box 1034.
#pragma once

#include <string>
#include <vector>

#include "arrange/app/dialog_base.h"
#include "arrange/app/print_dlg.h"

namespace zv::arr {

class COrleskDoc;

constexpr UINT kExtendedTemplate = 157;
constexpr int kExtOption1033 = 1033, kExtOption1035 = 1035, kExtOption1036 = 1036, kExtChoice1039 = 1039,
              kExtChoice1034 = 1034, kExtNumber1038 = 1038, kExtSpin1040 = 1040, kExtNumber1041 = 1041,
              kExtSpin1042 = 1042, kExtHelp = 1043, kExtDefaults = 1044, kExtWith1034 = 1070;
// The range of a number box whose list gives none.
constexpr int kExtRangeLow = 0, kExtRangeHigh = 30;

class COrleskExtDlg : public COrleskDlg {
 public:
  // No parent window: the dialog is owned by the print dialog's thread.
  COrleskExtDlg(const ArrangerContext& app, COrleskDoc* doc);
  UINT GetTemplateId() const override { return kExtendedTemplate; }
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WORD id, WORD code) override;

  const PrintDlgBlock& Settings() const { return settings_; }
  PrintDlgBlock& MutableSettings() { return settings_; }

 private:
  struct NumberBox {
    int edit, spin, list;
    int low = kExtRangeLow, high = kExtRangeHigh;
    std::u16string last;  // the last text taken
  };
  void InitNumberBox(NumberBox& box, int16_t value);
  void NumberChanged(NumberBox& box);
  void ClampNumber(const NumberBox& box);
  // Box 1035 by the printer's language and the combined job's duplex pages.
  void Apply1035Rule();
  // Box 1034 and control 1070 follow box 1033.
  void Apply1033Rule();
  bool Is1033On() const;
  void Option1033Clicked();
  void Defaults();
  HWND Item(int id) const { return GetDlgItem(Hwnd(), id); }
  void Enable(int id, bool on) const;

  COrleskDoc* doc_;
  PrintDlgBlock settings_{};
  NumberBox box1038_{kExtNumber1038, kExtSpin1040, 1040, kExtRangeLow, kExtRangeHigh, {}},
      box1041_{kExtNumber1041, kExtSpin1042, 1042, kExtRangeLow, kExtRangeHigh, {}};
  bool initialising_ = false;
  bool restoring_ = false;
};

}  // namespace zv::arr
