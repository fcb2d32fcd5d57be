// DDI::CZVPageDrvDeviceCapabilitiesImp: the driver's device capabilities
// (DrvDeviceCapabilities), one operation per capability, and
// DDI::CZVPageDrvSplDeviceCapsImp, the two capabilities the spooler asks with
// a buffer size.  Callers make one object for a single query and destroy it
// at once; every query opens the printer's UI core with the functions it
// needs (and, where installed options matter, applies the printer's stored
// device properties), and closes it before it returns: nothing is kept
// between calls.
//
// Buffers: the capabilities write as many entries as they count into the
// caller's output; the interface carries no size.  A caller asks first with a
// null output for the count, then hands a buffer of that many entries.  The
// bounded forms (maxRecords, and the spooler's character count) write no more
// entries than given and still answer the full count.
//
// A DEVMODE handed in may be any application's: a standard field is read only
// when the DEVMODE's dmSize covers it.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "ui/core/iuicore.h"

namespace DDI {

// The DEVMODE field bits a field mask is made of.
inline constexpr DWORD kDmOrientation = DM_ORIENTATION;
inline constexpr DWORD kDmPaperSize = DM_PAPERSIZE;
inline constexpr DWORD kDmPaperLength = DM_PAPERLENGTH;
inline constexpr DWORD kDmPaperWidth = DM_PAPERWIDTH;
inline constexpr DWORD kDmCopies = DM_COPIES;
inline constexpr DWORD kDmDefaultSource = DM_DEFAULTSOURCE;
inline constexpr DWORD kDmPrintQuality = DM_PRINTQUALITY;
inline constexpr DWORD kDmColor = DM_COLOR;
inline constexpr DWORD kDmDuplex = DM_DUPLEX;
inline constexpr DWORD kDmCollate = DM_COLLATE;

// The private requests: the form-base list, the papers with names and sizes
// and the bins with names.
inline constexpr WORD kDcFormBaseRecords = 1000;
inline constexpr WORD kDcPaperRecords = 2000;
inline constexpr WORD kDcBinRecords = 2001;

// A paper record (request 2000, 140 bytes): paper number, display name (at
// most 63 characters and a terminator), two bytes left as they are, width and
// height in tenths of a millimetre.
inline constexpr size_t kPaperRecordSize = 140;
inline constexpr size_t kPaperRecordName = 2;
inline constexpr size_t kPaperRecordNameChars = 64;
inline constexpr size_t kPaperRecordWidth = 132;
inline constexpr size_t kPaperRecordHeight = 136;
static_assert(kPaperRecordName + kPaperRecordNameChars * 2 + 2 == kPaperRecordWidth &&
              kPaperRecordHeight + 4 == kPaperRecordSize);
// A bin record (request 2001, 50 bytes): bin number, display name (at most 23
// characters and a terminator).
inline constexpr size_t kBinRecordSize = 50;
inline constexpr size_t kBinRecordName = 2;
inline constexpr size_t kBinRecordNameChars = 24;
static_assert(kBinRecordName + kBinRecordNameChars * 2 == kBinRecordSize);
// The form-base list (request 1000): a WORD count, then records of 96 bytes.
inline constexpr size_t kFormBaseHeader = 2;
inline constexpr size_t kFormBaseRecordSize = 96;
inline constexpr size_t kFormBaseId = 0;
inline constexpr size_t kFormBaseKind = 2;
inline constexpr size_t kFormBaseWidth = 4;
inline constexpr size_t kFormBaseLength = 8;
inline constexpr size_t kFormBaseLeft = 12;
inline constexpr size_t kFormBaseTop = 16;
inline constexpr size_t kFormBaseRight = 20;
inline constexpr size_t kFormBaseBottom = 24;
inline constexpr size_t kFormBaseName = 28;
inline constexpr size_t kFormBaseNameChars = 32;
inline constexpr size_t kFormBaseFlags = 92;
static_assert(kFormBaseName + kFormBaseNameChars * 2 == kFormBaseFlags && kFormBaseFlags + 4 == kFormBaseRecordSize);
// Flags of a form-base record.
inline constexpr WORD kFormBaseAlways = 0x10;
inline constexpr WORD kFormBaseFollowUp = 0x01;   // model paper with "N" bit 0; form within the custom range
inline constexpr WORD kFormBaseNoFollowUp = 0x02;  // model paper without it; form beyond the range

// No limit on the entries a fill writes.
inline constexpr DWORD kAllRecords = 0xFFFFFFFFu;

// The operations in their slot order; X(name) for each.
#define ZV_DEVICE_CAPABILITIES_OPERATIONS(X)                                                                   \
    X(DCBinAdjust) X(DCBinNames) X(DCBins) X(DCCollate) X(DCColorDevice) X(DCCopies) X(DCDriver) X(DCDuplex) \
    X(DCEnumResolutions) X(DCExtra) X(DCFields) X(DCFileDependencies) X(DCMaxExtent) X(DCMediaReady)         \
    X(DCMediaTypeNames) X(DCMediaTypes) X(DCMinExtent) X(DCNup) X(DCOrientation) X(DCPaperNames) X(DCPapers)  \
    X(DCPaperSize) X(DCPersonality) X(DCPrinterMem) X(DCPrintRate) X(DCPrintRatePPM) X(DCPrintRateUnit)       \
    X(DCSize) X(DCStaple) X(DCTrueType) X(DCVersion)

// The common base of the printer interface's implementation objects: each
// lives for one call and is deleted through this base.
class IDDIImplementation {
public:
    virtual ~IDDIImplementation() = default;
};

// Family 2.  Every operation receives the printer, the device name, the
// capability (16 bits), the output or null and the DEVMODE or null.
class IDrvDeviceCapabilitiesImp : public IDDIImplementation {
public:
#define ZV_DC_DECLARE(name) \
    virtual DWORD name(HANDLE printer, const WCHAR* device, WORD capability, void* output, const DEVMODEW* devmode) = 0;
    ZV_DEVICE_CAPABILITIES_OPERATIONS(ZV_DC_DECLARE)
#undef ZV_DC_DECLARE
};

class CZVPageDrvDeviceCapabilitiesImp : public IDrvDeviceCapabilitiesImp {
public:
#define ZV_DC_DECLARE(name) \
    DWORD name(HANDLE printer, const WCHAR* device, WORD capability, void* output, const DEVMODEW* devmode) override;
    ZV_DEVICE_CAPABILITIES_OPERATIONS(ZV_DC_DECLARE)
#undef ZV_DC_DECLARE

    // The bounded fills of the PrintTicket provider: at most maxRecords
    // entries are written; the answer is the full count.
    DWORD DCPaperSize(HANDLE printer, const WCHAR* device, WORD capability, void* output, const DEVMODEW* devmode,
                      DWORD maxRecords);
    DWORD DCBins(HANDLE printer, const WCHAR* device, WORD capability, void* output, const DEVMODEW* devmode,
                 DWORD maxRecords);
    // The same as the five-argument forms, for callers that have no device,
    // output or DEVMODE to give.
    DWORD DCCollate(HANDLE printer) { return DCCollate(printer, nullptr, DC_COLLATE, nullptr, nullptr); }
    DWORD DCColorDevice(HANDLE printer) { return DCColorDevice(printer, nullptr, DC_COLORDEVICE, nullptr, nullptr); }
    // The answers of DCCollate and DCColorDevice from one opening of the
    // printer's UI core (each opens it with every function and no device
    // properties, and neither changes it).
    void CollateAndColour(HANDLE printer, DWORD* collate, DWORD* colour);

    // The paper list for requests DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES,
    // 1000 and 2000: the visible papers of the model, then (when the model
    // merges them) the spooler's forms; the count, or DC_GDI_ERROR without a
    // printer, for a core that cannot be opened or another request.
    DWORD EnumPaperList(HANDLE printer, WORD request, void* output, const DEVMODEW* devmode, DWORD maxRecords);
    // The visible paper sources for DC_BINS, DC_BINNAMES and 2001 (the bins
    // of installed paper options included, the printer's overlay forms
    // brought in line first); the count, or DC_GDI_ERROR when a core cannot
    // be opened or the walk fails part way.
    DWORD EnumBins(HANDLE printer, WORD request, void* output, const DEVMODEW* devmode, DWORD maxRecords);
    // The loaded media: visible items of the output paper whose "N" has bit
    // 0 clear, the user size left out; names of 64 characters.
    DWORD EnumReadyMedia(HANDLE printer, void* output, DWORD maxRecords);
    // A model paper below 1000 (not the user size): its display name and its
    // size ("c" and "D", tenths of a millimetre).
    struct KnownPaper {
        std::u16string name;
        LONG width = 0, length = 0;
    };
    // The known papers among paperIds, read once for the whole form list
    // (each form is compared with every one of them).
    static std::vector<KnownPaper> KnownPapers(UICore::IUICore* core, UICore::IStringSource* strings,
                                               const std::vector<DWORD>& paperIds);
    // True when a spooler form is one of the known papers, by display name or
    // by size.
    static bool IsFormKnownPaper(const FORM_INFO_1W& form, const std::vector<KnownPaper>& papers);
    // Appends optionFunction and the "g" of each of its items (read from a
    // UI core opened with that function alone).
    void CollectOptionFunctionIds(HANDLE printer, DWORD optionFunction, std::vector<DWORD>& list);
};

// Family 7: the capabilities that the spooler asks with the size of its
// buffer in characters.  Whole names of 64 characters that fit are written,
// never more; the answer is the full count.
class IDrvSplDeviceCapsImp : public IDDIImplementation {
public:
    virtual DWORD DCMediaReady(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                               const DEVMODEW* devmode, DWORD bufferChars) = 0;
    virtual DWORD DCPaperNames(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                               const DEVMODEW* devmode, DWORD bufferChars) = 0;
};

class CZVPageDrvSplDeviceCapsImp : public IDrvSplDeviceCapsImp {
public:
    DWORD DCMediaReady(HANDLE printer, const WCHAR* device, WORD capability, void* output, const DEVMODEW* devmode,
                       DWORD bufferChars) override;
    DWORD DCPaperNames(HANDLE printer, const WCHAR* device, WORD capability, void* output, const DEVMODEW* devmode,
                       DWORD bufferChars) override;
};

}  // namespace DDI
