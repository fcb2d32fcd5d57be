// The sheet's columns drawn on a memory surface (the ink found again in its
// pixels): the body's position and scale, blocks that go to the next
// column whole, and the scale of a print quality below 300.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/window/window.h"
#include "ui/controls/settinginfoctrls.h"
#include "ui/controls/tests/memory_surface.h"

namespace {

struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool any() const { return left >= 0; }
};

// Draws the text in the body font of the quality on a white surface of the
// size; the ink of a column range [x0, x1).
class Surface : public controls_test::MemorySurface {
public:
    Surface(int width, int height) : MemorySurface(width, height) { SetBkMode(Dc(), TRANSPARENT); }
    int Draw(const std::u16string& text, int quality) {
        const UIProc::SettingInfoSheetLayout l = UIProc::SettingInfoSheetAt(quality);
        HFONT font = CreateFontW(l.bodyHeight, 0, 0, 0, FW_DONTCARE, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
        HGDIOBJ before = SelectObject(Dc(), font);
        const int pages = UIProc::DrawSettingInfoColumns(Dc(), text, quality);
        SelectObject(Dc(), before);
        DeleteObject(font);
        return pages;
    }
    Ink InkIn(int x0, int x1) {
        if (bits_.empty()) {
            bits_ = Pixels();
            EXPECT_EQ(LastRows(), Height());
        }
        const int w = Width(), h = Height();
        Ink k;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < std::min(x1, w); ++x)
                if ((bits_[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu) != 0xFFFFFFu) {
                    if (k.left < 0 || x < k.left) k.left = x;
                    if (k.top < 0) k.top = y;
                    k.right = std::max(k.right, x);
                    k.bottom = y;
                }
        return k;
    }

private:
    std::vector<uint32_t> bits_;
};

std::u16string Blocks(int blocks, int lines) {
    std::u16string t;
    for (int b = 0; b < blocks; ++b) {
        for (int l = 0; l < lines; ++l) t += u"Line of a block\r\n";
        t += u"\r\n";
    }
    return t;
}

TEST(SettingInfoSheet, TheLayoutScalesWithTheQualityAndNeverFallsToZero) {
    struct Case {
        int quality, scale;
    } cases[] = {{300, 1}, {600, 2}, {1200, 4}, {150, 1}, {-3, 1}, {0, 1}, {599, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        const auto l = UIProc::SettingInfoSheetAt(c.quality);
        EXPECT_EQ(l.scale, c.scale);
        EXPECT_EQ(l.headerX, 100 * c.scale);
        EXPECT_EQ(l.headerY, 200 * c.scale);
        EXPECT_EQ(l.headerHeight, 64 * c.scale);
        EXPECT_EQ(l.bodyX, 100 * c.scale);
        EXPECT_EQ(l.bodyY, 425 * c.scale);
        EXPECT_EQ(l.bodyHeight, 34 * c.scale);
        EXPECT_EQ(l.columnStep, 780 * c.scale);
    }
}

TEST(SettingInfoSheet, BlocksFillColumnsFromTheBodyPosition) {
    // One block: the ink starts at the body position, in the first column.
    {
        Surface s(1000, 600);
        EXPECT_EQ(s.Draw(u"Paper Size : A4\r\nCopies : 1\r\n", 300), 1);
        const Ink first = s.InkIn(0, 880);
        ASSERT_TRUE(first.any());
        EXPECT_GE(first.left, 100);
        EXPECT_LT(first.left, 110);
        EXPECT_GE(first.top, 425);
        EXPECT_LT(first.top, 440);
        EXPECT_FALSE(s.InkIn(880, 1000).any());
    }
    // Blocks of four lines on a page with room for about ten lines below the
    // body's top: the third block goes to the next column whole, starting
    // at the top again.
    {
        Surface s(1800, 900);
        EXPECT_EQ(s.Draw(Blocks(3, 4), 300), 1);
        const Ink first = s.InkIn(0, 880), second = s.InkIn(880, 1800);
        ASSERT_TRUE(second.any());
        EXPECT_GE(second.left, 880);
        EXPECT_LT(second.left, 890);
        EXPECT_GE(second.top, 425);
        EXPECT_LT(second.top, 440);
        EXPECT_LT(second.bottom - second.top, first.bottom - first.top) << "one block against two";
    }
    // A text that begins with an empty line draws nothing.
    {
        Surface s(1000, 600);
        s.Draw(u"\r\nCopies : 1\r\n", 300);
        EXPECT_FALSE(s.InkIn(0, 1000).any());
    }
    // Quality 150 is laid out as 300.
    {
        Surface a(1000, 600), b(1000, 600);
        a.Draw(u"Copies : 1\r\n", 300);
        b.Draw(u"Copies : 1\r\n", 150);
        EXPECT_EQ(a.InkIn(0, 1000).left, b.InkIn(0, 1000).left);
        EXPECT_EQ(a.InkIn(0, 1000).top, b.InkIn(0, 1000).top);
    }
}

TEST(SettingInfoSheet, AColumnThatWouldLeaveThePaperStartsANewPage) {
    // Room for two columns (100 and 880 of a 1700-pixel page): the fifth
    // block of four lines needs a third and goes to a second page.
    Surface s(1700, 900);
    EXPECT_EQ(s.Draw(Blocks(5, 4), 300), 2);
    EXPECT_EQ(s.Draw(Blocks(4, 4), 300), 1);
}

}  // namespace
