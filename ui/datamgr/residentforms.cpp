// The overlay forms of the printer as items of the paper-source function.
#include "ui/datamgr/residentforms.h"

#include <vector>

#include "platform/base/endian.h"
#include "ui/core/itemremoval.h"
#include "ui/ddi/formdll.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

void RemoveFormItems(UICore::IUICore* core) {
    UICore::IItemRemoval* removal = UICore::ItemRemovalOf(core);
    std::vector<DWORD> ids;
    if (removal == nullptr || !core->GetItemIds(kResidentFormFunction, ids)) return;
    for (DWORD id : ids)
        if (id > kResidentFormBase) removal->RemoveAddedItem(kResidentFormFunction, id);
}

// The forms to offer for a colour selector.  The overlay-form library's list
// carries no colour, so every form it lists is taken whatever the selector.
bool ListResidentForms(CFilePagePath& paths, LONG /*colourSelector*/, std::vector<CFormDll::Form>& forms) {
    CFormDll library;
    return library.LoadFromIni(paths) && library.FormList(forms);
}

}  // namespace

LONG ResidentFormColourSelector(const BYTE* devmode, int callType, const CLogPrinter* logPrinter,
                                LONG defaultColour) {
    if (logPrinter == nullptr) return 0;
    if ((logPrinter->wCapabilities2 & kColourModelBit) == 0) return 1;
    if (callType == 20) return 99;
    if (devmode != nullptr) return zv::le::geti16(devmode, DriverDevmode::kColor);
    return defaultColour;
}

int RefreshResidentFormItems(const BYTE* devmode, UICore::IUICore* core, int callType,
                             const PRINTER_INFO_2W* printer, const CLogPrinter* logPrinter, LONG defaultColour,
                             CFilePagePath* paths) {
    if (core == nullptr) return 0;
    LONG wanted = 0;
    if (devmode != nullptr) wanted = zv::le::geti16(devmode, DriverDevmode::kDefaultSource);
    const bool onlyChosen = callType == 21 || callType == 23;
    if (onlyChosen && wanted <= LONG(kResidentFormBase)) return 1;

    RemoveFormItems(core);
    if (printer != nullptr && (printer->Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0) return 1;
    if (paths == nullptr) return 1;
    std::vector<CFormDll::Form> forms;
    if (!ListResidentForms(*paths, ResidentFormColourSelector(devmode, callType, logPrinter, defaultColour), forms))
        return 1;

    DWORD source = 0;
    if (!core->GetSelectedItemId(kResidentFormFunction, &source)) return 1;
    for (const CFormDll::Form& form : forms) {
        // Form numbers from 1 on; anything else would name a tray.
        if (form.id <= 0 || form.id > 0xFFFF) continue;
        const DWORD id = DWORD(form.id) + kResidentFormBase;
        if (onlyChosen && LONG(id) != wanted) continue;
        if (callType == 20 && !core->IsItemVisible(kResidentFormFunction, source, 0, 0)) continue;
        if (!core->AddItemCopy(kResidentFormFunction, id, source, form.name, 0, 0)) continue;
        core->SetItemJValue(kResidentFormFunction, id, 0);
        if (onlyChosen) {
            if (callType == 21) {
                // The paper-source detail of the chosen form: its tray (the
                // source the item copies), no attribute flags and its name.
                // The library gives no file name or folder: those stay empty.
                core->SetItemAttributeInt(kResidentFormFunction, id, u"bd", LONG(source));
                core->SetItemAttributeInt(kResidentFormFunction, id, u"dd", 0);
                core->SetItemAttribute(kResidentFormFunction, id, u"db", form.name.c_str());
                core->SetItemAttribute(kResidentFormFunction, id, u"dc", u"");
                core->SetItemAttribute(kResidentFormFunction, id, u"de", u"");
                core->SelectItemById(kResidentFormFunction, id, 0, 0);
            }
            break;
        }
    }
    return 1;
}

}  // namespace UIProc
