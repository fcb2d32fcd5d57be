// What the favourites fuzz targets share: the sample printer of the fuzz
// root with its UI process manager and a dialog over it, the invariant of
// the favourites store, and the clean-up that returns the list and the
// store to the sample's state after each input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/audf.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/base/endian.h"
#include "platform/window/commdlg.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/favoritestore.h"
#include "ui/core/uicore.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/pages.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace favorite_fuzz {

using fuzz_check::Require;

inline void ToSampleState(UIProc::CPsDlgObj* dialog, const std::u16string& key);

// The favourites key of the dialog's printer (found through its driver INI,
// which no input changes).
inline std::u16string KeyOf(UIProc::CPsDlgObj* dialog) {
    std::u16string key;
    Require(UIProc::GetFavoriteDataKey(dialog, &key) == 1, "no favourites key");
    return key;
}

// The dialog over the sample printer's manager, made once, and the list and
// the store brought to the sample's state (a root an earlier process left
// may hold its favourites).
inline UIProc::CPsDlgObj* Dialog() {
    static UIProc::CPsDlgObj* dialog = [] {
        HANDLE printer = InstallSamplePrinter();
        const fs::path samples = ZV_SAMPLE_DIR;
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"})
            Copy(samples / "model" / f, zv::spool::DriverFolder(kDriver) / f);
        auto* manager = new UIProc::CUIProcMgr(kPrinter, printer, 0, 0);
        Require(manager->Initialize(nullptr, 1) == 1, "the sample's manager cannot be opened");
        auto* made = new UIProc::CNormalDlg(manager, 1008, -1);
        ToSampleState(made, KeyOf(made));
        return made;
    }();
    return dialog;
}

inline std::vector<DWORD> UserFavorites(UIProc::CPsDlgObj* dialog) {
    std::vector<DWORD> ids, users;
    if (UICore::CUICore* core = UIProc::FavoritesCore(dialog)) core->GetItemIds(UIProc::kFavoritesFunction, ids);
    for (DWORD id : ids)
        if (id >= UIProc::kFirstUserFavorite) users.push_back(id);
    return users;
}

inline std::vector<DWORD> UserFavorites() { return UserFavorites(Dialog()); }

// The sample printer's favourites key, worked out once.
inline const std::u16string& FavoritesKey() {
    static const std::u16string key = KeyOf(Dialog());
    return key;
}

// Every stored value of a user favourite from the number on is a whole
// DEVMODE of the driver without a password.
inline void CheckStore(DWORD from = UIProc::kFirstUserFavorite) {
    Require(UserFavorites().size() <= size_t(UIProc::kMaxUserFavorites), "more than ten user favourites");
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, FavoritesKey().c_str(), KEY_READ, &key, nullptr) != 0) return;
    for (DWORD id = from; id <= UIProc::kFirstUserFavorite + 11; ++id) {
        auto value = UIProc::ReadFavoriteValue(key, id);
        if (!value) continue;
        Require(value->size() == DriverDevmode::kSize, "a stored favourite of another size");
        Require(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(value->data())) != 0, "a stored favourite no DEVMODE");
        for (size_t i = 0; i < DriverDevmode::kJobPasswordSize; ++i)
            Require((*value)[DriverDevmode::kJobPassword + i] == 0, "a stored favourite with a password");
    }
    ZVAUDFCloseKey(key);
}

// Back to the sample's list and an empty store; no answers or window
// events left.
inline void ToSampleState(UIProc::CPsDlgObj* dialog, const std::u16string& key) {
    UICore::CUICore* core = UIProc::FavoritesCore(dialog);
    // The list as the user-items file keeps it too: an import stored its
    // favourite there, and a later process would start with it.
    const std::vector<DWORD> users = UserFavorites(dialog);
    for (DWORD id : users) core->RemoveItemById(UIProc::kFavoritesFunction, id, 0);
    if (!users.empty()) UIProc::StoreFavoriteItems(dialog);
    HKEY open = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &open, nullptr) == 0) {
        for (DWORD id = UIProc::kFirstUserFavorite; id <= UIProc::kFirstUserFavorite + 11; ++id)
            UIProc::DeleteFavoriteValue(open, id);
        ZVAUDFDeleteValue(open, UIProc::kShowFirstValue);
        ZVAUDFCloseKey(open);
    }
    core->SelectItemById(UIProc::kFavoritesFunction, 1, 0, 0);
    zv::ClearAnswers();
    zv::ClearFileAnswers();
    // The window system's record of the file dialogs and message boxes
    // shown: kept, it grows with every input, and libFuzzer, seeing more
    // allocations than frees in a run, runs the input again and scans the
    // heap for a leak.
    (void)zv::TakeWindowEvents();
}

inline void CleanUp() { ToSampleState(Dialog(), FavoritesKey()); }

// A path of the simulated machine for the files of the targets.
inline const std::u16string& FilePath() {
    static const std::u16string path = u"C:\\Users\\Public\\favorite.zpc";
    return path;
}

}  // namespace favorite_fuzz
