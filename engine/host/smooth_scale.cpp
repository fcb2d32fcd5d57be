// Smooth image scaling: every source pixel covers a run of device pixels; a
// run is filled with the pixel when its right neighbour is alike and becomes a
// linear ramp toward the neighbour when they differ; rows are treated the same
// way between the device rows at which consecutive source rows start.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/host/band_renderer.h"
#include "engine/host/image_paint.h"

namespace zvband {

using namespace image;

namespace {

struct GreySmoothing {
  using Pixel = uint8_t;
  using D = Depth8;
  static Pixel Read(const uint8_t* row, int32_t j) { return row[j]; }
  static bool Alike(Pixel a, Pixel b) { return std::abs(int(a) - int(b)) <= 25; }
  static Pixel Mix(Pixel a, Pixel b, int32_t wa, int32_t wb, int32_t n) {
    return static_cast<Pixel>((int32_t(a) * wa + int32_t(b) * wb) / n);
  }
};

struct Colour {
  using Pixel = uint32_t;
  using D = Depth32;
  static Pixel Read(const uint8_t* row, int32_t j) {
    uint32_t v;
    std::memcpy(&v, row + 4 * static_cast<size_t>(j), 4);
    return v & 0xFFFFFF;
  }
  static int32_t Y(Pixel v) { return 19595 * int32_t(v & 0xFF) + 38470 * int32_t((v >> 8) & 0xFF) + 7471 * int32_t(v >> 16); }
  static bool Alike(Pixel a, Pixel b) { return std::abs(Y(a) - Y(b)) <= 0x190000; }
  static Pixel Mix(Pixel a, Pixel b, int32_t wa, int32_t wb, int32_t n) {
    Pixel r = 0;
    for (int sh = 0; sh < 24; sh += 8) {
      const int32_t ca = (a >> sh) & 0xFF, cb = (b >> sh) & 0xFF;
      r |= static_cast<Pixel>((ca * wa + cb * wb) / n) << sh;
    }
    return r;
  }
};

// Whole-pixel part of a 16.16 position.
inline int64_t Whole(int64_t v) { return v >> 16; }

template <class F>
struct Smoother {
  using Pixel = typename F::Pixel;
  using D = typename F::D;
  BandSurface& s;
  const BandPaintState& p;
  const ImagePaintArgs& a;
  const D d;
  Path path;
  int32_t cols, rows, width, deviceRows;
  int64_t sx, sy;
  int32_t firstCol, firstRow, phaseX, phaseY;

  Smoother(BandSurface& surface, const BandPaintState& ps, const ImagePaintArgs& args)
      : s(surface), p(ps), a(args), d(ps, ps.imageAttributeWord) {
    path = d.IsCopy() ? kCopy : (d.IsXor() ? kXor : kGeneral);
    // The columns of a row are its pixels, not its stride: padding never shows.
    cols = a.sourceWidth;
    rows = a.sourceRows;
    width = a.deviceWidth;
    deviceRows = a.deviceRows;
    sx = std::max(p.scaleX, 0);
    sy = std::max(p.scaleY, 0);
    firstCol = std::clamp(a.firstSourceColumn, 0, std::max(cols - 1, 0));
    firstRow = std::clamp(a.firstSourceRow, 0, std::max(rows - 1, 0));
    // A phase never exceeds the first run: a run shortened below zero would
    // paint a negative number of pixels.
    phaseX = std::clamp<int64_t>(p.phaseX, 0, std::max<int64_t>(Whole((firstCol + 1) * sx) - Whole(firstCol * sx), 0));
    phaseY = std::clamp<int64_t>(p.phaseY, 0, std::max<int64_t>(Whole((firstRow + 1) * sy) - Whole(firstRow * sy), 0));
  }

  const uint8_t* SourceRow(int32_t i) const {
    const size_t unit = sizeof(Pixel) == 4 ? 4 : 1;
    return a.sourcePixels + static_cast<size_t>(i) * static_cast<size_t>(a.sourceStride) * unit;
  }

  // The horizontal pass of source row i into out[0 .. width-1].
  void Horizontal(int32_t i, Pixel* out) const {
    const uint8_t* row = SourceRow(i);
    int32_t j = firstCol;
    int64_t end = (j + 1) * sx;
    int64_t prev = Whole(j * sx);
    int64_t skip = phaseX;
    int32_t done = 0;
    while (done < width) {
      int64_t n = Whole(end) - skip - prev;
      if (n > 0) {
        n = std::min<int64_t>(n, width - done);
        const Pixel cur = F::Read(row, j);
        const Pixel next = j + 1 < cols ? F::Read(row, j + 1) : cur;
        if (F::Alike(cur, next)) {
          std::fill(out + done, out + done + n, cur);
        } else {
          const int32_t nn = static_cast<int32_t>(n);
          for (int32_t k = 0; k < nn; ++k) out[done + k] = F::Mix(cur, next, nn - k, k, nn);
        }
        done += static_cast<int32_t>(n);
      }
      ++j;
      if (j >= cols) {
        if (done < width) std::fill(out + done, out + width, F::Read(row, cols - 1));
        break;
      }
      prev = Whole(end);
      end += sx;
      skip = 0;
    }
  }

  // Stores a made device row into band row q of the image.
  void Store(int32_t q, const Pixel* v) {
    Pixel* out = D::Row(s, a.bandRow + q) + a.bandX;
    switch (path) {
      case kCopy:
        for (int32_t c = 0; c < width; ++c) out[c] = d.Copy(v[c]);
        break;
      case kXor:
        for (int32_t c = 0; c < width; ++c) out[c] = D::Xor(v[c], out[c]);
        break;
      default:
        for (int32_t c = 0; c < width; ++c) out[c] = d.General(v[c], d.fg, out[c]);
        break;
    }
  }

  void Run(void* work) {
    if (width <= 0 || deviceRows <= 0 || cols <= 0 || rows <= 0 || !a.sourcePixels || !work) return;
    Pixel* half[2] = {static_cast<Pixel*>(work), static_cast<Pixel*>(work) + width};
    Pixel* ramp = half[1] + width;  // a third row: the work buffer holds (band rows + 2) rows
    int32_t i = firstRow;
    int64_t end = (i + 1) * sy;
    int64_t prev = Whole(i * sy);
    int64_t skip = phaseY;
    int32_t done = 0, q = 0, pRow = 0, mp = 0, which = 0;
    Pixel* previous = nullptr;
    for (;;) {
      int64_t m = Whole(end) - skip - prev;
      if (m <= 0 && i == rows - 1 && deviceRows - done == 1) m = 1;
      if (m > 0) {
        m = std::min<int64_t>(m, deviceRows - done);
        done += static_cast<int32_t>(m);
        Pixel* cur = half[which];
        which ^= 1;
        Horizontal(i, cur);
        Store(q, cur);
        if (previous && mp > 1) {
          for (int32_t k = 1; k < mp; ++k) {
            for (int32_t c = 0; c < width; ++c)
              ramp[c] = F::Alike(previous[c], cur[c]) ? previous[c] : F::Mix(previous[c], cur[c], mp - k, k, mp);
            Store(pRow + k, ramp);
          }
        }
        previous = cur;
        pRow = q;
        mp = static_cast<int32_t>(m);
        q += static_cast<int32_t>(m);
      }
      prev = Whole(end);
      end += sy;
      skip = 0;
      ++i;
      if (done == deviceRows) {
        for (int32_t k = 1; k < mp; ++k) Store(pRow + k, previous);
        return;
      }
      if (i >= rows) {
        if (!previous) {
          // No source row gave a device row: the last source row fills them.
          previous = half[0];
          Horizontal(rows - 1, previous);
          for (int32_t r = q; r < deviceRows; ++r) Store(r, previous);
          return;
        }
        for (int32_t r = pRow + 1; r < deviceRows; ++r) Store(r, previous);
        return;
      }
    }
  }
};

template <class F>
void Smooth(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a, void* work) {
  Widen((s.optionFlags & 0x20000u) ? p.imageBox : p.paintedBox, a);
  Smoother<F>(s, p, a).Run(work);
}

}  // namespace

void imageRgbSmooth32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a, void* work) {
  Smooth<Colour>(s, p, a, work);
}
void imageGraySmooth8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a, void* work) {
  Smooth<GreySmoothing>(s, p, a, work);
}

}  // namespace zvband
