#include "ui/core/traceservices.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "ui/core/settingsvalues.h"

void WriteTraceLog(const char* message, const char* raw, int /*reserved1*/, int /*reserved2*/) {
    DDI::CIFAUDF settings;
    if ((settings.GetTraceMode() & 0x1) == 0) return;
    char line[kTraceLineSize] = {};
    if (message != nullptr) FormatTraceLine(message, line);
    AppendTraceLog(message != nullptr ? line : nullptr, raw);
}

void BlankDevmodeSecrets(BYTE* devmode, size_t size) {
    if (devmode == nullptr) return;
    struct Range {
        size_t offset, length;
    };
    static constexpr Range kSecrets[] = {{2212, 8}, {2220, 16}, {2236, 16}};
    for (const Range& r : kSecrets) {
        if (r.offset >= size) continue;
        size_t n = std::min(r.length, size - r.offset);
        std::memset(devmode + r.offset, 0, n);
    }
}

// ---- Spooler information -------------------------------------------------------------

namespace {

// The room the information is first read into: a printer's with its
// DEVMODE fits, so one request answers (each takes the printer's lock and
// reads its record); a longer one is asked for again with room for all of it.
constexpr DWORD kInfoRoom = 16u << 10;

template <class Info, class Query>
Info* AllocInfo(HANDLE printer, Query query) {
    if (printer == nullptr) return nullptr;
    DWORD needed = 0;
    if (auto* first = static_cast<BYTE*>(GlobalAlloc(GPTR, kInfoRoom))) {
        if (query(first, kInfoRoom, &needed)) return reinterpret_cast<Info*>(first);
        GlobalFree(first);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) needed = 0;
    } else {
        query(nullptr, 0, &needed);
    }
    if (needed == 0) return nullptr;
    auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
    if (block == nullptr) return nullptr;
    DWORD again = 0;
    if (!query(block, needed, &again)) {
        GlobalFree(block);
        return nullptr;
    }
    return reinterpret_cast<Info*>(block);
}

}  // namespace

PRINTER_INFO_2W* AllocPrinterInfo2(HANDLE printer) {
    return AllocInfo<PRINTER_INFO_2W>(printer, [printer](BYTE* buf, DWORD size, DWORD* needed) {
        return GetPrinterW(printer, 2, buf, size, needed);
    });
}

DRIVER_INFO_2W* AllocDriverInfo2(HANDLE printer) {
    return AllocInfo<DRIVER_INFO_2W>(printer, [printer](BYTE* buf, DWORD size, DWORD* needed) {
        return GetPrinterDriverW(printer, nullptr, 2, buf, size, needed);
    });
}

// ---- Strings, files and the user ---------------------------------------------------------

int GetCurrentUserName(std::u16string* name) {
    if (name == nullptr) return 0;
    WCHAR buffer[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size)) return 0;
    *name = buffer;
    return 1;
}

void StripPrinterName(std::u16string* name) {
    if (name == nullptr) return;
    size_t comma = name->find(u',');
    if (comma != std::u16string::npos) name->erase(comma);
    size_t slash = name->rfind(u'\\');
    if (slash != std::u16string::npos) name->erase(0, slash + 1);
}

int EndsWithIgnoreCase(const WCHAR* text, const WCHAR* suffix) {
    if (text == nullptr || suffix == nullptr) return 0;
    size_t tl = zv::StrLen(text), sl = zv::StrLen(suffix);
    if (tl < sl) return 0;
    const WCHAR* tail = text + (tl - sl);
    for (size_t i = 0; i < sl; ++i) {
        if (ToLowerW(tail[i]) != ToLowerW(suffix[i])) return 0;
    }
    return 1;
}

int FileExists(const WCHAR* path) {
    if (path == nullptr || *path == 0) return 0;
    // A plain name is one status call (the mapped path is found without
    // regard to case, as a search finds it); a pattern is searched for.
    bool pattern = false;
    for (const WCHAR* c = path; *c != 0 && !pattern; ++c) pattern = *c == u'*' || *c == u'?';
    if (!pattern) {
        const DWORD attributes = GetFileAttributesW(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
    }
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path, &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

int CreateSubFolder(std::u16string* folder, const WCHAR* name) {
    if (folder == nullptr || folder->empty()) return 0;
    if (folder->back() != u'\\') folder->push_back(u'\\');
    if (name != nullptr) folder->append(name);
    if (CreateDirectoryW(folder->c_str(), nullptr)) return 1;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}

DWORD GetLocaleDefaultPaperId() {
    // The paper of the user's locale (LC_PAPER): Letter is 216 mm wide.
    locale_t loc = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return 9;
    const char* width = nl_langinfo_l(_NL_PAPER_WIDTH, loc);
    // _NL_PAPER_WIDTH answers the number itself in the pointer's place.
    auto mm = static_cast<unsigned>(reinterpret_cast<uintptr_t>(width));
    freelocale(loc);
    return mm == 216 ? 1 : 9;
}
