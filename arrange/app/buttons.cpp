/*
 * Takes over existing button windows: a base class puts itself in front of the window's procedure,
 * and a derived class makes the button owner-drawn, with images, colours and a pressed look.
 * Window properties lead from the handle to the object, for messages as well as for draw requests.
 * An image is a bitmap with a mask made from its transparent colour, prepared when it is set and
 * composed at each paint. DrawItem first records the button's state, and the drawing steps after
 * it read that state. Object and window may end in either order, as each removes its side of the
 * link.
 */
#include "arrange/app/buttons.h"

#include <map>
#include <mutex>
#include <utility>

#include "arrange/app/tooltip_text.h"
#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/drawstate.h"

namespace zv::arr {

namespace {

constexpr char16_t kButton[] = u"ZvOrleskButton";
// A second property for the derived class: it stores a pointer of that type, so a draw request
// finds only owner-drawn buttons and needs no guess about a base pointer.
constexpr char16_t kButtonEx[] = u"ZvOrleskButtonEx";
constexpr UINT WM_LBUTTONDBLCLK_ = 0x0203;

void Shift(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

void Line(HDC dc, int x, int y, int w, int h, int colour) {
  RECT r{x, y, x + w, y + h};
  // FillRect accepts a system colour index plus one in place of a brush handle, so no brush has to
  // be made or freed.
  FillRect(dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(colour + 1)));
}

}  // namespace

// ---- COrleskButton -----------------------------------------------------------

COrleskButton::~COrleskButton() {
  // The old procedure is put back while the window lives on; otherwise its next message would
  // reach a destroyed object. After WM_NCDESTROY `hwnd_` is null and nothing is left to undo.
  if (hwnd_ && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base_));
    RemovePropW(hwnd_, kButton);
  }
}

bool COrleskButton::Attach(HWND button) {
  // One object serves one window: a second Attach is refused while the first window exists.
  if (hwnd_ || !button || !IsWindow(button)) return false;
  hwnd_ = button;
  // Set before the procedure is exchanged, because Proc finds its object through this property.
  SetPropW(button, kButton, this);
  base_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&COrleskButton::Proc)));
  return base_ != nullptr;
}

LRESULT COrleskButton::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<COrleskButton*>(GetPropW(h, kButton));
  if (!self) return DefWindowProcW(h, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The old procedure gets this last message first, since Base still needs `hwnd_`; then the
    // properties and the handle are cleared, so the object may outlive the window.
    const LRESULT r = self->Base(msg, wParam, lParam);
    RemovePropW(h, kButton);
    RemovePropW(h, kButtonEx);
    self->hwnd_ = nullptr;
    return r;
  }
  return self->OnMessage(msg, wParam, lParam);
}

LRESULT COrleskButton::Base(UINT msg, WPARAM wParam, LPARAM lParam) {
  return base_ ? CallWindowProcW(base_, hwnd_, msg, wParam, lParam) : DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT COrleskButton::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Shift with a right double click shows the ids, when the context allows it. The message still
  // goes on to the button.
  if (msg == WM_RBUTTONDBLCLK && app_.idDisplay && (wParam & kMkShift)) ShowIdMessage(GetParent(hwnd_), WindowTextOf(hwnd_));
  return Base(msg, wParam, lParam);
}

// ---- COrleskButtonEx ---------------------------------------------------------

COrleskButtonEx::~COrleskButtonEx() {
  FreeImages();
  // The tooltip window is owned by the button's parent and may have been destroyed with it, hence
  // the IsWindow check.
  if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
  if (hwnd_ && IsWindow(hwnd_)) RemovePropW(hwnd_, kButtonEx);
}

bool COrleskButtonEx::Attach(HWND button) {
  if (!COrleskButton::Attach(button)) return false;
  SetPropW(button, kButtonEx, this);
  ResetColours();
  const DWORD style = DWORD(GetWindowLongPtrW(button, GWL_STYLE));
  // The type bits are replaced as a whole, since they hold one value and not separate flags. As
  // owner-drawn, the button has its parent receive WM_DRAWITEM.
  SetWindowLongPtrW(button, GWL_STYLE, LONG_PTR((style & ~BS_TYPEMASK) | BS_OWNERDRAW));
  SetWindowPos(button, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void COrleskButtonEx::ResetColours() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_BTNTEXT);
  colours_.fill({face, text});
}

LRESULT COrleskButtonEx::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // What the framework's message pre-translation does for this button.
  if (!tooltip_ && msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP) {
    tooltip_ = CreateWindowExW(0, u"tooltips_class32", u"", WS_POPUP, 0, 0, 0, 0, GetParent(hwnd_), nullptr, nullptr,
                               nullptr);
    if (tooltip_) {
      SendMessageW(tooltip_, TTM_ACTIVATE, FALSE, 0);
      SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
    }
  }
  if (tooltip_ && msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP) {
    // A tooltip control learns of the mouse only through relayed messages, so each one in this
    // range is handed to it before the button handles it.
    MSG m{hwnd_, msg, wParam, lParam, 0, POINT{}};
    SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  switch (msg) {
    case WM_LBUTTONDBLCLK_:
      // Passed on as a plain press, so that two quick clicks press the button twice.
      return Base(WM_LBUTTONDOWN, wParam, lParam);
    case BM_SETSTYLE: {
      const UINT type = UINT(wParam) & BS_TYPEMASK;
      if (type == BS_DEFPUSHBUTTON || type == BS_PUSHBUTTON) default_ = type == BS_DEFPUSHBUTTON;
      // The dialog manager sends this to move the default button, which would end owner drawing.
      // BS_OWNERDRAW is 0xB, and bit 4 is the only type bit it lacks: clearing that bit and
      // setting 0xB gives 0xB for whatever type was asked, for instance 5 becomes 1 and then 0xB.
      return Base(msg, (wParam & ~WPARAM(0x4)) | BS_OWNERDRAW, lParam);
    }
    case WM_SYSCOLORCHANGE_: {
      const LRESULT r = Base(msg, wParam, lParam);
      // The colour pairs are copies of system colours and are read again before the repaint;
      // colours set otherwise are replaced as well.
      ResetColours();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return r;
    }
  }
  return COrleskButton::OnMessage(msg, wParam, lParam);
}

void COrleskButtonEx::FreeImages() {
  for (Bitmap& b : bitmaps_) {
    // Kept images belong to the program-wide store in KeptImage and may be in use by other
    // buttons, so only the button's own are deleted. Every slot is emptied either way.
    if (b.bitmap && !b.kept) DeleteObject(b.bitmap);
    if (b.mask && !b.kept) DeleteObject(b.mask);
    b = Bitmap{};
  }
}

// Returns 0, 1 when the bitmap cannot be read, or 2 when the mask or a device context cannot be
// made. The bitmap stays the caller's in each case, and its pixels are changed on success.
int COrleskButtonEx::MakeMask(Bitmap* out) {
  Bitmap& b = *out;
  BITMAP info{};
  if (!GetObjectW(b.bitmap, sizeof info, &info)) return 1;
  b.width = info.bmWidth;
  b.height = info.bmHeight;
  // The mask: 1 where the bitmap has the transparent colour; those pixels
  // of the bitmap become black.
  b.mask = CreateBitmap(b.width, b.height, 1, 1, nullptr);
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  if (!b.mask || !src || !dst) {
    if (src) DeleteDC(src);
    if (dst) DeleteDC(dst);
    if (b.mask) DeleteObject(b.mask);
    b.mask = nullptr;
    return 2;
  }
  HGDIOBJ oldSrc = SelectObject(src, b.bitmap), oldDst = SelectObject(dst, b.mask);
  SetBkColor(src, b.transparent);
  // Copying colour to monochrome gives 1 where the pixel equals the source's background colour and
  // 0 elsewhere, which is why the transparent colour is set as background first.
  BitBlt(dst, 0, 0, b.width, b.height, src, 0, 0, SRCCOPY);
  SetTextColor(src, RGB(255, 255, 255));
  SetBkColor(src, RGB(0, 0, 0));
  // From monochrome to colour, 0 becomes the text colour and 1 the background colour. With white
  // and black set above, opaque pixels are ANDed with white and stay, transparent ones with black
  // and become 0.
  BitBlt(src, 0, 0, b.width, b.height, dst, 0, 0, SRCAND);
  // Both bitmaps are selected out again, as a bitmap can be in only one device context at a time
  // and Compose selects them later.
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  return 0;
}

// Returns 0, -1 when the program has no such bitmap, or the code of MakeMask. The colour is part
// of the key because the mask and the blackened pixels depend on it.
int COrleskButtonEx::KeptImage(UINT id, COLORREF transparent, Bitmap* out) {
  static std::mutex lock;
  static std::map<std::pair<UINT, COLORREF>, Bitmap> kept;
  // Held during loading as well, so two threads asking for the same image do not both load it.
  std::lock_guard<std::mutex> hold(lock);
  const auto found = kept.find({id, transparent});
  if (found != kept.end()) {
    *out = found->second;
    return 0;
  }
  // A bitmap that is missing or cannot be masked is looked for again next
  // time, as a load would be.
  Bitmap b;
  b.bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
  if (!b.bitmap) return -1;
  b.transparent = transparent;
  if (const int failed = MakeMask(&b)) {
    DeleteObject(b.bitmap);
    return failed;
  }
  // Set before the copies are made, so that the stored entry and the button's copy both carry the
  // mark that stops FreeImages.
  b.kept = true;
  kept.emplace(std::make_pair(id, transparent), b);
  *out = b;
  return 0;
}

// The button takes over the bitmaps it stores: they are altered by the mask step and deleted in
// FreeImages. A null bitmap leaves its slot empty.
int COrleskButtonEx::SetBitmaps(HBITMAP bitmap, COLORREF transparent, HBITMAP second, COLORREF secondTransparent) {
  FreeImages();
  const HBITMAP given[2] = {bitmap, second};
  const COLORREF colours[2] = {transparent, secondTransparent};
  for (int i = 0; i < 2; ++i) {
    if (!given[i]) continue;
    Bitmap& b = bitmaps_[size_t(i)];
    b.bitmap = given[i];
    b.transparent = colours[i];
    if (const int failed = MakeMask(&b)) {
      FreeImages();
      return failed;
    }
  }
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return 0;
}

int COrleskButtonEx::SetBitmapsFromResources(HINSTANCE module, UINT first, COLORREF transparent, UINT second,
                                             COLORREF secondTransparent) {
  if (module == GetModuleHandleW(nullptr)) {
    FreeImages();
    Bitmap a, b;
    const int got = KeptImage(first, transparent, &a);
    // A missing first bitmap (-1) is reported as 1, the same code the path for other modules
    // gives.
    if (got) return got < 0 ? 1 : got;
    // A second bitmap the program does not have leaves the button one.
    if (second) {
      const int other = KeptImage(second, secondTransparent, &b);
      if (other > 0) return other;
    }
    bitmaps_ = {a, b};
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
    return 0;
  }
  HBITMAP a = LoadBitmapW(module, MAKEINTRESOURCEW(first));
  HBITMAP b = second ? LoadBitmapW(module, MAKEINTRESOURCEW(second)) : nullptr;
  if (!a) {
    if (b) DeleteObject(b);
    FreeImages();
    return 1;
  }
  return SetBitmaps(a, transparent, b, secondTransparent);
}

void COrleskButtonEx::SetFlat(bool flat, bool repaint) {
  flat_ = flat;
  if (repaint && hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void COrleskButtonEx::DrawBorder(HDC dc, const RECT& r) {
  // A flat button has no border in any state, pressed included.
  if (flat_) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (pressed_) {
    RECT f = r;
    FrameRect(dc, &f, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNSHADOW + 1)));
    return;
  }
  Line(dc, r.left, r.top, 1, h, COLOR_BTNHIGHLIGHT);
  Line(dc, r.left, r.top, w, 1, COLOR_BTNHIGHLIGHT);
  Line(dc, r.left + 1, r.top + 1, 1, h - 2, COLOR_3DLIGHT);
  Line(dc, r.left + 1, r.top + 1, w - 2, 1, COLOR_3DLIGHT);
  Line(dc, r.left, r.bottom - 1, w, 1, COLOR_3DDKSHADOW);
  Line(dc, r.right - 1, r.top, 1, h, COLOR_3DDKSHADOW);
  Line(dc, r.left + 1, r.bottom - 2, w - 2, 1, COLOR_BTNSHADOW);
  Line(dc, r.right - 2, r.top + 1, 1, h - 2, COLOR_BTNSHADOW);
}

void COrleskButtonEx::DrawBitmap(HDC dc, const RECT& item, RECT* text, bool hasText) {
  // The second image, when there is one, is shown while the button is up; pressed, or without a
  // second image, the first is used.
  const Bitmap& b = (!pressed_ && bitmaps_[1].bitmap) ? bitmaps_[1] : bitmaps_[0];
  const int iw = b.width, ih = b.height;
  const int cw = item.right - item.left, ch = item.bottom - item.top;
  // Centred by default, which also holds for each alignment when there is no caption.
  POINT at{item.left + (cw - iw) / 2, item.top + (ch - ih) / 2};
  if (alignment_ == 0 && hasText) {
    at.x = item.left + marginX_;
    // With a margin of 4 and an image 16 wide, the image starts at 4 and the text area at 20 from
    // the left edge.
    text->left += iw + marginX_;
  } else if (alignment_ == 1 && hasText) {
    at.y = item.top + marginY_;
    text->top += ih;
  } else if (alignment_ == 2 && hasText) {
    text->right -= iw + text->left + marginX_;
    text->left = marginX_;
    at.x = cw - iw - marginX_;
  }
  if (pressed_) {
    at.x += pressX_;
    at.y += pressY_;
  }
  if (disabled_ && grayDisabled_) {
    // Composed on a white work bitmap of its size, drawn in the disabled look.
    HDC work = CreateCompatibleDC(dc);
    HBITMAP composed = work ? CreateCompatibleBitmap(dc, iw, ih) : nullptr;
    if (composed) {
      HGDIOBJ was = SelectObject(work, composed);
      RECT all{0, 0, iw, ih};
      FillRect(work, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      // DrawStateW takes one finished bitmap and knows nothing of the mask, so the two are put
      // together here first.
      Compose(work, b, 0, 0);
      // Selected out before DrawStateW, which has to select the bitmap itself.
      SelectObject(work, was);
      DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(composed), 0, at.x, at.y, iw, ih,
                 DSS_DISABLED | DST_BITMAP);
      DeleteObject(composed);
    }
    if (work) DeleteDC(work);
    return;
  }
  Compose(dc, b, at.x, at.y);
}

// The mask ANDed, then the bitmap ORed (white background, black text).
void COrleskButtonEx::Compose(HDC dc, const Bitmap& b, int x, int y) {
  HDC src = CreateCompatibleDC(dc);
  if (!src) return;
  // These colours decide how the monochrome mask is expanded: 1 becomes white and keeps the
  // target, 0 becomes black and clears it. The bitmap, black where transparent, is then ORed into
  // the cleared places.
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(src, b.mask);
  BitBlt(dc, x, y, b.width, b.height, src, 0, 0, SRCAND);
  SelectObject(src, b.bitmap);
  BitBlt(dc, x, y, b.width, b.height, src, 0, 0, SRCPAINT);
  SelectObject(src, old);
  DeleteDC(src);
}

void COrleskButtonEx::DrawText(HDC dc, RECT text, const std::u16string& caption) {
  if (pressed_) Shift(&text, pressX_, pressY_);
  // DT_CALCRECT draws nothing and changes the rectangle it is given, so a copy is measured and the
  // area itself stays for centring.
  RECT measured = text;
  ::DrawTextW(dc, caption.c_str(), int(caption.size()), &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  const int w = measured.right - measured.left, h = measured.bottom - measured.top;
  // In an area 100 by 20 at the origin, a text of 40 by 12 gets the rectangle 30, 4 to 70, 16.
  RECT r{text.left + ((text.right - text.left) - w) / 2, text.top + ((text.bottom - text.top) - h) / 2, 0, 0};
  r.right = r.left + w;
  r.bottom = r.top + h;
  SetBkMode(dc, TRANSPARENT);
  if (disabled_) {
    RECT shifted = r;
    // The highlight copy, one pixel right and down, has to be drawn first; the shadow-coloured
    // text over it then looks engraved.
    Shift(&shifted, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    ::DrawTextW(dc, caption.c_str(), int(caption.size()), &shifted, DT_WORDBREAK | DT_CENTER);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    ::DrawTextW(dc, caption.c_str(), int(caption.size()), &r, DT_WORDBREAK | DT_CENTER);
    return;
  }
  // The pairs are ordered pressed, normal, focused, each with background and text colour; pressed
  // wins over focused.
  const auto& pair = pressed_ ? colours_[0] : focused_ ? colours_[2] : colours_[1];
  SetTextColor(dc, pair.second);
  SetBkColor(dc, pair.first);
  ::DrawTextW(dc, caption.c_str(), int(caption.size()), &r, DT_WORDBREAK | DT_CENTER);
}

void COrleskButtonEx::DrawItem(const DRAWITEMSTRUCT& di) {
  // The three flags are set before anything is drawn, because the border, image and text steps
  // read them instead of the draw request.
  pressed_ = di.itemState & ODS_SELECTED;
  focused_ = di.itemState & ODS_FOCUS;
  disabled_ = di.itemState & ODS_DISABLED;
  HDC dc = di.hDC;
  SetBkMode(dc, TRANSPARENT);
  RECT item = di.rcItem;
  FillRect(dc, &item, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
  DrawBorder(dc, item);
  const std::u16string caption = WindowTextOf(di.hwndItem);
  RECT text = item;
  // Comes before the text, as it narrows the text area to make room for the image.
  if (bitmaps_[0].bitmap) DrawBitmap(dc, item, &text, !caption.empty());
  if (!caption.empty()) DrawText(dc, text, caption);
  if (!flat_ && focused_) {
    RECT f{item.left + 3, item.top + 3, item.right - 3, item.bottom - 3};
    FrameRect(dc, &f, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNTEXT + 1)));
  }
}

// Meant for a parent's draw request. False means the item is not one of these buttons and nothing
// was drawn, so the caller can handle it otherwise.
bool DrawOwnerButton(const DRAWITEMSTRUCT* di) {
  if (!di || di->CtlType != ODT_BUTTON || !di->hwndItem) return false;
  auto* b = static_cast<COrleskButtonEx*>(GetPropW(di->hwndItem, kButtonEx));
  if (!b) return false;
  b->DrawItem(*di);
  return true;
}

}  // namespace zv::arr
