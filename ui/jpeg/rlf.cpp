// RLF images, the library's raw format: "RLF" and a zero byte, big-endian
// width and height, colour type and sample size, per component a subsampling
// code and a packing byte, then the component lines (raw, or run-length
// packed), component after component for every line a component needs.
#include <cstring>

#include "ui/jpeg/imgformats.h"
#include "ui/jpeg/rowwriter.h"

namespace zvimg {
namespace {

int32_t FactorOf(int code) {
  switch (code) {
    case 1: return 1;
    case 4: return 2;
    case 16: return 4;
    case 64: return 8;
    default: return 0;
  }
}

// Fills one component line, raw or run-length packed. Runs are cut at the end
// of the line.
void ReadComponentLine(ImageDecoder& d, int c) {
  uint8_t* line = d.compLine[c].ptr;
  const int32_t n = d.lineBytes[c];
  if (!d.packing[c]) {
    d.rd.Read(line, n);
    return;
  }
  int32_t filled = 0;
  while (filled < n) {
    const int ctl = d.rd.GetByte();
    if (ctl & 0x80) {
      int32_t run = 257 - ctl;
      const int v = d.rd.GetByte();
      if (run > n - filled) run = n - filled;
      std::memset(line + filled, v, size_t(run));
      filled += run;
    } else {
      int32_t run = ctl;
      const int32_t keep = run > n - filled ? n - filled : run;
      d.rd.Read(line + filled, keep);
      d.rd.Skip(run - keep);
      filled += keep;
    }
  }
}

// Sample of component c at sample index i, as the pixel kind reads it.
int32_t Sample(const ImageDecoder& d, int c, int32_t i) {
  const uint8_t* line = d.compLine[c].ptr;
  const bool isSigned = d.pixelKind == 3 || d.pixelKind == 4;
  switch (d.sampleBits) {
    case 1: {
      const int v = (line[i / 8] >> (i % 8)) & 1;
      return isSigned ? (v ? 255 : -255) : (v ? 255 : 0);
    }
    case 2: {
      const int v = (line[i / 4] >> (2 * (i % 4))) & 3;
      static const int kSigned[4] = {-255, -127, 127, 255};
      return isSigned ? kSigned[v] : v * 85;
    }
    case 4: {
      const int v = (line[i / 2] >> (4 * (i % 2))) & 0xF;
      if (!isSigned) return v * 17;
      return v < 8 ? -255 + 32 * v : 31 + 32 * (v - 8);
    }
    case 8: return isSigned ? int32_t(int8_t(line[i])) : line[i];
    default: return isSigned ? int32_t(int8_t(line[2 * i])) : line[2 * i];
  }
}

}  // namespace

void RlfOpen(ImageDecoder& d) {
  ByteReader& r = d.rd;
  const uint32_t w = r.U32(true), h = r.U32(true);
  d.colourType = r.GetByte();
  d.sampleBits = r.GetByte();
  switch (d.colourType) {
    case 0: d.pixelKind = 1; d.comps = 3; d.flags |= 0x100; break;
    case 1: d.pixelKind = 3; d.comps = 3; d.flags |= 0x100; break;
    case 2: d.pixelKind = 4; d.comps = 1; d.flags |= 0x100; break;
    case 3: d.pixelKind = 5; d.comps = 4; d.flags |= 0x400; break;
    default: ImgFail(IMG_E_RLF_HEADER);
  }
  if (d.sampleBits != 1 && d.sampleBits != 2 && d.sampleBits != 4 && d.sampleBits != 8 && d.sampleBits != 16)
    ImgFail(IMG_E_RLF_HEADER);
  if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) ImgFail(IMG_E_RLF_HEADER);
  d.width = int32_t(w);
  d.height = int32_t(h);
  d.samples = d.comps;
  int32_t factor = 0;
  for (int c = 0; c < d.comps; ++c) {
    const int code = r.GetByte();
    d.packing[c] = r.GetByte();
    if (FactorOf(code)) factor = FactorOf(code);
    if (!factor) ImgFail(IMG_E_RLF_HEADER);  // first component without a factor
    d.factor[c] = factor;
    const int64_t samplesInLine = (int64_t(w) + factor - 1) / factor;
    const int64_t bytes = (samplesInLine * d.sampleBits + 7) / 8;
    d.lineBytes[c] = int32_t(bytes > INT32_MAX ? INT32_MAX : bytes);
    d.lineCounter[c] = 0;
    if (bytes < 1 || d.lib->pool.HolderAlloc(&d.compLine[c], bytes)) {
      if (bytes >= 1) ImgFail(IMG_E_RLF_MEMORY);
    }
  }
  d.dataOffset = r.Tell();
}

void RlfReadLine(ImageDecoder& d, uint8_t* out) {
  for (int c = 0; c < d.comps; ++c) {
    if (d.lineCounter[c] > 0) {
      --d.lineCounter[c];
      continue;
    }
    if (d.compLine[c].ptr) ReadComponentLine(d, c);
    d.lineCounter[c] = d.factor[c] - 1;
  }
  for (int32_t x = 0; x < d.width; ++x, out += 3) {
    int32_t s[4] = {};
    for (int c = 0; c < d.comps; ++c) s[c] = Sample(d, c, x / d.factor[c]);
    uint32_t rgb;
    switch (d.pixelKind) {
      case 3: rgb = Convert14(s[0] - 128, s[1], s[2]); break;
      case 4: rgb = Convert14(s[0] - 128, 0, 0); break;
      default: rgb = uint32_t(s[0] & 0xFF) | uint32_t(s[1] & 0xFF) << 8 | uint32_t(s[2] & 0xFF) << 16; break;
    }
    out[0] = uint8_t(rgb);
    out[1] = uint8_t(rgb >> 8);
    out[2] = uint8_t(rgb >> 16);
  }
}

void RlfClose(ImageDecoder& d) {
  for (auto& h : d.compLine) d.lib->pool.HolderFree(&h);
}

}  // namespace zvimg
