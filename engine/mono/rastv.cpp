// zvrastv: the monochrome engine. Exports its 66 IMMD entry points by name
// and, through the zv_ordinals table, by ordinal; the engine core keeps
// paths, matrices, clipping and the state stack, engine/mono keeps the page,
// its band lists and their sections for the host.
#include "engine/core/entry_layer.h"
#include "engine/mono/grey_table.h"
#include "engine/mono/image_cache.h"
#include "engine/mono/image_paint.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/screen.h"

namespace immd_module {

ImmdEngine* IMMDInit(const ImmdInitInfo* info, const ImmdPageGeometry* geometry) {
  // The record is this engine's longer one, which begins with the core's.
  return zvmono::MonoInit(reinterpret_cast<const ImmdMonoInitInfo*>(info), geometry);
}
IMMD_ROUTE(IMMDEnd, zvmono::MonoEnd);
IMMD_ROUTE(IMMDNewPage, zvmono::MonoNewPage);
IMMD_ROUTE(IMMDClosePage, zvmono::MonoClosePage);
IMMD_ROUTE(IMMDDisposePage, zvmono::MonoDisposePage);
IMMD_ROUTE(IMMDGetPageInfo, zvmono::MonoGetPageInfo);
// Band steps, spaces and page resources belong to host-side bands.
IMMD_ANSWER(IMMDNextBand, IMMD_NOT_SUPPORTED);
IMMD_ANSWER(IMMDSelectSpace, IMMD_NOT_SUPPORTED);
IMMD_ANSWER(IMMDGetPageResource, IMMD_NOT_SUPPORTED);
IMMD_ANSWER(IMMDSetReverseSide, IMMD_NOT_SUPPORTED);
IMMD_ANSWER(IMMDSetQuantization, IMMD_NOT_SUPPORTED);
IMMD_ROUTE(IMMDSetColor, zvmono::MonoSetColor);
IMMD_ROUTE(IMMDSetScreen, zvmono::MonoSetScreen);
IMMD_ROUTE(IMMDSetLogicalFunc, zvmono::MonoSetLogicalFunc);
IMMD_ROUTE(IMMDSetLogicalFunc2, zvmono::MonoSetLogicalFunc2);
IMMD_ROUTE(IMMDPopGState, zvmono::MonoPopGState);
IMMD_ANSWER(IMMDColorAttribute, IMMD_NOT_SUPPORTED);
IMMD_ROUTE(IMMDSetColorCorrection, zvmono::MonoSetColorCorrection);
IMMD_ROUTE(IMMDSetTranslation, zvmono::MonoSetTranslation);
IMMD_ROUTE(IMMDStroke, zvmono::MonoStroke);
IMMD_ROUTE(IMMDFill, zvmono::MonoFill);
IMMD_ROUTE(IMMDDotPaint, zvmono::MonoDotPaint);
IMMD_ROUTE(IMMDPutImage, zvmono::MonoPutImage);
IMMD_ROUTE(IMMDPutImageMask, zvmono::MonoPutImageMask);
ImmdStatus IMMDSetImageTable(uint16_t type, const uint32_t* entries, int32_t, ImmdEngine* e) {
  return zvmono::MonoSetImageTable(type, entries, e);
}
IMMD_ANSWER(IMMDPutImageWithMask, IMMD_NOT_SUPPORTED);
IMMD_ROUTE(IMMDSetImageCacheInfo, zvmono::MonoSetImageCacheInfo);
ImmdStatus IMMDSetImageCache(uint16_t, int16_t width, int16_t height, int32_t, const uint8_t* bits, uint16_t slot,
                             ImmdEngine* e) {
  return zvmono::MonoSetImageCache(width, height, bits, slot, e);
}
IMMD_ROUTE(IMMDPutImageCache, zvmono::MonoPutImageCache);
IMMD_ROUTE(IMMDClearImageCache, zvmono::MonoClearImageCache);
IMMD_ROUTE(IMMDClearImageCacheAll, zvmono::MonoClearImageCacheAll);
IMMD_ROUTE(IMMDSetTintBlock, zvmono::MonoSetTintBlock);

}  // namespace immd_module

// No band layers and no alpha blending.
#define IMMD_OMIT_IMMDSetBandLayer IMMD_OMITTED
#define IMMD_OMIT_IMMDSetBandLayerEx IMMD_OMITTED
#define IMMD_OMIT_IMMDAlphaBlend IMMD_OMITTED
#define IMMD_OMIT_IMMDSetConstAlphaBlend IMMD_OMITTED
#define IMMD_OMIT_IMMDSetAlphaBlendTable IMMD_OMITTED

// The tint block, beyond the common list.
#define ZVRASTV_EXTRA_ENTRIES(X)                        \
  X(IMMD_ORDINAL_SET_TINT_BLOCK, IMMDSetTintBlock, ImmdStatus, \
    (const ImmdTintBitmap*, int32_t, int32_t, int32_t, ImmdEngine*))

IMMD_EXPORT_ENTRIES(ZVRASTV_EXTRA_ENTRIES)
