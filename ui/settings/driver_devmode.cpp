// The driver DEVMODE: validity test, source copy, fixed header, trace dump.
#include "ui/settings/driver_devmode.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"

using namespace DriverDevmode;
namespace le = zv::le;

// Recognises, copies, stamps and dumps the driver's 7,000-byte DEVMODE, reading and writing it by
// byte offset. A record counts as the driver's own when five header words match, and
// ApplyDevmodeHeader writes those same words. For dumps, KnownLayout tells current and older
// layouts apart, which decides both how many bytes are shown and where the secret texts lie.
// DumpDevmodeToTrace checks the trace mode, and FormatDevmodeDump then blanks those texts in a
// private copy before turning it into hex.
BOOL IsValidDEVMODE(const DEVMODEW* devmode) {
    if (devmode == nullptr) return FALSE;
    const BYTE* p = reinterpret_cast<const BYTE*>(devmode);
    if (le::get16(p, kDriverVersionOff) != kDriverVersion) return FALSE;
    if (le::get16(p, kSpecVersionOff) != kSpecVersion) return FALSE;
    if (le::get16(p, kDmSize) != kStandardSize) return FALSE;
    if (le::get16(p, kDmDriverExtra) != kPrivateSize) return FALSE;
    return le::get16(p, kPrivateSizeWord) == kPrivateSize ? TRUE : FALSE;
}

BOOL CopyDriverDevmode(const DEVMODEW* source, BYTE** out) {
    if (out == nullptr) return FALSE;
    *out = nullptr;
    if (source == nullptr) return FALSE;
    const BYTE* p = reinterpret_cast<const BYTE*>(source);
    // The copy below reads exactly 7,000 bytes, so the source must claim that total, as 220 + 6780
    // does.
    if (static_cast<size_t>(le::get16(p, kDmSize)) + le::get16(p, kDmDriverExtra) != kSize) return FALSE;
    BYTE* copy = new (std::nothrow) BYTE[kSize];
    if (copy == nullptr) return FALSE;
    std::memcpy(copy, p, kSize);
    *out = copy;
    return TRUE;
}

// Array delete matches the array new in CopyDriverDevmode; null is accepted.
void FreeDriverDevmode(BYTE* copy) { delete[] copy; }

void ApplyDevmodeHeader(BYTE* image, INameAnswer* ini, char* moduleText) {
    if (image == nullptr) return;
    le::put16(image, kDriverVersionOff, kDriverVersion);
    le::put16(image, kSpecVersionOff, kSpecVersion);
    le::put16(image, kDmSize, kStandardSize);
    le::put16(image, kDmDriverExtra, kPrivateSize);
    le::put16(image, kPrivateSizeWord, kPrivateSize);

    if (ini != nullptr) {
        WCHAR name[kDeviceNameChars] = {};
        if (ini->GetAnswer(kIniDriverNameForInstall, name, static_cast<int>(kDeviceNameChars))) {
            name[kDeviceNameChars - 1] = 0;
            // All 32 characters are written, so nothing of a longer earlier name stays behind.
            for (size_t i = 0; i < kDeviceNameChars; ++i) le::put16(image, kDeviceName + 2 * i, name[i]);
        }
        WCHAR module[30] = {};
        if (ini->GetAnswer(kIniUserIFModule, module, 30)) {
            module[29] = 0;
            char text[128] = {};
            // What follows "DLLName32=" in text: 29 characters of up to 4 bytes each, and the zero.
            char ansi[sizeof text - 10] = {};
            // A failed conversion leaves an empty name, and the text is then just "DLLName32=".
            if (WideCharToMultiByte(CP_THREAD_ACP, 0, module, -1, ansi, sizeof ansi, nullptr, nullptr) == 0)
                ansi[0] = 0;
            ansi[sizeof ansi - 1] = 0;
            std::snprintf(text, sizeof text, "DLLName32=%s", ansi);
            // The whole 128-byte buffer is copied, so moduleText must have that much room.
            if (moduleText != nullptr) std::memcpy(moduleText, text, sizeof text);
            std::memset(image + kModuleText, 0, kModuleTextSize);
            size_t n = std::strlen(text);
            // At most 31 bytes go into the cleared field, which keeps a closing zero. The prefix
            // takes 10 of them, leaving 21 for the module name.
            if (n > kModuleTextSize - 1) n = kModuleTextSize - 1;
            std::memcpy(image + kModuleText, text, n);
        }
    }

    le::put16(image, kScale, 100);
    // Only the manual-duplex bit is dropped; the other bits of the word belong to other settings.
    le::put32(image, kWordE, le::get32(image, kWordE) & ~kEManualDuplex);
    le::put32(image, kICMIntent, 0);
    le::put32(image, kMediaType, 0);
    le::put32(image, kDitherType, 0);
    le::put32(image, kICMMethod, 1);
    // The mask clears bits 17 to 28, among them the four ICM bits, in step with the ICM, media and
    // dither fields fixed above.
    le::put32(image, kFields, le::get32(image, kFields) & kHeaderFieldsMask);
    std::memset(image + kLogPixelsBlock, 0, kLogPixelsBlockSize);
    std::memset(image + kReservedBlock, 0, kReservedBlockSize);
}

namespace {

// The driver layout a DEVMODE has (by its dmSize, driver version and private
// size), or null for a DEVMODE of no known layout.
const OlderLayout* KnownLayout(const BYTE* dm) {
    // The layouts in kLayouts all share the 220-byte standard part, so another dmSize rules out
    // every one of them.
    if (le::get16(dm, kDmSize) != kStandardSize) return nullptr;
    WORD version = le::get16(dm, kDriverVersionOff);
    WORD extra = le::get16(dm, kDmDriverExtra);
    for (const OlderLayout& l : kLayouts)
        if (l.driverVersion == version && l.driverExtra == extra) return &l;
    return nullptr;
}

}  // namespace

void BlankDriverDevmodeSecrets(BYTE* devmode, size_t size) {
    if (devmode == nullptr) return;
    // KnownLayout reads up to the end of dmDriverExtra, byte 71, so at least 72 bytes must be
    // there.
    if (size >= kDmDriverExtra + 2) {
        if (const OlderLayout* l = KnownLayout(devmode)) {
            if (l->secretsEnd <= size) std::memset(devmode + l->secretsBegin, 0, l->secretsEnd - l->secretsBegin);
            return;
        }
    }
    // Whatever of the current layout's places the bytes cover.
    BlankDevmodeSecrets(devmode, size);
}

size_t DevmodeDumpSize(const BYTE* devmode) {
    if (devmode == nullptr) return 0;
    if (const OlderLayout* l = KnownLayout(devmode)) return kStandardSize + l->driverExtra;
    size_t size = le::get16(devmode, kDmSize);
    // For a foreign DEVMODE the private part is left out, and a dmSize below 220 shortens the dump
    // further.
    return size < kStandardSize ? size : kStandardSize;
}

std::string FormatDevmodeDump(const BYTE* devmode, const BYTE* second, int callType, int direction) {
    char head[256];
    std::snprintf(head, sizeof head, "%s DEVMODE CfgxNum:%d\r\n", direction != 0 ? "IN" : "OUT", callType);
    std::string text = head;
    const BYTE* dm = devmode;
    if (dm == nullptr) {
        text += "Devmode Is NULL\r\n";
        // The second record stands in when the first is null; with both null the text ends after
        // the two lines.
        dm = second;
    }
    if (dm == nullptr) return text;

    size_t size = DevmodeDumpSize(dm);
    // Blanking works on this copy, so the caller's record keeps its texts.
    std::vector<BYTE> copy(dm, dm + size);
    BlankDriverDevmodeSecrets(copy.data(), copy.size());

    // Each byte needs at most three characters and each row two for its line end. For 7,000 bytes
    // that is 218 full rows and a last row of 24.
    text.reserve(text.size() + size * 3 + size / 32 * 2 + 2);
    char cell[4];
    size_t full = size / 32;
    for (size_t row = 0; row < full; ++row) {
        for (size_t i = 0; i < 32; ++i) {
            std::snprintf(cell, sizeof cell, "%02x", copy[row * 32 + i]);
            text += cell;
            if (i != 31) text += ' ';
        }
        text += "\r\n";
    }
    size_t rest = size % 32;
    // Unlike a full row, the short last row keeps a space after its final byte.
    for (size_t i = 0; i < rest; ++i) {
        std::snprintf(cell, sizeof cell, "%02x ", copy[full * 32 + i]);
        text += cell;
    }
    if (rest != 0) text += "\r\n";
    return text;
}

void DumpDevmodeToTrace(const BYTE* devmode, const BYTE* second, int callType, int direction) {
    DDI::CIFAUDF settings;
    LONG mode = settings.GetTraceMode();
    if ((mode & 0x1) == 0 || (mode & 0x2) != 0) return;
    std::string text = FormatDevmodeDump(devmode, second, callType, direction);
    WriteTraceLog(nullptr, text.c_str());
}
