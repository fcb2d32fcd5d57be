// The form files of the forms folder as items of the paper-source function.
#include "ui/datamgr/residentforms.h"

#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "ui/core/itemremoval.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/forms/residentlist.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

// Turns the form files of a folder into items above 1000 of function 201. The refresh first
// settles from the call type and the DEVMODE whether there is work, then drops old items for call
// type 0, fetches the entry list narrowed by the colour selector, and copies one source item per
// accepted entry. The removal helper gathers the ids before it removes any, and does nothing when
// the core offers no removal interface.
void RemoveFormItems(UICore::IUICore* core) {
    UICore::IItemRemoval* removal = UICore::ItemRemovalOf(core);
    std::vector<DWORD> ids;
    if (removal == nullptr || !core->GetItemIds(kResidentFormFunction, ids)) return;
    for (DWORD id : ids)
        if (id > kResidentFormBase) removal->RemoveAddedItem(kResidentFormFunction, id);
}

// The texts of a packed entry (they may lie at odd addresses).
std::u16string EntryText(const Forms::FormFileEntry& e, size_t offset, size_t units) {
    std::vector<WCHAR> copy(units + 1, 0);
    std::memcpy(copy.data(), reinterpret_cast<const char*>(&e) + offset, units * sizeof(WCHAR));
    // The last unit of the field is overwritten with zero, so a 26-unit name yields at most 25
    // characters even when it is unterminated. units must be at least 1, or the index wraps.
    copy[units - 1] = 0;
    return std::u16string(copy.data());
}

}  // namespace

LONG ResidentFormColourSelector(const BYTE* devmode, int callType, const CLogPrinter* logPrinter,
                                LONG defaultColour) {
    if (logPrinter == nullptr) return 0;
    // This test precedes the call type and the DEVMODE, so a model without the bit gets 1 even for
    // call type 20.
    if ((logPrinter->wCapabilities2 & kColourModelBit) == 0) return 1;
    if (callType == 20) return 99;
    if (devmode != nullptr) return zv::le::geti16(devmode, DriverDevmode::kColor);
    return defaultColour;
}

int RefreshResidentFormItems(const BYTE* devmode, UICore::IUICore* core, int callType,
                             const PRINTER_INFO_2W* printer, const CLogPrinter* logPrinter, LONG defaultColour) {
    if (core == nullptr) return 0;
    LONG wanted = 0;
    if (devmode != nullptr) wanted = zv::le::geti16(devmode, DriverDevmode::kDefaultSource);
    const bool onlyChosen = callType == 21 || callType == 23;
    // With call type 21, a source of 1003 goes on, while 1000 or 7 ends here with success and the
    // core untouched.
    if (onlyChosen && !(devmode != nullptr && wanted > LONG(kResidentFormBase))) return 1;

    WCHAR folder[Forms::kMaxPath] = {};
    Forms::GetFormDataFolder(folder);
    const LONG selector = ResidentFormColourSelector(devmode, callType, logPrinter, defaultColour);
    // Removal comes before the network test, so a network connection still loses its old form
    // items for call type 0.
    if (callType == 0) RemoveFormItems(core);
    if (printer != nullptr && (printer->Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0) return 1;

    Forms::FormFileEntry* entries = nullptr;
    DWORD count = 0;
    if (!Forms::BuildResidentFormList(folder, &entries, &count, core, selector, false) || entries == nullptr) return 1;
    for (DWORD i = 0; i < count; ++i) {
        const Forms::FormFileEntry& e = entries[i];
        const std::u16string name = EntryText(e, offsetof(Forms::FormFileEntry, formName), 26);
        const std::u16string file = EntryText(e, offsetof(Forms::FormFileEntry, fileName), 260);
        WORD listId = 0;
        // Copied bytewise because the packed field may be unaligned.
        std::memcpy(&listId, reinterpret_cast<const char*>(&e) + offsetof(Forms::FormFileEntry, listId), sizeof listId);
        BYTE listed = 0;
        WORD value = 0;
        DWORD flags = 0;
        if (!Forms::ReadFormFileHeader(folder, file.c_str(), &listed, &value) ||
            !Forms::ReadFormFileAttributes(folder, file.c_str(), &flags) || listed == 0)
            continue;
        // A list id that wrapped past 0xFFFF would name a tray.
        if (listId <= kResidentFormBase) continue;
        if (callType == 20 && !core->IsItemVisible(kResidentFormFunction, value, 0, 0)) continue;
        if (onlyChosen && LONG(listId) != wanted) continue;
        if (core->AddItemCopy(kResidentFormFunction, listId, value, name, 0, 0)) {
            core->SetItemJValue(kResidentFormFunction, listId, 0);
            if (callType == 21) {
                core->SetItemAttributeInt(kResidentFormFunction, listId, u"bd", LONG(value));
                // Only the lowest bit is passed on: flags of 6 give 0, flags of 7 give 1.
                core->SetItemAttributeInt(kResidentFormFunction, listId, u"dd", LONG(flags & 1));
                core->SetItemAttribute(kResidentFormFunction, listId, u"db", name.c_str());
                core->SetItemAttribute(kResidentFormFunction, listId, u"dc", file.c_str());
                core->SetItemAttribute(kResidentFormFunction, listId, u"de", folder);
                // Selected last, once the details above are set on the item.
                core->SelectItemById(kResidentFormFunction, listId, 0, 0);
            }
        }
        // Reached only for the wanted id, and even when the copy failed, so a second entry with
        // that id is not tried.
        if (onlyChosen) break;
    }
    // The list belongs to this function; every continue and break in the loop still leads here.
    GlobalFree(entries);
    return 1;
}

}  // namespace UIProc
