// Method dispatch, request checks and work-area sizes.
#include "render/imagecodec/imagecodec.h"
#include "render/imagecodec/internal.h"

#include <cstdlib>

using namespace zvcodec;

// Checks requests to pack or unpack image rows and hands each to the coder for its method. A
// method code holds the method number in its upper 16 bits and a variant in the low 15; DepthFits
// decides for both directions which depths and variants go together. Compression then checks the
// source rectangle and the work area before it builds Rows, and decompression checks the size of
// the output before it builds Target. The coders rely on these checks for positive sizes and
// enough room. Compression reports a refusal as 0, decompression as an ImageDecodeResult.
size_t ImageRowStride(int32_t width, int32_t bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  // Rounded up to whole bytes, then to a multiple of 4: 5 pixels of 24 bits take 15 bytes and give
  // 16.
  return ((size_t(width) * size_t(bitsPerPixel) + 7) / 8 + 3) & ~size_t(3);
}

namespace {

// Variants are limited only for methods 11 and 22; the others accept any. Unknown methods fit no
// depth, which is how both directions turn them away.
bool DepthFits(uint32_t method, uint32_t variant, int32_t bpp) {
  switch (method) {
    case 3: case 4: return bpp == 1;
    case 5: return bpp == 1 || bpp == 4 || bpp == 8;
    case 10: return bpp == 8;
    case 11: return bpp == 8 && variant <= 1;
    case 20: case 21: return bpp == 24 || bpp == 32;
    case 22: return (bpp == 24 || bpp == 32) && variant <= 2;
    case 30: return bpp == 24;
    case 240: return bpp == 4 || bpp == 8;
    case 241: return bpp == 8;
    case 242: return bpp == 32;
    default: return false;
  }
}

uint32_t Variant(uint32_t code) { return code & 0x7FFF; }

}  // namespace

// Gives the least workSize that CompressImageRows accepts, not a limit on the output. Methods 3
// and 5 scale it with one and two packed rows, and method 4 needs two rows for its row and the one
// above. 0 marks an unknown method.
size_t GetCompressedSizeBound(uint32_t methodCode, int32_t, int32_t, int32_t width, int32_t,
                              const ImageSource& source) {
  const size_t w = width > 0 ? size_t(width) : 0;
  const size_t b = source.bitsPerPixel > 0 ? size_t(source.bitsPerPixel) : 0;
  switch (methodCode >> 16) {
    case 3: return (w + 7) / 8 + 76;
    case 4: return 2 * ((w + 7) / 8) + 78;
    case 5: return 2 * ((w * b + 7) / 8) + 96;
    case 10: return 846;
    case 11: return 942;
    case 20: return 864;
    case 21: return 1034;
    case 22: return 1326;
    case 30: case 240: case 241: case 242: return 60;
    default: return 0;
  }
}

size_t CompressImageRows(const ImageCompressRequest& q) {
  const ImageSource& s = q.source;
  const uint32_t method = q.methodCode >> 16;
  // 0 stands both for nothing to do and for a refused or failed request, so callers cannot tell
  // them apart by the result.
  if (q.height == 0) return 0;
  if (q.width <= 0 || q.height < 0 || q.x < 0 || q.y < 0 || !s.base || !q.output || q.capacity == 0)
    return 0;
  // Added in 64 bits, so a large x plus width cannot wrap round and pass.
  if (s.totalWidth <= 0 || int64_t(s.totalWidth) < int64_t(q.x) + q.width) return 0;
  // The sign of sourceHeight is a flag, passed on in Rows below; the magnitude is the number of
  // rows. It is widened first because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const int64_t rowsInMemory = std::llabs(int64_t(s.sourceHeight));
  if (rowsInMemory == 0 || rowsInMemory < int64_t(q.y) + q.height) return 0;
  // Method 5 carries the invert flag among its variant bits, so the flag is removed before the
  // check and read from the full code at the call.
  if (!DepthFits(method, method == 5 ? Variant(q.methodCode) & ~kImageInvertFlag : Variant(q.methodCode), s.bitsPerPixel))
    return 0;
  const size_t bound = GetCompressedSizeBound(q.methodCode, q.x, q.y, q.width, q.height, s);
  // The work area is required for every method, although only 3, 4 and 5 are handed it.
  if (bound == 0 || !q.work || q.workSize < bound) return 0;

  Rows rows{s.base, ImageRowStride(s.totalWidth, s.bitsPerPixel), q.x, q.y, q.width, q.height,
            s.bitsPerPixel, s.sourceHeight < 0};
  uint8_t* out = q.output;
  const size_t cap = q.capacity;
  switch (method) {
    case 3: return EncodeRepeat(rows, q.work, out, cap);
    case 4: return EncodeRowDelta(rows, q.work, out, cap);
    case 5: return EncodeRowContext(rows, (q.methodCode & kImageInvertFlag) != 0, q.work, out, cap);
    case 10: return EncodeGreyDelta(rows, out, cap);
    case 11: return EncodeGreyBlock(rows, int(Variant(q.methodCode)), out, cap);
    case 20: return EncodeColourDelta(rows, out, cap);
    case 21: return EncodeColourBlock(rows, out, cap);
    case 22: return EncodeColourBlock8(rows, int(Variant(q.methodCode)), out, cap);
    // The 3 here and the 1 for method 241 equal the bytes of a pixel at the only depths DepthFits
    // allows them, 24 and 8 bits.
    case 30: return EncodeRuns(rows, 3, out, cap);
    case 240: return EncodeBitmapRle(rows, out, cap);
    case 241: return EncodeRuns(rows, 1, out, cap);
    case 242: return EncodePixelDelta(rows, out, cap);
    default: return 0;
  }
}

// Returns the given depth unchanged if the method can decode to it, otherwise 0.
int32_t ImageDecodedBits(uint32_t methodCode, int32_t recordBits) {
  const uint32_t method = methodCode >> 16;
  const uint32_t variant = method == 5 ? Variant(methodCode) & ~kImageInvertFlag : Variant(methodCode);
  return DepthFits(method, variant, recordBits) ? recordBits : 0;
}

size_t ImageDecodedSize(int32_t width, int32_t height, int32_t bitsPerPixel, size_t stride) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return 0;
  const size_t rowBytes = (size_t(width) * size_t(bitsPerPixel) + 7) / 8;
  if (stride < rowBytes) return 0;
  // The last row needs no padding after it: 3 rows of 10 one-bit pixels at stride 4 need 4 * 2 + 2
  // = 10 bytes.
  return stride * size_t(height - 1) + rowBytes;
}

ImageDecodeResult DecompressImageRows(const ImageDecodeRequest& q) {
  const uint32_t method = q.methodCode >> 16;
  const uint32_t variant = method == 5 ? Variant(q.methodCode) & ~kImageInvertFlag : Variant(q.methodCode);
  if (!DepthFits(method, variant, q.bitsPerPixel)) return ImageDecodeResult::NotAMethod;
  // Sizes any record could carry are far below this; larger ones are refused
  // before anything is allocated or written.
  if (q.width <= 0 || q.height <= 0 || q.width > (1 << 24) || q.height > (1 << 24) || !q.output)
    return ImageDecodeResult::BadRequest;
  // A stride of 0 asks for the default, rounded to 4 bytes; one shorter than a row makes the
  // needed size 0 and is refused below.
  const size_t stride = q.stride ? q.stride : ImageRowStride(q.width, q.bitsPerPixel);
  const size_t need = ImageDecodedSize(q.width, q.height, q.bitsPerPixel, stride);
  if (need == 0 || q.outputSize < need) return ImageDecodeResult::BadRequest;
  // A null input is accepted only with size 0; methods 3, 4 and 240 then report Truncated.
  if (!q.input && q.inputSize) return ImageDecodeResult::BadRequest;
  Target t{q.output, stride, q.width, q.height, q.bitsPerPixel};
  const uint8_t* in = q.input;
  const size_t n = q.inputSize;
  switch (method) {
    case 3: return DecodeRepeat(in, n, t);
    case 4: return DecodeRowDelta(in, n, t);
    case 5: return DecodeRowContext(in, n, t);
    case 10: return DecodeGreyDelta(in, n, t);
    case 11: return DecodeGreyBlock(in, n, int(variant), t);
    case 20: return DecodeColourDelta(in, n, t);
    case 21: return DecodeColourBlock(in, n, t);
    case 22: return DecodeColourBlock8(in, n, int(variant), t);
    case 30: return DecodeRuns(in, n, 3, t);
    case 240: return DecodeBitmapRle(in, n, t);
    case 241: return DecodeRuns(in, n, 1, t);
    case 242: return DecodePixelDelta(in, n, t);
    default: return ImageDecodeResult::NotAMethod;
  }
}

const char* ImageDecodeResultText(ImageDecodeResult r) {
  switch (r) {
    case ImageDecodeResult::Ok: return "ok";
    case ImageDecodeResult::NotAMethod: return "not a method for this depth";
    case ImageDecodeResult::BadRequest: return "bad request";
    case ImageDecodeResult::Truncated: return "data ends early";
    case ImageDecodeResult::Corrupt: return "corrupt data";
  }
  // Reached only by a value that is none of the cases above.
  return "?";
}
