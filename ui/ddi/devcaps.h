// DDI::CZVPageDrvDeviceCapabilitiesImp: the driver's device-capabilities
// object.  Callers make one for a single query and destroy it at once.  Each
// query opens the printer's UI core with the functions it needs.
#pragma once

#include "platform/base/types.h"

namespace DDI {

// The DEVMODE field bits a field mask is made of.
inline constexpr DWORD kDmOrientation = 0x1;
inline constexpr DWORD kDmPaperSize = 0x2;
inline constexpr DWORD kDmPaperLength = 0x4;
inline constexpr DWORD kDmPaperWidth = 0x8;
inline constexpr DWORD kDmCopies = 0x100;
inline constexpr DWORD kDmDefaultSource = 0x200;
inline constexpr DWORD kDmPrintQuality = 0x400;
inline constexpr DWORD kDmColor = 0x800;
inline constexpr DWORD kDmDuplex = 0x1000;
inline constexpr DWORD kDmCollate = 0x8000;

// The capability codes of the paper and bin record lists.
inline constexpr WORD kDcPaperRecords = 2000;
inline constexpr WORD kDcBinRecords = 2001;

// A paper record (140 bytes): paper number, display name (at most 63
// characters and a terminator), two bytes left as they are, width and height
// in tenths of a millimetre.
inline constexpr size_t kPaperRecordSize = 140;
inline constexpr size_t kPaperRecordName = 2;
inline constexpr size_t kPaperRecordNameChars = 64;
inline constexpr size_t kPaperRecordWidth = 132;
inline constexpr size_t kPaperRecordHeight = 136;
// A bin record (50 bytes): bin number, display name (at most 23 characters
// and a terminator).
inline constexpr size_t kBinRecordSize = 50;
inline constexpr size_t kBinRecordName = 2;
inline constexpr size_t kBinRecordNameChars = 24;

// No limit on the records a fill writes.
inline constexpr DWORD kAllRecords = 0xFFFFFFFFu;

class IDrvDeviceCapabilitiesImp {
public:
    virtual ~IDrvDeviceCapabilitiesImp() = default;
    // The DEVMODE field mask of the printer (the three middle arguments are
    // not used); 0 without a printer or when its UI core cannot be opened.
    virtual DWORD DCFields(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                           const DEVMODEW* devmode) = 0;
};

class CZVPageDrvDeviceCapabilitiesImp : public IDrvDeviceCapabilitiesImp {
public:
    DWORD DCFields(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                   const DEVMODEW* devmode) override;
    // With capability 2000: the number of paper records, one per visible
    // item of the paper size in item order (item 256 with the DEVMODE's
    // custom size when the DEVMODE's paper is 256), followed by the
    // spooler's forms when the model merges them; with an output buffer the
    // records are written too, at most maxRecords of them.  -1 when the UI
    // core cannot be opened or for another capability.
    LONG DCPaperSize(HANDLE printer, const WCHAR* port, WORD capability, void* output, const DEVMODEW* devmode,
                     DWORD maxRecords = kAllRecords);
    // With capability 2001: the number of bin records, one per visible item
    // of the paper source; written to the output buffer as for papers.  0
    // when the UI core cannot be opened or for another capability.
    LONG DCBins(HANDLE printer, const WCHAR* port, WORD capability, void* output, const DEVMODEW* devmode,
                DWORD maxRecords = kAllRecords);
    // 1 when the collation function is visible, else 0.
    LONG DCCollate(HANDLE printer);
    // 1 when the colour item of the output colour is visible or the current
    // output colour is not monochrome, else 0.
    LONG DCColorDevice(HANDLE printer);
};

}  // namespace DDI
