// The preview of the stamp and tint dialogs (16703, 16780): the current
// stamp or tint block drawn by the stamp engine on a miniature of the
// output page, centred in the control with a one-pixel frame.  The page
// rectangle is worked out once, when the control starts; every refresh
// redraws it.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "ui/controls/icon.h"
#include "ui/controls/stampfamily.h"

namespace Stamp {
class CStampImage;
class CStampManager;
}  // namespace Stamp

namespace UIProc {

// The miniature of a page in a control's client rectangle: the rectangle
// shrunk by one pixel, the page scaled to fit it and centred.
struct PreviewGeometry {
    double scale = 0;
    RECT page{};  // left, top, right, bottom in client pixels
};
bool ComputePreviewGeometry(const RECT& client, LONG pageWidth, LONG pageHeight, PreviewGeometry* out);

class CStampTintPreview : public CIcon {
public:
    CStampTintPreview(CPsDlgObj* owner, int controlId, const StampTintFamily& family)
        : CIcon(owner, controlId), family_(family) {}
    int Initialize() override;
    int MapState(int state) override;
    int Draw(DRAWITEMSTRUCT* item) override;

    virtual bool IsLandscape() = 0;
    // The family's stamp engine (null without the data manager's).
    virtual Stamp::CStampManager* StampEngine();
    virtual void BeforeText() {}
    virtual void AfterText() {}
    virtual void BeforeValues() = 0;
    virtual void AfterValues() = 0;

    const RECT& PageRect() const { return page_; }
    SIZE PageSize() const { return pageSize_; }

protected:
    // The stamp drawn into a bitmap the image owns (null when it draws
    // nothing).
    virtual HBITMAP DrawStamp(Stamp::CStampImage* image, HDC dc);
    Stamp::CStampImage* Image();
    // Selects the item again (no rules) when it differs from the current.
    void Select(DWORD function, DWORD item);

    const StampTintFamily& family_;
    RECT page_{};
    SIZE pageSize_{0, 0};
    DWORD saved_ = 0;
    bool savedValue_ = false;
};

// Stamps: landscape when 800 differs from the portrait radio's item; the
// colour (213) black while printing in monochrome.
class CPreviewStamp : public CStampTintPreview {
public:
    CPreviewStamp(CPsDlgObj* owner, int controlId) : CStampTintPreview(owner, controlId, kStampFamily) {}
    bool IsLandscape() override;
    void BeforeValues() override;
    void AfterValues() override;
};

// Tint blocks: the booklet and poster layouts turn the rule round; the
// colour (811) the monochrome radio's item while printing in monochrome;
// the text drawn with at most three lines at the bottom placement.
class CPreviewTint : public CStampTintPreview {
public:
    CPreviewTint(CPsDlgObj* owner, int controlId) : CStampTintPreview(owner, controlId, kTintFamily) {}
    bool IsLandscape() override;
    void BeforeText() override;
    void AfterText() override;
    void BeforeValues() override;
    void AfterValues() override;

private:
    void SetCurrentText(const std::u16string& text);
    std::u16string savedText_;
    bool textSaved_ = false;
};

}  // namespace UIProc
