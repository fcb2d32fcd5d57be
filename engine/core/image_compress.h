// Lossless coders of 32-bit colour image rows (bytes 0, 1 and 2 of each
// pixel are coded, byte 3 is ignored) and the choice between them. Their
// byte formats are a wire format of the printer's band code.
#pragma once

#include <cstdint>

struct ImmdPaintContext;

namespace immd {

// Method 2: a prediction from the left and upper neighbours, residuals in a
// prefix code. Returns the byte count, or -1 when the output may not fit.
int32_t compressRowsPredictive(const uint8_t* rows, int32_t length, int32_t rowCount, uint8_t* out,
                               int32_t capacity);
// Method 4: three colour-difference planes coded as runs and literals. work
// holds length x 8 bytes. A length of 0 gives -1.
int32_t compressRowsCodec2(const uint8_t* rows, int32_t length, int32_t rowCount, uint8_t* out, int32_t capacity,
                           uint8_t* work);
// 2 or 4 for the image being placed (pc->image), by trial of a few middle rows.
int32_t chooseImageCompression(const ImmdPaintContext* pc);

// The residual codes as (bits, length), bits in stream order from bit 0.
struct ResidualCode {
  uint16_t bits;
  uint8_t length;
};
extern const ResidualCode kCodeA[256];
extern const ResidualCode kCodeB[256];

}  // namespace immd
