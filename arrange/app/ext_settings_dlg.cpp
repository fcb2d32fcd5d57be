/*
 * Edits a copy of the print settings: the caller fills the block before DoModal, OnInitDialog
 * loads the controls from it, and OnOK reads them back. Between the two, the rule methods enable
 * or disable the controls that depend on box 1033. The number boxes are checked in two stages:
 * NumberChanged refuses unsuitable text on each change, and ClampNumber brings the value into
 * range when the focus leaves and again at OK.
 */
#include "arrange/app/ext_settings_dlg.h"

#include <algorithm>
#include <string>

#include "arrange/app/combo_box.h"
#include "arrange/app/help_topic.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/drv_ui_dll.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"

namespace zv::arr {

namespace {

constexpr UINT kTextOn = 10139, kTextOff = 10140;
constexpr int kChoiceList1034 = 1034;

bool BoxChecked(HWND button) { return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetBox(HWND button, bool on) {
  if (button) SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The range a number list gives: its first two numbers when the first lies
// below the second (so they are not both 0), else 0 to 30.
std::pair<int, int> NumberRange(const std::vector<int32_t>& list) {
  if (list.size() >= 2 && list[0] < list[1]) return {list[0], list[1]};
  return {kExtRangeLow, kExtRangeHigh};
}

// Whether a box whose range ends at `upper` takes the text: at most as many
// characters as the upper end has digits (3 for 0), and digits only or
// nothing.
bool NumberTaken(const std::u16string& text, int upper) {
  size_t digits = 3;
  // Widened to 64 bits so that negating the lowest int cannot overflow. An upper end of 30 has two
  // digits, so "99" is taken here and left to ClampNumber, while "100" is refused.
  if (upper != 0) digits = std::to_string(upper < 0 ? -int64_t(upper) : int64_t(upper)).size();
  if (text.size() > digits) return false;
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

std::u16string EditText(HWND h) {
  const int n = GetWindowTextLengthW(h);
  std::u16string s(size_t(std::max(n, 0)) + 1, u'\0');
  GetWindowTextW(h, s.data(), int(s.size()));
  // The reported length can be larger than the text really copied, so the string is cut at its
  // first null.
  s.resize(std::char_traits<char16_t>::length(s.c_str()));
  return s;
}

}  // namespace

COrleskExtDlg::COrleskExtDlg(const ArrangerContext& app, COrleskDoc* doc)
    : COrleskDlg(app, kExtendedTemplate, nullptr), doc_(doc) {}

void COrleskExtDlg::Enable(int id, bool on) const {
  if (HWND h = Item(id)) EnableWindow(h, on ? TRUE : FALSE);
}

// A template without the box counts as on, which leaves the dependent controls enabled and makes
// OnOK store 1.
bool COrleskExtDlg::Is1033On() const {
  HWND h = Item(kExtOption1033);
  return !h || BoxChecked(h);
}

BOOL COrleskExtDlg::OnInitDialog() {
  const BOOL base = COrleskDlg::OnInitDialog();
  if (!base) return base;
  // Setting an edit's text sends EN_CHANGE at once; the flag keeps NumberChanged from taking that
  // for typing.
  initialising_ = true;
  PrintDlgBlock& s = settings_;
  SetBox(Item(kExtOption1033), s.option1033 != 0);
  SetBox(Item(kExtOption1035), s.option1035 != 0);
  SetBox(Item(kExtOption1036), s.option1036 != 0);
  s.option1911 = 0;
  if (HWND h = Item(kExtChoice1034)) {
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    COrleskComboBox box(h);
    std::vector<std::u16string> texts;
    if (app_.ui) app_.ui->GetDynamicTextList(kChoiceList1034, &texts);
    // The number read from each text becomes its item data, so value1034 is matched by number and
    // not by list position.
    for (const std::u16string& t : texts) box.AddEntry(t, DynamicNumber(t));
    box.SelectByData(s.value1034);
    Apply1033Rule();
  }
  InitNumberBox(box1038_, s.value1038);
  InitNumberBox(box1041_, s.value1041);
  if (HWND h = Item(kExtChoice1039)) {
    COrleskComboBox box(h);
    box.AddEntry(app_.ui ? app_.ui->GetString(kTextOn) : std::u16string(), 1);
    box.AddEntry(app_.ui ? app_.ui->GetString(kTextOff) : std::u16string(), 0);
    box.SelectByData(s.value1039);
  }
  if (s.option1033 == 0) Enable(kExtOption1036, false);
  Apply1035Rule();
  initialising_ = false;
  return 1;
}

void COrleskExtDlg::InitNumberBox(NumberBox& box, int16_t value) {
  HWND edit = Item(box.edit);
  if (!edit) return;
  std::vector<int32_t> list;
  if (app_.ui) app_.ui->GetDynamicList(UINT(box.list), &list);
  std::tie(box.low, box.high) = NumberRange(list);
  // The block holds ten times the number shown, and the division drops any remainder: 120 and 125
  // both show "12". Keeping the text here gives NumberChanged something to restore if the first
  // input is refused.
  box.last = ToU16(std::to_string(value / 10));
  SetWindowTextW(edit, box.last.c_str());
  if (HWND spin = Item(box.spin)) SendMessageW(spin, UDM_SETRANGE32, WPARAM(box.low), LPARAM(box.high));
}

void COrleskExtDlg::NumberChanged(NumberBox& box) {
  if (initialising_ || restoring_) return;
  HWND edit = Item(box.edit);
  const std::u16string text = EditText(edit);
  if (NumberTaken(text, box.high)) {
    box.last = text;
    return;
  }
  // Putting the old text back raises EN_CHANGE again inside the call; without the flag this method
  // would enter itself.
  restoring_ = true;
  SetWindowTextW(edit, box.last.c_str());
  restoring_ = false;
  // Setting the text moves the caret to the start, so it is put back at the end, where typing can
  // go on.
  SendMessageW(edit, EM_SETSEL, box.last.size(), LPARAM(box.last.size()));
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// A number already in range keeps its text as typed. With a range of 0 to 30, "45" becomes "30".
void COrleskExtDlg::ClampNumber(const NumberBox& box) {
  HWND edit = Item(box.edit);
  if (!edit) return;
  const int32_t n = DynamicNumber(EditText(edit));
  if (n >= box.low && n <= box.high) return;
  SetWindowTextW(edit, ToU16(std::to_string(n < box.low ? box.low : box.high)).c_str());
}

void COrleskExtDlg::Apply1035Rule() {
  bool on = Is1033On();
  // For this language value the job alone decides and box 1033 has no say: box 1035 is enabled
  // only when there is a combined job and it has no duplex page.
  if (app_.languageFlag == 8) {
    const CCombinedJob* job = doc_ ? doc_->GetCombinedJob() : nullptr;
    on = job && !job->HasDuplexPage();
  }
  Enable(kExtOption1035, on);
}

void COrleskExtDlg::Apply1033Rule() {
  const bool on = Is1033On();
  Enable(kExtChoice1034, on);
  Enable(kExtWith1034, on);
}

void COrleskExtDlg::Option1033Clicked() {
  Apply1035Rule();
  Enable(kExtOption1036, Is1033On());
  Apply1033Rule();
}

// Changes the controls only; settings_ keeps its values until OK, so Cancel still drops the
// defaults. Where no entry carries the number asked for, that choice is left with nothing
// selected.
void COrleskExtDlg::Defaults() {
  COrleskComboBox(Item(kExtChoice1039)).SelectByData(1);
  COrleskComboBox(Item(kExtChoice1034)).SelectByData(3);
  SetBox(Item(kExtOption1033), true);
  SetBox(Item(kExtOption1035), false);
  SetBox(Item(kExtOption1036), false);
  // BM_SETCHECK sends no BN_CLICKED, so the rules that a click on box 1033 would run are applied
  // here by hand.
  Apply1035Rule();
  Enable(kExtOption1036, Is1033On());
  Apply1033Rule();
  for (const NumberBox* box : {&box1038_, &box1041_})
    if (HWND spin = Item(box->spin)) SendMessageW(spin, UDM_SETPOS32, 0, 0);
}

bool COrleskExtDlg::OnCommand(WORD id, WORD code) {
  switch (id) {
    case kExtOption1033:
      if (code == BN_CLICKED) Option1033Clicked();
      return true;
    case kExtNumber1038:
    case kExtNumber1041: {
      NumberBox& box = id == kExtNumber1038 ? box1038_ : box1041_;
      if (code == EN_CHANGE) NumberChanged(box);
      // Clamping waits until the focus leaves, because a number half typed may be out of range:
      // with 10 to 30, "25" starts as "2".
      if (code == EN_KILLFOCUS) ClampNumber(box);
      return true;
    }
    case kExtDefaults:
      if (code == BN_CLICKED) Defaults();
      return true;
    case kExtHelp:
      if (code == BN_CLICKED) ShowHelpPage(app_, u"chap01_3.htm", u"S-00500-00300-00175");
      return true;
  }
  return false;
}

void COrleskExtDlg::OnOK() {
  PrintDlgBlock& s = settings_;
  HWND choice1039 = Item(kExtChoice1039);
  // Without the control the value is 1; with the control but no selection it is -1.
  s.value1039 = int16_t(choice1039 ? COrleskComboBox(choice1039).GetSelectedData() : 1);
  s.option1033 = Is1033On() ? 1 : 0;
  s.option1035 = BoxChecked(Item(kExtOption1035)) ? 1 : 0;
  s.option1036 = BoxChecked(Item(kExtOption1036)) ? 1 : 0;
  s.option1911 = 0;
  // Pressing Enter can bring OK while the focus is still in a number box, so EN_KILLFOCUS may not
  // have clamped it yet. This must come before the spins are read.
  ClampNumber(box1038_);
  ClampNumber(box1041_);
  // Back to the block's scale: position 12 is stored as 120. Without the spin the old value stays.
  if (HWND spin = Item(box1038_.spin)) s.value1038 = int16_t(10 * SendMessageW(spin, UDM_GETPOS32, 0, 0));
  if (HWND spin = Item(box1041_.spin)) s.value1041 = int16_t(10 * SendMessageW(spin, UDM_GETPOS32, 0, 0));
  HWND choice1034 = Item(kExtChoice1034);
  // A stored 0 stays 0 whatever the box shows; only a nonzero value is replaced by the choice.
  if (s.value1034 != 0 && choice1034) s.value1034 = int16_t(COrleskComboBox(choice1034).GetSelectedData());
  COrleskDlg::OnOK();
}

}  // namespace zv::arr
