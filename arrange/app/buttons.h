// The arranger's push buttons: COrleskButton shows its text in the id display
// mode (a right double-click with Shift); COrleskButtonEx is the owner-drawn
// image button of the views: a bitmap (pixels of its transparent colour show
// the button face through a mask) or an icon beside, above or after its
// text, flat or with a 3D border, kept owner-drawn whatever push-button
// style it is given, a left double-click taken as a second press.
#pragma once

#include <array>
#include <string>

#include "arrange/engine/context.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace zv::arr {

constexpr UINT WM_SYSCOLORCHANGE_ = 0x0015;

class COrleskButton {
 public:
  explicit COrleskButton(const ArrangerContext& app) : app_(app) {}
  virtual ~COrleskButton();
  COrleskButton(const COrleskButton&) = delete;
  COrleskButton& operator=(const COrleskButton&) = delete;
  // Takes over the button's messages (a view or dialog binds its control).
  virtual bool Attach(HWND button);
  HWND Hwnd() const { return hwnd_; }

 protected:
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Base(UINT msg, WPARAM wParam, LPARAM lParam);
  const ArrangerContext& app_;
  HWND hwnd_ = nullptr;

 private:
  static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  WNDPROC base_ = nullptr;
};

class COrleskButtonEx : public COrleskButton {
 public:
  explicit COrleskButtonEx(const ArrangerContext& app) : COrleskButton(app) {}
  ~COrleskButtonEx() override;
  // Makes the button owner-drawn.
  bool Attach(HWND button) override;

  // 0; 1 when a bitmap's size cannot be read; 2 when its mask cannot be
  // made (the button then has no images). The bitmaps become the button's.
  int SetBitmaps(HBITMAP bitmap, COLORREF transparent, HBITMAP second = nullptr, COLORREF secondTransparent = 0);
  // The bitmaps from a module's resources (second 0: none). The program's
  // own are loaded and masked once per process and shared by every button
  // that shows them (the views' buttons are made anew at each switch
  // between the views); a button only reads its images.
  int SetBitmapsFromResources(HINSTANCE module, UINT first, COLORREF transparent, UINT second = 0,
                              COLORREF secondTransparent = 0);
  void SetFlat(bool flat, bool repaint);
  void SetAlignment(int alignment) { alignment_ = alignment; }
  void FreeImages();

  bool IsDefault() const { return default_; }
  bool IsFlat() const { return flat_; }
  // Draws the button (the owner-draw request).
  void DrawItem(const DRAWITEMSTRUCT& di);

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Bitmap {
    HBITMAP bitmap = nullptr, mask = nullptr;
    int width = 0, height = 0;
    COLORREF transparent = 0;
    bool kept = false;  // the process's, not the button's to delete
  };
  // The bitmap's size and mask (1 where it has the transparent colour,
  // where the bitmap becomes black): 0, or SetBitmaps' 1 or 2 with the
  // mask deleted again.
  static int MakeMask(Bitmap* b);
  // The program's bitmap of the resource id masked by the colour, kept for
  // the process: 0, -1 when the program has no such bitmap, or MakeMask's
  // failure.
  static int KeptImage(UINT id, COLORREF transparent, Bitmap* out);
  void DrawBorder(HDC dc, const RECT& r);
  void DrawBitmap(HDC dc, const RECT& item, RECT* text, bool hasText);
  void Compose(HDC dc, const Bitmap& b, int x, int y);
  void DrawText(HDC dc, RECT text, const std::u16string& caption);
  void ResetColours();

  bool grayDisabled_ = true;
  int marginX_ = 3, marginY_ = 3, pressX_ = 1, pressY_ = 1;
  bool flat_ = true;
  bool pressed_ = false, focused_ = false, disabled_ = false;
  bool default_ = false;
  int alignment_ = 0;
  std::array<std::pair<COLORREF, COLORREF>, 3> colours_{};  // active, normal, focus: background, text
  HWND tooltip_ = nullptr;
  std::array<Bitmap, 2> bitmaps_{};
};

// The owner-draw request of a COrleskButtonEx, for its parent to pass on;
// false when the item is not one.
bool DrawOwnerButton(const DRAWITEMSTRUCT* di);

}  // namespace zv::arr
