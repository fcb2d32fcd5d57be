// The compressed forms of image data the analyser reads (types 5, 10, 11,
// 20 and 30, and the repeat coding of bit images) and the two it writes for
// page images (10 for grey pages, 30 for colour pages).
//
// Bit streams are packed least significant bit first; input that runs out
// inside a stream reads as 0 bits. Decoders that allocate their output
// refuse sizes beyond kMaxCodecOutput (bad data: 0 or -1 as each reports).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/bit_stream.h"
#include "ui/analyser/bitmaps.h"

namespace zv::analyser {

// The largest output a decoder allocates (a 1,200 dpi page of the largest
// paper in 32-bit pixels fits).
constexpr uint64_t kMaxCodecOutput = uint64_t{1536} << 20;

// A prefix code over byte differences: the word of each difference (bits in
// sending order from bit 0) and its length.
struct DiffCodeWord {
  uint16_t bits;
  uint8_t length;
};
// The difference codes A (grey images, type 10 and 11) and B (type 20).
const DiffCodeWord* DiffCodeATable();
const DiffCodeWord* DiffCodeBTable();
void BuildDiffCodeATable(DiffCodeWord (&table)[256]);

// One difference from the reader (past the end of its input it reads 0
// bits).
uint8_t ReadDiffCodeA(zvstream::BitReader& r);
uint8_t ReadDiffCodeB(zvstream::BitReader& r);

// Repeat coding of bit images: bytes written (at most outputSize).
size_t DecodeRepeatBytes(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputSize);

// rows x row length bytes (row length (w + 7) / 8, (w + 1) / 2 or w for 1, 4
// or 8 bits a pixel); 0 for another depth, a bad size or missing memory.
size_t DecodeCompType5(const uint8_t* input, size_t inputLength, int32_t width, int32_t rows, int bitsPerPixel,
                       Bytes& result);
// Into `result` when it already holds rowLength x rows bytes (with
// `dibRows`: rows padded with zeros to a multiple of 4, (rowLength + 3) / 4
// x 4 x rows bytes); otherwise allocated. 1, or 0 on a bad size.
int DecodeCompType10(const uint8_t* input, size_t inputLength, int32_t rowLength, int32_t rows, Bytes& result,
                     bool dibRows = false);
// width x rows bytes; 1, or 0 on a bad size or a block count above 16.
int DecodeCompType11(const uint8_t* input, size_t inputLength, int32_t width, int32_t rows, Bytes& result);
// 3 x width x rows bytes; the rows decoded, or 0 on bad data.
int DecodeCompType20(const uint8_t* input, int32_t width, int32_t rows, size_t inputLength, Bytes& result);
// width x rows x step bytes (step 3 or 4; a fourth byte stays 0), into
// `result` when it already holds that size; the bytes produced, or -1 on bad
// data, a zero size or a size beyond the budget.
int64_t DecodeCompType30(const uint8_t* input, size_t inputLength, int32_t width, int32_t rows, Bytes& result,
                         int step);

// Grey rows (width + 3) / 4 x 4 bytes apart. The compressed size, or 0 when
// width x rows x 2 bytes do not hold it.
size_t EncodeCompType10(const uint8_t* rows8, int32_t width, int32_t rowCount, Bytes& result);
// 32-bit pixels, width words a row; channels are bytes 0, 1 and 2. False
// when the output (capacity bytes) would not hold it.
bool EncodeCompType30(const uint8_t* pixels, int32_t width, int32_t rows, uint8_t* output, size_t capacity,
                      size_t* resultSize);

}  // namespace zv::analyser
