/*
 * Computes synthetic pictures pixel by pixel and packs them into padded rows of 1 to 32 bits, with
 * helpers that flip the rows and measure how far a decoded copy strays. MakePicture takes each
 * pixel's colour from Colour, and one generator serves the whole picture. The noise therefore
 * hangs on the order of the pixels: swapping the loops or adding a draw changes the noisy
 * pictures.
 */
#include "render/imagecodec/tests/pictures.h"

#include <cmath>
#include <cstring>

namespace zvimgtest {

namespace {

// A small deterministic generator (no library randomness: the pictures are the
// same on every machine).
struct Lcg {
  uint32_t s;
  // The low eight bits are dropped because, modulo 2^32, they repeat after short periods.
  uint32_t next() { s = s * 1664525u + 1013904223u; return s >> 8; }
};

// Colour of pixel (x, y) as red, green, blue.
void Colour(Kind kind, int32_t x, int32_t y, int32_t w, int32_t h, Lcg& rng, int rgb[3]) {
  switch (kind) {
    case Kind::Photo: {
      const double fx = double(x) / w, fy = double(y) / h;
      const double sky = 0.5 + 0.5 * std::sin(fx * 5.0 + fy * 3.0);
      const double hill = fy > 0.55 + 0.15 * std::sin(fx * 9.0) ? 1.0 : 0.0;
      const int noise = int(rng.next() % 9) - 4;
      rgb[0] = int(60 + 150 * sky * (1 - hill) + 40 * hill) + noise;
      rgb[1] = int(90 + 100 * fy + 60 * hill * std::cos(fx * 40)) + noise;
      rgb[2] = int(200 * (1 - hill) * (1 - fy) + 30) + noise;
      break;
    }
    case Kind::Scan: {
      // White paper with dark strokes: grid lines, a circle and a diagonal.
      const int cx = w / 2, cy = h / 2;
      const double r = std::hypot(double(x - cx), double(y - cy));
      // The diagonal's test is |x * h / w - y| < 2 multiplied through by w, which keeps it in
      // integers.
      const bool ink = (x % 37) < 2 || (y % 29) < 2 || std::fabs(r - h / 3.0) < 1.5 ||
                       std::abs(x * h - y * w) < 2 * w;
      // Drawn even under ink, so an ink pixel takes two draws and a paper pixel one.
      const int paper = 240 + int(rng.next() % 12);
      const int v = ink ? 20 + int(rng.next() % 20) : paper;
      rgb[0] = rgb[1] = rgb[2] = v;
      break;
    }
    case Kind::LineArt: {
      // Flat areas of a few colours with hard edges.
      const int band = (x / 23 + y / 17) % 4;
      static const int kPalette[4][3] = {{255, 255, 255}, {0, 0, 0}, {220, 30, 40}, {30, 60, 200}};
      for (int c = 0; c < 3; ++c) rgb[c] = kPalette[band][c];
      break;
    }
  }
  for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] < 0 ? 0 : rgb[c] > 255 ? 255 : rgb[c];
}

}  // namespace

Picture MakePicture(Kind kind, int32_t width, int32_t height, int32_t bpp) {
  Picture p;
  static const char* kNames[] = {"photo", "scan", "lineart"};
  p.name = std::string(kNames[int(kind)]) + "-" + std::to_string(bpp);
  p.width = width;
  p.height = height;
  p.bpp = bpp;
  // Bits are rounded up to bytes, then to a multiple of 4: 203 pixels of 1 bit take 26 bytes and a
  // stride of 28.
  p.stride = ((size_t(width) * size_t(bpp) + 7) / 8 + 3) & ~size_t(3);
  // The zeros matter: depths 1 and 4 only OR bits in, and the padding is never written.
  p.rows.assign(p.stride * size_t(height), 0);
  Lcg rng{uint32_t(12345 + int(kind) * 7 + bpp)};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = p.rows.data() + p.stride * size_t(y);
    for (int32_t x = 0; x < width; ++x) {
      int rgb[3];
      Colour(kind, x, y, width, height, rng, rgb);
      // The weights add up to 128, so the shift by 7 keeps white at 255.
      const int grey = (38 * rgb[0] + 76 * rgb[1] + 14 * rgb[2]) >> 7;
      switch (bpp) {
        case 1:
          if (grey >= 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
          break;
        case 4:
          // The even pixel goes in the high four bits, the odd one in the low four.
          row[x / 2] |= uint8_t((grey >> 4) << ((x % 2) ? 0 : 4));
          break;
        case 8: row[x] = uint8_t(grey); break;
        case 24:
        case 32: {
          uint8_t* px = row + size_t(x) * size_t(bpp / 8);
          px[0] = uint8_t(rgb[2]);
          px[1] = uint8_t(rgb[1]);
          px[2] = uint8_t(rgb[0]);
          if (bpp == 32) px[3] = 0;
          break;
        }
      }
    }
  }
  return p;
}

std::vector<Picture> PictureSet(int32_t width, int32_t height, int32_t bpp) {
  // Callers may pair results by position, as the PSNR limits in round_trip_test.cpp do, so keep
  // this order.
  return {MakePicture(Kind::Photo, width, height, bpp), MakePicture(Kind::Scan, width, height, bpp),
          MakePicture(Kind::LineArt, width, height, bpp)};
}

std::vector<uint8_t> BottomUp(const Picture& p) {
  std::vector<uint8_t> out(p.rows.size());
  for (int32_t y = 0; y < p.height; ++y)
    std::memcpy(out.data() + p.stride * size_t(p.height - 1 - y), p.rows.data() + p.stride * size_t(y), p.stride);
  return out;
}

double Psnr(const Picture& p, const std::vector<uint8_t>& decoded, size_t stride, int channels) {
  const size_t bytes = size_t(p.bpp / 8);
  double sum = 0;
  size_t n = 0;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      for (int c = 0; c < channels; ++c) {
        const double d = double(p.rows[p.stride * size_t(y) + size_t(x) * bytes + size_t(c)]) -
                         double(decoded[stride * size_t(y) + size_t(x) * bytes + size_t(c)]);
        sum += d * d;
        ++n;
      }
  // Equal pictures would divide by zero below; 99 stands in for infinity.
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace zvimgtest
