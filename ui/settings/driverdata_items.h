// ZVDI: the driver data items.  Another program asks about, reads and changes
// single print settings of a DEVMODE through the ZVDD exports of zvui; each
// setting is an item class with three operations (range, get, set) working
// on the UI core that the export has loaded from the caller's block.
//
// The caller's block (DriverDataBlock) is read only at these places:
//   130  i16  offset of the DEVMODE's standard part (220 bytes)
//   136  ANSI identification text, read at most up to offset 432
//   432  i16  offset of the DEVMODE's private part (6,780 bytes)
//   646  ANSI printer name, terminated within 260 bytes
// A set that succeeds writes the two parts back: bytes [std, std + 220) and
// [priv, priv + 6,780).  Negative offsets are refused.
//
// Structures handed over through the value argument are read and written by
// byte offsets (they are the caller's packed little-endian layouts, with
// 64-bit array pointers).  A list answer (ZvddList: 0 u16 count, 2 u16 entry
// size 2, 8 pointer to u16 entries or null) writes as many entries as the
// model offers: a caller first asks with a null array for the count, then
// calls again with an array of that many entries.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "platform/spool/spool.h"
#include "ui/core/errortrap.h"
#include "ui/core/iuicore.h"
#include "ui/ddi/logprinter.h"

class CConvPageDev;

namespace ZVDI {

// Result codes.
inline constexpr int kOk = 0;
inline constexpr int kNotOffered = -1;
inline constexpr int kBadValue = -2;
inline constexpr int kNotAvailable = -3;
inline constexpr int kFailure = -7;

// Places of the caller's block.
inline constexpr size_t kBlockStdOffset = 130;
inline constexpr size_t kBlockInfoText = 136;
inline constexpr size_t kBlockPrivOffset = 432;
inline constexpr size_t kBlockPrinterName = 646;
inline constexpr size_t kBlockPrinterNameMax = 260;
inline constexpr size_t kStdPartSize = 220;
inline constexpr size_t kPrivPartSize = 6780;

// Logical-printer capability bits the items use (dwCapabilities3).
inline constexpr DWORD kCapDuplex = 0x1;
inline constexpr DWORD kCapNoOverlay = 0x8;
inline constexpr DWORD kCapHalftone2 = 0x200000;

// The capability word and the margins (left, top, right, bottom in 600-dpi
// dots) the items read from the logical-printer record.
DWORD CapabilityFlags(const UIProc::CLogPrinter* record);
const WORD* PaperMargins(const UIProc::CLogPrinter* record);

// The standard and private parts of a block (null when an offset is
// negative or the block is null).
BYTE* BlockStdPart(BYTE* block);
BYTE* BlockPrivPart(BYTE* block);
// The printer name of the block, or null when it has no terminator within
// 260 bytes.
const char* BlockPrinterName(const BYTE* block);

// The working DEVMODE (7,000 bytes) of a block: its two parts with the
// current header words.  -2 for a null block, a negative offset or a printer
// name without a terminator; 0 otherwise.
int BuildWorkingDevmode(BYTE* block, BYTE* out);

// Selects a value of a function as the item sets do: a number function gets
// the value as its current item's "x", any other function the item with that
// id; relations applied, prohibit check on, nothing recorded.  1 or 0.
int SetFunctionValue(UICore::IUICore* core, DWORD fid, LONG value);

// Item context.
class IZvdiData {
public:
    virtual ~IZvdiData() = default;
    virtual UICore::IUICore* Core() = 0;                 // 1
    virtual UICore::IUICore* HolderCore() = 0;           // 2
    virtual UIProc::CLogPrinter* LogPrinter() = 0;       // 3
    virtual void* Extra() = 0;                           // 4
    virtual const PRINTER_INFO_2W* PrinterInfo() = 0;    // 5
    virtual const DRIVER_INFO_2W* DriverInfo() = 0;      // 6
};

class CZvdiCmd {
public:
    virtual ~CZvdiCmd() = default;
    virtual int Range(IZvdiData* data, BYTE* block, INT_PTR value) = 0;
    virtual int Get(IZvdiData* data, BYTE* block, INT_PTR value) = 0;
    virtual int Set(IZvdiData* data, BYTE* block, INT_PTR value) = 0;
};

class IZvdi {
public:
    virtual ~IZvdi() = default;
    virtual int Range(BYTE* block, INT_PTR value) = 0;
    virtual int Get(BYTE* block, INT_PTR value) = 0;
    virtual int Set(BYTE* block, INT_PTR value) = 0;
};

// The six context values of one call.
struct ZvdiContext {
    UICore::IUICore* core = nullptr;
    UICore::IUICore* holderCore = nullptr;
    UIProc::CLogPrinter* logPrinter = nullptr;
    void* extra = nullptr;
    const PRINTER_INFO_2W* printerInfo = nullptr;
    const DRIVER_INFO_2W* driverInfo = nullptr;
};

// The items.  Ids without a class answer -1.
int ZvdiGetRange(const ZvdiContext& context, BYTE* block, DWORD id, INT_PTR value);
int ZvdiGetData(const ZvdiContext& context, BYTE* block, DWORD id, INT_PTR value);
// After a set that gave 0 the UI core is written back into the block through
// the converter (7,000-byte DEVMODE, job flags 0x180 cleared).
int ZvdiSetData(const ZvdiContext& context, CConvPageDev* converter, BYTE* block, DWORD id, INT_PTR value);

// Builds the 88-byte overlay request from the UI core; 0 when either paper
// item is not visible.
int BuildOverlayRequest(UICore::IUICore* core, BYTE* request);

}  // namespace ZVDI
