/*
 * Turns one favourite into a fixed-layout byte image and back, and runs the export and import
 * dialogs around that image. Export reads the current item's text and icon from the UI core and
 * its settings from the favourites store, encodes them and replaces the chosen file. Import
 * decodes the chosen file, passes it through a chain of checks, then inserts the list item, writes
 * its settings, stores the list and applies the settings, in that order. An import refused by a
 * check therefore leaves the list and the store untouched. Both directions blank the password
 * field.
 */
#include "ui/controls/favoritefile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/base/dialog_results.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "ui/controls/favoritestore.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

namespace le = zv::le;

constexpr WORD kExportCommentControl = 10709;
constexpr DWORD kFavoriteFileChars = 520;
// Label and pattern pairs, each string ended by a NUL. The literal's own terminator supplies the
// second NUL that closes the list.
constexpr WCHAR kFavoriteFilter[] = u"Configuration File (*.zpc)\0*.zpc\0all files(*.*)\0*.*\0";

// Writes no terminator: the destination must already be zeroed, and at most units - 1 characters
// are copied so that the last unit stays zero. A 40-character name in the 33-unit field writes
// units 0 to 31 and leaves unit 32 as the NUL. A field of zero units would wrap the subtraction.
void PutFileUnits(BYTE* at, const std::u16string& text, size_t units) {
    const size_t n = std::min(text.size(), units - 1);
    for (size_t i = 0; i < n; ++i) le::put16(at, 2 * i, text[i]);
}

// Stops at the first NUL or after the given number of units, so a field without a terminator does
// not run on into the next one.
std::u16string GetFileUnits(const BYTE* at, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(le::get16(at, 2 * i));
        if (c == 0) break;
        text += c;
    }
    return text;
}

// The driver a configuration file must have been made for: the install
// name of the driver INI, else the spooler's driver name.
std::u16string FavoriteDriverName(CUIProcMgr* manager) {
    std::u16string name;
    if (GetDriverNameForInstall(manager, &name)) return name;
    const DRIVER_INFO_2W* driver = manager->DriverInfo();
    return driver != nullptr && driver->pName != nullptr ? std::u16string(driver->pName) : std::u16string();
}

// The structure only borrows the buffer and title, so both must outlive the dialog call. The
// buffer carries the proposed name in and the chosen path out, and must hold kFavoriteFileChars
// characters because that count is given to the dialog.
OPENFILENAMEW FavoriteFileDialog(CPsDlgObj* dialog, const WCHAR* title, WCHAR* buffer, DWORD flags) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog->GetHwnd();
    ofn.lpstrFilter = kFavoriteFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = kFavoriteFileChars;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = u"zpc";
    ofn.Flags = flags;
    return ofn;
}

int ImportMessage(CPsDlgObj* dialog, DWORD id, UINT style) {
    return MessageBoxByID(dialog->GetHwnd(), dialog->Manager(), id, kFavoriteCaption, style);
}

// Steps of the import after the open dialog; 1 when a favourite was added.
int ImportFavoriteFile(CPsDlgObj* dialog, const std::u16string& path) {
    CUIProcMgr* manager = dialog->Manager();
    UICore::CUICore* core = FavoritesCore(dialog);
    const std::filesystem::path host = zv::MapPath(path);
    if (host.empty()) return 0;
    std::error_code error;
    // The error_code form does not throw; a path that cannot be examined counts as absent and ends
    // the import without a message.
    if (!std::filesystem::exists(host, error)) return 0;
    // The limit is one byte above the format's size, so that a longer file is not cut to exactly
    // the size DecodeFavoriteFile accepts.
    const auto bytes = zv::ReadWholeFile(host, kFavoriteFileSize + 1);
    std::optional<FavoriteRecord> record;
    if (bytes) record = DecodeFavoriteFile({reinterpret_cast<const BYTE*>(bytes->data()), bytes->size()});
    // Decoding checks only the length, so the DEVMODE has to be validated here before its device
    // name is compared and its settings are stored.
    if (!record || !IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(record->devmode.data()))) {
        ImportMessage(dialog, kImportBadFile, MB_OK);
        return 0;
    }
    if (DevmodeDeviceName(record->devmode.data()) != FavoriteDriverName(manager)) {
        ImportMessage(dialog, kImportOtherDriver, MB_OK);
        return 0;
    }
    DWORD found = 0;
    // The kind of clash decides the outcome: a user favourite's name can be changed with the
    // user's consent, so "Draft" may become "(1) - Draft", while a built-in favourite's name ends
    // the import.
    if (FindUserFavoriteByName(dialog, nullptr, record->name, &found)) {
        if (ImportMessage(dialog, kImportRenameQuestion, MB_YESNO) != IDYES) return 0;
        record->name = RenamedFavorite(dialog, record->name);
    } else if (FindBuiltinFavoriteByName(dialog, nullptr, record->name, &found)) {
        ImportMessage(dialog, kImportBuiltinName, MB_OK);
        return 0;
    } else if (IsFavoriteNameEmpty(record->name)) {
        ImportMessage(dialog, kImportEmptyName, MB_OK);
        return 0;
    }
    const DWORD number = NextFavoriteNumber(dialog);
    if (number == 0 || !InsertFavoriteItem(dialog, number, record->name, record->comment, LONG(record->icon)))
        return 0;
    // The number in the file belongs to the list it was exported from. It must be replaced before
    // WriteFavoriteDevmode copies the image, or the stored settings would name a different
    // favourite.
    le::put16(record->devmode.data(), DriverDevmode::kFavorite, static_cast<uint16_t>(number));
    if (!WriteFavoriteDevmode(dialog, number, record->devmode.data())) {
        // A favourite without its settings is no favourite: it goes again.
        core->RemoveItemById(kFavoritesFunction, number, 0);
        return 0;
    }
    // The list is stored only once the settings are written, so a failed write does not leave a
    // stored entry without settings.
    StoreFavoriteItems(dialog);
    ApplyFavoriteDevmode(dialog, record->devmode.data());
    return 1;
}

}  // namespace

std::vector<BYTE> EncodeFavoriteFile(const FavoriteRecord& record) {
    if (record.devmode.size() != DriverDevmode::kSize) return {};
    // The zero fill provides the terminators PutFileUnits relies on and the two trailing bytes:
    // the DEVMODE ends at 582 + 7,000 = 7,582 of 7,584.
    std::vector<BYTE> out(kFavoriteFileSize, 0);
    le::put32(out.data(), kFavoriteFileIcon, record.icon);
    PutFileUnits(out.data() + kFavoriteFileName, record.name, kFavoriteFileNameUnits);
    PutFileUnits(out.data() + kFavoriteFileComment, record.comment, kFavoriteFileCommentUnits);
    std::memcpy(out.data() + kFavoriteFileDevmode, record.devmode.data(), DriverDevmode::kSize);
    ClearFavoritePassword(out.data() + kFavoriteFileDevmode);
    return out;
}

std::optional<FavoriteRecord> DecodeFavoriteFile(std::span<const BYTE> bytes) {
    // This exact length keeps the fixed offsets below within the span; without it the reads and
    // the DEVMODE copy could run past the end.
    if (bytes.size() != kFavoriteFileSize) return std::nullopt;
    FavoriteRecord record;
    record.icon = le::get32(bytes.data() + kFavoriteFileIcon);
    record.name = GetFileUnits(bytes.data() + kFavoriteFileName, kFavoriteFileNameUnits - 1);
    record.comment = GetFileUnits(bytes.data() + kFavoriteFileComment, kFavoriteFileCommentUnits - 1);
    record.devmode.assign(bytes.begin() + kFavoriteFileDevmode,
                          bytes.begin() + kFavoriteFileDevmode + DriverDevmode::kSize);
    ClearFavoritePassword(record.devmode.data());
    return record;
}

std::u16string DevmodeDeviceName(const BYTE* devmode) {
    return GetFileUnits(devmode + DriverDevmode::kDeviceName, DriverDevmode::kDeviceNameChars);
}

std::u16string FavoriteFileName(const std::u16string& displayText) {
    // Characters that Windows does not allow in a file name. They are dropped, not replaced: "A/B:
    // draft" gives "AB draft.zpc".
    static const std::u16string kDropped = u"\"*/:<>?\\|";
    std::u16string name;
    for (char16_t c : displayText)
        if (kDropped.find(c) == std::u16string::npos) name += c;
    name += u".zpc";
    if (name.size() > 259) name.resize(259);
    return name;
}

std::u16string RenamedFavorite(CPsDlgObj* dialog, const std::u16string& name) {
    std::u16string candidate;
    for (int n = 1; n <= kMaxUserFavorites; ++n) {
        std::string prefix = "(" + std::to_string(n) + ") - ";
        candidate = std::u16string(prefix.begin(), prefix.end()) + name;
        // Cutting happens before the lookup, so the name tested is the one that will be stored.
        // The end is lost, not the prefix: a 32-character name behind "(1) - " loses its last six
        // characters. The minimum keeps resize from padding a short name with NULs.
        candidate.resize(std::min(candidate.size(), kFavoriteNameChars));
        DWORD found = 0;
        if (!FindUserFavoriteByName(dialog, nullptr, candidate, &found)) break;
    }
    return candidate;
}

int ExportFavorite(CPsDlgObj* dialog) {
    UICore::CUICore* core = FavoritesCore(dialog);
    if (core == nullptr) return 0;
    DWORD number = 0;
    core->GetCurrentItemId(kFavoritesFunction, &number);
    UICore::CCoreItemInfo* item = core->FindItem(kFavoritesFunction, number);
    const std::u16string text = FavoriteDisplayText(dialog, item);
    WCHAR buffer[kFavoriteFileChars] = {};
    const std::u16string proposed = FavoriteFileName(text);
    // Copying at most kFavoriteFileChars - 1 characters leaves the last zero of the initialised
    // buffer as terminator.
    std::copy_n(proposed.begin(), std::min<size_t>(proposed.size(), kFavoriteFileChars - 1), buffer);
    OPENFILENAMEW ofn = FavoriteFileDialog(dialog, u"Export", buffer, OFN_OVERWRITEPROMPT);
    if (!GetSaveFileNameW(&ofn)) return 0;

    int written = 0;
    // The exported settings are the stored ones, not those currently set in the UI core.
    // ReadStoredFavorite has already checked their size, which EncodeFavoriteFile requires.
    const auto devmode = item != nullptr ? ReadStoredFavorite(number, dialog) : std::nullopt;
    if (devmode) {
        FavoriteRecord record;
        record.icon = static_cast<DWORD>(FavoriteIcon(dialog, kFavoritesFunction, number));
        record.name = text.substr(0, kFavoriteNameChars);
        // The control's text is preferred, so a comment that is typed but not yet saved is
        // exported. The extra unit in the buffer is for the terminator, which GetWindowTextW
        // includes in its count.
        HWND comment = GetDlgItem(dialog->GetHwnd(), kExportCommentControl);
        if (comment != nullptr) {
            WCHAR typed[kFavoriteCommentChars + 1] = {};
            GetWindowTextW(comment, typed, kFavoriteCommentChars + 1);
            record.comment = typed;
        } else {
            record.comment = FavoriteComment(dialog, item).substr(0, kFavoriteCommentChars);
        }
        record.devmode = *devmode;
        const std::vector<BYTE> bytes = EncodeFavoriteFile(record);
        const std::filesystem::path host = zv::MapPath(std::u16string(buffer));
        written = !bytes.empty() && !host.empty() &&
                          zv::ReplaceFileAtomic(host, std::span<const uint8_t>(bytes.data(), bytes.size()))
                      ? 1
                      : 0;
    }
    dialog->RefreshAll(1);
    return written;
}

int ImportFavorite(CPsDlgObj* dialog) {
    UICore::CUICore* core = FavoritesCore(dialog);
    if (core == nullptr) return 0;
    // Checked before the dialog opens, so the user is not asked for a file that could not be
    // added.
    if (CountUserFavorites(dialog) >= kMaxUserFavorites) {
        ImportMessage(dialog, kImportTooMany, MB_OK);
        return 0;
    }
    WCHAR buffer[kFavoriteFileChars] = {};
    OPENFILENAMEW ofn = FavoriteFileDialog(dialog, u"Import", buffer, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    if (!GetOpenFileNameW(&ofn)) return 0;
    const int added = ImportFavoriteFile(dialog, buffer);
    // The mark is cleared before RefreshAll, so the controls are refreshed against the new state.
    core->SetChangeMark(0);
    dialog->RefreshAll(1);
    return added;
}

}  // namespace UIProc
