// The objects the graphics interface hands to a printer's graphics module with
// a drawing call: paths (PATHOBJ), clips (CLIPOBJ), brushes (BRUSHOBJ), colour
// translations (XLATEOBJ), transforms (XFORMOBJ) and line attributes
// (LINEATTRS), with the services through which the module reads them.
//
// Modules see only the C structures and the services. The interface (and
// tests) build the objects through the classes of namespace zv::ddi, which
// derive from the structures and own their memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/draw.h"  // the hatch styles

// ---- Fixed point: 28.4 device coordinates --------------------------------------
using FIX = LONG;
struct POINTFIX {
  FIX x;
  FIX y;
};
struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};
using FLOATL = float;
union FLOAT_LONG {
  FLOATL e;
  LONG l;
};
using MIX = ULONG;
using ROP4 = ULONG;

// ---- Paths ----------------------------------------------------------------------------
constexpr FLONG PD_BEGINSUBPATH = 0x0001;
constexpr FLONG PD_ENDSUBPATH = 0x0002;
constexpr FLONG PD_RESETSTYLE = 0x0004;
constexpr FLONG PD_CLOSEFIGURE = 0x0008;
constexpr FLONG PD_BEZIERS = 0x0010;
constexpr FLONG PO_BEZIERS = 0x0001;
constexpr FLONG PO_ELLIPSE = 0x0002;

struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;
};
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};

// ---- Clips ----------------------------------------------------------------------------
constexpr BYTE DC_TRIVIAL = 0;
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;
constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;
constexpr BYTE TC_RECTANGLES = 0;
constexpr BYTE TC_PATHOBJ = 2;
constexpr ULONG CT_RECTANGLES = 0;
constexpr ULONG CD_RIGHTDOWN = 0;
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;

struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};
struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};

// ---- Brushes ----------------------------------------------------------------------------
constexpr ULONG RB_DITHERCOLOR = 0x80000000;

struct BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF: not solid (a hatch or a pattern)
  PVOID pvRbrush;     // the module's realisation, once made
  FLONG flColorType;
};

// ---- Colour translations --------------------------------------------------------------------
constexpr FLONG XO_TRIVIAL = 0x1;
constexpr FLONG XO_TABLE = 0x2;
constexpr FLONG XO_TO_MONO = 0x4;
constexpr ULONG XO_SRCPALETTE = 1;
constexpr ULONG XO_DESTPALETTE = 2;

struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;  // PAL_INDEXED, PAL_BITFIELDS, PAL_RGB, PAL_BGR (0: unknown)
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
};

// ---- Transforms --------------------------------------------------------------------------
constexpr ULONG XF_LTOL = 0;
constexpr ULONG XF_INV_LTOL = 1;
constexpr ULONG XF_LTOFX = 2;
constexpr ULONG XF_INV_FXTOL = 3;
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;

struct XFORML {
  FLOATL eM11, eM12, eM21, eM22, eDx, eDy;
};
struct XFORMOBJ {
  ULONG ulReserved;
};

// ---- Line attributes --------------------------------------------------------------------
constexpr FLONG LA_GEOMETRIC = 0x1;
constexpr FLONG LA_ALTERNATE = 0x2;
constexpr FLONG LA_STARTGAP = 0x4;
constexpr FLONG LA_STYLED = 0x8;
constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;  // geometric: e (world units); cosmetic: l (pixels)
  FLOATL eMiterLimit;
  ULONG cstyle;
  FLOAT_LONG* pstyle;
  FLOAT_LONG elStyleState;
};

// Fill options of DrvFillPath.
constexpr FLONG FP_ALTERNATEMODE = 1;
constexpr FLONG FP_WINDINGMODE = 2;

// Dither results.
constexpr ULONG DCR_SOLID = 0;
constexpr ULONG DCR_DRIVER = 1;
constexpr ULONG DCR_HALFTONE = 2;
constexpr ULONG DM_DEFAULT = 0;
constexpr ULONG DM_MONOCHROME = 1;

// The stretch modes of EngStretchBlt (HALFTONE, COLORONCOLOR) are those of
// the DCs, in gdi.h.

// ---- Hooks of drawing --------------------------------------------------------------------
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                          POINTL*, MIX, FLONG);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ*,
                                     ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*, RECTL* dstRect,
                               POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ*, POINTL* brushOrg, ROP4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dstRect, POINTL* srcPoint);

// ---- Services over the objects ------------------------------------------------------------
void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// The next piece of the path; TRUE while more pieces follow.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
// Frees a path made by CLIPOBJ_ppoGetPath.
void EngDeletePath(PATHOBJ* ppo);

// Starts an enumeration of the clip's rectangles; returns their count, or
// 0xFFFFFFFF when there are more than cLimit.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills an ENUMRECTS of cj bytes with as many rectangles as fit (at most 37);
// TRUE while more follow.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv);
// The clip region's outline as a new path (EngDeletePath frees it).
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// The brush's realisation: made through the module's DrvRealizeBrush when
// there is none yet; null when it cannot be made.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// Memory for the realisation, owned by the brush (freed with it).
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo);
// The masks of a bit-field source (XO_SRCPALETTE) into pulMasks[3]; the
// number of entries copied.
ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
// XF_LTOL: POINTL to POINTL; XF_LTOFX: POINTL to POINTFIX.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

namespace zv::ddi {

// Every object of this interface carries a mark that is registered while it
// lives, with its kind; the services look the mark up before they follow a
// pointer, so a foreign, freed or wrongly typed object is refused unread.
class LiveMark {
 public:
  explicit LiveMark(int kind);
  LiveMark(const LiveMark& other);
  LiveMark& operator=(const LiveMark&) { return *this; }
  ~LiveMark();
  static bool Alive(const LiveMark* m, int kind);

 private:
  int kind_;
};

// A path in pieces. Points are 28.4; `split` decides how many points a piece
// handed out by PATHOBJ_bEnum holds at most (0: a whole sub-path a piece).
class Path : public PATHOBJ {
 public:
  struct SubPath {
    std::vector<POINTFIX> points;
    std::vector<bool> bezier;  // per point after the first: part of a Bezier
    bool closed = false;
  };
  Path();
  void MoveTo(POINTFIX p);
  void LineTo(POINTFIX p);
  // Three points of a cubic Bezier after the current point.
  void BezierTo(POINTFIX c1, POINTFIX c2, POINTFIX e);
  void Close();
  // A piece as it stands (tests build unusual paths this way).
  void AddPiece(FLONG flags, std::vector<POINTFIX> points);
  void SetSplit(ULONG maxPoints) { split_ = maxPoints; }
  // Writes `from`'s points, moved by (-dx, -dy), over this path's, when the
  // two have the same sub-paths and pieces of the same numbers of points
  // (this path a moved copy of `from`): its kinds, closings, flags and
  // split stay, its pieces are made again from the new points when next
  // asked for (in the memory they had) and an enumeration starts over.
  // False, and nothing changed, when the shapes differ.
  bool TakeMovedPoints(const Path& from, FIX dx, FIX dy);
  // Whether reading the whole enumeration into a new path (PATHOBJ_vEnumStart,
  // then PATHOBJ_bEnum to the end: a MoveTo where a piece begins a sub-path,
  // its lines or Beziers, Close where it closes) gives this path's own
  // sub-paths back: true when its pieces are not made yet (nothing has
  // enumerated it since its points were last set, so nothing wrote into
  // them), it has no pieces of its own and fewer than 2^24 points; the
  // enumeration is then left at its end, as that reading leaves it. False,
  // and nothing changed, otherwise.
  bool ReadsAsItself();
  RECTFX Bounds() const;
  bool Empty() const;
  // The pieces as PATHOBJ_bEnum hands them out.
  struct Piece {
    FLONG flags;
    std::vector<POINTFIX> points;
  };
  const std::vector<Piece>& Pieces();
  const std::vector<SubPath>& SubPaths() const { return subs_; }
  LiveMark mark{1};
  bool fromClip = false;  // made by CLIPOBJ_ppoGetPath: EngDeletePath frees it
  size_t cursor = 0;

 private:
  void Build();
  std::vector<SubPath> subs_;
  std::vector<Piece> explicit_;
  std::vector<Piece> pieces_;
  bool built_ = false;
  ULONG split_ = 0;
};

// The live path object behind a PATHOBJ the interface made, or null.
Path* LivePath(PATHOBJ* ppo);

// A clip: none, one rectangle or a region of banded rectangles (y-x sorted,
// non-overlapping) with the outline path it came from, when it has one.
class Clip : public CLIPOBJ {
 public:
  Clip();  // trivial
  static Clip Rect(const RECTL& r, ULONG uniq);
  static Clip Region(std::vector<RECTL> bands, ULONG uniq, std::shared_ptr<Path> outline = nullptr);
  std::vector<RECTL> rects;
  std::shared_ptr<Path> outline;
  LiveMark mark{2};
  size_t cursor = 0;
  ULONG direction = CD_ANY;
  std::vector<RECTL> order;
};

// The pixels of a hatch or pattern brush as the interface's own drawing
// services paint them: device colours (red in bits 16-23), row by row, the
// tile's top-left pixel at the brush origin.
struct BrushTile {
  LONG cx = 0, cy = 0;
  std::vector<ULONG> colours;
};
// The 8 x 8 tile of a hatch style (HS_HORIZONTAL .. HS_DIAGCROSS): the hatch
// colour on its lines, the background colour between them.
BrushTile HatchTile(int style, ULONG hatchColour, ULONG backColour);

// A brush: solid, or a hatch or pattern realised on demand through a
// realisation function (the module's DrvRealizeBrush with its arguments).
class Brush : public BRUSHOBJ {
 public:
  explicit Brush(ULONG solid = 0xFFFFFFFF);
  ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  std::function<BOOL(BRUSHOBJ*)> realize;
  void* memory = nullptr;
  // What the interface's services paint for a brush that is not solid.
  std::shared_ptr<const BrushTile> tile;
  LiveMark mark{3};
};
// The tile of a live brush that is not solid, or null.
const BrushTile* TileOf(BRUSHOBJ* pbo);

class Xlate : public XLATEOBJ {
 public:
  // Trivial (identity).
  Xlate();
  static std::unique_ptr<Xlate> Table(std::vector<ULONG> table, USHORT srcType = PAL_INDEXED);
  static std::unique_ptr<Xlate> BitFields(ULONG red, ULONG green, ULONG blue);
  static std::unique_ptr<Xlate> Rgb(USHORT srcType);  // PAL_RGB or PAL_BGR source, identity values
  std::vector<ULONG> table;
  ULONG masks[3] = {};
  LiveMark mark{4};
};

class Xform : public XFORMOBJ {
 public:
  explicit Xform(XFORML m = {1, 0, 0, 1, 0, 0}) : m(m) {}
  XFORML m;
  LiveMark mark{5};
};

// The union of bands: a list of non-overlapping rectangles sorted by top then
// left, rows of equal top and bottom (a region as the clip keeps it).
std::vector<RECTL> BandRects(const std::vector<RECTL>& rects);

}  // namespace zv::ddi
