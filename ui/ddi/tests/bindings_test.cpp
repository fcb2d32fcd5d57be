// The library bindings: the bidirectional library's calls through a stand-in
// library, the release step of the bidirectional client, and image lists
// from a module's bitmaps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "ui/ddi/bidiclient.h"
#include "ui/ddi/qkapidll.h"
#include "ui/ddi/uiimagelist.h"
#include "ui/ddi/uipageresource.h"

using UIProc::CQkapiDll;

namespace {

std::u16string QkPath(const char* p) { return zv::ToU16(p); }

LONG FirstArgument(const CQkapiDll& dll) {
    auto fn = reinterpret_cast<LONG (*)()>(GetProcAddress(dll.Module(), "QKTestFirst"));
    return fn ? fn() : -1;
}

}  // namespace

TEST(QkapiDll, CallsThroughTheLibrary) {
    CQkapiDll dll;
    DWORD size = 42;
    EXPECT_EQ(dll.GetDeviceID(7, "USB001", nullptr, &size), CQkapiDll::kMissing) << "not loaded";
    EXPECT_EQ(dll.Release(), 0);
    ASSERT_EQ(dll.Load(QkPath(ZV_QK_TEST).c_str(), 0), 1);

    EXPECT_EQ(dll.GetDeviceID(7, "USB001", nullptr, &size), 42);
    EXPECT_EQ(FirstArgument(dll), 1) << "the first argument is always 1";
    EXPECT_EQ(dll.GetAvailableChannel(-5, "USB001", nullptr, &size), 3);
    EXPECT_EQ(FirstArgument(dll), 1);
    EXPECT_EQ(dll.OpenChannel(0, "USB001", 4), 40);
    EXPECT_EQ(FirstArgument(dll), 1);
    EXPECT_EQ(dll.GetDeviceID(7, "!throw", nullptr, &size), CQkapiDll::kMissing) << "a C++ exception";
    size = 9;
    EXPECT_EQ(dll.Receive(nullptr, nullptr, &size, 5), 0);
    EXPECT_EQ(size, 5u) << "the time-out reaches the library";

    // The status reply is kept; a size query (null buffer) or a refusal
    // leaves the copy.
    BYTE buffer[16] = {};
    size = sizeof buffer;
    ASSERT_EQ(dll.GetStatus(reinterpret_cast<HANDLE>(uintptr_t(3)), buffer, &size), 0);
    EXPECT_EQ(std::string(dll.LastStatus().begin(), dll.LastStatus().end()), "STATUS3");
    size = 0;
    EXPECT_EQ(dll.GetStatus(reinterpret_cast<HANDLE>(uintptr_t(4)), nullptr, &size), 0);
    EXPECT_EQ(size, 7u);
    size = 2;
    EXPECT_EQ(dll.GetStatus(reinterpret_cast<HANDLE>(uintptr_t(5)), buffer, &size), -3);
    EXPECT_EQ(std::string(dll.LastStatus().begin(), dll.LastStatus().end()), "STATUS3");

    // Released by an initialised client that has the library, not otherwise.
    auto released = reinterpret_cast<int (*)()>(GetProcAddress(dll.Module(), "QKTestReleased"));
    ASSERT_NE(released, nullptr);
    const int before = released();
    { DDI::CIdleBidi idle; idle.library = &dll; }
    { DDI::CIdleBidi none; none.initialised = 1; }
    {
        // The client the manager gets before the printer's channel is there
        // prepares nothing, so it releases nothing either.
        std::unique_ptr<DDI::IBidiClient> made = DDI::CreateBidiClient();
        ASSERT_NE(dynamic_cast<DDI::CIdleBidi*>(made.get()), nullptr);
        EXPECT_EQ(made->Initialize(nullptr, nullptr, 1), 0);
        EXPECT_EQ(made->AutoAcquire(nullptr, nullptr), 0);
        EXPECT_EQ(made->GetTotalStatus(nullptr, nullptr), nullptr);
        EXPECT_EQ(dynamic_cast<DDI::CIdleBidi*>(made.get())->initialised, 0);
    }
    EXPECT_EQ(released(), before);
    {
        DDI::CIdleBidi bidi;
        bidi.initialised = 1;
        bidi.library = &dll;
    }
    EXPECT_EQ(released(), before + 1);
    EXPECT_NE(dll.Module(), nullptr) << "the client does not free the library";
}

TEST(QkapiDll, MissingExport) {
    CQkapiDll dll;
    ASSERT_EQ(dll.Load(QkPath(ZV_QK_TEST_NORECV).c_str(), 0), 1);
    DWORD size = 1;
    EXPECT_EQ(dll.Receive(nullptr, nullptr, &size, 0), CQkapiDll::kMissing);
    EXPECT_EQ(dll.OpenChannel(0, "USB001", 2), 20);
    CQkapiDll data;
    ASSERT_EQ(data.Load(QkPath(ZV_QK_TEST).c_str(), 1), 1);
    EXPECT_EQ(data.OpenChannel(0, "USB001", 2), CQkapiDll::kMissing) << "a data file has no exports";
}

// Ten images from bitmaps 3000-3009 whose fourth is missing: nine, in id
// order; drawn over a coloured surface, the background stays exactly where
// the bitmap is white.
TEST(UIImageList, FromTheModulesBitmaps) {
    UIProc::CUIPageResource res;
    ASSERT_EQ(res.Load(zv::ToU16(ZV_UI_TEST_RESOURCES).c_str(), 1), 1);
    UIProc::CImageList list;
    ASSERT_EQ(list.Load(res.Module(), 4, 10, 3000), 1);
    ASSERT_NE(list.Handle(), nullptr);
    ASSERT_EQ(ImageList_GetImageCount(list.Handle()), 9);
    const COLORREF background = RGB(7, 77, 177);
    const int bitmapIds[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP surface = CreateBitmap(6, 6, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, surface);
        RECT all{0, 0, 6, 6};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &all, brush);
        ASSERT_TRUE(ImageList_Draw(list.Handle(), i, dc, 1, 1, ILD_TRANSPARENT));
        const int k = bitmapIds[i];
        const COLORREF mark = RGB(20 * k + 10, 100, 200 - 10 * k);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool marked = (x == 1 && y == 1) || (x == 2 && y == 2) || (x == 4 && y == 4);
                EXPECT_EQ(GetPixel(dc, x, y), marked ? mark : background) << x << "," << y;
            }
        SelectObject(dc, old);
        DeleteObject(brush);
        DeleteObject(surface);
        DeleteDC(dc);
    }
    EXPECT_FALSE(ImageList_Draw(list.Handle(), 9, CreateCompatibleDC(nullptr), 0, 0, ILD_NORMAL));

    // A list of bitmaps none of which exist is empty; a bad size makes none.
    ASSERT_EQ(list.Load(res.Module(), 4, 3, 5000), 1);
    EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 0);
    EXPECT_EQ(list.Load(res.Module(), 0, 3, 3000), 0);
    EXPECT_EQ(list.Handle(), nullptr);
}

// The colour of image `index`'s pixel (1, 1) drawn at (0, 0).
COLORREF FirstMark(HIMAGELIST list, int index) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, surface);
    ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
    const COLORREF c = GetPixel(dc, 1, 1);
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    return c;
}

// A second list of the same bitmaps is a list of its own with the same
// images; a module file whose bitmap bytes changed in place (same name,
// same length) gives the changed images.
TEST(UIImageList, SameBitmapsGiveACopyAndChangedBitmapsTheirOwnImages) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(::testing::TempDir()) / "uiimagelist-res.so";
    std::string bytes;
    {
        std::ifstream in(ZV_UI_TEST_RESOURCES, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Bitmap 3000's mark, RGB(10, 100, 200), as the DIB holds it: its three
    // marked pixels.
    const std::string mark("\xC8\x64\x0A", 3);
    std::vector<size_t> places;
    for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) places.push_back(at);
    ASSERT_EQ(places.size(), 3u);
    auto write = [&](const std::string& b) { std::ofstream(file, std::ios::binary | std::ios::trunc) << b; };
    write(bytes);
    UIProc::CImageList first, second, changed;
    {
        UIProc::CUIPageResource res;
        ASSERT_EQ(res.Load(zv::ToU16(file.string()).c_str(), 1), 1);
        ASSERT_EQ(first.Load(res.Module(), 4, 10, 3000), 1);
        ASSERT_EQ(second.Load(res.Module(), 4, 10, 3000), 1);
    }
    ASSERT_NE(second.Handle(), first.Handle());
    EXPECT_EQ(ImageList_GetImageCount(second.Handle()), 9);
    EXPECT_EQ(FirstMark(second.Handle(), 0), RGB(10, 100, 200));
    EXPECT_EQ(FirstMark(second.Handle(), 8), FirstMark(first.Handle(), 8));
    std::string edited = bytes;
    for (size_t at : places) edited.replace(at, 3, "\x03\x02\x01");
    write(edited);
    {
        UIProc::CUIPageResource res;
        ASSERT_EQ(res.Load(zv::ToU16(file.string()).c_str(), 1), 1);
        ASSERT_EQ(changed.Load(res.Module(), 4, 10, 3000), 1);
    }
    EXPECT_EQ(FirstMark(changed.Handle(), 0), RGB(1, 2, 3));
    EXPECT_EQ(FirstMark(first.Handle(), 0), RGB(10, 100, 200)) << "an older list keeps its images";
    fs::remove(file);
}
