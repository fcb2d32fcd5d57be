// The players' tint block over zvui's stamp bitmap exports: the driver INI
// names zvui under UserIFModule, the tint block binds CreateStampBitmap and
// DeleteStampBitmap by name and hands the stamp rows to the tint module
// stand-in.  The block equals, row for row from the top, the stand-in's rule
// (stamp pixel not white, every pattern bit set for pattern 0) over zvui's
// own result for the same record, bound by name as a player binds it; the
// stamp's text lies where its position puts it, the right way up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/stamp_record.h"
#include "output/player/tint_module.h"
#include "output/tests/tint_fixture.h"
#include "platform/base/tests/shell_output.h"
#include "platform/gdi/dibits.h"
#include "platform/module/module.h"
#include "ui/stamp/stampdata.h"

namespace {

using namespace tint_test;

class StampTint : public TintFixture {
protected:
    void SetUp() override {
        TintFixture::SetUp();
        // zvui as the UI module in place of the stamp test module.
        std::string ini = ReadText(Host(kIni));
        const size_t at = ini.find("UserIFModule=zvstampt.DLL");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, std::strlen("UserIFModule=zvstampt.DLL"), "UserIFModule=zvui.dll");
        WriteFile(Host(kIni), Bytes(ini.begin(), ini.end()));
        std::error_code ec;
        std::filesystem::remove(Host(kDriver) / "zvui.so", ec);
        std::filesystem::create_symlink(ZV_UI_MODULE, Host(kDriver) / "zvui.so", ec);
        WritePattern(0, 0);
    }
};

// A text stamp placed once: "'user'!" (the job's user name, filled by the
// players) at half the width of the tint block's 2,048 square, moved up by
// 30 % of it.
Stamp::COwnedStamp TextStamp() {
    Stamp::COwnedStamp r;
    r.SetValue(Stamp::CStampDataValue(801), 1);
    r.SetValue(Stamp::CStampDataValue(u"'user'!"), 5);
    r.SetValue(Stamp::CStampDataValue(3), 9);
    r.SetValue(Stamp::CStampDataValue(1), 10);
    r.SetValue(Stamp::CStampDataValue::Pair(0, -30), 13);
    r.SetValue(Stamp::CStampDataValue(50), 17);
    r.SetValue(Stamp::CStampDataValue(100), 18);
    r.SetValue(Stamp::CStampDataValue(u"DejaVu Sans"), 21);
    r.SetValue(Stamp::CStampDataValue(Stamp::kSecurityText), 37);
    return r;
}

// Binds zvui's exports by name and renders the record as the tint block
// asks (page width, negated page height, 8 bits); the result's pixels.
std::vector<uint8_t> ExportPixels(const uint8_t* record, int32_t width, int32_t height) {
    std::vector<uint8_t> out;
    HMODULE ui = LoadLibraryA(ZV_UI_MODULE);
    if (!ui) return out;
    auto create = reinterpret_cast<zvout::PFN_CreateStampBitmap>(GetProcAddress(ui, "CreateStampBitmap"));
    auto remove = reinterpret_cast<zvout::PFN_DeleteStampBitmap>(GetProcAddress(ui, "DeleteStampBitmap"));
    uint8_t values[zvout::kStampFieldValuesSize] = {};
    const std::u16string user = u"user", host = u"host";
    for (size_t i = 0; i < user.size(); ++i) zv::le::put16(values, 16 + 2 * i, user[i]);
    for (size_t i = 0; i < host.size(); ++i) zv::le::put16(values, 530 + 2 * i, host[i]);
    zvout::StampBitmapRequest sr{};
    sr.width = width;
    sr.height = -height;
    sr.bitCount = 8;
    void* info = nullptr;
    void* bits = nullptr;
    if (create && remove && create(&info, &bits, record, 904, values, sizeof values, &sr, sizeof sr) == 1 && bits &&
        static_cast<BITMAPINFO*>(info)->bmiHeader.biHeight == -height) {
        const size_t stride = (size_t(width) + 3) / 4 * 4;
        out.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&out[size_t(y) * size_t(width)], static_cast<const uint8_t*>(bits) + size_t(y) * stride,
                        size_t(width));
    }
    if (remove) remove(&info, &bits);
    FreeLibrary(ui);
    return out;
}

// A security text repeated over the page (layout 2): the tint block asks
// for the page's size; the block is zvui's result under the stand-in's rule
// row for row, and the first row of text lies at the top (the rows are
// drawn from y 0 downwards).
TEST_F(StampTint, RepeatedSecurityTextFillsThePageBlock) {
    Stamp::COwnedStamp stamp = TextStamp();
    stamp.SetValue(Stamp::CStampDataValue(u"user\r\nZV"), 5);
    stamp.SetValue(Stamp::CStampDataValue(2), 10);
    stamp.SetValue(Stamp::CStampDataValue(0), 17);
    stamp.SetValue(Stamp::CStampDataValue(100), 28);
    std::memcpy(Stamp(), stamp.data(), StampRecord::kSize);
    StampU16(StampRecord::kTintPattern, 0);
    zvout::TintBlockRequest req;
    req.pageWidth = 1200;
    req.pageHeight = 2500;
    zvout::TintBlockResult r;
    uint8_t* block = zvout::CreateTintBlockBitmap(req, Stamp(), kIni, &r, u"user", u"host");
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(r.width, 1200u);
    ASSERT_EQ(r.height, 2500u);
    const std::vector<uint8_t> pixels = ExportPixels(stamp.data(), 1200, 2500);
    ASSERT_EQ(pixels.size(), size_t(1200) * 2500);
    const uint32_t rowBytes = 1200 / 8;
    size_t differing = 0, set = 0, setTop = 0, setBottom = 0;
    for (uint32_t y = 0; y < 2500; ++y)
        for (uint32_t x = 0; x < 1200; ++x) {
            const bool bit = (block[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            if (bit != (pixels[size_t(y) * 1200 + x] != 255) && ++differing <= 5) ADD_FAILURE() << x << "," << y;
            set += bit;
            if (bit && y < 400) ++setTop;
            if (bit && y >= 2100) ++setBottom;
        }
    EXPECT_EQ(differing, 0u);
    // Font height 400 and a gap of 1,500: rows at y 0 and 1,900 (and none
    // after 3,800): the top rows carry ink, the rows 2,300 to 2,500 none.
    EXPECT_GT(setTop, 1000u);
    EXPECT_GT(set, setTop);
    size_t below = 0;
    for (uint32_t y = 2350; y < 2500; ++y)
        for (uint32_t i = 0; i < rowBytes; ++i) below += block[y * rowBytes + i] != 0;
    EXPECT_EQ(below, 0u);
    (void)setBottom;
    zvout::FreeTintBlockBitmap(block);
}

// A security text as a pattern tile (layout 3, tile size class 1): the tint
// block asks for the 2,048 square; the block is zvui's tile, and the tile's
// single line lies across its middle (rows 824 to 1,224 of a text 400 high).
TEST_F(StampTint, SecurityTileReachesTheBlock) {
    Stamp::COwnedStamp stamp = TextStamp();
    stamp.SetValue(Stamp::CStampDataValue(u"ZV"), 5);
    stamp.SetValue(Stamp::CStampDataValue(3), 10);
    stamp.SetValue(Stamp::CStampDataValue(0), 17);
    stamp.SetValue(Stamp::CStampDataValue(1), 43);
    std::memcpy(Stamp(), stamp.data(), StampRecord::kSize);
    StampU16(StampRecord::kTintPattern, 0);
    zvout::TintBlockRequest req;
    req.pageWidth = 4000;
    req.pageHeight = 3000;
    zvout::TintBlockResult r;
    uint8_t* block = zvout::CreateTintBlockBitmap(req, Stamp(), kIni, &r, u"user", u"host");
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(r.width, 2048u);
    ASSERT_EQ(r.height, 2048u);
    const std::vector<uint8_t> pixels = ExportPixels(stamp.data(), 2048, 2048);
    ASSERT_EQ(pixels.size(), size_t(2048) * 2048);
    size_t differing = 0, outside = 0, inside = 0;
    for (uint32_t y = 0; y < 2048; ++y)
        for (uint32_t x = 0; x < 2048; ++x) {
            const bool bit = (block[y * 256 + x / 8] >> (7 - x % 8)) & 1;
            if (bit != (pixels[size_t(y) * 2048 + x] != 255) && ++differing <= 5) ADD_FAILURE() << x << "," << y;
            if (bit) ++(y >= 700 && y < 1350 ? inside : outside);
        }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(inside, 1000u);
    EXPECT_EQ(outside, 0u);
    zvout::FreeTintBlockBitmap(block);
}

TEST_F(StampTint, BlockCarriesZvuisStampUpright) {
    Stamp::COwnedStamp stamp = TextStamp();
    std::memcpy(Stamp(), stamp.data(), StampRecord::kSize);
    StampU16(StampRecord::kTintPattern, 0);

    zvout::TintBlockRequest req;
    req.pageWidth = 4000;
    req.pageHeight = 3000;
    zvout::TintBlockResult r;
    uint8_t* block = zvout::CreateTintBlockBitmap(req, Stamp(), kIni, &r, u"user", u"host");
    ASSERT_NE(block, nullptr);
    // A stamp placed once is drawn on the 2,048 square.
    const uint32_t n = 2048, rowBytes = n / 8;
    ASSERT_EQ(r.width, n);
    ASSERT_EQ(r.height, n);
    ASSERT_EQ(r.bytes, n * rowBytes);

    // zvui's own result for the record, bound by name as a player binds it,
    // with the same request and field values (no date in the text).
    HMODULE ui = LoadLibraryA(ZV_UI_MODULE);
    ASSERT_NE(ui, nullptr);
    auto create = reinterpret_cast<zvout::PFN_CreateStampBitmap>(GetProcAddress(ui, "CreateStampBitmap"));
    auto remove = reinterpret_cast<zvout::PFN_DeleteStampBitmap>(GetProcAddress(ui, "DeleteStampBitmap"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(remove, nullptr);
    uint8_t values[zvout::kStampFieldValuesSize] = {};
    const std::u16string user = u"user", host = u"host";
    for (size_t i = 0; i < user.size(); ++i) zv::le::put16(values, 16 + 2 * i, user[i]);
    for (size_t i = 0; i < host.size(); ++i) zv::le::put16(values, 530 + 2 * i, host[i]);
    zvout::StampBitmapRequest sr{};
    sr.width = int32_t(n);
    sr.height = -int32_t(n);
    sr.bitCount = 8;
    void* info = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(create(&info, &bits, stamp.data(), 904, values, sizeof values, &sr, sizeof sr), 1);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(static_cast<BITMAPINFO*>(info)->bmiHeader.biHeight, -int32_t(n));
    const auto* pixels = static_cast<const uint8_t*>(bits);
    size_t set = 0, differing = 0;
    int firstInk = -1, lastInk = -1;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const bool bit = (block[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            const bool ink = pixels[size_t(y) * n + x] != 255;
            if (bit != ink && ++differing <= 5) ADD_FAILURE() << x << "," << y;
            if (bit) {
                ++set;
                if (firstInk < 0) firstInk = int(y);
                lastInk = int(y);
            }
        }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(set, 10000u);
    // Upright: "user!" at half the width is at most 1,024 / 5 x 2 high,
    // around row 1,024 - 30 % of 2,048 = 410, well in the top half.
    EXPECT_GT(firstInk, 200);
    EXPECT_LT(lastInk, 700);
    EXPECT_EQ(remove(&info, &bits), 1);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(remove(&info, &bits), 1);
    FreeLibrary(ui);

    // The block read back by ImageMagick as a bitmap: the top rows white,
    // ink in the stamp's rows.
    const std::filesystem::path pbm = Host(kDriver) / "stamp-tint.pbm";
    {
        std::ofstream f(pbm, std::ios::binary);
        f << "P4\n" << n << " " << n << "\n";
        f.write(reinterpret_cast<const char*>(block), std::streamsize(size_t(rowBytes) * n));
    }
    zvout::FreeTintBlockBitmap(block);
    auto run = [](const std::string& cmd) { return zv_test::ShellOutput(cmd); };
    EXPECT_EQ(run("identify -format '%m %w %h' '" + pbm.string() + "'"), "PBM 2048 2048");
    EXPECT_EQ(run("convert '" + pbm.string() + "' -crop 2048x200+0+0 -format '%[fx:minima]' info:"), "1");
    EXPECT_EQ(run("convert '" + pbm.string() + "' -crop 2048x1200+0+800 -format '%[fx:minima]' info:"), "1");
    EXPECT_EQ(run("convert '" + pbm.string() + "' -crop 2048x500+0+200 -format '%[fx:minima]' info:"), "0");
    std::filesystem::remove(pbm);
}

}  // namespace
