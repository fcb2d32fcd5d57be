/*
 * Manages favourites in the two places where they live: the list entries, held as items of one UI
 * core function, and the settings of each, held as a binary value under the favourites key. The
 * favourite's number links the two, being both the item's id and the source of the value's name,
 * and kFirstUserFavorite separates user numbers from built-in ones. Adding a favourite takes
 * InsertFavoriteItem for the list in memory, WriteFavoriteDevmode for its settings and
 * StoreFavoriteItems to pass the list to the model. ApplyFavoriteDevmode goes the other way and
 * loads a settings image into the core.
 */
#include "ui/controls/favoritestore.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/audf.h"
#include "ui/controls/uidata.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/pages.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

constexpr DWORD kFavoriteReadAccess = 0x20019;
constexpr DWORD kFavoriteWriteAccess = 0x2001F;

CUIProcMgr* FavoritesManager(CPsDlgObj* dialog) { return dialog != nullptr ? dialog->Manager() : nullptr; }

// The pointers are borrowed from the core and must not be freed. Without a core the list is empty,
// so loops over it simply do nothing.
std::vector<UICore::CCoreItemInfo*> FavoriteItems(CPsDlgObj* dialog) {
    std::vector<UICore::CCoreItemInfo*> items;
    if (UICore::CUICore* core = FavoritesCore(dialog)) core->GetItems(kFavoritesFunction, items);
    return items;
}

// Gives -1 for a null item or an unreadable id. That lies below kFirstUserFavorite, so
// CountUserFavorites passes over such an item, and FindFavoriteByName skips negative ids outright.
LONG FavoriteNumberOf(const UICore::CCoreItemInfo* item) {
    LONG id = -1;
    return item != nullptr && item->GetId(&id) ? id : -1;
}

// Opens the favourites key; 0 with the handle set.
bool OpenFavoritesKey(CPsDlgObj* dialog, DWORD access, HKEY* key) {
    std::u16string path;
    if (!GetFavoriteDataKey(dialog, &path)) return false;
    return ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), access, key, nullptr) == ERROR_SUCCESS;
}

std::u16string FavoriteString(CPsDlgObj* dialog, LONG id) {
    std::u16string text;
    if (CUIProcMgr* manager = FavoritesManager(dialog)) manager->Resources().GetString(static_cast<DWORD>(id), &text);
    return text;
}

}  // namespace

UICore::CUICore* FavoritesCore(CPsDlgObj* dialog) {
    CUIProcMgr* manager = FavoritesManager(dialog);
    // Null covers a missing dialog, a missing manager and a core of another type alike, so callers
    // need just one test.
    return manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
}

int GetFavoriteDataKey(CPsDlgObj* dialog, std::u16string* key) {
    return GetFavoriteDataKey(static_cast<CUIMgr*>(FavoritesManager(dialog)), key);
}

// The number is padded with leading spaces to four characters, and the spaces are part of the
// value name: 7 becomes "   7", while 1000 stays "1000". Reads and writes must both use this form
// to meet at the same value.
std::u16string FavoriteValueName(DWORD number) {
    char name[16];
    std::snprintf(name, sizeof name, "%4d", static_cast<int>(number));
    return std::u16string(name, name + std::strlen(name));
}

// Finds the lowest unused user number, so the number of a deleted favourite is used again. Returns
// 0 without a core, which callers take as failure.
DWORD NextFavoriteNumber(CPsDlgObj* dialog) {
    UICore::CUICore* core = FavoritesCore(dialog);
    if (core == nullptr) return 0;
    std::vector<DWORD> ids;
    core->GetItemIds(kFavoritesFunction, ids);
    DWORD candidate = kFirstUserFavorite;
    // The ids come in list order, not sorted, so the scan starts again after each hit. With ids
    // 1001, 1000, 1002 the candidate goes from 1000 to 1001, 1002 and then 1003, which no id
    // matches. Each restart raises the candidate, so the loop ends.
    for (bool restart = true; restart;) {
        restart = false;
        for (DWORD id : ids) {
            if (id >= kFirstUserFavorite && id == candidate) {
                ++candidate;
                restart = true;
                break;
            }
        }
    }
    return candidate;
}

int CountUserFavorites(CPsDlgObj* dialog) {
    int count = 0;
    for (UICore::CCoreItemInfo* item : FavoriteItems(dialog))
        if (FavoriteNumberOf(item) >= LONG(kFirstUserFavorite)) ++count;
    return count;
}

std::u16string FavoriteDisplayText(CPsDlgObj* dialog, UICore::CCoreItemInfo* item) {
    if (item == nullptr) return {};
    LONG j = 0;
    // A nonzero value here is a string resource id and takes precedence over the item's own text.
    if (item->GetJValue(&j) && j != 0) return FavoriteString(dialog, j);
    std::u16string y;
    item->GetYString(&y);
    return y;
}

std::u16string FavoriteComment(CPsDlgObj* dialog, UICore::CCoreItemInfo* item) {
    if (item == nullptr) return {};
    LONG aq = 0;
    // As with the name, a nonzero resource id wins over the comment text kept in the item.
    if (item->GetAqValue(&aq) && aq != 0) return FavoriteString(dialog, aq);
    std::u16string ai;
    item->GetAttributeString(&ai);
    return ai;
}

// Returns the first match in list order, comparing exactly and with regard to case. With a binding
// the text compared is the one the binding gives for the item, otherwise the display text. The
// number is written only on a match, so the caller's value survives a miss.
int FindFavoriteByName(CPsDlgObj* dialog, CUIData* binding, const std::u16string& name, DWORD* number,
                       FavoriteKind kind) {
    for (UICore::CCoreItemInfo* item : FavoriteItems(dialog)) {
        const LONG id = FavoriteNumberOf(item);
        if (id < 0) continue;
        const bool user = id >= LONG(kFirstUserFavorite);
        if ((kind == kUserFavorite && !user) || (kind == kBuiltinFavorite && user)) continue;
        std::u16string text;
        if (binding != nullptr)
            binding->GetItemText(item, &text);
        else
            text = FavoriteDisplayText(dialog, item);
        if (text == name) {
            if (number != nullptr) *number = static_cast<DWORD>(id);
            return 1;
        }
    }
    return 0;
}

int InsertFavoriteItem(CPsDlgObj* dialog, DWORD number, const std::u16string& name, const std::u16string& comment,
                       LONG icon) {
    UICore::CUICore* core = FavoritesCore(dialog);
    if (core == nullptr) return 0;
    // The pointer owns the item until the core accepts it, so the early return below frees it.
    auto item = std::unique_ptr<UICore::CCoreItemInfo>(new (std::nothrow) UICore::CCoreItemInfo());
    if (!item) return 0;
    item->SetTagName(UICore::kTagItem);
    item->SetAttributeInt(nullptr, UICore::kAttrId, static_cast<LONG>(number));
    // The zero ids written here and for the comment leave both to the item's own texts, because
    // FavoriteDisplayText and FavoriteComment use a resource only when its id is nonzero.
    item->SetAttributeInt(nullptr, UICore::kAttrString, 0);
    item->SetText(UICore::kTagY, name.substr(0, kFavoriteNameChars).c_str());
    item->SetAttributeInt(nullptr, UICore::kAttrAq, 0);
    item->SetText(UICore::kTagAi, comment.substr(0, kFavoriteCommentChars).c_str());
    item->SetAttributeInt(nullptr, u"x", icon);
    // This has to be asked before the insertion; afterwards the number would be found in any case
    // and a new item would not be moved.
    const bool existed = core->FindItem(kFavoritesFunction, number) != nullptr;
    UICore::CCoreItemInfo* raw = item.get();
    if (core->InsertItemAt(kFavoritesFunction, kCurrentSettingsFavorite, raw, 1, 0) != 1) return 0;
    // Ownership has passed to the core, so the smart pointer must let go; otherwise the item would
    // be freed while still in the list.
    item.release();
    if (!existed) core->MoveItem(kFavoritesFunction, raw, 1);
    core->SelectItemById(kFavoritesFunction, number, 0, 0);
    return 1;
}

int StoreFavoriteItems(CPsDlgObj* dialog) {
    UICore::CUICore* core = FavoritesCore(dialog);
    return core != nullptr ? core->StoreItemsToModel(static_cast<LONG>(kFavoritesFunction)) : 0;
}

// Zero stands for a missing core, a missing item or attribute, and a stored icon of 0; the caller
// cannot tell them apart.
LONG FavoriteIcon(CPsDlgObj* dialog, DWORD function, DWORD item) {
    UICore::CUICore* core = FavoritesCore(dialog);
    LONG x = 0;
    return core != nullptr && core->GetItemAttributeInt(function, item, u"x", &x) ? x : 0;
}

void ClearFavoritePassword(BYTE* devmode) {
    if (devmode != nullptr) std::memset(devmode + DriverDevmode::kJobPassword, 0, DriverDevmode::kJobPasswordSize);
}

// The pointer must lead to a full DEVMODE of kSize bytes: neither length nor content is checked
// here.
int WriteFavoriteDevmode(CPsDlgObj* dialog, DWORD number, const BYTE* devmode) {
    if (devmode == nullptr) return 0;
    std::u16string path;
    if (!GetFavoriteDataKey(dialog, &path)) return 0;
    HKEY key = nullptr;
    // If the key cannot be opened it is created, so the first favourite can be saved before the
    // key exists.
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), kFavoriteWriteAccess, &key, nullptr) != ERROR_SUCCESS) {
        DDI::CIFAUDF store;
        if (!store.CreateStoreKey(path.c_str(), &key)) return 0;
    }
    // The password is blanked in a copy, so it does not reach the store and the caller's image
    // stays as it was.
    std::vector<BYTE> copy(devmode, devmode + DriverDevmode::kSize);
    ClearFavoritePassword(copy.data());
    const std::u16string name = FavoriteValueName(number);
    const bool written = ZVAUDFSetValueEx(key, name.c_str(), 0, REG_BINARY, copy.data(),
                                          static_cast<DWORD>(copy.size())) == ERROR_SUCCESS;
    // The store file is written back as the key closes: a failure there is
    // a failed write too.
    const bool closed = ZVAUDFCloseKey(key) == ERROR_SUCCESS;
    return written && closed ? 1 : 0;
}

std::optional<std::vector<BYTE>> ReadFavoriteValue(HKEY key, DWORD number) {
    if (key == nullptr) return std::nullopt;
    const std::u16string name = FavoriteValueName(number);
    DWORD type = 0, size = 0;
    // The first query passes no buffer and fetches only the size; the second fetches the data.
    if (ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::vector<BYTE> buffer(size);
    DWORD got = size;
    if (ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &type, buffer.data(), &got) != ERROR_SUCCESS || got > size)
        return std::nullopt;
    // The value may have become shorter between the two queries, so the buffer is cut to what was
    // really read.
    buffer.resize(got);
    return buffer;
}

// Returns the bytes as stored, whatever their length; use ReadStoredFavorite where a usable
// DEVMODE is needed.
std::optional<std::vector<BYTE>> ReadFavoriteDevmode(DWORD number, CPsDlgObj* dialog) {
    HKEY key = nullptr;
    if (!OpenFavoritesKey(dialog, kFavoriteReadAccess, &key)) return std::nullopt;
    std::optional<std::vector<BYTE>> data = ReadFavoriteValue(key, number);
    ZVAUDFCloseKey(key);
    return data;
}

std::optional<std::vector<BYTE>> ReadStoredFavorite(DWORD number, CPsDlgObj* dialog) {
    auto data = ReadFavoriteDevmode(number, dialog);
    // The length is tested first, so IsValidDEVMODE is given a full image.
    if (!data || data->size() != DriverDevmode::kSize ||
        !IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(data->data())))
        return std::nullopt;
    return data;
}

void DeleteFavoriteValue(HKEY key, DWORD number) {
    if (key == nullptr) return;
    // The delete names the value by "%d" of its number (the read and the
    // write by "%4d"; the same for the user's numbers from 1000).
    char name[16];
    std::snprintf(name, sizeof name, "%d", static_cast<int>(number));
    const std::u16string value(name, name + std::strlen(name));
    ZVAUDFDeleteValue(key, value.c_str());
}

void DeleteFavoriteDevmode(DWORD number, CPsDlgObj* dialog) {
    HKEY key = nullptr;
    // If the key cannot be opened, the call ends quietly with nothing deleted.
    if (!OpenFavoritesKey(dialog, kFavoriteWriteAccess, &key)) return;
    DeleteFavoriteValue(key, number);
    ZVAUDFCloseKey(key);
}

bool ReadShowFirst(CPsDlgObj* dialog) {
    HKEY key = nullptr;
    if (!OpenFavoritesKey(dialog, kFavoriteReadAccess, &key)) return false;
    DWORD type = 0, value = 0, size = sizeof value;
    const bool read = ZVAUDFQueryValueEx(key, kShowFirstValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                         &size) == ERROR_SUCCESS;
    ZVAUDFCloseKey(key);
    // Type and size are checked along with the result, so a value of another kind counts as not
    // set, just like a missing one.
    return read && type == REG_DWORD && size == sizeof value && value != 0;
}

void ApplyFavoriteDevmode(CPsDlgObj* dialog, const BYTE* devmode) {
    CUIProcMgr* manager = FavoritesManager(dialog);
    if (manager == nullptr || manager->Core() == nullptr || devmode == nullptr ||
        !IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(devmode)))
        return;
    try {
        // The stored favourite carries no password: the one typed stays.
        std::u16string password;
        // The password has to be read before the defaults are restored, since that step may reset
        // it.
        const bool hadPassword = GetFunctionString(manager, kJobPasswordFunction, &password) != 0;
        RestoreDefaultFunctions(dialog);
        // The job flags are changed below, so the work is done on a copy and the caller's image is
        // left alone.
        std::vector<BYTE> image(devmode, devmode + DriverDevmode::kSize);
        DWORD flags = 0;
        std::memcpy(&flags, image.data() + DriverDevmode::kJobFlags, sizeof flags);
        // Clears bits 7 and 8 and keeps the rest: 0x1C1 becomes 0x041. The flags go through memcpy
        // because the byte image gives no promise of alignment.
        flags &= ~DWORD(0x180);
        std::memcpy(image.data() + DriverDevmode::kJobFlags, &flags, sizeof flags);

        CConvPageDev converter;
        ConvPageDevSource source;
        source.callType = manager->DevmodeConverter().CallType();
        // Printer and driver details are optional: what is missing stays at the source's defaults.
        // The stored DEVMODE is a borrowed pointer into the manager's printer information.
        if (const PRINTER_INFO_2W* pi = manager->PrinterInfo()) {
            if (pi->pPrinterName != nullptr) source.printerName = pi->pPrinterName;
            source.storedDevmode = reinterpret_cast<const BYTE*>(pi->pDevMode);
        }
        if (const DRIVER_INFO_2W* di = manager->DriverInfo()) {
            if (di->pName != nullptr) source.driverName = di->pName;
            if (di->pDataFile != nullptr) source.dataFile = di->pDataFile;
        }
        // The source keeps a pointer to this local, so it must stay in scope until the conversion
        // below is finished.
        CNamePageAnswer ini(&manager->FilePaths());
        source.ini = &ini;
        converter.SetStringSource(&manager->Resources());
        if (!converter.Initialize(manager->Printer(), image.data(), source, &manager->LogPrinter(), 1, nullptr)) return;
        UICore::IUICore* core = manager->Core();
        // Item 2 of this function is selected while the image is loaded into the core, and item 1
        // once that is done. The two selections must go on enclosing the conversion.
        core->SelectItemById(kDevmodeLoadingFunction, 2, 0, 0);
        converter.SetDEVMODEtoUICore(image.data(), core);
        core->SelectItemById(kDevmodeLoadingFunction, 1, 0, 0);
        // Comes after the conversion, so that the blank password field of a stored image cannot
        // replace the restored one.
        if (hadPassword) SetFunctionString(manager, kJobPasswordFunction, password.c_str());
    } catch (...) {
    }
}

}  // namespace UIProc
