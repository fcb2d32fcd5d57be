/*
 * Answers tooltip text requests and shows control ids in message boxes. Both fill functions get
 * the id from ToolTipControlId and hand their text to PutToolTipText, which writes it in the width
 * the request came in. Any other notification is left untouched.
 */
#include "arrange/app/tooltip_text.h"

#include <algorithm>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/window/menu.h"

namespace zv::arr {

namespace {

std::u16string Number(UINT v) { return MbToU16(std::to_string(v)); }

}  // namespace

bool IsToolTipTextRequest(const NMHDR* nm) {
  return nm && (nm->code == TTN_NEEDTEXTA || nm->code == TTN_NEEDTEXTW);
}

UINT ToolTipControlId(const NMHDR* nm) {
  if (!IsToolTipTextRequest(nm)) return 0;
  // The flags lie behind the text buffer, whose byte size differs between the two structures, so
  // they must be read through the one that matches the code.
  const UINT flags = nm->code == TTN_NEEDTEXTW ? reinterpret_cast<const NMTTDISPINFOW*>(nm)->uFlags
                                               : reinterpret_cast<const NMTTDISPINFOA*>(nm)->uFlags;
  if (flags & TTF_IDISHWND) return UINT(GetDlgCtrlID(reinterpret_cast<HWND>(nm->idFrom)));
  return UINT(nm->idFrom);
}

void PutToolTipText(NMHDR* nm, const std::u16string& text) {
  if (!IsToolTipTextRequest(nm)) return;
  if (nm->code == TTN_NEEDTEXTW) {
    auto* w = reinterpret_cast<NMTTDISPINFOW*>(nm);
    // Index 79 is the last of the 80 slots: a text of 100 characters is cut to 79 and the
    // terminator lands there.
    const size_t n = std::min<size_t>(text.size(), 79);
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), w->szText);
    w->szText[n] = 0;
    w->lpszText = w->szText;
    return;
  }
  auto* a = reinterpret_cast<NMTTDISPINFOA*>(nm);
  const std::string narrow = U16ToMb(text.substr(0, 79));
  // One UTF-16 unit can become several bytes, so the converted text needs its own limit.
  const size_t n = std::min<size_t>(narrow.size(), 79);
  std::memcpy(a->szText, narrow.data(), n);
  a->szText[n] = 0;
  a->lpszText = a->szText;
}

void FillToolTipText(const CDrvUIDll* ui, NMHDR* nm) {
  const UINT id = ToolTipControlId(nm);
  PutToolTipText(nm, id && ui ? ui->GetString(id) : std::u16string());
}

std::u16string DialogIdsText(UINT dialogId, UINT controlId) {
  return u"DialogID = " + Number(dialogId) + u"  CtrlID = " + Number(controlId);
}

std::u16string WindowTextOf(HWND h) {
  // The extra slot is for the terminator, which GetWindowTextW counts in the buffer size; the
  // second resize drops it again.
  std::u16string text(size_t(std::max(0, GetWindowTextLengthW(h))) + 1, u'\0');
  text.resize(size_t(std::max(0, GetWindowTextW(h, text.data(), int(text.size())))));
  return text;
}

void ShowIdMessage(HWND owner, const std::u16string& text) { MessageBoxW(owner, text.c_str(), nullptr, MB_OK); }

void ShowChildIds(HWND window, UINT templateId, UINT flags, POINT pt) {
  // The call returns the window itself when the point lies on no child, hence the comparison
  // below.
  HWND child = window ? RealChildWindowFromPoint(window, pt) : nullptr;
  if (!child || child == window) return;
  ShowIdMessage(window, (flags & kMkShift) ? WindowTextOf(child)
                                           : DialogIdsLines(templateId, UINT(GetDlgCtrlID(child))));
}

std::u16string DialogIdsLines(UINT dialogId, UINT controlId) {
  return u"DialogID = " + Number(dialogId) + u"\nCtrlID = " + Number(controlId);
}

void FillToolTipIds(NMHDR* nm, HWND toolbar, UINT formId) {
  if (!IsToolTipTextRequest(nm)) return;
  const UINT id = ToolTipControlId(nm);
  const UINT flags = nm->code == TTN_NEEDTEXTW ? reinterpret_cast<const NMTTDISPINFOW*>(nm)->uFlags
                                               : reinterpret_cast<const NMTTDISPINFOA*>(nm)->uFlags;
  bool onToolbar = false;
  if (toolbar) {
    // Here idFrom is the tool's own window, so its parent decides; otherwise the sender or the
    // sender's parent must be the toolbar.
    if (flags & TTF_IDISHWND)
      onToolbar = GetParent(reinterpret_cast<HWND>(nm->idFrom)) == toolbar;
    else
      onToolbar = nm->hwndFrom == toolbar || GetParent(nm->hwndFrom) == toolbar;
  }
  PutToolTipText(nm, onToolbar ? u"CtrlID(StringID) = " + Number(id) : DialogIdsText(formId, id));
}

}  // namespace zv::arr
