/*
 * Encodes pictures and version data as the byte layouts of Windows resources and files. Dib is the
 * core: it maps an Image to palette indices or colours and packs the rows, either plainly or
 * through EncodeRle4. BmpFile puts a file header before that result, and IcoFile patches its
 * header and adds a transparency mask. Texture writes a grey noise bitmap on its own, and
 * VersionResource nests blocks from the innermost outwards, because each block records its own
 * length.
 */
#include "tools/zvresgen/images.h"

#include <algorithm>
#include <cmath>

namespace zvresgen {

namespace {

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

// Picks the entry with the smallest squared RGB distance. The first of equal entries wins, so
// black in the 256-colour palette is index 0 although the grey ramp holds it again at 216.
int Nearest(const std::vector<uint32_t>& pal, uint32_t c) {
  int best = 0;
  long bestD = -1;
  for (size_t i = 0; i < pal.size(); ++i) {
    const long dr = static_cast<long>((pal[i] >> 16) & 0xFF) - ((c >> 16) & 0xFF);
    const long dg = static_cast<long>((pal[i] >> 8) & 0xFF) - ((c >> 8) & 0xFF);
    const long db = static_cast<long>(pal[i] & 0xFF) - (c & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) best = static_cast<int>(i), bestD = d;
  }
  return best;
}

}  // namespace

// A depth other than 1 or 4 gets the 256-colour palette. The references stay valid, as the tables
// are static.
const std::vector<uint32_t>& Palette(int bpp) {
  static const std::vector<uint32_t> p1 = {0x000000, 0xFFFFFF};
  static const std::vector<uint32_t> p4 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                           0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                           0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // A 6 x 6 x 6 colour cube, with index 36r + 6g + b, and 40 greys make exactly 256 entries.
  static const std::vector<uint32_t> p8 = [] {
    std::vector<uint32_t> p;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back((r * 51u << 16) | (g * 51u << 8) | (b * 51u));
    for (int i = 0; i < 40; ++i) {
      const uint32_t v = static_cast<uint32_t>(i * 255 / 39);
      p.push_back((v << 16) | (v << 8) | v);
    }
    return p;
  }();
  return bpp == 1 ? p1 : bpp == 4 ? p4 : p8;
}

// Takes one index below 16 per byte, rows from the top, and writes the bottom row first as the
// bitmap format wants.
Bytes EncodeRle4(const std::vector<uint8_t>& idx, int w, int h) {
  Bytes b;
  for (int row = h - 1; row >= 0; --row) {
    const uint8_t* p = &idx[static_cast<size_t>(row) * w];
    int x = 0;
    while (x < w) {
      // The count must fit in one byte, so a run ends at 255 pixels and a longer one continues as
      // a new run.
      int run = 1;
      while (x + run < w && run < 255 && p[x + run] == p[x]) ++run;
      if (run >= 3 || w - x < 3) {
        // Encoded run (also the short tail of a row).
        b.u8(run);
        b.u8((p[x] << 4) | p[x]);
        x += run;
        continue;
      }
      // Absolute run up to the next stretch of three equal pixels.
      int n = 0;
      // At least three pixels remain here and they are not all equal, so n reaches at least 1 and
      // the outer loop advances.
      while (x + n < w && n < 255) {
        if (x + n + 2 < w && p[x + n] == p[x + n + 1] && p[x + n] == p[x + n + 2]) break;
        ++n;
      }
      // In an absolute run the counts 0, 1 and 2 are escape codes for end of line, end of bitmap
      // and delta. One or two pixels are therefore written as an encoded run: pixels 2 and 5 give
      // the bytes 02 25.
      if (n < 3) {
        b.u8(n);
        b.u8((p[x] << 4) | (n > 1 ? p[x + 1] : p[x]));  // an encoded run alternates its two pixels
        x += n;
        continue;
      }
      b.u8(0);
      b.u8(n);
      const size_t start = b.size();
      for (int i = 0; i < n; i += 2) b.u8((p[x + i] << 4) | (i + 1 < n ? p[x + i + 1] : 0));
      // Absolute data must fill whole 16-bit words: 5 pixels take 3 bytes and need one more.
      if ((b.size() - start) % 2) b.u8(0);
      x += n;
    }
    b.u8(0);
    b.u8(row == 0 ? 1 : 0);  // end of line, end of bitmap after the top row
  }
  return b;
}

// The RLE form needs a depth of 4: the indices exist only for palette depths, and the encoder
// packs two of them into a byte.
Bytes Dib(const Image& im, const DibOptions& o) {
  const int bpp = o.bpp;
  const bool palette = bpp <= 8;
  const std::vector<uint32_t>* pal = palette ? &Palette(bpp) : nullptr;
  // Pixels as stored: indices or colours, background where not drawn.
  std::vector<uint8_t> idx;
  if (palette) {
    idx.resize(static_cast<size_t>(im.w) * im.h);
    for (int y = 0; y < im.h; ++y)
      for (int x = 0; x < im.w; ++x)
        idx[static_cast<size_t>(y) * im.w + x] =
            static_cast<uint8_t>(Nearest(*pal, im.drawn(x, y) ? Rgb(im.at(x, y)) : o.background));
  }
  // Rows are padded to 4 bytes: 33 pixels of 4 bits are 132 bits, which makes 5 words or 20 bytes.
  const uint32_t stride = ((static_cast<uint32_t>(im.w) * bpp + 31) / 32) * 4;
  Bytes bits;
  if (o.rle4) {
    bits = EncodeRle4(idx, im.w, im.h);
  } else {
    for (int y = im.h - 1; y >= 0; --y) {
      const size_t start = bits.size();
      if (palette) {
        uint32_t acc = 0;
        int nbits = 0;
        for (int x = 0; x < im.w; ++x) {
          // The first pixel ends up in the highest bits. Depths 1, 4 and 8 divide a byte evenly,
          // so nbits meets 8 exactly.
          acc = (acc << bpp) | idx[static_cast<size_t>(y) * im.w + x];
          nbits += bpp;
          if (nbits == 8) bits.u8(acc), acc = 0, nbits = 0;
        }
        // Moves a partly filled last byte to the high end: with 10 pixels of 1 bit, the last two
        // are shifted by 6.
        if (nbits) bits.u8(acc << (8 - nbits));
      } else {
        for (int x = 0; x < im.w; ++x) {
          const bool d = im.drawn(x, y);
          // At 32 bits an undrawn pixel becomes fully transparent zero; at 24 bits there is no
          // alpha, so the background colour stands in.
          const uint32_t c = d ? Rgb(im.at(x, y)) : (bpp == 32 ? 0 : o.background);
          bits.u8(c & 0xFF);
          bits.u8((c >> 8) & 0xFF);
          bits.u8((c >> 16) & 0xFF);
          if (bpp == 32) bits.u8(d ? 255 : 0);
        }
      }
      while (bits.size() - start < stride) bits.u8(0);
    }
  }
  Bytes b;
  b.u32(40);
  b.u32(static_cast<uint32_t>(im.w));
  b.u32(static_cast<uint32_t>(im.h));
  b.u16(1);
  b.u16(bpp);
  b.u32(o.rle4 ? 2 : 0);
  b.u32(static_cast<uint32_t>(bits.size()));
  b.u32(2834);
  b.u32(2834);
  // Zero means the full palette of the depth, so the 16 entries are still written for RLE data.
  b.u32(o.rle4 ? 0 : palette ? static_cast<uint32_t>(pal->size()) : 0);
  b.u32(0);
  if (palette)
    for (uint32_t c : *pal) b.u32(c);
  b.v.insert(b.v.end(), bits.v.begin(), bits.v.end());
  // The spare bytes lie behind the pixel data and are not part of the image size in the header.
  b.zeros(o.spare);
  return b;
}

Bytes BmpFile(const Image& im, const DibOptions& o) {
  const Bytes dib = Dib(im, o);
  // Must agree with the palette Dib writes, since the pixel offset depends on it: 14 + 40 + 4 * 16
  // = 118 at 4 bits.
  const uint32_t colours = o.bpp <= 8 ? (1u << o.bpp) : 0;
  Bytes b;
  b.str("BM");
  b.u32(static_cast<uint32_t>(14 + dib.size()));
  b.u32(0);
  b.u32(14 + 40 + 4 * colours);
  b.v.insert(b.v.end(), dib.v.begin(), dib.v.end());
  return b;
}

Image MaskOf(const Image& im) {
  Image m(im.w, im.h);
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) m.at(x, y) = im.drawn(x, y) ? 0xFF000000u : 0xFFFFFFFFu;
  return m;
}

// The header from Dib is patched at its fixed positions: height at 8, image size at 20 and
// resolution at 24 and 28.
Bytes IcoFile(const Image& im, int bpp) {
  DibOptions o;
  o.bpp = bpp;
  o.background = 0;
  Bytes dib = Dib(im, o);
  // Double height (colour bits and mask), and the AND mask behind the bits.
  dib.put32(8, static_cast<uint32_t>(im.h * 2));
  dib.put32(24, 0);  // icon images carry no resolution
  dib.put32(28, 0);
  // The mask has 1 bit per pixel and its own row padding: 48 pixels need 8 bytes.
  const uint32_t stride = ((static_cast<uint32_t>(im.w) + 31) / 32) * 4;
  for (int y = im.h - 1; y >= 0; --y) {
    const size_t start = dib.size();
    uint32_t acc = 0;
    int n = 0;
    for (int x = 0; x < im.w; ++x) {
      // A set mask bit keeps the screen behind the icon, so undrawn pixels get 1.
      acc = (acc << 1) | (im.drawn(x, y) ? 0u : 1u);
      if (++n == 8) dib.u8(acc), acc = 0, n = 0;
    }
    if (n) dib.u8(acc << (8 - n));
    while (dib.size() - start < stride) dib.u8(0);
  }
  // Counts colour bits and mask together, so it has to wait for the mask rows; the 40-byte header
  // and the palette are taken off.
  dib.put32(20, static_cast<uint32_t>(dib.size() - 40 - (bpp <= 8 ? 4u << bpp : 0)));
  Bytes b;
  b.u16(0);
  b.u16(1);
  b.u16(1);
  // The directory has one byte for each dimension, and 0 stands for 256.
  b.u8(im.w >= 256 ? 0 : im.w);
  b.u8(im.h >= 256 ? 0 : im.h);
  b.u8(bpp == 4 ? 16 : bpp == 1 ? 2 : 0);
  b.u8(0);
  b.u16(1);
  b.u16(bpp);
  b.u32(static_cast<uint32_t>(dib.size()));
  // The image follows the 6-byte header and a single 16-byte directory entry.
  b.u32(22);
  b.v.insert(b.v.end(), dib.v.begin(), dib.v.end());
  return b;
}

// Equal arguments give equal bytes. The seed must not be 0, because the generator would then stay
// at 0, and size must be a positive multiple of 4, as the rows are written without padding.
Bytes Texture(int size, int mean, uint32_t seed) {
  uint32_t s = seed;
  auto next = [&]() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  // Fibre-like noise: a sum of uniform values (close to normal), a light
  // horizontal smear, and the extremes of the range present.
  std::vector<int> v(static_cast<size_t>(size) * size);
  for (int& x : v) {
    int sum = 0;
    for (int k = 0; k < 4; ++k) sum += static_cast<int>(next() % 101);
    // Four draws of 0 to 100 have a mean sum of 200, so the value lies within 120 of the mean.
    x = mean + (sum - 200) * 3 / 5;
  }
  for (int y = 0; y < size; ++y)
    for (int x = size - 1; x > 0; --x) {
      // Going from right to left, each pixel mixes with a left neighbour that has not been smeared
      // yet: 100 beside 200 gives (300 + 200) / 4 = 125.
      int& p = v[static_cast<size_t>(y) * size + x];
      p = (3 * p + v[static_cast<size_t>(y) * size + x - 1]) / 4;
    }
  // Done after the smear, which would otherwise soften these points. Positions may repeat, and the
  // later value then wins.
  for (int i = 0; i < size; ++i) {
    v[next() % v.size()] = 0;
    v[next() % v.size()] = 255;
  }
  Bytes b;
  // The 1078 bytes before the pixels are 14 + 40 + 4 * 256, and the last 2 are the zeros at the
  // end.
  const uint32_t total = 1078 + static_cast<uint32_t>(size) * size + 2;
  b.str("BM");
  b.u32(total);
  b.u32(0);
  b.u32(1078);
  b.u32(40);
  b.u32(static_cast<uint32_t>(size));
  b.u32(static_cast<uint32_t>(size));
  b.u16(1);
  b.u16(8);
  b.u32(0);
  b.u32(static_cast<uint32_t>(size) * size);
  b.u32(2834);
  b.u32(2834);
  b.u32(256);
  b.u32(0);
  for (uint32_t i = 0; i < 256; ++i) b.u32((i << 16) | (i << 8) | i);
  // The noise can leave the byte range when the mean is near either end, so it is clamped instead
  // of wrapping.
  for (int x : v) b.u8(static_cast<unsigned>(std::clamp(x, 0, 255)));
  b.zeros(2);
  return b;
}

namespace {

// One block of a version resource: length, value length, type, key, value,
// children, each on a 4-byte boundary.
Bytes VersionBlock(const std::string& key, const Bytes& value, unsigned valueLength, bool text,
                   const std::vector<Bytes>& children) {
  // Alignment is measured from the start of this block. It still holds after nesting because the
  // parent places each child on a 4-byte boundary. The padding between children counts in the
  // parent's length, not in the child's.
  Bytes b;
  b.u16(0);
  b.u16(valueLength);
  b.u16(text ? 1 : 0);
  b.wstr(key);
  b.align(4);
  b.v.insert(b.v.end(), value.v.begin(), value.v.end());
  for (const Bytes& c : children) {
    b.align(4);
    b.v.insert(b.v.end(), c.v.begin(), c.v.end());
  }
  b.put16(0, static_cast<unsigned>(b.size()));
  return b;
}

// Text lengths count characters with the terminating zero, so "ZAVRO" gives 6; the binary blocks
// below pass bytes instead.
Bytes TextValue(const std::string& key, const std::string& value) {
  Bytes v;
  v.wstr(value);
  return VersionBlock(key, v, static_cast<unsigned>(value.size() + 1), true, {});
}

}  // namespace

Bytes VersionResource(const std::string& fileName, const std::string& description) {
  Bytes fixed;
  // Thirteen values of 4 bytes give the 52 passed as the value length of the root block.
  const uint32_t f[13] = {0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F, 0, 0x00040004, 2, 0, 0, 0};
  for (uint32_t x : f) fixed.u32(x);
  const std::vector<Bytes> strings = {
      TextValue("CompanyName", "ZAVRO"),          TextValue("FileDescription", description),
      TextValue("FileVersion", "1.0.0.0"),        TextValue("InternalName", fileName),
      TextValue("OriginalFilename", fileName),    TextValue("ProductName", "ZAVRO printer driver"),
      TextValue("ProductVersion", "1.0.0.0")};
  // The key spells in hexadecimal the language and code page that the Translation value holds as
  // 0x0409 and 0x04B0. Change them together, or readers that look up the strings through the
  // translation will not find this table.
  const Bytes table = VersionBlock("040904B0", Bytes{}, 0, true, strings);
  const Bytes stringInfo = VersionBlock("StringFileInfo", Bytes{}, 0, true, {table});
  Bytes translation;
  translation.u16(0x0409);
  translation.u16(0x04B0);
  const Bytes var = VersionBlock("Translation", translation, 4, false, {});
  const Bytes varInfo = VersionBlock("VarFileInfo", Bytes{}, 0, true, {var});
  Bytes out = VersionBlock("VS_VERSION_INFO", fixed, 52, false, {stringInfo, varInfo});
  return out;
}

}  // namespace zvresgen
