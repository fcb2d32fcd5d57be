// Fonts and strings of the driver interface: the font object (FONTOBJ) with
// its face description (IFIMETRICS), glyph images (GLYPHBITS) and outlines,
// and the string object (STROBJ) of a text call, with the services through
// which a graphics module reads them.
//
// Modules see only the C structures and the services. The interface and
// tests build the objects through the classes of namespace zv::ddi: a font
// takes its glyphs from a `GlyphSource` (a FreeType face found through
// fontconfig, platform/gdi/fontface.h, or a synthetic source made by a test).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/ddi_objects.h"

using HGLYPH = ULONG;
using FWORD = SHORT;
using PTRDIFF = LONG;  // offsets inside IFIMETRICS are 32 bits

// ---- The face description ------------------------------------------------------
struct FONTSIM {
  PTRDIFF dpBold;
  PTRDIFF dpItalic;
  PTRDIFF dpBoldItalic;
};

struct PANOSE {
  BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast, bStrokeVariation, bArmStyle, bLetterform,
      bMidline, bXHeight;
};

// Natural alignment, 32-bit offsets counted from the structure's start: the
// same bytes in memory and in a resource.
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};
static_assert(sizeof(IFIMETRICS) == 184);

constexpr FLONG FM_INFO_RETURNS_STROKES = 0x00000010;
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_BOLD = 0x0020;
constexpr BYTE FIXED_PITCH = 0x01;
constexpr BYTE VARIABLE_PITCH = 0x02;

// ---- Fonts ---------------------------------------------------------------------------
constexpr FLONG FO_TYPE_RASTER = 0x0001;
constexpr FLONG FO_TYPE_DEVICE = 0x0002;
constexpr FLONG FO_TYPE_TRUETYPE = 0x0004;
constexpr FLONG FO_SIM_BOLD = 0x00002000;
constexpr FLONG FO_SIM_ITALIC = 0x00004000;
constexpr FLONG DEVICE_FONTTYPE = FO_TYPE_DEVICE;
constexpr FLONG TRUETYPE_FONTTYPE = FO_TYPE_TRUETYPE;

constexpr ULONG FO_HGLYPHS = 0;
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;

struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
};

struct GLYPHBITS {
  POINTL ptlOrigin;  // of the image's top-left pixel, from the glyph position
  SIZEL sizlBitmap;
  BYTE aj[1];        // rows of (cx + 7) / 8 bytes, most significant bit leftmost
};
union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
};
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;  // advance width (28.4)
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
};
struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;  // the glyph's position (its origin on the baseline), device pixels
};

// ---- Strings -----------------------------------------------------------------------
constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
constexpr FLONG SO_HORIZONTAL = 0x00000002;
constexpr FLONG SO_VERTICAL = 0x00000004;
constexpr FLONG SO_REVERSED = 0x00000008;
constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;  // all positions at once, or null: STROBJ_bEnum gives batches
  LPWSTR pwszOrg;
};

// Advance widths of device fonts.
constexpr ULONG QAW_GETWIDTHS = 0;
constexpr ULONG QAW_GETEASYWIDTHS = 1;
constexpr ULONG DDI_ERROR = 0xFFFFFFFF;

// ---- Hooks -------------------------------------------------------------------------
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL* prclExtra, RECTL* prclOpaque,
                                BRUSHOBJ* fore, BRUSHOBJ* opaque, POINTL* org, MIX);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV, FONTOBJ*);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV, FONTOBJ*, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                           ULONG cGlyphs);

// ---- Services ------------------------------------------------------------------------
// The glyphs' data: FO_GLYPHBITS (an image) or FO_PATHOBJ (an outline in 28.4
// relative to the glyph position). One glyph a call; *ppvGlyph points at a
// GLYPHDATA valid as long as the font. 1, or 0 when the glyph has none.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// The transform from the face's design units (notional space) to device
// pixels.
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
void STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of glyph positions; TRUE while more follow.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);

namespace zv::ddi {

// A glyph image: byte-aligned 1-bit rows; the origin is the top-left pixel's
// offset from the glyph position.
struct GlyphImage {
  POINTL origin{0, 0};
  LONG width = 0;
  LONG height = 0;
  std::vector<BYTE> rows;
  FIX advance = 0;  // 28.4, along the baseline
};

// Where a font's glyphs come from.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  virtual bool Image(HGLYPH hg, GlyphImage* out) = 0;
  // The outline in 28.4 relative to the glyph position; false: none.
  virtual bool Outline(HGLYPH hg, Path* out) = 0;
};

// A source whose glyphs are made by functions (tests).
class FunctionGlyphSource : public GlyphSource {
 public:
  std::function<bool(HGLYPH, GlyphImage*)> image;
  std::function<bool(HGLYPH, Path*)> outline;
  bool Image(HGLYPH hg, GlyphImage* out) override { return image && image(hg, out); }
  bool Outline(HGLYPH hg, Path* out) override { return outline && outline(hg, out); }
};

// Builds an IFIMETRICS followed by its strings (family, style, face, unique
// name) and, when `sim` is given, a FONTSIM: the bytes of a face description.
std::vector<BYTE> BuildIfiMetrics(const IFIMETRICS& base, const std::u16string& family,
                                  const FONTSIM* sim = nullptr);
// The family name of a description checked against its size ("" when the
// offset or the string leaves the block).
std::u16string IfiFamilyName(const IFIMETRICS* ifi, size_t size);
// The description's FONTSIM when it lies wholly inside the block, else null.
const FONTSIM* IfiFontSim(const IFIMETRICS* ifi, size_t size);

// The runs of set bits along a glyph image's row of `width` pixels (bits
// past it count as clear) that begin before x1, looked for from the byte
// that holds x0 on, a byte at a time: the first set bit at or after a place,
// then the first clear one after it. emit(x, end) gets each run's columns
// [x, end); a run found at the byte of x0 may have begun before it.
template <class Emit>
void ForEachRowRun(const BYTE* row, LONG width, LONG x0, LONG x1, Emit emit) {
  for (LONG x = x0 & ~7; x < x1;) {
    const unsigned set = unsigned(row[x / 8]) & (0xFFu >> (x & 7));
    if (!set) {
      x = (x / 8 + 1) * 8;
      continue;
    }
    x = (x & ~7) + std::countl_zero(uint8_t(set));
    if (x >= width) break;
    LONG end = x;
    for (;;) {
      const unsigned clear = ~unsigned(row[end / 8]) & (0xFFu >> (end & 7)) & 0xFFu;
      if (clear) {
        end = (end & ~7) + std::countl_zero(uint8_t(clear));
        break;
      }
      end = (end / 8 + 1) * 8;
      if (end >= width) break;
    }
    end = std::min(end, width);
    emit(x, end);
    x = end;
  }
}

// A run of set pixels along a glyph image's row: columns [left, right) of
// row `row`, in the image's own pixels.
struct GlyphRun {
  LONG row, left, right;
};
// The maximal runs of set bits along each row of the image, inside its width
// (bits past it count as clear), row by row, left to right.
void AddGlyphRuns(const GLYPHBITS* gb, std::vector<GlyphRun>* out);

class Font : public FONTOBJ {
 public:
  Font(std::shared_ptr<GlyphSource> source, std::vector<BYTE> ifi, XFORML notionalToDevice);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  // Glyph data handed out, kept while the font lives.
  GLYPHDATA* Glyph(HGLYPH hg, ULONG mode);
  // The runs of set pixels of the glyph's image (its FO_GLYPHBITS data),
  // found on the first call and kept with the image: text drawn band by
  // band shows the same glyphs in every string. Null when it has no image.
  const std::vector<GlyphRun>* Runs(HGLYPH hg);
  IFIMETRICS* Ifi() { return ifi_.size() >= sizeof(IFIMETRICS) ? reinterpret_cast<IFIMETRICS*>(ifi_.data()) : nullptr; }
  void SetIfi(std::vector<BYTE> ifi) { ifi_ = std::move(ifi); }
  Xform xform;
  LiveMark mark{6};
  std::shared_ptr<GlyphSource> source;

 private:
  struct Kept {
    GLYPHDATA data{};
    std::vector<BYTE> bits;  // GLYPHBITS
    std::unique_ptr<Path> path;
    std::vector<GlyphRun> runs;  // the image's, once found
    bool runsFound = false;
  };
  std::vector<BYTE> ifi_;
  std::map<std::pair<HGLYPH, ULONG>, std::unique_ptr<Kept>> kept_;
  // The glyph images of kept_ by glyph index (below kDirect), found without
  // the map: text drawn band by band asks for every glyph of a string again
  // in each band.
  static constexpr HGLYPH kDirect = 65536;
  std::vector<Kept*> images_;
};

// The glyph images of a string ordered by their left edges, made once for a
// string the interface draws band by band (by the first band's EngTextOut),
// so that each band finds the glyphs it crosses without looking at the
// others: a page printed in bands 64 pixels wide holds a sixtieth of a line
// in a band.
class GlyphIndex {
 public:
  struct Entry {
    int64_t left, top, right, bottom;  // the image, where the index's positions put it
    const GLYPHBITS* bits;
    const GlyphRun* run;  // the image's runs (`runs` of them), found once for the image
    size_t runs;
  };
  // The index of the positions `glyphs` (count of them) less `shift`, their
  // images the glyphs' own data or else the font's; made on the first call,
  // which later calls get as it was made. Thread-safe.
  const GlyphIndex& Made(Font* font, const GLYPHPOS* glyphs, size_t count, POINTL shift);
  std::vector<Entry> entries;  // images with pixels, by left edge
  int64_t widest = 0;           // the widest image's width
  // The rows the images reach together, [top, bottom) (empty: none).
  int64_t top = 0, bottom = 0;
  Font* font = nullptr;         // the font and the number of positions it was made of
  size_t count = 0;

 private:
  std::once_flag once_;
  // The runs of images the glyphs carry themselves (not the font's), once
  // an image.
  std::deque<std::vector<GlyphRun>> ownRuns_;
};

// A string: its glyph positions, handed out whole (pgp set) when batch is 0,
// else in batches of `batch` through STROBJ_bEnum with pgp null.
class Str : public STROBJ {
 public:
  Str(std::vector<GLYPHPOS> glyphs, std::u16string text, ULONG batch = 0);
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  std::vector<GLYPHPOS> glyphs;
  std::u16string text;
  ULONG batch;
  size_t cursor = 0;
  LiveMark mark{7};
  // The string's index when the interface draws it band by band: the
  // positions above are the index's moved by `shift` (the band's origin).
  std::shared_ptr<GlyphIndex> index;
  POINTL shift{0, 0};
};

// The image a glyph position draws: its own glyph data's, else the font's
// (null: none).
const GLYPHBITS* ImageOf(Font* font, const GLYPHPOS& g);

// The live object behind a module's pointer, or null (foreign or freed).
Font* FontOf(FONTOBJ* p);
Str* StrOf(STROBJ* p);

}  // namespace zv::ddi
