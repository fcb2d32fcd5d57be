// The driver UI library's exports that the arranger binds by name, as C
// function types: texts, dialog templates, run-time lists and the help path
// of a resource context; DEVMODE validation; the external settings dialog;
// the device capabilities. The library and its test stand-in are defined
// with these types. Texts are UTF-16 and stay owned by the library
// (one shared buffer: copy a text before the next call).
#pragma once

#include "platform/base/types.h"

namespace zv::arr::ui {

using ZVMIResourceInitFn = void* (*)(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR dataFile);
using ZVMIResourceExitFn = void (*)(void* context);
using ZVMIGetStringFn = LPCWSTR (*)(void* context, UINT id);
using ZVMIGetDlgTemplateFn = const void* (*)(void* context, UINT id);
using ZVMIGetDynamicDataFn = LPCWSTR (*)(void* context, UINT id);
using ZVMIGetHelpPathFn = LPCWSTR (*)(void* context);
// devmodeIn may be null (the printer's default); devmodeOut takes 7,000 bytes.
using ValidateZVMIPrintFn = BOOL (*)(HANDLE printer, const void* devmodeIn, void* devmodeOut, int reason);
using ExternalDlgInitFn = void* (*)(LPCWSTR printerName, HANDLE printer, const void* devmode, BOOL idDisplay);
// 1 when the user confirmed; any other code is "not confirmed".
using ExternalDlgShowFn = int (*)(void* dialog, HWND parent, int subDialog);
using ExternalDlgGetDevmodeFn = int (*)(void* dialog, void* devmode);
using ExternalDlgExitFn = void (*)(void* dialog);
// DrvDeviceCapabilities is called through the printer interface's own type,
// PFN_DrvDeviceCapabilities (platform/spool/printerui.h).

inline constexpr char kResourceInit[] = "ZVMIResourceInit";
inline constexpr char kResourceExit[] = "ZVMIResourceExit";
inline constexpr char kGetString[] = "ZVMIGetString";
inline constexpr char kGetDlgTemplate[] = "ZVMIGetDlgTemplate";
inline constexpr char kGetDynamicData[] = "ZVMIGetDynamicData";
inline constexpr char kGetHelpPath[] = "ZVMIGetHelpPath";
inline constexpr char kValidatePrint[] = "ValidateZVMIPrint";
inline constexpr char kDlgInit[] = "ExternalDlgInit";
inline constexpr char kDlgShow[] = "ExternalDlgShow";
inline constexpr char kDlgGetDevmode[] = "ExternalDlgGetDevmode";
inline constexpr char kDlgExit[] = "ExternalDlgExit";
inline constexpr char kDeviceCapabilities[] = "DrvDeviceCapabilities";

// The driver's DEVMODE: 220 public bytes and the 6,780-byte private part.
constexpr size_t kDevmodeSize = 7000;
constexpr size_t kDevmodeFlagsWord = 2348;     // u32: 0x80 and 0x100 cleared after a validation
constexpr size_t kDevmodeReasonWord = 2380;    // u16: 101 before a validation with reason 21
constexpr size_t kDevmodeColourFlags = 2340;   // u32: 0x10000 monochrome on a colour printer
constexpr size_t kDevmodeUserName = 5320;      // 24 UTF-16 characters
constexpr size_t kDevmodeComputerName = 5368;  // 16 UTF-16 characters
constexpr int kReasonStart = 0;
constexpr int kReasonPrintPath = 21;

// Public DEVMODE fields (byte offsets) and their field bits.
constexpr size_t kDmFields = 72;
constexpr size_t kDmOrientation = 76;
constexpr size_t kDmPaperSize = 78;
constexpr size_t kDmPaperLength = 80;
constexpr size_t kDmPaperWidth = 82;
constexpr size_t kDmCopies = 86;
constexpr size_t kDmDefaultSource = 88;
constexpr size_t kDmPrintQuality = 90;
constexpr size_t kDmColor = 92;
constexpr size_t kDmDuplex = 94;
constexpr size_t kDmCollate = 100;
constexpr uint32_t kFieldOrientation = 0x1;
constexpr uint32_t kFieldPaperSize = 0x2;
constexpr uint32_t kFieldPaperLength = 0x4;
constexpr uint32_t kFieldPaperWidth = 0x8;
constexpr uint32_t kFieldCopies = 0x100;
constexpr uint32_t kFieldDefaultSource = 0x200;
constexpr uint32_t kFieldPrintQuality = 0x400;
constexpr uint32_t kFieldColor = 0x800;
constexpr uint32_t kFieldDuplex = 0x1000;
constexpr uint32_t kFieldCollate = 0x8000;

// Device capabilities the arranger asks.
constexpr WORD kCapPapers = 2;
constexpr WORD kCapDuplex = 7;
constexpr WORD kCapPaperNames = 16;
constexpr WORD kCapPersonality = 25;
constexpr WORD kCapMediaReady = 29;
constexpr WORD kCapColorDevice = 32;

}  // namespace zv::arr::ui
