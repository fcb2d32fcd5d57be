/*
 * Finds and creates the forms data folder and answers small questions about the system and a
 * file's date. GetFormDataFolder builds the path in a local buffer, using CreateSharedFolder for
 * each of its two own levels, and hands it to the caller only when every step succeeded.
 * GetPlatformKind and GetFileDate stand alone and keep no state.
 */
#include "ui/forms/formfolder.h"

#include <sys/stat.h>

#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/sync/sync.h"
#include "ui/forms/formnames.h"

namespace Forms {

int GetPlatformKind() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return 0;
    if (info.dwPlatformId == 1) return 1;  // the old consumer line
    if (info.dwPlatformId != 2) return 0;
    if (info.dwMajorVersion <= 4) return 2;
    return info.dwMajorVersion == 5 ? 3 : 4;
}

int CreateSharedFolder(LPCWSTR path) {
    if (!path || !path[0]) return 0;
    const auto host = zv::MapPath(std::u16string_view(path));
    if (host.empty()) return 0;
    struct stat st{};
    if (::stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
    // Only the last component is made; its parent must exist.
    if (::stat(host.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    return zv::CreateDirectories(host, 0770) ? 1 : 0;
}

int GetFormDataFolder(LPWSTR buffer) {
    if (!buffer) return 0;
    buffer[0] = 0;
    // Every platform this runs on is of kind 4: the folder is always the one
    // in the common documents folder, never the system directory.
    WCHAR path[kMaxPath] = {};
    // The order matters: CreateSharedFolder makes one level only, so the outer folder must exist
    // before the inner one is tried. Appending an empty name at the end adds just the closing
    // backslash.
    const bool ok = SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DOCUMENTS, TRUE) &&
                    AppendPathComponent(path, u"ZAVRO") && CreateSharedFolder(path) &&
                    AppendPathComponent(path, u"ZAVRO Pane!5 Data") && CreateSharedFolder(path) &&
                    AppendPathComponent(path, u"");
    if (!ok) return 0;
    for (int i = 0; i < kMaxPath; ++i) {
        buffer[i] = path[i];
        if (!path[i]) break;
    }
    return 1;
}

int GetFileDate(LPCWSTR path, int* year, int* month, int* day) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    FILETIME written{}, local{};
    SYSTEMTIME st{};
    // The stored time is UTC; it is made local before being split, so a file written near midnight
    // may show the neighbouring day.
    const bool ok = GetFileTime(h, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
                    FileTimeToSystemTime(&local, &st);
    CloseHandle(h);
    if (!ok) return 0;
    if (year) *year = st.wYear;
    if (month) *month = st.wMonth;
    if (day) *day = st.wDay;
    return 1;
}

}  // namespace Forms
