// DRVUICustomizeFunc: settings by number over a data manager of call type 28.
#include "ui/module/uicustomize.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/root_scope.h"
#include "platform/spool/spool.h"
#include "ui/core/livehandles.h"
#include "ui/core/uicore.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

namespace {

constexpr size_t kDevmodeBytes = DriverDevmode::kSize;
// Stored as a LONG beside real item ids. It has to be tested before an entry is cast to DWORD,
// where it would turn into 0xFFFFFFFF and look like an id.
constexpr LONG kNoItem = -1;

// Maps a caller's setting number to a function of the core, and value codes to that function's
// items. For setting 1 code 0 is item 2, code 2 is item 1, and code 1 stands for nothing.
struct Setting {
    DWORD number;
    DWORD function;
    // Item id of each value code (index), kNoItem for a code without item.
    std::vector<LONG> items;
};

// Built on first use and constant afterwards, so the pointers FindSetting gives out stay valid.
// The position in each list is the code callers use: reordering entries changes the interface.
// Setting 0 has no codes and can only carry a value as a number.
const std::vector<Setting>& Settings() {
    static const std::vector<Setting> table = {
        {0, 300, {}},
        {1, 501, {2, kNoItem, 1}},
        {2, 801, {1, 2, kNoItem}},
        {3, 994, {1, 2, 3}},
        {4, 993, {1, 2, 3, 4}},
        {5, 506, {2, 1}},
        {6, 802, {0, 1, 2}},
        {7, 502, {2, 1}},
        {10000, 551, {2, 1}},
    };
    return table;
}

const Setting* FindSetting(DWORD number) {
    for (const Setting& s : Settings())
        if (s.number == number) return &s;
    return nullptr;
}

// Goes from item to code; on false *code is left untouched.
bool CodeOf(const Setting& s, DWORD itemId, DWORD* code) {
    for (size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i] != kNoItem && DWORD(s.items[i]) == itemId) {
            *code = DWORD(i);
            return true;
        }
    return false;
}

// The inverse of CodeOf. A code past the end of the list and a code without an item are refused
// alike.
bool ItemOf(const Setting& s, DWORD code, DWORD* itemId) {
    if (code >= s.items.size() || s.items[code] == kNoItem) return false;
    *itemId = DWORD(s.items[code]);
    return true;
}

// One table for the module: OpOpen adds a handle, the close operation removes it, and Live looks
// it up before anything is read through it.
CLiveHandles<CUICustomFunc>& CustomHandles() {
    static CLiveHandles<CUICustomFunc> handles;
    return handles;
}

CUICustomFunc* Live(void* handle) { return CustomHandles().Find(handle); }

// Null also for a live handle whose rebuild failed, because that leaves it without a data manager.
// Callers test for this before using the core.
UICore::IUICore* CoreOf(CUICustomFunc* h) { return h->data ? h->data->Core() : nullptr; }

// The current items (and numbers) of every function, put back after trial
// selections that the rules may have carried to other functions.  The XML
// core keeps a snapshot of its own; the cached core is read and set back
// through its interface.
class CTrialGuard {
public:
    // A core that is a CUICore takes the snapshot path and leaves the two lists empty. For another
    // core, each function's current item is recorded, plus the number for functions of kind 2; a
    // function without a current item is skipped.
    explicit CTrialGuard(UICore::IUICore* core) : core_(core), full_(dynamic_cast<UICore::CUICore*>(core)) {
        if (full_ != nullptr) {
            // The slot number is fixed, so two guards alive at once on the same core would share
            // one snapshot. Keep to one guard at a time.
            saved_ = full_->SaveSnapshot(kSlot) != 0;
            return;
        }
        std::vector<DWORD> ids;
        core_->GetFunctionIds(ids);
        for (DWORD fid : ids) {
            DWORD iid = 0;
            if (core_->GetCurrentItemId(fid, &iid)) items_.push_back({fid, iid});
            LONG x = 0;
            if (core_->GetFunctionKind(fid) == 2 && core_->GetCurrentItemXValue(fid, &x, 0)) numbers_.push_back({fid, x});
        }
        saved_ = true;
    }
    // The snapshot is deleted even if it was not saved, but restored only if it was.
    ~CTrialGuard() {
        if (full_ != nullptr) {
            if (saved_) full_->RestoreSnapshot(kSlot);
            full_->DeleteSnapshot(kSlot);
            return;
        }
        for (const auto& [fid, iid] : items_) {
            DWORD now = 0;
            // Only functions whose item has moved are selected again, which avoids needless rule
            // runs. The numbers follow after all items, so one altered by a reselection still ends
            // at its saved value.
            if (!core_->GetCurrentItemId(fid, &now) || now != iid) core_->SelectItemById(fid, iid, 0, 0, 0);
        }
        for (const auto& [fid, x] : numbers_) core_->SetCurrentItemXValue(fid, x);
    }
    // When this is false nothing can be put back, so the caller must not start its trials.
    bool Saved() const { return saved_; }

private:
    static constexpr LONG kSlot = 9999;
    UICore::IUICore* core_;
    UICore::CUICore* full_;
    bool saved_ = false;
    std::vector<std::pair<DWORD, DWORD>> items_;
    std::vector<std::pair<DWORD, LONG>> numbers_;
};

// 0 available, 1 disabled, 2 hidden, by the item's own attributes.
int ItemAvailability(UICore::IUICore* core, DWORD fid, DWORD iid) {
    // Hidden is tested first and therefore wins over disabled.
    if (!core->IsItemVisible(fid, iid, 0, 1)) return 2;
    if (!core->IsItemEnabled(fid, iid, 0, 1)) return 1;
    return 0;
}

// Item 1 simply takes the state s of function 500. Items 2 and 3 combine s, the current item c of
// 500, and the state b of item 1 or 3 of function 806. For example, item 2 with 500 disabled (s =
// 1), c = 2 and b = 0 reads kTable[1][1][0], which is 1, disabled; with c = 1 it would be 0.
int Rule994(UICore::IUICore* core, DWORD iid) {
    const int s = !core->IsFunctionVisible(500, 1) ? 2 : !core->IsFunctionEnabled(500, 1) ? 1 : 0;
    if (iid == 1) return s;
    if (iid != 2 && iid != 3) return 0;
    DWORD c = 2;
    if (!core->GetCurrentItemId(500, &c)) c = 2;
    const int b = ItemAvailability(core, 806, iid == 2 ? 1 : 3);
    // Rows (s, c) with the columns b = 0, 1, 2.
    static const int kTable[3][2][3] = {
        {{0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {1, 1, 2}},
        {{0, 2, 2}, {2, 2, 2}},
    };
    // Keeps c - 1 within the two rows of the table. A function 500 without a current item counts
    // as c = 2.
    if (c != 1 && c != 2) return 0;
    return kTable[s][c - 1][b];
}

// The current item c of function 806 decides which other item stands for v. For v = 2 and c = 3
// the answer is the state of item 1 of function 807. A pair without a row, such as v = 4 with c =
// 1, counts as available.
int Rule993(UICore::IUICore* core, DWORD v) {
    DWORD c = 1;
    if (!core->GetCurrentItemId(806, &c)) c = 1;
    struct Row {
        DWORD v, c, function, item;
    };
    static const Row kRows[] = {{1, 1, 820, 4}, {1, 3, 807, 0}, {2, 1, 820, 5}, {2, 3, 807, 1},
                                {3, 1, 820, 6}, {3, 3, 807, 2}, {4, 3, 807, 3}};
    for (const Row& r : kRows)
        if (r.v == v && r.c == c) return ItemAvailability(core, r.function, r.item);
    return 0;
}

bool HasRule(DWORD fid) { return fid == 994 || fid == 993; }
// Call only after HasRule: every function other than 994 falls through to the rule of 993.
int RuleAvailability(UICore::IUICore* core, DWORD fid, DWORD iid) {
    return fid == 994 ? Rule994(core, iid) : Rule993(core, iid);
}

// The codes (or, for a number, minimum and maximum) of a setting; 0 or a
// result code.
int ListValues(CUICustomFunc* h, DWORD number, bool availableOnly, std::vector<DWORD>* out) {
    UICore::IUICore* core = CoreOf(h);
    const Setting* setting = FindSetting(number);
    if (core == nullptr || setting == nullptr) return kCustomizeFailed;
    const DWORD fid = setting->function;
    out->clear();
    const int kind = core->GetFunctionKind(fid);
    if (kind == 2) {
        if (!core->IsFunctionVisible(fid, 0)) return kCustomizeUnsupported;
        LONG low = 0, high = 0;
        // An enabled number reports its limits from the attributes s and ak. A disabled one
        // reports its current value as both, so OpSetValue then accepts no other value.
        if (core->IsFunctionEnabled(fid, 0)) {
            core->GetCurrentItemAttributeInt(fid, u"s", &low, 0);
            core->GetCurrentItemAttributeInt(fid, u"ak", &high, 0);
        } else {
            core->GetCurrentItemXValue(fid, &low, 0);
            high = low;
        }
        out->push_back(DWORD(low));
        out->push_back(DWORD(high));
        return kCustomizeOk;
    }
    if (kind != 0) return kCustomizeUnsupported;
    std::vector<DWORD> ids;
    core->GetItemIds(fid, ids);
    if (availableOnly) {
        if (HasRule(fid)) {
            // Starts as true, so a function without any items is reported as unsupported too.
            bool allHidden = true;
            for (DWORD iid : ids) allHidden = allHidden && RuleAvailability(core, fid, iid) == 2;
            if (allHidden) return kCustomizeUnsupported;
        }
        if (!core->IsFunctionVisible(fid, 0)) return kCustomizeUnsupported;
        std::vector<DWORD> kept;
        if (core->IsFunctionEnabled(fid, 0)) {
            DWORD remembered = 0;
            const bool hadCurrent = core->GetCurrentItemId(fid, &remembered) != 0;
            // The trials select items and the rules may carry a selection to
            // other functions: all of it goes back afterwards.
            CTrialGuard guard(core);
            if (!guard.Saved()) return kCustomizeFailed;
            // Each item is selected for real, because the rules may change its state once it is
            // current. One that cannot be selected is left out, and one that is kept must pass
            // both its rule, if the function has one, and the core's own tests.
            for (DWORD iid : ids) {
                if (!core->SelectItemById(fid, iid, 0, 0, 0)) continue;
                const bool keep = !(HasRule(fid) && RuleAvailability(core, fid, iid) == 2) &&
                                  core->IsItemVisible(fid, iid, 0, 0) &&
                                  !(HasRule(fid) && RuleAvailability(core, fid, iid) == 1) &&
                                  core->IsItemEnabled(fid, iid, 0, 0);
                if (keep) kept.push_back(iid);
                // Every trial starts from the item that was current, not from the previous
                // trial's. What the rules changed in other functions goes back only when the guard
                // ends.
                if (hadCurrent) core->SelectItemById(fid, remembered, 0, 0, 0);
            }
        }
        // The guard has ended by now, so this reads the item that was current before the trials. A
        // visible but disabled function comes here directly and lists just that item.
        if (kept.empty()) {
            DWORD current = 0;
            if (core->GetCurrentItemId(fid, &current)) kept.push_back(current);
        }
        ids = kept;
    }
    // Codes come in the order of the core's items, not ascending: if setting 1 has its items
    // listed as 1, 2, the result is 2, 0. Items without a code are dropped.
    for (DWORD iid : ids) {
        DWORD code = 0;
        if (CodeOf(*setting, iid, &code)) out->push_back(code);
    }
    return kCustomizeOk;
}

// The output convention: a null size pointer fails, a null buffer gets the
// size asked for, a small one is refused with the size left as it was.
int CheckOutput(void* output, DWORD* outputSize, DWORD needed) {
    if (outputSize == nullptr) return kCustomizeFailed;
    if (output == nullptr) {
        *outputSize = needed;
        return kCustomizeBufferSize;
    }
    if (*outputSize < needed) return kCustomizeBufferSize;
    return kCustomizeOk;
}

int OpList(CUICustomFunc* h, DWORD number, bool availableOnly, void* output, DWORD* outputSize) {
    // Tested ahead of ListValues so that a call that must fail does not run the trial selections.
    if (outputSize == nullptr) return kCustomizeFailed;
    std::vector<DWORD> values;
    if (const int r = ListValues(h, number, availableOnly, &values)) return r;
    // The size is in bytes: three codes need 12.
    const DWORD needed = DWORD(values.size() * sizeof(DWORD));
    if (const int r = CheckOutput(output, outputSize, needed)) return r;
    // An empty list still succeeds, with size 0; its data pointer may be null and is not handed to
    // memcpy.
    if (needed != 0) std::memcpy(output, values.data(), needed);
    *outputSize = needed;
    return kCustomizeOk;
}

std::unique_ptr<UIProc::CDataMgr> MakeData(HANDLE printer, const DEVMODEW* devmode) {
    std::unique_ptr<UIProc::CDataMgr> data(new (std::nothrow) UIProc::CDataMgr());
    if (!data || !data->Initialize(printer, devmode, 28, 1)) return nullptr;
    return data;
}

// Clears just the bits of the mask in the little-endian field and keeps the other flags.
void ClearJobFlags(BYTE* devmode) {
    const uint32_t flags = zv::le::get32(devmode, DriverDevmode::kJobFlags);
    zv::le::put32(devmode, DriverDevmode::kJobFlags, flags & ~DriverDevmode::kHandedOutClearedJobFlags);
}

int OpOpen(DWORD mode, INT_PTR pointer, int length, void* output, DWORD* outputSize, const DEVMODEW* devmode) {
    // Every argument is checked before anything is made.
    if (pointer == 0 || outputSize == nullptr || output == nullptr || *outputSize < sizeof(void*))
        return kCustomizeFailed;
    // The length counts bytes of 16-bit characters, hence the refusal of odd values. The mode
    // picks the starting DEVMODE: 0 the driver's defaults, 1 the one stored with the printer, 2
    // the caller's.
    if (length < 0 || length % 2 != 0 || length > kCustomizeNameBytes || mode > 2) return kCustomizeFailed;
    if (mode == 2 && devmode == nullptr) return kCustomizeFailed;
    // One element more than the text keeps the name terminated, as the caller's bytes need not be:
    // 520 bytes make 261 elements.
    std::vector<WCHAR> name(size_t(length) / 2 + 1, 0);
    if (length > 0) std::memcpy(name.data(), reinterpret_cast<const void*>(pointer), size_t(length));

    // Until the release below this owns the handle, so each early return also closes the printer
    // through the destructor.
    std::unique_ptr<CUICustomFunc> h(new (std::nothrow) CUICustomFunc());
    if (!h) return kCustomizeFailed;
    if (!OpenPrinterW(name.data(), &h->printer, nullptr) || h->printer == nullptr) {
        h->printer = nullptr;
        return kCustomizeFailed;
    }
    if (mode == 0) {
        // Takes two managers: the first, made without a DEVMODE, only writes out the defaults; the
        // handle's own is then built from that buffer once its job flags are cleared.
        std::unique_ptr<UIProc::CDataMgr> defaults = MakeData(h->printer, nullptr);
        std::vector<BYTE> made(kDevmodeBytes, 0);
        if (!defaults || !defaults->DevmodeConverter().GetDEVMODE(made.data(), defaults->Core(), 1))
            return kCustomizeFailed;
        ClearJobFlags(made.data());
        h->data = MakeData(h->printer, reinterpret_cast<const DEVMODEW*>(made.data()));
    } else if (mode == 1) {
        DWORD needed = 0;
        // The call without a buffer is expected to fail and serves to obtain the size.
        GetPrinterW(h->printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> info(needed != 0 ? needed : 1, 0);
        if (needed == 0 || !GetPrinterW(h->printer, 2, info.data(), needed, &needed)) return kCustomizeFailed;
        // pDevMode points into info, so the data manager has to be made while that buffer exists.
        const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        h->data = MakeData(h->printer, pi->pDevMode);
    } else {
        h->data = MakeData(h->printer, devmode);
    }
    if (!h->data) return kCustomizeFailed;
    if (UICore::IUICore* core = CoreOf(h.get())) core->SelectItemById(580, 1, 0, 0, 0);
    // Added while h still owns the object, so an exception from Add would free it. Nothing after
    // the release can fail.
    CustomHandles().Add(h.get());
    void* value = h.release();
    std::memcpy(output, &value, sizeof value);
    return kCustomizeOk;
}

int OpGetDevmode(CUICustomFunc* h, void* output, DWORD* outputSize) {
    // Checked before the core, so the size can be asked for even when the handle has no data
    // manager.
    if (const int r = CheckOutput(output, outputSize, DWORD(kDevmodeBytes))) return r;
    UICore::IUICore* core = CoreOf(h);
    if (core == nullptr) return kCustomizeFailed;
    // Built in a buffer of its own: a failed conversion leaves the caller's memory as it was.
    std::vector<BYTE> made(kDevmodeBytes, 0);
    if (!h->data->DevmodeConverter().GetDEVMODE(made.data(), core, 0)) return kCustomizeFailed;
    ClearJobFlags(made.data());
    std::memcpy(output, made.data(), made.size());
    return kCustomizeOk;
}

int OpGetValue(CUICustomFunc* h, DWORD number, void* output, DWORD* outputSize) {
    DWORD value = 0;
    // The version needs no core and is answered even after a failed rebuild.
    if (number == kCustomizeVersionSetting) {
        value = kCustomizeVersion;
    } else {
        const Setting* setting = FindSetting(number);
        if (setting == nullptr) return kCustomizeUnsupported;
        UICore::IUICore* core = CoreOf(h);
        if (core == nullptr) return kCustomizeFailed;
        const int kind = core->GetFunctionKind(setting->function);
        if (kind == 2) {
            LONG x = 0;
            if (!core->GetCurrentItemXValue(setting->function, &x, 0)) return kCustomizeFailed;
            value = DWORD(x);
        } else if (kind == 0) {
            DWORD iid = 0;
            if (!core->GetCurrentItemId(setting->function, &iid)) return kCustomizeFailed;
            if (!CodeOf(*setting, iid, &value)) return kCustomizeUnsupported;
        } else {
            return kCustomizeUnsupported;
        }
    }
    // Comes last, so asking for the size of an unknown setting reports that it is unsupported, not
    // a size.
    if (const int r = CheckOutput(output, outputSize, sizeof(DWORD))) return r;
    std::memcpy(output, &value, sizeof value);
    return kCustomizeOk;
}

int OpSetValue(CUICustomFunc* h, DWORD number, INT_PTR newValue) {
    UICore::IUICore* core = CoreOf(h);
    if (core == nullptr) return kCustomizeFailed;
    std::vector<DWORD> available;
    // Runs the full trial selection, so hidden functions are turned away here with their own
    // result code.
    if (const int r = ListValues(h, number, true, &available)) return r;
    if (available.empty()) return kCustomizeUnavailable;
    const Setting* setting = FindSetting(number);
    if (setting == nullptr) return kCustomizeUnsupported;
    const DWORD fid = setting->function;
    const int kind = core->GetFunctionKind(fid);
    if (kind == 2) {
        const LONG value = LONG(newValue);
        if (available.size() < 2 || value < LONG(available[0]) || value > LONG(available[1])) return kCustomizeFailed;
        return core->SetCurrentItemXValue(fid, value) ? kCustomizeOk : kCustomizeFailed;
    }
    if (kind != 0) return kCustomizeUnsupported;
    std::vector<DWORD> all;
    // The second list separates two refusals: a code the function does not have fails, while one
    // it has but cannot use now is unavailable. Code 1 of setting 1 has no item, is in neither
    // list, and so fails.
    if (const int r = ListValues(h, number, false, &all)) return r;
    const DWORD code = DWORD(newValue);
    auto contains = [](const std::vector<DWORD>& list, DWORD v) {
        for (DWORD x : list)
            if (x == v) return true;
        return false;
    };
    if (newValue < 0 || !contains(all, code)) return kCustomizeFailed;
    if (!contains(available, code)) return kCustomizeUnavailable;
    DWORD iid = 0;
    if (!ItemOf(*setting, code, &iid)) return kCustomizeUnsupported;
    return core->SelectItemById(fid, iid, 1, 0, 0) ? kCustomizeOk : kCustomizeUnavailable;
}

}  // namespace

int CustomizeRuleAvailability(UICore::IUICore* core, DWORD function, DWORD itemId) {
    // Functions without a rule, and a null core, count as available; this test also keeps other
    // functions out of the rule of 993.
    if (core == nullptr || !HasRule(function)) return 0;
    return RuleAvailability(core, function, itemId);
}

CUICustomFunc::~CUICustomFunc() {
    // The data manager was made with this printer handle, so it goes before the handle is closed.
    data.reset();
    if (printer != nullptr) ClosePrinter(printer);
}

int UICustomize(void* handle, int operation, DWORD number, INT_PTR pointer, int length, void* output,
                DWORD* outputSize, const DEVMODEW* devmode) {
    // An operation shows nothing and maps the driver's profiles and folders
    // many times (opening a handle builds a whole data manager): one look at
    // the root and at each profile stands for the call.
    const zv::RootCheckScope oneLook;
    // Opening ignores the handle argument, so it is dealt with before the lookup that would refuse
    // it.
    if (operation == kCustomizeOpen) return OpOpen(number, pointer, length, output, outputSize, devmode);
    CUICustomFunc* h = Live(handle);
    if (h == nullptr) return kCustomizeFailed;
    switch (operation) {
    case kCustomizeRebuild:
        // The old manager goes first, whatever follows. After a failure the handle stays live
        // without data: it can be rebuilt again or closed, and operations needing the core fail.
        h->data.reset();
        if (pointer == 0) return kCustomizeFailed;
        h->data = MakeData(h->printer, reinterpret_cast<const DEVMODEW*>(pointer));
        return h->data ? kCustomizeOk : kCustomizeFailed;
    case kCustomizeGetDevmode:
        return OpGetDevmode(h, output, outputSize);
    case kCustomizeListAvailable:
    case kCustomizeListAll:
        if (!h->data || CoreOf(h) == nullptr || FindSetting(number) == nullptr) return kCustomizeFailed;
        return OpList(h, number, operation == kCustomizeListAvailable, output, outputSize);
    case kCustomizeGetValue:
        return OpGetValue(h, number, output, outputSize);
    case kCustomizeSetValue:
        return OpSetValue(h, number, pointer);
    case kCustomizeClose:
        // Deletion depends on Remove having taken the handle out of the table, after which Live no
        // longer finds it.
        if (CustomHandles().Remove(h)) delete h;
        return kCustomizeOk;
    default:
        return kCustomizeUnsupported;
    }
}

}  // namespace DDI
