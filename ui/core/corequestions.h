// Small questions that the settings code, the conversions and the dialogs ask
// a UI core about paper sizes, zoom and the presence of functions. They keep
// no state and leave their outputs untouched when they fail.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

namespace UserIF {

// The function ids a UI core reports (all functions of the model, ascending).
class CExistFunction {
public:
    explicit CExistFunction(UICore::IUICore* core);
    virtual ~CExistFunction() { ids_.clear(); }
    // 1 when the model has the function.
    int Exists(DWORD fid) const;
    const std::vector<DWORD>& Ids() const { return ids_; }

private:
    std::vector<DWORD> ids_;
};

}  // namespace UserIF

// Over the visible items of function 400, the largest "H" and the largest "V"
// (0 and 0 when there are none). 0 only for a null core or output.
int GetLargestItemExtent(UICore::IUICore* core, WORD* largestH, WORD* largestV);
// Clamps the width into ["s", "ak"] of function 304 and the height into
// ["s", "ak"] of function 305, the lower bound first (so the upper bound wins
// for an empty range). 0 without change when the core is null or any of the
// four attributes cannot be read.
int ClampCustomPaperSize(UICore::IUICore* core, LONG* width, LONG* height);
// The four bounds ClampCustomPaperSize clamps into, read once for a caller
// that clamps many sizes against one core state: 0 when the core is null or
// any of them cannot be read (then nothing is clamped).
struct CustomPaperRange {
    LONG wMin = 0, wMax = 0, hMin = 0, hMax = 0;
};
int GetCustomPaperRange(UICore::IUICore* core, CustomPaperRange* out);
// Clamps as ClampCustomPaperSize does, into bounds read before.
void ClampToCustomPaperRange(const CustomPaperRange& range, LONG* width, LONG* height);
// One attribute of function 304 into *first and the same of function 305 into
// *second: "ch" (flag set) or "cj" (flag clear) for mode 5, "ci" or "ck" for
// any other mode. Returns (second << 16) | first.
DWORD GetCustomPaperLimit(int mode, WORD* first, WORD* second, UICore::IUICore* core, int flag);
// (0 with the outputs untouched when the core is null or a read fails.)
// Attribute "ak" of function 300 (0 when it cannot be read).
WORD GetFunction300Maximum(UICore::IUICore* core);
// The zoom percentage that fits the output size (function 203) onto the paper
// size (function 200), clamped to the zoom range of function 306; 0 when the
// paper's width or height is 0 or cannot be read.
LONG ComputeZoomLimit(UICore::IUICore* core);
// 1 when the model has function 210 with a nonzero current item and function
// 591 with current item 1 (591 is asked only when 210 passed).
int IsFunction210And591On(UICore::IUICore* core);
