// Image decoding by method.
#include "engine/coders/image_decoder.h"

#include "engine/coders/bit_run_decode.h"
#include "engine/coders/byte_rows_decode.h"
#include "engine/coders/colour_rows_decode.h"
#include "engine/coders/image_coder.h"

namespace zvstream {

// Ties each method to the size of its decoded pixels and to the decoder that fills them. A reader
// asks for the size first, provides that many bytes, then decodes. decodeImageData is not told the
// buffer's size, so the buffer must have been sized for the same method, width and rows. It
// repeats the size query itself, which turns away unknown methods and bad dimensions before a
// decoder runs.
int64_t decodedImageSize(int32_t method, int32_t width, int32_t rows) {
  if (width <= 0 || rows < 0) return -1;
  const int64_t pixels = static_cast<int64_t>(width) * rows;
  switch (method) {
    case kMethodByteRows:
    case kMethodIndexRows:
      return pixels;
    case kMethodBitRun:
      return static_cast<int64_t>((width + 7) / 8) * rows;
    case kMethodPredictive:
    case kMethodColourPlanes:
    case kMethodBytePlanes4:
      return 4 * pixels;
    case kMethodBytePlanes2:
      return 2 * pixels;
    default:
      return -1;
  }
}

DecodeResult decodeImageData(int32_t method, int32_t width, int32_t rows, const uint8_t* code, size_t length,
                             uint8_t* pixels) {
  if (decodedImageSize(method, width, rows) < 0) return DecodeResult::bad;
  switch (method) {
    case kMethodByteRows:
    case kMethodIndexRows:
      return decodeByteRows(code, length, width, rows, pixels);
    case kMethodBitRun:
      return decodeBitRunImage(width, rows, code, length, pixels);
    case kMethodPredictive:
      return decodeRowsPredictive(code, length, width, rows, pixels);
    case kMethodColourPlanes:
      return decodeRowsCodec2(code, length, width, rows, pixels);
    case kMethodBytePlanes4:
      return decodeBytePlanes(code, length, width, rows, 4, pixels);
    // Only kMethodBytePlanes2 arrives here, because methods without a size were refused above.
    default:
      return decodeBytePlanes(code, length, width, rows, 2, pixels);
  }
}

}  // namespace zvstream
