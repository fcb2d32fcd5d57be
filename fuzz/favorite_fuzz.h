// What the favourites fuzz targets share: the sample printer of the fuzz
// root with its UI process manager and a dialog over it, the invariant of
// the favourites store, and the clean-up that returns the list and the
// store to the sample's state after each input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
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
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace favorite_fuzz {

using fuzz_check::Require;

// The dialog over the sample printer's manager, made once.
inline UIProc::CPsDlgObj* Dialog() {
    static UIProc::CPsDlgObj* dialog = [] {
        HANDLE printer = InstallSamplePrinter();
        const fs::path samples = ZV_SAMPLE_DIR;
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"})
            Copy(samples / "model" / f, zv::spool::DriverFolder(kDriver) / f);
        auto* manager = new UIProc::CUIProcMgr(kPrinter, printer, 0, 0);
        Require(manager->Initialize(nullptr, 1) == 1, "the sample's manager cannot be opened");
        return new UIProc::CNormalDlg(manager, 1008, -1);
    }();
    return dialog;
}

inline std::vector<DWORD> UserFavorites() {
    std::vector<DWORD> ids, users;
    if (UICore::CUICore* core = UIProc::FavoritesCore(Dialog())) core->GetItemIds(UIProc::kFavoritesFunction, ids);
    for (DWORD id : ids)
        if (id >= UIProc::kFirstUserFavorite) users.push_back(id);
    return users;
}

// The favourites key of the sample printer (found through its driver INI,
// which no input changes), worked out once.
inline const std::u16string& FavoritesKey() {
    static const std::u16string key = [] {
        std::u16string k;
        Require(UIProc::GetFavoriteDataKey(Dialog(), &k) == 1, "no favourites key");
        return k;
    }();
    return key;
}

// The stored value of a favourite, read straight from the key (one open for
// all of them); none when the key or the value is missing.
inline std::optional<std::vector<uint8_t>> StoredValue(HKEY key, DWORD id) {
    const std::u16string name = UIProc::FavoriteValueName(id);
    DWORD type = 0, size = 0;
    if (key == nullptr || ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) != 0) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    DWORD got = size;
    if (ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &type, bytes.data(), &got) != 0 || got > size) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

// Every stored value of a user favourite from the number on is a whole
// DEVMODE of the driver without a password.
inline void CheckStore(DWORD from = UIProc::kFirstUserFavorite) {
    Require(UserFavorites().size() <= size_t(UIProc::kMaxUserFavorites), "more than ten user favourites");
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, FavoritesKey().c_str(), KEY_READ, &key, nullptr) != 0) return;
    for (DWORD id = from; id <= UIProc::kFirstUserFavorite + 11; ++id) {
        auto value = StoredValue(key, id);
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
inline void CleanUp() {
    UICore::CUICore* core = UIProc::FavoritesCore(Dialog());
    for (DWORD id : UserFavorites()) core->RemoveItemById(UIProc::kFavoritesFunction, id, 0);
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, FavoritesKey().c_str(), KEY_ALL_ACCESS, &key, nullptr) == 0) {
        for (DWORD id = UIProc::kFirstUserFavorite; id <= UIProc::kFirstUserFavorite + 11; ++id)
            ZVAUDFDeleteValue(key, UIProc::FavoriteValueName(id).c_str());
        ZVAUDFCloseKey(key);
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

// A path of the simulated machine for the files of the targets.
inline const std::u16string& FilePath() {
    static const std::u16string path = u"C:\\Users\\Public\\favorite.zpc";
    return path;
}

}  // namespace favorite_fuzz
