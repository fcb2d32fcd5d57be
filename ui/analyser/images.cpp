// Drawing raster data: registered bit images and the glyph bit image
// ("Fbd", "Ibd", `DrawBitImage`), bit images drawn at once ("F{ib",
// "I{ib") and the image data blocks ("I{rc", "I{r", "I{uc", "I{u").
#include <algorithm>
#include <cstring>

#include "engine/core/rop.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/bitmaps.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/dispatch.h"
#include "ui/analyser/page_raster.h"
#include "ui/analyser/placement.h"

namespace zv::analyser {

namespace {

immd::BandPaintState* PaintStateOf(CPrintDataAnalyzer& a) {
  if (!a.pageRaster) return nullptr;
  return a.pageRaster->depth ? &a.pageRaster->paint8 : &a.pageRaster->paint32;
}

uint32_t Entry(const uint8_t* table, int32_t i) {
  const uint8_t* e = table + 4 * i;
  return uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16;
}

uint8_t Grey(uint32_t w) {
  return static_cast<uint8_t>((((w >> 16) & 0xFF) * 30 + ((w >> 8) & 0xFF) * 59 + (w & 0xFF) * 11) / 100);
}

// The raster's palette made the paint state's for the duration of a draw
// (a table of at most 256 entries, copied into aligned words).
class PaletteScope {
 public:
  PaletteScope(CPrintDataAnalyzer& a, immd::BandPaintState* ps) : ps_(ps) {
    if (!ps_ || !a.pageRaster) return;
    saved_ = ps_->palette;
    savedCount_ = ps_->paletteCount;
    const uint8_t* table = a.pageRaster->palette;
    int32_t n = 0;
    if (table == a.greyPalette.data()) {
      n = 256;
    } else {
      for (const auto& [id, p] : a.palettes)
        if (p.data() == table) n = static_cast<int32_t>(std::min<size_t>(p.size() / 4, 256));
    }
    for (int32_t i = 0; i < n; ++i) words_[static_cast<size_t>(i)] = Entry(table, i);
    ps_->palette = words_.data();
    ps_->paletteCount = n;
  }
  ~PaletteScope() {
    if (!ps_) return;
    ps_->palette = saved_;
    ps_->paletteCount = savedCount_;
  }
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;

 private:
  immd::BandPaintState* ps_;
  const uint32_t* saved_ = nullptr;
  int32_t savedCount_ = 0;
  std::array<uint32_t, 256> words_{};
};

// The colours of a one-bit image: black on white in the monochrome
// language, else entries 1 and 0 of the current palette when there is one;
// then the object colours of images when the logical function takes the
// pattern.
void OneBitColours(CPrintDataAnalyzer& a) {
  immd::BandPaintState* ps = PaintStateOf(a);
  if (!ps) return;
  if (a.monoLanguage) {
    ps->imageColor = 0;
    ps->imageBackColor = 0xFFFFFF;
  } else if (const Bytes* p = a.FindPalette(a.currentPaletteId); p && p->size() >= 8) {
    ps->imageColor = Entry(p->data(), 1);
    ps->imageBackColor = Entry(p->data(), 0);
  }
  ps->imageGrey = Grey(ps->imageColor);
  ps->imageBackGrey = Grey(ps->imageBackColor);
  ps->imageOpaque = 1;
  if ((ps->ropCode >> 4) != (ps->ropCode & 0xF)) a.ApplyObjectColours(5);
}

// A bit-image record from a block: repeat-coded or as it stands; false when
// the block cannot hold the rows.
bool BuildBitImage(CPrintDataAnalyzer& a, const uint8_t* block, int32_t size, int32_t width, int32_t height,
                   BitImage* r) {
  if (width <= 0 || height <= 0 || width >= kMaxRasterSide || height >= kMaxRasterSide || size < 0) return false;
  r->width = width;
  r->height = height;
  r->rowLength = (width + 7) / 8;
  const size_t need = static_cast<size_t>(r->rowLength) * static_cast<size_t>(height);
  if (a.bitImageCompression == 3) {
    r->data.assign(need, 0);
    return DecodeRepeatBytes(block, static_cast<size_t>(size), r->data.data(), need) != 0;
  }
  if (static_cast<size_t>(size) < need) return false;
  r->data.assign(block, block + need);
  return true;
}

void Advance(CPrintDataAnalyzer& a, int32_t width, int32_t height) {
  const auto add = [](int32_t& v, int32_t d) {
    v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
  };
  if (a.bitImageAdvance == 1 || a.bitImageAdvance == 3) add(a.currentX, width);
  if (a.bitImageAdvance == 2 || a.bitImageAdvance == 3) add(a.currentY, height);
}

void PaintBitImage(CPrintDataAnalyzer& a, const BitImage& r, int32_t x, int32_t y, DrawKind kind) {
  if (!a.CanDraw()) return;
  a.ApplyImageColours();
  a.SelectLogicalFunction(LogicalFunctionSlot(kind, a.monoLanguage != 0));
  const ImmdImage b{r.data.data(), r.width, r.height, r.rowLength, 1};
  PutBitmapAt(a.engine, b, x, y);
}

}  // namespace

int CPrintDataAnalyzer::DrawBitImage(int32_t x, int32_t y) {
  const auto it = bitImages.find(Param(0));
  // A number that is not registered draws nothing and moves nothing.
  if (it == bitImages.end()) return 0;
  const BitImage& r = it->second;
  PaintBitImage(*this, r, x, y, DrawKind::RegisteredBitImage);
  Advance(*this, r.width, r.height);
  return 1;
}

int HandleBitImageDraw(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'd');
  return a.DrawBitImage(a.currentX, a.currentY);
}

int HandleDirectBitImage(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'b');
  const int32_t size = a.Param(0), width = a.Param(1), height = a.Param(2);
  if (width == 0 || height == 0) return 1;
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (a.recordingMacro) return 1;
  BitImage r;
  if (!block || !BuildBitImage(a, block.get(), size, width, height, &r)) return 0;
  PaintBitImage(a, r, a.currentX, a.currentY, DrawKind::DirectBitImage);
  Advance(a, r.width, r.height);
  return 1;
}

namespace {

// A decoded or converted image drawn into the box at the position.
void DrawImage(CPrintDataAnalyzer& a, const ImmdImage& img) {
  if (!a.CanDraw()) return;
  const ImageSettings& s = a.image;
  PaletteScope palette(a, PaintStateOf(a));
  PutImageInBox(a.engine, img, a.currentX, a.currentY, s.width, s.height);
}
void DrawImage(CPrintDataAnalyzer& a, const uint8_t* data, int32_t rowLength, int depth) {
  const ImageSettings& s = a.image;
  DrawImage(a, ImmdImage{data, s.sourceWidth, s.sourceHeight, rowLength, static_cast<uint8_t>(depth)});
}

// Uncompressed 24-bit data drawn from its own bytes: the placement makes
// the 32-bit pixels (as ConvertPixels makes them) only where it needs more
// than a one-to-one copy. A block the conversion would refuse is not drawn.
void DrawPacked(CPrintDataAnalyzer& a, const uint8_t* data, size_t size) {
  const ImageSettings& s = a.image;
  const uint64_t pixels = uint64_t(uint32_t(s.sourceWidth)) * uint64_t(uint32_t(s.sourceHeight));
  if (pixels * 4 > kMaxConvertedBytes || pixels * 3 > size) return;
  ImmdImage img{nullptr, s.sourceWidth, s.sourceHeight, s.sourceWidth, 24};
  img.packed = data;
  img.packedBgr = s.bgrOrder;
  DrawImage(a, img);
}

// 24-bit data as 32-bit pixels (blue, green, red, 0); other depths as they
// are. The row length of the result (words for 24 and 32 bits).
bool Convert(CPrintDataAnalyzer& a, const uint8_t* data, size_t size, Bytes& out, int32_t* rowLength) {
  const ImageSettings& s = a.image;
  const int format = s.depth == 24 ? (s.bgrOrder ? 25 : 26) : s.depth;
  size_t made = 0;
  if (!ConvertPixels(s.sourceWidth, s.sourceHeight, format, data, size, &made, out, false)) return false;
  const int64_t row = s.depth == 1 ? (int64_t{s.sourceWidth} + 7) / 8 : s.sourceWidth;
  const int64_t bytes = s.depth == 24 || s.depth == 32 ? 4 * row : row;
  if (bytes * s.sourceHeight > static_cast<int64_t>(out.size())) return false;
  *rowLength = static_cast<int32_t>(row);
  return true;
}

}  // namespace

int HandleImageData(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, m.back());
  const int32_t size = a.Param(0);
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (a.recordingMacro || !block) return 1;
  ImageSettings& s = a.image;
  if (s.sourceWidth <= 0 || s.sourceHeight <= 0) return 1;
  a.SelectLogicalFunction(LogicalFunctionSlot(DrawKind::Image, a.monoLanguage != 0));
  const size_t bytes = static_cast<size_t>(size);
  const int32_t w = s.sourceWidth, h = s.sourceHeight;
  Bytes out;
  int32_t rowLength = 0;
  const bool uncompressed = m == "I{uc" || m == "I{u";
  if (uncompressed) {
    if (s.depth == 24) {
      DrawPacked(a, block.get(), bytes);
      return 1;
    }
    if (!Convert(a, block.get(), bytes, out, &rowLength)) return 1;
    if (s.depth == 1) OneBitColours(a);
    DrawImage(a, out.data(), rowLength, s.depth == 32 ? 32 : s.depth);
    return 1;
  }
  const bool colour = m == "I{rc";
  if (!colour && s.compression != 5) return 1;
  switch (s.compression) {
    case 5: {
      const size_t n = DecodeCompType5(block.get(), bytes, w, h, s.depth, out);
      if (n == 0) return 1;
      int depth = s.depth;
      rowLength = s.depth == 1 ? (w + 7) / 8 : s.depth == 4 ? (w + 1) / 2 : w;
      if (s.depth == 4) {
        // Two bytes of each decoded byte, the high four bits first.
        const size_t spreadRow = static_cast<size_t>(rowLength) * 2;
        Bytes spread(spreadRow * static_cast<size_t>(h));
        for (size_t i = 0; i < static_cast<size_t>(rowLength) * static_cast<size_t>(h) && i < out.size(); ++i) {
          spread[2 * i] = static_cast<uint8_t>(out[i] >> 4);
          spread[2 * i + 1] = static_cast<uint8_t>(out[i] & 0x0F);
        }
        out.swap(spread);
        rowLength = static_cast<int32_t>(spreadRow);
        depth = 8;
        s.depth = 8;
      }
      if (depth == 1) OneBitColours(a);
      DrawImage(a, out.data(), rowLength, depth);
      return 1;
    }
    case 10:
    case 11: {
      const int ok = s.compression == 10 ? DecodeCompType10(block.get(), bytes, w, h, out)
                                         : DecodeCompType11(block.get(), bytes, w, h, out);
      if (!ok || out.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return 1;
      if (a.pageRaster) a.pageRaster->palette = a.greyPalette.data();
      // Grey bytes, one a pixel, whatever depth the header gave.
      DrawImage(a, out.data(), w, 8);
      return 1;
    }
    case 20:
    case 30: {
      Bytes decoded;
      if (s.compression == 20) {
        if (DecodeCompType20(block.get(), w, h, bytes, decoded) <= 0) return 1;
      } else if (DecodeCompType30(block.get(), bytes, w, h, decoded, 3) <= 0) {
        return 1;
      }
      if (!Convert(a, decoded.data(), decoded.size(), out, &rowLength)) return 1;
      if (s.depth == 1) OneBitColours(a);
      DrawImage(a, out.data(), rowLength, s.depth);
      return 1;
    }
    default: return 1;
  }
}

}  // namespace zv::analyser
