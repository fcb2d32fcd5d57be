/*
 * A paint runs in three stages: ReadPreviewInputs collects the values, PlanPreview turns them into
 * lists of pictures and texts with positions, and Draw puts these on the DC. The planning stage
 * touches neither the UI core nor GDI, so its result depends on its arguments alone. The list box
 * entry itself carries no data; it exists so that the control gets a draw request.
 */
#include "ui/controls/previewimage.h"

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/imagelist.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

// A missing function and a current item 0 look the same to the caller. Two missing values also
// compare equal: with empty inputs the plan takes 800 as matching control 10103 and 801 as
// matching 10131, which gives page picture 60 + 1 = 61.
DWORD PreviewInputs::Cur(DWORD f) const {
    auto it = cur.find(f);
    return it == cur.end() ? 0 : it->second;
}

DWORD PreviewInputs::Ctl(DWORD id) const {
    auto it = ctl.find(id);
    return it == ctl.end() ? 0 : it->second;
}

PreviewInputs ReadPreviewInputs(CUIProcMgr* manager) {
    PreviewInputs in;
    if (manager == nullptr) return in;
    UICore::IUICore* core = manager->Core();
    // A function or control id that the planning code uses must be listed here or below, or it
    // reads as 0 there.
    for (DWORD f : {226u, 500u, 501u, 502u, 503u, 505u, 507u, 800u, 801u, 802u, 806u, 807u, 820u, 834u, 839u})
        in.cur[f] = GetFunctionValue(core, f);
    for (DWORD id : {10103u, 10131u, 15101u, 15102u, 15105u, 15108u, 15109u, 15110u})
        in.ctl[id] = GetControlItemValue(manager, id);
    in.copies = GetNumericValue(manager, 300);
    in.zoom = GetNumericValue(manager, 306);
    LONG bm = 0;
    const DWORD finishing = in.Cur(834);
    // Without the attribute the index stays -1, and the plan then leaves the finishing icon out.
    if (finishing != 0 && core != nullptr && core->GetItemAttributeInt(834, finishing, u"bm", &bm))
        in.finishingIndex = bm;
    in.outputList = manager->ImageList(5) != nullptr && manager->ImageList(5)->Handle() != nullptr;
    GetFunctionDisplayText(manager, 200, &in.paper);
    GetFunctionDisplayText(manager, 203, &in.source);
    if (!manager->Resources().GetString(kPreviewZoomLabel, &in.zoomLabel)) in.zoomLabel.clear();
    return in;
}

// The results are multiples of 4 from 8 to 108, which leaves room for the 0 to 3 that PlanPreview
// adds. When 800 does not match control 10103, the overlay flag is the reverse of what the same
// settings give when it matches.
void PreviewBaseIndex(const PreviewInputs& in, int* index, int* overlay) {
    const DWORD A = in.Cur(500), C = in.Cur(501), E = in.Cur(507), B = in.Cur(806);
    const bool same = in.Cur(800) == in.Ctl(10103);
    const bool D = in.Cur(503) == 1;
    const DWORD H = B == in.Ctl(15102) ? in.Cur(807) : in.Cur(820);
    const bool X = A == 1 || (C == 1 && E == 1);
    const bool K = B == in.Ctl(15102) && A == 1;
    // Four neighbouring groups of pictures, chosen by H; without a match it is the last. With m =
    // 96 and H equal to the item of 15109 the result is 100.
    auto block = [&](int m) {
        if (H == in.Ctl(15108)) return m + 8;
        if (H == in.Ctl(15109)) return m + 4;
        if (H == in.Ctl(15110)) return m;
        return m + 12;
    };
    const bool narrow = H == in.Ctl(15105);
    int p = 0, f = 0;
    if (same) {
        if (D) {
            if (!X) p = 64, f = 1;
            else if (K) p = block(96), f = 1;
            else p = narrow ? 92 : 88, f = 0;
        } else {
            if (!X) p = 60, f = 1;
            else if (K) p = block(44), f = 1;
            else p = narrow ? 40 : 36, f = 0;
        }
    } else {
        if (D) {
            if (!X) p = 32, f = 0;
            else if (K) p = block(72), f = 0;
            else p = 68, f = 1;
        } else {
            if (!X) p = 28, f = 0;
            else if (K) p = block(12), f = 0;
            else p = 8, f = 1;
        }
    }
    *index = p;
    *overlay = f;
}

PreviewPlan PlanPreview(const PreviewInputs& in, const RECT& item, int L) {
    PreviewPlan plan;
    const bool noFinishing = in.Cur(834) == 0;
    // Only the right edge counts, so the rectangle is taken to start at 0. A right edge of 200
    // gives (200 + 20 - 108) / 2 = 56 without finishing and 46 with it, the shift making room for
    // the icon at x + 85.
    const int x = (int(item.right) + (noFinishing ? 20 : 0) - 108) / 2;
    const int y = 3 * L;
    const bool same = in.Cur(800) == in.Ctl(10103);

    int p = 0, f = 0;
    PreviewBaseIndex(in, &p, &f);
    // A base of 100 becomes 103 when both conditions hold.
    if (in.Cur(505) == 1) p += 2;
    if (in.Cur(801) == in.Ctl(10131)) p += 1;
    plan.pictures.push_back({1, p, x, y, ILD_NORMAL});
    // The overlay flag is itself the picture's index in list 1. Transparent pictures must follow
    // the page picture, which would otherwise cover them.
    if (in.copies > 1) plan.pictures.push_back({1, f, x, y, ILD_TRANSPARENT});

    if (!noFinishing && in.finishingIndex >= 0)
        plan.pictures.push_back({3, int(in.finishingIndex), x + 85, (int(item.bottom) - 88) / 2 + 91, ILD_TRANSPARENT});

    if (in.Cur(501) == 1) {
        if (in.Cur(507) == 2) {
            // With 802 at 1 this gives 3 when 800 matches and 6 when it does not; the next
            // adjustment swaps the two results.
            int index = int(in.Cur(802)) + (same ? -6 : -3) + 8;
            if (in.Cur(500) == 1 && in.Ctl(15101) == in.Cur(806)) index += same ? 3 : -3;
            plan.pictures.push_back({1, index, x, y, ILD_TRANSPARENT});
        } else {
            plan.pictures.push_back({2, same ? 0 : 1, x, y, ILD_TRANSPARENT});
        }
    }

    if (in.Cur(226) == 306 && in.outputList) {
        const bool layout = in.Cur(500) == 1 && in.Cur(806) == 1;
        // The offset is 5 when both flags agree and 0 when they differ, so 839 at 2 picks picture
        // 7 or 2.
        const int c = same ? (layout ? 5 : 0) : (layout ? 0 : 5);
        plan.pictures.push_back({5, c + int(in.Cur(839)), x, y, ILD_TRANSPARENT});
    }

    const std::u16string blanks(kPreviewBlankColumns, u' ');
    // Each line gets its blanks before its text, so this order must stay. The second and third
    // lines remain blank unless 503 is 1.
    plan.texts.push_back({0, blanks});
    plan.texts.push_back({0, in.paper});
    plan.texts.push_back({L, blanks});
    plan.texts.push_back({2 * L, blanks});
    if (in.Cur(503) == 1) {
        // " %s%d%%" into 128 characters.
        std::u16string zoom = u" " + in.zoomLabel;
        // The label brings its own separator: "Z:" and 71 give " Z:71%".
        const std::string number = std::to_string(in.zoom);
        zoom += std::u16string(number.begin(), number.end()) + u"%";
        if (zoom.size() > 127) zoom.resize(127);
        plan.texts.push_back({L, zoom});
        plan.texts.push_back({2 * L, in.source});
    }

    plan.pictures.push_back({4, in.Cur(502) == 1 ? 1 : 3, x, y + 88, ILD_NORMAL});
    return plan;
}

CCommonImageTextArea::CCommonImageTextArea(CPsDlgObj* owner, int controlId) : CTextArea(owner, controlId) {
    help_[2] = 0;
    measureFlag_ = 1;
}

namespace {

UINT ClientHeight(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return UINT(client.bottom - client.top);
}

}  // namespace

int CCommonImageTextArea::Initialize() {
    // The height is set before the entry is added, and the entry's text is empty because Draw
    // never reads it.
    Send(LB_RESETCONTENT, 0, 0);
    // The list asked for its entry's height as the dialog made it, before
    // this control existed: the one entry fills the control, or the draw
    // item's rectangle (and its clip) would end below the first text line.
    Send(LB_SETITEMHEIGHT, 0, LPARAM(ClientHeight(GetCtrlHwnd())));
    AddString(u"");
    SetCurSel(0);
    return Refresh(1);
}

int CCommonImageTextArea::ShowValue() {
    SetCurSel(0);
    // No erasing is needed, since Draw fills the whole rectangle itself.
    InvalidateRect(GetCtrlHwnd(), nullptr, FALSE);
    return 1;
}

int CCommonImageTextArea::MeasureItem(WPARAM, LPARAM lParam) {
    if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) m->itemHeight = ClientHeight(GetCtrlHwnd());
    return 1;
}

int CCommonImageTextArea::Draw(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->hDC == nullptr) return 1;
    HDC dc = item->hDC;
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    const RECT r = item->rcItem;
    HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // The DC keeps its own copy of the region, so the handle can be deleted at the end. Pictures
    // placed by calculation may reach past the rectangle, and the clip cuts them off.
    SelectClipRgn(dc, clip);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    HBRUSH brush = CreateSolidBrush(window);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    const COLORREF oldBk = SetBkColor(dc, window);
    auto list = [manager](int n) -> HIMAGELIST {
        CImageList* l = manager != nullptr ? manager->ImageList(n) : nullptr;
        return l != nullptr ? l->Handle() : nullptr;
    };
    // ILD_NORMAL pictures are drawn on their list's background colour, which has to match the
    // window here.
    for (int n : {1, 2})
        if (HIMAGELIST l = list(n)) ImageList_SetBkColor(l, window);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // A height of 16 without external leading gives 17: text lines at 0, 17 and 34, and the page
    // picture at 51.
    const int L = int(metrics.tmHeight + metrics.tmExternalLeading + 1);

    const PreviewPlan plan = PlanPreview(ReadPreviewInputs(manager), r, L);
    for (const PreviewPicture& p : plan.pictures)
        if (HIMAGELIST l = list(p.list)) ImageList_Draw(l, p.index, dc, p.x, p.y, p.style);
    for (const PreviewText& t : plan.texts) TextOutW(dc, r.left, t.y, t.text.c_str(), int(t.text.size()));
    SetBkColor(dc, oldBk);
    SelectClipRgn(dc, nullptr);
    if (clip != nullptr) DeleteObject(clip);
    return 1;
}

}  // namespace UIProc
