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

}  // namespace zvimg
