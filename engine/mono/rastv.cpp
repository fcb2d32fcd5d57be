// zvrastv: the monochrome engine. Exports its 66 IMMD entry points by name
// and, through the zv_ordinals table, by ordinal; the engine core keeps
// paths, matrices, clipping and the state stack, engine/mono keeps the page,
// its band lists and their sections for the host.
#include "engine/core/immd.h"
#include "engine/mono/image_cache.h"
#include "engine/mono/image_paint.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/screen.h"
#include "platform/base/types.h"

namespace {
HMODULE g_module = nullptr;
}  // namespace

ZV_EXPORT ImmdEngine* IMMDInit(const ImmdInitInfo* a0, const ImmdPageGeometry* a1) {
  // The record is this engine's longer one, which begins with the core's.
  return zvmono::MonoInit(reinterpret_cast<const ImmdMonoInitInfo*>(a0), a1);
}

ZV_EXPORT ImmdStatus IMMDEnd(ImmdEngine* a0) {
  return zvmono::MonoEnd(a0);
}

ZV_EXPORT int32_t DllMain(void* a0, uint32_t a1, void* a2) {
  // On process attach the module handle is kept; nothing else happens.
  if (a1 == 1) g_module = static_cast<HMODULE>(a0);
  (void)a2;
  return 1;
}

ZV_EXPORT ImmdStatus IMMDNewPage(uint16_t a0, ImmdEngine* a1) {
  return zvmono::MonoNewPage(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDClosePage(ImmdEngine* a0) {
  return zvmono::MonoClosePage(a0);
}

ZV_EXPORT ImmdStatus IMMDDisposePage(ImmdEngine* a0) {
  return zvmono::MonoDisposePage(a0);
}

ZV_EXPORT ImmdStatus IMMDGetPageInfo(ImmdPageInfo* a0, ImmdEngine* a1) {
  return zvmono::MonoGetPageInfo(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDNextBand(int16_t a0, ImmdEngine* a1) {
  // Band steps, spaces and page resources belong to host-side bands.
  (void)a0;
  (void)a1;
  return IMMD_NOT_SUPPORTED;
}

ZV_EXPORT ImmdStatus IMMDSelectSpace(uint16_t a0, ImmdEngine* a1) {
  // Band steps, spaces and page resources belong to host-side bands.
  (void)a0;
  (void)a1;
  return IMMD_NOT_SUPPORTED;
}

ZV_EXPORT ImmdStatus IMMDGetPageResource(int32_t* a0, int32_t* a1, ImmdEngine* a2) {
  // Band steps, spaces and page resources belong to host-side bands.
  (void)a0;
  (void)a1;
  (void)a2;
  return IMMD_NOT_SUPPORTED;
}

ZV_EXPORT ImmdStatus IMMDSetReverseSide(ImmdEngine* a0) {
  (void)a0;
  return IMMD_NOT_SUPPORTED;
}

ZV_EXPORT ImmdStatus IMMDSetQuantization(ImmdEngine* a0) {
  (void)a0;
  return IMMD_NOT_SUPPORTED;
}

ZV_EXPORT ImmdStatus IMMDNewPath(ImmdEngine* a0) {
  return immd::IMMDNewPath(a0);
}

ZV_EXPORT ImmdStatus IMMDMoveTo(int32_t a0, int32_t a1, ImmdEngine* a2) {
  return immd::IMMDMoveTo(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDMoveTo16(int16_t a0, int16_t a1, ImmdEngine* a2) {
  return immd::IMMDMoveTo16(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDLinesTo(const int32_t* a0, uint32_t a1, ImmdEngine* a2) {
  return immd::IMMDLinesTo(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDLinesTo16(const int16_t* a0, uint32_t a1, ImmdEngine* a2) {
  return immd::IMMDLinesTo16(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDBezier3To(const int32_t* a0, ImmdEngine* a1) {
  return immd::IMMDBezier3To(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDBezier3To16(const int16_t* a0, ImmdEngine* a1) {
  return immd::IMMDBezier3To16(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDGroupBezier3To(const int32_t* a0, uint32_t a1, ImmdEngine* a2) {
  return immd::IMMDGroupBezier3To(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDGroupBezier3To16(const int16_t* a0, uint32_t a1, ImmdEngine* a2) {
  return immd::IMMDGroupBezier3To16(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDArcTo(const ImmdArcSpec* a0, ImmdEngine* a1) {
  return immd::IMMDArcTo(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDClosePath(ImmdEngine* a0) {
  return immd::IMMDClosePath(a0);
}

ZV_EXPORT ImmdStatus IMMDRectPath(int32_t a0, int32_t a1, int32_t a2, int32_t a3, ImmdEngine* a4) {
  return immd::IMMDRectPath(a0, a1, a2, a3, a4);
}

ZV_EXPORT ImmdStatus IMMDRoundRectPath(int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, ImmdEngine* a6) {
  return immd::IMMDRoundRectPath(a0, a1, a2, a3, a4, a5, a6);
}

ZV_EXPORT ImmdStatus IMMDEllipsePath(const int32_t* a0, ImmdEngine* a1) {
  return immd::IMMDEllipsePath(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDFanPath(const ImmdArcSpec* a0, ImmdEngine* a1) {
  return immd::IMMDFanPath(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDBowPath(const ImmdArcSpec* a0, ImmdEngine* a1) {
  return immd::IMMDBowPath(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDScanLines(const int32_t* a0, int32_t a1, uint32_t a2, ImmdEngine* a3) {
  return immd::IMMDScanLines(a0, a1, a2, a3);
}

ZV_EXPORT ImmdStatus IMMDScanLines16(const int16_t* a0, int32_t a1, uint32_t a2, ImmdEngine* a3) {
  return immd::IMMDScanLines16(a0, a1, a2, a3);
}

ZV_EXPORT ImmdStatus IMMDSealedPath(ImmdEngine* a0) {
  return immd::IMMDSealedPath(a0);
}

ZV_EXPORT ImmdStatus IMMDSetLineWidth(int32_t a0, ImmdEngine* a1) {
  return immd::IMMDSetLineWidth(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetLineDash(const int32_t* a0, uint32_t a1, uint32_t a2, ImmdEngine* a3) {
  return immd::IMMDSetLineDash(a0, a1, a2, a3);
}

ZV_EXPORT ImmdStatus IMMDSetLineCap(uint16_t a0, ImmdEngine* a1) {
  return immd::IMMDSetLineCap(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetLineJoin(uint16_t a0, ImmdEngine* a1) {
  return immd::IMMDSetLineJoin(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetMiterLimit(int32_t a0, ImmdEngine* a1) {
  return immd::IMMDSetMiterLimit(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetColor(const uint32_t* a0, int16_t a1, ImmdEngine* a2) {
  return zvmono::MonoSetColor(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDSetScreen(const ImmdImageRecord* a0, int16_t a1, ImmdEngine* a2) {
  return zvmono::MonoSetScreen(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDSetBackground(int32_t a0, ImmdEngine* a1) {
  return immd::IMMDSetBackground(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetLogicalFunc(uint16_t a0, ImmdEngine* a1) {
  return zvmono::MonoSetLogicalFunc(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetLogicalFunc2(uint16_t a0, ImmdEngine* a1) {
  return zvmono::MonoSetLogicalFunc2(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDPushGState(ImmdEngine* a0) {
  return immd::IMMDPushGState(a0);
}

ZV_EXPORT ImmdStatus IMMDPopGState(ImmdEngine* a0) {
  return zvmono::MonoPopGState(a0);
}

ZV_EXPORT ImmdStatus IMMDColorAttribute(uint8_t a0, uint8_t a1, uint8_t a2, ImmdEngine* a3) {
  (void)a0;
  (void)a1;
  (void)a2;
  (void)a3;
  return IMMD_NOT_SUPPORTED;
}

ZV_EXPORT ImmdStatus IMMDSetColorCorrection(const void* a0, ImmdEngine* a1) {
  return zvmono::MonoSetColorCorrection(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetMatrix(const int32_t* a0, ImmdEngine* a1) {
  return immd::IMMDSetMatrix(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetTranslation(int32_t a0, int32_t a1, ImmdEngine* a2) {
  return zvmono::MonoSetTranslation(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDSetScale(float a0, ImmdEngine* a1) {
  return immd::IMMDSetScale(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDClip(uint16_t a0, uint16_t a1, ImmdEngine* a2) {
  return immd::IMMDClip(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDClearClip(ImmdEngine* a0) {
  return immd::IMMDClearClip(a0);
}

ZV_EXPORT ImmdStatus IMMDPushClip(ImmdEngine* a0) {
  return immd::IMMDPushClip(a0);
}

ZV_EXPORT ImmdStatus IMMDPopClip(ImmdEngine* a0) {
  return immd::IMMDPopClip(a0);
}

ZV_EXPORT ImmdStatus IMMDVoidPushClip(ImmdEngine* a0) {
  return immd::IMMDVoidPushClip(a0);
}

ZV_EXPORT ImmdStatus IMMDStroke(ImmdEngine* a0) {
  return zvmono::MonoStroke(a0);
}

ZV_EXPORT ImmdStatus IMMDFill(uint16_t a0, ImmdEngine* a1) {
  return zvmono::MonoFill(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDDotPaint(int32_t a0, int32_t a1, ImmdEngine* a2) {
  return zvmono::MonoDotPaint(a0, a1, a2);
}

ZV_EXPORT ImmdStatus IMMDPutImage(ImmdImageRecord* a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, ImmdEngine* a5) {
  return zvmono::MonoPutImage(a0, a1, a2, a3, a4, a5);
}

ZV_EXPORT ImmdStatus IMMDPutImageMask(ImmdImageRecord* a0, int32_t a1, int32_t a2, uint16_t a3, ImmdEngine* a4) {
  return zvmono::MonoPutImageMask(a0, a1, a2, a3, a4);
}

ZV_EXPORT ImmdStatus IMMDSetImageTable(uint16_t a0, const uint32_t* a1, int32_t a2, ImmdEngine* a3) {
  (void)a2;
  return zvmono::MonoSetImageTable(a0, a1, a3);
}

ZV_EXPORT ImmdStatus IMMDPutImageWithMask(ImmdImageRecord* a0, ImmdImageRecord* a1, ImmdEngine* a2) {
  (void)a0;
  (void)a1;
  (void)a2;
  return IMMD_NOT_SUPPORTED;
}

ZV_EXPORT ImmdStatus IMMDGradientFill(ImmdEngine* a0) {
  return immd::IMMDGradientFill(a0);
}

ZV_EXPORT ImmdStatus IMMDSetImageCacheInfo(uint16_t a0, ImmdEngine* a1) {
  return zvmono::MonoSetImageCacheInfo(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDSetImageCache(uint16_t a0, int16_t a1, int16_t a2, int32_t a3, const uint8_t* a4, uint16_t a5, ImmdEngine* a6) {
  (void)a0;
  (void)a3;
  return zvmono::MonoSetImageCache(a1, a2, a4, a5, a6);
}

ZV_EXPORT ImmdStatus IMMDPutImageCache(int32_t a0, int32_t a1, uint16_t a2, ImmdEngine* a3) {
  return zvmono::MonoPutImageCache(a0, a1, a2, a3);
}

ZV_EXPORT ImmdStatus IMMDClearImageCache(uint16_t a0, ImmdEngine* a1) {
  return zvmono::MonoClearImageCache(a0, a1);
}

ZV_EXPORT ImmdStatus IMMDClearImageCacheAll(ImmdEngine* a0) {
  return zvmono::MonoClearImageCacheAll(a0);
}

ZV_EXPORT ImmdStatus IMMDSetTintBlock(const ImmdTintBitmap* a0, int32_t a1, int32_t a2, int32_t a3, ImmdEngine* a4) {
  return zvmono::MonoSetTintBlock(a0, a1, a2, a3, a4);
}

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {1000, reinterpret_cast<void*>(&IMMDInit)},
    {1001, reinterpret_cast<void*>(&IMMDEnd)},
    {1002, reinterpret_cast<void*>(&DllMain)},
    {1100, reinterpret_cast<void*>(&IMMDNewPage)},
    {1101, reinterpret_cast<void*>(&IMMDClosePage)},
    {1102, reinterpret_cast<void*>(&IMMDDisposePage)},
    {1103, reinterpret_cast<void*>(&IMMDNextBand)},
    {1104, reinterpret_cast<void*>(&IMMDSelectSpace)},
    {1105, reinterpret_cast<void*>(&IMMDGetPageInfo)},
    {1106, reinterpret_cast<void*>(&IMMDGetPageResource)},
    {1107, reinterpret_cast<void*>(&IMMDSetReverseSide)},
    {1108, reinterpret_cast<void*>(&IMMDSetQuantization)},
    {1200, reinterpret_cast<void*>(&IMMDNewPath)},
    {1201, reinterpret_cast<void*>(&IMMDMoveTo)},
    {1202, reinterpret_cast<void*>(&IMMDMoveTo16)},
    {1203, reinterpret_cast<void*>(&IMMDLinesTo)},
    {1204, reinterpret_cast<void*>(&IMMDLinesTo16)},
    {1205, reinterpret_cast<void*>(&IMMDBezier3To)},
    {1206, reinterpret_cast<void*>(&IMMDBezier3To16)},
    {1207, reinterpret_cast<void*>(&IMMDGroupBezier3To)},
    {1208, reinterpret_cast<void*>(&IMMDGroupBezier3To16)},
    {1209, reinterpret_cast<void*>(&IMMDArcTo)},
    {1210, reinterpret_cast<void*>(&IMMDClosePath)},
    {1211, reinterpret_cast<void*>(&IMMDRectPath)},
    {1212, reinterpret_cast<void*>(&IMMDRoundRectPath)},
    {1213, reinterpret_cast<void*>(&IMMDEllipsePath)},
    {1214, reinterpret_cast<void*>(&IMMDFanPath)},
    {1215, reinterpret_cast<void*>(&IMMDBowPath)},
    {1216, reinterpret_cast<void*>(&IMMDScanLines)},
    {1217, reinterpret_cast<void*>(&IMMDScanLines16)},
    {1218, reinterpret_cast<void*>(&IMMDSealedPath)},
    {1300, reinterpret_cast<void*>(&IMMDSetLineWidth)},
    {1301, reinterpret_cast<void*>(&IMMDSetLineDash)},
    {1302, reinterpret_cast<void*>(&IMMDSetLineCap)},
    {1303, reinterpret_cast<void*>(&IMMDSetLineJoin)},
    {1304, reinterpret_cast<void*>(&IMMDSetMiterLimit)},
    {1305, reinterpret_cast<void*>(&IMMDSetColor)},
    {1306, reinterpret_cast<void*>(&IMMDSetScreen)},
    {1307, reinterpret_cast<void*>(&IMMDSetBackground)},
    {1308, reinterpret_cast<void*>(&IMMDSetLogicalFunc)},
    {1309, reinterpret_cast<void*>(&IMMDSetLogicalFunc2)},
    {1310, reinterpret_cast<void*>(&IMMDPushGState)},
    {1311, reinterpret_cast<void*>(&IMMDPopGState)},
    {1312, reinterpret_cast<void*>(&IMMDColorAttribute)},
    {1313, reinterpret_cast<void*>(&IMMDSetColorCorrection)},
    {1400, reinterpret_cast<void*>(&IMMDSetMatrix)},
    {1401, reinterpret_cast<void*>(&IMMDSetTranslation)},
    {1402, reinterpret_cast<void*>(&IMMDSetScale)},
    {1500, reinterpret_cast<void*>(&IMMDClip)},
    {1501, reinterpret_cast<void*>(&IMMDClearClip)},
    {1502, reinterpret_cast<void*>(&IMMDPushClip)},
    {1503, reinterpret_cast<void*>(&IMMDPopClip)},
    {1504, reinterpret_cast<void*>(&IMMDVoidPushClip)},
    {1600, reinterpret_cast<void*>(&IMMDStroke)},
    {1601, reinterpret_cast<void*>(&IMMDFill)},
    {1602, reinterpret_cast<void*>(&IMMDDotPaint)},
    {1700, reinterpret_cast<void*>(&IMMDPutImage)},
    {1701, reinterpret_cast<void*>(&IMMDPutImageMask)},
    {1702, reinterpret_cast<void*>(&IMMDSetImageTable)},
    {1703, reinterpret_cast<void*>(&IMMDPutImageWithMask)},
    {1704, reinterpret_cast<void*>(&IMMDGradientFill)},
    {1800, reinterpret_cast<void*>(&IMMDSetImageCacheInfo)},
    {1801, reinterpret_cast<void*>(&IMMDSetImageCache)},
    {1802, reinterpret_cast<void*>(&IMMDPutImageCache)},
    {1803, reinterpret_cast<void*>(&IMMDClearImageCache)},
    {1804, reinterpret_cast<void*>(&IMMDClearImageCacheAll)},
    {1805, reinterpret_cast<void*>(&IMMDSetTintBlock)},
    {0, nullptr}};
