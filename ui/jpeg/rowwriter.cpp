/*
 * Turns stored pixels into red, green, blue output bytes, one run of pixels per call. WriteRow
 * picks the pointer step from the direction, then decodes each pixel by layout, going through the
 * palette, the channel masks or Convert8 where the layout needs it. SetChannelMask must have run
 * for a channel before ChannelValue can extract it. Reader position and the partly used byte of
 * packed pixels live in the decoder, so they carry over from call to call.
 */
#include "ui/jpeg/rowwriter.h"

#include <algorithm>

namespace zvimg {
namespace {

int32_t Clamp8(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

int32_t OutputPixelBytes(int32_t layout) { return layout == kLayoutXrgb32 ? 4 : 3; }

int32_t StoredPixelBits(const ImageDecoder& d, int32_t layout) {
  switch (layout) {
    case kLayoutPal1: return 1;
    case kLayoutPal4: return 4;
    case kLayoutPal8: return 8;
    case kLayoutMask16: return 16;
    case kLayoutBgr24: return 24;
    case kLayoutMask32:
    case kLayoutXrgb32: return 32;
    case kLayoutRgb8:
    case kLayoutGrey:
    case kLayoutGreyInv: return 8 * std::max<int32_t>(d.samples, 1);
    default: return 0;
  }
}

void SetChannelMask(ImageDecoder& d, int c, uint32_t mask) {
  d.mask[c] = mask;
  if (mask == 0) {
    d.maskShift[c] = 0;
    d.maskBits[c] = 0;
    return;
  }
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  // Drops the low bits of a wide channel: mask 0x1FF has shift 0 and 9 bits, which become shift 1
  // and 8 bits.
  if (bits > 8) {
    shift += bits - 8;
    bits = 8;
  }
  d.maskShift[c] = shift;
  d.maskBits[c] = bits;
}

// The value is moved to the top of the byte without filling the low bits, so a full 5-bit channel
// gives 31 << 3 = 248, not 255.
uint8_t ChannelValue(const ImageDecoder& d, int c, uint32_t p) {
  if (d.maskBits[c] == 0) return 0;
  uint32_t v = (p & d.mask[c]) >> d.maskShift[c];
  v &= (1u << d.maskBits[c]) - 1;
  return uint8_t(v << (8 - d.maskBits[c]));
}

// Works in 14-bit fixed point with all inputs centred on zero; 22970 / 16384 is about 1.402. The
// sum is held to -128..127 before 128 is added, so three zeros give mid-grey 128.
uint32_t Convert14(int32_t y, int32_t cb, int32_t cr) {
  auto one = [](int64_t sum) {
    if (sum < -2097152) sum = -2097152;
    if (sum > 2080768) sum = 2080768;
    return uint32_t((sum >> 14) + 128) & 0xFF;
  };
  const int64_t y14 = int64_t(y) * 16384;
  uint32_t r = one(y14 + 22970LL * cr);
  uint32_t g = one(y14 - 5637LL * cb - 11699LL * cr);
  uint32_t b = one(y14 + 29032LL * cb);
  return r | g << 8 | b << 16;
}

// Takes unsigned samples; the subtracted constants are 128 times each factor, so cb = cr = 128
// leaves grey at y. With y = 100 and cr = 255 red comes to 100 + 178 and is clamped to 255.
void Convert8(int32_t y, int32_t cb, int32_t cr, uint8_t rgb[3]) {
  rgb[0] = uint8_t(Clamp8(y + ((cr * 359 - 45952) >> 8)));
  rgb[1] = uint8_t(Clamp8(y - ((cb * 88 - 11264) >> 8) - ((cr * 183 - 23424) >> 8)));
  rgb[2] = uint8_t(Clamp8(y + ((cb * 454 - 58112) >> 8)));
}

void WriteRow(ImageDecoder& d, int32_t layout, int32_t direction, uint8_t* out, ptrdiff_t lineStride,
              int32_t count) {
  const int32_t px = OutputPixelBytes(layout);
  ptrdiff_t step;
  // The caller points out at the first pixel to be written: the right end for direction 1, the
  // bottom line for direction 2.
  switch (direction) {
    case 0: step = px; break;
    case 1: step = -px; break;
    case 2: step = -lineStride; break;
    default: step = lineStride; break;
  }
  ByteReader& r = d.rd;
  const uint8_t* pal = d.palette.ptr;
  auto putPal = [&](int idx) {
    if (pal) {
      const uint8_t* e = pal + idx * d.palEntry;
      out[0] = e[2];
      out[1] = e[1];
      out[2] = e[0];
    } else {
      out[0] = out[1] = out[2] = 0;
    }
  };
  const int32_t extra = std::max<int32_t>(d.samples, 1);
  for (int32_t i = 0; i < count; ++i) {
    switch (layout) {
      case kLayoutYcc8:
      case kLayoutYcc8b: {
        int y0 = r.GetByte(), y1 = r.GetByte(), cb = r.GetByte(), cr = r.GetByte();
        Convert8(y0, cb, cr, out);
        // Two pixels share one cb and cr. With an odd count the second luma is read but dropped,
        // so 3 pixels consume 8 bytes.
        if (i + 1 < count) {
          out += step;
          ++i;
          Convert8(y1, cb, cr, out);
        }
        break;
      }
      case kLayoutRgb8:
        out[0] = uint8_t(r.GetByte());
        out[1] = uint8_t(r.GetByte());
        out[2] = uint8_t(r.GetByte());
        r.Skip(std::max<int32_t>(extra - 3, 0));
        break;
      case kLayoutPal8: putPal(r.GetByte()); break;
      case kLayoutNone: break;
      case kLayoutGreyInv:
      case kLayoutGrey: {
        int v = r.GetByte();
        if (layout == kLayoutGreyInv) v = 255 - v;
        out[0] = out[1] = out[2] = uint8_t(v);
        r.Skip(extra - 1);
        break;
      }
      case kLayoutPal1:
        // The high bit comes first. A row may stop inside a byte and the next call goes on from
        // there, so bitsLeft must be 0 when a new line starts on a fresh byte.
        if (d.bitsLeft == 0) {
          d.curByte = r.GetByte();
          d.bitsLeft = 8;
        }
        --d.bitsLeft;
        putPal((d.curByte >> d.bitsLeft) & 1);
        break;
      case kLayoutPal4:
        if (d.bitsLeft == 0) {
          d.curByte = r.GetByte();
          d.bitsLeft = 8;
        }
        // The high half comes first: byte 0xA3 gives index 10, then 3.
        d.bitsLeft -= 4;
        putPal((d.curByte >> d.bitsLeft) & 0xF);
        break;
      case kLayoutMask16:
      case kLayoutMask32: {
        uint32_t p = r.GetByte();
        p |= uint32_t(r.GetByte()) << 8;
        if (layout == kLayoutMask32) {
          p |= uint32_t(r.GetByte()) << 16;
          p |= uint32_t(r.GetByte()) << 24;
        }
        out[0] = ChannelValue(d, 0, p);
        out[1] = ChannelValue(d, 1, p);
        out[2] = ChannelValue(d, 2, p);
        break;
      }
      case kLayoutBgr24: {
        int b = r.GetByte(), g = r.GetByte(), rr = r.GetByte();
        out[0] = uint8_t(rr);
        out[1] = uint8_t(g);
        out[2] = uint8_t(b);
        break;
      }
      case kLayoutXrgb32: {
        uint8_t b[4];
        r.Read(b, 4);
        out[0] = b[2];
        out[1] = b[1];
        out[2] = b[0];
        out[3] = b[3];
        break;
      }
      default: break;
    }
    out += step;
  }
}

}  // namespace zvimg
