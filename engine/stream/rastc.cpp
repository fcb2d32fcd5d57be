// zvrastc: the command-stream engine. Exports its IMMD entry points by name
// and, through the zv_ordinals table, by ordinal; the engine core does the
// drawing and engine/stream turns every band into band code for the host.
#include "engine/core/entry_layer.h"
#include "engine/stream/image_cache.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/palette.h"
#include "engine/stream/screens.h"
#include "engine/stream/stream_engine.h"

// The page, its bands, screens, images and the image cache are the stream
// engine's; paths, the graphics state, matrices and clipping the core's.
namespace immd_module {

ImmdEngine* IMMDInit(const ImmdInitInfo* info, const ImmdPageGeometry* geometry) {
  return zvstream::StreamInit(info, geometry);
}
IMMD_ROUTE(IMMDEnd, zvstream::StreamEnd);
IMMD_ROUTE(IMMDNewPage, zvstream::StreamNewPage);
IMMD_ROUTE(IMMDClosePage, zvstream::StreamClosePage);
IMMD_ROUTE(IMMDDisposePage, zvstream::StreamDisposePage);
IMMD_ROUTE(IMMDNextBand, zvstream::StreamNextBand);
IMMD_ROUTE(IMMDSelectSpace, zvstream::StreamSelectSpace);
IMMD_ROUTE(IMMDSetScreen, zvstream::StreamSetScreen);
// Colour attributes mean nothing to a printer that rasterises itself.
IMMD_ANSWER(IMMDColorAttribute, IMMD_OK);
IMMD_ROUTE(IMMDPutImage, zvstream::StreamPutImage);
IMMD_ROUTE(IMMDPutImageMask, zvstream::StreamPutImageMask);
IMMD_ROUTE(IMMDSetImageTable, zvstream::StreamSetImageTable);
IMMD_ROUTE(IMMDSetImageCache, zvstream::StreamSetImageCache);
IMMD_ROUTE(IMMDPutImageCache, zvstream::StreamPutImageCache);
IMMD_ROUTE(IMMDClearImageCache, zvstream::StreamClearImageCache);

}  // namespace immd_module

// Page information, the reverse side, quantization, colour correction and
// clearing the whole image cache are not exported, nor the band layers,
// which belong to host-side bands.
#define IMMD_OMIT_IMMDGetPageInfo IMMD_OMITTED
#define IMMD_OMIT_IMMDSetReverseSide IMMD_OMITTED
#define IMMD_OMIT_IMMDSetQuantization IMMD_OMITTED
#define IMMD_OMIT_IMMDSetBandLayer IMMD_OMITTED
#define IMMD_OMIT_IMMDSetBandLayerEx IMMD_OMITTED
#define IMMD_OMIT_IMMDSetColorCorrection IMMD_OMITTED
#define IMMD_OMIT_IMMDClearImageCacheAll IMMD_OMITTED

IMMD_EXPORT_ENTRIES(IMMD_NO_EXTRA_ENTRIES)
