// The format readers behind ImgOpen, ImgSetup and ImgReadLine (internal to the
// library). Each raises ImgFailure on failure.
#pragma once

#include "ui/jpeg/imgdecoder.h"

namespace zvimg {

// BMP: the opener (behind "BM"), the block reader (decodes delivered lines
// [first, first + count) into the row buffer for the decoder's turn state) and
// the close (releases the palette).
void BmpOpen(ImageDecoder& d);
void BmpReadBlock(ImageDecoder& d, int32_t first, int32_t count);
void BmpClose(ImageDecoder& d);

// RLF: the opener (behind "RLF" and a zero byte), the line reader (one output
// line into `out`, 3 bytes a pixel) and the close (releases component lines).
void RlfOpen(ImageDecoder& d);
void RlfReadLine(ImageDecoder& d, uint8_t* out);
void RlfClose(ImageDecoder& d);

// TIFF: the opener (behind "II*\0" or "MM\0*"), the move to stored pixel
// (x, y) of the strips, and the close (releases the strip tables). ExifRead
// reads the TIFF structure of a JPEG's "Exif" segment (the reader stands
// behind "Exif\0" with `len` bytes of the segment left) for the image's own
// turn and leaves the reader behind the segment.
void TiffOpen(ImageDecoder& d);
void TiffSeekPixel(ImageDecoder& d, int32_t y, int32_t x);
void TiffClose(ImageDecoder& d);
void ExifRead(ImageDecoder& d, int32_t len);

}  // namespace zvimg
