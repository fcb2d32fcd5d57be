// zvrender's escapes (DrvEscape): what applications, the driver's own UI
// module and tools ask the module beyond drawing. Answered from the PDEV, the
// driver INI, the settings store and the serial-number library that the INI
// names (loaded for one request only).
#pragma once

#include <cstdint>

#include "platform/gdi/ddi.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// Escape numbers.
constexpr ULONG kEscQuerySupport = 8;      // QUERYESCSUPPORT
constexpr ULONG kEscPhysPageSize = 12;     // GETPHYSPAGESIZE
constexpr ULONG kEscPrintingOffset = 13;   // GETPRINTINGOFFSET
constexpr ULONG kEscSetCopyCount = 17;     // SETCOPYCOUNT
constexpr ULONG kEscPassThrough = 19;      // PASSTHROUGH
constexpr ULONG kEscTechnology = 20;       // GETTECHNOLOGY
constexpr ULONG kEscPrivate = 0x71220;     // serial number and device ID
constexpr ULONG kEscCustom = 0x5A564346;   // "ZVCF": a custom function of one of the driver's modules

// Functions and sub-codes of the private escape's 16-byte request block
// (function, sub-code, options, reserved; uint32 each).
constexpr uint32_t kFnSerialNumber = 0x701;  // from the printer, through the serial-number library
constexpr uint32_t kFnDeviceId = 0x704;      // from the driver INI
constexpr uint32_t kFnStoredSerial = 0x712;  // the one kept in the settings store
constexpr uint32_t kFnNoOutput = 0x706;      // passes the block check without an output (with sub-code 115)
constexpr uint32_t kSubData = 113;
constexpr uint32_t kSubSize = 114;
constexpr uint32_t kSubNoOutput = 115;
constexpr uint32_t kOptWide = 0x1;  // device ID in UTF-16

// Results of the private escape.
constexpr int32_t kPrivOk = 1;
constexpr int32_t kPrivUnknownFunction = -1;
constexpr int32_t kPrivUnknownSubCode = -2;
constexpr int32_t kPrivOutputTooSmall = -3;
constexpr int32_t kPrivBadRequest = -4;
constexpr int32_t kPrivNotAvailable = -50;

// The technology name: "VKX/Page" and two NULs.
constexpr char kTechnologyName[10] = {'V', 'K', 'X', '/', 'P', 'a', 'g', 'e', 0, 0};

// The longest device ID the module reports, in characters.
constexpr size_t kDeviceIdMax = 20;

// The hook (GDI hook 24). The private escape's result is a signed 32-bit value.
ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// The serial-number library's result as the private escape reports it:
// 0 -> 1; -10 and -2 -> -7; -5 -> -4; -4 -> -3; -1 -> -5; any other r -> r - 20.
int32_t MapGsnResult(int32_t r);

// The settings-store key of a printer's stored serial number:
// "SOFTWARE\ZAVRO\PRINTER\<model>\SerialID\<printer>", the printer name as one
// key level (its backslashes become commas, as in "\\server\queue" ->
// ",,server,queue"). False when the path would not fit in 260 characters.
bool SerialDataKey(const char* model, const char* printer, char key[260]);
// Stores the serial bytes as "SerialData" (binary) under that key, creating
// the missing keys; true when the value was set.
bool StoreSerialData(const RenderPDEV* p, const BYTE* data, DWORD size);
// Reads "SerialData": with data null only its size; false when the key or
// the value is missing or does not fit.
bool ReadSerialData(const RenderPDEV* p, BYTE* data, DWORD* size);

// The device ID the module reports: the INI's DeviceID value (a plain value,
// never a module file), its last path part without extension, at most 20
// characters; empty when the key is missing.
void DeviceIdOf(const char* iniPath, char out[kDeviceIdMax + 1]);

// Number of open custom-escape sessions of this process, and the end of all
// of them with their modules (for tests and the fuzz target).
size_t OpenCustomSessions();
void CloseCustomSessions();

}  // namespace zvrender
