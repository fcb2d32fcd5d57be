/*
 * Adds the arranger program to the platform's elevation policy list and takes it out again.
 * Registration reads folder and file name from the INI, checks them, creates the marker, writes
 * the entry under a fresh GUID and stores that GUID under the marker; removal follows the same
 * trail back. Two stores are involved: the ZVAUDF calls reach the settings store with the marker,
 * the ZVREG and Reg calls the real registry with the entry. The marker is the only link between
 * them, so the order of the steps matters in both directions.
 */
#include "ui/framework/elevation.h"

#include <cstring>

#include "common/audf.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsfiles.h"
#include "ui/core/settingsvalues.h"

namespace UIProc {

namespace {

constexpr int kIniArranger = 8;  // PreviewJobEditExe

// Only A to Z are folded; other letters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Slash and backslash count as equal, so "C:/Drv/Mod" starts with "c:\drv\". An empty prefix
// matches nothing, which refuses an INI path without a folder. The prefix's closing backslash
// keeps "C:\Drv2" from passing as "C:\Drv\", but it also means that a folder equal to the INI's
// must end in a separator.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i] == u'/' ? u'\\' : Lower(text[i]);
        char16_t b = prefix[i] == u'/' ? u'\\' : Lower(prefix[i]);
        if (a != b) return false;
    }
    return true;
}

// Whole parts are compared: "x\..\y" is caught, "a..b" is not. After the last part start is one
// past the size, which ends the loop.
bool HasParentPart(const std::u16string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string::npos) end = path.size();
        if (path.compare(start, end - start, u"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool IsPlainFileName(const std::u16string& name) {
    // The colon is refused as well as the separators, so a drive-relative name such as "C:x.exe"
    // does not pass.
    return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"\\/:") == std::u16string::npos;
}

// The folder of the INI, with its backslash.
std::u16string IniFolder(const std::u16string& iniPath) {
    const size_t cut = iniPath.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : iniPath.substr(0, cut + 1);
}

void DeleteMarker(const std::u16string& marker) { ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, marker.c_str()); }

// The GUID text of a new GUID; empty when none can be made.
std::u16string NewGuidText() {
    GUID g{};
    if (FAILED(CoCreateGuid(&g))) return {};
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&g, &text) != RPC_S_OK || text == nullptr) return {};
    // The RPC runtime allocates the text, so it is copied first and then freed with
    // RpcStringFreeW. It comes without braces, the form IsGuidText expects.
    std::u16string out(text);
    RpcStringFreeW(&text);
    return IsGuidText(out) ? out : std::u16string();
}

bool SetString(HKEY key, const WCHAR* name, const std::u16string& value) {
    // REG_SZ data is counted in bytes with its terminator: "ab" is written as (2 + 1) * 2 = 6
    // bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

}  // namespace

// Registration and removal both build the path here, so they meet at the same key. Both turn away
// a null or empty install name before calling.
std::u16string ElevationMarkerKey(const WCHAR* installName) {
    return std::u16string(u"Software\\ZAVRO\\PRINTER\\") + (installName != nullptr ? installName : u"") + u"\\" +
           kElevationMarkerName;
}

bool IsGuidText(const std::u16string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The test works both ways: a hyphen must stand at 8, 13, 18 and 23 and nowhere else.
        // CLSIDFromString then checks the digits and needs the braces added.
        if (hyphen != (c == u'-')) return false;
    }
    GUID g{};
    return SUCCEEDED(CLSIDFromString((u"{" + text + u"}").c_str(), &g));
}

BOOL RegisterElevationPolicy(const WCHAR* printerName, const WCHAR* dataFile, const WCHAR* installName, int,
                             DWORD) {
    if (dataFile == nullptr || installName == nullptr || *installName == 0) return FALSE;
    // 1. The driver's module folder and the arranger's file name.
    CFilePagePath paths;
    // Without a printer name the data file alone serves to locate the INI.
    if (printerName != nullptr)
        paths.BindPrinter(printerName, dataFile);
    else
        paths.SetIniFile(dataFile);
    const std::u16string folder = paths.ModuleFolder();
    CNamePageAnswer ini(&paths);
    std::u16string arranger;
    if (folder.empty() || !ini.ReadKey(kIniArranger, &arranger) || arranger.empty()) return FALSE;
    if (HasParentPart(folder) || !StartsWithNoCase(folder, IniFolder(paths.IniPath())) ||
        !IsPlainFileName(arranger))
        return FALSE;
    // 2. No platform list: nothing is registered.
    {
        // This is tested before the marker is created. A marker left on a system without the list
        // would make later calls answer TRUE with nothing registered.
        ZVREG::CRegistryReal platform(HKEY_LOCAL_MACHINE, kElevationPolicyKey, FALSE, KEY_READ);
        if (!platform.IsOpen()) return FALSE;
    }
    // 3. The marker: there already means registered already.
    const std::u16string marker = ElevationMarkerKey(installName);
    HKEY markerKey = nullptr;
    DWORD disposition = 0;
    // Creating the key is also the test for it: only REG_CREATED_NEW_KEY goes on to write an
    // entry.
    if (ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, marker.c_str(), KEY_ALL_ACCESS, &markerKey, &disposition) != 0)
        return FALSE;
    ZVAUDFCloseKey(markerKey);
    if (disposition != REG_CREATED_NEW_KEY) return TRUE;
    // 4. The entry's GUID.
    const std::u16string guid = NewGuidText();
    // Only the marker exists at this point, so it is all that has to be undone.
    if (guid.empty()) {
        DeleteMarker(marker);
        return FALSE;
    }
    // 5. and 6. The entry with its three values.
    const std::u16string entry = u"{" + guid + u"}";
    // The policy key's path already ends in a backslash, so the entry's name is appended directly.
    const std::u16string entryPath = std::u16string(kElevationPolicyKey) + entry;
    ZVREG::CRegistryReal key;
    key.RegKeyCreate(HKEY_LOCAL_MACHINE, entryPath.c_str(), KEY_ALL_ACCESS);
    if (!key.IsOpen()) {
        DeleteMarker(marker);
        return FALSE;
    }
    const DWORD policy = kElevationPolicy;
    const bool written = SetString(key.Key(), u"AppName", arranger) && SetString(key.Key(), u"AppPath", folder) &&
                         RegSetValueExW(key.Key(), u"Policy", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&policy),
                                        sizeof policy) == ERROR_SUCCESS;
    // Closed before undo may delete the same key.
    key.RegKeyClose();
    // A half-written entry, or one whose GUID the marker lacks, would stay for
    // good behind the marker: the removal could not find it and no later
    // event would try again.  Both go, so the next event registers anew.
    auto undo = [&] {
        ZVREG::CRegistryReal platform(HKEY_LOCAL_MACHINE, kElevationPolicyKey, FALSE, KEY_ALL_ACCESS);
        if (platform.IsOpen()) platform.RegDeleteKeyTree(entry.c_str());
        DeleteMarker(marker);
        return FALSE;
    };
    if (!written) return undo();
    // 7. The GUID under the marker.
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, marker.c_str(), KEY_ALL_ACCESS, &markerKey, nullptr) != 0) return undo();
    // The GUID has 36 characters, so with the terminator (36 + 1) * 2 = 74 bytes are written.
    const DWORD rc = ZVAUDFSetValueEx(markerKey, u"GUID", 0, REG_SZ, reinterpret_cast<const BYTE*>(guid.c_str()),
                                      kElevationGuidBytes);
    ZVAUDFCloseKey(markerKey);
    return rc == 0 ? TRUE : undo();
}

// The entry is deleted first and the marker last, because the marker holds the only record of the
// GUID. A failed deletion can therefore be tried again.
BOOL RemoveElevationPolicy(const WCHAR* installName) {
    if (installName == nullptr || *installName == 0) return TRUE;
    const std::u16string marker = ElevationMarkerKey(installName);
    HKEY markerKey = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, marker.c_str(), KEY_ALL_ACCESS, &markerKey, nullptr) != 0) return TRUE;
    // The buffer has 74 / 2 + 1 = 38 zeroed characters and the query may fill 37, so the text is
    // terminated even if the stored value is not.
    WCHAR text[kElevationGuidBytes / sizeof(WCHAR) + 1] = {};
    DWORD type = 0, size = kElevationGuidBytes;
    const bool read = ZVAUDFQueryValueEx(markerKey, u"GUID", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                          0 &&
                      type == REG_SZ;
    ZVAUDFCloseKey(markerKey);
    const std::u16string guid = read ? std::u16string(text) : std::u16string();
    if (IsGuidText(guid)) {
        ZVREG::CRegistryReal platform(HKEY_LOCAL_MACHINE, kElevationPolicyKey, FALSE, KEY_ALL_ACCESS);
        if (platform.IsOpen()) {
            const std::u16string entry = u"{" + guid + u"}";
            HKEY probe = nullptr;
            // The probe keeps an entry that is already gone from counting as a failed deletion;
            // the marker is then removed as usual.
            if (RegOpenKeyExW(platform.Key(), entry.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
                RegCloseKey(probe);
                if (!platform.RegDeleteKeyTree(entry.c_str())) return FALSE;
            }
        }
    }
    DeleteMarker(marker);
    return TRUE;
}

}  // namespace UIProc
