// Image lists: images added side by side with their masks or a colour key,
// drawn normally and transparently, the background colour, bad handles and
// indexes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/imagelist.h"

namespace {

// A 32-bit bitmap from COLORREF pixels, top row first.
HBITMAP ColourBitmap(int w, int h, const std::vector<COLORREF>& px) {
    // CreateBitmap takes each 32-bit pixel as blue, green, red and an unused byte, while a
    // COLORREF has red in its low byte, so the channels are reordered here: RGB(10, 20, 30)
    // becomes 30, 20, 10, 0. The vector must hold w * h entries, since the bitmap's size decides
    // how many bytes are read.
    std::vector<BYTE> bits;
    for (COLORREF c : px) bits.insert(bits.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    return CreateBitmap(w, h, 1, 32, bits.data());
}

// A memory DC with a bitmap of one colour selected into it for as long as the object lives. Tests
// draw on dc and read the result back with GetPixel, so a pixel that still has the fill colour was
// not painted.
struct Canvas {
    Canvas(int w, int h, COLORREF fill) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = ColourBitmap(w, h, std::vector<COLORREF>(size_t(w) * h, fill));
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // The bitmap leaves the DC first, because GDI does not delete a bitmap that is still
        // selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// The colours here and on the next line all differ, so one GetPixel tells whether a pixel came
// from the image, from the list's background or was left as it was.
constexpr COLORREF W = RGB(255, 255, 255), R = RGB(200, 0, 0), G = RGB(0, 150, 0), K = RGB(0, 0, 0);
constexpr COLORREF Bg = RGB(10, 20, 30), Fill = RGB(1, 2, 3);

}  // namespace

TEST(ImageList, AddDrawAndMasks) {
    HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK | ILC_COLOR32, 2, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    // Two images side by side: R W / W G and K K / W W; white is transparent.
    HBITMAP image = ColourBitmap(4, 2, {R, W, K, K, W, G, W, W});
    HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
    {
        HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
        HGDIOBJ o1 = SelectObject(src, image), o2 = SelectObject(dst, mask);
        // A blit from colour to monochrome sets the bits whose source pixel equals the source DC's
        // background colour, white by default, and clears the rest. The top row R W K K becomes 0
        // 1 0 0, and a set bit marks a transparent pixel.
        ASSERT_TRUE(BitBlt(dst, 0, 0, 4, 2, src, 0, 0, SRCCOPY));
        SelectObject(src, o1);
        SelectObject(dst, o2);
        DeleteDC(src);
        DeleteDC(dst);
    }
    // The 4 pixel wide bitmap is cut into two images of width 2, and the result is the index of
    // the first new one: 0 here, then 2 for the second call.
    EXPECT_EQ(ImageList_Add(list, image, mask), 0);
    EXPECT_EQ(ImageList_Add(list, image, mask), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    EXPECT_EQ(ImageList_Add(list, image, nullptr), -1) << "a masked list needs the mask";

    struct Case {
        int index;
        UINT style;
        COLORREF bk;
        std::vector<COLORREF> want;  // the 2 x 2 pixels at (1, 1)
        BOOL result;
    };
    // A masked pixel shows the list's background only with ILD_NORMAL and a colour set; CLR_NONE
    // or ILD_TRANSPARENT leaves the canvas showing through. The list has images 0 to 3, so 4 and
    // -1 must fail without painting anything.
    const Case cases[] = {
        {0, ILD_NORMAL, CLR_NONE, {R, Fill, Fill, G}, TRUE},
        {0, ILD_TRANSPARENT, Bg, {R, Fill, Fill, G}, TRUE},
        {0, ILD_NORMAL, Bg, {R, Bg, Bg, G}, TRUE},
        {1, ILD_TRANSPARENT, CLR_NONE, {K, K, Fill, Fill}, TRUE},
        {4, ILD_NORMAL, CLR_NONE, {Fill, Fill, Fill, Fill}, FALSE},
        {-1, ILD_NORMAL, CLR_NONE, {Fill, Fill, Fill, Fill}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Canvas canvas(4, 4, Fill);
        ImageList_SetBkColor(list, c.bk);
        EXPECT_EQ(ImageList_GetBkColor(list), c.bk);
        EXPECT_EQ(ImageList_Draw(list, c.index, canvas.dc, 1, 1, c.style), c.result);
        EXPECT_EQ(GetPixel(canvas.dc, 1, 1), c.want[0]);
        EXPECT_EQ(GetPixel(canvas.dc, 2, 1), c.want[1]);
        EXPECT_EQ(GetPixel(canvas.dc, 1, 2), c.want[2]);
        EXPECT_EQ(GetPixel(canvas.dc, 2, 2), c.want[3]);
        // The image covers (1, 1) to (2, 2), so these two corners catch painting outside it.
        EXPECT_EQ(GetPixel(canvas.dc, 0, 0), Fill);
        EXPECT_EQ(GetPixel(canvas.dc, 3, 3), Fill);
    }
    // Clipped at the edges of the destination.
    Canvas small(1, 1, Fill);
    // Drawn at (-1, -1), the image's pixel (1, 1) is the one that lands on the canvas's only
    // pixel, and in image 0 that is G.
    EXPECT_TRUE(ImageList_Draw(list, 0, small.dc, -1, -1, ILD_NORMAL));
    EXPECT_EQ(GetPixel(small.dc, 0, 0), G);

    // A duplicate: the same images, masks and background, a list of its own.
    ImageList_SetBkColor(list, CLR_NONE);
    HIMAGELIST copy = ImageList_Duplicate(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(copy), 4);
    EXPECT_EQ(ImageList_GetBkColor(copy), CLR_NONE);
    // The next free index in the copy is 4, which shows that the four images came along; the copy
    // now has six while the original stays at four.
    EXPECT_EQ(ImageList_Add(copy, image, mask), 4);
    EXPECT_EQ(ImageList_GetImageCount(list), 4) << "the original keeps its images";
    EXPECT_EQ(ImageList_Duplicate(nullptr), nullptr);
    // Either side's changes stay its own, in both directions and for every change.
    {
        HIMAGELIST second = ImageList_Duplicate(list);
        ASSERT_NE(second, nullptr);
        // The setter returns the colour it replaces. The first call therefore reads the value
        // taken over from the original, and the second the one just set.
        EXPECT_EQ(ImageList_SetBkColor(second, CLR_NONE), CLR_NONE);
        EXPECT_EQ(ImageList_SetBkColor(second, Bg), CLR_NONE);
        EXPECT_EQ(ImageList_GetBkColor(list), CLR_NONE) << "the original keeps its background";
        // From here the original changes after the duplicate was made, the opposite direction to
        // the check above. R serves as the colour key, and the two new images bring the original
        // from 4 to 6.
        EXPECT_EQ(ImageList_AddMasked(list, image, R), 4);
        EXPECT_EQ(ImageList_GetImageCount(second), 4) << "the duplicate keeps its images";
        EXPECT_EQ(ImageList_GetImageCount(list), 6);
        ImageList_SetBkColor(list, K);
        EXPECT_EQ(ImageList_GetBkColor(second), Bg);
        EXPECT_EQ(ImageList_GetBkColor(copy), CLR_NONE);
        Canvas canvas(4, 4, Fill);
        // Canvas pixel (2, 1) is the image's pixel (1, 0), a masked W, so it takes the background
        // of the list being drawn: Bg for the duplicate, although the original is now set to K.
        EXPECT_TRUE(ImageList_Draw(second, 0, canvas.dc, 1, 1, ILD_NORMAL));
        EXPECT_EQ(GetPixel(canvas.dc, 2, 1), Bg) << "the duplicate draws its own background";
        EXPECT_TRUE(ImageList_Destroy(second));
    }

    // The refused call must also leave the list intact, since the next line still expects to
    // destroy it.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(list))) << "image lists go with ImageList_Destroy";
    EXPECT_TRUE(ImageList_Destroy(list));
    {
        Canvas canvas(4, 4, Fill);
        EXPECT_TRUE(ImageList_Draw(copy, 0, canvas.dc, 1, 1, ILD_TRANSPARENT)) << "the copy outlives the original";
        EXPECT_EQ(GetPixel(canvas.dc, 1, 1), R);
        EXPECT_EQ(GetPixel(canvas.dc, 2, 1), Fill);
        EXPECT_EQ(GetPixel(canvas.dc, 2, 2), G);
    }
    EXPECT_TRUE(ImageList_Destroy(copy));
    // The handle is stale now, and each call reports that in its own way: FALSE, a count of 0, an
    // index of -1.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(ImageList_Add(list, image, mask), -1);
    // Adding did not hand the bitmaps over: they were still in use after the first list was
    // destroyed, and the test deletes them itself.
    DeleteObject(image);
    DeleteObject(mask);
}

// Drawn at a logical point on a DC whose window origin is moved, the image
// covers the pixels FillRect and BitBlt give the same logical rectangle.
TEST(ImageList, DrawKeepsTheWindowOrigin) {
    // Without ILC_MASK the list accepts a null mask, and every pixel of the image is drawn.
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32, 1, 1);
    ASSERT_NE(list, nullptr);
    HBITMAP image = ColourBitmap(2, 2, {R, G, G, R});
    ASSERT_EQ(ImageList_Add(list, image, nullptr), 0);
    HBRUSH brush = CreateSolidBrush(K);
    // The image lands at device (1, 1), then (4, 4), where it just fits into the corner of the 6 x
    // 6 canvas, then (-1, -1), where only its last pixel is visible.
    const POINT origins[] = {{2, 1}, {-1, -2}, {4, 3}};
    for (const POINT o : origins) {
        SCOPED_TRACE(testing::Message() << o.x << "," << o.y);
        Canvas drawn(6, 6, Fill), filled(6, 6, Fill), blitted(6, 6, Fill), source(2, 2, R);
        // The source canvas keeps its origin at (0, 0), so that the blit below reads from its
        // first pixel.
        for (HDC dc : {drawn.dc, filled.dc, blitted.dc}) ASSERT_TRUE(SetWindowOrgEx(dc, o.x, o.y, nullptr));
        // Logical (3, 2): device (3 - o.x, 2 - o.y).
        EXPECT_TRUE(ImageList_Draw(list, 0, drawn.dc, 3, 2, ILD_NORMAL));
        const RECT r{3, 2, 5, 4};
        EXPECT_TRUE(FillRect(filled.dc, &r, brush));
        EXPECT_TRUE(BitBlt(blitted.dc, 3, 2, 2, 2, source.dc, 0, 0, SRCCOPY));
        // GetPixel takes logical coordinates too. With the origins back at zero, x and y in the
        // loop below are plain device pixels.
        SetWindowOrgEx(drawn.dc, 0, 0, nullptr);
        SetWindowOrgEx(filled.dc, 0, 0, nullptr);
        SetWindowOrgEx(blitted.dc, 0, 0, nullptr);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // The right and bottom edges are exclusive, as in the RECT. For the origin (2, 1)
                // this gives x 1 to 2 and y 1 to 2.
                const bool inside = x >= 3 - o.x && x < 5 - o.x && y >= 2 - o.y && y < 4 - o.y;
                EXPECT_EQ(GetPixel(filled.dc, x, y) != Fill, inside) << x << "," << y;
                EXPECT_EQ(GetPixel(blitted.dc, x, y) != Fill, inside) << x << "," << y;
                EXPECT_EQ(GetPixel(drawn.dc, x, y) != Fill, inside) << x << "," << y;
            }
        // The colours are compared only where the whole image is on the canvas, which leaves out
        // the origin (4, 3). They show that the image is not shifted or mirrored within the right
        // area.
        if (3 - o.x >= 0 && 2 - o.y >= 0 && 4 - o.x < 6 && 3 - o.y < 6) {
            EXPECT_EQ(GetPixel(drawn.dc, 3 - o.x, 2 - o.y), R);
            EXPECT_EQ(GetPixel(drawn.dc, 4 - o.x, 2 - o.y), G);
            EXPECT_EQ(GetPixel(drawn.dc, 3 - o.x, 3 - o.y), G);
        }
    }
    DeleteObject(brush);
    DeleteObject(image);
    ImageList_Destroy(list);
}

TEST(ImageList, BadSizes) {
    EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(16, 5000, ILC_MASK, 1, 1), nullptr);
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32, 1, 1);
    ASSERT_NE(list, nullptr);
    // For 4 x 4 images, a width of 3 holds no whole image and a height of 5 does not match the
    // list's.
    HBITMAP narrow = CreateBitmap(3, 4, 1, 32, nullptr), tall = CreateBitmap(4, 5, 1, 32, nullptr);
    EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1);
    EXPECT_EQ(ImageList_Add(list, tall, nullptr), -1);
    EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1);
    HBITMAP ok = CreateBitmap(9, 4, 1, 32, nullptr);
    // Index 0 also shows that the refused bitmaps added nothing. Of the width 9, two images take 8
    // columns and one is left over.
    EXPECT_EQ(ImageList_Add(list, ok, nullptr), 0) << "two images; the rest of the width is left";
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    for (HBITMAP b : {narrow, tall, ok}) DeleteObject(b);
    ImageList_Destroy(list);
}

TEST(ImageList, AColourKeyBecomesTheMask) {
    // Near differs from Key by one step of blue. The list below needs 24-bit colour to keep them
    // apart: at 5 bits a channel, 0xCC and 0xCB would both become 25.
    constexpr COLORREF Key = RGB(0xCC, 0x66, 0xCC), Near = RGB(0xCC, 0x66, 0xCB);
    // Two images: Key R / G Near and R Key / Key Key.
    HBITMAP image = ColourBitmap(4, 2, {Key, R, R, Key, G, Near, Key, Key});
    HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK | ILC_COLOR24, 2, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_AddMasked(list, image, Key), 0);
    EXPECT_EQ(ImageList_AddMasked(list, image, CLR_DEFAULT), 2) << "the top left pixel's colour";
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    struct Case {
        int index;
        COLORREF bk;
        std::vector<COLORREF> want;  // the 2 x 2 pixels at (1, 1)
    };
    const Case cases[] = {
        {0, CLR_NONE, {Fill, R, G, Near}},  // only the exact key is transparent
        {1, CLR_NONE, {R, Fill, Fill, Fill}},
        {2, CLR_NONE, {Fill, R, G, Near}},
        {0, Bg, {Bg, R, G, Near}},  // a background colour where the key was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Canvas canvas(4, 4, Fill);
        ImageList_SetBkColor(list, c.bk);
        EXPECT_TRUE(ImageList_Draw(list, c.index, canvas.dc, 1, 1, ILD_NORMAL));
        EXPECT_EQ(GetPixel(canvas.dc, 1, 1), c.want[0]);
        EXPECT_EQ(GetPixel(canvas.dc, 2, 1), c.want[1]);
        EXPECT_EQ(GetPixel(canvas.dc, 1, 2), c.want[2]);
        EXPECT_EQ(GetPixel(canvas.dc, 2, 2), c.want[3]);
    }
    // The bitmap itself is left as it was.
    {
        // Pixel (0, 0) has the key colour, so it would show if the key were blanked out in the
        // caller's bitmap instead of in the list's own data.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, image);
        EXPECT_EQ(GetPixel(dc, 0, 0), Key);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    // A list without masks keeps the key colour; bad handles and sizes.
    HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR24, 1, 1);
    EXPECT_EQ(ImageList_AddMasked(plain, image, Key), 0);
    {
        Canvas canvas(2, 2, Fill);
        EXPECT_TRUE(ImageList_Draw(plain, 0, canvas.dc, 0, 0, ILD_TRANSPARENT));
        EXPECT_EQ(GetPixel(canvas.dc, 0, 0), Key);
    }
    HIMAGELIST tall = ImageList_Create(2, 3, ILC_MASK, 1, 1);
    // The list's images are 3 rows high and the bitmap has 2, so a bitmap that is too short is
    // refused like one that is too tall.
    EXPECT_EQ(ImageList_AddMasked(tall, image, Key), -1);
    EXPECT_EQ(ImageList_AddMasked(list, nullptr, Key), -1);
    EXPECT_EQ(ImageList_AddMasked(nullptr, image, Key), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    ImageList_Destroy(tall);
    ImageList_Destroy(plain);
    ImageList_Destroy(list);
    DeleteObject(image);
}
