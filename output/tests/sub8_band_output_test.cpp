// Band output of zvoutf (DataOut4 path, preview sink) and zvoutm (ordinal-12
// forwarding), driven on a hand-made context with a recording output module;
// planes are read back with the tests' own plane decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "output/band/band_output.h"
#include "output/band/plane_compress.h"
#include "output/player/colour_band.h"
#include "output/tests/plane_decoder.h"

namespace {

using namespace zvout;

// The bytes are copied during the call, so the tests can look at a plane after the sender has
// reused its buffers. A non-empty buffer starts with 128 bytes of row lengths, two bytes for each
// of the 64 rows, and the plane's data follows.
struct Call {
  uint32_t band, planeId, compressed;
  std::vector<uint8_t> buffer;  // size bytes
};

// The answers are matched to calls by position in `calls`, so clearing `calls` also restarts the
// script from answers[0].
struct Recorder {
  std::vector<Call> calls;
  std::vector<int32_t> answers;  // by call index; 0 past the end
  int aborts = 0;
  std::vector<uint8_t> abortRecord;
  // Ordinal 12.
  int32_t box[4] = {};
  OmBandImage image{};
  uint32_t rows[4] = {};
  OmBandInfo info{};
  int32_t answer12 = 0;
};
// The output module's entry points are plain functions with no pointer to the test, so they find
// the recorder here. Make() sets it and TearDown() clears it; a band sent before Make() would go
// through a null pointer.
Recorder* g_rec = nullptr;

// Records the call first and then looks up its scripted answer, so the first call takes
// answers[0]. With size 0 nothing is read from the buffer, and an empty plane is recorded as an
// empty vector.
int32_t DataOut4(void* job, uint32_t band, const void* buffer, uint32_t size, uint32_t planeId, uint32_t compressed) {
  EXPECT_EQ(job, reinterpret_cast<void*>(0x1234));
  const auto* b = static_cast<const uint8_t*>(buffer);
  g_rec->calls.push_back({band, planeId, compressed, std::vector<uint8_t>(b, b + size)});
  const size_t i = g_rec->calls.size() - 1;
  return i < g_rec->answers.size() ? g_rec->answers[i] : 0;
}

// The 18 bytes kept are the nine 16-bit entries of pageBand that Make() fills.
void AbortPage(void*, const void* record) {
  ++g_rec->aborts;
  const auto* r = static_cast<const uint8_t*>(record);
  g_rec->abortRecord.assign(r, r + 18);
}

// Copies the four structures by value, because the caller need not keep them after the call. The
// image's pixel pointer is copied as a pointer only, which lets the test check that the band
// itself was handed over.
int32_t Ordinal12(void*, const int32_t* box, const void* image, intptr_t zero, const void* rows, const void* info) {
  EXPECT_EQ(zero, 0);
  std::memcpy(g_rec->box, box, sizeof g_rec->box);
  std::memcpy(&g_rec->image, image, sizeof g_rec->image);
  std::memcpy(g_rec->rows, rows, sizeof g_rec->rows);
  std::memcpy(&g_rec->info, info, sizeof g_rec->info);
  return g_rec->answer12;
}

// A zvoutf context of width `w` (row bytes) with its planes and buffers.
class BandOutput : public ::testing::Test {
 protected:
  // Lays out five planes back to back and one work buffer: 128 bytes of row lengths, a plane, then
  // two rows for work2. At w = 64 a plane is 4,096 bytes, the buffer 4,352, and work2 starts at
  // 4,224. Calling it again may move the planes, so pointers taken earlier are stale; it leaves
  // the recorder's contents alone.
  void Make(uint32_t w, bool colour, bool blackFirst = false) {
    ctx_.rowBytes = w;
    ctx_.planeSize = w * kBandHeight;
    ctx_.bandHeight = kBandHeight;
    planes_.assign(5 * size_t(ctx_.planeSize), 0);
    work_.assign(128 + ctx_.planeSize + 2 * w, 0);
    ctx_.work = work_.data();
    ctx_.work2 = work_.data() + 128 + ctx_.planeSize;
    for (unsigned i = 0; i < 5; ++i) ctx_.plane[i] = planes_.data() + size_t(i) * ctx_.planeSize;
    // Plane ids in sending order: 1, 2, 3, 4, or 4, 3, 2, 1 with black first. An id is also the
    // index of its plane, so descriptor and data stay paired in both orders.
    const uint16_t order[4] = {uint16_t(blackFirst ? 4 : 1), uint16_t(blackFirst ? 3 : 2),
                               uint16_t(blackFirst ? 2 : 3), uint16_t(blackFirst ? 1 : 4)};
    for (unsigned i = 0; i < 4; ++i) ctx_.descriptors[i] = {order[i], ctx_.plane[order[i]]};
    ctx_.descriptors[4] = {1000, ctx_.plane[0]};
    ctx_.compression = 4;
    // The low four bits of the page flags hold the depth, here 8.
    ctx_.pageSeq.pageFlags = colour ? (kPageColour | 8) : 8;
    // Gives 0x0101, 0x0202 up to 0x0909: each entry differs from the others, so a shifted or short
    // abort record shows up in the comparison.
    for (int i = 0; i < 9; ++i) ctx_.pageSeq.pageBand[i] = uint16_t(0x0101 * (i + 1));
    // A marker and not a real object; DataOut4 compares it but does not follow it.
    ctx_.outputJob = reinterpret_cast<void*>(0x1234);
    ctx_.om2002 = reinterpret_cast<void*>(&DataOut4);
    ctx_.om2110 = reinterpret_cast<void*>(&AbortPage);
    ctx_.om12 = reinterpret_cast<void*>(&Ordinal12);
    g_rec = &rec_;
  }
  // The preview goes while the context still exists. The converter is set for the whole process,
  // so a test that replaced it must not leave its own behind for the next one.
  void TearDown() override {
    ResetPreview(&ctx_);
    SetColourBandConverter(&ConvertColourBand);
    g_rec = nullptr;
  }
  // The plane of a DataOut4 buffer as the printer gets it.
  std::vector<uint8_t> Plane(const Call& c, uint32_t depth = 8) {
    const uint32_t w = ctx_.rowBytes;
    // A compressed plane is decoded with the row lengths from the first 128 bytes, and its values
    // are widened from `depth` bits to whole bytes. A raw plane is returned just as it follows the
    // header.
    if (c.compressed) {
      zvtest::DecodedPlane d = zvtest::DecodePlane(c.buffer.data(), c.buffer.data() + 128, c.buffer.size() - 128, w,
                                                   kBandHeight, ctx_.planeSize);
      EXPECT_EQ(d.error, "");
      for (auto& v : d.values) v = zv::out::WidenDepth(v, depth);
      return d.values;
    }
    return {c.buffer.begin() + 128, c.buffer.end()};
  }
  DsplContext ctx_;
  std::vector<uint8_t> planes_, work_;
  Recorder rec_;
};

// Mostly zero, so that it compresses well: rows 10 to 49 hold pairs of 255 every 13 pixels. At w =
// 64 the pairs start at 8, 21, 34 and 47. The width must be more than 8, since w - 8 is unsigned
// and would wrap.
std::vector<uint8_t> TextBand(uint32_t w) {
  std::vector<uint8_t> b(w * kBandHeight, 0);
  for (uint32_t r = 10; r < 50; ++r)
    for (uint32_t x = 8; x < w - 8; x += 13) b[r * w + x] = b[r * w + x + 1] = 255;
  return b;
}

TEST_F(BandOutput, KindsOutsideTheFiveSendNothing) {
  Make(64, false);
  const std::vector<uint8_t> band = TextBand(64);
  // An ignored kind still returns 1, so the job goes on. 0x501 shows that the kind is matched
  // whole and not by its high byte.
  for (uint16_t kind : {0x1000, 0x400, 0x0, 0x501})
    EXPECT_EQ(FBandOut(&ctx_, kind, 0, band.data(), uint32_t(band.size())), 1);
  EXPECT_TRUE(rec_.calls.empty());
  // A null context returns 0, a different result from kBandFail.
  EXPECT_EQ(FBandOut(nullptr, 0x500, 0, band.data(), uint32_t(band.size())), 0);
}

TEST_F(BandOutput, GreyBandIsOneCompressedBlackPlane) {
  Make(64, false);
  const std::vector<uint8_t> band = TextBand(64);
  for (uint16_t kind : {0x500, 0x600, 0x700, 0x800, 0x900}) {
    rec_.calls.clear();
    ASSERT_EQ(FBandOut(&ctx_, kind, 7, band.data(), uint32_t(band.size())), 1);
    ASSERT_EQ(rec_.calls.size(), 1u);
    const Call& c = rec_.calls[0];
    EXPECT_EQ(c.band, 7u);
    EXPECT_EQ(c.planeId, 4u);
    EXPECT_EQ(c.compressed, 1u);
    // The limit includes the 128 bytes of row lengths: fewer than 1,024 bytes for a band of 4,096.
    EXPECT_LT(c.buffer.size(), band.size() / 4);
    EXPECT_EQ(Plane(c), band);
  }
  // A reverse side: the plane arrives turned by 180 degrees.
  rec_.calls.clear();
  ctx_.pageSeq.reverseSide = 1;
  ASSERT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), 1);
  // Reversing the bytes of a row-by-row plane reverses both the rows and the pixels within them,
  // which is a turn by 180 degrees.
  EXPECT_EQ(Plane(rec_.calls[0]), std::vector<uint8_t>(band.rbegin(), band.rend()));
}

TEST_F(BandOutput, GreyBandThatCannotBeCompressedGoesRaw) {
  Make(64, false);
  // The fixed seed gives the same noise on every run.
  std::mt19937 rng(3);
  std::vector<uint8_t> band(64 * kBandHeight);
  for (auto& v : band) v = uint8_t(rng());
  // Random bytes at depth 8 (the coder's stream would be longer than the rows).
  for (uint32_t depth : {8u}) {
    rec_.calls.clear();
    ctx_.pageSeq.pageFlags = depth;
    ASSERT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), 1);
    ASSERT_EQ(rec_.calls.size(), 1u);
    const Call& c = rec_.calls[0];
    EXPECT_EQ(c.compressed, 0u);
    ASSERT_EQ(c.buffer.size(), ctx_.planeSize + 128);
    // Row lengths are stored high byte first, so a raw row of 64 bytes reads 0x00 0x40.
    for (unsigned r = 0; r < kBandHeight; ++r) EXPECT_EQ(c.buffer[2 * r] << 8 | c.buffer[2 * r + 1], 64);
    std::vector<uint8_t> expect(band);
    for (auto& v : expect) v = zv::out::WidenDepth(uint8_t(v >> (8 - depth)), depth);
    EXPECT_EQ(Plane(c), expect);
  }
}

TEST_F(BandOutput, ShortGreyBandIsCompletedNotOverRead) {
  Make(64, false);
  std::vector<uint8_t> band = TextBand(64);
  // These ten rows lie above the first text row and are all 0, so the expected plane changes from
  // 0 to 255 exactly where the input ends.
  band.resize(64 * 10);  // ten rows only
  ASSERT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), 1);
  // The missing rows are white paper: a grey plane holds grey levels, and 0
  // would print them black.
  std::vector<uint8_t> expect(band);
  expect.resize(ctx_.planeSize, 255);
  EXPECT_EQ(Plane(rec_.calls.at(0)), expect);
}

TEST_F(BandOutput, OutputModuleFailures) {
  Make(64, false);
  const std::vector<uint8_t> band = TextBand(64);
  // -1000: the page is aborted once, the engine told to stop.
  rec_.answers = {-1000};
  EXPECT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), kBandFail);
  EXPECT_EQ(rec_.aborts, 1);
  const auto* pageBand = reinterpret_cast<const uint8_t*>(ctx_.pageSeq.pageBand);
  EXPECT_EQ(rec_.abortRecord, std::vector<uint8_t>(pageBand, pageBand + 18));
  EXPECT_EQ(ctx_.pageSeq.pageFlags & 0xF, 0xDu);  // 8 | 5: the following planes go at depth 5
  // Any other negative result fails the page too (never counted as printed).
  Make(64, false);
  // Assigned in place, so g_rec still points at the recorder while the scripted answers and the
  // abort count start over.
  rec_ = Recorder{};
  rec_.answers = {-5};
  EXPECT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), kBandFail);
  EXPECT_EQ(rec_.aborts, 0);
  rec_.answers = {-5, 0};
  // Restarts the answers: band 1 gets -5 and fails, band 2 gets 0 and succeeds. A failed band
  // therefore does not make the next one fail.
  rec_.calls.clear();
  EXPECT_EQ(FBandOut(&ctx_, 0x500, 1, band.data(), uint32_t(band.size())), kBandFail);
  EXPECT_EQ(FBandOut(&ctx_, 0x500, 2, band.data(), uint32_t(band.size())), 1);
}

// A converter that fills the planes with chosen content.
int32_t g_ink[4];
// Needs four bytes for each plane byte and does not check the length. Each ink plane is the
// pixel's first byte times its number, so 40 gives 40, 80, 120 and 160, and planes sent in the
// wrong order would not match.
bool FakeConvert(DsplContext* ctx, uint16_t, const uint8_t* pixels, uint32_t, int32_t ink[4]) {
  for (uint32_t i = 0; i < ctx->planeSize; ++i) {
    ctx->plane[0][i] = pixels[4 * i + 3];  // the attribute byte
    for (unsigned k = 1; k < 5; ++k) ctx->plane[k][i] = uint8_t(pixels[4 * i] * k);
  }
  // An ink value of -1 reports that plane as empty; the tests use 0 for a plane with content.
  std::copy(g_ink, g_ink + 4, ink);
  return true;
}

TEST_F(BandOutput, ColourBandPlanesInDescriptorOrder) {
  Make(32, true);
  std::vector<uint8_t> band(4 * ctx_.planeSize, 0);
  // The left half of each row has ink and the right half none, while the attribute byte alternates
  // between 0 and 1 from row to row.
  for (uint32_t i = 0; i < ctx_.planeSize; ++i) {
    band[4 * i] = (i % 32) < 16 ? 40 : 0;
    band[4 * i + 3] = (i / 32) % 2;
  }
  // Without a colour conversion a colour band fails its page, sending nothing.
  SetColourBandConverter(nullptr);
  EXPECT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), kBandFail);
  EXPECT_TRUE(rec_.calls.empty());
  SetColourBandConverter(&FakeConvert);
  struct Case {
    bool blackFirst;
    int32_t ink[4];
    uint32_t ids[4];
  };
  // The first case sends planes 1 and 4 with data and 2 and 3 empty; the second turns the order
  // round and leaves the four inks empty.
  const Case cases[] = {{false, {0, -1, -1, 0}, {1, 2, 3, 4}}, {true, {-1, -1, -1, -1}, {4, 3, 2, 1}}};
  for (const Case& c : cases) {
    Make(32, true, c.blackFirst);
    rec_.calls.clear();
    std::copy(c.ink, c.ink + 4, g_ink);
    ASSERT_EQ(FBandOut(&ctx_, 0x500, 3, band.data(), uint32_t(band.size())), 1);
    // Five calls even when inks are empty: the attribute plane goes first, and an empty ink still
    // gets its own call with size 0.
    ASSERT_EQ(rec_.calls.size(), 5u);
    EXPECT_EQ(rec_.calls[0].planeId, 0u);
    EXPECT_EQ(Plane(rec_.calls[0]), std::vector<uint8_t>(ctx_.plane[0], ctx_.plane[0] + ctx_.planeSize));
    for (unsigned i = 0; i < 4; ++i) {
      const Call& call = rec_.calls[1 + i];
      EXPECT_EQ(call.planeId, c.ids[i]);
      if (c.ink[i] == -1) {
        EXPECT_TRUE(call.buffer.empty());
        EXPECT_EQ(call.compressed, 0u);
      } else {
        const uint8_t* plane = ctx_.plane[c.ids[i]];
        EXPECT_EQ(Plane(call), std::vector<uint8_t>(plane, plane + ctx_.planeSize));
      }
    }
  }
  // -1000 at the attribute plane: nothing more sent, one abort.
  rec_ = Recorder{};
  rec_.answers = {-1000};
  // Marks the four inks as having content, so a missing call below comes from the failure and not
  // from an empty plane.
  std::fill(g_ink, g_ink + 4, 0);
  EXPECT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), kBandFail);
  EXPECT_EQ(rec_.calls.size(), 1u);
  EXPECT_EQ(rec_.aborts, 1);
  // -5 at the second ink plane: the third and fourth are not sent.
  rec_ = Recorder{};
  // Index 0 is the attribute plane and index 1 the first ink, so -5 answers the second ink and
  // three calls are recorded.
  rec_.answers = {0, 0, -5};
  EXPECT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), kBandFail);
  EXPECT_EQ(rec_.calls.size(), 3u);
  EXPECT_EQ(rec_.aborts, 0);
}

TEST_F(BandOutput, AttributePlaneThatCannotBeCompressedIsPacked) {
  Make(32, true);
  SetColourBandConverter(&FakeConvert);
  // With the inks empty, the attribute plane is the one call that carries data.
  std::fill(g_ink, g_ink + 4, -1);
  std::mt19937 rng(9);
  std::vector<uint8_t> band(4 * ctx_.planeSize);
  for (auto& v : band) v = uint8_t(rng());
  ASSERT_EQ(FBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size())), 1);
  const Call& x = rec_.calls.at(0);
  EXPECT_EQ(x.compressed, 0u);
  // 32 pixels give 4 bytes a row, padded to 8.
  ASSERT_EQ(x.buffer.size(), 128u + 8 * kBandHeight);
  for (unsigned r = 0; r < kBandHeight; ++r) {
    // The table gives the 4 bytes in use, although each row takes 8 in the buffer; a reader must
    // step by the padded size.
    EXPECT_EQ(x.buffer[2 * r] << 8 | x.buffer[2 * r + 1], 4);
    for (unsigned k = 0; k < 32; ++k) {
      // The first pixel is the highest bit: pixel 10 is bit 5 of byte 1. Only the lowest bit of
      // the random attribute byte counts.
      const int bit = (x.buffer[128 + 8 * r + k / 8] >> (7 - k % 8)) & 1;
      ASSERT_EQ(bit, band[4 * (r * 32 + k) + 3] & 1) << "row " << r << " pixel " << k;
    }
    for (unsigned k = 4; k < 8; ++k) EXPECT_EQ(x.buffer[128 + 8 * r + k], 0);
  }
}

TEST(AttributePacking, RefusalsAndTheReversedForm) {
  std::vector<uint8_t> plane(16 * 2), out(64), header(4);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(i % 3 == 0);
  EXPECT_EQ(PackAttributePlane(plane.data(), 12, 2, out.data(), 64, header.data(), 1), -1);  // not a multiple of 8
  // Two rows of 16 pixels need 2 bytes each, padded to 8, so 16 bytes in all; 15 is one too few.
  EXPECT_EQ(PackAttributePlane(plane.data(), 16, 2, out.data(), 15, header.data(), 1), -1);  // capacity
  EXPECT_EQ(PackAttributePlane(plane.data(), 16, 2, out.data(), 64, header.data(), 0), -1);  // flag
  EXPECT_EQ(PackAttributePlane(plane.data(), 0, 2, out.data(), 64, header.data(), 1), -1);
  ASSERT_EQ(PackAttributePlane(plane.data(), 16, 2, out.data(), 64, header.data(), 1), 16);
  // Pixels 0, 3, 6, ... set: 1001 0010 0100 1001, then row 2 from pixel 16.
  EXPECT_EQ(out[0], 0x92);
  EXPECT_EQ(out[1], 0x49);
  // Row 2 starts at byte 8 because of the padding. Its set pixels 18, 21, 24, 27 and 30 are
  // columns 2, 5, 8, 11 and 14: 0010 0100 1001 0010.
  EXPECT_EQ(out[8], 0x24);
  EXPECT_EQ(out[9], 0x92);
  std::vector<uint8_t> rev(64);
  ASSERT_EQ(PackAttributePlaneReversed(plane.data(), 16, 2, rev.data(), 64, header.data(), 1), 16);
  std::vector<uint8_t> turned(plane.rbegin(), plane.rend()), fwd(64);
  PackAttributePlane(turned.data(), 16, 2, fwd.data(), 64, header.data(), 1);
  // Compares all 64 bytes, so the two forms must also agree past the 16 they report.
  EXPECT_EQ(rev, fwd);
}

TEST_F(BandOutput, PreviewLeavesBandsNotSentWhite) {
  Make(16, false);
  // 246 rows do not fill four bands, yet the image is expected to hold four whole ones, 256 rows.
  ctx_.engineH = 4 * kBandHeight - 10;
  const uint32_t stride = 16;
  std::vector<uint8_t> band(stride * kBandHeight);
  for (uint16_t b : {0, 1, 3}) {
    std::fill(band.begin(), band.end(), uint8_t(10 + b));
    ASSERT_EQ(PreviewBandOut(&ctx_, 0x500, b, band.data(), uint32_t(band.size())), 1);
  }
  uint64_t size = 0;
  uint8_t* image = static_cast<uint8_t*>(ctx_.pageSeq.previewImage);
  size = ctx_.band.previewSize;
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(size, 4u * kBandHeight * stride);
  const size_t bandBytes = size_t(stride) * kBandHeight;
  for (size_t i = 0; i < size; ++i) {
    const size_t b = i / bandBytes;
    ASSERT_EQ(image[i], b == 2 ? 0xFF : 10 + b) << "byte " << i;
  }
  ResetPreview(&ctx_);
  // Colour: bytes 0 and 2 exchanged; a band past the image is dropped.
  ctx_.pageSeq.pageFlags = kPageColour | 8;
  const uint8_t px[4] = {1, 2, 3, 4};
  // Four pixels of 4 bytes make the same 16-byte row as the grey bands above.
  std::vector<uint8_t> colour(4 * 4 * kBandHeight);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = px[i % 4];
  ASSERT_EQ(PreviewBandOut(&ctx_, 0x500, 0, colour.data(), uint32_t(colour.size())), 1);
  // Band 9 lies beyond the four-band page, but dropping it still counts as success.
  ASSERT_EQ(PreviewBandOut(&ctx_, 0x500, 9, colour.data(), uint32_t(colour.size())), 1);
  image = static_cast<uint8_t*>(ctx_.pageSeq.previewImage);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image[0], 3);
  EXPECT_EQ(image[1], 2);
  EXPECT_EQ(image[2], 1);
  EXPECT_EQ(image[3], 4);
  ResetPreview(&ctx_);
  // A page image too large to allocate fails the page.
  ctx_.engineH = 0x7FFFFFFF;
  // This band has 16,384 bytes a row; about 2^31 such rows would need some 32 TiB.
  std::vector<uint8_t> wide(size_t(1) << 20, 0);
  EXPECT_EQ(PreviewBandOut(&ctx_, 0x500, 0, wide.data(), uint32_t(wide.size())), kBandFail);
}

TEST_F(BandOutput, ZvoutmForwardsTheBandWithItsGeometry) {
  Make(64, false);
  ctx_.page.width = 100;
  ctx_.border = 20;
  // A row is the page width plus the border on both sides, 100 + 2 * 20 = 140 pixels, or 560 bytes
  // at four bytes a pixel.
  std::vector<uint8_t> band(4 * 140 * kBandHeight, 7);
  const int32_t box[4] = {10, 0, 99, 63};
  ASSERT_EQ(MBandOut(&ctx_, 0x500, 2, band.data(), uint32_t(band.size()), box), 1);
  // The box comes in with its last column and row included and goes out with them excluded, so 99
  // and 63 become 100 and 64.
  EXPECT_EQ(std::vector<int32_t>(rec_.box, rec_.box + 4), (std::vector<int32_t>{10, 0, 100, 64}));
  EXPECT_EQ(rec_.image.rowBytes, 560u);
  EXPECT_EQ(rec_.image.pixels, band.data());
  // The band's place on the page as left, top, right, bottom: band 2 starts at row 2 * 64 = 128
  // and ends before 192.
  EXPECT_EQ(std::vector<uint32_t>(rec_.rows, rec_.rows + 4), (std::vector<uint32_t>{0, 128, 140, 192}));
  EXPECT_EQ(rec_.info.band, 2);
  EXPECT_EQ(rec_.info.kind, 0x500);
  EXPECT_EQ(rec_.info.length, band.size());
  EXPECT_EQ(rec_.info.margin, 20u);
  // No box: the whole band.
  ASSERT_EQ(MBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size()), nullptr), 1);
  EXPECT_EQ(std::vector<int32_t>(rec_.box, rec_.box + 4), (std::vector<int32_t>{0, 0, 140, 64}));
  // A negative result fails the page.
  rec_.answer12 = -3;
  EXPECT_EQ(MBandOut(&ctx_, 0x500, 0, band.data(), uint32_t(band.size()), box), kBandFail);
}

}  // namespace
