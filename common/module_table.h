// The driver INI's module table: each driver module finds the module files of
// its siblings and of the installed model through the section "User Mode
// Printer Driver Information" of the driver INI, naming the key it wants by a
// DriverModuleCode. Also the small services that go with it: loading the
// resource module as a data file, copying a resource, and ANSI/wide copies.
// All text here is ANSI (the process's ANSI code page). No state; any thread.
#pragma once

#include "platform/base/types.h"

using DriverModuleCode = SHORT;

// The 21 codes of the table.
constexpr DriverModuleCode kResourceModule = 1;
constexpr DriverModuleCode kUserIFModule = 2;
constexpr DriverModuleCode kDrvPageModule = 16;
constexpr DriverModuleCode kPrnPageModule = 17;
constexpr DriverModuleCode kPrnMonoModule = 21;
constexpr DriverModuleCode kDrvMonoModule = 22;
constexpr DriverModuleCode kPane5Module = 24;
constexpr DriverModuleCode kIMMDModule = 27;
constexpr DriverModuleCode kJobConModule = 28;
constexpr DriverModuleCode kOutputModuleI = 34;
constexpr DriverModuleCode kUMDModule = 43;
constexpr DriverModuleCode kIMMDMonoModule = 87;
constexpr DriverModuleCode kModelName = 88;
constexpr DriverModuleCode kSmallQKAPIModule = 89;
constexpr DriverModuleCode kUIResourceModule = 200;
constexpr DriverModuleCode kTintModule = 201;
constexpr DriverModuleCode kPreviewDrvPageModule = 202;
constexpr DriverModuleCode kPreviewIMMDModule = 203;
constexpr DriverModuleCode kPreviewJobEditExe = 204;
constexpr DriverModuleCode kPreviewJobEditHelp = 205;
constexpr DriverModuleCode kDeviceID = 206;

inline constexpr char kModuleSection[] = "User Mode Printer Driver Information";
inline constexpr char kMissingKeyMarker[] = "Error";

// The key name of a code, or null when the code is not in the table.
LPCSTR ModuleKeyName(DriverModuleCode code);

// Reads the key of the code from the INI into value (valueSize characters,
// MAX_PATH by default; at most 260 are asked for). 1 when the key has a value;
// 0 when the code is not in the table (the INI is not read, value untouched)
// or the key is missing or reads exactly "Error" (value then holds "Error").
int GetModuleKeyValue(DriverModuleCode code, LPCSTR iniPath, LPSTR value, DWORD valueSize = MAX_PATH);

// The INI's folder (up to and including its last separator) followed by the
// key's value, in path (MAX_PATH characters). 0, and path untouched, when the
// key has no value, the INI path has no folder, the result would not fit, or
// the value is not a plain relative name inside the INI's folder (an absolute
// path, a drive, or a ".." part).
int GetModulePath(DriverModuleCode code, LPSTR path, LPCSTR iniPath);

// The resource module (code 1) loaded as a data file (its code never runs),
// or null. The caller frees it with FreeLibrary.
HMODULE LoadResourceModule(LPCSTR iniPath);

// A new zero-initialised GlobalAlloc block with exactly SizeofResource bytes
// of the resource (found by the caller with FindResource in that module), or
// null. The caller frees it with GlobalFree.
HGLOBAL CopyResourceData(HMODULE module, HRSRC resource);

// New GlobalAlloc copies, terminated, in the other character set (ANSI code
// page), or null (also for an empty or null text). Freed with GlobalFree.
LPSTR WideToAnsiAlloc(LPCWSTR text);
LPWSTR AnsiToWideAlloc(LPCSTR text);
