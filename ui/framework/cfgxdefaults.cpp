// The configuration tools' interface: defaults of the model's settings, set
// one by one or taken over from a printer's DEVMODE.
#include <cstring>
#include <string>
#include <vector>

#include "platform/spool/spool.h"
#include "ui/core/uicore.h"
#include "ui/datamgr/datamgr.h"
#include "ui/framework/cfgxsdk.h"
#include "ui/framework/uicoreaccess.h"

namespace UIProc {

using UICore::CCoreBaseInfo;
using UICore::CCoreItemInfo;
using UICore::CUICore;

namespace {

// One element of the array a caller passes for a switch group. It is read straight from the
// caller's memory, so its size is pinned below.
struct CfgxSwitchPair {
    DWORD itemId;
    DWORD on;
};
static_assert(sizeof(CfgxSwitchPair) == 8);

// Null when the manager's core is missing or is not a CUICore. The manager itself must have been
// checked before.
CUICore* CfgxXmlCore(CCfgxApiSubBody* body) { return dynamic_cast<CUICore*>(body->manager->Core()); }

// A refusal: -101 when the rules were asked for, else the core failed.
int CfgxRefused(int checkRules) { return checkRules != 0 ? kCfgxRefused : kCfgxModelData; }

// The last two arguments are always opposites: 1 and 0 when the rules are asked for, 0 and 1 when
// not. Any non-zero checkRules counts as 1.
int CfgxSelectFlagged(CUICore* core, DWORD fid, DWORD iid, int checkRules, int propagate) {
    return core->SelectItemById(fid, iid, nullptr, propagate, 0, checkRules != 0 ? 1 : 0, checkRules == 0 ? 1 : 0);
}

// Sets child "x" (number) or "y" (text) of item 0, then lets the rules run
// when asked; all of it undone on failure.
int CfgxSetItemZero(CUICore* core, DWORD fid, LONG number, const std::u16string* text, int checkRules, int propagate) {
    // Functions of kind 2 and 4 keep their value in item 0, as a number or as text.
    CCoreItemInfo* item = core->FindItem(fid, 0);
    if (item == nullptr) return kCfgxModelData;
    // The snapshot is taken before the first change, so both failure paths below can return to it.
    CBackupUICore backup(core);
    if (!backup.Backup(kCfgxBackupSlot)) return kCfgxModelData;
    // A non-null text chooses the text form, and number is then ignored.
    const int set = text != nullptr ? item->SetText(u"y", text->c_str()) : item->SetXValue(number);
    if (!set) {
        core->RestoreSnapshot(kCfgxBackupSlot);
        return kCfgxModelData;
    }
    // Selecting item 0 again is what brings in rules and propagation; with neither asked for, the
    // value just set stands as it is.
    if ((propagate != 0 || checkRules != 0) && !CfgxSelectFlagged(core, fid, 0, checkRules, propagate)) {
        core->RestoreSnapshot(kCfgxBackupSlot);
        return CfgxRefused(checkRules);
    }
    return kCfgxOk;
}

// The handle's core takes the printer core's values of every function whose
// default a tool may change.  1, or 0 (and the handle's core as it was).
int CfgxCopyDefaults(CUICore* target, UICore::IUICore* printerCore) {
    // Walks the printer core's functions and repeats each current choice in the target. One
    // failure anywhere restores the snapshot, so no partial takeover remains.
    auto* source = dynamic_cast<CUICore*>(printerCore);
    if (source == nullptr) return 0;
    CBackupUICore backup(target);
    if (!backup.Backup(kCfgxBackupSlot)) return 0;
    auto fail = [&] {
        target->RestoreSnapshot(kCfgxBackupSlot);
        return 0;
    };
    std::vector<DWORD> ids;
    source->GetFunctionIds(ids);
    for (DWORD fid : ids) {
        UICore::CCoreFunction* fn = target->FindFunction(fid);
        // A function the target doesn't know means the two models don't match, and the whole copy
        // is given up.
        if (fn == nullptr) return fail();
        LONG flags = 0;
        // Functions without readable flags, or whose default may not be changed, are passed over
        // and are no failure.
        if (!CfgxFunctionFlags(fn, &flags) || !CfgxDefaultChangeable(flags)) continue;
        switch (source->GetFunctionKind(fid)) {
        case 0: {
            DWORD iid = 0;
            // The same flags as CfgxSelectFlagged without rules, and no propagation: the printer's
            // state is copied choice by choice.
            if (!source->GetCurrentItemId(fid, &iid) || !target->SelectItemById(fid, iid, nullptr, 0, 0, 0, 1))
                return fail();
            break;
        }
        case 1: {
            std::vector<CCoreItemInfo*> items;
            target->GetItems(fid, items);
            // A kind 1 function holds no choice of its own. Each item names another function by
            // its "g" attribute, and that function's current item is what gets copied.
            for (CCoreItemInfo* item : items) {
                LONG linked = 0;
                DWORD iid = 0;
                if (!item->GetAttributeInt(nullptr, u"g", &linked) || !source->GetCurrentItemId(DWORD(linked), &iid) ||
                    !target->SelectItemById(DWORD(linked), iid, nullptr, 0, 0, 0, 1))
                    return fail();
            }
            break;
        }
        case 2:
        case 4: {
            CCoreItemInfo* from = source->FindItem(fid, 0);
            CCoreItemInfo* to = target->FindItem(fid, 0);
            if (from == nullptr || to == nullptr) return fail();
            // Kinds 2 and 4 share the lookup of item 0 and differ only in number against text.
            if (source->GetFunctionKind(fid) == 2) {
                LONG value = 0;
                if (!from->GetXValue(&value) || !to->SetXValue(value)) return fail();
            } else {
                std::u16string text;
                if (!from->GetYString(&text) || !to->SetText(u"y", text.c_str())) return fail();
            }
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

}  // namespace

// The function's kind decides how value is read: an item id for kind 0, an array of count pairs
// for kind 1, a number for kind 2 and a text of count characters for kind 4. The caller's
// valueKind must agree (1, 3, 1 and 2 in that order), which is checked before value is used as a
// pointer.
int CfgxSetDefaultSub(void* handle, DWORD functionId, INT_PTR value, int valueKind, int count, int checkRules,
                      int propagate) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (!body->manager) return kCfgxNoManager;
    CUICore* core = CfgxXmlCore(body);
    if (core == nullptr) return kCfgxModelData;
    UICore::CCoreFunction* fn = core->FindFunction(functionId);
    // An unknown function gets the same answer as one whose default is fixed.
    if (fn == nullptr) return kCfgxNotChangeable;
    LONG flags = 0;
    if (!CfgxFunctionFlags(fn, &flags)) return kCfgxModelData;
    if (!CfgxDefaultChangeable(flags)) return kCfgxNotChangeable;

    switch (core->GetFunctionKind(functionId)) {
    case 0:
        if (valueKind != 1) return kCfgxWrongKind;
        return CfgxSelectFlagged(core, functionId, DWORD(value), checkRules, propagate) ? kCfgxOk : CfgxRefused(checkRules);
    case 1: {
        if (valueKind != 3) return kCfgxWrongKind;
        if (count <= 0 || value == 0) return kCfgxBadArgument;
        const auto* pairs = reinterpret_cast<const CfgxSwitchPair*>(value);
        // One snapshot covers the whole group, so a refusal at a later switch also undoes the
        // earlier ones.
        CBackupUICore backup(core);
        if (!backup.Backup(kCfgxBackupSlot)) return kCfgxModelData;
        std::vector<CCoreItemInfo*> items;
        core->GetItems(functionId, items);
        for (CCoreItemInfo* item : items) {
            LONG id = 0, linked = 0;
            if (!item->GetId(&id) || !item->GetAttributeInt(nullptr, u"g", &linked)) {
                core->RestoreSnapshot(kCfgxBackupSlot);
                return kCfgxModelData;
            }
            const CfgxSwitchPair* pair = nullptr;
            // The first pair with the item's id wins; later duplicates are ignored.
            for (int i = 0; i < count && pair == nullptr; ++i)
                if (pairs[i].itemId == DWORD(id)) pair = &pairs[i];
            // Items the caller didn't list keep their setting.
            if (pair == nullptr) continue;
            // On selects item 1 of the linked function and off item 2. For example, the pair {3,
            // 1} on an item 3 whose "g" is 57 selects item 1 of function 57.
            if (!CfgxSelectFlagged(core, DWORD(linked), pair->on != 0 ? 1 : 2, checkRules, propagate)) {
                core->RestoreSnapshot(kCfgxBackupSlot);
                return CfgxRefused(checkRules);
            }
        }
        return kCfgxOk;
    }
    case 2:
        if (valueKind != 1) return kCfgxWrongKind;
        return CfgxSetItemZero(core, functionId, LONG(value), nullptr, checkRules, propagate);
    case 4: {
        if (valueKind != 2) return kCfgxWrongKind;
        if (count <= 0 || value == 0) return kCfgxBadArgument;
        // Exactly count characters are read, so the caller's text needs no terminator. It is
        // handed on as a C string, so a null inside it ends the value.
        const std::u16string text(reinterpret_cast<const WCHAR*>(value), size_t(count));
        return CfgxSetItemZero(core, functionId, 0, &text, checkRules, propagate);
    }
    default:
        return kCfgxModelData;
    }
}

// Loads a second core for the printer with the given DEVMODE and copies its choices into the
// handle's core. The arguments are checked before the printer is opened, so those returns have
// nothing to close.
int CfgxSetDefaultByDevmodeSub(void* handle, const WCHAR* printerName, const DEVMODEW* devmode) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (!body->manager) return kCfgxNoManager;
    if (printerName == nullptr || *printerName == 0 || devmode == nullptr) return kCfgxBadArgument;
    CUICore* target = CfgxXmlCore(body);
    if (target == nullptr) return kCfgxModelData;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr) || printer == nullptr)
        return kCfgxNoPrinter;
    // The inner block ends the data manager before ClosePrinter, as it was set up with this
    // printer handle. Failures set result instead of returning, so the printer is closed on each
    // path.
    int result = kCfgxOk;
    {
        // The data manager reads the caller's DEVMODE only as far as its own
        // sizes say.
        CDataMgr data;
        if (!data.Initialize(printer, devmode, 0, 1)) result = kCfgxNoMemory;
        else if (data.Core() == nullptr) result = kCfgxModelData;
        else if (!CfgxCopyDefaults(target, data.Core())) result = kCfgxModelData;
    }
    ClosePrinter(printer);
    return result;
}

}  // namespace UIProc
