/*
 * Draws the current mark on a scaled page inside the preview control. Initialize has to come
 * first: it reads the paper size and orientation, fixes page_ and gives the image its pixel size
 * and page size. Draw then copies the image's bitmap into page_. For the time of one drawing the
 * Before hooks change the core's current text and colour, and the After hooks put them back, with
 * saved_ and savedValue_ carrying the old colour between the two.
 */
#include "ui/controls/stamppreview.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/measure.h"
#include "platform/window/window.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/stampdialogs.h"
#include "ui/core/uicore.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/stamp/stampmanager.h"

namespace UIProc {

namespace {

constexpr DWORD kPreviewPaper = 203;
constexpr DWORD kPreviewOrientation = 800;
constexpr WORD kPreviewPortrait = 10103;
constexpr WORD kPreviewColourRadio = 10128;
constexpr DWORD kPreviewStampColour = 213;
constexpr DWORD kPreviewTintColour = 811;
constexpr WORD kPreviewTintMonochrome = 15820;
constexpr DWORD kPreviewTintText = 614;
constexpr DWORD kPreviewLayoutSwitch = 500;
constexpr DWORD kPreviewLayout = 806;
constexpr WORD kPreviewLayoutControl = 15101;
constexpr DWORD kPreviewDuplex = 501;
constexpr DWORD kPreviewBooklet = 507;

// Puts back, on every way out of a drawing, what the hooks changed.
class HookGuard {
public:
    HookGuard(void (*after)(CStampTintPreview*), CStampTintPreview* preview) : after_(after), preview_(preview) {}
    // A null hook makes the guard do nothing; Draw passes one when the colour was left alone.
    ~HookGuard() {
        if (after_ != nullptr) after_(preview_);
    }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    void (*after_)(CStampTintPreview*);
    CStampTintPreview* preview_;
};

void AfterTextHook(CStampTintPreview* p) { p->AfterText(); }
void AfterValueHook(CStampTintPreview* p) { p->AfterValues(); }

}  // namespace

// Takes the smaller of the two ratios, so the whole page fits, and halves what is left over to
// centre it. A client of 102 x 152 at the origin leaves 100 x 150 inside the frame; a page of 200
// x 200 gets scale 0.5 and becomes 100 x 100, at left 1, top 26, right 101, bottom 126. False also
// when a very narrow page truncates to no pixels.
bool ComputePreviewGeometry(const RECT& client, LONG pageWidth, LONG pageHeight, PreviewGeometry* out) {
    if (out == nullptr || pageWidth <= 0 || pageHeight <= 0) return false;
    const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    const LONG w = inner.right - inner.left, h = inner.bottom - inner.top;
    if (w <= 0 || h <= 0) return false;
    out->scale = std::min(double(w) / double(pageWidth), double(h) / double(pageHeight));
    const LONG mw = LONG(std::trunc(double(pageWidth) * out->scale));
    const LONG mh = LONG(std::trunc(double(pageHeight) * out->scale));
    out->page.left = inner.left + (w - mw) / 2;
    out->page.top = inner.top + (h - mh) / 2;
    out->page.right = out->page.left + mw;
    out->page.bottom = out->page.top + mh;
    return mw > 0 && mh > 0;
}

Stamp::CStampManager* CStampTintPreview::StampEngine() {
    CUIProcMgr* manager = OwnerManager(owner_);
    return manager != nullptr ? manager->StampManager(family_.engine) : nullptr;
}

Stamp::CStampImage* CStampTintPreview::Image() {
    Stamp::CStampManager* engine = StampEngine();
    if (engine == nullptr) return nullptr;
    // The image is created at first use and stays with the engine, where later calls find it.
    if (engine->Image() == nullptr) {
        void* made = nullptr;
        if (!engine->CreateImage(&made)) return nullptr;
    }
    return engine->Image();
}

int CStampTintPreview::Initialize() {
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    UICore::CCoreItemInfo* paper = core != nullptr ? core->GetCurrentItem(kPreviewPaper) : nullptr;
    LONG width = 0, height = 0;
    // Without a paper of positive width and height the start fails before page_ is set, which
    // leaves the rectangle empty.
    if (paper == nullptr || !paper->GetAttributeInt(nullptr, u"I", &width) ||
        !paper->GetAttributeInt(nullptr, u"F", &height) || width <= 0 || height <= 0)
        return 0;
    // Swapped before the geometry is worked out, so that the miniature and the page size given to
    // the image are both turned.
    if (IsLandscape()) std::swap(width, height);
    RECT client{};
    GetClientRect(GetCtrlHwnd(), &client);
    PreviewGeometry geometry;
    if (!ComputePreviewGeometry(client, width, height, &geometry)) return 0;
    page_ = geometry.page;
    pageSize_ = SIZE{width, height};
    if (Stamp::CStampImage* image = Image()) {
        image->SetImageSize(page_.right - page_.left, page_.bottom - page_.top);
        image->SetPageSize(width, height);
    }
    return Refresh(1);
}

// Passes the state through; the call serves to have the page area redrawn, without erasing its
// background first.
int CStampTintPreview::MapState(int state) {
    InvalidateRect(GetCtrlHwnd(), &page_, FALSE);
    return state;
}

HBITMAP CStampTintPreview::DrawStamp(Stamp::CStampImage* image, HDC dc) {
    HBITMAP bitmap = nullptr;
    return image != nullptr && image->CreateBitmap(&bitmap, dc, 0) ? bitmap : nullptr;
}

void CStampTintPreview::Select(DWORD function, DWORD item) {
    UICore::CUICore* core = XmlCoreOfOwner(owner_);
    if (core != nullptr && CurrentItemOf(owner_, function) != item) core->SelectItemById(function, item, 0, 0);
}

int CStampTintPreview::Draw(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->hDC == nullptr) return 0;
    HDC dc = item->hDC;
    RECT client{};
    GetClientRect(GetCtrlHwnd(), &client);
    HBITMAP bitmap = nullptr;
    {
        BeforeText();
        // The guards are destroyed in reverse order, so the colour is put back before the text,
        // and both before Draw returns.
        HookGuard text(&AfterTextHook, this);
        FrameRect(dc, &client, reinterpret_cast<HBRUSH>(intptr_t(COLOR_WINDOWFRAME + 1)));
        CUIProcMgr* manager = OwnerManager(owner_);
        // Whatever differs from the colour radio's item counts as monochrome, not just one
        // particular item.
        const bool monochrome = CurrentItemOf(owner_, kColourMode) != GetControlItemValue(manager, kPreviewColourRadio);
        Stamp::CStampImage* image = Image();
        if (monochrome) BeforeValues();
        HookGuard values(monochrome ? &AfterValueHook : nullptr, this);
        try {
            bitmap = DrawStamp(image, dc);
        } catch (...) {
            bitmap = nullptr;  // an image that cannot draw leaves the empty page
        }
        if (bitmap != nullptr) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = source != nullptr ? SelectObject(source, bitmap) : nullptr;
            if (source != nullptr)
                BitBlt(dc, page_.left, page_.top, page_.right - page_.left, page_.bottom - page_.top, source, 0, 0,
                       SRCCOPY);
            if (source != nullptr) {
                // The bitmap is taken out of the context before the context is deleted, because
                // its owner could not delete it while it is still selected.
                SelectObject(source, old);
                DeleteDC(source);
            }
        } else {
            // One pixel smaller on each side, so that the fill leaves the frame drawn above in
            // place.
            const RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
            FillRect(dc, &inner, reinterpret_cast<HBRUSH>(intptr_t(COLOR_BTNFACE + 1)));
        }
    }
    return 1;
}

// --- Stamps ----------------------------------------------------------------------

bool CPreviewStamp::IsLandscape() {
    return CurrentItemOf(owner_, kPreviewOrientation) != GetControlItemValue(OwnerManager(owner_), kPreviewPortrait);
}

void CPreviewStamp::BeforeValues() {
    // savedValue_ governs both hooks: when it comes back false, the colour is neither changed here
    // nor restored in AfterValues.
    saved_ = CurrentItemOf(owner_, kPreviewStampColour, &savedValue_);
    if (savedValue_) Select(kPreviewStampColour, 0);
}

void CPreviewStamp::AfterValues() {
    if (savedValue_) Select(kPreviewStampColour, saved_);
    // Cleared so that another call without a new BeforeValues selects nothing.
    savedValue_ = false;
}

// --- Tint blocks -----------------------------------------------------------------

bool CPreviewTint::IsLandscape() {
    CUIProcMgr* manager = OwnerManager(owner_);
    const DWORD a = CurrentItemOf(owner_, kPreviewOrientation), b = GetControlItemValue(manager, kPreviewPortrait);
    // Either condition is enough: the layout switch on with the layout of control 15101 chosen, or
    // 501 and 507 both at 1.
    const bool turned = (CurrentItemOf(owner_, kPreviewLayoutSwitch) == 1 &&
                         CurrentItemOf(owner_, kPreviewLayout) == GetControlItemValue(manager, kPreviewLayoutControl)) ||
                        (CurrentItemOf(owner_, kPreviewDuplex) == 1 && CurrentItemOf(owner_, kPreviewBooklet) == 1);
    // With the portrait item current, the page is landscape when turned and portrait otherwise;
    // any other orientation item gives the opposite.
    return turned ? a == b : a != b;
}

void CPreviewTint::BeforeText() {
    textSaved_ = false;
    if (CurrentItemOf(owner_, kTintPlacement) != 2) return;
    if (!GetFunctionString(OwnerManager(owner_), kPreviewTintText, &savedText_)) return;
    // Set only once the full text has been read, so that AfterText never writes back a text that
    // was not fetched in this drawing.
    textSaved_ = true;
    std::u16string cut = savedText_;
    KeepThreeLines(&cut);
    // A text of three lines or fewer comes out of the cut unchanged and is not written.
    if (cut != savedText_) SetCurrentText(cut);
}

void CPreviewTint::AfterText() {
    if (!textSaved_) return;
    textSaved_ = false;
    std::u16string now;
    GetFunctionString(OwnerManager(owner_), kPreviewTintText, &now);
    // Compared with the text now in the core, so the function is written only if the cut really
    // changed it.
    if (now != savedText_) SetCurrentText(savedText_);
}

void CPreviewTint::SetCurrentText(const std::u16string& text) {
    SetFunctionString(OwnerManager(owner_), kPreviewTintText, text.c_str());
}

void CPreviewTint::BeforeValues() {
    saved_ = CurrentItemOf(owner_, kPreviewTintColour, &savedValue_);
    if (savedValue_) Select(kPreviewTintColour, GetControlItemValue(OwnerManager(owner_), kPreviewTintMonochrome));
}

void CPreviewTint::AfterValues() {
    if (savedValue_) Select(kPreviewTintColour, saved_);
    savedValue_ = false;
}

}  // namespace UIProc
