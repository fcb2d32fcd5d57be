// The stamp image and its bitmap cache.
#include "ui/stamp/stampimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/dibtable.h"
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
    void Set(HBITMAP b) { bitmap_ = b; }
    HBITMAP Get() const { return bitmap_; }
    HBITMAP Release() { return std::exchange(bitmap_, nullptr); }

private:
    HBITMAP bitmap_ = nullptr;
};

// The colour entries a bit count allows (none above 8 bits).
int TableEntries(int bits) { return bits <= 8 ? 1 << bits : 0; }

IntQuad SizeQuad(SIZE s) { return {POINT{0, 0}, POINT{s.cx, 0}, POINT{s.cx, s.cy}, POINT{0, s.cy}}; }

SIZE BitmapSize(HBITMAP b) {
    BITMAP bm{};
    ImageCheck(GetObjectW(b, sizeof bm, &bm) != 0);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// The display's information context, made when a layout has no DC.
class DisplayInfo {
public:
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
    CopyRecord(record_.data(), record, record ? length : 0);
    Attach(record_.data(), record_.size());
    recordGiven_ = record != nullptr;
    initialised_ = true;
}

CStampImage::~CStampImage() {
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
    if (level < level_) level_ = level;
    if (level == kRebuildAll) {
        colourTable_.count = -1;
        placement_[0].valid = 0;
        placement_[1].valid = 0;
    } else if (level == kRebuildResult) {
        placement_[1].valid = 0;
    }
}

int CStampImage::SetImageSize(int width, int height) {
    if (!initialised_ || width <= 0 || height <= 0) return 0;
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
    CopyRecord(record_.data(), record, record ? record_.size() : 0);
    recordGiven_ = record != nullptr;
    Invalidate(kRebuildAll);
    return 1;
}

int CStampImage::SetFieldValues(const FieldMap& keywords, const FieldMap& values) {
    if (!initialised_) return 0;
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
    const bool wasPattern = IsPatternLayout(*this);
    if (!CStampWrapper::SetValue(value, attribute)) return 0;
    bool textChanged = false;
    if (IsTextStamp(*this)) {
        std::u16string text;
        if (!ExpandText(&text)) return 0;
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
    return Stamp::OutputBitCount(*this, mode_, requestedBits_, colourTable_.count >= 0 ? colourTable_.bitCount : 0);
}

COLORREF CStampImage::TextColour() { return Stamp::TextColour(*this, mode_); }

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
        ImageCheck(colourTable_.count <= entries);
        entries = colourTable_.count;
    }
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bitCount);
    info.header.biCompression = BI_RGB;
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
    if (colourTable_.count >= 0) colourTable_.count = entries;
    void* pixels = nullptr;
    HBITMAP b = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    ImageCheck(b != nullptr);
    if (bits) *bits = pixels;
    return b;
}

HBITMAP CStampImage::CreateOutputBitmap(HDC dc, int width, int height, void** bits) {
    try {
        return OutputBitmap(dc, width, height, bits);
    } catch (const ImageStepFailed&) {
        return nullptr;
    }
}

void CStampImage::Prepare(HDC dc, const SIZE* fill) {
    const int bits = OutputBitCount();
    const bool picture = IsPictureStamp(*this);
    if ((bits == 0 || bits >= 16) && !picture) ImageCheck(SetTextColor(dc, TextColour()) != CLR_INVALID);
    ImageCheck(SetBkMode(dc, TRANSPARENT) != 0);
    ImageCheck(SetStretchBltMode(dc, picture ? COLORONCOLOR : BLACKONWHITE) != 0);
    if (fill) {
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        ImageCheck(white != nullptr);
        const RECT all{0, 0, fill->cx, fill->cy};
        const int filled = FillRect(dc, &all, white);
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

void CStampImage::TwoColourTable(HDC dc) {
    if (!IsTextStamp(*this)) return;
    const int bits = OutputBitCount();
    if (bits == 0 || bits > 8) return;
    // White is entry 1, or 255 in the grey table of eight bits.
    const UINT white = bits == 8 ? 255 : 1;
    RGBQUAD ink{}, paper{};
    ImageCheck(GetDIBColorTable(dc, 0, 1, &ink) == 1 && GetDIBColorTable(dc, white, 1, &paper) == 1);
    const COLORREF c = TextColour();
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
    ImageCheck(font.MeasureTextStamp(frame, text, value, dc) != 0);
    if (!draw) return;
    CMemoryDC memory;
    ImageCheck(memory.Create(dc));
    SIZE size = *frame;
    if (!GetValue(26).IntValue()) {
        const RECT turned = RotatedRectBounds(RECT{0, 0, frame->cx, frame->cy}, TextAngle(*this));
        size = SIZE{turned.right - turned.left, turned.bottom - turned.top};
    }
    PendingBitmap made;
    made.Set(OutputBitmap(dc, size.cx, size.cy, nullptr));
    {
        CStampGdiUtil<HBITMAP> select(memory, 0);
        ImageCheck(select.Select(made.Get(), 1) != 0);
        Prepare(memory, &size);
        ImageCheck(font.DrawTextStamp(value, memory) != 0);
    }
    *base = made.Release();
}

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
    if (base) *base = made;
    else if (made) DeleteObject(made);
}

void CStampImage::ComputePlacement(POINT corners[4], RECT* box, HDC dc) {
    ImageCheck(initialised_ && imageSizeSet_ && !IsPatternLayout(*this));
    StampPlacement& placed = placement_[1];
    if (!placed.valid) {
        SIZE frame{}, text{};
        ContentLayout(&frame, &text, nullptr, dc, false);
        CStampCalc calc(record_.data(), imageSize_.cx, imageSize_.cy);
        StampPlacement p{};
        ImageCheck(calc.CalcLayout(p, frame, text) != 0);
        placed = p;
    }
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
        ComputePlacement(nullptr, &box, nullptr);
        CStampCalc calc(record_.data(), imageSize_.cx, imageSize_.cy);
        return calc.PositionFromPreset(placement_[1], preset, position);
    } catch (const ImageStepFailed&) {
        return 0;
    }
}

HBITMAP CStampImage::BuildResult(HDC dc, bool cut) {
    // Repeated and tiled texts are finished by the pattern code.
    ImageCheck(!IsPatternLayout(*this));
    CMemoryDC source;
    bool ready = false;
    RECT box{};
    SIZE baseSize{};
    std::optional<CStampGdiUtil<HBITMAP>> selected;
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
        if (cut) ImageCheck(SetWindowOrgEx(out, target.left, target.top, nullptr) != 0);
        if (!empty && direct)
            ImageCheck(DrawPicture(out, GetValue(6).StringValue(), &box, made.Get(), pixels) != 0);
        else if (!empty)
            ImageCheck(StretchBlt(out, box.left, box.top, box.right - box.left, box.bottom - box.top, source, 0, 0,
                                  baseSize.cx, baseSize.cy, SRCCOPY) != 0);
        TwoColourTable(out);
    }
    return made.Release();
}

void CStampImage::BuiltInBase(SIZE* size, HBITMAP* base, HDC dc, int number, bool draw) {
    // The UI resources hold the built-in bitmaps; print mode has none.
    ImageCheck(resources_ != nullptr);
    PendingBitmap loaded;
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

bool CStampImage::LoadPicture(StampPicture* picture, SIZE* size, const std::u16string& path) {
    std::vector<BYTE> file;
    if (!ReadPictureFile(path, &file) || !LoadPictureBytes(file.data(), file.size(), picture)) return false;
    ReadPictureColourTable();
    if (picture->himetric.cx <= 0 || picture->himetric.cy <= 0) return false;
    DisplayInfo info(nullptr);
    const int64_t dpiX = GetDeviceCaps(info.Get(), LOGPIXELSX), dpiY = GetDeviceCaps(info.Get(), LOGPIXELSY);
    int64_t w = (dpiX * picture->himetric.cx + 1270) / 2540, h = (dpiY * picture->himetric.cy + 1270) / 2540;
    // No wider than the image's diagonal, keeping the aspect ratio.
    const double diagonal = std::floor(
        std::sqrt(double(imageSize_.cx) * imageSize_.cx + double(imageSize_.cy) * imageSize_.cy) + 0.5);
    if (imageSizeSet_ && diagonal < double(w)) {
        w = int64_t(diagonal);
        h = (w * picture->himetric.cy + picture->himetric.cx / 2) / picture->himetric.cx;
    }
    ImageCheck(w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX);
    *size = SIZE{LONG(w), LONG(h)};
    return true;
}

int CStampImage::MeasurePicture(SIZE* size, const std::u16string& path) {
    try {
        StampPicture picture;
        *size = SIZE{0, 0};
        if (!LoadPicture(&picture, size, path)) *size = SIZE{0, 0};
        return 1;
    } catch (const ImageStepFailed&) {
        *size = SIZE{0, 0};
        return 1;
    }
}

int CStampImage::DrawPicture(HDC dc, const std::u16string& path, const RECT* rect, HBITMAP target, void* pixels) {
    try {
        StampPicture picture;
        SIZE size{};
        ImageCheck(dc && LoadPicture(&picture, &size, path));
        const RECT to = rect ? *rect : RECT{0, 0, size.cx, size.cy};
        CMemoryDC from;
        ImageCheck(from.Create(dc));
        {
            CStampGdiUtil<HBITMAP> source(from, 0);
            ImageCheck(source.Select(picture.bitmap, 1) != 0);
            ImageCheck(StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, from, 0, 0,
                                  picture.pixels.cx, picture.pixels.cy, SRCCOPY) != 0);
        }
        const int density = GetValue(18).IntValue();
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

void CStampImage::FadeBits(HBITMAP dib, void* pixels, HDC dc, int density) {
    ImageCheck(dc != nullptr && pixels != nullptr && dib != nullptr);
    if (colourTable_.count > 0) {
        RGBQUAD faded[256];
        for (int i = 0; i < colourTable_.count; ++i) {
            const RGBQUAD& c = colourTable_.colours[size_t(i)];
            faded[i] = RGBQUAD{FadeValue(c.rgbBlue, density), FadeValue(c.rgbGreen, density),
                               FadeValue(c.rgbRed, density), 0};
        }
        ImageCheck(SetDIBColorTable(dc, 0, UINT(colourTable_.count), faded) == UINT(colourTable_.count));
        return;
    }
    GdiFlush();
    BITMAP bm{};
    ImageCheck(GetObjectW(dib, sizeof bm, &bm) == int(sizeof bm) && bm.bmBits == pixels);
    const size_t stride = (size_t(bm.bmPlanes) * bm.bmBitsPixel * size_t(bm.bmWidth) + 31) / 32 * 4;
    auto* rows = static_cast<BYTE*>(pixels);
    for (LONG y = 0; y < bm.bmHeight; ++y) {
        BYTE* row = rows + size_t(y) * stride;
        for (LONG x = 0; x < bm.bmWidth; ++x) {
            if (bm.bmBitsPixel == 16) {
                BYTE* p = row + size_t(x) * 2;
                const uint16_t v = uint16_t(p[0] | (p[1] << 8));
                auto channel = [&](int shift) { return FadeValue(((v >> shift) & 0x1F) << 3, density) >> 3; };
                const uint16_t f = uint16_t((channel(10) << 10) | (channel(5) << 5) | channel(0));
                p[0] = BYTE(f & 0xFF);
                p[1] = BYTE(f >> 8);
            } else if (bm.bmBitsPixel == 24 || bm.bmBitsPixel == 32) {
                BYTE* p = row + size_t(x) * (bm.bmBitsPixel / 8);
                for (int k = 0; k < 3; ++k) p[k] = FadeValue(p[k], density);
            }
        }
    }
}

void CStampImage::BuildFaded(HDC dc) {
    const int density = GetValue(18).IntValue();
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
        ImageCheck(BitBlt(onto, 0, 0, size.cx, size.cy, from, 0, 0, SRCCOPY) != 0);
        FadeBits(made.Get(), pixels, onto, density);
    }
    faded_ = made.Release();
}

void CStampImage::BuildAll(HDC dc) {
    if (level_ == kRebuildAll) {
        DeleteBitmap(base_);
        if (!DrawsPictureDirectly()) {
            ImageCheck(!IsPatternLayout(*this));  // the pattern code draws those
            SIZE frame{}, text{};
            HBITMAP made = nullptr;
            ContentLayout(&frame, &text, &made, dc, true);
            base_ = made;
        }
        level_ = kRebuildFaded;
    }
    if (level_ == kRebuildFaded) {
        DeleteBitmap(faded_);
        if (IsPictureStamp(*this) && !DrawsPictureDirectly()) BuildFaded(dc);
        level_ = kRebuildResult;
    }
    if (level_ == kRebuildResult) {
        DeleteBitmap(result_);
        result_ = BuildResult(dc, cut_);
        level_ = kUpToDate;
    }
}

int CStampImage::CreateBitmap(HBITMAP* result, HDC dc, int cut) {
    if (result) *result = nullptr;
    if (!initialised_ || !imageSizeSet_ || !dc || !result) return 0;
    // Drawn left to right whatever the caller's DC.
    const DWORD layout = GetLayout(dc);
    const bool mirrored = layout != DWORD(GDI_ERROR) && (layout & LAYOUT_RTL);
    if (mirrored) SetLayout(dc, layout & ~LAYOUT_RTL);
    int ok = 1;
    try {
        if (bool(cut) != cut_) {
            Invalidate(kRebuildAll);
            cut_ = bool(cut);
        }
        BuildAll(dc);
        *result = result_;
    } catch (const ImageStepFailed&) {
        ok = 0;
    }
    if (mirrored) SetLayout(dc, layout);
    return ok;
}

}  // namespace Stamp
