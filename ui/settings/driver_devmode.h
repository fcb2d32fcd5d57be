// DriverDevmode: the 7,000-byte DEVMODE in which the driver keeps a
// document's print settings.  The 220-byte standard DEVMODEW part is followed
// by the driver's private part of 6,780 bytes.  Several modules read the
// record by byte offset (the UI library, the renderer, the spooler hook, the
// output modules, the job arranger), so every named place of the record is
// listed here once; read and write them with the little-endian helpers of
// platform/base/endian.h, never through a packed structure.
//
// In the job settings record (640-byte head followed by the private part) a
// DEVMODE offset d >= 220 lies at d + kJobRecordShift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

class INameAnswer;

namespace DriverDevmode {

// ---- Sizes, versions --------------------------------------------------------------
inline constexpr size_t kSize = 7000;
inline constexpr size_t kStandardSize = 220;
inline constexpr size_t kPrivateSize = 6780;
inline constexpr WORD kSpecVersion = 0x0401;
inline constexpr WORD kDriverVersion = 0x0500;
inline constexpr size_t kJobRecordShift = 420;

// ---- Standard part (DEVMODEW) -----------------------------------------------------
inline constexpr size_t kDeviceName = 0;        // 32 UTF-16
inline constexpr size_t kDeviceNameChars = 32;
inline constexpr size_t kSpecVersionOff = 64;   // u16
inline constexpr size_t kDriverVersionOff = 66; // u16
inline constexpr size_t kDmSize = 68;           // u16
inline constexpr size_t kDmDriverExtra = 70;    // u16
inline constexpr size_t kFields = 72;           // u32 dmFields
inline constexpr size_t kOrientation = 76;      // i16
inline constexpr size_t kPaperSize = 78;        // i16
inline constexpr size_t kPaperLength = 80;      // i16
inline constexpr size_t kPaperWidth = 82;       // i16
inline constexpr size_t kScale = 84;            // i16
inline constexpr size_t kCopies = 86;           // i16
inline constexpr size_t kDefaultSource = 88;    // i16
inline constexpr size_t kPrintQuality = 90;     // i16
inline constexpr size_t kColor = 92;            // i16
inline constexpr size_t kDuplex = 94;           // i16
inline constexpr size_t kYResolution = 96;      // i16
inline constexpr size_t kCollate = 100;         // i16
inline constexpr size_t kFormName = 102;        // 32 UTF-16, never written
inline constexpr size_t kLogPixelsBlock = 166;  // 22 bytes, always zero
inline constexpr size_t kLogPixelsBlockSize = 22;
inline constexpr size_t kICMMethod = 188;       // u32
inline constexpr size_t kICMIntent = 192;       // u32
inline constexpr size_t kMediaType = 196;       // u32
inline constexpr size_t kDitherType = 200;      // u32
inline constexpr size_t kReservedBlock = 204;   // 16 bytes, always zero
inline constexpr size_t kReservedBlockSize = 16;

// dmFields bits.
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
inline constexpr DWORD kDmIcmBits = 0x7800000;  // ICM method, intent, media type, dither type
inline constexpr DWORD kHeaderFieldsMask = 0xE001FFFF;

// ---- Private part -----------------------------------------------------------------
inline constexpr size_t kPrivateSizeWord = 220;   // u16, 6780
inline constexpr size_t kFn804 = 222;             // i16
inline constexpr size_t kResolution = 224;        // u16, function 400
inline constexpr size_t kState220 = 226;          // u16
inline constexpr size_t kMode220 = 230;           // u16, 30 or 21
inline constexpr size_t kResH = 232;              // i16
inline constexpr size_t kResV = 234;              // i16
inline constexpr size_t kMediaP = 236;            // i16, "P" of 202
inline constexpr size_t kWordA = 238;             // u16
inline constexpr size_t kFn226 = 240;             // u16
inline constexpr size_t kUserPaperAn = 242;       // u16
inline constexpr size_t kUserPaperWidth = 244;    // u16
inline constexpr size_t kUserPaperLength = 246;   // u16
inline constexpr size_t kOutPaperAn = 248;        // u16
inline constexpr size_t kOutPaperWidth = 250;     // u16
inline constexpr size_t kOutPaperLength = 252;    // u16
// Not written by the conversion; carried unchanged.  The status-sheet buttons
// write the sheet kind here (1 configuration, 2 supplies, 3 usage history) and
// the spooler-side job hook reads it.
inline constexpr size_t kStatusSheetKind = 254;   // u16
inline constexpr size_t kZoom = 256;              // u16
inline constexpr size_t kZoomCopy = 258;          // u16
inline constexpr size_t kOutPaperId = 260;        // u16, function 203
inline constexpr size_t kLayout = 262;            // u16
inline constexpr size_t kLayoutDetail = 264;      // u16
inline constexpr size_t kFn810 = 266;             // i16
inline constexpr size_t kBinding = 268;           // u16, function 802
inline constexpr size_t kFn301 = 270;             // i16, x10
inline constexpr size_t kFn302 = 272;             // i16, x10
inline constexpr size_t kFn415 = 274;
inline constexpr size_t kFn416 = 276;
inline constexpr size_t kWordB = 278;             // u16
inline constexpr size_t kWordC = 280;             // u16
inline constexpr size_t kJapaneseSource = 282;    // u16, 822 / 511
inline constexpr size_t kJapaneseFn230 = 284;     // u32
inline constexpr size_t kFn832 = 288;             // i16
inline constexpr size_t kJapaneseAe231 = 290;     // i16
inline constexpr size_t kJapaneseFlag = 292;      // u32
inline constexpr size_t kUserPaperRecord = 296;   // 32 bytes, function 200
inline constexpr size_t kOutPaperRecord = 344;    // 32 bytes, function 203
inline constexpr size_t kPaper9I = 392;           // i16
inline constexpr size_t kPaper9F = 394;           // i16
inline constexpr size_t kFn992 = 396;             // u16
inline constexpr size_t kSelectedPaper = 398;     // u16
inline constexpr size_t kStamp0 = 400;            // 904 bytes, function 210
inline constexpr size_t kStamp1 = 1304;           // 904 bytes, function 211
inline constexpr size_t kFn826 = 2208;            // i32
// The three secret texts (ANSI): the confidential-job password, the user id
// and the job name.  Never written to a log in the clear.
inline constexpr size_t kJobPassword = 2212;      // 8 ANSI, function 602
inline constexpr size_t kJobPasswordSize = 8;
inline constexpr size_t kJobUserId = 2220;        // 16 ANSI, function 600
inline constexpr size_t kJobUserIdSize = 16;
inline constexpr size_t kJobName = 2236;          // 16 ANSI, function 601
inline constexpr size_t kJobNameSize = 16;
inline constexpr size_t kSecretsBegin = 2212;
inline constexpr size_t kSecretsEnd = 2252;
inline constexpr size_t kModuleText = 2284;       // 32 ANSI, "DLLName32=..."
inline constexpr size_t kModuleTextSize = 32;
inline constexpr size_t kWordD = 2316;            // u32
inline constexpr size_t kFn202 = 2320;            // i16
inline constexpr size_t kMediaQ = 2322;           // i16
inline constexpr size_t kFn839 = 2324;
inline constexpr size_t kFn240 = 2332;
inline constexpr size_t kFn303 = 2334;
inline constexpr size_t kNibbles = 2336;          // u32, functions 204 to 209
inline constexpr size_t kWordE = 2340;            // u32
inline constexpr size_t kWordF = 2344;            // u32
inline constexpr size_t kJobFlags = 2348;         // u32
// Bits of the job-flags word that no DEVMODE the driver's exports hand out
// carries (the document sheets, the customisation export, the arranger's).
inline constexpr uint32_t kHandedOutClearedJobFlags = 0x80 | 0x100;
inline constexpr size_t kFn417 = 2360;
inline constexpr size_t kFn418 = 2362;
inline constexpr size_t kFn248 = 2372;
inline constexpr size_t kFn834 = 2374;
inline constexpr size_t kFn260 = 2378;
inline constexpr size_t kFavorite = 2380;         // i16, function 912
inline constexpr size_t kFn1000 = 2384;           // u16
inline constexpr size_t kState220b = 2386;        // u16
inline constexpr size_t kRes419H = 2388;          // u16
inline constexpr size_t kRes419V = 2390;          // u16
inline constexpr size_t kColorCopy = 2392;        // i16
inline constexpr size_t kFn406 = 2394;
inline constexpr size_t kFn407 = 2396;
inline constexpr size_t kFn216 = 2398;            // i16
inline constexpr size_t kArrayA = 2400;           // 8 x i16
inline constexpr size_t kArrayB = 2416;
inline constexpr size_t kArrayC = 2432;
inline constexpr size_t kFn816 = 2448;
inline constexpr size_t kWordG = 2450;            // u16
inline constexpr size_t kState220c = 2452;        // u16
inline constexpr size_t kFn217 = 2454;
inline constexpr size_t kWordH = 2456;            // u16
inline constexpr size_t kFn215 = 2462;
inline constexpr size_t kFn218 = 2464;            // i32
inline constexpr size_t kFn408 = 2468;            // i32
inline constexpr size_t kSourceDetail = 3112;     // 1,760 bytes
inline constexpr size_t kSourceDetailSize = 1760;
inline constexpr size_t kLogPrinterBlock = 4876;  // 122 bytes
inline constexpr size_t kLogPrinterBlockSize = 122;
inline constexpr size_t kJobUserName = 5320;      // 24 UTF-16
inline constexpr size_t kJobComputerName = 5368;  // 16 UTF-16

// Paper-source detail block.
inline constexpr size_t kSrcWord0 = 3112;   // u32, bit 0x1 = function 511 (other languages)
inline constexpr size_t kSrcFn822 = 3116;   // u16
// Kinds of the block (function 822) that make it the job's output file
// rather than the paper source's detail.
inline constexpr WORD kSrcKindFileOutput = 2, kSrcKindFileNameLine = 3;
inline constexpr size_t kSrcFn242 = 3118;   // i16
inline constexpr size_t kSrcDe = 3120;      // 260 UTF-16
inline constexpr size_t kSrcFn827 = 3640;   // i16
inline constexpr size_t kSrcDb = 3644;      // 26 UTF-16
inline constexpr size_t kSrcDd = 3696;      // u32
inline constexpr size_t kSrcDc = 3700;      // 30 UTF-16

// Flag words.
inline constexpr WORD kA503 = 0x0001, kA504 = 0x0002, kADuplex = 0x0004, kA500 = 0x0008, kA505 = 0x0010,
                      kA506 = 0x0080, kA535 = 0x0100, kA510 = 0x0200, kA537 = 0x0800, kA803 = 0x1000,
                      kAReadBack = 0x4000;
inline constexpr WORD kB817 = 0x0001, kB598 = 0x0006, kB598Test = 0x0004;
inline constexpr WORD kC521 = 0x0001, kC220 = 0x0002, kC219 = 0x0004, kC522 = 0x0008, kC520 = 0x0100,
                      kC543 = 0x1000, kCDl = 0x4000, kCDk = 0x8000;
inline constexpr DWORD kDCollate = 0x20;
inline constexpr DWORD kE809 = 0x1, kE508 = 0x2, kE805 = 0x4, kE818 = 0x8, kE548 = 0x10, kE523 = 0x20,
                       kE219 = 0x40, kEManualDuplex = 0x200, kE546 = 0x800, kE535 = 0x2000, kE223 = 0x4000;
// Set by the job arranger, carried unchanged: print grey on a colour printer.
inline constexpr DWORD kEMonochromeOnColour = 0x10000;
inline constexpr DWORD kF527 = 0x20, kF599 = 0x40;
inline constexpr DWORD kJob560 = 0x40, kJobFunctionList = 0x80, kJobNotInitialised = 0x100, kJob536 = 0x200,
                       kJobArranger = 0x400, kJobStatusUtility = 0x800;
inline constexpr WORD kG815a = 0x0020, kG815b = 0x0040;

// User-paper record (32 bytes at 296 and 344): offsets inside the record.
inline constexpr size_t kUpCode = 0, kUpFlags = 2, kUpI = 4, kUpF = 6, kUpWidth = 8, kUpLength = 12,
                        kUpArea = 16;

// Older layouts of the driver's DEVMODE (told by dmDriverVersion and
// dmDriverExtra) and where their secret texts lie.
struct OlderLayout {
    WORD driverVersion;
    WORD driverExtra;
    size_t secretsBegin;
    size_t secretsEnd;
};
inline constexpr OlderLayout kLayouts[] = {
    {0x0300, 672, 672, 712},     // V3
    {0x0332, 3000, 672, 712},    // V3.5
    {0x0400, 4520, 2192, 2232},  // V4
    {kDriverVersion, kPrivateSize, kSecretsBegin, kSecretsEnd},
};

}  // namespace DriverDevmode

// True when the DEVMODE is this driver's (in this order: not null, driver
// version 0x0500, spec version 0x0401, dmSize 220, dmDriverExtra 6780, the
// private size word 6780).  The caller's buffer must hold at least what its
// dmSize and dmDriverExtra claim.
BOOL IsValidDEVMODE(const DEVMODEW* devmode);

// A heap copy of exactly 7,000 bytes of a source whose dmSize + dmDriverExtra
// is 7,000 (not validated further).  False, with *out null, otherwise or when
// the allocation fails.  The copy is freed with FreeDriverDevmode.
BOOL CopyDriverDevmode(const DEVMODEW* source, BYTE** out);
void FreeDriverDevmode(BYTE* copy);

// The fixed header of a 7,000-byte image.  The INI reader answers
// DriverNameForInstall and UserIFModule; a missing key (or no reader) leaves
// its field and, for UserIFModule, moduleText unchanged.  moduleText receives
// the 128-byte "DLLName32=" text when it is given.
void ApplyDevmodeHeader(BYTE* image, INameAnswer* ini, char* moduleText);

// The number of bytes of a caller's DEVMODE that a dump covers: dmSize +
// dmDriverExtra for the driver's own layouts (current and older), only the
// standard part (at most dmSize, at most 220 bytes) for any other.
size_t DevmodeDumpSize(const BYTE* devmode);

// The trace text of a DEVMODE dump (header line and hex rows), with the
// secret texts zeroed at the places of the DEVMODE's own layout.
std::string FormatDevmodeDump(const BYTE* devmode, const BYTE* second, int callType, int direction);

// Zeroes the confidential job's texts of a DEVMODE of `size` bytes where its
// layout keeps them: an older layout of the driver (told by its versions and
// sizes) at its own places, any other at the current layout's places that
// the bytes cover.
void BlankDriverDevmodeSecrets(BYTE* devmode, size_t size);

// Writes FormatDevmodeDump to the trace log when the trace mode has bit 0x1
// set and bit 0x2 clear.
void DumpDevmodeToTrace(const BYTE* devmode, const BYTE* second, int callType, int direction);
