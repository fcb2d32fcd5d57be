/*
 * Fetches a printer's level 1 forms into one byte buffer, enlarging it to the size the spooler
 * asks for, with at most four requests.
 */
#include "ui/settings/spoolerforms.h"

#include "platform/spool/spool.h"

namespace UIProc {

std::vector<BYTE> SpoolerForms(HANDLE printer, DWORD* count) {
    *count = 0;
    constexpr DWORD kMost = 1u << 26;
    std::vector<BYTE> buffer(kSpoolerFormsRoom);
    // Forms added between two requests can make the list longer again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD needed = 0, returned = 0;
        if (EnumFormsW(printer, 1, buffer.data(), DWORD(buffer.size()), &needed, &returned)) {
            if (size_t(returned) > buffer.size() / sizeof(FORM_INFO_1W)) return {};
            *count = returned;
            return buffer;
        }
        // A demanded size that would not enlarge the buffer, or one above 64 MiB, ends the
        // attempts.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size() || needed > kMost) return {};
        buffer.assign(needed, 0);
    }
    return {};
}

}  // namespace UIProc
