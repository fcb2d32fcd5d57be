// ZVDI: the driver data items.
#include "ui/settings/driverdata_items.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/endian.h"
#include "platform/module/module.h"
#include "ui/core/inireader.h"
#include "ui/core/convunit.h"
#include "ui/core/corequestions.h"
#include "ui/ddi/formdll.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/driver_devmode.h"
#include "ui/settings/overlay_layout.h"

namespace ZVDI {

namespace le = zv::le;
using Core = UICore::IUICore;

// Answers range, get and set requests for numbered printer settings by translating them into
// functions and items of a UI core. The three Zvdi entry points go through Dispatch, which picks
// an item class by id, and RunItem wraps it in a CZvdi that hands it the core and the printer
// data. An item answers through the caller's value, which is a 16-bit number or the address of a
// little-endian structure. Setting changes the core first; ZvdiSetData then rebuilds the DEVMODE
// from it and writes both parts back into the caller's block. The overlay item also works through
// a form library.
DWORD CapabilityFlags(const UIProc::CLogPrinter* record) { return record ? record->dwCapabilities3 : 0; }

// The result is never null: without a record it points to four zeros, so callers index the margins
// without a test.
const WORD* PaperMargins(const UIProc::CLogPrinter* record) {
    static const WORD none[4] = {0, 0, 0, 0};
    return record ? record->wMargin4mm : none;
}

// The part lies at a signed 16-bit offset from the start of the block. A negative offset means
// there is no such part: 0xFFFF reads as -1 and gives null.
BYTE* BlockStdPart(BYTE* block) {
    if (block == nullptr) return nullptr;
    int16_t off = le::geti16(block, kBlockStdOffset);
    return off < 0 ? nullptr : block + off;
}

// Follows the same offset rule as BlockStdPart, from its own offset field.
BYTE* BlockPrivPart(BYTE* block) {
    if (block == nullptr) return nullptr;
    int16_t off = le::geti16(block, kBlockPrivOffset);
    return off < 0 ? nullptr : block + off;
}

// The name counts only if its zero lies within kBlockPrinterNameMax bytes; otherwise string
// functions would run on past the field.
const char* BlockPrinterName(const BYTE* block) {
    if (block == nullptr) return nullptr;
    const char* name = reinterpret_cast<const char*>(block + kBlockPrinterName);
    return std::memchr(name, 0, kBlockPrinterNameMax) != nullptr ? name : nullptr;
}

// Joins the block's two separate parts into one contiguous DEVMODE. All checks, including the one
// for a readable printer name, come before the first write, so a refused block leaves out
// untouched. The caller provides room for both parts.
int BuildWorkingDevmode(BYTE* block, BYTE* out) {
    BYTE* stdPart = BlockStdPart(block);
    BYTE* privPart = BlockPrivPart(block);
    if (stdPart == nullptr || privPart == nullptr || BlockPrinterName(block) == nullptr) return kBadValue;
    std::memcpy(out, stdPart, kStdPartSize);
    // The version and size words are set here instead of being taken from the block, so the result
    // states the current layout.
    le::put16(out, DriverDevmode::kSpecVersionOff, DriverDevmode::kSpecVersion);
    le::put16(out, DriverDevmode::kDriverVersionOff, DriverDevmode::kDriverVersion);
    le::put16(out, DriverDevmode::kDmSize, WORD(kStdPartSize));
    le::put16(out, DriverDevmode::kDmDriverExtra, WORD(kPrivPartSize));
    std::memcpy(out + kStdPartSize, privPart, kPrivPartSize);
    // This word lies at offset 220, inside the private part, so it has to be written after that
    // part is copied.
    le::put16(out, DriverDevmode::kPrivateSizeWord, WORD(kPrivPartSize));
    return kOk;
}

// Sets a function whichever way it keeps its value. For kinds 2 and 3 the value is a number stored
// in the current item, which is then selected again; for other kinds it is the id of the item to
// select. So 5 is stored as a number in the first case and picks item 5 in the second.
int SetFunctionValue(Core* core, DWORD fid, LONG value) {
    if (core == nullptr) return 0;
    int kind = core->GetFunctionKind(fid);
    DWORD iid = DWORD(value);
    if (kind == 2 || kind == 3) {
        if (!core->GetCurrentItemId(fid, &iid)) return 0;
        if (!core->SetCurrentItemXValue(fid, value)) return 0;
    }
    // The relations are asked for after the number is stored and are passed on with the selection.
    int relations = core->GetItemRelations(fid, iid);
    return core->SelectItemById(fid, iid, relations, 0, 0) ? 1 : 0;
}

namespace {

// --- Reading the UI core ---------------------------------------------------

LONG ValueOf(Core* c, DWORD f) {
    // A function without a current item reads as -1, so comparisons with a positive id simply
    // fail.
    DWORD id = 0;
    return c->GetCurrentItemId(f, &id) ? LONG(id) : -1;
}

bool NumberOf(Core* c, DWORD f, LONG* v) { return c->GetCurrentItemXValue(f, v, 0) != 0; }

// A number that cannot be read gives 0, which callers cannot tell from a real 0.
LONG NumberOr0(Core* c, DWORD f) {
    LONG v = 0;
    return NumberOf(c, f, &v) ? v : 0;
}

bool CurrentAttr(Core* c, DWORD f, const WCHAR* name, LONG* v) {
    return c->GetCurrentItemAttributeInt(f, name, v, 0) != 0;
}

LONG CurrentAttrOr0(Core* c, DWORD f, const WCHAR* name) {
    LONG v = 0;
    return CurrentAttr(c, f, name, &v) ? v : 0;
}

// Keeps the order in which the core lists the ids; PaperItemByCode and MediaSet depend on it when
// several items match.
std::vector<DWORD> VisibleItems(Core* c, DWORD f) {
    std::vector<DWORD> ids, out;
    c->GetItemIds(f, ids);
    for (DWORD iid : ids)
        if (c->IsItemVisible(f, iid, 1, 0)) out.push_back(iid);
    return out;
}

// The visible list is built anew on each call, so the answer follows the core's present state.
bool IsVisibleItem(Core* c, DWORD f, DWORD iid) {
    for (DWORD v : VisibleItems(c, f))
        if (v == iid) return true;
    return false;
}

bool Has(Core* c, DWORD f) { return UserIF::CExistFunction(c).Exists(f) != 0; }

bool Put(Core* c, DWORD f, LONG v) { return SetFunctionValue(c, f, v) != 0; }

// dmFields of the block's standard part has the bit.
bool HasField(BYTE* block, DWORD bit) {
    // A block without a standard part counts as lacking the field, so the items answer kBadValue
    // for it.
    BYTE* std = BlockStdPart(block);
    return std != nullptr && (le::get32(std, DriverDevmode::kFields) & bit) != 0;
}

// Dots at 600 dpi into 0.1 mm, truncated.
LONG DotsToTenths(LONG dots) { return LONG((long long)dots * 254 / 600); }
// 0.1 mm into dots, rounded half away from zero.
LONG TenthsToDots(LONG tenths) { return UserIF::CConvUnit(600).TenthsMmToDots(tenths); }

// For structures and for 16-bit answers the value is an address to write to.
BYTE* Out(INT_PTR value) { return reinterpret_cast<BYTE*>(value); }
// A simple setting arrives in the value itself, not behind an address, and only its low 16 bits
// count.
WORD In16(INT_PTR value) { return WORD(uintptr_t(value) & 0xFFFF); }
void PutOut16(INT_PTR value, WORD v) { le::put16(Out(value), 0, v); }

// Caller's array pointers are stored unaligned: read them by bytes.
BYTE* PointerAt(const BYTE* s, size_t off) {
    uintptr_t p = 0;
    std::memcpy(&p, s + off, sizeof p);
    return reinterpret_cast<BYTE*>(p);
}

// A ZvddList answer.
int PutList(INT_PTR value, const std::vector<WORD>& entries) {
    BYTE* list = Out(value);
    le::put16(list, 0, WORD(entries.size()));
    le::put16(list, 2, 2);
    // With a null array pointer the caller gets just the count, so it can size an array and ask
    // again. A given array must have room for all the entries.
    BYTE* array = PointerAt(list, 8);
    if (array != nullptr)
        for (size_t i = 0; i < entries.size(); ++i) le::put16(array, i * 2, entries[i]);
    return kOk;
}

// Paper codes ("t") of the visible items of 200.
std::vector<WORD> PaperCodes(Core* c) {
    std::vector<WORD> out;
    for (DWORD iid : VisibleItems(c, 200)) {
        LONG t = 0;
        // Codes are not made unique: several visible items with the same "t" give the same code
        // several times.
        if (c->GetItemAttributeInt(200, iid, u"t", &t)) out.push_back(WORD(t));
    }
    return out;
}

// The first visible item of 200 whose "t" is the code, or 0.  The printer's
// forms are added as copies of the user-defined size and carry its code 256:
// that code names the user-defined size item itself.
DWORD PaperItemByCode(Core* c, LONG code) {
    LONG own = 0;
    if (code == 256 && IsVisibleItem(c, 200, 256) && c->GetItemAttributeInt(200, 256, u"t", &own) && own == 256)
        return 256;
    // Reached when the code is not 256 or item 256 does not qualify. The first match in the core's
    // order wins.
    for (DWORD iid : VisibleItems(c, 200)) {
        LONG t = 0;
        if (c->GetItemAttributeInt(200, iid, u"t", &t) && t == code) return iid;
    }
    return 0;
}

// "t" of the visible item of 200 with the id, 0 when none.
LONG PaperCodeOfItem(Core* c, LONG iid) {
    // The sign is tested before the cast, because ValueOf gives -1 for no current item and that
    // would turn into a huge id.
    if (iid < 0 || !IsVisibleItem(c, 200, DWORD(iid))) return 0;
    LONG t = 0;
    return c->GetItemAttributeInt(200, DWORD(iid), u"t", &t) ? t : 0;
}

// Bounds of a custom paper in 0.1 mm, the unit in which Apply compares the requested width and
// height.
struct Limits {
    WORD maxW = 0, maxH = 0, minW = 0, minH = 0;
};
Limits PaperLimits(Core* c) {
    Limits l;
    GetCustomPaperLimit(5, &l.maxW, &l.maxH, c, 1);
    GetCustomPaperLimit(0, &l.minW, &l.minH, c, 1);
    return l;
}

// Fit zoom; -2 without change when the input width is 0 or cannot be read.
int FitZoom(Core* c) {
    LONG in = 0, out = 0;
    if (!CurrentAttr(c, 200, u"c", &in) || in == 0) return kBadValue;
    if (!CurrentAttr(c, 203, u"c", &out)) return kBadValue;
    // The zoom is the ratio of output to input width in percent, truncated, then held within 50 to
    // 200. From 2100 to 1480 (0.1 mm) it is 148000 / 2100 = 70; heights play no part.
    long long zoom = (long long)out * 100 / in;
    if (zoom > 200) zoom = 200;
    if (zoom < 50) zoom = 50;
    return Put(c, 306, LONG(zoom)) ? kOk : kFailure;
}

// --- Media tables ------------------------------------------------------------

struct CodePair {
    // Pairs an attribute value of the core with the code a caller sees. The tables are searched in
    // both directions and the first hit counts, so neither column may repeat a value.
    LONG attr;
    WORD code;
};
// Searched on attribute "P": 264 gives code 1003, and 1003 leads back to 264.
constexpr CodePair kMediaCodes[] = {{0, 1},     {1, 1000},   {2, 1002},   {4, 2},      {7, 1004},
                                    {10, 1006}, {12, 1008},  {16, 1012},  {17, 1013},  {19, 1015},
                                    {27, 1017}, {264, 1003}, {265, 1005}, {267, 1007}, {269, 1011},
                                    {270, 1009}, {271, 1010}, {274, 1014}, {276, 1016}, {284, 1018}};
// Searched on attribute "Q". The order is irregular, as 2 gives 4 while 8 gives 3, so a code
// cannot be computed from the attribute.
constexpr CodePair kMediaTypeCodes[] = {{0, 1},   {1, 2},   {2, 4},   {3, 6},   {4, 7},   {5, 8},
                                        {6, 9},   {7, 10},  {8, 3},   {9, 5},   {10, 11}, {12, 12},
                                        {13, 13}, {14, 17}, {15, 18}, {16, 16}, {17, 15}, {18, 19}};

// On a miss the output keeps its earlier value, so the result has to be tested or a default set
// beforehand.
template <size_t N>
bool CodeOf(const CodePair (&table)[N], LONG attr, WORD* code) {
    for (const auto& p : table)
        if (p.attr == attr) return (*code = p.code), true;
    return false;
}
// The reverse search of CodeOf, with the same rule for a miss.
template <size_t N>
bool AttrOf(const CodePair (&table)[N], WORD code, LONG* attr) {
    for (const auto& p : table)
        if (p.code == code) return (*attr = p.attr), true;
    return false;
}

// Lists the codes of the visible items of 202 in the order they first appear. Items whose
// attribute is missing or has no table entry are left out, and a code shared by several items is
// listed once.
template <size_t N>
int MediaRange(Core* c, const WCHAR* attr, const CodePair (&table)[N], INT_PTR value) {
    std::vector<WORD> codes;
    for (DWORD iid : VisibleItems(c, 202)) {
        LONG a = 0;
        WORD code = 0;
        if (!c->GetItemAttributeInt(202, iid, attr, &a) || !CodeOf(table, a, &code)) continue;
        bool seen = false;
        for (WORD w : codes) seen = seen || w == code;
        if (!seen) codes.push_back(code);
    }
    return PutList(value, codes);
}

// An item of 202 carries both "P" and "Q", so setting one of them should disturb the other as
// little as possible. The first visible item with the wanted value and the current other value is
// taken; failing that, the last one with the wanted value. With candidates whose other value is 0,
// 3 and 5, a current 3 picks the second and a current 7 picks the third.
template <size_t N>
int MediaSet(Core* c, const WCHAR* attr, const WCHAR* other, const CodePair (&table)[N], WORD code) {
    LONG want = 0;
    if (!AttrOf(table, code, &want)) return kBadValue;
    LONG current = 0;
    bool haveCurrent = CurrentAttr(c, 202, other, &current);
    DWORD chosen = 0, last = 0;
    bool found = false, anyLast = false;
    for (DWORD iid : VisibleItems(c, 202)) {
        LONG a = 0;
        if (!c->GetItemAttributeInt(202, iid, attr, &a) || a != want) continue;
        // Overwritten by each candidate, so after the loop it names the last one.
        last = iid;
        anyLast = true;
        LONG o = 0;
        if (!found && haveCurrent && c->GetItemAttributeInt(202, iid, other, &o) && o == current) {
            chosen = iid;
            found = true;
        }
    }
    if (!found) {
        if (!anyLast) return kBadValue;
        chosen = last;
    }
    return Put(c, 202, LONG(chosen)) ? kOk : kFailure;
}

// --- Items -------------------------------------------------------------------

class CCopies : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        PutOut16(v, WORD(CurrentAttrOr0(d->Core(), 300, u"ak")));
        return kOk;
    }
    int Get(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmCopies)) return kBadValue;
        PutOut16(v, WORD(NumberOr0(d->Core(), 300)));
        return kOk;
    }
    int Set(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmCopies)) return kBadValue;
        WORD n = In16(v);
        LONG most = 0;
        // Without a readable maximum no number is accepted. Otherwise 1 up to and including the
        // maximum passes, so 0 is refused.
        if (!CurrentAttr(d->Core(), 300, u"ak", &most) || n < 1 || n > most) return kBadValue;
        return ZVDI::SetFunctionValue(d->Core(), 300, n) ? kOk : kFailure;
    }
};

class COrient : public CZvdiCmd {
public:
    int Range(IZvdiData*, BYTE*, INT_PTR) override { return kNotOffered; }
    int Get(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmOrientation)) return kBadValue;
        // Everything but 1 reads as 2, including a function without a current item; Set treats its
        // input the same way.
        PutOut16(v, ValueOf(d->Core(), 800) == 1 ? 1 : 2);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmOrientation)) return kBadValue;
        return ZVDI::SetFunctionValue(d->Core(), 800, In16(v) == 1 ? 1 : 2) ? kOk : kFailure;
    }
};

// Paper size, ids 30 and 202.
class CPaperCommon {
protected:
    // Everything but the code is in 0.1 mm: c and D are taken as the core holds them, while I, F
    // and the two margins are converted from dots.
    struct Info {
        LONG c = 0, D = 0, I = 0, F = 0, m0 = 0, m1 = 0, code = 0;
    };
    // Describes the current paper and fails when that item is not visible. An attribute that
    // cannot be read is not an error; its field stays 0.
    static int ReadInfo(IZvdiData* d, Info* info) {
        Core* c = d->Core();
        LONG iid = ValueOf(c, 200);
        info->code = PaperCodeOfItem(c, iid);
        if (iid < 0 || !IsVisibleItem(c, 200, DWORD(iid))) return kFailure;
        LONG I = 0, F = 0;
        c->GetItemAttributeInt(200, DWORD(iid), u"c", &info->c);
        c->GetItemAttributeInt(200, DWORD(iid), u"D", &info->D);
        c->GetItemAttributeInt(200, DWORD(iid), u"I", &I);
        c->GetItemAttributeInt(200, DWORD(iid), u"F", &F);
        info->I = DotsToTenths(I);
        info->F = DotsToTenths(F);
        const WORD* m = PaperMargins(d->LogPrinter());
        info->m0 = DotsToTenths(m[0]);
        info->m1 = DotsToTenths(m[1]);
        return kOk;
    }
    // Selects the paper with the given code and brings the output side into line. Width and height
    // matter only when the code leads to item 256, the user-defined size; for other papers they
    // are ignored.
    static int Apply(IZvdiData* d, LONG width, LONG height, LONG code) {
        Core* c = d->Core();
        DWORD item = PaperItemByCode(c, code);
        if (item == 0) return kBadValue;
        if (item == 256) {
            Limits l = PaperLimits(c);
            if (width < l.minW || width > l.maxW || height < l.minH || height > l.maxH) return kBadValue;
            LONG w = TenthsToDots(width), h = TenthsToDots(height);
            // The size is limited as a pair in dots, but the attributes "c" and "D" below keep the
            // width and height as requested.
            ClampCustomPaperSize(c, &w, &h);
            const WORD* m = PaperMargins(d->LogPrinter());
            // Document paper (200) and output paper (203) each have their own item 256, so both
            // get the new size before either is selected.
            for (DWORD fid : {200u, 203u}) {
                LONG probe = 0;
                // A failed read does not prove the item is absent, since it may just lack "c". The
                // id list decides, and a function without item 256 is passed over.
                if (!c->GetItemAttributeInt(fid, 256, u"c", &probe)) {
                    std::vector<DWORD> ids;
                    c->GetItemIds(fid, ids);
                    bool has = false;
                    for (DWORD i : ids) has = has || i == 256;
                    if (!has) continue;
                }
                c->SetItemAttributeInt(fid, 256, u"c", width);
                c->SetItemAttributeInt(fid, 256, u"D", height);
                // The printable size is the paper less its two opposite margins, in dots. A width
                // of 2100 is 4961 dots, and with margins of 100 on both sides 4761 remain.
                c->SetItemAttributeInt(fid, 256, u"I", w - m[0] - m[2]);
                c->SetItemAttributeInt(fid, 256, u"F", h - m[1] - m[3]);
            }
        }
        if (!Put(c, 200, LONG(item))) return kFailure;
        // With 503 at 2 there is no separate output paper, so the zoom returns to 100 and 203
        // follows the document paper.
        if (ValueOf(c, 503) == 2) {
            if (!Put(c, 306, 100) || !Put(c, 203, LONG(item))) return kFailure;
        } else if (ValueOf(c, 504) == 2) {
            // FitZoom reads the width of the current document paper, so it has to run after the
            // selection above.
            int r = FitZoom(c);
            if (r != kOk) return r;
        }
        return kOk;
    }
};

// The form with 16-bit fields: a get fills seven words, and a set reads width, height and code
// from the first three.
class CPaperSize : public CZvdiCmd, CPaperCommon {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        BYTE* s = Out(v);
        Limits l = PaperLimits(d->Core());
        std::vector<WORD> codes = PaperCodes(d->Core());
        le::put16(s, 0, l.maxW);
        le::put16(s, 2, l.maxH);
        le::put16(s, 4, l.minW);
        le::put16(s, 6, l.minH);
        le::put16(s, 8, WORD(codes.size()));
        // The array pointer follows five words at offset 10, which is not aligned for a pointer,
        // so it is read by bytes.
        if (BYTE* a = PointerAt(s, 10))
            for (size_t i = 0; i < codes.size(); ++i) le::put16(a, i * 2, codes[i]);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmPaperSize)) return kBadValue;
        Info info;
        int r = ReadInfo(d, &info);
        if (r != kOk) return r;
        BYTE* s = Out(v);
        const LONG f[] = {info.c, info.D, info.I, info.F, info.m0, info.m1, info.code};
        for (size_t i = 0; i < 7; ++i) le::put16(s, i * 2, WORD(f[i]));
        return kOk;
    }
    int Set(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmPaperSize)) return kBadValue;
        const BYTE* s = Out(v);
        return Apply(d, le::get16(s, 0), le::get16(s, 2), le::get16(s, 4));
    }
};

// The same data as CPaperSize in 32-bit fields. The caller fills in two leading numbers, 1 and the
// length of the structure, which differs for each operation.
class CPaperSizeEx : public CZvdiCmd, CPaperCommon {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        BYTE* s = Out(v);
        // 40 covers the two leading numbers, five 32-bit results up to offset 28 and the array
        // pointer at 32.
        if (le::get32(s, 0) != 1 || le::get32(s, 4) != 40) return kBadValue;
        Limits l = PaperLimits(d->Core());
        std::vector<WORD> codes = PaperCodes(d->Core());
        le::put32(s, 8, l.maxW);
        le::put32(s, 12, l.maxH);
        le::put32(s, 16, l.minW);
        le::put32(s, 20, l.minH);
        le::put32(s, 24, DWORD(codes.size()));
        if (BYTE* a = PointerAt(s, 32))
            for (size_t i = 0; i < codes.size(); ++i) le::put16(a, i * 2, codes[i]);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmPaperSize)) return kBadValue;
        BYTE* s = Out(v);
        // Eight leading bytes, six sizes of four bytes and the code make 36. The check comes
        // before anything is written.
        if (le::get32(s, 0) != 1 || le::get32(s, 4) != 36) return kBadValue;
        Info info;
        int r = ReadInfo(d, &info);
        if (r != kOk) return r;
        // Sign-extended from the 16-bit numbers.
        const LONG f[] = {info.c, info.D, info.I, info.F, info.m0, info.m1};
        for (size_t i = 0; i < 6; ++i) le::put32(s, 8 + i * 4, DWORD(LONG(int16_t(WORD(f[i])))));
        // The code is widened without a sign, unlike the six sizes.
        le::put32(s, 32, DWORD(WORD(info.code)));
        return kOk;
    }
    int Set(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmPaperSize)) return kBadValue;
        const BYTE* s = Out(v);
        if (le::get32(s, 0) != 1 || le::get32(s, 4) != 20) return kBadValue;
        // The 64-bit variables keep a size of 0x80000000 or more positive, so that the limit test
        // catches it.
        long long w = le::get32(s, 8), h = le::get32(s, 12);
        // Sizes beyond 16 bits lie outside every paper limit.
        if (w > 0xFFFF || h > 0xFFFF) return kBadValue;
        return Apply(d, LONG(w), LONG(h), le::get16(s, 16));
    }
};

// Sources have no code table: callers see the item ids of 201 themselves, cut to 16 bits.
class CPaperSource : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        std::vector<WORD> ids;
        for (DWORD iid : VisibleItems(d->Core(), 201)) ids.push_back(WORD(iid));
        return PutList(v, ids);
    }
    int Get(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmDefaultSource)) return kBadValue;
        // With no current source this stores 0xFFFF, the low half of -1.
        PutOut16(v, WORD(ValueOf(d->Core(), 201)));
        return kOk;
    }
    int Set(IZvdiData* d, BYTE* b, INT_PTR v) override {
        if (!HasField(b, DriverDevmode::kDmDefaultSource)) return kBadValue;
        WORD id = In16(v);
        // Hidden sources are refused, so exactly the ids that Range lists can be set.
        if (!IsVisibleItem(d->Core(), 201, id)) return kBadValue;
        return Set201(d, id);
    }

private:
    static int Set201(IZvdiData* d, WORD id) { return ZVDI::SetFunctionValue(d->Core(), 201, id) ? kOk : kFailure; }
};

class CColor : public CZvdiCmd {
public:
    int Range(IZvdiData*, BYTE*, INT_PTR v) override {
        PutOut16(v, 2);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        // Anything other than 2 counts as 1, including a missing value.
        PutOut16(v, ValueOf(d->Core(), 801) == 2 ? 2 : 1);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        WORD n = In16(v);
        if (n != 1 && n != 2) return kBadValue;
        return ZVDI::SetFunctionValue(d->Core(), 801, n) ? kOk : kFailure;
    }
};

class CMedia : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override { return MediaRange(d->Core(), u"P", kMediaCodes, v); }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        LONG a = 0;
        WORD code = 0;
        // A medium without a table entry is an error here, whereas CMType answers a default.
        if (!CurrentAttr(d->Core(), 202, u"P", &a) || !CodeOf(kMediaCodes, a, &code)) return kBadValue;
        PutOut16(v, code);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        return MediaSet(d->Core(), u"P", u"Q", kMediaCodes, In16(v));
    }
};

class CMType : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override { return MediaRange(d->Core(), u"Q", kMediaTypeCodes, v); }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        LONG a = 0;
        WORD code = 2;
        // A type that cannot be read or translated is reported as 2 instead of failing.
        if (!CurrentAttr(d->Core(), 202, u"Q", &a) || !CodeOf(kMediaTypeCodes, a, &code)) code = 2;
        PutOut16(v, code);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        return MediaSet(d->Core(), u"Q", u"P", kMediaTypeCodes, In16(v));
    }
};

// Several pages on one sheet. The structure holds a kind, a value and a flag; kinds 2 and 4 are
// the numbers that BuildOverlayRequest writes as pages per sheet. The value names the arrangement:
// 1 to 4 for the layouts under function 500, or -1 and -2 for those under 507, which need the
// duplex capability.
class CThumbNail : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        std::vector<WORD> e = {1, 2, 3, 4};
        if (CapabilityFlags(d->LogPrinter()) & kCapDuplex) {
            e.push_back(WORD(-1));
            e.push_back(WORD(-2));
        }
        return PutList(v, e);
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        BYTE* s = Out(v);
        WORD kind = 0, flag = 0;
        int16_t value = 0;
        // Function 507 is looked at first, so it wins if 500 is on as well; the flag then stays 0.
        if (ValueOf(c, 507) == 1) {
            LONG n = NumberOr0(c, 810);
            kind = 2;
            // Function 810 holds two numbers for each value, one per orientation, and both fold
            // into one: 0 and 2 are -1, 1 and 3 are -2.
            value = (n == 0 || n == 2) ? -1 : (n == 1 || n == 3) ? -2 : 0;
        } else if (ValueOf(c, 500) == 1) {
            LONG k = ValueOf(c, 806);
            if (k == 1) {
                kind = 2;
                LONG n = ValueOf(c, 820);
                // This reverses the layout table in Set, where 1, 2 and 3 become 4, 6 and 5.
                value = n == 4 ? 1 : n == 5 ? 3 : n == 6 ? 2 : 0;
            } else if (k == 3) {
                kind = 4;
                LONG n = ValueOf(c, 807);
                // This reverses the table q in Set: value 3 is stored as 1 and read back as 3.
                value = n == 0 ? 1 : n == 1 ? 3 : n == 2 ? 2 : n == 3 ? 4 : 0;
            }
            flag = ValueOf(c, 506) == 1 ? 1 : 0;
        }
        le::put16(s, 0, kind);
        le::put16(s, 2, WORD(value));
        le::put16(s, 4, flag);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        const BYTE* s = Out(v);
        WORD kind = le::get16(s, 0);
        int16_t value = le::geti16(s, 2);
        WORD flag = le::get16(s, 4);
        bool valueOk = (value >= 1 && value <= 4) || value == -1 || value == -2;
        if ((kind != 0 && kind != 2 && kind != 4) || !valueOk) return kBadValue;
        bool ok = true;
        if (kind == 0) {
            // The chain stops at the first function that cannot be set. Those before it stay
            // changed in the core, but ZvdiSetData returns without touching the block.
            ok = Put(c, 500, 2) && Put(c, 806, 1) && Put(c, 598, 2) && Put(c, 820, 4);
        } else if (kind == 2 && value < 0) {
            if (!(CapabilityFlags(d->LogPrinter()) & kCapDuplex)) return kNotAvailable;
            ok = Put(c, 500, 2) && Put(c, 501, 1) && Put(c, 507, 1) && Put(c, 598, 2);
            // The orientation decides which of the two numbers for a value is right: -2 gives 1
            // when 800 is 1 and 3 otherwise.
            bool portrait = ValueOf(c, 800) == 1;
            if (ok) ok = Put(c, 810, value == -2 ? (portrait ? 1 : 3) : (portrait ? 0 : 2));
        } else if (kind == 2) {
            // The two tables below end at index 3, and two pages have no fourth arrangement.
            if (value == 4) return kBadValue;
            // Index 0 is a filler, since the value is at least 1 here. Value 2 turns 800 to 2;
            // values 1 and 3 set it to 1.
            static const LONG orient[] = {0, 1, 2, 1}, layout[] = {0, 4, 6, 5};
            ok = Put(c, 800, orient[value]) && Put(c, 500, 1) && Put(c, 806, 1) && Put(c, 598, 1) &&
                 Put(c, 820, layout[value]);
        } else {
            if (value < 1) return kBadValue;
            static const LONG q[] = {0, 0, 2, 1, 3};
            ok = Put(c, 500, 1) && Put(c, 806, 3) && Put(c, 598, 2) && Put(c, 807, q[value]);
        }
        // The flag is applied for every kind, after the layout; any number but 1 switches 506 to
        // 2.
        if (ok) ok = Put(c, 506, flag == 1 ? 1 : 2);
        return ok ? kOk : kFailure;
    }
};

// Zoom and output paper in one structure: zoom at 0, paper code at 6, mode at 8 and an option at
// 10. Mode 0 has no separate output paper, mode 1 uses a given zoom, and mode 3 computes the zoom
// from the two papers.
class CZoom : public CZvdiCmd {
public:
    int Range(IZvdiData*, BYTE*, INT_PTR v) override {
        // The bounds 200 and 50 match the check in Set and the limits in FitZoom; they must change
        // together.
        le::put16(Out(v), 2, 200);
        le::put16(Out(v), 4, 50);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        BYTE* s = Out(v);
        DWORD paperFn = 200;
        // Starting from the caller's own word means that modes 0 and 1 hand the option back
        // unchanged.
        WORD mode = 0, field10 = le::get16(s, 10);
        if (ValueOf(c, 503) == 1) {
            // With an output paper in use the reported code is that of 203; otherwise it is the
            // document paper's.
            paperFn = 203;
            if (ValueOf(c, 504) == 1) {
                mode = 1;
            } else {
                mode = 3;
                field10 = ValueOf(c, 803) == 1 ? 1 : 3;
            }
        }
        le::put16(s, 0, WORD(NumberOr0(c, 306)));
        le::put16(s, 6, WORD(PaperCodeOfItem(c, ValueOf(c, paperFn))));
        le::put16(s, 8, mode);
        le::put16(s, 10, field10);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        const BYTE* s = Out(v);
        WORD zoom = le::get16(s, 0), code = le::get16(s, 6), mode = le::get16(s, 8), f10 = le::get16(s, 10);
        switch (mode) {
        // Switching off also resets the zoom and makes the output paper equal the document paper,
        // so no earlier choice lingers.
        case 0: return Put(c, 503, 2) && Put(c, 306, 100) && Put(c, 203, ValueOf(c, 200)) ? kOk : kFailure;
        case 1:
            if (zoom < 50 || zoom > 200) return kBadValue;
            return Put(c, 503, 1) && Put(c, 203, LONG(PaperItemByCode(c, code))) && Put(c, 504, 1) &&
                           Put(c, 306, zoom)
                       ? kOk
                       : kFailure;
        case 3: {
            if (f10 != 1 && f10 != 3) return kBadValue;
            if (!Put(c, 503, 1) || !Put(c, 203, LONG(PaperItemByCode(c, code))) || !Put(c, 504, 2))
                return kFailure;
            // The output paper has to be selected by now, because FitZoom reads its width from the
            // core.
            int r = FitZoom(c);
            if (r != kOk) return r;
            return Put(c, 803, f10 == 1 ? 1 : 0) ? kOk : kFailure;
        }
        default: return kBadValue;
        }
    }
};

// Get and Set are defined further down, after COverlaySession, which both of them use.
class COverlay : public CZvdiCmd {
public:
    int Range(IZvdiData*, BYTE*, INT_PTR v) override {
        PutOut16(v, 7);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE* b, INT_PTR v) override;
    int Set(IZvdiData* d, BYTE* b, INT_PTR v) override;
};

// Available while 801 is 1, that is, not in colour. The capability bits choose between two forms:
// one with a kind and two numbers kept in functions 815, 406 and 407, and one with a range of -25
// to 25.
class CHalftone : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        if (ValueOf(c, 801) != 1) return kNotAvailable;
        BYTE* s = Out(v);
        // Clears the full 30 bytes of the answer, so limits that are not filled in below read as
        // 0.
        std::memset(s, 0, 30);
        DWORD caps = CapabilityFlags(d->LogPrinter());
        if (caps & kCapNoOverlay) {
            if (caps & kCapHalftone2) {
                le::put16(s, 6, 25);
                le::put16(s, 8, WORD(-25));
                le::put16(s, 10, 25);
                le::put16(s, 12, WORD(-25));
            }
            return kOk;
        }
        // The upper bound is 2 if the core says 2; any other answer, a missing one included, gives
        // 4. Set applies the same rule.
        WORD most = CurrentAttrOr0(c, 406, u"ak") == 2 ? 2 : 4;
        const WORD f[] = {most, 1, 5, 1};
        for (size_t i = 0; i < 4; ++i) {
            le::put16(s, 6 + i * 2, f[i]);
            // The same four limits appear twice, at 6 to 13 and at 22 to 29, which is the end of
            // the cleared area.
            le::put16(s, 22 + i * 2, f[i]);
        }
        return kOk;
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        if (ValueOf(c, 801) != 1) return kNotAvailable;
        BYTE* s = Out(v);
        DWORD caps = CapabilityFlags(d->LogPrinter());
        if (caps & kCapNoOverlay) {
            // Without kCapHalftone2 the call succeeds and leaves the caller's structure as it was.
            if (caps & kCapHalftone2) le::put16(s, 0, 2);
            return kOk;
        }
        WORD kind;
        // Kinds 2 and 3 are crossed against the core's numbers: 815 at 2 is kind 3, and 3 is kind
        // 2. Set uses the reverse.
        switch (ValueOf(c, 815)) {
        case 1: kind = 0; break;
        case 2: kind = 3; break;
        case 3: kind = 2; break;
        default: return kBadValue;
        }
        le::put16(s, 0, kind);
        le::put16(s, 2, WORD(ValueOf(c, 406)));
        le::put16(s, 4, WORD(NumberOr0(c, 407)));
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        if (ValueOf(c, 801) != 1) return kNotAvailable;
        const BYTE* s = Out(v);
        WORD kind = le::get16(s, 0);
        int16_t first = le::geti16(s, 2), second = le::geti16(s, 4);
        DWORD caps = CapabilityFlags(d->LogPrinter());
        if (caps & kCapNoOverlay) {
            if (!(caps & kCapHalftone2)) return kOk;
            if (kind != 2 || first < -25 || first > 25 || second < -25 || second > 25) return kBadValue;
            // The second form has no settings of its own in the model.
            return kOk;
        }
        if (kind == 1) return kBadValue;
        if (kind != 0) {
            int most = CurrentAttrOr0(c, 406, u"ak") == 2 ? 2 : 4;
            if (first < 1 || first > most || second < 1 || second > 5) return kBadValue;
        }
        LONG mode;
        switch (kind) {
        case 0: mode = 1; break;
        case 2: mode = 3; break;
        case 3: mode = 2; break;
        default: return kBadValue;
        }
        return Put(c, 815, mode) && Put(c, 406, first) && Put(c, 407, second) ? kOk : kFailure;
    }
};

class CFontSubs : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        // Whether substitution is offered depends on function 909, while the setting itself is
        // kept in 817.
        PutOut16(v, Has(d->Core(), 909) ? 1 : 0);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        // Here 2 is the active state, the opposite of the COnOff items, where 1 is.
        PutOut16(v, ValueOf(d->Core(), 817) == 2 ? 1 : 0);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        WORD n = In16(v);
        if (n > 1) return kBadValue;
        return ZVDI::SetFunctionValue(d->Core(), 817, n == 1 ? 2 : 1) ? kOk : kFailure;
    }
};

class CDuplex : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        BYTE* s = Out(v);
        bool duplex = (CapabilityFlags(d->LogPrinter()) & kCapDuplex) != 0;
        le::put16(s, 0, duplex ? 1 : 0);
        // Both margins share the maximum of 301, and Set checks both against it.
        WORD most = duplex ? WORD(CurrentAttrOr0(d->Core(), 301, u"ak")) : 0;
        le::put16(s, 4, most);
        le::put16(s, 6, most);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        BYTE* s = Out(v);
        if (ValueOf(c, 534) == 1 && ValueOf(c, 501) == 1) {
            LONG bind = ValueOf(c, 802);
            le::put16(s, 0, ValueOf(c, 808) == 2 ? 2 : 1);
            // A binding other than 1 or 2 is reported as 0.
            le::put16(s, 2, bind == 1 || bind == 2 ? WORD(bind) : 0);
            le::put16(s, 4, WORD(NumberOr0(c, 301)));
            le::put16(s, 6, WORD(NumberOr0(c, 302)));
        } else {
            // While duplex is off the binding word at offset 2 is not written.
            le::put16(s, 0, 0);
            le::put16(s, 4, 0);
            le::put16(s, 6, 0);
        }
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        const BYTE* s = Out(v);
        WORD kind = le::get16(s, 0), bind = le::get16(s, 2), m1 = le::get16(s, 4), m2 = le::get16(s, 6);
        // Without the duplex unit (534 not 1) there is no duplex to set; get
        // reads the settings only while the unit is there.
        if (ValueOf(c, 534) != 1 || kind > 2 || bind > 2) return kBadValue;
        LONG most = 0;
        // Margins must be whole multiples of 10: 120 passes and 125 is refused. If the maximum
        // cannot be read, nothing is accepted.
        if (!CurrentAttr(c, 301, u"ak", &most) || m1 > most || m2 > most || m1 % 10 || m2 % 10) return kBadValue;
        bool ok;
        // Switching off also resets binding, kind and both margins, so old values do not come back
        // when duplex is next selected in the core.
        if (kind == 0)
            ok = Put(c, 501, 2) && Put(c, 802, 0) && Put(c, 808, 1) && Put(c, 301, 0) && Put(c, 302, 0);
        else
            ok = Put(c, 501, 1) && Put(c, 802, bind) && Put(c, 808, kind) && Put(c, 301, m1) && Put(c, 302, m2);
        return ok ? kOk : kFailure;
    }
};

class CResolution : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        std::vector<WORD> e;
        for (DWORD iid : VisibleItems(d->Core(), 400)) {
            LONG h = 0;
            if (d->Core()->GetItemAttributeInt(400, iid, u"H", &h)) e.push_back(WORD(h));
        }
        return PutList(v, e);
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        LONG h = 0;
        if (!CurrentAttr(d->Core(), 400, u"H", &h)) return kFailure;
        PutOut16(v, WORD(h));
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        std::vector<DWORD> ids;
        c->GetItemIds(400, ids);
        for (DWORD iid : ids) {
            LONG h = 0;
            // The caller names a resolution by its "H" value, not by item id; the first item that
            // has it is selected.
            if (c->GetItemAttributeInt(400, iid, u"H", &h) && h == In16(v))
                return ZVDI::SetFunctionValue(c, 400, LONG(iid)) ? kOk : kFailure;
        }
        return kBadValue;
    }
};

// A two-state item: get answers 1 when the function is 1; set 1 selects 1
// and 0 selects 2.
template <DWORD Fid, bool NeedsFunction>
class COnOff : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        // An item that depends on an optional function reports 0 when the core lacks it; the
        // others always report 1.
        PutOut16(v, NeedsFunction ? (Has(d->Core(), Fid) ? 1 : 0) : 1);
        return kOk;
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        if (NeedsFunction && !Has(d->Core(), Fid)) return kBadValue;
        PutOut16(v, ValueOf(d->Core(), Fid) == 1 ? 1 : 0);
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        WORD n = In16(v);
        if (n > 1) return kBadValue;
        // Only switching on needs the function to exist; a request to switch off is passed to the
        // core in either case.
        if (n == 1 && NeedsFunction && !Has(d->Core(), Fid)) return kBadValue;
        return ZVDI::SetFunctionValue(d->Core(), Fid, n == 1 ? 1 : 2) ? kOk : kFailure;
    }
};
using CUpsideDown = COnOff<505, false>;
using CBackward = COnOff<537, true>;
using CCollate = COnOff<502, false>;

class COffset : public CZvdiCmd {
public:
    int Range(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        BYTE* s = Out(v);
        // Maxima come first, then the minima from "s", then one step, which is taken from 415 and
        // stands for both offsets.
        le::put16(s, 0, WORD(CurrentAttrOr0(c, 415, u"ak")));
        le::put16(s, 2, WORD(CurrentAttrOr0(c, 416, u"ak")));
        le::put16(s, 4, WORD(CurrentAttrOr0(c, 415, u"s")));
        le::put16(s, 6, WORD(CurrentAttrOr0(c, 416, u"s")));
        le::put16(s, 8, WORD(CurrentAttrOr0(c, 415, u"X")));
        return kOk;
    }
    int Get(IZvdiData* d, BYTE*, INT_PTR v) override {
        le::put16(Out(v), 0, WORD(NumberOr0(d->Core(), 415)));
        le::put16(Out(v), 2, WORD(NumberOr0(d->Core(), 416)));
        return kOk;
    }
    int Set(IZvdiData* d, BYTE*, INT_PTR v) override {
        Core* c = d->Core();
        const BYTE* s = Out(v);
        // Offsets may be negative, so the words are read as signed numbers.
        const LONG want[2] = {le::geti16(s, 0), le::geti16(s, 2)};
        const DWORD fids[2] = {415, 416};
        // Both offsets are checked before either is stored, so a bad second one leaves the first
        // unchanged. With a step of 5, -30 passes and 32 is refused.
        for (int i = 0; i < 2; ++i) {
            LONG lo = 0, hi = 0, step = 0;
            if (!CurrentAttr(c, fids[i], u"s", &lo) || !CurrentAttr(c, fids[i], u"ak", &hi)) return kBadValue;
            if (!CurrentAttr(c, fids[i], u"X", &step)) step = 0;
            // A step of 0 (or none) sets no step rule: only the range holds.
            if (want[i] < lo || want[i] > hi || (step != 0 && want[i] % step != 0)) return kBadValue;
        }
        return Put(c, 415, want[0]) && Put(c, 416, want[1]) ? kOk : kFailure;
    }
};

// The id is known but has no setting behind it, so it answers kNotAvailable, where an unknown id
// gets kNotOffered.
class CFaceupDown : public CZvdiCmd {
public:
    int Range(IZvdiData*, BYTE*, INT_PTR) override { return kNotAvailable; }
    int Get(IZvdiData*, BYTE*, INT_PTR) override { return kNotAvailable; }
    int Set(IZvdiData*, BYTE*, INT_PTR) override { return kNotAvailable; }
};

// --- The wrapper and the dispatch --------------------------------------------

template <class T>
class CZvdi : public CErrorTrap, public IZvdi, public IZvdiData {
public:
    explicit CZvdi(const ZvdiContext& c) : c_(c) {}
    int Range(BYTE* block, INT_PTR value) override { return Run(&CZvdiCmd::Range, block, value); }
    int Get(BYTE* block, INT_PTR value) override { return Run(&CZvdiCmd::Get, block, value); }
    int Set(BYTE* block, INT_PTR value) override { return Run(&CZvdiCmd::Set, block, value); }

    UICore::IUICore* Core() override { return c_.core; }
    UICore::IUICore* HolderCore() override { return c_.holderCore; }
    UIProc::CLogPrinter* LogPrinter() override { return c_.logPrinter; }
    void* Extra() override { return c_.extra; }
    const PRINTER_INFO_2W* PrinterInfo() override { return c_.printerInfo; }
    const DRIVER_INFO_2W* DriverInfo() override { return c_.driverInfo; }

private:
    // Makes a fresh item for each call, so items keep no state between calls, and invokes the
    // chosen operation through a pointer to a virtual method. The wrapper passes itself as the
    // item's source of context.
    int Run(int (CZvdiCmd::*op)(IZvdiData*, BYTE*, INT_PTR), BYTE* block, INT_PTR value) {
        std::unique_ptr<T> item(new (std::nothrow) T());
        if (!item) return kFailure;
        return (item.get()->*op)(this, block, value);
    }
    // A copy of the context structure; the objects its pointers name stay the caller's and are not
    // freed here.
    ZvdiContext c_;
};

enum class Op { Range, Get, Set };

template <class T>
int RunItem(const ZvdiContext& c, Op op, BYTE* block, INT_PTR value) {
    std::unique_ptr<CZvdi<T>> w(new (std::nothrow) CZvdi<T>(c));
    if (!w) return kFailure;
    IZvdi* i = w.get();
    switch (op) {
    case Op::Range: return i->Range(block, value);
    case Op::Get: return i->Get(block, value);
    default: return i->Set(block, value);
    }
}

int Dispatch(const ZvdiContext& context, Op op, BYTE* block, DWORD id, INT_PTR value) {
    // Refusing a null core here lets the items use Core() without testing it.
    if (context.core == nullptr) return kFailure;
    ZvdiContext c = context;
    // The extra pointer is meant for item 140, so all other items see null.
    if (id != 140) c.extra = nullptr;
    // The items build vectors and strings, which can throw when memory runs out; that becomes
    // kFailure instead of leaving through the caller.
    try {
        switch (id) {
        case 10: return RunItem<CCopies>(c, op, block, value);
        case 20: return op == Op::Range ? kNotOffered : RunItem<COrient>(c, op, block, value);
        case 30: return RunItem<CPaperSize>(c, op, block, value);
        case 40: return RunItem<CPaperSource>(c, op, block, value);
        case 50: return RunItem<CColor>(c, op, block, value);
        case 60: return RunItem<CMedia>(c, op, block, value);
        case 90: return RunItem<CThumbNail>(c, op, block, value);
        case 120: return RunItem<CZoom>(c, op, block, value);
        case 130: return RunItem<COverlay>(c, op, block, value);
        case 140: return RunItem<CHalftone>(c, op, block, value);
        case 150: return RunItem<CFontSubs>(c, op, block, value);
        case 160: return RunItem<CDuplex>(c, op, block, value);
        case 170: return RunItem<CResolution>(c, op, block, value);
        case 180: return RunItem<CUpsideDown>(c, op, block, value);
        case 190: return RunItem<COffset>(c, op, block, value);
        case 202: return RunItem<CPaperSizeEx>(c, op, block, value);
        case 210: return RunItem<CBackward>(c, op, block, value);
        case 220: return RunItem<CCollate>(c, op, block, value);
        case 230: return RunItem<CFaceupDown>(c, op, block, value);
        case 280: return RunItem<CMType>(c, op, block, value);
        default: return kNotOffered;
        }
    } catch (const std::bad_alloc&) {
        return kFailure;
    }
}

}  // namespace

int ZvdiGetRange(const ZvdiContext& context, BYTE* block, DWORD id, INT_PTR value) {
    return Dispatch(context, Op::Range, block, id, value);
}

int ZvdiGetData(const ZvdiContext& context, BYTE* block, DWORD id, INT_PTR value) {
    return Dispatch(context, Op::Get, block, id, value);
}

// Carries a successful change of the core back into the caller's block. The block is written last,
// after the image is complete, so any failure leaves it as it was, although the core may already
// have changed.
int ZvdiSetData(const ZvdiContext& context, CConvPageDev* converter, BYTE* block, DWORD id, INT_PTR value) {
    int r = Dispatch(context, Op::Set, block, id, value);
    if (r != kOk) return r;
    BYTE* std = BlockStdPart(block);
    BYTE* priv = BlockPrivPart(block);
    if (converter == nullptr || std == nullptr || priv == nullptr) return kFailure;
    std::unique_ptr<BYTE[]> image(new (std::nothrow) BYTE[DriverDevmode::kSize]());
    if (!image) return kFailure;
    if (!converter->GetDEVMODE(image.get(), context.core, 0)) return kFailure;
    DWORD flags = le::get32(image.get(), DriverDevmode::kJobFlags);
    // 0x180 joins the function-list and not-initialised bits, which no DEVMODE handed out carries.
    le::put32(image.get(), DriverDevmode::kJobFlags, flags & ~0x180u);
    std::memcpy(std, image.get(), kStdPartSize);
    // The image is one piece while the block keeps its parts apart, so it is split at
    // kStdPartSize, the reverse of BuildWorkingDevmode.
    std::memcpy(priv, image.get() + kStdPartSize, kPrivPartSize);
    return kOk;
}

// --- Overlay ---------------------------------------------------------------

namespace {

// A paper block of the overlay request: "c", "D", "I" and "F" in 0.1 mm and
// the item id.  False when the current item of the function is not visible.
bool PutPaperBlock(Core* c, DWORD fid, BYTE* at) {
    LONG iid = ValueOf(c, fid);
    if (iid < 0 || !IsVisibleItem(c, fid, DWORD(iid))) return false;
    LONG w = 0, h = 0, i = 0, f = 0;
    c->GetItemAttributeInt(fid, DWORD(iid), u"c", &w);
    c->GetItemAttributeInt(fid, DWORD(iid), u"D", &h);
    c->GetItemAttributeInt(fid, DWORD(iid), u"I", &i);
    c->GetItemAttributeInt(fid, DWORD(iid), u"F", &f);
    le::put16(at, kPaperWidth, WORD(w));
    le::put16(at, kPaperLength, WORD(h));
    // "c" and "D" are already in 0.1 mm, but "I" and "F" are held in dots and need converting.
    le::put16(at, 4, WORD(DotsToTenths(i)));
    le::put16(at, 6, WORD(DotsToTenths(f)));
    le::put16(at, kPaperId, WORD(iid));
    return true;
}

}  // namespace

// Describes the current page setup for the form library. The buffer is cleared first, so fields
// not set below are 0, and r must hold kOverlayRequestBytes. Gives 0 when either current paper is
// not visible, leaving the request partly filled.
int BuildOverlayRequest(Core* c, BYTE* r) {
    if (c == nullptr || r == nullptr) return 0;
    std::memset(r, 0, kOverlayRequestBytes);
    le::put16(r, kOverlayOrientation, ValueOf(c, 800) == 1 ? 1 : 2);
    if (!PutPaperBlock(c, 200, r + kOverlayDocumentPaper) || !PutPaperBlock(c, 203, r + kOverlayOutputPaper)) return 0;
    // Stays 0 for one page per sheet. Under 500 it is 2 or 4 depending on 806, and 507 means 2.
    WORD layout = 0;
    if (ValueOf(c, 500) == 1)
        layout = ValueOf(c, 806) == 1 ? 2 : 4;
    else if (ValueOf(c, 507) == 1)
        layout = 2;
    le::put16(r, kOverlayPagesPerSheet, layout);
    le::put16(r, kOverlayZoom, WORD(NumberOr0(c, 306)));
    // The same 600 dpi that DotsToTenths assumes for the core's dots.
    le::put16(r, kOverlayResolution, 600);
    le::put16(r, kOverlayFixedTwo, 2);
    // With 220 at 0 the colour mode is 3 whether or not the job is in colour.
    bool formZero = ValueOf(c, 220) == 0;
    if (ValueOf(c, 801) == 2) {
        le::put16(r, kOverlayColour, 1);
        le::put16(r, kOverlayColourWord, 0x4001);
        le::put16(r, kOverlayColourMode, formZero ? 3 : 2);
    } else {
        le::put16(r, kOverlayColour, 2);
        le::put16(r, kOverlayColourWord, 3);
        le::put16(r, kOverlayColourMode, formZero ? 3 : 0);
    }
    return 1;
}

namespace {

// One overlay call: the printer of the block opened, the library loaded from
// the driver's module folder, the request built.  The printer is closed on
// every path.
class COverlaySession {
public:
    ~COverlaySession() {
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    int Open(IZvdiData* d, BYTE* block) {
        const char* name = BlockPrinterName(block);
        if (name == nullptr) return kFailure;
        // OpenPrinterA takes a name it may modify, so it gets a copy rather than the caller's
        // block.
        std::string printerName(name);
        PRINTER_DEFAULTSA defaults{};
        defaults.DesiredAccess = PRINTER_ACCESS_USE;
        if (OpenPrinterA(printerName.data(), &printer_, &defaults) != TRUE) {
            // Makes sure the destructor does not close a handle that was never opened.
            printer_ = nullptr;
            return kFailure;
        }
        const DRIVER_INFO_2W* di = d->DriverInfo();
        const PRINTER_INFO_2W* pi = d->PrinterInfo();
        // The driver's data file leads to the library in both branches below, so there is no going
        // on without it.
        if (di == nullptr || di->pDataFile == nullptr) return kFailure;
        CFilePagePath paths;
        if (pi != nullptr && pi->pPrinterName != nullptr)
            paths.BindPrinter(pi->pPrinterName, di->pDataFile);
        else
            paths.SetIniFile(di->pDataFile);
        // Loaded as code: only a bare file name, in the driver's folder.
        if (!library.LoadFromIni(paths)) return kFailure;
        if (!BuildOverlayRequest(d->Core(), request)) return kFailure;
        return kOk;
    }
    // Destroyed after the destructor's body, so the printer is closed before the library object
    // goes.
    UIProc::CFormDll library;
    BYTE request[88] = {};

private:
    HANDLE printer_ = nullptr;
};

// The two colour words that BuildOverlayRequest chooses between; the library calls receive both.
constexpr WORD kFormWord1 = 3, kFormWord2 = 0x4001;

}  // namespace

int COverlay::Get(IZvdiData* d, BYTE* b, INT_PTR v) {
    Core* c = d->Core();
    BYTE* s = Out(v);
    const LONG form = ValueOf(c, 230);
    // An overlay is in force only if 511 is not 2, 822 is 1 and 230 names a form other than 0 and
    // -1. Otherwise only the kind word is written, as 0, and neither printer nor library is
    // needed.
    if (!(ValueOf(c, 511) != 2 && ValueOf(c, 822) == 1 && form != 0 && form != -1)) {
        le::put16(s, 0, 0);
        return kOk;
    }
    COverlaySession session;
    if (session.Open(d, b) != kOk) return kFailure;
    // The variables start with the caller's words, which go into the search and may come back
    // changed.
    WORD field2 = le::get16(s, 2), field4 = le::get16(s, 4);
    if (!session.library.searchForm(session.request, 2, kFormWord1, kFormWord2, form, &field2, &field4)) return kFailure;
    // A form number of 0 or more is kind 4. For a negative one the second field decides: -1 means
    // kind 1, anything else kind 2.
    WORD kind = form >= 0 ? 4 : (int16_t(field2) == -1 ? 1 : 2);
    le::put16(s, 0, kind);
    le::put16(s, 2, field2);
    le::put16(s, 4, field4);
    return kOk;
}

int COverlay::Set(IZvdiData* d, BYTE* b, INT_PTR v) {
    Core* c = d->Core();
    const BYTE* s = Out(v);
    const WORD kind = le::get16(s, 0);
    // Switching off needs no library, so it is finished before a session is opened.
    if (kind == 0) {
        if (!Put(c, 511, 2)) return kFailure;
        return c->SelectItemById(822, 0, 0, 0, 0) ? kOk : kFailure;
    }
    COverlaySession session;
    if (session.Open(d, b) != kOk) return kFailure;
    WORD field4 = le::get16(s, 4);
    // Widened with its sign, so 0xFFFF is passed on as -1.
    const LONG field2 = int16_t(le::get16(s, 2));
    int mode = 0;
    WORD* field4At = nullptr;
    LONG number = 0;
    BOOL flag = FALSE;
    // Each kind uses one of the two fields: 1 and 4 pass the address of the third word, while 2
    // passes the second word as a number.
    switch (kind) {
    case 1: mode = 1; field4At = &field4; flag = TRUE; break;
    case 2: mode = 2; number = field2; flag = TRUE; break;
    case 4: mode = 0; field4At = &field4; flag = TRUE; break;
    default: break;
    }
    LONG form = 0;
    if (!session.library.setDevOverlay(session.request, 2, kFormWord1, kFormWord2, flag, mode, field4At, number, 1, 0, 0,
                                    &form))
        return kFailure;
    if (!Put(c, 511, 1) || !c->SelectItemById(822, 1, 0, 0, 0)) return kFailure;
    // The form number comes from the library and may not be an item of 230 yet, so it is added
    // before it is selected by that id.
    if (!c->AddNewItem(230, DWORD(form), u"", 0, 0)) return kFailure;
    return Put(c, 230, form) ? kOk : kFailure;
}

}  // namespace ZVDI
