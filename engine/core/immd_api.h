// The IMMD drawing API of the raster engines: records, status codes, the host
// callback and the entry points with their ordinals. Players include this to
// bind an engine module; the engines implement it.
#pragma once

#include <cstddef>
#include <cstdint>

// 16-bit statuses returned by every entry point but IMMDInit and DllMain.
using ImmdStatus = uint16_t;
constexpr ImmdStatus IMMD_OK = 0;
constexpr ImmdStatus IMMD_NO_MEMORY = 0xFF01;
constexpr ImmdStatus IMMD_BAD_ARGUMENT = 0xFF02;
constexpr ImmdStatus IMMD_NO_CURRENT_POINT = 0xFF03;
constexpr ImmdStatus IMMD_EMPTY_STACK = 0xFF05;
constexpr ImmdStatus IMMD_HOST_FAILED = 0xFF07;
constexpr ImmdStatus IMMD_NOT_SUPPORTED = 0xFF08;

// Result of the host callback that means failure; every other value is success.
constexpr int32_t IMMD_HOST_FAILURE = static_cast<int32_t>(0x80000000u);

// Option flags of ImmdInitInfo.
constexpr uint32_t IMMD_OPT_SELECT_SPACE = 0x2;
constexpr uint32_t IMMD_OPT_COMPACT_FORMS = 0x4;
constexpr uint32_t IMMD_OPT_RECTSET_SPANS = 0x8;
constexpr uint32_t IMMD_OPT_SHORT_RECTANGLE = 0x10;
constexpr uint32_t IMMD_OPT_TRIAL_COMPRESSION = 0x20;
constexpr uint32_t IMMD_OPT_KIND_BY_CONTENT = 0x40;
constexpr uint32_t IMMD_OPT_MONO_BANDS = 0x80;
constexpr uint32_t IMMD_OPT_SMOOTH_SCALING = 0x100;
constexpr uint32_t IMMD_OPT_ALPHA = 0x200;
constexpr uint32_t IMMD_OPT_BAND_LAYER = 0x1000;
constexpr uint32_t IMMD_OPT_ZERO_SEGMENTS = 0x2000;
constexpr uint32_t IMMD_OPT_SCREEN_PHASE = 0x4000;
constexpr uint32_t IMMD_OPT_RUN_TAGS = 0x20000;

// Band kinds handed to the host callback.
constexpr uint16_t IMMD_BAND_32 = 0x500;
constexpr uint16_t IMMD_BAND_BITMAPS = 0x600;
constexpr uint16_t IMMD_BAND_GRAPHICS = 0x700;
constexpr uint16_t IMMD_BAND_IMAGES = 0x800;
constexpr uint16_t IMMD_BAND_MONO = 0x900;
constexpr uint16_t IMMD_BAND_BOXED = 0x1000;

struct ImmdEngine;

// kind, band number, bitmap, length in bytes, user data, box {x0, y0, x1, y1}
// (inclusive). Returns IMMD_HOST_FAILURE on failure.
using ImmdHostCallback = int32_t (*)(uint16_t kind, uint16_t band, void* bits, uint32_t length,
                                     void* user, int32_t* box);

struct ImmdInitInfo {
  ImmdHostCallback callback;
  void* userData;
  int32_t outputMode;
  uint32_t optionFlags;
  int16_t resolution;
};

// The longer init record of the monochrome engine (zvrastv), which begins
// with the five fields of ImmdInitInfo. Units: resolution in dpi,
// resolutionValue as the colour table gives it for the resolution, and
// bandBudgetKb -- despite its name -- the printer's memory in whole
// megabytes: the engine shares it out over the page's bands as bytes
// (megabytes x 1,048,576) and drops the band budget once pending definitions
// reach half of it. A player that knows the memory in kilobytes (the job's
// memory size value >> 10 less the colour table's reserve) passes
// ImmdPrinterMemoryMb(kilobytes), rounded down so that the engine never
// counts on memory the printer does not have.
struct ImmdMonoScreen {
  uint16_t width;
  uint16_t height;
  uint16_t rowBytes;
  const void* descriptors;  // the colour table's descriptor table
};
struct ImmdMonoInitInfo {
  ImmdHostCallback callback;
  void* userData;
  int32_t outputMode;        // 0
  uint32_t optionFlags;
  int16_t resolution;
  uint32_t tableSelection;   // 1: use the alternative screen directory
  uint32_t reserved0;
  uint32_t reserved1;
  const void* screenData;    // or null
  const ImmdMonoScreen* screen;
  uint16_t bandBudgetKb;
  uint32_t resolutionValue;
  uint32_t lastWord;         // colour table header u32 +32
};
// The monochrome engine reads behind the core's five fields: plane mode
// (tableSelection), 8 reserved bytes, the grey table (screenData), the
// threshold matrix (screen), printer memory, work limit and row alignment.
static_assert(offsetof(ImmdMonoInitInfo, tableSelection) == (sizeof(void*) == 8 ? 28 : 20));
static_assert(offsetof(ImmdMonoInitInfo, screenData) == (sizeof(void*) == 8 ? 40 : 32));
static_assert(offsetof(ImmdMonoInitInfo, screen) == (sizeof(void*) == 8 ? 48 : 36));
static_assert(offsetof(ImmdMonoInitInfo, bandBudgetKb) == (sizeof(void*) == 8 ? 56 : 40));
static_assert(offsetof(ImmdMonoInitInfo, resolutionValue) == (sizeof(void*) == 8 ? 60 : 44));
static_assert(offsetof(ImmdMonoInitInfo, lastWord) == (sizeof(void*) == 8 ? 64 : 48));
static_assert(sizeof(ImmdMonoInitInfo) == (sizeof(void*) == 8 ? 72 : 52));
static_assert(offsetof(ImmdMonoScreen, descriptors) == 8);

// Kilobytes of printer memory as the monochrome init record's megabytes:
// rounded down, at most 65,535; no memory (0 or less) is 0.
constexpr uint16_t ImmdPrinterMemoryMb(int64_t kilobytes) {
  return kilobytes <= 0 ? 0 : kilobytes / 1024 > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(kilobytes / 1024);
}
static_assert(ImmdPrinterMemoryMb(4096) == 4 && ImmdPrinterMemoryMb(1023) == 0 && ImmdPrinterMemoryMb(-5) == 0);

// The monochrome engine's tint block (ordinal 1805).
struct ImmdTintBitmap {
  const void* bits;
  uint32_t width;
  uint32_t height;
  uint32_t rowBytes;
  uint8_t bitsPerPixel;
};
constexpr uint32_t IMMD_ORDINAL_SET_TINT_BLOCK = 1805;
using PFN_IMMDSetTintBlock = ImmdStatus (*)(const ImmdTintBitmap*, int32_t, int32_t, int32_t, ImmdEngine*);

struct ImmdPageGeometry {
  int32_t lastX;
  int32_t lastY;
  int32_t bandHeight;
};

struct ImmdImageRecord {
  void* data;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  uint8_t format;
};

struct ImmdPageInfo {
  uint16_t rowBytes;
  uint16_t bandCount;
  uint16_t pageWidth;
  uint16_t pageHeight;
  uint16_t reverseRowPad;
  uint16_t reverseColumnPad;
};
static_assert(sizeof(ImmdPageInfo) == 12);

// Colour for 1 bits, colour for 0 bits of a band layer.
struct ImmdLayerColors {
  uint32_t color1;
  uint32_t color0;
};

// Three channel ranges: low byte the lower bound, high byte the upper bound.
struct ImmdBlendRange {
  uint16_t range[3];
};
static_assert(sizeof(ImmdBlendRange) == 6);

// Box left, top, right, bottom; start point x, y; end point x, y (user space).
struct ImmdArcSpec {
  int32_t left, top, right, bottom;
  int32_t startX, startY;
  int32_t endX, endY;
};
static_assert(sizeof(ImmdArcSpec) == 32);

// The entry points of an engine module, in ordinal order. X(ordinal, name,
// return type, parameter list).
#define IMMD_ENTRY_POINTS(X)                                                                      \
  X(1000, IMMDInit, ImmdEngine*, (const ImmdInitInfo*, const ImmdPageGeometry*))                  \
  X(1001, IMMDEnd, ImmdStatus, (ImmdEngine*))                                                     \
  X(1002, DllMain, int32_t, (void*, uint32_t, void*))                                             \
  X(1100, IMMDNewPage, ImmdStatus, (uint16_t, ImmdEngine*))                                       \
  X(1101, IMMDClosePage, ImmdStatus, (ImmdEngine*))                                               \
  X(1102, IMMDDisposePage, ImmdStatus, (ImmdEngine*))                                             \
  X(1103, IMMDNextBand, ImmdStatus, (int16_t, ImmdEngine*))                                       \
  X(1104, IMMDSelectSpace, ImmdStatus, (uint16_t, ImmdEngine*))                                   \
  X(1105, IMMDGetPageInfo, ImmdStatus, (ImmdPageInfo*, ImmdEngine*))                              \
  X(1106, IMMDGetPageResource, ImmdStatus, (int32_t*, int32_t*, ImmdEngine*))                     \
  X(1107, IMMDSetReverseSide, ImmdStatus, (ImmdEngine*))                                          \
  X(1108, IMMDSetQuantization, ImmdStatus, (ImmdEngine*))                                         \
  X(1110, IMMDSetBandLayer, ImmdStatus,                                                           \
    (ImmdImageRecord*, const ImmdLayerColors*, uint16_t, uint8_t, ImmdEngine*))                   \
  X(1111, IMMDSetBandLayerEx, ImmdStatus,                                                         \
    (ImmdImageRecord*, const ImmdLayerColors*, uint16_t, uint8_t, ImmdEngine*, int32_t, int32_t)) \
  X(1200, IMMDNewPath, ImmdStatus, (ImmdEngine*))                                                 \
  X(1201, IMMDMoveTo, ImmdStatus, (int32_t, int32_t, ImmdEngine*))                                \
  X(1202, IMMDMoveTo16, ImmdStatus, (int16_t, int16_t, ImmdEngine*))                              \
  X(1203, IMMDLinesTo, ImmdStatus, (const int32_t*, uint32_t, ImmdEngine*))                       \
  X(1204, IMMDLinesTo16, ImmdStatus, (const int16_t*, uint32_t, ImmdEngine*))                     \
  X(1205, IMMDBezier3To, ImmdStatus, (const int32_t*, ImmdEngine*))                               \
  X(1206, IMMDBezier3To16, ImmdStatus, (const int16_t*, ImmdEngine*))                             \
  X(1207, IMMDGroupBezier3To, ImmdStatus, (const int32_t*, uint32_t, ImmdEngine*))                \
  X(1208, IMMDGroupBezier3To16, ImmdStatus, (const int16_t*, uint32_t, ImmdEngine*))              \
  X(1209, IMMDArcTo, ImmdStatus, (const ImmdArcSpec*, ImmdEngine*))                               \
  X(1210, IMMDClosePath, ImmdStatus, (ImmdEngine*))                                               \
  X(1211, IMMDRectPath, ImmdStatus, (int32_t, int32_t, int32_t, int32_t, ImmdEngine*))            \
  X(1212, IMMDRoundRectPath, ImmdStatus,                                                          \
    (int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ImmdEngine*))                          \
  X(1213, IMMDEllipsePath, ImmdStatus, (const int32_t*, ImmdEngine*))                             \
  X(1214, IMMDFanPath, ImmdStatus, (const ImmdArcSpec*, ImmdEngine*))                             \
  X(1215, IMMDBowPath, ImmdStatus, (const ImmdArcSpec*, ImmdEngine*))                             \
  X(1216, IMMDScanLines, ImmdStatus, (const int32_t*, int32_t, uint32_t, ImmdEngine*))            \
  X(1217, IMMDScanLines16, ImmdStatus, (const int16_t*, int32_t, uint32_t, ImmdEngine*))          \
  X(1218, IMMDSealedPath, ImmdStatus, (ImmdEngine*))                                              \
  X(1300, IMMDSetLineWidth, ImmdStatus, (int32_t, ImmdEngine*))                                   \
  X(1301, IMMDSetLineDash, ImmdStatus, (const int32_t*, uint32_t, uint32_t, ImmdEngine*))         \
  X(1302, IMMDSetLineCap, ImmdStatus, (uint16_t, ImmdEngine*))                                    \
  X(1303, IMMDSetLineJoin, ImmdStatus, (uint16_t, ImmdEngine*))                                   \
  X(1304, IMMDSetMiterLimit, ImmdStatus, (int32_t, ImmdEngine*))                                  \
  X(1305, IMMDSetColor, ImmdStatus, (const uint32_t*, int16_t, ImmdEngine*))                      \
  X(1306, IMMDSetScreen, ImmdStatus, (const ImmdImageRecord*, int16_t, ImmdEngine*))              \
  X(1307, IMMDSetBackground, ImmdStatus, (int32_t, ImmdEngine*))                                  \
  X(1308, IMMDSetLogicalFunc, ImmdStatus, (uint16_t, ImmdEngine*))                                \
  X(1309, IMMDSetLogicalFunc2, ImmdStatus, (uint16_t, ImmdEngine*))                               \
  X(1310, IMMDPushGState, ImmdStatus, (ImmdEngine*))                                              \
  X(1311, IMMDPopGState, ImmdStatus, (ImmdEngine*))                                               \
  X(1312, IMMDColorAttribute, ImmdStatus, (uint8_t, uint8_t, uint8_t, ImmdEngine*))               \
  X(1313, IMMDSetColorCorrection, ImmdStatus, (const void*, ImmdEngine*))                         \
  X(1314, IMMDAlphaBlend, ImmdStatus, (int16_t, ImmdEngine*))                                     \
  X(1315, IMMDSetConstAlphaBlend, ImmdStatus, (uint16_t, ImmdEngine*))                            \
  X(1316, IMMDSetAlphaBlendTable, ImmdStatus,                                                     \
    (const ImmdBlendRange*, uint8_t, int16_t, ImmdEngine*))                                       \
  X(1400, IMMDSetMatrix, ImmdStatus, (const int32_t*, ImmdEngine*))                               \
  X(1401, IMMDSetTranslation, ImmdStatus, (int32_t, int32_t, ImmdEngine*))                        \
  X(1402, IMMDSetScale, ImmdStatus, (float, ImmdEngine*))                                         \
  X(1500, IMMDClip, ImmdStatus, (uint16_t, uint16_t, ImmdEngine*))                                \
  X(1501, IMMDClearClip, ImmdStatus, (ImmdEngine*))                                               \
  X(1502, IMMDPushClip, ImmdStatus, (ImmdEngine*))                                                \
  X(1503, IMMDPopClip, ImmdStatus, (ImmdEngine*))                                                 \
  X(1504, IMMDVoidPushClip, ImmdStatus, (ImmdEngine*))                                            \
  X(1600, IMMDStroke, ImmdStatus, (ImmdEngine*))                                                  \
  X(1601, IMMDFill, ImmdStatus, (uint16_t, ImmdEngine*))                                          \
  X(1602, IMMDDotPaint, ImmdStatus, (int32_t, int32_t, ImmdEngine*))                              \
  X(1700, IMMDPutImage, ImmdStatus,                                                               \
    (ImmdImageRecord*, int32_t, int32_t, int32_t, int32_t, ImmdEngine*))                          \
  X(1701, IMMDPutImageMask, ImmdStatus,                                                           \
    (ImmdImageRecord*, int32_t, int32_t, uint16_t, ImmdEngine*))                                  \
  X(1702, IMMDSetImageTable, ImmdStatus, (uint16_t, const uint32_t*, int32_t, ImmdEngine*))       \
  X(1703, IMMDPutImageWithMask, ImmdStatus, (ImmdImageRecord*, ImmdImageRecord*, ImmdEngine*))   \
  X(1704, IMMDGradientFill, ImmdStatus, (ImmdEngine*))                                            \
  X(1800, IMMDSetImageCacheInfo, ImmdStatus, (uint16_t, ImmdEngine*))                             \
  X(1801, IMMDSetImageCache, ImmdStatus,                                                          \
    (uint16_t, int16_t, int16_t, int32_t, const uint8_t*, uint16_t, ImmdEngine*))                 \
  X(1802, IMMDPutImageCache, ImmdStatus, (int32_t, int32_t, uint16_t, ImmdEngine*))               \
  X(1803, IMMDClearImageCache, ImmdStatus, (uint16_t, ImmdEngine*))                               \
  X(1804, IMMDClearImageCacheAll, ImmdStatus, (ImmdEngine*))

// Function-pointer types PFN_<name> for binding an engine module.
#define IMMD_DECLARE_PFN(ord, name, ret, params) using PFN_##name = ret(*) params;
IMMD_ENTRY_POINTS(IMMD_DECLARE_PFN)
#undef IMMD_DECLARE_PFN

// Ordinal and name of every entry point.
struct ImmdEntryName {
  uint32_t ordinal;
  const char* name;
};
#define IMMD_ENTRY_NAME(ord, name, ret, params) {ord, #name},
inline constexpr ImmdEntryName kImmdEntryNames[] = {IMMD_ENTRY_POINTS(IMMD_ENTRY_NAME)};
#undef IMMD_ENTRY_NAME
inline constexpr unsigned kImmdEntryCount = sizeof(kImmdEntryNames) / sizeof(kImmdEntryNames[0]);
