// Questions to a UI core (see corequestions.h).
#include "ui/core/corequestions.h"

#include <algorithm>

namespace UserIF {

// The ids are fetched once, here, so functions the core gains or loses later are not seen. With a
// null core the list stays empty and Exists answers 0 for every id.
CExistFunction::CExistFunction(UICore::IUICore* core) {
    if (core) core->GetFunctionIds(ids_);
}

// A linear search, so the answer does not depend on the ids being sorted.
int CExistFunction::Exists(DWORD fid) const {
    return std::find(ids_.begin(), ids_.end(), fid) != ids_.end() ? 1 : 0;
}

}  // namespace UserIF

namespace {

// Reads into a local first, so *out keeps its old value when the attribute cannot be read. There
// is no null check here: callers test the core before they call.
bool Current(UICore::IUICore* core, DWORD fid, const WCHAR* name, LONG* out) {
    LONG v = 0;
    if (!core->GetCurrentItemAttributeInt(fid, name, &v, 0)) return false;
    *out = v;
    return true;
}

}  // namespace

int GetLargestItemExtent(UICore::IUICore* core, WORD* largestH, WORD* largestV) {
    if (!core || !largestH || !largestV) return 0;
    std::vector<DWORD> ids;
    core->GetItemIds(400, ids);
    LONG h = 0, v = 0;
    for (DWORD iid : ids) {
        if (!core->IsItemVisible(400, iid, 1, 0)) continue;
        LONG value = 0;
        // Both maxima start at 0, so negative values never count. H and V are tracked apart and
        // may come from different items: items of 210 by 297 and 250 by 200 give 250 and 297.
        if (core->GetItemAttributeInt(400, iid, u"H", &value) && value > h) h = value;
        if (core->GetItemAttributeInt(400, iid, u"V", &value) && value > v) v = value;
    }
    *largestH = static_cast<WORD>(h);
    *largestV = static_cast<WORD>(v);
    return 1;
}

int GetCustomPaperRange(UICore::IUICore* core, CustomPaperRange* out) {
    if (!core || !out) return 0;
    CustomPaperRange r;
    // The bounds are collected in a local, so a failure on the last read still leaves *out as it
    // was.
    if (!Current(core, 304, u"s", &r.wMin) || !Current(core, 304, u"ak", &r.wMax) || !Current(core, 305, u"s", &r.hMin) ||
        !Current(core, 305, u"ak", &r.hMax))
        return 0;
    *out = r;
    return 1;
}

void ClampToCustomPaperRange(const CustomPaperRange& range, LONG* width, LONG* height) {
    LONG w = *width, h = *height;
    // With bounds 100 to 80, a width of 90 is raised to 100 here and then cut to 80 by the next
    // line.
    if (w < range.wMin) w = range.wMin;
    if (w > range.wMax) w = range.wMax;
    if (h < range.hMin) h = range.hMin;
    if (h > range.hMax) h = range.hMax;
    *width = w;
    *height = h;
}

int ClampCustomPaperSize(UICore::IUICore* core, LONG* width, LONG* height) {
    if (!core || !width || !height) return 0;
    CustomPaperRange range;
    if (!GetCustomPaperRange(core, &range)) return 0;
    ClampToCustomPaperRange(range, width, height);
    return 1;
}

DWORD GetCustomPaperLimit(int mode, WORD* first, WORD* second, UICore::IUICore* core, int flag) {
    if (!core || !first || !second) return 0;
    const WCHAR* name = flag ? (mode == 5 ? u"ch" : u"ci") : (mode == 5 ? u"cj" : u"ck");
    LONG a = 0, b = 0;
    if (!Current(core, 304, name, &a) || !Current(core, 305, name, &b)) return 0;
    *first = static_cast<WORD>(a);
    *second = static_cast<WORD>(b);
    // For example, 100 from function 304 and 150 from function 305 give 0x00960064. A result of 0
    // can mean a failed read or two zero values.
    return (static_cast<DWORD>(*second) << 16) | *first;
}

WORD GetFunction300Maximum(UICore::IUICore* core) {
    LONG v = 0;
    if (!core || !Current(core, 300, u"ak", &v)) return 0;
    return static_cast<WORD>(v);
}

LONG ComputeZoomLimit(UICore::IUICore* core) {
    if (!core) return 0;
    LONG paperW = 0, paperH = 0, outW = 0, outH = 0;
    // The zero tests must come before the divisions below, which use both paper sizes as divisors.
    if (!Current(core, 200, u"c", &paperW) || !Current(core, 200, u"D", &paperH) || paperW == 0 || paperH == 0)
        return 0;
    if (!Current(core, 203, u"c", &outW) || !Current(core, 203, u"D", &outH)) return 0;
    // 64-bit products: sizes times 100 cannot wrap.
    const long long byWidth = static_cast<long long>(outW) * 100 / paperW;
    const long long byHeight = static_cast<long long>(outH) * 100 / paperH;
    // The smaller ratio is the one at which both directions fit: paper 2100 by 2970 with output
    // 1050 by 2970 gives 50 and 100, so 50 is used.
    long long value = std::min(byWidth, byHeight);
    LONG lo = 0, hi = 0;
    // A bound that cannot be read is simply not applied. The upper bound is applied last and wins
    // if the two cross.
    if (Current(core, 306, u"s", &lo) && value <= lo) value = lo;
    if (Current(core, 306, u"ak", &hi) && value > hi) value = hi;
    return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

int IsFunction210And591On(UICore::IUICore* core) {
    if (!core) return 0;
    UserIF::CExistFunction exist(core);
    DWORD iid = 0;
    // The function list is asked before the current item, so the core is not questioned about a
    // function it does not report.
    if (!exist.Exists(210) || !core->GetCurrentItemId(210, &iid) || iid == 0) return 0;
    iid = 0;
    if (!exist.Exists(591) || !core->GetCurrentItemId(591, &iid) || iid != 1) return 0;
    return 1;
}
