// Image row compression: the renderer's own image formats, encoders and
// decoders side by side. A method number travels in the compression field of
// an image record's header; the replaying side decodes the data by it.
#pragma once

#include <cstddef>
#include <cstdint>

// Method numbers (the high 16 bits of a method code).
enum ImageMethod : uint32_t {
  kImageMethodRepeat = 3,       // 1 bit: repeated bytes counted
  kImageMethodRowDelta = 4,     // 1 bit: against the row above
  kImageMethodRowContext = 5,   // 1, 4, 8 bits: row above, bytes before, recent bytes
  kImageMethodGreyDelta = 10,   // 8 bits lossless
  kImageMethodGreyBlock = 11,   // 8 bits lossy 4 x 4 blocks (variant 0, 1)
  kImageMethodColourDelta = 20, // 24/32 bits lossless
  kImageMethodColourBlock = 21, // 24/32 bits lossy 4 x 4 blocks
  kImageMethodColourBlock8 = 22,// 24/32 bits lossy 8 x 8 blocks (variant 0-2)
  kImageMethodColourRuns = 30,  // 24 bits lossless runs and residuals
  kImageMethodBitmapRle = 240,  // 4/8 bits: bitmap RLE4/RLE8
  kImageMethodGreyRuns = 241,   // 8 bits lossless runs and residuals
  kImageMethodPixelDelta = 242, // 32 bits lossless residuals
};

// Flag of method 5: complement the source bits before coding.
constexpr uint32_t kImageInvertFlag = 0x8000;

constexpr uint32_t ImageMethodCode(uint32_t method, uint32_t variant = 0) {
  return (method << 16) | variant;
}

// Where the rows come from: rows of `totalWidth` pixels at `bitsPerPixel`,
// each padded to a multiple of 4 bytes; `sourceHeight` < 0 for rows stored
// top-down, > 0 for bottom-up.
struct ImageSource {
  int32_t totalWidth = 0;
  int32_t sourceHeight = 0;
  int32_t bitsPerPixel = 0;
  const uint8_t* base = nullptr;
};

struct ImageCompressRequest {
  uint32_t methodCode = 0;
  int32_t x = 0;        // first pixel of the rectangle
  int32_t y = 0;        // first row, counted from the first row in memory
  int32_t width = 0;
  int32_t height = 0;   // 0: nothing done, result 0
  ImageSource source;
  uint8_t* output = nullptr;
  size_t capacity = 0;
  uint8_t* work = nullptr;   // at least GetCompressedSizeBound bytes
  size_t workSize = 0;
};

// Source row stride: ((bits x width + 7) / 8) rounded up to a multiple of 4.
size_t ImageRowStride(int32_t width, int32_t bitsPerPixel);

// Bytes written to request.output; 0 on failure (method not applicable to the
// depth, output too small, request refused). Never writes past the capacity
// and never reads outside the rectangle's rows.
size_t CompressImageRows(const ImageCompressRequest& request);

// Work area bytes the method needs; 0 for an unknown method.
size_t GetCompressedSizeBound(uint32_t methodCode, int32_t x, int32_t y, int32_t width,
                              int32_t height, const ImageSource& source);

// Decoding: the rows of a width x height rectangle, top row first, each row
// at `stride` bytes in `output`. Pixel layout by method: 3, 4, 5 packed rows of
// `bitsPerPixel` (1; 1, 4 or 8 for method 5), most significant bit first
// (method 5 with the invert flag gives the coded rows, 1 for black); 10, 11,
// 241 8-bit; 20, 21, 22 24- or 32-bit (`bitsPerPixel`; the fourth byte 0);
// 30 24-bit; 240 4- or 8-bit; 242 32-bit (fourth byte 0).
struct ImageDecodeRequest {
  uint32_t methodCode = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  const uint8_t* input = nullptr;
  size_t inputSize = 0;
  uint8_t* output = nullptr;
  size_t outputSize = 0;
  size_t stride = 0;    // 0: ImageRowStride(width, bitsPerPixel)
};

enum class ImageDecodeResult {
  Ok,
  NotAMethod,      // unknown method, or a depth or variant the method does not take
  BadRequest,      // empty or oversized rectangle, output too small for the rows
  Truncated,       // the data ends before the rectangle is complete
  Corrupt,         // a code or a count the encoder never writes
};

ImageDecodeResult DecompressImageRows(const ImageDecodeRequest& request);

// Bytes the decoded rectangle needs at `stride` (0 when it cannot be sized).
size_t ImageDecodedSize(int32_t width, int32_t height, int32_t bitsPerPixel, size_t stride);

// The depth of the decoded rows of a method, given the depth of the image
// record it came from (the decoded depth differs for methods whose output is
// grey or fixed at 32 bits); 0 when the method does not take that depth.
int32_t ImageDecodedBits(uint32_t methodCode, int32_t recordBits);

const char* ImageDecodeResultText(ImageDecodeResult result);
