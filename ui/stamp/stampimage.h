// The stamp image: one stamp record turned into a bitmap, at device
// resolution for printing (print mode) or as a small picture for the
// settings dialogs (preview mode).
//
// The image keeps its own copy of the record and three cached bitmaps: the
// base (the stamp's content drawn unplaced, at the font's reference size),
// the faded base of a picture, and the result (the base stretched onto its
// placement on the image).  A cache level records what the next
// CreateBitmap must rebuild, so that changing one attribute redraws only
// what it affects (stampcache.h).
//
// Built here: text stamps placed once (content kinds 2 and 3, single
// layout), built-in bitmaps of the UI resources (kind 1, preview mode) and
// picture files (kind 4, stamppicture.h), faded by the density, and the
// text repeated over the page (layout 2, and a watermark of layout 3).  The
// security text's pattern tile (a security text of layout 3) is not drawn
// yet: CreateBitmap answers 0 for it.
//
// Everything runs on the caller's thread; an image writes nothing global.
#pragma once

#include <array>
#include <string>

#include "platform/com/olepicture.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "ui/ddi/iuiresource.h"
#include "ui/stamp/stampcache.h"
#include "ui/stamp/stampcalc.h"
#include "ui/stamp/stampdata.h"
#include "ui/stamp/stampfields.h"
#include "ui/stamp/stamppicture.h"

namespace Stamp {

// A picture's colour table as the image keeps it: 256 entries, the bit
// count, and the number of entries (-1: not read yet).
struct StampColourTable {
    std::array<RGBQUAD, 256> colours{};
    uint16_t bitCount = 0;
    int32_t count = -1;
};

class CStampImage : public CStampWrapper, public CStampFields {
public:
    // The record is imported (null: the empty record); mode kPrintMode or
    // kPreviewMode; requestedBits 0 lets OutputBitCount choose.
    CStampImage(const BYTE* record, size_t length, IUIResource* resources, int mode, int requestedBits);
    ~CStampImage() override;
    CStampImage(const CStampImage&) = delete;
    CStampImage& operator=(const CStampImage&) = delete;

    // Both values above 0; a change rebuilds everything.
    int SetImageSize(int width, int height);
    int SetPageSize(int width, int height);
    // Replaces the record (null: the empty record); rebuilds everything.
    int SetRecord(const BYTE* record);
    // Stores the attribute and lowers the cache level as the change asks.
    int SetValue(const CStampDataValue& value, int attribute) override;
    // Replaces the custom keywords and the field values; a change of either
    // rebuilds everything.
    int SetFieldValues(const FieldMap& keywords, const FieldMap& values);

    // The result bitmap (owned by the image, valid until the next
    // CreateBitmap rebuilds it or the image goes), building what the cache
    // level asks for.  With cut the result covers only the stamp's box on
    // the image (null when that is empty).
    int CreateBitmap(HBITMAP* result, HDC dc, int cut);
    // The text quad and the bounding box on the image; 0 without an image
    // size or for a repeated or tiled text.
    int GetPlacement(POINT corners[4], RECT* box, HDC dc);
    // The percent position the stamp would have at the preset.
    int PositionFromPreset(int64_t* position, int preset);

    // The picture file's size in pixels on the image (0, 0 when it does not
    // load: 1 all the same); the picture drawn into the rectangle (its own
    // size at 0, 0 when null) and, with pixels, faded.
    virtual int MeasurePicture(SIZE* size, const std::u16string& path);
    virtual int DrawPicture(HDC dc, const std::u16string& path, const RECT* rect, HBITMAP target, void* pixels);
    const StampColourTable& ColourTable() const { return colourTable_; }

    // The font of the repeated text and of the pattern tile.
    void BuildPatternLogFont(LOGFONTW* font);
    // The repeated rows of the text on a surface (font selected by
    // DrawRepeatedText); 1, or 0 when a step fails or the walk would not
    // advance.
    int DrawRepeatedText(HDC dc);
    int DrawTextRows(HDC dc);

    // The security pattern tile: the side by the tile size class, the
    // lines' room and start points for a text height, the lines fitted to
    // them, and the tile drawn and copied onto the surface.
    struct TileLayout {
        int w[3] = {0, 0, 0};
        POINT M{0, 0};
        POINT A[2]{};
        POINT B[2]{};
    };
    int GetTileSize();
    int TileGeometry(SIZE text, TileLayout* layout);
    int FitTileLines(HDC dc, int count, const std::u16string lines[3], const int w[3], std::u16string out[3]);
    int DrawTileLines(HDC dc, int count, const std::u16string out[3], const TileLayout& layout);
    int DrawPatternTiles(HDC dc);

    int OutputBitCount();
    // The order of the rows in memory of every DIB section the image makes
    // from now on: bottom-up (the default) or, for a caller that reads the
    // result top row first, top-down, so that the drawn rows can be handed
    // over as they are. A change rebuilds everything; the pixels are the
    // same either way.
    void SetTopDownRows(bool topDown);
    bool TopDownRows() const { return topDownRows_; }
    // A bitmap for output: compatible with the DC for bit count 0, else a
    // DIB section (rows in the order above) with the colour table of the
    // content.
    HBITMAP CreateOutputBitmap(HDC dc, int width, int height, void** bits);
    COLORREF TextColour();
    // The text colour (outputs without a table), transparent text and the
    // stretch mode; with a fill size, the size filled white.
    int PrepareDC(HDC dc, const SIZE* fill);
    // Entry 0 of a one-bit text result's table becomes the text colour
    // (swapped with entry 1 for a negative security text in preview).
    int SetTwoColourTable(HDC dc);

    // Lowers the cache level to `level` (see stampcache.h).
    void Invalidate(int level);
    int CacheLevel() const { return level_; }
    bool HasImageSize() const { return imageSizeSet_; }
    const std::u16string& ExpandedText() const { return expandedText_; }
    HBITMAP BaseBitmap() const { return base_; }
    const StampPlacement& Placement(int which) const { return placement_[size_t(which)]; }

protected:
    // Draws line `index` of a repeated text at (x, y) (TextOutW).
    virtual BOOL DrawPatternLine(HDC dc, int x, int y, const std::u16string& line, int index);

private:
    int ExpandText(std::u16string* out);
    // A surface of the requested bit count, cleared to white unless `clear`
    // is false (its rows then hold whatever the memory held until the caller
    // covers them: every row must be written before any is read).
    HBITMAP CreateDibSurface(HDC dc, int width, int height, int pct, COLORREF colour, bool clear = true);
    HBITMAP RenderTextPattern(HDC dc);
    HBITMAP FinishTextPattern(HDC dc);
    COLORREF SurfaceColour(bool preview);
    bool LayoutTileLines(HDC dc, HFONT* font, int* count, std::u16string out[3], TileLayout* layout, int* height);
    void BuildAll(HDC dc);
    void ContentLayout(SIZE* frame, SIZE* text, HBITMAP* base, HDC dc, bool draw);
    void TextBase(SIZE* frame, SIZE* text, HBITMAP* base, HDC dc, bool draw, const std::u16string& value);
    HBITMAP BuildResult(HDC dc, bool cut);
    void BuiltInBase(SIZE* size, HBITMAP* base, HDC dc, int number, bool draw);
    // The picture of a path through the platform's picture loader, with its
    // size on the display (held to the image's diagonal) and its HIMETRIC
    // size; null when it does not load.
    zv::ComPtr<IPicture> LoadPicture(SIZE* size, SIZE* himetric, const std::u16string& path);
    void PictureBase(SIZE* size, HBITMAP* base, HDC dc, bool draw);
    void ReadPictureColourTable();
    void BuildFaded(HDC dc);
    void FadeBits(HBITMAP dib, void* pixels, HDC dc, int density);
    void ComputePlacement(POINT corners[4], RECT* box, HDC dc);
    void Prepare(HDC dc, const SIZE* fill);
    void TwoColourTable(HDC dc);
    HBITMAP OutputBitmap(HDC dc, int width, int height, void** bits);
    bool DrawsPictureDirectly() { return mode_ == kPrintMode && IsPictureStamp(*this); }
    void DeleteBitmap(HBITMAP& bitmap);

    bool initialised_ = false;
    std::array<BYTE, StampRecord::kSize> record_{};
    bool recordGiven_ = false;
    IUIResource* resources_ = nullptr;
    int mode_ = kPrintMode;
    uint16_t requestedBits_ = 0;
    bool topDownRows_ = false;
    HBITMAP result_ = nullptr;
    HBITMAP faded_ = nullptr;
    HBITMAP base_ = nullptr;
    HBITMAP tile_ = nullptr;
    // The rectangle from (0, 0) that the last repeated or tiled text covered
    // before drawing (cleared white or overwritten by its tiles); empty when
    // it returned before drawing anything.
    SIZE coveredByPattern_{};
    // While RenderTextPattern draws a printed tile: its page surface is one
    // tile of the tile's size and table.
    bool pageIsOneTile_ = false;
    SIZE imageSize_{-1, -1};
    bool imageSizeSet_ = false;
    SIZE pageSize_{-1, -1};
    bool pageSizeSet_ = false;
    uint32_t locale_ = 1024;
    // 0: the unplaced sizes; 1: the placement on the image; 2: kept clear.
    std::array<StampPlacement, 3> placement_{};
    std::u16string expandedText_;
    StampColourTable colourTable_;
    bool cut_ = false;
    int level_ = kRebuildAll;
};

}  // namespace Stamp
