// The baseline JPEG decoder of the image library (internal): the state one
// open JPEG keeps (frame, tables, scan, bit reader, snapshots, band), the
// marker opener, the entropy decoder and the band output. Each raises
// ImgFailure on failure.
#pragma once

#include <cstdint>

#include "ui/jpeg/imgdecoder.h"

namespace zvimg {

struct JpegComponent {
  int32_t id = 0;
  int32_t h = 1, v = 1;
  int32_t tq = 0;
  int32_t dc = 0, ac = 0;  // Huffman tables named by the scan
};

struct JpegHuffman {
  bool defined = false;
  uint8_t counts[17] = {};  // counts[1..16]
  int32_t n = 0;
  uint8_t values[256] = {};
  // Canonical decoding: per length the largest code (-1: none) and the index
  // of its first value less its first code.
  int32_t maxCode[18] = {};
  int32_t valOffset[17] = {};
};

// 16 bytes: four DC predictors and the restart counter, and the bit position.
struct JpegSnapshot {
  int16_t pred[4];
  uint16_t restartCount;
  uint32_t bitPos;  // 8 x b + r; 0: not taken
};

struct JpegState {
  // Frame.
  int32_t precision = 8;
  int32_t nf = 0;
  JpegComponent comp[4];
  int32_t hmax = 0, vmax = 0;
  int32_t samplingMode = 1;
  int32_t colourMode = 0;
  int32_t blocksPerMcu = 0;
  int32_t mcuCols = 0, mcuRows = 0, mcuW = 8, mcuH = 8;
  bool haveFrame = false;
  // Tables.
  bool qDefined[4] = {};
  uint8_t q8[4][64] = {};
  uint16_t q16[4][64] = {};
  JpegHuffman huff[8];  // DC 0-3, AC 0-3
  // Scan.
  int32_t ns = 0;
  int32_t ss = 0, se = 63, ah = 0, al = 0;
  int32_t restartInterval = 0;
  int64_t dataOffset = 0;
  // Application segments.
  int32_t jfifMajor = 0, jfifMinor = 0, densityUnit = 0, xDensity = 0, yDensity = 0;
  bool effwm = false;
  // Range tables.
  int8_t t1[512];
  uint8_t t2[1024];

  // Entropy decoding.
  uint64_t acc = 0;    // up to 63 bits not yet used, the newest lowest
  uint64_t accFF = 0;  // per byte slot of acc: 1 when that byte was a stuffed 0xFF
  int32_t bitCount = 0;
  int16_t pred[4] = {};
  int32_t restartCount = 0;
  uint32_t* lookup[4] = {};  // per AC table in use, into lookupBlock
  // Per DC table, its codes of up to 9 bits by their next 9 bits: the value
  // (0-16) and, above it, the code length; 0 where another code or none lies.
  uint16_t dcLookup[4][512] = {};
  MmsHolder lookupBlock;
  MmsHolder rowTable;   // MCU rows x 16 bytes
  MmsHolder rowTable3;  // turn state 3: MCU rows x 20 bytes (kept empty)
  int32_t rowsMapped = 0;  // rows whose snapshot is valid (turn states 1-3)
  int32_t mapFailure = 0;  // the code that stopped the map

  // Bands.
  MmsHolder band;
  MmsHolder batch;
  int32_t bandLineWidth = 0;
  int32_t bandCapacity = 0;  // lines
  int32_t bandStart = -1, bandLines = 0;
  int32_t k3 = 1;            // MCU columns per band in turn state 3
  int32_t nextRow = -1;      // MCU row the entropy decoder stands at (states 0, 4), -1 none
  uint32_t scratch[1792];    // MCU tiles
};

// Pool blocks carry no alignment: blocks read as 32-bit words are taken 8
// bytes larger and used from their first 8-byte aligned address.
template <class T>
T* JpegAligned(const MmsHolder& h) {
  return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(h.ptr) + 7) & ~uintptr_t(7));
}
constexpr int64_t kJpegAlignSlack = 8;

// Opener: behind SOI; fills d.jpeg, the geometry and the pixel kind.
void JpegOpen(ImageDecoder& d);
// Set-up of the band decoding for d.turnState (from ImgSetup).
void JpegSetup(ImageDecoder& d);
// Makes sure the band holds delivered line `line`.
void JpegBandFor(ImageDecoder& d, int32_t line);
// One delivered line from the band: 3 or 4 bytes a pixel.
void JpegCopyLine(ImageDecoder& d, int32_t line, uint8_t* out, int32_t outBytes);
// Abandons the band after a failure (filled with 128).
void JpegAbandonBand(ImageDecoder& d);
void JpegFinish(ImageDecoder& d);
void JpegClose(ImageDecoder& d);

// Entropy decoding (jpegentropy.cpp).
void JpegStart(ImageDecoder& d);
void JpegRestart(ImageDecoder& d);
void JpegDecodeMcu(ImageDecoder& d, int16_t* coef);  // blocksPerMcu x 64 coefficients
void JpegSkipMcus(ImageDecoder& d, int32_t count);
JpegSnapshot JpegTakeSnapshot(ImageDecoder& d);
void JpegRestore(ImageDecoder& d, const JpegSnapshot& s);
void JpegEnd(ImageDecoder& d);
// Builds the 12-bit lookup of one AC table into `out` (4,096 entries). A
// code whose value does not fit its entry (sizes of 7 or more, or code and
// value bits beyond 12) gets its size there and its value bits are read
// after it; a code longer than 12 bits is decoded bit by bit.
void JpegBuildLookup(const JpegHuffman& t, uint32_t* out);
// A DC table's 9-bit lookup (JpegState::dcLookup).
void JpegBuildDcLookup(const JpegHuffman& t, uint16_t* out);
// The canonical codes of a table; false when they do not fit their lengths.
bool JpegCanonical(JpegHuffman& t);

// The range tables of a decoder: t1 limits a sample to -128..127 (from
// -256..255), t2 moves one by 128 and limits it to 0..255 (from -512..511).
void JpegRangeTables(int8_t* t1, uint8_t* t2);

// Inverse DCT and colour (jpegband.cpp), exposed for tests. The vector forms
// (eight samples at a time where the machine has SSE2) limit their results by
// saturation, which is what the range tables do; the scalar forms look the
// tables up, for the 32-bit build without SSE2 and as the reference the
// vector forms are tested against. Given the tables of JpegRangeTables, both
// give the same samples and pixels for every input.
void JpegIdct(const int16_t* coef, int8_t* out, const int8_t* t1);
void JpegIdctScalar(const int16_t* coef, int8_t* out, const int8_t* t1);
// Two blocks one after the other (coef[0..127] into out[0..127]): both at once
// with AVX2 where the processor has it (asked once), else JpegIdct twice.
void JpegIdctPair(const int16_t* coef, int8_t* out, const int8_t* t1);
// The sample blocks of one MCU (as JpegIdct leaves them) into its tile of
// pixels under j's sampling and colour modes.
void JpegConvert(const JpegState& j, int32_t pixelKind, const int8_t* samples, uint32_t* tile);
void JpegConvertScalar(const JpegState& j, int32_t pixelKind, const int8_t* samples, uint32_t* tile);

}  // namespace zvimg
