// The printer interface between the spooler (and the common property-sheet
// host) and a printer driver's configuration module: the capability numbers
// of DrvDeviceCapabilities, the property-sheet reasons and headers, the
// printer and driver events and the structures they carry.  Declarations
// only; the module that implements the interface exports the functions.
#pragma once

#include <cstddef>

#include "platform/base/dialog_results.h"
#include "platform/base/types.h"

// ---- Device capabilities --------------------------------------------------------
constexpr WORD DC_FIELDS = 1;
// These numbers reach the driver's module as iDevCap at run time, so both sides must agree on
// them; changing one here would silently ask a different question.
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_VERSION = 10;
constexpr WORD DC_DRIVER = 11;
// Each name takes a fixed DC_BINNAME_CHARS entry: 3 bins need 72 UTF-16 characters, or 144 bytes.
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_FILEDEPENDENCIES = 14;
constexpr WORD DC_TRUETYPE = 15;
// Each name takes a fixed DC_PAPERNAME_CHARS entry, so 10 papers need 640 UTF-16 characters, or
// 1280 bytes.
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_BINADJUST = 19;
constexpr WORD DC_EMF_COMPLIANT = 20;
constexpr WORD DC_DATATYPE_PRODUCED = 21;
constexpr WORD DC_COLLATE = 22;
constexpr WORD DC_MANUFACTURER = 23;
constexpr WORD DC_MODEL = 24;
constexpr WORD DC_PERSONALITY = 25;
constexpr WORD DC_PRINTRATE = 26;
constexpr WORD DC_PRINTRATEUNIT = 27;
constexpr WORD DC_PRINTERMEM = 28;
constexpr WORD DC_MEDIAREADY = 29;
constexpr WORD DC_STAPLE = 30;
constexpr WORD DC_PRINTRATEPPM = 31;
constexpr WORD DC_COLORDEVICE = 32;
constexpr WORD DC_NUP = 33;
constexpr WORD DC_MEDIATYPENAMES = 34;
constexpr WORD DC_MEDIATYPES = 35;

// The failure answer of the capability calls (all 32 bits set).
constexpr DWORD DC_GDI_ERROR = 0xFFFFFFFFu;
// An answer to DC_PRINTRATEUNIT, not a capability number.
constexpr DWORD PRINTRATEUNIT_PPM = 1;

// Output entry sizes in characters.
constexpr size_t DC_BINNAME_CHARS = 24;
// A name that fills its whole entry has no terminator, so a reader must stop at this length as
// well as at a null.
constexpr size_t DC_PAPERNAME_CHARS = 64;
constexpr size_t DC_PERSONALITY_CHARS = 32;

// DEVMODE field bits.
constexpr DWORD DM_ORIENTATION = 0x1;
// These bits belong to a DEVMODE's dmFields. The fMode bits further down share the DM_ prefix and
// overlap in value: DM_PAPERSIZE and DM_COPY are both 2, DM_PAPERLENGTH and DM_PROMPT both 4. Both
// sets are DWORD, so the compiler does not catch a mix-up.
constexpr DWORD DM_PAPERSIZE = 0x2;
constexpr DWORD DM_PAPERLENGTH = 0x4;
constexpr DWORD DM_PAPERWIDTH = 0x8;
constexpr DWORD DM_COPIES = 0x100;
constexpr DWORD DM_DEFAULTSOURCE = 0x200;
constexpr DWORD DM_PRINTQUALITY = 0x400;
constexpr DWORD DM_COLOR = 0x800;
constexpr DWORD DM_DUPLEX = 0x1000;
constexpr DWORD DM_COLLATE = 0x8000;

// DrvConvertDevMode modes.
constexpr DWORD CDM_CONVERT = 1;
constexpr DWORD CDM_DRIVER_DEFAULT = 2;
constexpr DWORD CDM_CONVERT351 = 4;

// ---- Property sheets ----------------------------------------------------------------
constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PROPSHEETUI_REASON_GET_ICON = 4;

// Declared ahead because the function type below takes a pointer to it.
struct PROPSHEETUI_INFO;
using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);
using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

// Passed between separately loaded modules, so field order and widths are fixed. The four WORDs
// fill the first 8 bytes, which puts hComPropSheet at offset 8 without padding in a 64-bit build.
// DocumentPropertiesW also calls the sheet function with no such structure at all, so that
// function must test info before it reads Reason.
struct PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;

// fMode bits of the document properties.
constexpr DWORD DM_UPDATE = 1;
constexpr DWORD DM_COPY = 2;
constexpr DWORD DM_PROMPT = 4;
constexpr DWORD DM_MODIFY = 8;
constexpr DWORD DM_ADVANCED = 0x10;
// The four names from here on are second names for the same bits, telling whether the bit concerns
// input or output; a test for DM_PROMPT therefore also matches DM_IN_PROMPT.
constexpr DWORD DM_OUT_DEFAULT = DM_UPDATE;
constexpr DWORD DM_OUT_BUFFER = DM_COPY;
constexpr DWORD DM_IN_PROMPT = DM_PROMPT;
constexpr DWORD DM_IN_BUFFER = DM_MODIFY;

// One header serves both the size query, where the DEVMODE pointers, cbOut and fMode are zero, and
// the real request, where they are filled in.
struct DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    // Room at pdmOut in bytes; DocumentPropertiesW sets it to the size the driver has just
    // answered.
    DWORD cbOut;
    DWORD fMode;
};
using PDOCUMENTPROPERTYHEADER = DOCUMENTPROPERTYHEADER*;
// With 8-byte pointers: two WORDs and 4 bytes of padding make 8, four pointers 32, two DWORDs 8,
// in all 48. Builds with other pointer sizes pass unchecked.
static_assert(sizeof(void*) != 8 || sizeof(DOCUMENTPROPERTYHEADER) == 48);

// Goes into DEVICEPROPERTYHEADER::Flags; PrinterProperties sets it when the handle lacks
// administer access and otherwise leaves 0.
constexpr WORD DPS_NOPERMISSION = 1;
struct DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
};
using PDEVICEPROPERTYHEADER = DEVICEPROPERTYHEADER*;
// Two WORDs, 4 bytes of padding and two 8-byte pointers: 8 + 16 = 24.
static_assert(sizeof(void*) != 8 || sizeof(DEVICEPROPERTYHEADER) == 24);

// Results of the classic document properties: IDOK and IDCANCEL
// (platform/base/dialog_results.h).

// The host: CommonPropertySheetUIW of "compstui.dll".
using PFNCOMMONPROPERTYSHEETUIW = LONG (*)(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                          LPDWORD pResult);

// ---- Printer and driver events --------------------------------------------------------
constexpr INT PRINTER_EVENT_CONFIGURATION_CHANGE = 0;
constexpr INT PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr INT PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr INT PRINTER_EVENT_INITIALIZE = 3;
constexpr INT PRINTER_EVENT_DELETE = 4;
constexpr INT PRINTER_EVENT_CACHE_REFRESH = 5;
constexpr INT PRINTER_EVENT_CACHE_DELETE = 6;
constexpr INT PRINTER_EVENT_ATTRIBUTES_CHANGED = 7;
constexpr INT PRINTER_EVENT_CONFIGURATION_UPDATE = 8;

// Numbered apart from the printer events, for DrvDriverEvent rather than DrvPrinterEvent: 2 is a
// deleted driver here but a deleted connection there.
constexpr DWORD DRIVER_EVENT_INITIALIZE = 1;
constexpr DWORD DRIVER_EVENT_DELETE = 2;
constexpr DWORD DRIVER_EVENT_VERSION_CHANGE = 3;

// The caller supplies the buffer at pszErrorStr. Both counts are in characters, not bytes: a
// cchErrorStr of 100 means 200 bytes.
struct DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    DWORD cchErrorStr;
    DWORD cchNeeded;
};
using PDEVQUERYPRINT_INFO = DEVQUERYPRINT_INFO*;

// The exports as their callers bind them.
using PFN_DrvDeviceCapabilities = DWORD (*)(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput,
                                            PDEVMODEW pDevMode);
using PFN_DevQueryPrintEx = BOOL (*)(PDEVQUERYPRINT_INFO pDQPInfo);
using PFN_DrvPrinterEvent = BOOL (*)(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
using PFN_DrvDriverEvent = BOOL (*)(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam);
using PFN_DrvUpgradePrinter = BOOL (*)(DWORD dwLevel, LPBYTE pDriverUpgradeInfo);
