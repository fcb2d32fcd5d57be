/*
 * Checks that the job has a width, five planes and the matching row size, then passes the band to
 * ZVCMRGBtoCMYK, whose 0 becomes true.
 */
#include "output/player/colour_band.h"

#include "output/player/colour_convert.h"
#include "output/player/context.h"

namespace zvout {

bool ConvertColourBand(DsplContext* ctx, uint16_t kind, const uint8_t* pixels, uint32_t length,
                       int32_t inkFlags[4]) {
  if (!ctx || !pixels || ctx->engineW <= 0) return false;
  for (int i = 0; i < 5; ++i)
    if (!ctx->plane[i]) return false;
  // The planes hold rowBytes = (width + 7) & ~7 bytes a row, as the conversion writes them.
  if (ctx->rowBytes != ((uint32_t(ctx->engineW) + 7) & ~7u)) return false;
  ctx->conversion.order = ctx->planeOrder;
  // Planes go in as cyan, magenta, yellow, black and attribute, hence 3, 2, 1, 4, 0.
  return ZVCMRGBtoCMYK(uint32_t(ctx->engineW), ctx->bandHeight, &ctx->conversion, pixels, length, ctx->plane[3],
                       ctx->plane[2], ctx->plane[1], ctx->plane[4], ctx->plane[0], inkFlags, kind) == 0;
}

}  // namespace zvout
