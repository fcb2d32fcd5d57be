#include "tools/streamdump/paint.h"

#include <algorithm>
#include <optional>

#include "engine/coders/bit_run_decode.h"
#include "engine/coders/image_decoder.h"
#include "tools/streamdump/fields.h"

namespace streamdump {

namespace {

uint32_t RoundUp4(uint32_t n) { return (n + 3) & ~3u; }

// A raster operation of three operands, bit by bit: bit (P << 2 | S << 1 | D)
// of the code is the result.
uint8_t Rop3(uint8_t code, uint8_t p, uint8_t s, uint8_t d) {
  uint8_t r = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const int i = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
    r = static_cast<uint8_t>(r | (((code >> i) & 1) << bit));
  }
  return r;
}

// The state a band starts with on the printer.
struct Paint {
  uint8_t rop = 0xA8;
  uint8_t image[3] = {0, 0, 0};           // S: the image colour (ink)
  uint8_t pattern[3] = {0, 0, 0};         // P of 1 bits / without a tile
  uint8_t patternBack[3] = {255, 255, 255};
  const PatternTile* tile = nullptr;
  uint32_t tileOrigin = 0;  // tile row of band row 0
  bool tileOpaque = true;
  bool alpha = false;
  uint8_t imageBack[3] = {255, 255, 255};  // S of the 0 bits of one-bit images
  bool imageOpaque = true;
  uint32_t bitPhase = 0;  // first pixel's bit in each Bitmap row
  uint32_t scalePhaseX = 0, scalePhaseY = 0;  // Mask2: 16.16 phases of ScaledImage
  int32_t palette = -1;  // the image table of the last PutIndexColor
};

class Band {
 public:
  Band(PageImage& page, int32_t top, int32_t rows, int32_t space)
      : page_(page), top_(top), rows_(rows), bytes_(space == 1 ? 1 : 3) {}
  Paint paint;

  // Paints pixels x0..x1 of band row y; the source is the image colour, or
  // the given colour.
  void Span(int32_t y, int32_t x0, int32_t x1, const uint8_t* source = nullptr) {
    const int32_t py = top_ + y;
    if (py < 0 || py >= page_.height || y >= rows_) return;
    x1 = std::min(x1, page_.width - 1);
    const uint8_t* src = source ? source : paint.image;
    uint8_t* row = page_.pixels.data() + static_cast<size_t>(py) * page_.width * bytes_;
    for (int32_t x = x0; x <= x1; ++x) {
      const uint8_t* p = paint.pattern;
      uint8_t tilePixel[4];
      if (const PatternTile* t = paint.tile) {
        const uint32_t ty = (static_cast<uint32_t>(y) + paint.tileOrigin) % t->height;
        const uint32_t tx = static_cast<uint32_t>(x) % t->width;
        const uint32_t n = t->PixelBytes(bytes_ == 1 ? 1 : 0);
        const size_t rowBytes = n ? size_t{t->width} * n : t->data.size() / t->height;
        const size_t at = ty * rowBytes;
        if (at + rowBytes > t->data.size()) continue;  // checked when read: never here
        const uint8_t* tr = t->data.data() + at;
        if (n == 0) {
          const bool one = tx / 8 < rowBytes && ((tr[tx / 8] >> (7 - tx % 8)) & 1);
          if (one) p = paint.pattern;
          else if (paint.tileOpaque) p = paint.patternBack;
          else continue;  // transparent 0 bit: the pixel keeps its value
        } else if (bytes_ == 3) {
          if (n != 4) continue;  // a tile of another band depth
          std::copy(tr + tx * 4, tr + tx * 4 + 4, tilePixel);
          p = tilePixel;
        } else {
          tilePixel[0] = tr[tx * n];  // grey (the second byte of two-byte pixels is alpha)
          p = tilePixel;
        }
      }
      uint8_t* d = row + static_cast<size_t>(x) * bytes_;
      for (int c = 0; c < bytes_; ++c) d[c] = Rop3(paint.rop, p[c], src[c], d[c]);
    }
  }
  void Rect(int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    for (int32_t y = y0; y <= y1; ++y) Span(y, x0, x1);
  }
  int32_t rows() const { return rows_; }
  int32_t space() const { return bytes_ == 1 ? 1 : 0; }
  int32_t channels() const { return bytes_; }

 private:
  PageImage& page_;
  int32_t top_, rows_, bytes_;
};

// One-bit rows of an image command: raw rows of stride bytes from the data,
// or the bit-run code decoded into rows of (width + 7) / 8 bytes.
bool BitRows(const uint8_t* data, uint32_t bytes, bool coded, uint32_t width, uint32_t rows,
             std::vector<uint8_t>* out, std::string* error) {
  const uint32_t rb = (width + 7) / 8;
  if (!coded) {
    out->assign(data, data + bytes);
    return true;
  }
  out->assign(static_cast<size_t>(rb) * rows, 0);
  if (zvstream::decodeBitRunImage(static_cast<int32_t>(width), static_cast<int32_t>(rows), data, bytes, out->data()) !=
      zvstream::DecodeResult::ok)
    return Fail(error, "bad bit-run code");
  return true;
}

// Paints rows of bits at band row `row`, column x: 1 bits in the image
// colour, 0 bits in the image's other colour when opaque (else untouched).
// Pixel i of a row is bit phase + i of the row's stride bytes.
void PaintBits(Band& band, const std::vector<uint8_t>& bits, uint32_t stride, uint32_t phase, uint32_t firstRow,
               uint32_t firstColumn, int32_t row, int32_t x, uint32_t width, uint32_t rows, bool opaque) {
  for (uint32_t j = 0; j < rows; ++j)
    for (uint32_t i = 0; i < width; ++i) {
      const uint64_t bit = uint64_t{phase} + firstColumn + i;
      const uint64_t at = uint64_t{firstRow + j} * stride + bit / 8;
      const bool one = bit / 8 < stride && at < bits.size() && ((bits[at] >> (7 - bit % 8)) & 1);
      if (one) band.Span(row + static_cast<int32_t>(j), x + static_cast<int32_t>(i), x + static_cast<int32_t>(i));
      else if (opaque)
        band.Span(row + static_cast<int32_t>(j), x + static_cast<int32_t>(i), x + static_cast<int32_t>(i),
                  band.paint.imageBack);
    }
}

// Paints an Image command of whole-byte pixels at band row `row`, column x:
// each pixel is the source of the band's raster operation (32-bit bands:
// colour bytes 0 to 2 of the word; 8-bit bands: the value byte; two-byte
// pixels: their first byte, the value). Indexed images (0x80, and 0x90 whose
// alpha is the table's) take colour bytes 0 to 2 of the entry of their index
// in the table of the band's last PutIndexColor; an index past the table's
// end takes its last entry. Images with alpha blending are not painted.
bool PaintPixels(Band& band, const uint8_t* p, int32_t space, size_t* size, std::string* error,
                 const Resources* res = nullptr) {
  const uint8_t format = p[4] & 0xF0, method = p[4] & 0x0F;
  const uint32_t rows = p[5], width = BE16(p + 6);
  uint32_t pixelBytes;
  const std::vector<uint32_t>* table = nullptr;
  switch (format) {
    case 0x80: case 0x90:
      if (space != 0) return Fail(error, "indexed image on 8-bit bands");
      if (!res || band.paint.palette < 0 || static_cast<size_t>(band.paint.palette) >= res->tables.size() ||
          res->tables[static_cast<size_t>(band.paint.palette)].empty())
        return Fail(error, "indexed image without an image table");
      table = &res->tables[static_cast<size_t>(band.paint.palette)];
      pixelBytes = 1;
      break;
    case 0x20: case 0x30: pixelBytes = 1; break;
    case 0x40: case 0x50: pixelBytes = 4; break;
    case 0xD0: pixelBytes = 2; break;
    case 0x60: case 0xA0: case 0xB0: case 0xC0: return Fail(error, "images with alpha are not painted yet");
    default: return Fail(error, "image format not painted");
  }
  if (!table && (pixelBytes == 4) != (space == 0) && format != 0xD0) return Fail(error, "image format of the other band space");
  if (format == 0xD0 && space == 0) return Fail(error, "two-byte images on 32-bit bands are not painted");
  const size_t raw = size_t{rows} * width * pixelBytes;
  const uint8_t* data = p + 8;
  std::vector<uint8_t> decoded;
  if (method) {
    const uint32_t length = BE32(p + 8);
    *size = 12 + RoundUp4(length - 4);
    if (zvstream::decodedImageSize(method, static_cast<int32_t>(width), static_cast<int32_t>(rows)) !=
        static_cast<int64_t>(raw))
      return Fail(error, "image method does not fit the format");
    decoded.assign(raw, 0);
    if (zvstream::decodeImageData(method, static_cast<int32_t>(width), static_cast<int32_t>(rows), p + 12, length - 4,
                                  decoded.data()) != zvstream::DecodeResult::ok)
      return Fail(error, "bad image code");
    data = decoded.data();
  } else {
    *size = 8 + RoundUp4(static_cast<uint32_t>(raw));
  }
  const int32_t x = static_cast<int32_t>(BE16(p + 2));
  for (uint32_t j = 0; j < rows; ++j)
    for (uint32_t i = 0; i < width; ++i) {
      const uint8_t* q = data + (size_t{j} * width + i) * pixelBytes;
      if (table) {
        const uint32_t v = (*table)[std::min<size_t>(q[0], table->size() - 1)];
        const uint8_t c[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
        band.Span(p[1] + static_cast<int32_t>(j), x + static_cast<int32_t>(i), x + static_cast<int32_t>(i), c);
        continue;
      }
      const uint8_t s[3] = {q[0], pixelBytes == 4 ? q[1] : q[0], pixelBytes == 4 ? q[2] : q[0]};
      band.Span(p[1] + static_cast<int32_t>(j), x + static_cast<int32_t>(i), x + static_cast<int32_t>(i), s);
    }
  return true;
}

// ScaledImage, as the printer scales (the printer's scaling is its own; this
// is the reader's model): device pixel (i, j) of the command takes source
// column floor((x phase + i x step) / 65,536) and row floor((y phase + j x
// y step) / 65,536) of the command's pixels, clamped to them; the phases are
// the band's Mask2 values. Pixels: the band's own form (four bytes, colour
// bytes 0 to 2, on 32-bit bands; one grey byte on 8-bit bands), raw or
// coded by the command's method. *bytes: the data bytes after the header.
bool PaintScaledImage(Band& band, const uint8_t* p, size_t left, uint32_t* bytes, std::string* error) {
  const uint32_t row = p[1], x = BE16(p + 2), outWidth = BE16(p + 4), outRows = p[7];
  const uint32_t method = p[6] & 0x0F, stepX = BE16(p + 8), stepY = BE16(p + 10);
  const uint32_t srcRows = p[13], srcWidth = BE16(p + 14);
  const uint32_t px = band.channels() == 1 ? 1 : 4;
  const uint32_t raw = srcRows * srcWidth * px;
  const uint8_t* data = p + 16;
  std::vector<uint8_t> pixels;
  if (method) {
    const uint32_t length = BE32(p + 16);
    *bytes = 4 + RoundUp4(length - 4);
    const int64_t need = zvstream::decodedImageSize(static_cast<int32_t>(method), static_cast<int32_t>(srcWidth),
                                                    static_cast<int32_t>(srcRows));
    if (need != int64_t{raw}) return Fail(error, "scaled image method not painted");
    pixels.assign(raw, 0);
    if (zvstream::decodeImageData(static_cast<int32_t>(method), static_cast<int32_t>(srcWidth),
                                  static_cast<int32_t>(srcRows), data + 4, length - 4,
                                  pixels.data()) != zvstream::DecodeResult::ok)
      return Fail(error, "bad scaled image code");
  } else {
    *bytes = RoundUp4(raw);
    if (raw > left - 16) return Fail(error, "scaled image data past the section");
    pixels.assign(data, data + raw);
  }
  const Paint& st = band.paint;
  uint8_t source[4] = {0, 0, 0, 0};
  for (uint32_t j = 0; j < outRows; ++j) {
    const uint64_t sy = std::min<uint64_t>(srcRows - 1, (uint64_t{st.scalePhaseY} + uint64_t{j} * stepY) >> 16);
    for (uint32_t i = 0; i < outWidth; ++i) {
      const uint64_t sx = std::min<uint64_t>(srcWidth - 1, (uint64_t{st.scalePhaseX} + uint64_t{i} * stepX) >> 16);
      const uint8_t* s = pixels.data() + (sy * srcWidth + sx) * px;
      std::copy(s, s + std::min<uint32_t>(px, 3), source);
      band.Span(static_cast<int32_t>(row + j), static_cast<int32_t>(x + i), static_cast<int32_t>(x + i), source);
    }
  }
  return true;
}

// Paints one band section; false with a message for what is not painted.
bool PaintSection(const Section& s, const Resources& res, Band& band, bool* bandEnd, std::string* error) {
  const std::vector<uint8_t>& b = s.bytes;
  size_t at = 0;
  Paint& st = band.paint;
  auto colour = [](uint8_t* to, const uint8_t* from) { std::copy(from, from + 3, to); };
  auto runs = [&]() { return st.alpha ? Fail(error, "alpha blending is not painted yet") : true; };
  while (at + 4 <= b.size()) {
    const uint8_t* p = &b[at];
    size_t size = 4;
    switch (p[0]) {
      case 0xA0: st.rop = p[1]; break;
      case 0xA3: case 0xB3: {
        const uint16_t id = static_cast<uint16_t>(BE16(p + 2));
        const uint32_t phase = p[0] == 0xB3 ? BE16(p + 6) : p[1];
        if (p[0] == 0xB3) size = 8;
        st.tile = id ? res.Pattern(id) : nullptr;
        st.tileOrigin = phase;
        break;
      }
      case 0xA4: st.tile = nullptr; break;
      case 0xA5:
        if (p[1] == 0xFF) st.tileOpaque = BE16(p + 2) != 0;
        else st.imageOpaque = BE16(p + 2) != 0;
        break;
      case 0xA6: colour(st.image, p + 1); break;
      case 0xA7: colour(st.imageBack, p + 1); break;
      case 0xA1: st.bitPhase = p[1]; break;
      case 0xA8: colour(st.pattern, p + 1); break;
      case 0xA9: colour(st.patternBack, p + 1); break;
      case 0xAB: st.palette = static_cast<int32_t>(BE16(p + 2)); break;
      case 0xAC: case 0x87: case 0xAE: case 0xC2: break;
      case 0xBB: st.alpha = BE16(p + 2) != 0; break;
      case 0xBC: break;
      case 0xB1:
        size = 8;
        st.scalePhaseY = BE16(p + 2);
        st.scalePhaseX = BE32(p + 4);
        break;
      case 0xB7: case 0xBD: case 0xBE: size = 8; break;
      case 0x95:
        if (!runs()) return false;
        band.Rect(0, band.rows() - 1, static_cast<int32_t>(BE16(p + 2)), static_cast<int32_t>(BE16(p + 2) + p[1]) - 1);
        break;
      case 0x85:
        if (!runs()) return false;
        size = 8;
        band.Rect(p[1], p[1] + p[6] - 1, static_cast<int32_t>(BE16(p + 2)),
                  static_cast<int32_t>(BE16(p + 2) + BE16(p + 4)) - 1);
        break;
      case 0x8D: case 0x84: case 0x8B: case 0x94: case 0x9D: case 0x8E: {
        if (!runs()) return false;
        const uint32_t n = BE16(p + 2);
        const uint32_t entry = p[0] == 0x8D || p[0] == 0x8B || p[0] == 0x94 ? 4 : (p[0] == 0x9D ? 3 : 6);
        const uint8_t* q = p + 4;
        for (uint32_t i = 0; i < n; ++i, q += entry) {
          const int32_t x = static_cast<int32_t>(BE16(q));
          switch (p[0]) {
            case 0x8D: band.Span(q[2], x, x + q[3] - 1); break;
            case 0x84: band.Span(q[2], x, x + static_cast<int32_t>(BE16(q + 4)) - 1); break;
            case 0x8B: band.Rect(q[2], q[2] + q[3] - 1, x, x); break;
            case 0x94: band.Span(static_cast<int32_t>(p[1] + i), x, x + static_cast<int32_t>(BE16(q + 2)) - 1); break;
            case 0x9D: band.Span(static_cast<int32_t>(p[1] + i), x, x + q[2] - 1); break;
            default: band.Rect(q[4], q[5], x, static_cast<int32_t>(BE16(q + 2))); break;
          }
        }
        size = 4 + ((size_t{n} * entry + 3) & ~size_t{3});
        break;
      }
      case 0x83: case 0x82: {
        // Bitmap (1 bits in the ink at the bit phase) and one-bit Image (both
        // colours, rows from bit 0); the reader checked the sizes.
        if (!runs()) return false;
        if (p[0] == 0x82 && (p[4] & 0xF0) != 0) {
          if (!PaintPixels(band, p, band.space(), &size, error, &res)) return false;
          break;
        }
        const bool bitmap = p[0] == 0x83;
        const bool coded = bitmap ? p[4] == 0x0F : (p[4] & 0x0F) != 0;
        if (!bitmap && coded && (p[4] & 0x0F) != 3) return Fail(error, "image method not painted");
        const uint32_t rows = p[5], width = BE16(p + 6), rb = (width + 7) / 8;
        uint32_t bytes = rows * rb;
        const uint8_t* data = p + 8;
        size = 8;
        if (coded) {
          bytes = BE32(p + 8) - 4;
          data += 4;
          size += 4;
        }
        size += RoundUp4(bytes);
        std::vector<uint8_t> bits;
        if (!BitRows(data, bytes, coded, width, rows, &bits, error)) return false;
        PaintBits(band, bits, rb, bitmap && !coded ? st.bitPhase : 0, 0, 0, p[1], static_cast<int32_t>(BE16(p + 2)),
                  width, rows, !bitmap && st.imageOpaque);
        break;
      }
      case 0xC1: {
        // PutImage: a part of a cached image in the ink.
        if (!runs()) return false;
        size = 12;
        const CachedImage* img = res.Image(static_cast<uint16_t>(BE16(p + 10)));
        if (!img) return Fail(error, "PutImage of an image not sent");
        std::vector<uint8_t> bits;
        if (!BitRows(img->data.data(), static_cast<uint32_t>(img->data.size()), img->method == 3, img->width,
                     img->height, &bits, error))
          return false;
        PaintBits(band, bits, (img->width + 7) / 8, 0, p[6], BE16(p + 8), p[1], static_cast<int32_t>(BE16(p + 2)), p[4],
                  p[5], false);
        break;
      }
      case 0x92: {
        if (!runs()) return false;
        uint32_t bytes;
        if (!PaintScaledImage(band, p, b.size() - at, &bytes, error)) return false;
        size = 16 + bytes;
        break;
      }
      default:
        return Fail(error, "unknown command");
    }
    *bandEnd = p[0] == 0x87;
    at += size;
  }
  return true;
}

}  // namespace

namespace {

bool Paintable(const Transcript& t, std::string* error) {
  const int32_t width = t.lastX + 1, height = t.lastY + 1;
  if (width <= 0 || height <= 0 || t.bandHeight <= 0 || int64_t{width} * height > (int64_t{1} << 28))
    return Fail(error, "no page size to paint");
  return true;
}

}  // namespace

bool PaintPage(const Transcript& t, size_t index, std::vector<CachedImage>* images, PageImage* out,
               std::string* error) {
  if (!Paintable(t, error)) return false;
  const int32_t width = t.lastX + 1, height = t.lastY + 1;
  if (index >= t.pages.size()) return Fail(error, "no such page");
  const Page& page = t.pages[index];
  PageImage img;
  img.width = width;
  img.height = height;
  img.channels = page.space == 1 ? 1 : 3;
  img.pixels.assign(static_cast<size_t>(width) * height * img.channels, 255);
  Resources res;
  res.images = *images;
  std::optional<Band> band;
  int32_t bandNumber = -1;
  bool ended = true;  // the last band section closed its band
  for (const Section& s : page.sections) {
    if (s.bytes.empty()) continue;
    const uint8_t op = s.bytes[0];
    if (op == 0x8C) continue;
    if (op == 0xA2 || op == 0xB2 || op == 0xAA || op == 0xC0) {
      if (!ReadResourceSection(s, &res, error)) return false;
      continue;
    }
    if (!s.announced) return Fail(error, "band of an unannounced section unknown");
    if (!band || ended || s.band != bandNumber) {
      bandNumber = s.band;
      // A band below the page (or a negative band number) paints nothing.
      const int64_t top = int64_t{bandNumber} * t.bandHeight;
      const int32_t clamped = top < 0 || top > height ? height : static_cast<int32_t>(top);
      band.emplace(img, clamped, t.bandHeight, page.space);
    }
    if (!PaintSection(s, res, *band, &ended, error)) return false;
  }
  *images = std::move(res.images);
  *out = std::move(img);
  return true;
}

bool PaintPages(const Transcript& t, std::vector<PageImage>* pages, std::string* error) {
  pages->clear();
  if (!Paintable(t, error)) return false;
  std::vector<CachedImage> job;
  for (size_t i = 0; i < t.pages.size(); ++i) {
    PageImage img;
    if (!PaintPage(t, i, &job, &img, error)) return false;
    pages->push_back(std::move(img));
  }
  return true;
}

}  // namespace streamdump
