/*
 * Wraps a Win32 combo box whose entries each carry an integer as item data, so callers choose and
 * read entries by that number, not by position.
 */
#include "arrange/app/combo_box.h"

#include "platform/window/controls.h"

namespace zv::arr {

int COrleskComboBox::AddEntry(const std::u16string& text, int data) {
  const LRESULT at = SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (at < 0) return -1;
  // A sorted box may put the new text anywhere, so the number goes to the index the box returned.
  SendMessageW(combo_, CB_SETITEMDATA, WPARAM(at), LPARAM(data));
  return int(at);
}

void COrleskComboBox::SelectByData(int value) {
  const LRESULT n = SendMessageW(combo_, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (int(SendMessageW(combo_, CB_GETITEMDATA, WPARAM(i), 0)) == value) {
      SendMessageW(combo_, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  SendMessageW(combo_, CB_SETCURSEL, WPARAM(-1), 0);
}

int COrleskComboBox::GetSelectedData() const {
  const LRESULT cur = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
  if (cur < 0) return -1;
  return int(SendMessageW(combo_, CB_GETITEMDATA, WPARAM(cur), 0));
}

}  // namespace zv::arr
