#include "tools/drawscript/pictures.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "platform/gdi/dibits.h"

namespace zv::drawscript {

namespace {

void Clamp(int rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] < 0 ? 0 : rgb[c] > 255 ? 255 : rgb[c];
}

// The photograph's pixels row by row: what depends on the column alone (the
// hill's edge and shade, the sky's sine and cosine of the column's part of
// its angle) is worked out once a picture, the row's part once a row. The
// sky's sine comes from the two parts by the angle sum, a few units of the
// last place off the sine of the rounded sum; where that could move the red
// across a whole number the pixel is worked out as PictureColour does (a
// margin a million times the difference), so every pixel is PictureColour's.
class PhotoRows {
 public:
  PhotoRows(int w, int h) : w_(w), h_(h), col_(size_t(w)) {
    for (int x = 0; x < w; ++x) {
      Column& c = col_[size_t(x)];
      c.fx = double(x) / w;
      c.edge = 0.55 + 0.15 * std::sin(c.fx * 9.0);
      c.shade = 50 * std::cos(c.fx * 40);
      c.sin5 = std::sin(c.fx * 5.0);
      c.cos5 = std::cos(c.fx * 5.0);
    }
  }
  // Pixel (x, y) with the row's values `RowOf(y)`.
  struct Row {
    int y;
    double fy, sin3, cos3;
    bool nearSun;
  };
  Row RowOf(int y) const {
    const double fy = double(y) / h_;
    return {y, fy, std::sin(fy * 3.0), std::cos(fy * 3.0), std::fabs(fy - 0.25) < 0.11};
  }
  void At(const Row& r, int x, int rgb[3]) const {
    const Column& c = col_[size_t(x)];
    const double sky = 0.5 + 0.5 * (c.sin5 * r.cos3 + c.cos5 * r.sin3);
    const bool hill = r.fy > c.edge;
    const double red = 60 + 150 * sky * (hill ? 0.2 : 1) + 40 * Sun(r, c);
    const double frac = red - std::floor(red);
    if (frac < 1e-9 || frac > 1 - 1e-9) {
      PictureColour(true, x, r.y, w_, h_, rgb);
      return;
    }
    rgb[0] = int(red);
    rgb[1] = int(90 + 100 * r.fy + (hill ? c.shade : 0));
    rgb[2] = int(200 * (hill ? 0.1 : 1 - r.fy) + 30);
    Clamp(rgb);
  }
  // A 24-bit row (blue, green, red) of the same pixels as At's: what
  // depends on the row alone is worked out once, and nothing needs the
  // clamp (red lies in 60-250, green in 40-240, blue in 30-230), and red's
  // floor is its whole part (it is positive).
  void Row24(const Row& r, uint8_t* row) const {
    const double green = 90 + 100 * r.fy;
    const uint8_t skyBlue = uint8_t(int(200 * (1 - r.fy) + 30)), hillBlue = uint8_t(int(200 * 0.1 + 30));
    for (int x = 0; x < w_; ++x, row += 3) {
      const Column& c = col_[size_t(x)];
      const double sky = 0.5 + 0.5 * (c.sin5 * r.cos3 + c.cos5 * r.sin3);
      const bool hill = r.fy > c.edge;
      const double red = 60 + 150 * sky * (hill ? 0.2 : 1) + 40 * Sun(r, c);
      const int whole = int(red);
      const double frac = red - whole;
      if (frac < 1e-9 || frac > 1 - 1e-9) {
        int rgb[3];
        PictureColour(true, x, r.y, w_, h_, rgb);
        row[0] = uint8_t(rgb[2]), row[1] = uint8_t(rgb[1]), row[2] = uint8_t(rgb[0]);
        continue;
      }
      row[0] = hill ? hillBlue : skyBlue;
      row[1] = uint8_t(int(hill ? green + c.shade : green));
      row[2] = uint8_t(whole);
    }
  }

 private:
  struct Column {
    double fx, edge, shade, sin5, cos5;
  };
  // 1 inside the sun, else 0.
  static double Sun(const Row& r, const Column& c) {
    // hypot(dx, dy) is at least the larger of |dx| and |dy|: outside the
    // square around the sun it is 0.11 or more. Inside it the sum of the
    // squares answers unless it lies within a billionth of 0.01, where
    // hypot's own rounding could decide (the sum's error is a few units of
    // its last place).
    const bool near = r.nearSun && std::fabs(c.fx - 0.75) < 0.11;
    bool inSun = false;
    if (near) {
      const double dx = c.fx - 0.75, dy = r.fy - 0.25, squares = dx * dx + dy * dy;
      inSun = squares < 0.01 * (1 - 1e-9) || (squares <= 0.01 * (1 + 1e-9) && std::hypot(dx, dy) < 0.1);
    }
    return inSun ? 1.0 : 0.0;
  }
  int w_, h_;
  std::vector<Column> col_;
};

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

void PictureColour(bool photo, int x, int y, int w, int h, int rgb[3]) {
  const double fx = double(x) / w, fy = double(y) / h;
  if (photo) {
    const double sky = 0.5 + 0.5 * std::sin(fx * 5.0 + fy * 3.0);
    const bool hill = fy > 0.55 + 0.15 * std::sin(fx * 9.0);
    const double sun = std::hypot(fx - 0.75, fy - 0.25) < 0.1 ? 1.0 : 0.0;
    rgb[0] = int(60 + 150 * sky * (hill ? 0.2 : 1) + 40 * sun);
    rgb[1] = int(90 + 100 * fy + (hill ? 50 * std::cos(fx * 40) : 0));
    rgb[2] = int(200 * (hill ? 0.1 : 1 - fy) + 30);
  } else {
    const double r = std::hypot(double(x - w / 2), double(y - h / 2));
    const bool ink = (x % 37) < 2 || (y % 29) < 2 || std::fabs(r - h / 3.0) < 1.5 || std::abs(x * h - y * w) < 2 * w;
    rgb[0] = rgb[1] = rgb[2] = ink ? 24 : 244;
  }
  Clamp(rgb);
}

bool MakePicture(const std::string& kind, int depth, int w, int h, std::vector<uint8_t>* info,
                 std::vector<uint8_t>* bits) {
  if ((kind != "photo" && kind != "scan") || w < 1 || h < 1 || w > 4096 || h > 4096) return false;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  const bool photo = kind == "photo";
  const bool topDown = depth != 24 && depth != 8;
  BITMAPINFOHEADER hd{sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, WORD(depth),
                      depth == 16 || depth == 32 ? BI_BITFIELDS : BI_RGB, 0, 0, 0, 0, 0};
  info->assign(reinterpret_cast<const uint8_t*>(&hd), reinterpret_cast<const uint8_t*>(&hd) + sizeof hd);
  if (depth <= 8) {
    const int n = 1 << depth;
    for (int i = 0; i < n; ++i) {
      int r = i * 255 / (n - 1), g = r, b = r;
      if (depth == 8) g = r * 3 / 4, b = r / 2;  // sepia
      info->insert(info->end(), {uint8_t(b), uint8_t(g), uint8_t(r), 0});
    }
  } else if (depth == 16) {
    Put32(*info, 0xF800), Put32(*info, 0x07E0), Put32(*info, 0x001F);
  } else if (depth == 32) {
    Put32(*info, 0xFF0000), Put32(*info, 0x00FF00), Put32(*info, 0x0000FF);
  }
  const size_t stride = ((size_t(w) * size_t(depth) + 31) / 32) * 4;
  bits->assign(stride * size_t(h), 0);
  std::optional<PhotoRows> rows;
  if (photo) rows.emplace(w, h);
  for (int y = 0; y < h; ++y) {
    PhotoRows::Row at{};
    if (photo) at = rows->RowOf(y);
    uint8_t* row = bits->data() + stride * size_t(topDown ? y : h - 1 - y);
    if (photo && depth == 24) {
      rows->Row24(at, row);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      int c[3];
      if (photo) rows->At(at, x, c);
      else PictureColour(false, x, y, w, h, c);
      const int grey = (38 * c[0] + 76 * c[1] + 14 * c[2]) >> 7;
      switch (depth) {
        case 1: if (grey >= 128) row[x / 8] |= uint8_t(0x80 >> (x % 8)); break;
        case 4: row[x / 2] |= uint8_t((grey >> 4) << ((x % 2) ? 0 : 4)); break;
        case 8: row[x] = uint8_t(grey); break;
        case 16: {
          const uint16_t v = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
          row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        case 24: row[3 * x] = uint8_t(c[2]), row[3 * x + 1] = uint8_t(c[1]), row[3 * x + 2] = uint8_t(c[0]); break;
        case 32:
          row[4 * x] = uint8_t(c[2]), row[4 * x + 1] = uint8_t(c[1]), row[4 * x + 2] = uint8_t(c[0]), row[4 * x + 3] = 0;
          break;
      }
    }
  }
  return true;
}

}  // namespace zv::drawscript
