// The JPEG opener: reads the marker segments up to and including the first
// SOS and builds the frame, the tables, the scan and the decoding geometry.
#include <cstring>

#include "ui/jpeg/imgformats.h"
#include "ui/jpeg/jpegdecoder.h"

namespace zvimg {

// Zig-zag index to natural position (shared with the entropy decoder).
extern const uint8_t kJpegZigzag[64];
const uint8_t kJpegZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// AAN scale factors in natural order: 16384 c(u) c(v), c(0) = 1,
// c(k) = sqrt(2) cos(k pi / 16), rounded.
constexpr uint16_t kAanScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

void Frame(ImageDecoder& d, JpegState& j) {
  ByteReader& r = d.rd;
  j.precision = r.GetByte();
  d.height = int32_t(r.U16(true));
  d.width = int32_t(r.U16(true));
  j.nf = r.GetByte();
  if (j.nf != 1 && j.nf != 3 && j.nf != 4) ImgFail(IMG_E_COMPONENTS);
  if (d.width == 0) ImgFail(IMG_E_COMPONENTS);
  j.hmax = j.vmax = 0;
  for (int i = 0; i < j.nf; ++i) {
    JpegComponent& c = j.comp[i];
    c.id = r.GetByte();
    const int hv = r.GetByte();
    c.h = hv >> 4;
    c.v = hv & 15;
    c.tq = r.GetByte();
    if (c.tq > 3) ImgFail(IMG_E_COMPONENTS);
    if (c.h > j.hmax) j.hmax = c.h;
    if (c.v > j.vmax) j.vmax = c.v;
    if (j.hmax < 1 || j.hmax > 2 || j.vmax < 1 || j.vmax > 2) ImgFail(IMG_E_COMPONENTS);
  }
  if (j.nf == 1) {
    // A single component is coded non-interleaved: one block an MCU.
    j.comp[0].h = j.comp[0].v = 1;
    j.hmax = j.vmax = 1;
  } else {
    // The converters read the first component's Hmax x Vmax blocks and one
    // block of every other component.
    if (j.comp[0].h != j.hmax || j.comp[0].v != j.vmax) ImgFail(IMG_E_COMPONENTS);
    for (int i = 1; i < j.nf; ++i)
      if (j.comp[i].h != 1 || j.comp[i].v != 1) ImgFail(IMG_E_COMPONENTS);
  }
  j.samplingMode = j.hmax == 1 ? (j.vmax == 1 ? 1 : 3) : (j.vmax == 1 ? 2 : 4);
  j.haveFrame = true;
}

void Huffman(ImageDecoder& d, JpegState& j, int32_t len) {
  ByteReader& r = d.rd;
  int32_t used = 0;
  while (used < len) {
    const int tc = r.GetByte();
    if (tc >= 32 || (tc & 15) > 3) ImgFail(IMG_E_TABLES);
    JpegHuffman t;
    int32_t sum = 0;
    for (int k = 1; k <= 16; ++k) {
      t.counts[k] = uint8_t(r.GetByte());
      sum += t.counts[k];
    }
    if (sum > 256) ImgFail(IMG_E_TABLES);
    t.n = sum;
    r.Read(t.values, sum);
    if (!JpegCanonical(t)) ImgFail(IMG_E_TABLES);
    t.defined = true;
    j.huff[(tc >> 4) * 4 + (tc & 15)] = t;
    used += 17 + sum;
  }
}

void Quant(ImageDecoder& d, JpegState& j, int32_t len) {
  ByteReader& r = d.rd;
  int32_t used = 0;
  while (used < len) {
    const int pq = r.GetByte();
    if (pq >> 4) ImgFail(IMG_E_CORRUPT);
    const int t = pq & 3;
    r.Read(j.q8[t], 64);
    for (int i = 0; i < 64; ++i)
      j.q16[t][i] = uint16_t((uint32_t(kAanScale[kJpegZigzag[i]]) * j.q8[t][i] + 2048) >> 12);
    j.qDefined[t] = true;
    used += 65;
  }
}

void Scan(ImageDecoder& d, JpegState& j) {
  ByteReader& r = d.rd;
  j.ns = r.GetByte();
  if (!j.haveFrame || j.ns != j.nf) ImgFail(IMG_E_COMPONENTS);
  bool seen[4] = {};
  for (int i = 0; i < j.ns; ++i) {
    const int id = r.GetByte();
    const int tables = r.GetByte();
    int c = 0;
    while (c < j.nf && (j.comp[c].id != id || seen[c])) ++c;
    if (c == j.nf) ImgFail(IMG_E_COMPONENTS);
    seen[c] = true;
    j.comp[c].dc = tables >> 4;
    j.comp[c].ac = tables & 15;
    if (j.comp[c].dc > 2 || j.comp[c].ac > 2) ImgFail(IMG_E_COMPONENTS);
  }
  j.ss = r.GetByte();
  j.se = r.GetByte();
  const int a = r.GetByte();
  j.ah = a >> 4;
  j.al = a & 15;
  for (int c = 0; c < j.nf; ++c) {
    if (!j.qDefined[j.comp[c].tq] || !j.huff[j.comp[c].dc].defined || !j.huff[4 + j.comp[c].ac].defined)
      ImgFail(IMG_E_COMPONENTS);
  }
  j.dataOffset = r.Tell();
  if (d.height == 0) {
    // The height follows in a DNL segment behind the scan; the search ends at
    // EOI or at the end of the data.
    try {
      int prev = 0;
      for (;;) {
        const int b = r.GetByte();
        if (prev == 0xFF && b == 0xD9) break;
        if (prev == 0xFF && b == 0xDC) {
          const uint32_t l = r.U16(true);
          if (l == 4 || l == 6) {
            d.height = int32_t(r.U16(true));
            break;
          }
          prev = 0;
          continue;
        }
        prev = b;
      }
    } catch (const ImgFailure&) {
    }
    r.Seek(j.dataOffset, false);
  }
}

void App0(ImageDecoder& d, JpegState& j, int32_t len) {
  ByteReader& r = d.rd;
  if (len < 5) {
    r.Skip(len);
    return;
  }
  uint8_t id[18];
  r.Read(id, 5);
  if (std::memcmp(id, "JFIF", 5) == 0 && len >= 12) {
    d.flags |= 0x100;
    j.jfifMajor = r.GetByte();
    j.jfifMinor = r.GetByte();
    j.densityUnit = r.GetByte();
    j.xDensity = int32_t(r.U16(true));
    j.yDensity = int32_t(r.U16(true));
    r.Skip(len - 12);
    return;
  }
  if (std::memcmp(id, "JFXX", 5) == 0) {
    d.flags |= 0x10;
    r.Skip(len - 5);
    return;
  }
  if (len >= 18) {
    r.Read(id + 5, 13);
    if (std::memcmp(id + 6, "HEAP", 4) == 0) {
      const bool le = id[0] == 'I' && id[1] == 'I';
      const uint32_t h = le ? (id[2] | id[3] << 8 | id[4] << 16 | uint32_t(id[5]) << 24)
                            : (uint32_t(id[2]) << 24 | id[3] << 16 | id[4] << 8 | id[5]);
      // A heap header outside the segment is not a heap: skip the segment.
      if (h >= 18 && h <= uint32_t(len)) {
        // No heap tag is ever asked for: the heap is walked for nothing.
        d.flags |= 0x20;
      }
      r.Skip(len - 18);
      return;
    }
    r.Skip(len - 18);
    return;
  }
  r.Skip(len - 5);
}

void App1(ImageDecoder& d, JpegState& j, int32_t len) {
  ByteReader& r = d.rd;
  if (len <= 4) {
    r.Skip(len);
    return;
  }
  uint8_t id[8];
  r.Read(id, 5);
  if (std::memcmp(id, "Exif", 5) == 0) {
    // "Exif" and a pad byte, then the TIFF structure with the image's own turn.
    if (len < 6) {
      r.Skip(len - 5);
      return;
    }
    r.GetByte();
    ExifRead(d, len - 6);
    return;
  }
  if (len >= 10) {
    r.Read(id + 5, 3);
    if (std::memcmp(id, "G3FAX", 6) == 0) {
      d.pixelKind = 7;
      const int32_t res = int32_t(r.U16(true));
      j.xDensity = j.yDensity = res;
      return;  // the marker loop goes on behind these 10 bytes
    }
    r.Skip(len - 8);
    return;
  }
  r.Skip(len - 5);
}

void App5(ImageDecoder& d, JpegState& j, int32_t len) {
  ByteReader& r = d.rd;
  if (len > 5) {
    uint8_t id[6];
    r.Read(id, 6);
    // An "EFFWM" region record needs a key that no caller gives: the image is
    // decoded as stored and the record is not kept.
    if (std::memcmp(id, "EFFWM", 6) == 0) j.effwm = true;
    r.Skip(len - 6);
    return;
  }
  r.Skip(len);
}

}  // namespace

void JpegRangeTables(int8_t* t1, uint8_t* t2) {
  for (int v = -256; v < 256; ++v) t1[256 + v] = int8_t(v < -128 ? -128 : v > 127 ? 127 : v);
  for (int v = -512; v < 512; ++v) t2[512 + v] = uint8_t(v + 128 < 0 ? 0 : v + 128 > 255 ? 255 : v + 128);
}

void JpegOpen(ImageDecoder& d) {
  delete d.jpeg;
  d.jpeg = new JpegState;
  JpegState& j = *d.jpeg;
  JpegRangeTables(j.t1, j.t2);
  d.pixelKind = 3;
  d.width = d.height = 0;
  ByteReader& r = d.rd;
  int prev = 0;
  for (;;) {
    const int b = r.GetByte();
    if (prev != 0xFF) {
      prev = b;
      continue;
    }
    if (b == 0x00) {
      prev = 0;
      continue;
    }
    if (b == 0xFF) continue;
    // A marker code; the byte behind a handled segment is again taken as a code.
    bool done = false;
    switch (b) {
      case 0xC0: {
        const int32_t len = int32_t(r.U16(true)) - 2;
        (void)len;
        Frame(d, j);
        break;
      }
      case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB:
      case 0xCC: case 0xCD: case 0xCE: case 0xCF: case 0xDE: case 0xDF:
        ImgFail(IMG_E_NOT_BASELINE);
      case 0xC4: Huffman(d, j, int32_t(r.U16(true)) - 2); break;
      case 0xD9: ImgFail(IMG_E_NO_SCAN);
      case 0xDA:
        r.U16(true);
        Scan(d, j);
        done = true;
        break;
      case 0xDB: Quant(d, j, int32_t(r.U16(true)) - 2); break;
      case 0xDD:
        r.U16(true);
        j.restartInterval = int32_t(r.U16(true));
        break;
      case 0xE0: App0(d, j, int32_t(r.U16(true)) - 2); break;
      case 0xE1: App1(d, j, int32_t(r.U16(true)) - 2); break;
      case 0xE5: App5(d, j, int32_t(r.U16(true)) - 2); break;
      case 0xEC: {
        d.flags |= 0x40;
        r.Skip(int32_t(r.U16(true)) - 2);
        break;
      }
      case 0x01: case 0xC8: case 0xDC: case 0xE2: case 0xE3: case 0xE4: case 0xE6: case 0xE7: case 0xE8:
      case 0xE9: case 0xEA: case 0xEB: case 0xED: case 0xEE: case 0xEF: case 0xF0: case 0xF1: case 0xF2:
      case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xF7: case 0xF8: case 0xF9: case 0xFA: case 0xFB:
      case 0xFC: case 0xFD: case 0xFE:
        r.Skip(int32_t(r.U16(true)) - 2);
        break;
      default:
        // SOI, RST0-RST7 and the reserved codes are ignored.
        prev = b;
        continue;
    }
    if (done) break;
    prev = 0xFF;
  }
  // Colour mode, pixel kind and the decoding geometry.
  if (j.nf == 1) {
    j.colourMode = 0;
  } else if (j.nf == 3) {
    j.colourMode = j.samplingMode;
  } else {
    j.colourMode = j.samplingMode + 4;
    if (d.pixelKind != 7) d.pixelKind = 6;
  }
  j.blocksPerMcu = j.nf == 1 ? 1 : j.hmax * j.vmax + (j.nf - 1);
  j.mcuW = 8 * j.hmax;
  j.mcuH = 8 * j.vmax;
  j.mcuCols = ((d.width - 1) / 8 + j.hmax) / j.hmax;
  j.mcuRows = (d.height + j.mcuH - 1) / j.mcuH;
  d.samples = j.nf;
  d.dataOffset = j.dataOffset;
}

}  // namespace zvimg
