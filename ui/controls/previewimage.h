// The settings preview of the main pages (control 10000): an owner-drawn
// one-entry list box that draws three lines of text (document paper, zoom,
// paper source) above a page picture put together from the UI process
// manager's image lists after orientation, duplex, layout, finishing and
// output, a finishing icon beside it and a small picture below.  It reads
// the UI core, the dialog's control table and the image lists at every
// paint and writes nothing.
//
// The picture is worked out first (PlanPreview, from the values of
// PreviewInputs) and then drawn; an index outside its list draws nothing of
// that part, as a missing list does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/controls/textarea.h"

namespace UIProc {

class CUIProcMgr;

inline constexpr WORD kPreviewControl = 10000;
inline constexpr DWORD kPreviewZoomLabel = 60085;
inline constexpr int kPreviewBlankColumns = 29;

// What a paint reads.
struct PreviewInputs {
    std::map<DWORD, DWORD> cur;  // current item ids by function (missing: 0)
    std::map<DWORD, DWORD> ctl;  // control-table item values by control id
    LONG copies = 0;             // the number of 300
    LONG zoom = 0;               // the number of 306
    LONG finishingIndex = -1;    // "bm" of the current item of 834, -1 without
    bool outputList = false;     // image list 5 exists
    std::u16string paper;        // display text of 200
    std::u16string source;       // display text of 203
    std::u16string zoomLabel;    // UI string 60085
    DWORD Cur(DWORD f) const;
    DWORD Ctl(DWORD id) const;
};
PreviewInputs ReadPreviewInputs(CUIProcMgr* manager);

struct PreviewPicture {
    int list;   // 1 to 5
    int index;
    int x, y;
    UINT style;  // ILD_NORMAL or ILD_TRANSPARENT
    bool operator==(const PreviewPicture&) const = default;
};
struct PreviewText {
    int y;
    std::u16string text;
    bool operator==(const PreviewText&) const = default;
};
struct PreviewPlan {
    std::vector<PreviewPicture> pictures;  // in drawing order
    std::vector<PreviewText> texts;        // at the left edge, in order
};

// The base index of the page picture and its overlay flag.
void PreviewBaseIndex(const PreviewInputs& in, int* index, int* overlay);
PreviewPlan PlanPreview(const PreviewInputs& in, const RECT& item, int lineHeight);

class CCommonImageTextArea : public CTextArea {
public:
    CCommonImageTextArea(CPsDlgObj* owner, int controlId);
    int Initialize() override;
    int ShowValue() override;
    int MeasureItem(WPARAM wParam, LPARAM lParam) override;
    int Draw(DRAWITEMSTRUCT* item) override;
};

}  // namespace UIProc
