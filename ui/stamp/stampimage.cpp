// The stamp image and its bitmap cache.
#include "ui/stamp/stampimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/dibtable.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/text.h"
#include "ui/stamp/stampfont.h"
#include "ui/stamp/stampgdiutil.h"
#include "ui/stamp/stampgeometry.h"
#include "ui/stamp/stampmemorydc.h"

namespace Stamp {
namespace {

// A failed check or graphics call; the operation that ran it answers 0.
struct ImageStepFailed {};

// Turns a failed result into an exception, so that the helpers can return void or a bitmap and
// still stop half way. Whoever calls such a helper from outside needs a catch, as GetPlacement,
// CreateBitmap and the other int methods have; the guards on the stack give back bitmaps and
// selections during the unwinding.
void ImageCheck(bool ok) {
    if (!ok) throw ImageStepFailed{};
}

// A bitmap being made: deleted unless handed on.
class PendingBitmap {
public:
    PendingBitmap() = default;
    PendingBitmap(const PendingBitmap&) = delete;
    PendingBitmap& operator=(const PendingBitmap&) = delete;
    ~PendingBitmap() {
        if (bitmap_) DeleteObject(bitmap_);
    }
    // Takes ownership without deleting a bitmap already held, so a guard is meant to be set once.
    // Users declare it before the block that selects the bitmap: the selection then ends first,
    // and a bitmap is not deleted while it is still in a DC.
    void Set(HBITMAP b) { bitmap_ = b; }
    HBITMAP Get() const { return bitmap_; }
    // Hands ownership to the caller and leaves null behind, so the destructor has nothing to
    // delete.
    HBITMAP Release() { return std::exchange(bitmap_, nullptr); }

private:
    HBITMAP bitmap_ = nullptr;
};

// The colour entries a bit count allows (none above 8 bits).
int TableEntries(int bits) { return bits <= 8 ? 1 << bits : 0; }

// Corner 2 holds the size itself. ContentLayout relies on this when it reads a cached size back
// from the quad.
IntQuad SizeQuad(SIZE s) { return {POINT{0, 0}, POINT{s.cx, 0}, POINT{s.cx, s.cy}, POINT{0, s.cy}}; }

SIZE BitmapSize(HBITMAP b) {
    BITMAP bm{};
    ImageCheck(GetObjectW(b, sizeof bm, &bm) != 0);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// The display's information context, made when a layout has no DC.
class DisplayInfo {
public:
    // A DC passed in is borrowed and is not deleted; one created here is kept in own_ as well, and
    // that is what the destructor looks at.
    explicit DisplayInfo(HDC given) : dc_(given) {
        if (!dc_) {
            own_ = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
            ImageCheck(own_ != nullptr);
            dc_ = own_;
        }
    }
    DisplayInfo(const DisplayInfo&) = delete;
    DisplayInfo& operator=(const DisplayInfo&) = delete;
    ~DisplayInfo() {
        if (own_) DeleteDC(own_);
    }
    HDC Get() const { return dc_; }

private:
    HDC dc_ = nullptr;
    HDC own_ = nullptr;
};

}  // namespace

CStampImage::CStampImage(const BYTE* record, size_t length, IUIResource* resources, int mode, int requestedBits)
    : resources_(resources), mode_(mode), requestedBits_(uint16_t(requestedBits)) {
    // A null record is copied with length 0, whatever length says, and leaves recordGiven_ false,
    // which makes ExpandText answer 0. The setters refuse to work until initialised_ is set at the
    // end.
    CopyRecord(record_.data(), record, record ? length : 0);
    Attach(record_.data(), record_.size());
    recordGiven_ = record != nullptr;
    initialised_ = true;
}

CStampImage::~CStampImage() {
    // The four handles are distinct: when a printed pattern's base becomes the result,
    // FinishTextPattern empties base_, so one bitmap is not deleted through two members.
    DeleteBitmap(result_);
    DeleteBitmap(faded_);
    DeleteBitmap(base_);
    DeleteBitmap(tile_);
}

void CStampImage::DeleteBitmap(HBITMAP& bitmap) {
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
}

void CStampImage::Invalidate(int level) {
    // A smaller level means more work, and the level is only lowered here. A small change after a
    // large one therefore cannot cancel the larger rebuild still pending; BuildAll raises the
    // level again as its stages succeed.
    if (level < level_) level_ = level;
    if (level == kRebuildAll) {
        // A count of -1 marks the colour table as not read, so ReadPictureColourTable reads it
        // again. Both placements go too, since the size of the content (0) and its place on the
        // image (1) may have changed.
        colourTable_.count = -1;
        placement_[0].valid = 0;
        placement_[1].valid = 0;
    } else if (level == kRebuildResult) {
        placement_[1].valid = 0;
    }
}

int CStampImage::SetImageSize(int width, int height) {
    if (!initialised_ || width <= 0 || height <= 0) return 0;
    // Setting the same size again keeps the cached bitmaps. The flag makes the first call count as
    // a change whatever imageSize_ holds. Everything is rebuilt because the image size also limits
    // the size of a picture in LoadPicture.
    if (!imageSizeSet_ || imageSize_.cx != width || imageSize_.cy != height) {
        Invalidate(kRebuildAll);
        imageSize_ = SIZE{width, height};
        imageSizeSet_ = true;
    }
    return 1;
}

int CStampImage::SetPageSize(int width, int height) {
    if (!initialised_ || width <= 0 || height <= 0) return 0;
    if (!pageSizeSet_ || pageSize_.cx != width || pageSize_.cy != height) {
        Invalidate(kRebuildAll);
        pageSize_ = SIZE{width, height};
        pageSizeSet_ = true;
    }
    return 1;
}

int CStampImage::SetRecord(const BYTE* record) {
    if (!initialised_) return 0;
    // There is no length parameter: a record that is given is copied with the full size of
    // record_, so the caller has to supply that many bytes. The cache is dropped without comparing
    // the old and new contents.
    CopyRecord(record_.data(), record, record ? record_.size() : 0);
    recordGiven_ = record != nullptr;
    Invalidate(kRebuildAll);
    return 1;
}

int CStampImage::SetFieldValues(const FieldMap& keywords, const FieldMap& values) {
    if (!initialised_) return 0;
    // Compared before SetFields, which replaces the values compared against.
    const bool changed = keywords != CustomKeywords() || values != FieldValues();
    SetFields(keywords, values);
    // A cached result shows the old values.
    if (changed) Invalidate(kRebuildAll);
    return 1;
}

int CStampImage::ExpandText(std::u16string* out) {
    if (!recordGiven_) return 0;
    return Expand(*this, out);
}

int CStampImage::SetValue(const CStampDataValue& value, int attribute) {
    if (!initialised_) return 0;
    // Read before the base class stores the new value, because the same question is asked again
    // afterwards; a switch into or out of a pattern layout is passed on to CacheLevelAfterChange.
    const bool wasPattern = IsPatternLayout(*this);
    if (!CStampWrapper::SetValue(value, attribute)) return 0;
    bool textChanged = false;
    if (IsTextStamp(*this)) {
        std::u16string text;
        if (!ExpandText(&text)) return 0;
        // expandedText_ is the text last laid out or drawn, so this tells whether the cached
        // bitmaps show something else than the record now expands to.
        textChanged = text != expandedText_;
    }
    int level = CacheLevelAfterChange(*this, attribute, textChanged, wasPattern != IsPatternLayout(*this));
    // A text drawn into an output without a colour table carries its colour
    // in the base bitmap's pixels: a new colour or density redraws the base
    // (a one-bit output takes it from the result's table).
    if (level == kRebuildResult && (attribute == 18 || attribute == 22) && IsTextStamp(*this)) {
        const int bits = OutputBitCount();
        if (bits == 0 || bits > 8) level = kRebuildAll;
    }
    // The negative flag swaps the result's two table colours in preview.
    if (level == kUpToDate && attribute == 41 && mode_ == kPreviewMode && IsTextStamp(*this)) level = kRebuildResult;
    Invalidate(level);
    return 1;
}

int CStampImage::OutputBitCount() {
    // The table's bit count takes part once ReadPictureColourTable has set count to 0 or more;
    // before that 0 is passed. After Invalidate(kRebuildAll) it is 0 again until the picture is
    // next loaded.
    return Stamp::OutputBitCount(*this, mode_, requestedBits_, colourTable_.count >= 0 ? colourTable_.bitCount : 0);
}

COLORREF CStampImage::TextColour() { return Stamp::TextColour(*this, mode_); }

// Makes the bitmap for the base, the faded copy and the result alike: a bitmap compatible with the
// DC when the output bit count is 0, otherwise a DIB section with its colour table. The caller
// owns it. bits receives the pixel memory of a DIB section and stays null for a compatible bitmap;
// that memory lives as long as the bitmap.
HBITMAP CStampImage::OutputBitmap(HDC dc, int width, int height, void** bits) {
    if (bits) *bits = nullptr;
    ImageCheck(width > 0 && height > 0);
    const int bitCount = OutputBitCount();
    if (bitCount == 0) {
        ImageCheck(dc != nullptr);
        HBITMAP b = CreateCompatibleBitmap(dc, width, height);
        ImageCheck(b != nullptr);
        return b;
    }
    int entries = TableEntries(bitCount);
    const bool picture = IsPictureStamp(*this);
    if (colourTable_.count > 0) {
        // A table read from the picture file may be shorter than the bit count allows but not
        // longer: at 4 bits up to 16 entries pass, and 17 fail the operation.
        ImageCheck(colourTable_.count <= entries);
        entries = colourTable_.count;
    }
    // BITMAPINFO declares a single colour, so this struct puts room for 256 behind the same
    // header. It starts zeroed, which leaves entries not filled below black.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height makes a DIB with its top row first in memory.
    info.header.biHeight = topDownRows_ ? -height : height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bitCount);
    info.header.biCompression = BI_RGB;
    // A zero here means the full table for the bit count, for example 256 entries at 8 bits.
    info.header.biClrUsed = colourTable_.count > 0 ? DWORD(entries) : 0;
    if (picture) {
        std::copy_n(colourTable_.colours.begin(), entries, info.colours);
    } else if (entries == 256) {
        // Eight bits: the grey levels, black at 0 and white at 255, so the
        // bytes read as grey for a reader without the table (the tint module
        // gets the rows only).
        for (int i = 0; i < 256; ++i) info.colours[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    } else if (entries >= 2) {
        info.colours[0] = RGBQUAD{0, 0, 0, 0};
        info.colours[1] = RGBQUAD{255, 255, 255, 0};
    }
    // For a table that has been read, count now matches the bitmap made: 0 above 8 bits, and the
    // full number of entries where the file gave none. FadeBits chooses by it between fading the
    // table and fading the pixels.
    if (colourTable_.count >= 0) colourTable_.count = entries;
    void* pixels = nullptr;
    HBITMAP b = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    ImageCheck(b != nullptr);
    if (bits) *bits = pixels;
    return b;
}

void CStampImage::SetTopDownRows(bool topDown) {
    if (topDown == topDownRows_) return;
    topDownRows_ = topDown;
    // The base and the faded copy are made with the same row order as the result, so all of them
    // have to be made again.
    Invalidate(kRebuildAll);
}

HBITMAP CStampImage::CreateOutputBitmap(HDC dc, int width, int height, void** bits) {
    try {
        return OutputBitmap(dc, width, height, bits);
    } catch (const ImageStepFailed&) {
        return nullptr;
    }
}

// Sets up a DC before drawing: text colour, transparent background, stretch mode and, with fill, a
// white rectangle of that size from the origin. Without fill the pixels are left as they are. A
// failure throws; PrepareDC is the form that answers 0.
void CStampImage::Prepare(HDC dc, const SIZE* fill) {
    const int bits = OutputBitCount();
    const bool picture = IsPictureStamp(*this);
    // Outputs of 1 to 8 bits skip this. Their text is drawn in the DC's own colour, and
    // TwoColourTable later puts the stamp's colour into table entry 0.
    if ((bits == 0 || bits >= 16) && !picture) ImageCheck(SetTextColor(dc, TextColour()) != CLR_INVALID);
    ImageCheck(SetBkMode(dc, TRANSPARENT) != 0);
    // When a one-bit text shrinks, BLACKONWHITE combines the dropped rows and columns so that thin
    // black strokes survive. For a picture COLORONCOLOR drops them without mixing colour values.
    ImageCheck(SetStretchBltMode(dc, picture ? COLORONCOLOR : BLACKONWHITE) != 0);
    if (fill) {
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        ImageCheck(white != nullptr);
        const RECT all{0, 0, fill->cx, fill->cy};
        const int filled = FillRect(dc, &all, white);
        // Deleted before the result is checked, because the check may throw past this point.
        DeleteObject(white);
        ImageCheck(filled != 0);
    }
}

int CStampImage::PrepareDC(HDC dc, const SIZE* fill) {
    try {
        Prepare(dc, fill);
        return 1;
    } catch (const ImageStepFailed&) {
        return 0;
    }
}

// Colours a finished text by changing two table entries and no pixels. The DIB has to be selected
// in dc at the time of the call, since the table functions work on the selected bitmap. Other
// stamps, and outputs without a table, are left as they are.
void CStampImage::TwoColourTable(HDC dc) {
    if (!IsTextStamp(*this)) return;
    const int bits = OutputBitCount();
    if (bits == 0 || bits > 8) return;
    // White is entry 1, or 255 in the grey table of eight bits.
    const UINT white = bits == 8 ? 255 : 1;
    RGBQUAD ink{}, paper{};
    ImageCheck(GetDIBColorTable(dc, 0, 1, &ink) == 1 && GetDIBColorTable(dc, white, 1, &paper) == 1);
    const COLORREF c = TextColour();
    // RGBQUAD starts with blue while COLORREF keeps red in its lowest byte, hence the reversed
    // order. paper keeps the value read from the bitmap.
    ink = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    if (GetValue(37).IntValue() == kSecurityText && GetValue(41).IntValue() != 0 && mode_ == kPreviewMode)
        std::swap(ink, paper);
    ImageCheck(SetDIBColorTable(dc, 0, 1, &ink) == 1 && SetDIBColorTable(dc, white, 1, &paper) == 1);
}

int CStampImage::SetTwoColourTable(HDC dc) {
    try {
        TwoColourTable(dc);
        return 1;
    } catch (const ImageStepFailed&) {
        return 0;
    }
}

void CStampImage::TextBase(SIZE* frame, SIZE* text, HBITMAP* base, HDC dc, bool draw, const std::u16string& value) {
    CStampFont font(record_.data(), kStampReferenceWidth);
    // Measured on each call; drawing is the optional second half. frame stays the size of the
    // unturned frame even when the bitmap made below is larger or smaller.
    ImageCheck(font.MeasureTextStamp(frame, text, value, dc) != 0);
    if (!draw) return;
    CMemoryDC memory;
    ImageCheck(memory.Create(dc));
    SIZE size = *frame;
    if (!GetValue(26).IntValue()) {
        // With value 26 at zero the bitmap has to hold the turned frame. A 200 by 100 frame turned
        // by 900 tenths needs a bitmap of 100 by 200.
        const RECT turned = RotatedRectBounds(RECT{0, 0, frame->cx, frame->cy}, TextAngle(*this));
        size = SIZE{turned.right - turned.left, turned.bottom - turned.top};
    }
    PendingBitmap made;
    made.Set(OutputBitmap(dc, size.cx, size.cy, nullptr));
    {
        // Given 0, the guard does not own the bitmap and just selects the old one back at the end
        // of the block. That has to happen before the bitmap is handed on, because GDI selects a
        // bitmap into one DC at a time and BuildResult selects it again.
        CStampGdiUtil<HBITMAP> select(memory, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        Prepare(memory, &size);
        ImageCheck(font.DrawTextStamp(value, memory) != 0);
    }
    *base = made.Release();
}

// Finds the unturned sizes of the content and, with draw, also makes the base bitmap. Sizes are
// kept in placement_[0], so a later call that only measures is answered from there; a drawing call
// works them out anew. A bitmap put into base belongs to the caller. Without a DC the display's is
// used for measuring.
void CStampImage::ContentLayout(SIZE* frame, SIZE* text, HBITMAP* base, HDC dc, bool draw) {
    StampPlacement& unplaced = placement_[0];
    if (!draw && unplaced.valid) {
        *frame = SIZE{unplaced.frame[2].x, unplaced.frame[2].y};
        *text = SIZE{unplaced.text[2].x, unplaced.text[2].y};
        return;
    }
    DisplayInfo info(dc);
    SIZE f{0, 0}, t{0, 0};
    HBITMAP made = nullptr;
    switch (GetValue(9).IntValue()) {
        case 2:
        case 3: {
            std::u16string value;
            ImageCheck(ExpandText(&value) != 0);
            // An empty text keeps both sizes at zero and makes no bitmap. It is still stored as
            // expandedText_, so that SetValue notices when the text stops being empty.
            if (!value.empty()) TextBase(&f, &t, &made, info.Get(), draw, value);
            expandedText_ = value;
            break;
        }
        case 1:  // a built-in bitmap
            BuiltInBase(&f, &made, info.Get(), GetValue(7).IntValue(), draw);
            t = f;
            break;
        case 4:  // a picture file
            PictureBase(&f, &made, info.Get(), draw);
            t = f;
            break;
        default: break;
    }
    // Content without width or without height counts as having neither. BuildAll then gets no base
    // bitmap, and BuildResult treats the stamp as empty.
    if (f.cx == 0 || f.cy == 0) {
        f = t = SIZE{0, 0};
        if (made) DeleteObject(made), made = nullptr;
    }
    unplaced.frame = SizeQuad(f);
    unplaced.text = SizeQuad(t);
    unplaced.box = RECT{0, 0, f.cx, f.cy};
    unplaced.valid = 1;
    *frame = f;
    *text = t;
    // A caller that passes no base does not take the bitmap, so one that was made is deleted here.
    if (base) *base = made;
    else if (made) DeleteObject(made);
}

void CStampImage::ComputePlacement(POINT corners[4], RECT* box, HDC dc) {
    // Patterns cover the page and have no single box, so asking for their placement fails, as does
    // asking before the image size is set.
    ImageCheck(initialised_ && imageSizeSet_ && !IsPatternLayout(*this));
    StampPlacement& placed = placement_[1];
    if (!placed.valid) {
        SIZE frame{}, text{};
        ContentLayout(&frame, &text, nullptr, dc, false);
        CStampCalc calc(record_.data(), imageSize_.cx, imageSize_.cy);
        // Worked out in a local copy and stored after CalcLayout has succeeded, so a failed
        // attempt does not leave half a placement in the cache.
        StampPlacement p{};
        ImageCheck(calc.CalcLayout(p, frame, text) != 0);
        placed = p;
    }
    // corners needs room for four points. They come from the text's quad, while box is the box of
    // the whole placement.
    if (corners) std::copy(placed.text.begin(), placed.text.end(), corners);
    if (box) *box = placed.box;
}

int CStampImage::GetPlacement(POINT corners[4], RECT* box, HDC dc) {
    try {
        ComputePlacement(corners, box, dc);
        return 1;
    } catch (const ImageStepFailed&) {
        return 0;
    }
}

int CStampImage::PositionFromPreset(int64_t* position, int preset) {
    try {
        ImageCheck(initialised_ && imageSizeSet_ && position);
        RECT box{};
        // Called to bring placement_[1] up to date, which the preset calculation below reads.
        ComputePlacement(nullptr, &box, nullptr);
        CStampCalc calc(record_.data(), imageSize_.cx, imageSize_.cy);
        return calc.PositionFromPreset(placement_[1], preset, position);
    } catch (const ImageStepFailed&) {
        return 0;
    }
}

// Places the content on the image and answers a bitmap the caller owns. With cut the bitmap covers
// just the visible part of the stamp's box, and null is a valid answer meaning that nothing is
// visible. Without cut it has the full image size and is plain white when there is nothing to
// draw.
HBITMAP CStampImage::BuildResult(HDC dc, bool cut) {
    // Repeated and tiled texts are finished by the pattern code.
    ImageCheck(!IsPatternLayout(*this));
    CMemoryDC source;
    bool ready = false;
    RECT box{};
    SIZE baseSize{};
    // Declared after source, so it is destroyed first and selects the old bitmap back while that
    // DC still exists. It is optional because a directly drawn picture has no content bitmap.
    std::optional<CStampGdiUtil<HBITMAP>> selected;
    // BuildFaded leaves faded_ null when there is nothing to fade, and the base is used in its
    // place.
    HBITMAP content = faded_ ? faded_ : base_;
    const bool direct = DrawsPictureDirectly();
    if (direct) {
        // A printed picture is rendered straight onto its box.
        ComputePlacement(nullptr, &box, dc);
        ready = box.right > box.left && box.bottom > box.top;
    } else if (content) {
        ComputePlacement(nullptr, &box, dc);
        ImageCheck(source.Create(dc));
        selected.emplace(source.Get(), 0);
        ImageCheck(selected->Select(content, 1) != 0);
        baseSize = BitmapSize(content);
        ready = true;
    }
    const RECT image{0, 0, imageSize_.cx, imageSize_.cy};
    RECT target = image;
    bool empty = !ready || IsInvisible(*this);
    if (ready && cut) {
        // The part of the box that lies on the image. For an image of 1000 by 800 and a box from
        // (-50, 700) to (200, 900) it runs from (0, 700) to (200, 800), so the result is 200 by
        // 100.
        target = RECT{std::max(image.left, box.left), std::max(image.top, box.top), std::min(image.right, box.right),
                      std::min(image.bottom, box.bottom)};
    }
    if (target.right <= target.left || target.bottom <= target.top) empty = true;
    if (empty && cut) return nullptr;
    const SIZE size{target.right - target.left, target.bottom - target.top};
    CMemoryDC out;
    ImageCheck(out.Create(dc));
    PendingBitmap made;
    void* pixels = nullptr;
    made.Set(OutputBitmap(dc, size.cx, size.cy, &pixels));
    {
        CStampGdiUtil<HBITMAP> select(out, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        Prepare(out, &size);
        // Drawing below uses image coordinates in both cases. Moving the origin makes the corner
        // of the cut part fall on pixel (0, 0) of the smaller bitmap; without it the stamp would
        // be drawn outside or shifted.
        if (cut) ImageCheck(SetWindowOrgEx(out, target.left, target.top, nullptr) != 0);
        if (!empty && direct)
            ImageCheck(DrawPicture(out, GetValue(6).StringValue(), &box, made.Get(), pixels) != 0);
        else if (!empty)
            ImageCheck(StretchBlt(out, box.left, box.top, box.right - box.left, box.bottom - box.top, source, 0, 0,
                                  baseSize.cx, baseSize.cy, SRCCOPY) != 0);
        // Done while the bitmap is still selected in out, as the colour table functions require.
        TwoColourTable(out);
    }
    return made.Release();
}

// The colour for table entry 0 of a pattern surface. A watermark has its text colour in both
// cases; a security text gets its preview colour when preview is asked for, and black while its
// base is drawn.
COLORREF CStampImage::SurfaceColour(bool preview) {
    const int cls = GetValue(37).IntValue();
    if (cls == kWatermark) return TextColour();
    if (preview && cls == kSecurityText) return Stamp::TextColour(*this, kPreviewMode);
    return RGB(0, 0, 0);
}

HBITMAP CStampImage::CreateDibSurface(HDC dc, int width, int height, int pct, COLORREF colour, bool clear) {
    // The percentage is applied in 64 bits and truncated: 2480 at 10 per cent gives 248, and 2485
    // gives 248 too. A side that shrinks to 0 fails the check below.
    const int64_t w = int64_t(width) * pct / 100, h = int64_t(height) * pct / 100;
    ImageCheck(w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX);
    const int bits = requestedBits_ != 0 ? requestedBits_ : 1;
    // -1 stands for a bit count that is not supported and fails the next check; 0 means a surface
    // without a colour table. A requested count of 0 was already replaced by 1.
    const int entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : bits == 16 || bits == 24 || bits == 32 ? 0 : -1;
    ImageCheck(entries >= 0);
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = LONG(w);
    info.header.biHeight = topDownRows_ ? -LONG(h) : LONG(h);
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bits);
    info.header.biCompression = BI_RGB;
    // Entry 0 the drawing colour, the last white, the others 0.
    if (entries > 0) {
        info.colours[0] = RGBQUAD{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
        info.colours[entries - 1] = RGBQUAD{255, 255, 255, 0};
    }
    void* pixels = nullptr;
    PendingBitmap made;
    const auto* header = reinterpret_cast<const BITMAPINFO*>(&info);
    // A surface the caller covers whole is not zeroed first either: it is
    // written once, by the caller's clearing.
    made.Set(clear ? CreateDIBSection(dc, header, DIB_RGB_COLORS, &pixels, nullptr, 0)
                   : zv::CreateUnclearedDIBSection(dc, header, &pixels));
    ImageCheck(made.Get() != nullptr);
    // The contents are undefined at this point, so a caller that passes clear as false has to
    // write the whole surface itself.
    if (!clear) return made.Release();
    // Cleared to white: a surface that nothing is drawn on is blank.
    CMemoryDC cleared;
    ImageCheck(cleared.Create(dc));
    {
        CStampGdiUtil<HBITMAP> select(cleared, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        ImageCheck(PatBlt(cleared, 0, 0, int(w), int(h), WHITENESS) != 0);
    }
    return made.Release();
}

void CStampImage::BuildPatternLogFont(LOGFONTW* font) {
    *font = LOGFONTW{};
    const int size = GetValue(17).IntValue();
    // The watermark height is 20 times the size, the other is 16 times the size plus 400. A size
    // of 50 gives 1000 and 1200.
    font->lfHeight = GetValue(37).IntValue() == kWatermark ? size * 2000 / 100 : size * 1600 / 100 + 400;
    // GDI counts escapement anticlockwise, while the pattern layouts treat a positive angle as
    // running down to the right, so the sign is reversed.
    font->lfEscapement = font->lfOrientation = -int16_t(GetValue(20).IntValue());
    font->lfWeight = GetValue(23).IntValue() ? 700 : 400;
    font->lfItalic = GetValue(24).IntValue() ? 1 : 0;
    font->lfUnderline = GetValue(25).IntValue() ? 1 : 0;
    font->lfCharSet = 1;
    font->lfOutPrecision = 8;
    font->lfClipPrecision = 2;
    font->lfQuality = 2;
    font->lfPitchAndFamily = 1;
    const std::u16string face = GetValue(21).StringValue();
    // A face name is cut to 31 characters. The structure was zeroed, so the terminator is already
    // in place.
    const size_t n = std::min(face.size(), size_t(LF_FACESIZE - 1));
    std::copy_n(face.begin(), n, font->lfFaceName);
}

BOOL CStampImage::DrawPatternLine(HDC dc, int x, int y, const std::u16string& line, int) {
    return TextOutW(dc, x, y, reinterpret_cast<LPCWSTR>(line.c_str()), int(line.size()));
}

int CStampImage::DrawRepeatedText(HDC dc) {
    LOGFONTW lf{};
    BuildPatternLogFont(&lf);
    // Outside print mode the surface is a tenth of the page, and the font shrinks with it: a
    // height of 1200 becomes 120.
    if (mode_ != kPrintMode) lf.lfHeight = lf.lfHeight * 10 / 100;
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return 0;
    HGDIOBJ old = SelectObject(dc, font);
    int ok = 0;
    if (old && SetTextAlign(dc, TA_LEFT) != UINT(GDI_ERROR) && SetBkMode(dc, TRANSPARENT) != 0) ok = DrawTextRows(dc);
    // The DC gets its old font back before the new one is deleted, since a font should not be
    // deleted while it is selected.
    if (old) SelectObject(dc, old);
    DeleteObject(font);
    return ok;
}

// Covers the page with the text's lines, repeated along the text's direction and stacked across
// it. Flat angles are walked as rows, steep ones as columns. Answers 1 also when there is no text
// to draw; coveredByPattern_ then stays zero, which tells RenderTextPattern to blank the surface
// itself.
int CStampImage::DrawTextRows(HDC dc) {
    constexpr double kPi = 3.14159265358979323846;
    coveredByPattern_ = SIZE{};
    const std::u16string text = expandedText_.substr(0, 63);
    if (text.empty()) return 1;
    const int step = int16_t(GetValue(33).IntValue());
    // The gap between rows, 15 units for each unit of value 28. A value of 100 gives 1500 in print
    // and 150 in preview, in step with the reduced page.
    double g = GetValue(28).IntValue() * 1500.0 / 100;
    double W = pageSize_.cx, H = pageSize_.cy;
    if (mode_ != kPrintMode) {
        W = pageSize_.cx * 10.0 / 100;
        H = pageSize_.cy * 10.0 / 100;
        g = g * 10 / 100;
    }
    // Lines at CR and LF, at most 16.
    std::array<std::u16string, 16> lines;
    size_t count = 0;
    // Runs of CR and LF are skipped together, so blank lines do not take an entry: A, CR, LF, CR,
    // LF, B gives two lines. The used entries stand together from index 0, and next() below relies
    // on this to find the end.
    for (size_t i = 0; i < text.size() && count < 16;) {
        while (i < text.size() && (text[i] == u'\r' || text[i] == u'\n')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
        if (j > i) lines[count++] = text.substr(i, j - i);
        i = j;
    }
    if (lines[0].empty()) return 1;
    // The angle folded into -135..45 degrees; beyond it the layout is
    // drawn point-reflected.
    int a = int16_t(GetValue(20).IntValue());
    if (a < -1800 || a > 1800) return 0;
    bool mirror = false;
    // An angle of 900 becomes -900 with mirror set. The walk then needs to know only half of the
    // directions, and draw turns its positions round the middle of the page.
    if (a > 450) a -= 1800, mirror = true;
    else if (a < -1350) a += 1800, mirror = true;
    const double theta = a / 1800.0 * kPi;
    const double c = std::cos(theta), sn = std::sin(theta), t = std::tan(theta);
    // The length available along the text's direction across the page. At 450 tenths and a width
    // of 1000 it is 1414. The steep angles measure against the height, because their cosine may be
    // near zero.
    const double M = a >= -450 ? std::trunc(W / std::fabs(c)) : std::trunc(H / std::fabs(sn));
    auto extent = [&](const std::u16string& s, size_t n) {
        SIZE e{};
        if (!GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(s.c_str()), int(n), &e)) throw ImageStepFailed{};
        return e;
    };
    std::array<SIZE, 16> ext{};
    try {
        for (size_t i = 16; i-- > 0;) {
            if (lines[i].empty()) continue;
            size_t keep = lines[i].size();
            for (size_t n = keep - 1; n >= 1; --n) {
                if (extent(lines[i], n).cx <= M) break;
                keep = n;
            }
            lines[i].resize(keep);
            // Measured again after the shortening, so the steps of the walk match what is drawn.
            ext[i] = extent(lines[i], keep);
        }
    } catch (const ImageStepFailed&) {
        return 0;
    }
    if (lines[0].empty()) return 0;
    const double half = double(ext[0].cx) / double(lines[0].size()) * 50 / 100;
    const double gx = std::fabs(c) * half, gy = std::fabs(sn) * half;
    // The whole page is cleared before the first line and then recorded as covered, which saves
    // RenderTextPattern a second clearing.
    if (!PatBlt(dc, 0, 0, int(W), int(H), WHITENESS)) return 0;
    coveredByPattern_ = SIZE{int(W), int(H)};
    // Wraps to the first line when the step leaves the array or meets an unused entry. With three
    // lines, a step of 1 from index 2 gives 0.
    auto next = [&](int k, int by) {
        k += by;
        return k > 15 || k < 0 || lines[size_t(k)].empty() ? 0 : k;
    };
    auto draw = [&](int k, double x, double y) {
        // The font carries the unfolded angle, so for a mirrored layout the text runs the opposite
        // way from the reflected starting point.
        const int px = mirror ? int(W - x) : int(x), py = mirror ? int(H - y) : int(y);
        return DrawPatternLine(dc, px, py, lines[size_t(k)], k) != 0;
    };
    int k = 0, r = 0;
    double cx = ext[0].cx, cy = ext[0].cy;
    // Changes the line and its measured size together; the steps below would be wrong if k moved
    // alone.
    auto take = [&](int line) {
        k = line;
        cx = ext[size_t(k)].cx;
        cy = ext[size_t(k)].cy;
    };
    if (a >= -450) {
        // Rows running right, stacked downwards.
        double x0 = 0, y0 = 0, B = H;
        if (a > 0) {
            x0 = std::fabs(sn) * ext[0].cy;
            // The rows sink to the right, so the first one starts so far above the page that its
            // baseline reaches the top edge at the right side. For rising rows the lower limit is
            // extended instead.
            y0 = -std::fabs(t) * W;
        } else if (a < 0) {
            B = H + std::fabs(t) * W + std::fabs(sn) * ext[0].cx;
        }
        while (y0 < B) {
            double x = x0, y = t * x0 + y0;
            while (x < x0 + W) {
                if (!draw(k, x, y)) return 0;
                const double advance = c * cx + gx;
                // A walk that would not advance a pixel never ends.
                if (!(advance >= 1)) return 0;
                x += advance;
                y = t * x + y0;
                take(next(k, 1));
            }
            // The line height plus the gap is a distance across the text. Divided by the cosine it
            // becomes the distance straight down: 1000 at 45 degrees gives 1414.
            const double down = (cy + g) / c;
            if (!(down >= 1)) return 0;
            y0 += down;
            // With a step of 0 or more each row begins with a line chosen by the step: for three
            // lines and a step of 1 the rows begin with 0, 1, 2, 0. A negative step lets the
            // sequence run on from the row before.
            if (step >= 0) {
                r = next(r, step);
                take(r);
            }
        }
        return 1;
    }
    // Columns running upwards, stacked to the right.
    const double at = std::fabs(t), as = std::fabs(sn), ac = std::fabs(c);
    double x0 = 0, R = W, d = 0;
    if (a < -900) {
        // Columns leaning left enter the page from beyond its right edge, so the limit moves
        // outwards. Those leaning right start left of the page, placed so that the first one meets
        // the top left corner.
        R = W + H / at;
    } else if (a > -900) {
        x0 = -H / at;
        d = ac * ext[0].cy;
    }
    auto xAt = [&](double y) {
        // An upright column keeps its x. It is handled apart because the tangent at 90 degrees is
        // no usable number.
        if (a == -900) return x0;
        return a < -900 ? x0 - (H - y) / at : (H - y) / at + x0;
    };
    while (x0 < R) {
        double y = H - d, x = xAt(y);
        while (y > -d) {
            if (!draw(k, x, y)) return 0;
            const double advance = as * cx + gy;
            if (!(advance >= 1)) return 0;
            y -= advance;
            x = xAt(y);
            take(next(k, 1));
            if (a > -900) d = ac * cy;
        }
        // The same spacing across the text as for rows, here turned into a step to the right by
        // dividing by the sine.
        const double right = (cy + g) / as;
        if (!(right >= 1)) return 0;
        x0 += right;
        if (step >= 0) {
            r = next(r, step);
            take(r);
        }
    }
    return 1;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// The stored angle folded into -135..45 degrees (tenths); false beyond 180.
bool FoldPatternAngle(int stored, int* folded, bool* mirror) {
    // Values beyond 180 degrees either way are refused, and the outputs then keep their unturned
    // setting. 450 stays as it is; 1350 becomes -450 with mirror set.
    int a = int16_t(stored);
    *mirror = false;
    if (a < -1800 || a > 1800) return false;
    if (a > 450) a -= 1800, *mirror = true;
    else if (a < -1350) a += 1800, *mirror = true;
    *folded = a;
    return true;
}

SIZE Extent(HDC dc, const std::u16string& s, size_t n) {
    SIZE e{};
    ImageCheck(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(s.c_str()), int(n), &e) != 0);
    return e;
}

// An empty line has width 0 without asking GDI.
LONG Width(HDC dc, const std::u16string& s) { return s.empty() ? 0 : Extent(dc, s, s.size()).cx; }

}  // namespace

int CStampImage::GetTileSize() {
    const int tileClass = GetValue(43).IntValue();
    return tileClass == 1 ? 2048 : tileClass == 2 ? 3072 : 4096;
}

// Works out where one, two or three lines of the given height start in a square tile and how much
// room they have. M and w[0] belong to the middle line, A and w[1] to a pair, B and w[2] to the
// outer lines of three. The text's width is not used; FitTileLines compares widths with the rooms.
int CStampImage::TileGeometry(SIZE text, TileLayout* out) {
    int a = 0;
    bool mirror = false;
    if (!FoldPatternAngle(GetValue(20).IntValue(), &a, &mirror)) return 0;
    TileLayout g;
    const int T = GetTileSize();
    const double phi = a / 1800.0 * kPi;
    // Steep angles are measured from the vertical instead, so c stays within 45 degrees: -900
    // gives 0 and -600 gives 30 degrees. One set of formulas then serves both cases.
    const double psi = a >= -1350 && a <= -450 ? phi + kPi / 2 : phi;
    const double c = std::fabs(psi), C = std::cos(c), S = std::sin(c), Tn = std::tan(c);
    const int cy = text.cy;
    const int sp = GetValue(28).IntValue() * 1500 / 100;
    // The gap between lines, derived from value 28 and the tile class. A value of 100 in class 1
    // gives 1500 * 2 / 4 = 750.
    const int l = sp * (GetValue(43).IntValue() + 1) / 4;
    // The length across the tile less what the line's height takes off at the ends. For a tile of
    // 2048 and a height of 100 it is 2048 at 0 degrees and 2796 at 45 degrees.
    const double L0 = T / C - cy * Tn;
    g.w[0] = int(L0);
    const int F = g.w[0];
    const int half = T / 2, hy = cy / 2;
    // The start is chosen so that the middle line passes through the tile's centre. At 0 degrees,
    // with a tile of 2048 and a height of 100, it is (0, 974).
    double mx = 0, my = 0;
    if (a >= 0) {
        mx = S * cy, my = half - L0 * 0.5 * S - hy * C;
    } else if (a >= -450) {
        mx = 0, my = L0 * 0.5 * S + half - hy * C;
    } else if (a >= -900) {
        mx = half - L0 * 0.5 * S - hy * C, my = T - S * cy;
    } else {
        mx = L0 * 0.5 * S + half - hy * C, my = T;
    }
    g.M = POINT{LONG(int(mx)), LONG(int(my))};
    const double M_x = g.M.x, M_y = g.M.y;
    // Finds the starts of two lines lying on either side of the middle one. A line with the full
    // room starts D away from M; a shorter one cuts off a corner, so its start is worked out from
    // the tile's edges and its own room.
    auto pair = [&](double D, int w, POINT p[2]) {
        double x0, y0, x1, y1;
        if (a >= 0) {
            if (w == F) x0 = M_x, y0 = M_y - D;
            else x0 = T - w * C, y0 = 0;
            x1 = M_x, y1 = M_y + D;
        } else if (a >= -450) {
            x0 = 0, y0 = M_y - D;
            if (w == F) x1 = 0, y1 = M_y + D;
            else x1 = T - w * C - S * cy, y1 = T - cy * C;
        } else if (a >= -900) {
            if (w == F) x0 = M_x - D, y0 = T - S * cy;
            else x0 = 0, y0 = w * C;
            x1 = M_x + D, y1 = T - S * cy;
        } else {
            x0 = M_x - D, y0 = T;
            if (w == F) x1 = M_x + D, y1 = T;
            else x1 = T - cy * C, y1 = w * C + S * cy;
        }
        p[0] = POINT{LONG(int(x0)), LONG(int(y0))};
        p[1] = POINT{LONG(int(x1)), LONG(int(y1))};
    };
    // The distance from the tile's centre to its corner, measured across the text: 1024 at 0
    // degrees and 1448 at 45 degrees for a tile of 2048.
    const double Bv = (half * Tn + half) * C;
    // What is left towards the corner beyond a pair of lines: half the gap and one line height are
    // taken off. Below 1 the pair has no place, and the smaller room is not even tried for three
    // lines.
    const int r1 = int(Bv - (l / 2 + cy));
    bool inner = false, outer = false;
    if (r1 >= 1) {
        // The length of a line that cuts the corner at distance r1: 400 at 45 degrees gives 800.
        // It is capped at the middle line's room, and a zero tangent is handled first because of
        // the division.
        g.w[1] = std::min(Tn == 0 ? T : int(r1 / Tn + r1 * Tn), F);
        pair(((cy + l) / 2) / C, g.w[1], g.A);
        inner = true;
        // For three lines, half the middle line, a full gap and an outer line are taken off.
        const int r2 = int(Bv - (l + 3 * (cy / 2)));
        if (r2 >= 1) {
            g.w[2] = std::min(Tn == 0 ? T : int(r2 / Tn + r2 * Tn), F);
            pair((cy + l) / C, g.w[2], g.B);
            outer = true;
        }
    }
    if (mirror) {
        // Reflects a start through the centre of the tile, for the angles that were folded. Pairs
        // that were not placed are left alone.
        auto flip = [&](POINT& p) { p = POINT{T - p.x, T - p.y}; };
        flip(g.M);
        if (inner) flip(g.A[0]), flip(g.A[1]);
        if (outer) flip(g.B[0]), flip(g.B[1]);
    }
    *out = g;
    return 1;
}

// Distributes the text over lines and answers how many are used, -1 when they do not fit at the
// current font, or 0 when measuring failed. Two or three given lines are kept as they are and only
// checked; a single one is broken into up to three parts.
int CStampImage::FitTileLines(HDC dc, int count, const std::u16string lines[3], const int w[3],
                              std::u16string out[3]) {
    try {
        if (count == 2) {
            out[0] = lines[0], out[1] = lines[1], out[2].clear();
            return Width(dc, out[0]) <= w[1] && Width(dc, out[1]) <= w[1] ? 2 : -1;
        }
        if (count == 3) {
            for (int i = 0; i < 3; ++i) out[i] = lines[i];
            return Width(dc, out[0]) <= w[2] && Width(dc, out[2]) <= w[2] && Width(dc, out[1]) <= w[0] ? 3 : -1;
        }
        const std::u16string& L = lines[0];
        out[0].clear(), out[1].clear(), out[2].clear();
        if (Width(dc, L) <= w[0]) {
            out[0] = L;
            return 1;
        }
        // The longest prefix of s within `room`, and the rest.
        auto split = [&](const std::u16string& s, int room, std::u16string* head, std::u16string* rest) {
            *head = u"";
            *rest = s;
            // k stops short of the full length, so at least one character stays in rest: even with
            // room for ABCD the head is ABC. A prefix of no characters counts as width 0.
            for (size_t k = 0; k < s.size(); ++k) {
                if ((k == 0 ? 0 : Extent(dc, s, k).cx) > room) break;
                *head = s.substr(0, k);
                *rest = s.substr(k);
            }
        };
        split(L, w[1], &out[0], &out[1]);
        if (Width(dc, out[1]) <= w[1]) return 2;
        out[0].clear(), out[1].clear();
        // The two-line attempt is dropped and the text is split afresh: the outer lines have the
        // room w[2], the middle one the usually larger w[0].
        std::u16string rest;
        split(L, w[2], &out[0], &rest);
        split(rest, w[0], &out[1], &out[2]);
        if (Width(dc, out[2]) > w[2]) return -1;
        if (out[2].empty() && !out[1].empty()) {
            out[2] = out[1].substr(out[1].size() - 1);
            out[1].pop_back();
        }
        return 3;
    } catch (const ImageStepFailed&) {
        return 0;
    }
}

// Breaks the text into lines, shrinks the font until they fit and moves each start so that the
// line is centred. The DC must already hold the font to measure with. font may be replaced by a
// smaller one, which stays selected and still belongs to the caller; height then tells its height.
// Failures are thrown.
bool CStampImage::LayoutTileLines(HDC dc, HFONT* font, int* count, std::u16string out[3], TileLayout* layout,
                                  int* height) {
    const std::u16string text = expandedText_.substr(0, 63);
    ImageCheck(!text.empty());
    int folded = 0;
    bool mirror = false;
    ImageCheck(FoldPatternAngle(GetValue(20).IntValue(), &folded, &mirror));
    SIZE whole = Extent(dc, text, text.size());
    // The rooms depend on the line height, so they are worked out again after each change of font
    // in the search below.
    ImageCheck(TileGeometry(whole, layout) != 0);
    std::u16string lines[3];
    int d = 0;
    // At most three lines are taken and what follows them is left out. A text of nothing but line
    // breaks fails the check after the loop.
    for (size_t i = 0; i < text.size() && d < 3;) {
        while (i < text.size() && (text[i] == u'\r' || text[i] == u'\n')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
        if (j > i) lines[d++] = text.substr(i, j - i);
        i = j;
    }
    ImageCheck(d > 0);
    int rc = FitTileLines(dc, d, lines, layout->w, out);
    ImageCheck(rc != 0);
    if (rc < 0) {
        // The largest height between 400 and the size's that fits.
        LOGFONTW lf{};
        BuildPatternLogFont(&lf);
        int lo = 0, hi = GetValue(17).IntValue(), mid = hi / 2, previous = rc;
        for (int i = 0; i < 10; ++i) {
            // The search halves the interval of sizes. For a size of 80 the first try is 40, a
            // height of 1040; if that fits, the next is 60, a height of 1360.
            lf.lfHeight = mid * 1600 / 100 + 400;
            HFONT made = CreateFontIndirectW(&lf);
            ImageCheck(made != nullptr);
            // The new font is selected before the old one is deleted, so the DC does not hold a
            // deleted font.
            ImageCheck(SelectObject(dc, made) != nullptr);
            if (*font) DeleteObject(*font);
            *font = made;
            *height = lf.lfHeight;
            whole = Extent(dc, text, text.size());
            ImageCheck(TileGeometry(whole, layout) != 0);
            // The interval has closed on a size that fitted in the round before. The font just
            // made has that same size, and out and rc still hold its result.
            if (lo == mid && previous > 0) break;
            rc = FitTileLines(dc, d, lines, layout->w, out);
            ImageCheck(rc != 0);
            if (rc < 0 && lf.lfHeight == 400) {
                // The lines without room are left out.
                if (d == 3 && layout->w[2] == 0) out[0].clear(), out[2].clear();
                if (d == 2 && layout->w[1] == 0) out[1].clear();
                break;
            }
            if (rc < 0) hi = mid;
            else lo = mid;
            mid = (lo + hi) / 2;
            previous = rc;
        }
    }
    // Each line centred on its room along the text's direction.
    const double theta = int16_t(GetValue(20).IntValue()) / 1800.0 * kPi;
    const double ct = std::cos(theta), st = std::sin(theta);
    auto centre = [&](POINT& p, int room, const std::u16string& line, bool onlyShorter) {
        // Half of the spare room: a line of 1400 in a room of 2000 moves by 300 along the text.
        const int u = (room - Width(dc, line)) / 2;
        // A given line wider than its room stays at its start instead of moving backwards out of
        // the tile.
        if (onlyShorter && u < 0) return;
        p.x += LONG(int(u * ct));
        p.y += LONG(int(u * st));
    };
    if (d == 1) {
        if (rc == 1) {
            centre(layout->M, layout->w[0], text, false);
            *count = 1;
        } else if (rc == 2) {
            centre(layout->A[1], layout->w[1], out[1], false);
            centre(layout->A[0], layout->w[1], out[0], false);
            *count = 2;
        } else {
            centre(layout->B[0], layout->w[2], out[0], false);
            centre(layout->M, layout->w[0], out[1], false);
            if (rc == 3) {
                centre(layout->B[1], layout->w[2], out[2], false);
                *count = 3;
            } else if (!out[0].empty()) {
                *count = 3;
            } else {
                // Just the middle part is left, and DrawTileLines expects a single line in entry
                // 0.
                out[0] = out[1];
                *count = 1;
            }
        }
    } else if (d == 2) {
        centre(layout->A[0], layout->w[1], out[0], true);
        centre(layout->A[1], layout->w[1], out[1], true);
        *count = 2;
    } else {
        centre(layout->B[0], layout->w[2], out[0], true);
        centre(layout->M, layout->w[0], out[1], true);
        centre(layout->B[1], layout->w[2], out[2], true);
        *count = 3;
    }
    return true;
}

int CStampImage::DrawTileLines(HDC dc, int count, const std::u16string out[3], const TileLayout& layout) {
    auto put = [&](POINT p, const std::u16string& line) {
        return DrawPatternLine(dc, p.x, p.y, line, 0) != 0;
    };
    switch (count) {
        case 1: return put(layout.M, out[0]) ? 1 : 0;
        case 2: return put(layout.A[0], out[0]) && put(layout.A[1], out[1]) ? 1 : 0;
        // The text's order differs from the order of drawing: entries 0 and 2 are the outer lines
        // and entry 1 is the one through the middle.
        case 3: return put(layout.B[0], out[0]) && put(layout.B[1], out[2]) && put(layout.M, out[1]) ? 1 : 0;
        default: return 0;
    }
}

// Lays the text out for one tile, draws it and repeats the tile over the surface. In preview a
// tile of its own is copied across the reduced page; for a printed surface of one tile the drawing
// goes straight onto it. Failures end in the common clean-up at the bottom, which is why the font,
// the kept DC settings and the target are declared before the try.
int CStampImage::DrawPatternTiles(HDC dc) {
    coveredByPattern_ = SIZE{};
    if (expandedText_.empty()) return 1;
    if (tile_) return 0;
    HFONT font = nullptr;
    HGDIOBJ previousFont = nullptr;
    CMemoryDC tileDC;
    HDC target = nullptr;  // the tile's DC, or the page's when it is drawn on directly
    COLORREF keptColour = CLR_INVALID;
    UINT keptAlign = UINT(GDI_ERROR);
    int keptBkMode = 0;
    int ok = 0;
    try {
        LOGFONTW lf{};
        BuildPatternLogFont(&lf);
        // In preview the side is a tenth, truncated: 2048 gives 204 and 4096 gives 409.
        const int T = GetTileSize(), dest = mode_ == kPrintMode ? T : T * 10 / 100;
        // A printed page surface of one tile (RenderTextPattern's) is drawn
        // on directly: a tile of its own copied onto it whole gave the same
        // pixels (black lines on white, one table), through one more
        // surface of the page's size.
        const bool direct = pageIsOneTile_ && mode_ == kPrintMode;
        std::optional<CStampGdiUtil<HBITMAP>> select;
        if (direct) {
            target = dc;
            // The old colour is kept because this DC belongs to the caller; it is set back after
            // the try, on success and failure alike.
            keptColour = SetTextColor(dc, RGB(0, 0, 0));
            ImageCheck(keptColour != CLR_INVALID);
        } else {
            // Not cleared here: all of it is cleared once its lines are laid
            // out, before the first is drawn (a tile whose layout fails is
            // dropped).
            tile_ = CreateDibSurface(dc, dest, dest, 100, RGB(0, 0, 0), false);
            ImageCheck(tileDC.Create(dc));
            target = tileDC;
            select.emplace(tileDC, 0);
            ImageCheck(select->Select(tile_, 1) != 0);
            ImageCheck(SetTextColor(tileDC, RGB(0, 0, 0)) != CLR_INVALID);
        }
        auto makeFont = [&](int height) {
            lf.lfHeight = height;
            HFONT made = CreateFontIndirectW(&lf);
            ImageCheck(made != nullptr);
            HGDIOBJ was = SelectObject(target, made);
            ImageCheck(was != nullptr);
            // Just the first call remembers what the DC held. Later calls replace fonts made here,
            // and the original must not be lost to them.
            if (!previousFont) previousFont = was;
            if (font) DeleteObject(font);
            font = made;
        };
        // The first layout is made at a fixed height of 2000 and may come back smaller. It shows
        // how much the text must shrink in this tile before the chosen size is applied.
        makeFont(2000);
        keptAlign = SetTextAlign(target, TA_LEFT);
        ImageCheck(keptAlign != UINT(GDI_ERROR));
        keptBkMode = SetBkMode(target, TRANSPARENT);
        ImageCheck(keptBkMode != 0);
        int count = 0, height = 2000;
        std::u16string out[3];
        TileLayout layout;
        ImageCheck(LayoutTileLines(target, &font, &count, out, &layout, &height));
        // Scales the part above 400 by the stamp's size. With a size of 50, a height of 2000 gives
        // 1200, while one already shrunk to 1200 gives 800.
        height = GetValue(17).IntValue() * (height - 400) / 100 + 400;
        makeFont(height);
        ImageCheck(LayoutTileLines(target, &font, &count, out, &layout, &height));
        // The layout was made at print size and is reduced afterwards, so the preview breaks the
        // lines where the print does.
        if (mode_ != kPrintMode) {
            auto scale = [](POINT& p) { p = POINT{p.x * 10 / 100, p.y * 10 / 100}; };
            scale(layout.M), scale(layout.A[0]), scale(layout.A[1]), scale(layout.B[0]), scale(layout.B[1]);
            makeFont(height * 10 / 100);
        }
        // The tile cleared once, after both layouts (which only measure)
        // and before its lines.
        ImageCheck(PatBlt(target, 0, 0, dest, dest, WHITENESS) != 0);
        ImageCheck(DrawTileLines(target, count, out, layout) != 0);
        if (previousFont) SelectObject(target, previousFont);
        // Null tells the clean-up below that the font has already been put back.
        previousFont = nullptr;
        if (direct) {
            coveredByPattern_ = SIZE{dest, dest};  // cleared before the lines, then drawn
        } else {
            const int mode = SetStretchBltMode(dc, COLORONCOLOR);
            const int coverX = mode_ == kPrintMode ? dest : pageSize_.cx * 10 / 100;
            const int coverY = mode_ == kPrintMode ? dest : pageSize_.cy * 10 / 100;
            bool copied = true;
            // Tiles that stick out over the right or lower edge are clipped by the surface. A
            // failed copy ends both loops, and the stretch mode is put back before the failure is
            // reported.
            for (int y = 0; y < coverY && copied; y += dest)
                for (int x = 0; x < coverX && copied; x += dest)
                    copied = StretchBlt(dc, x, y, dest, dest, tileDC, 0, 0, dest, dest, SRCCOPY) != 0;
            if (mode) SetStretchBltMode(dc, mode);
            ImageCheck(copied);
            coveredByPattern_ = SIZE{coverX, coverY};
        }
        ok = 1;
    } catch (const ImageStepFailed&) {
        ok = 0;
    }
    // Needed on the failure path: the font made here can be deleted once the target no longer
    // holds it.
    if (previousFont) SelectObject(target, previousFont);
    // The page's DC as it was given (only its surface is drawn on).
    if (keptColour != CLR_INVALID) SetTextColor(dc, keptColour);
    if (target == dc && keptAlign != UINT(GDI_ERROR)) SetTextAlign(dc, keptAlign);
    if (target == dc && keptBkMode != 0) SetBkMode(dc, keptBkMode);
    tileDC.Reset(nullptr);
    if (font) DeleteObject(font);
    // The selection guard inside the try has ended by now, so the tile is no longer in a DC.
    // Emptying tile_ also matters for the next call, which refuses to start while it is set.
    DeleteBitmap(tile_);
    return ok;
}

HBITMAP CStampImage::RenderTextPattern(HDC dc) {
    // Needs the page size, not the image size: the pattern is drawn at page or tile scale, and
    // FinishTextPattern fits it to the image.
    ImageCheck(dc != nullptr && pageSizeSet_);
    const bool preview = mode_ != kPrintMode;
    const int layout = GetValue(10).IntValue();
    const int cls = GetValue(37).IntValue();
    ImageCheck(cls == kWatermark || layout == 2 || layout == 3);
    const COLORREF colour = SurfaceColour(false);
    PendingBitmap made;
    // The surface is cleared after drawing, where the drawing did not cover
    // it (a text drawn in rows clears the page first, tiles overwrite it):
    // clearing it before as well wrote the whole page twice.
    if (mode_ == kPrintMode && layout == 3) {
        // One tile, its side by the tile size class.
        const int side = GetTileSize();
        made.Set(CreateDibSurface(dc, side, side, 100, colour, false));
    } else {
        made.Set(CreateDibSurface(dc, pageSize_.cx, pageSize_.cy, preview ? 10 : 100, colour, false));
    }
    // Read back from the bitmap, because the tile class or the truncated percentage decided the
    // size.
    const SIZE size = BitmapSize(made.Get());
    CMemoryDC surface;
    ImageCheck(surface.Create(dc));
    {
        CStampGdiUtil<HBITMAP> select(surface, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        ImageCheck(SetTextColor(surface, colour) != CLR_INVALID);
        ImageCheck(SetBkMode(surface, TRANSPARENT) != 0);
        coveredByPattern_ = SIZE{};
        if (cls == kWatermark) {
            Prepare(surface, nullptr);
            ImageCheck(DrawRepeatedText(surface) != 0);
        } else if (layout == 2) {
            ImageCheck(DrawRepeatedText(surface) != 0);
        } else {
            pageIsOneTile_ = mode_ == kPrintMode;
            const int drawn = DrawPatternTiles(surface);
            // Reset before the result is checked, so the flag does not stay set when drawing
            // failed.
            pageIsOneTile_ = false;
            ImageCheck(drawn != 0);
        }
        // Nothing drawn (the drawing returned before it): blank as if
        // cleared first.
        if (coveredByPattern_.cx < size.cx || coveredByPattern_.cy < size.cy)
            ImageCheck(PatBlt(surface, 0, 0, size.cx, size.cy, WHITENESS) != 0);
    }
    return made.Release();
}

// Turns the drawn pattern into the result at image size. In print mode base_ is used up, either
// handed over or deleted, and BuildAll has to draw it again for the next result. In preview the
// base stays, so a new result can be stretched from it.
HBITMAP CStampImage::FinishTextPattern(HDC dc) {
    ImageCheck(dc != nullptr && base_ != nullptr && imageSizeSet_);
    const SIZE baseSize = BitmapSize(base_);
    if (mode_ == kPrintMode) {
        if (imageSize_.cx == baseSize.cx && imageSize_.cy == baseSize.cy) {
            // The drawn surface itself; the image holds it as its result.
            return std::exchange(base_, nullptr);
        }
        PendingBitmap made;
        made.Set(CreateDibSurface(dc, imageSize_.cx, imageSize_.cy, 100, SurfaceColour(false)));
        CMemoryDC from, onto;
        ImageCheck(from.Create(dc) && onto.Create(dc));
        {
            CStampGdiUtil<HBITMAP> source(from, 0);
            ImageCheck(source.Select(base_, 1) != 0);
            CStampGdiUtil<HBITMAP> select(onto, 0);
            ImageCheck(select.Select(made.Get(), 1) != 0);
            ImageCheck(StretchBlt(onto, 0, 0, imageSize_.cx, imageSize_.cy, from, 0, 0, baseSize.cx, baseSize.cy,
                                  SRCCOPY) != 0);
        }
        // The guards of the block above have ended, so the base is free to be deleted.
        DeleteBitmap(base_);
        return made.Release();
    }
    PendingBitmap made;
    made.Set(CreateDibSurface(dc, imageSize_.cx, imageSize_.cy, 100, SurfaceColour(true)));
    CMemoryDC from, onto;
    ImageCheck(from.Create(dc) && onto.Create(dc));
    {
        CStampGdiUtil<HBITMAP> select(onto, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        ImageCheck(PatBlt(onto, 0, 0, imageSize_.cx, imageSize_.cy, WHITENESS) != 0);
        CStampGdiUtil<HBITMAP> source(from, 0);
        ImageCheck(source.Select(base_, 1) != 0);
        const bool negative = GetValue(37).IntValue() == kSecurityText && GetValue(41).IntValue() == 1;
        // The source is the page at a tenth, the size the preview surface was drawn at. A negative
        // security text is inverted during the copy, so the base itself stays positive.
        ImageCheck(StretchBlt(onto, 0, 0, imageSize_.cx, imageSize_.cy, from, 0, 0, pageSize_.cx * 10 / 100,
                              pageSize_.cy * 10 / 100, negative ? NOTSRCCOPY : SRCCOPY) != 0);
    }
    return made.Release();
}

void CStampImage::BuiltInBase(SIZE* size, HBITMAP* base, HDC dc, int number, bool draw) {
    // The UI resources hold the built-in bitmaps; print mode has none.
    ImageCheck(resources_ != nullptr);
    PendingBitmap loaded;
    // The loaded bitmap is owned here and is deleted on return, including when it was loaded just
    // to be measured.
    loaded.Set(resources_->LoadBitmap(DWORD(number)));
    ImageCheck(loaded.Get() != nullptr);
    BITMAP bm{};
    ImageCheck(GetObjectW(loaded.Get(), sizeof bm, &bm) == int(sizeof bm));
    *size = SIZE{bm.bmWidth, bm.bmHeight};
    if (!draw) return;
    CMemoryDC memory, from;
    ImageCheck(memory.Create(dc) && from.Create(dc));
    PendingBitmap made;
    made.Set(OutputBitmap(dc, size->cx, size->cy, nullptr));
    {
        CStampGdiUtil<HBITMAP> select(memory, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        Prepare(memory, nullptr);
        CStampGdiUtil<HBITMAP> source(from, 0);
        ImageCheck(source.Select(loaded.Get(), 1) != 0);
        ImageCheck(BitBlt(memory, 0, 0, size->cx, size->cy, from, 0, 0, SRCCOPY) != 0);
    }
    *base = made.Release();
}

void CStampImage::ReadPictureColourTable() {
    // Runs once until Invalidate(kRebuildAll) sets count back to -1. The defaults of 24 bits and
    // no table are set first, so a file whose table cannot be read is still drawn, without a
    // palette.
    if (colourTable_.count >= 0 || !IsPictureStamp(*this)) return;
    colourTable_.colours.fill(RGBQUAD{});
    colourTable_.bitCount = 24;
    colourTable_.count = 0;
    // A palette is kept only for a printed result cut to the stamp's box.
    if (mode_ != kPrintMode || !cut_) return;
    std::vector<BYTE> file;
    uint16_t bits = 0;
    int32_t count = -1;
    if (!ReadPictureFile(GetValue(6).StringValue(), &file) ||
        !ReadBitmapColourTable(file.data(), file.size(), colourTable_.colours.data(), &bits, &count))
        return;
    colourTable_.bitCount = bits;
    colourTable_.count = count;
}

// Loads the picture and works out its size in pixels and in HIMETRIC. Null means that it could not
// be loaded, while a picture without usable measures throws. Reading the colour table here means
// that it is known before OutputBitmap needs it for a base.
zv::ComPtr<IPicture> CStampImage::LoadPicture(SIZE* size, SIZE* himetric, const std::u16string& path) {
    zv::ComPtr<IPicture> picture;
    // A copy, because OleLoadPicturePath takes a string that is not const.
    std::u16string name = path;
    if (FAILED(OleLoadPicturePath(name.data(), nullptr, 0, 0, IID_IPicture, picture.ReleaseAndGetVoidAddress())) ||
        !picture)
        return nullptr;
    ReadPictureColourTable();
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    ImageCheck(SUCCEEDED(picture->get_Width(&hmWidth)) && SUCCEEDED(picture->get_Height(&hmHeight)));
    ImageCheck(hmWidth > 0 && hmHeight > 0);
    DisplayInfo info(nullptr);
    const int64_t dpiX = GetDeviceCaps(info.Get(), LOGPIXELSX), dpiY = GetDeviceCaps(info.Get(), LOGPIXELSY);
    // HIMETRIC has 2540 units to the inch, and adding 1270 rounds to the nearest pixel. At 96 dots
    // per inch a width of 5000 gives 189.
    int64_t w = (dpiX * hmWidth + 1270) / 2540, h = (dpiY * hmHeight + 1270) / 2540;
    // No wider than the image's diagonal, keeping the aspect ratio.
    const double diagonal = std::floor(
        std::sqrt(double(imageSize_.cx) * imageSize_.cx + double(imageSize_.cy) * imageSize_.cy) + 0.5);
    // An image of 300 by 400 has a diagonal of 500, so a picture of 1000 by 600 pixels is reduced
    // to 500 by 300.
    if (imageSizeSet_ && diagonal < double(w)) {
        w = int64_t(diagonal);
        h = (w * hmHeight + hmWidth / 2) / hmWidth;
    }
    ImageCheck(w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX);
    *size = SIZE{LONG(w), LONG(h)};
    *himetric = SIZE{hmWidth, hmHeight};
    return picture;
}

// Answers 1 even when the picture fails to load; a size of (0, 0) carries that news, and
// ContentLayout treats it as empty content.
int CStampImage::MeasurePicture(SIZE* size, const std::u16string& path) {
    try {
        SIZE himetric{};
        *size = SIZE{0, 0};
        if (!LoadPicture(size, &himetric, path)) *size = SIZE{0, 0};
        return 1;
    } catch (const ImageStepFailed&) {
        *size = SIZE{0, 0};
        return 1;
    }
}

int CStampImage::DrawPicture(HDC dc, const std::u16string& path, const RECT* rect, HBITMAP target, void* pixels) {
    try {
        SIZE size{}, himetric{};
        ImageCheck(dc != nullptr);
        const zv::ComPtr<IPicture> picture = LoadPicture(&size, &himetric, path);
        ImageCheck(bool(picture));
        const RECT to = rect ? *rect : RECT{0, 0, size.cx, size.cy};
        // The source from the top edge (HIMETRIC y runs upwards) down.
        ImageCheck(SUCCEEDED(picture->Render(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, 0,
                                             himetric.cy, himetric.cx, -himetric.cy, nullptr)));
        const int density = GetValue(18).IntValue();
        // Fading happens here when the caller passes the pixels, as BuildResult does for a picture
        // drawn directly. PictureBase passes null to keep the base unfaded for BuildFaded. target
        // has to be selected in dc, because a palette is faded through the DC.
        if (pixels && density != 100) FadeBits(target, pixels, dc, density);
        return 1;
    } catch (const ImageStepFailed&) {
        return 0;
    }
}

void CStampImage::PictureBase(SIZE* size, HBITMAP* base, HDC dc, bool draw) {
    const std::u16string path = GetValue(6).StringValue();
    ImageCheck(MeasurePicture(size, path) != 0);
    // A picture that does not load lays out empty.
    if (!draw || size->cx == 0 || size->cy == 0) return;
    CMemoryDC memory;
    ImageCheck(memory.Create(dc));
    PendingBitmap made;
    void* pixels = nullptr;
    made.Set(OutputBitmap(dc, size->cx, size->cy, &pixels));
    {
        CStampGdiUtil<HBITMAP> select(memory, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        Prepare(memory, size);
        const RECT all{0, 0, size->cx, size->cy};
        ImageCheck(DrawPicture(memory, path, &all, made.Get(), nullptr) != 0);
    }
    *base = made.Release();
}

// Fades a DIB section in one of two ways: with a colour table just the entries change, otherwise
// the pixels are rewritten in place.
void CStampImage::FadeBits(HBITMAP dib, void* pixels, HDC dc, int density) {
    ImageCheck(dc != nullptr && pixels != nullptr && dib != nullptr);
    if (colourTable_.count > 0) {
        RGBQUAD faded[256];
        for (int i = 0; i < colourTable_.count; ++i) {
            // Starts from the colours as read from the file, not from the bitmap's table, so
            // fading does not add up when it is repeated.
            const RGBQUAD& c = colourTable_.colours[size_t(i)];
            faded[i] = RGBQUAD{FadeValue(c.rgbBlue, density), FadeValue(c.rgbGreen, density),
                               FadeValue(c.rgbRed, density), 0};
        }
        ImageCheck(SetDIBColorTable(dc, 0, UINT(colourTable_.count), faded) == UINT(colourTable_.count));
        return;
    }
    // GDI may still hold drawing calls back in a batch; they have to be finished before the pixel
    // memory is touched directly.
    GdiFlush();
    BITMAP bm{};
    ImageCheck(GetObjectW(dib, sizeof bm, &bm) == int(sizeof bm) && bm.bmBits == pixels);
    // Rows are padded to four bytes: at 24 bits a width of 5 needs 15 bytes and takes 16. The row
    // order does not matter here, since the rows are treated alike.
    const size_t stride = (size_t(bm.bmPlanes) * bm.bmBitsPixel * size_t(bm.bmWidth) + 31) / 32 * 4;
    auto* rows = static_cast<BYTE*>(pixels);
    for (LONG y = 0; y < bm.bmHeight; ++y) {
        BYTE* row = rows + size_t(y) * stride;
        for (LONG x = 0; x < bm.bmWidth; ++x) {
            if (bm.bmBitsPixel == 16) {
                BYTE* p = row + size_t(x) * 2;
                const uint16_t v = uint16_t(p[0] | (p[1] << 8));
                // A 16-bit pixel holds three channels of 5 bits. Each is widened to 8 bits for
                // FadeValue and narrowed again, so 31 is faded as 248.
                auto channel = [&](int shift) { return FadeValue(((v >> shift) & 0x1F) << 3, density) >> 3; };
                const uint16_t f = uint16_t((channel(10) << 10) | (channel(5) << 5) | channel(0));
                p[0] = BYTE(f & 0xFF);
                p[1] = BYTE(f >> 8);
            } else if (bm.bmBitsPixel == 24 || bm.bmBitsPixel == 32) {
                BYTE* p = row + size_t(x) * (bm.bmBitsPixel / 8);
                // Blue, green and red are faded; the fourth byte of a 32-bit pixel is left as it
                // is.
                for (int k = 0; k < 3; ++k) p[k] = FadeValue(p[k], density);
            }
        }
    }
}

void CStampImage::BuildFaded(HDC dc) {
    const int density = GetValue(18).IntValue();
    // faded_ stays null in these cases, and BuildResult falls back on the base.
    if (!base_ || density == 0 || density == 100) return;
    CMemoryDC from, onto;
    ImageCheck(from.Create(dc) && onto.Create(dc));
    CStampGdiUtil<HBITMAP> source(from, 0);
    ImageCheck(source.Select(base_, 1) != 0);
    const SIZE size = BitmapSize(base_);
    PendingBitmap made;
    void* pixels = nullptr;
    // A picture's output bit count is never 0: this is a DIB section.
    made.Set(OutputBitmap(dc, size.cx, size.cy, &pixels));
    {
        CStampGdiUtil<HBITMAP> select(onto, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        // Works on a copy, so the unfaded base can be used again for another density.
        ImageCheck(BitBlt(onto, 0, 0, size.cx, size.cy, from, 0, 0, SRCCOPY) != 0);
        FadeBits(made.Get(), pixels, onto, density);
    }
    faded_ = made.Release();
}

// Brings the cached bitmaps up to date from the level on: base, faded copy, result. The level
// rises after a stage has succeeded, so when one throws, the next call starts again at that stage.
// Text patterns have their own two stages and return early.
void CStampImage::BuildAll(HDC dc) {
    const bool pattern = IsPatternLayout(*this) && IsTextStamp(*this);
    // A printed pattern hands its surface on as the result: a new result
    // draws it again.
    if (pattern && !base_ && level_ < kUpToDate) level_ = kRebuildAll;
    if (level_ == kRebuildAll && pattern) {
        DeleteBitmap(base_);
        DeleteBitmap(result_);
        std::u16string text;
        ImageCheck(ExpandText(&text) != 0);
        // Stored before RenderTextPattern, whose drawing code reads the text from expandedText_.
        expandedText_ = text;
        base_ = RenderTextPattern(dc);
        level_ = kRebuildResult;
    }
    if (level_ == kRebuildResult && pattern) {
        if (result_ != base_) DeleteBitmap(result_);
        result_ = FinishTextPattern(dc);
        level_ = kUpToDate;
        return;
    }
    if (level_ == kRebuildAll) {
        DeleteBitmap(base_);
        if (!DrawsPictureDirectly()) {
            ImageCheck(!IsPatternLayout(*this));  // a pattern of another content
            SIZE frame{}, text{};
            HBITMAP made = nullptr;
            ContentLayout(&frame, &text, &made, dc, true);
            base_ = made;
        }
        level_ = kRebuildFaded;
    }
    if (level_ == kRebuildFaded) {
        DeleteBitmap(faded_);
        // Just pictures that are not drawn directly have a faded copy; for other stamps the old
        // one is deleted and faded_ stays null.
        if (IsPictureStamp(*this) && !DrawsPictureDirectly()) BuildFaded(dc);
        level_ = kRebuildResult;
    }
    if (level_ == kRebuildResult) {
        DeleteBitmap(result_);
        result_ = BuildResult(dc, cut_);
        level_ = kUpToDate;
    }
}

// Answers the cached result, building what is out of date first. The image keeps owning the
// bitmap: the handle is good until a later call rebuilds it or the image is destroyed, and the
// caller must not delete it. An answer of 1 with a null bitmap means that cutting left nothing to
// show.
int CStampImage::CreateBitmap(HBITMAP* result, HDC dc, int cut) {
    if (result) *result = nullptr;
    if (!initialised_ || !imageSizeSet_ || !dc || !result) return 0;
    // Drawn left to right whatever the caller's DC.
    const DWORD layout = GetLayout(dc);
    // The error value is ruled out first, because it has the right-to-left bit set as well.
    const bool mirrored = layout != DWORD(GDI_ERROR) && (layout & LAYOUT_RTL);
    if (mirrored) SetLayout(dc, layout & ~LAYOUT_RTL);
    int ok = 1;
    try {
        // The cut setting also decides in ReadPictureColourTable whether a palette is kept, so a
        // change rebuilds everything and not just the result.
        if (bool(cut) != cut_) {
            Invalidate(kRebuildAll);
            cut_ = bool(cut);
        }
        BuildAll(dc);
        *result = result_;
    } catch (const ImageStepFailed&) {
        ok = 0;
    }
    // Reached after a failure too, so the caller's DC gets its layout back on both paths.
    if (mirrored) SetLayout(dc, layout);
    return ok;
}

}  // namespace Stamp
