// The stamp bitmap export: the checks of the call, the size and row order
// of the packed result, the cut result and its left and top, the field
// values of the job, freeing, the budget and two calls at once.  Text is
// measured and drawn by the interface's fixed measurer (every character a
// cell of the font's height and half that width, drawn as a block), so sizes
// are worked out by hand.  Every packed result is also written as a bitmap
// file and read back by ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/endian.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampdata.h"
#include "ui/stamp/stampexport.h"

namespace stamp_export_test {

namespace fs = std::filesystem;
using namespace Stamp;
using namespace StampExport;

struct Style {
    std::u16string text = u"ABCD";
    int kind = 3, layout = 1, size = 50, recordClass = kWatermark;
    int32_t x = 0, y = 0;  // per cent of the page from its centre
};

COwnedStamp Record(const Style& s) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(7), 1);
    r.SetValue(CStampDataValue(s.text), 5);
    r.SetValue(CStampDataValue(s.kind), 9);
    r.SetValue(CStampDataValue(s.layout), 10);
    r.SetValue(CStampDataValue::Pair(s.x, s.y), 13);
    r.SetValue(CStampDataValue(s.size), 17);
    r.SetValue(CStampDataValue(100), 18);
    r.SetValue(CStampDataValue(u"Arial"), 21);
    r.SetValue(CStampDataValue(s.recordClass), 37);
    return r;
}

struct Request {
    int32_t pageWidth = 400, pageHeight = 300;
    uint16_t bits = 8;
    int16_t mode = 0;
    int32_t imageWidth = 0, imageHeight = 0;
    std::array<BYTE, 40> Bytes() const {
        std::array<BYTE, 40> b{};
        zv::le::put32(b.data(), 0, uint32_t(pageWidth));
        zv::le::put32(b.data(), 4, uint32_t(pageHeight));
        zv::le::put16(b.data(), 8, bits);
        zv::le::put16(b.data(), 10, uint16_t(mode));
        zv::le::put32(b.data(), 20, uint32_t(imageWidth));
        zv::le::put32(b.data(), 24, uint32_t(imageHeight));
        return b;
    }
};

struct Fields {
    std::array<BYTE, 1636> bytes{};
    Fields& Year(uint16_t y) {
        zv::le::put16(bytes.data(), 0, y);
        zv::le::put16(bytes.data(), 2, 3);
        zv::le::put16(bytes.data(), 6, 14);
        zv::le::put16(bytes.data(), 8, 9);
        return *this;
    }
    Fields& Copy(uint32_t n) {
        zv::le::put32(bytes.data(), 1608, n);
        return *this;
    }
    Fields& User(std::u16string_view name) {
        for (size_t i = 0; i < name.size(); ++i) zv::le::put16(bytes.data(), 16 + 2 * i, name[i]);
        return *this;
    }
};

// One call's result, freed as a player frees it.
struct Result {
    int ok = 0;
    void* info = nullptr;
    void* bits = nullptr;
    std::array<BYTE, 40> request{};
    Result() = default;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { FreeDib(&info, &bits); }
    const BITMAPINFOHEADER& Header() const { return static_cast<const BITMAPINFO*>(info)->bmiHeader; }
    int32_t Left() const { return int32_t(zv::le::get32(request.data(), 12)); }
    int32_t Top() const { return int32_t(zv::le::get32(request.data(), 16)); }
    size_t Stride() const { return (size_t(Header().biBitCount) * size_t(Header().biWidth) + 31) / 32 * 4; }
    size_t Rows() const { return size_t(std::abs(Header().biHeight)); }
    size_t Entries() const { return size_t(std::max(0, ColourCountOfBitCount(Header().biBitCount))); }
    // The pixel at (x, y), y counted from the top of the picture, as grey.
    int Grey(int x, int y) const {
        const auto& h = Header();
        const size_t row = h.biHeight < 0 ? size_t(y) : Rows() - 1 - size_t(y);
        const BYTE* p = static_cast<const BYTE*>(bits) + row * Stride();
        const auto* table = static_cast<const BITMAPINFO*>(info)->bmiColors;
        RGBQUAD q{};
        switch (h.biBitCount) {
            case 1: q = table[(p[x / 8] >> (7 - x % 8)) & 1]; break;
            case 8: q = table[p[x]]; break;
            default: {
                const BYTE* c = p + size_t(x) * (h.biBitCount / 8);
                q = RGBQUAD{c[0], c[1], c[2], 0};
            }
        }
        return (q.rgbRed + q.rgbGreen + q.rgbBlue) / 3;
    }
    // The rows that carry ink, from the top.
    std::pair<int, int> InkRows() const {
        int first = -1, last = -1;
        for (int y = 0; y < int(Rows()); ++y)
            for (int x = 0; x < Header().biWidth; ++x)
                if (Grey(x, y) < 128) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }
    std::vector<BYTE> Pixels() const {
        const BYTE* p = static_cast<const BYTE*>(bits);
        return std::vector<BYTE>(p, p + Stride() * Rows());
    }
};

void Call(Result& r, const BYTE* record, size_t recordSize, const Fields& f, const Request& q,
          size_t fieldsSize = 1636, size_t requestSize = 40) {
    r.request = q.Bytes();
    CDrawStampPage page;
    r.ok = page.Draw(&r.info, &r.bits, record, recordSize, f.bytes.data(), fieldsSize, r.request.data(),
                     requestSize);
}

void Call(Result& r, const Style& s, const Request& q, const Fields& f = {}) {
    COwnedStamp rec = Record(s);
    Call(r, rec.data(), 904, f, q);
}

std::string ShellLine(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The result as a bitmap file (a file header added), read back by
// ImageMagick: its size and depth, and its pixels as grey from the top row,
// which must equal the result's own.
void CheckWithImageMagick(const Result& r, const fs::path& dir, std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    const auto& h = r.Header();
    const size_t table = r.Entries() * 4, pixels = r.Stride() * r.Rows();
    std::vector<BYTE> file(14 + 40 + table + pixels);
    file[0] = 'B', file[1] = 'M';
    zv::le::put32(file.data(), 2, uint32_t(file.size()));
    zv::le::put32(file.data(), 10, uint32_t(14 + 40 + table));
    std::memcpy(file.data() + 14, r.info, 40 + table);
    std::memcpy(file.data() + 14 + 40 + table, r.bits, pixels);
    const fs::path bmp = dir / (name + ".bmp");
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string expectDepth = h.biBitCount == 1 ? "1" : "8";
    EXPECT_EQ(std::to_string(h.biWidth) + " " + std::to_string(r.Rows()) + " " + expectDepth,
              ShellLine("identify -format '%w %h %z' " + bmp.string()))
        << name;
    const fs::path grey = dir / (name + ".gray");
    ShellLine("convert " + bmp.string() + " -alpha off -colorspace gray -depth 8 gray:" + grey.string() + " 2>&1");
    std::ifstream in(grey, std::ios::binary);
    std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(read.size(), size_t(h.biWidth) * r.Rows()) << name;
    int differing = 0;
    for (int y = 0; y < int(r.Rows()); ++y)
        for (int x = 0; x < h.biWidth; ++x)
            if (std::abs(int(BYTE(read[size_t(y) * size_t(h.biWidth) + size_t(x)])) - r.Grey(x, y)) > 1) ++differing;
    EXPECT_EQ(differing, 0) << name;
}

class StampExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        dir_ = fs::path(::testing::TempDir()) / ("stamp-export-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// The checks of the call: each refused request answers 0 with both
// pointers null.
TEST_F(StampExportTest, RefusedCalls) {
    COwnedStamp text = Record({});
    const Fields f;
    struct Row {
        const char* what;
        const BYTE* record;
        size_t recordSize, fieldsSize, requestSize;
        Request request;
    } rows[] = {
        {"null record", nullptr, 904, 1636, 40, {}},
        {"record size 0", text.data(), 0, 1636, 40, {}},
        {"fields size 1635", text.data(), 904, 1635, 40, {}},
        {"request size 39", text.data(), 904, 1636, 39, {}},
        {"image 0 x 100", text.data(), 904, 1636, 40, {.imageWidth = 0, .imageHeight = 100}},
        {"image 100 x 0", text.data(), 904, 1636, 40, {.imageWidth = 100, .imageHeight = 0}},
        {"page width 0", text.data(), 904, 1636, 40, {.pageWidth = 0, .imageWidth = 100, .imageHeight = 100}},
        {"page height 0", text.data(), 904, 1636, 40, {.pageHeight = 0, .imageWidth = 100, .imageHeight = 100}},
        {"bit count 2", text.data(), 904, 1636, 40, {.bits = 2}},
        {"bit count 7", text.data(), 904, 1636, 40, {.bits = 7}},
        // Over the budget: a page of 10^10 pixels is refused before anything
        // is drawn or allocated.
        {"over the budget", text.data(), 904, 1636, 40, {.pageWidth = 100000, .pageHeight = -100000}},
        {"image over the budget", text.data(), 904, 1636, 40,
         {.imageWidth = 30000, .imageHeight = 30000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Result r;
        Call(r, row.record, row.recordSize, f, row.request, row.fieldsSize, row.requestSize);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.info, nullptr);
        EXPECT_EQ(r.bits, nullptr);
    }
    // A built-in bitmap needs the UI resources, which print mode has not.
    Result builtIn;
    Call(builtIn, Style{.kind = 1}, {});
    EXPECT_EQ(builtIn.ok, 0);
    EXPECT_EQ(builtIn.bits, nullptr);
    // Null out pointers.
    std::array<BYTE, 40> q = Request{}.Bytes();
    void* bits = nullptr;
    EXPECT_EQ(CDrawStampPage().Draw(nullptr, &bits, text.data(), 904, f.bytes.data(), 1636, q.data(), 40), 0);
}

// Sizes, bit counts and row order of whole results; each written as a
// bitmap file and read back.
TEST_F(StampExportTest, WholeResults) {
    COwnedStamp text = Record({});
    struct Row {
        const char* name;
        Request request;
        int width, height, bits;  // height negative: top-down
    } rows[] = {
        // The players' request: image 0 x 0, page height negated.
        {"players", {.pageWidth = 400, .pageHeight = -300, .bits = 8}, 400, -300, 8},
        {"page size", {.pageWidth = 400, .pageHeight = 300, .bits = 8}, 400, 300, 8},
        {"page height -2000 as 2000", {.pageWidth = 200, .pageHeight = -2000, .bits = 1, .imageWidth = 100,
                                        .imageHeight = 1000}, 100, 1000, 1},
        {"image height -3000", {.pageWidth = 200, .pageHeight = 3000, .bits = 1, .imageWidth = 200,
                                 .imageHeight = -3000}, 200, -3000, 1},
        {"image height 3000", {.pageWidth = 200, .pageHeight = 3000, .bits = 1, .imageWidth = 200,
                                .imageHeight = 3000}, 200, 3000, 1},
        // Bit count 0: the drawn bitmap's own (one bit for a text in print).
        {"bit count 0", {.bits = 0}, 400, 300, 1},
        {"24 bits", {.pageHeight = -300, .bits = 24}, 400, -300, 24},
        {"32 bits", {.bits = 32}, 400, 300, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result r;
        Call(r, text.data(), 904, {}, row.request);
        ASSERT_EQ(r.ok, 1);
        ASSERT_NE(r.bits, nullptr);
        const auto& h = r.Header();
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(h.biWidth, row.width);
        EXPECT_EQ(h.biHeight, row.height);
        EXPECT_EQ(h.biBitCount, row.bits);
        EXPECT_EQ(r.Left(), 0);
        EXPECT_EQ(r.Top(), 0);
        CheckWithImageMagick(r, dir_, row.name);
    }
}

// Row order by hand: "ABCD" at half the width of a 400 x 300 page is 200 x
// 100 in the box (100, 100)-(300, 200); moved up by 30 % of the page it lies
// at (100, 10)-(300, 110): the ink lies in the top half whatever the order
// of the rows in memory.
TEST_F(StampExportTest, RowsTopDownAndBottomUp) {
    const Style up{.y = -30};
    Result down, bottomUp;
    Call(down, up, {.pageWidth = 400, .pageHeight = -300});
    Call(bottomUp, up, {.pageWidth = 400, .pageHeight = 300});
    ASSERT_EQ(down.ok, 1);
    ASSERT_EQ(bottomUp.ok, 1);
    const auto inkDown = down.InkRows(), inkUp = bottomUp.InkRows();
    // The glyph blocks are 60 rows of the box's 100, centred on its row 60.
    EXPECT_NEAR((inkDown.first + inkDown.second) / 2, 60, 2);
    EXPECT_LT(inkDown.second, 150);
    EXPECT_EQ(inkDown, inkUp);
    // The same picture: the top-down block is the bottom-up block's rows
    // reversed.
    const auto a = down.Pixels(), b = bottomUp.Pixels();
    const size_t stride = down.Stride();
    ASSERT_EQ(a.size(), b.size());
    for (size_t y = 0; y < 300; ++y)
        ASSERT_EQ(0, std::memcmp(&a[y * stride], &b[(299 - y) * stride], stride)) << y;
    // White is 255 in eight bits, the stamp's black 0.
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[size_t(50) * stride + 200], 0);
}

// A repeated text is drawn on a page surface whose pixels are not zeroed
// before the drawing covers them, made in the request's row order: at an
// odd width the bits and bytes past each row's last pixel are zero, and the
// top-down result is the bottom-up one's rows reversed.
TEST_F(StampExportTest, RepeatedTextRowsOfAnOddWidthArePaddedWithZeros) {
    const COwnedStamp rows = Record({.text = u"AB\r\nCD", .layout = 2, .size = 1});
    for (uint16_t bits : {uint16_t(1), uint16_t(8)}) {
        SCOPED_TRACE(bits);
        const size_t stride = (size_t(bits) * 401 + 31) / 32 * 4, used = (size_t(bits) * 401 + 7) / 8;
        Result result[2];
        for (int order = 0; order < 2; ++order) {
            Call(result[order], rows.data(), 904, {}, {.pageWidth = 401, .pageHeight = order ? 60 : -60, .bits = bits});
            ASSERT_EQ(result[order].ok, 1);
            ASSERT_EQ(result[order].Stride(), stride);
            const std::vector<BYTE> px = result[order].Pixels();
            for (size_t y = 0; y < 60; ++y) {
                const BYTE* row = &px[y * stride];
                if (bits == 1) {
                    EXPECT_EQ(row[used - 1] & 0x7F, 0) << "row " << y;  // 401 = 50 x 8 + 1
                }
                for (size_t i = used; i < stride; ++i) EXPECT_EQ(row[i], 0) << "row " << y << ", byte " << i;
            }
        }
        const auto a = result[0].Pixels(), b = result[1].Pixels();
        for (size_t y = 0; y < 60; ++y)
            ASSERT_EQ(0, std::memcmp(&a[y * stride], &b[(59 - y) * stride], stride)) << y;
        EXPECT_NE(result[0].InkRows().first, -1);
    }
}

// Mode 1: the stamp's box cut to the page, its left and top.
TEST_F(StampExportTest, CutResults) {
    struct Row {
        const char* name;
        Style style;
        bool drawn;
        int left, top, width, height;
    } rows[] = {
        {"centred", {}, true, 100, 100, 200, 100},
        // 40 % of 400 to the left: the box (-60, 100)-(140, 200).
        {"partly left of the page", {.x = -40}, true, 0, 100, 140, 100},
        {"size 0 %", {.size = 0}, false, 0, 0, 0, 0},
        {"empty text", {.text = u""}, false, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result r;
        Call(r, row.style, {.pageWidth = 400, .pageHeight = -300, .bits = 1, .mode = 1});
        ASSERT_EQ(r.ok, 1);
        EXPECT_EQ(r.bits != nullptr, row.drawn);
        EXPECT_EQ(r.info != nullptr, row.drawn);
        if (!row.drawn) continue;
        EXPECT_EQ(r.Left(), row.left);
        EXPECT_EQ(r.Top(), row.top);
        EXPECT_NEAR(r.Header().biWidth, row.width, 1);
        EXPECT_NEAR(-r.Header().biHeight, row.height, 1);
        CheckWithImageMagick(r, dir_, std::string("cut-") + (row.drawn ? "a" : "b") + std::to_string(row.left));
    }
    // The empty record (a record of 10 bytes is imported as it): white in
    // mode 0, nothing in mode 1.
    std::array<BYTE, 10> tiny{};
    Result white, none;
    Call(white, tiny.data(), tiny.size(), {}, {.pageWidth = 64, .pageHeight = -32});
    ASSERT_EQ(white.ok, 1);
    ASSERT_NE(white.bits, nullptr);
    EXPECT_EQ(white.InkRows().first, -1);
    Call(none, tiny.data(), tiny.size(), {}, {.pageWidth = 64, .pageHeight = -32, .mode = 1});
    EXPECT_EQ(none.ok, 1);
    EXPECT_EQ(none.bits, nullptr);
    EXPECT_EQ(none.info, nullptr);
}

// The job's field values: a keyword replaced by the job's value draws as
// the text with the value typed in.
TEST_F(StampExportTest, FieldValuesOfTheJob) {
    struct Row {
        const char* name;
        std::u16string withKeyword;
        Fields fields;
        std::u16string typed;
    } rows[] = {
        {"copy 12", u"A'col'B", Fields().Copy(12), u"A12B"},
        {"copy 0", u"A'col'B", Fields().Copy(0), u"AB"},
        {"year 0", u"X'date''time'Y", Fields(), u"XY"},
        {"user", u"'user'!", Fields().User(u"ann"), u"ann!"},
        {"no document", u"D'doc'", Fields(), u"D"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result a, b;
        Call(a, Style{.text = row.withKeyword}, {.pageWidth = 400, .pageHeight = -300, .bits = 1}, row.fields);
        Call(b, Style{.text = row.typed}, {.pageWidth = 400, .pageHeight = -300, .bits = 1});
        ASSERT_EQ(a.ok, 1);
        ASSERT_EQ(b.ok, 1);
        EXPECT_EQ(a.Pixels(), b.Pixels());
    }
    // A year gives a date: the text is longer than without one.
    Result dated, undated;
    Call(dated, Style{.text = u"'date'"}, {.pageWidth = 400, .pageHeight = -300, .bits = 1, .mode = 1},
         Fields().Year(2026));
    Call(undated, Style{.text = u"'date'"}, {.pageWidth = 400, .pageHeight = -300, .bits = 1, .mode = 1});
    EXPECT_EQ(dated.ok, 1);
    EXPECT_NE(dated.bits, nullptr);
    EXPECT_EQ(undated.ok, 1);
    EXPECT_EQ(undated.bits, nullptr);
}

TEST_F(StampExportTest, FreeingAndTableHelpers) {
    Result r;
    Call(r, Style{}, {});
    ASSERT_EQ(r.ok, 1);
    FreeDib(&r.info, &r.bits);
    EXPECT_EQ(r.info, nullptr);
    EXPECT_EQ(r.bits, nullptr);
    FreeDib(&r.info, &r.bits);  // a second time frees nothing
    FreeDib(nullptr, nullptr);

    const std::pair<int, int> counts[] = {{1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}, {0, -1}, {2, -1}};
    for (auto [bits, entries] : counts) EXPECT_EQ(ColourCountOfBitCount(bits), entries) << bits;
    // AllocateDib: the asked colour count within the bit count's table, the
    // rows padded to 4 bytes, -1 with nothing made for a bit count without a
    // table size.
    BITMAPINFO* info = nullptr;
    void* pixels = nullptr;
    EXPECT_EQ(AllocateDib(&info, &pixels, nullptr, 3, -5, 1, 0), 2);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biHeight, -5);
    void* asVoid = info;
    FreeDib(&asVoid, &pixels);
    EXPECT_EQ(AllocateDib(&info, nullptr, nullptr, 3, 5, 8, 20), 20);
    EXPECT_EQ(info->bmiHeader.biClrUsed, 20u);
    asVoid = info;
    FreeDib(&asVoid, nullptr);
    EXPECT_EQ(AllocateDib(&info, &pixels, nullptr, 3, 5, 4, 17), -1);
    EXPECT_EQ(AllocateDib(&info, &pixels, nullptr, 3, 5, 2, 0), -1);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(DibBytes(5, 3, 1), 12u);
    EXPECT_EQ(DibBytes(4960, 7016, 8), 4960u * 7016u);
    EXPECT_LE(DibBytes(4960, 7016, 32), kSurfaceBudget);
}

// A printed security tile is a surface of the call: its side (2,048 for
// class 1, in 8 bits 4 MiB) counts against the budget whatever the
// request's size, and over a smaller budget the call answers 0 before
// drawing. The page and image sizes alone stay within that budget.
TEST_F(StampExportTest, TileWithinTheBudget) {
    COwnedStamp tile = Record({.layout = 3, .recordClass = kSecurityText});
    tile.SetValue(CStampDataValue(1), 43);
    const Fields fields;
    std::array<BYTE, 40> request = Request{.pageWidth = 64, .pageHeight = -64}.Bytes();
    void* info = reinterpret_cast<void*>(1);
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(0, CDrawStampPage(DibBytes(2048, 2048, 8) - 1)
                     .Draw(&info, &bits, tile.data(), 904, fields.bytes.data(), 1636, request.data(), 40));
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(bits, nullptr);
    // The same budget takes a repeated text of that page.
    COwnedStamp rows = Record({.layout = 2, .recordClass = kSecurityText});
    EXPECT_EQ(1, CDrawStampPage(DibBytes(2048, 2048, 8) - 1)
                     .Draw(&info, &bits, rows.data(), 904, fields.bytes.data(), 1636, request.data(), 40));
    FreeDib(&info, &bits);
}

// Two jobs in one process: calls at once give the results each gives alone.
TEST_F(StampExportTest, TwoCallsAtOnce) {
    const Style styles[2] = {{.text = u"ABCD"}, {.text = u"XY", .y = 20}};
    std::vector<BYTE> alone[2];
    for (int i = 0; i < 2; ++i) {
        Result r;
        Call(r, styles[i], {.pageWidth = 300, .pageHeight = -200, .bits = 8});
        ASSERT_EQ(r.ok, 1);
        alone[i] = r.Pixels();
    }
    ASSERT_NE(alone[0], alone[1]);
    bool same[2] = {true, true};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            for (int n = 0; n < 6; ++n) {
                Result r;
                Call(r, styles[i], {.pageWidth = 300, .pageHeight = -200, .bits = 8});
                if (!r.ok || r.Pixels() != alone[i]) same[i] = false;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

}  // namespace stamp_export_test
