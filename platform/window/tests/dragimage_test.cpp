// The drag image of image lists: drawn over the window it is locked to (at
// the drag position less the hot spot, its masked pixels leaving the
// window), moved, hidden and shown, locked to the screen, and gone with the
// end of the drag.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/window/dragimage.h"
#include "platform/window/render.h"

namespace {

constexpr COLORREF kKey = RGB(0, 255, 0), kRed = RGB(200, 0, 0), kPaper = RGB(255, 255, 255);

LRESULT PaperProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    HDC dc = GetDC(h);
    RECT r{};
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(kPaper);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

class DragImage : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaperProc;
    wc.lpszClassName = u"ZvDragImageTest";
    RegisterClassW(&wc);
    top_ = CreateWindowExW(0, u"ZvDragImageTest", u"", WS_POPUP | WS_VISIBLE, 100, 50, 40, 30, nullptr, nullptr,
                           nullptr, nullptr);
    child_ = CreateWindowExW(0, u"ZvDragImageTest", u"", WS_CHILD | WS_VISIBLE, 20, 10, 10, 10, top_, nullptr,
                             nullptr, nullptr);
    // A 4 x 4 image: a red 2 x 2 square inside an edge of the key colour.
    std::vector<BYTE> bits;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const COLORREF c = (x == 1 || x == 2) && (y == 1 || y == 2) ? kRed : kKey;
        bits.insert(bits.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
      }
    HBITMAP b = CreateBitmap(4, 4, 1, 32, bits.data());
    list_ = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR32, 1, 1);
    ASSERT_EQ(ImageList_AddMasked(list_, b, kKey), 0);
    DeleteObject(b);
  }
  void TearDown() override {
    ImageList_EndDrag();
    ImageList_Destroy(list_);
    DestroyWindow(top_);
    UnregisterClassW(u"ZvDragImageTest", nullptr);
  }
  // The rendered window's red pixels, as "x,y" pairs.
  std::vector<std::pair<int, int>> Red() {
    EXPECT_TRUE(zv::RenderWindow(top_));
    HDC dc = zv::CreateSurfaceDC(zv::WindowSurface(top_));
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        EXPECT_NE(c, kKey) << x << "," << y;
        if (c == kRed) out.emplace_back(x, y);
      }
    DeleteDC(dc);
    return out;
  }
  using Pixels = std::vector<std::pair<int, int>>;
  HWND top_ = nullptr, child_ = nullptr;
  HIMAGELIST list_ = nullptr;
};

TEST_F(DragImage, DrawnOverTheLockedWindowAtThePositionLessTheHotSpot) {
  EXPECT_FALSE(ImageList_BeginDrag(list_, 1, 0, 0)) << "no such image";
  EXPECT_FALSE(ImageList_DragEnter(top_, 1, 1)) << "no drag runs";
  ASSERT_TRUE(ImageList_BeginDrag(list_, 0, 1, 1));
  // The drag keeps its own copy of the image.
  ImageList_Destroy(list_);
  list_ = nullptr;
  EXPECT_TRUE(Red().empty()) << "not shown before it enters a window";
  ASSERT_TRUE(ImageList_DragEnter(top_, 10, 10));
  EXPECT_EQ(Red(), (Pixels{{10, 10}, {11, 10}, {10, 11}, {11, 11}}));
  ASSERT_TRUE(ImageList_DragMove(5, 20));
  EXPECT_EQ(Red(), (Pixels{{5, 20}, {6, 20}, {5, 21}, {6, 21}}));
  POINT at{}, hot{};
  EXPECT_NE(ImageList_GetDragImage(&at, &hot), nullptr);
  EXPECT_EQ(at.x, 5);
  EXPECT_EQ(hot.y, 1);
  ASSERT_TRUE(ImageList_DragShowNolock(FALSE));
  EXPECT_TRUE(Red().empty());
  ASSERT_TRUE(ImageList_DragShowNolock(TRUE));
  EXPECT_EQ(Red().size(), 4u);
  // Locked to a child: relative to the child's corner, over the top window.
  ASSERT_TRUE(ImageList_DragLeave(top_));
  EXPECT_TRUE(Red().empty());
  ASSERT_TRUE(ImageList_DragEnter(child_, 1, 1));
  EXPECT_EQ(Red(), (Pixels{{21, 11}, {22, 11}, {21, 12}, {22, 12}}));
  // Locked to the screen: at screen coordinates, over what is rendered.
  ASSERT_TRUE(ImageList_DragLeave(child_));
  ASSERT_TRUE(ImageList_DragEnter(nullptr, 100 + 39, 50 + 1));
  EXPECT_EQ(Red(), (Pixels{{39, 1}, {39, 2}})) << "clipped at the window's edge";
  ImageList_EndDrag();
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  EXPECT_FALSE(ImageList_DragMove(1, 1));
  EXPECT_FALSE(ImageList_DragShowNolock(TRUE));
  EXPECT_TRUE(Red().empty());
}

}  // namespace
