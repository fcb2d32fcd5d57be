// Image, brush-blit and glyph records on a fake engine that logs every call
// and keeps an image cache with the engine's limits (248 x 248, 500 slots).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "output/image/image_records.h"

namespace {

using namespace zvout;

// Runs image, brush and glyph records against stub engine functions and compares the calls they
// make, with their arguments and order. The fixture puts the stubs into the context's function
// table by ordinal and points the record state at its own cache variables. Each stub appends a
// line to the shared log, and the cache stubs also track which slots are filled, so that a
// reference to an empty slot fails as a refused engine call. Log, slots and brush kind are globals
// because the stubs are plain functions; SetUp resets them before each test.
std::vector<std::string> g_log;
struct Cached {
  int w, h, bytes;
};
std::map<uint16_t, Cached> g_cache;
// Pixel bytes of the latest PutImage. SetUp does not clear them, so read them only after a record
// that is known to have sent an image.
std::vector<uint8_t> g_lastImage;

// Gives "Name(a,b)" with decimal numbers. The wide element type keeps unsigned 32-bit values
// positive, so the colour 0x112233 reads 1122867.
std::string S(const char* f, std::initializer_list<long long> v) {
  std::string s = f;
  s += "(";
  bool first = true;
  for (long long x : v) {
    s += (first ? "" : ",") + std::to_string(x);
    first = false;
  }
  return s + ")";
}

ImmdStatus RectPath(int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine*) {
  g_log.push_back(S("RectPath", {x, y, w, h}));
  return IMMD_OK;
}
ImmdStatus SetLogicalFunc(uint16_t rop, ImmdEngine*) {
  g_log.push_back(S("SetLogicalFunc", {rop}));
  return IMMD_OK;
}
ImmdStatus Fill(uint16_t f, ImmdEngine*) {
  g_log.push_back(S("Fill", {f}));
  return IMMD_OK;
}
ImmdStatus SetColor(const uint32_t* c, int16_t k, ImmdEngine*) {
  g_log.push_back(S("SetColor", {*c, k}));
  return IMMD_OK;
}
// Logs 1 or 0 for whether a screen record was passed, not its contents.
ImmdStatus SetScreen(const ImmdImageRecord* r, int16_t o, ImmdEngine*) {
  g_log.push_back(S("SetScreen", {r != nullptr, o}));
  return IMMD_OK;
}
// Reads two entries whatever the count says, so a table sent here must hold at least two.
ImmdStatus SetImageTable(uint16_t type, const uint32_t* t, int32_t, ImmdEngine*) {
  g_log.push_back(S("SetImageTable", {type, t[0], t[1]}));
  return IMMD_OK;
}
// Takes over the pixel buffer: it is copied for the test and then released with free, so the
// caller must have it from malloc and must not touch it afterwards.
ImmdStatus PutImage(ImmdImageRecord* img, int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine*) {
  g_log.push_back(S("PutImage", {img->format, img->width, img->height, img->rowBytes, x, y, w, h}));
  g_lastImage.assign(static_cast<uint8_t*>(img->data),
                     static_cast<uint8_t*>(img->data) + size_t(img->rowBytes) * img->height);
  std::free(img->data);
  return IMMD_OK;
}
// Unlike PutImage this leaves the data alone, so the bits can stay inside the glyph object.
ImmdStatus PutImageMask(ImmdImageRecord* m, int32_t x, int32_t y, uint16_t own, ImmdEngine*) {
  g_log.push_back(S("PutImageMask", {m->width, m->height, m->rowBytes, x, y, own}));
  return m->height > 0 ? IMMD_OK : IMMD_BAD_ARGUMENT;
}
// The call is logged before the limits are checked, so refused calls show up too. 248 x 248 in
// slot 499 still passes.
ImmdStatus SetImageCache(uint16_t, int16_t w, int16_t h, int32_t bytes, const uint8_t*, uint16_t slot, ImmdEngine*) {
  g_log.push_back(S("SetImageCache", {w, h, bytes, slot}));
  if (w > 248 || h > 248 || slot >= 500) return IMMD_BAD_ARGUMENT;
  g_cache[slot] = {w, h, bytes};
  return IMMD_OK;
}
// An empty slot is an error, which is how a reference to a released glyph comes to fail.
ImmdStatus PutImageCache(int32_t x, int32_t y, uint16_t slot, ImmdEngine*) {
  g_log.push_back(S("PutImageCache", {x, y, slot}));
  return g_cache.count(slot) ? IMMD_OK : IMMD_BAD_ARGUMENT;
}
// Emptying a slot that holds nothing succeeds; a slot number of 500 or more is the one error.
ImmdStatus ClearImageCache(uint16_t slot, ImmdEngine*) {
  g_log.push_back(S("ClearImageCache", {slot}));
  if (slot >= 500) return IMMD_BAD_ARGUMENT;
  g_cache.erase(slot);
  return IMMD_OK;
}

// What the brush callback reports. The tests use 1 for a hollow brush and 0 for one that paints.
int32_t g_brushKind = 0;
int32_t Brush(DsplContext*, bool opaque) {
  g_log.push_back(S("applyBrush", {opaque}));
  return g_brushKind;
}

class ImageRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_cache.clear();
    g_brushKind = 0;
    Use(Player::F);
  }
  // Selects a player and starts again with a fresh record state. Changes a test made to s_ are
  // lost here, so make them after this call.
  void Use(Player p) {
    ctx_.player = p;
    ctx_.ordinals = ImmdOrdinalList(p, &ctx_.ordinalCount);
    // A dummy address that is not null; the stubs ignore it, and nothing may read through it.
    ctx_.engine = reinterpret_cast<ImmdEngine*>(0x10);
    // The casts to void* drop the types, so the compiler cannot notice a stub whose signature
    // differs from the one it is called with.
    const std::map<uint32_t, void*> fns = {
        {1211, (void*)&RectPath},     {1308, (void*)&SetLogicalFunc}, {1601, (void*)&Fill},
        {1305, (void*)&SetColor},     {1306, (void*)&SetScreen},      {1702, (void*)&SetImageTable},
        {1700, (void*)&PutImage},     {1701, (void*)&PutImageMask},   {1801, (void*)&SetImageCache},
        {1802, (void*)&PutImageCache}, {1803, (void*)&ClearImageCache}};
    // Entry i of the function table belongs to entry i of the player's ordinal list. Ordinals
    // without a stub become null.
    for (unsigned i = 0; i < ctx_.ordinalCount; ++i) {
      auto it = fns.find(ctx_.ordinals[i]);
      ctx_.immd[i] = it == fns.end() ? nullptr : it->second;
    }
    // -1 stands for nothing sent yet. The colour cache has 64 bits, so -1 cannot equal a 32-bit
    // colour.
    fore_ = -1;
    rop_ = -1;
    screen_ = 0;
    opaque_ = 1;
    // Starts above zero so that a test can see a record bring it to zero.
    brackets_ = 3;
    s_ = RecordState{};
    s_.cachedFore = &fore_;
    s_.cachedRop = &rop_;
    s_.cachedScreenKind = &screen_;
    s_.cachedScreenOpaque = &opaque_;
    s_.openBrackets = &brackets_;
    s_.applyBrush = &Brush;
    s_.minLineWidth = 5;
  }
  // Builds the 20-byte record head: the ROP in byte 2, the background in byte 3, then x0, y0, x1,
  // y1 as little-endian 32-bit values from byte 4. The far edges are exclusive: x from 10 to 30 is
  // 20 wide.
  static std::vector<uint8_t> Head(uint8_t rop, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t back = 0) {
    std::vector<uint8_t> h(20, 0);
    h[2] = rop;
    h[3] = back;
    const int32_t v[4] = {x0, y0, x1, y1};
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 4; ++b) h[4 + 4 * i + b] = uint8_t(uint32_t(v[i]) >> (8 * b));
    return h;
  }
  DsplContext ctx_;
  RecordState s_;
  int64_t fore_;
  int32_t rop_, screen_, opaque_;
  uint32_t brackets_;
};

// Without a bitmap the record is a brush blit. ROPs 0x00 and 0xFF give black and white whatever
// the brush is, so a hollow brush does not stop them; 0xF0 copies the brush and has nothing to
// copy.
TEST_F(ImageRecords, BrushBlits) {
  struct Case {
    const char* name;
    Player player;
    int32_t brush;
    uint8_t rop;
    std::vector<int32_t> box;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"rop 0x00 draws with a hollow brush", Player::F, 1, 0x00, {10, 20, 30, 25},
       {"applyBrush(1)", "RectPath(10,20,20,5)", "SetLogicalFunc(0)", "Fill(0)"}},
      {"rop 0xFF draws with a hollow brush", Player::F, 1, 0xFF, {10, 20, 30, 25},
       {"applyBrush(1)", "RectPath(10,20,20,5)", "SetLogicalFunc(255)", "Fill(0)"}},
      {"rop 0xF0 with a hollow brush draws nothing", Player::F, 1, 0xF0, {10, 20, 30, 25}, {"applyBrush(1)"}},
      {"x1 = x0 draws nothing", Player::F, 0, 0xF0, {10, 20, 10, 25}, {"applyBrush(1)"}},
      {"zvoutw raises 0xF0 to the line width", Player::W, 0, 0xF0, {10, 20, 12, 21},
       {"applyBrush(1)", "RectPath(10,20,5,5)", "SetLogicalFunc(240)", "Fill(0)"}},
      {"zvoutf keeps the size", Player::F, 0, 0xF0, {10, 20, 12, 21},
       {"applyBrush(1)", "RectPath(10,20,2,1)", "SetLogicalFunc(240)", "Fill(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the ROP of the case before; otherwise a repeated 0xF0 would not be logged again.
    Use(c.player);
    g_log.clear();
    g_brushKind = c.brush;
    const auto head = Head(c.rop, c.box[0], c.box[1], c.box[2], c.box[3]);
    // The result is 1 even for the cases that draw nothing.
    EXPECT_EQ(ImageRecord(&ctx_, s_, head.data(), nullptr, 0, nullptr), 1);
    EXPECT_EQ(g_log, c.log);
  }
  EXPECT_EQ(brackets_, 0u);
  // The cached ROP is not sent again; a transparent background (0xAA) asks
  // for a transparent brush.
  g_log.clear();
  // Relies on the last case of the table having left 0xF0 in the ROP cache; a new last case with
  // another ROP would change the log expected below.
  const auto head = Head(0xF0, 0, 0, 4, 4, 0xAA);
  EXPECT_EQ(ImageRecord(&ctx_, s_, head.data(), nullptr, 0, nullptr), 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"applyBrush(0)", "RectPath(0,0,4,4)", "Fill(0)"}));
}

// Lays out a 24-byte head, the palette and the data. Format and compression are written as one
// byte each, enough for the small values used here. With dataBytes left at 0 the head states no
// data size.
std::vector<uint8_t> Bitmap(uint16_t format, int16_t compression, int32_t w, int32_t h, uint32_t rowBytes,
                            const std::vector<uint8_t>& palette, const std::vector<uint8_t>& data,
                            uint32_t dataBytes = 0) {
  std::vector<uint8_t> b(24);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = uint8_t(format);
  b[2] = uint8_t(compression);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  put32(12, rowBytes);
  put32(16, uint32_t(palette.size()));
  put32(20, dataBytes);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(ImageRecords, Images) {
  const std::vector<uint8_t> pal = {1, 2, 3, 0, 4, 5, 6, 0};
  {
    // One bit from x0 = 3: the first pixel is bit 4 (mask 0x10) of byte 0.
    const auto bm = Bitmap(0, 0, 16, 1, 4, pal, {0x10, 0, 0, 0});
    // Left, top, right, bottom with exclusive far edges: 11 - 3 = 8 pixels, which fit in one byte
    // of output.
    const int32_t rect[4] = {3, 0, 11, 1};
    const auto head = Head(0xCC, 100, 200, 108, 201);
    ASSERT_EQ(ImageRecord(&ctx_, s_, head.data(), bm.data(), bm.size(), rect), 1);
    // The palette entries are packed with their first byte highest: 1, 2, 3 becomes 0x010203 =
    // 66051 and 4, 5, 6 becomes 263430.
    EXPECT_EQ(g_log, (std::vector<std::string>{"applyBrush(1)", "SetImageTable(2,66051,263430)",
                                               "SetLogicalFunc(204)", "PutImage(1,8,1,1,100,200,8,1)"}));
    EXPECT_EQ(g_lastImage, std::vector<uint8_t>{0x80});
  }
  {
    // Format 5 on a colour page: bytes 0 and 2 exchanged; on a grey page the
    // first byte; zvoutw refuses it.
    const auto bm = Bitmap(5, 0, 1, 1, 4, {}, {7, 8, 9, 0});
    const int32_t rect[4] = {0, 0, 1, 1};
    const auto head = Head(0xCC, 0, 0, 1, 1);
    ASSERT_EQ(ImageRecord(&ctx_, s_, head.data(), bm.data(), bm.size(), rect), 1);
    EXPECT_EQ(g_lastImage, (std::vector<uint8_t>{9, 8, 7, 0}));
    s_.colourPage = false;
    ASSERT_EQ(ImageRecord(&ctx_, s_, head.data(), bm.data(), bm.size(), rect), 1);
    EXPECT_EQ(g_lastImage, std::vector<uint8_t>{7});
    // Also brings back the default page kind after the grey page above.
    Use(Player::W);
    g_log.clear();
    EXPECT_EQ(ImageRecord(&ctx_, s_, head.data(), bm.data(), bm.size(), rect), 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"applyBrush(1)"});
  }
  // Bad bitmaps: nothing reaches the engine.
  Use(Player::F);
  // A length of 0 in bytes means not known, so the check must rest on the head alone. 28 is the
  // 24-byte head and 4 bytes of data, where two rows of 4 need 8.
  struct Bad {
    const char* name;
    std::vector<uint8_t> bitmap;
    size_t bytes;
  };
  const Bad bad[] = {
      {"negative width", Bitmap(3, 0, -4, 1, 4, {}, {1, 2, 3, 4}), 0},
      {"negative height", Bitmap(3, 0, 4, -1, 4, {}, {1, 2, 3, 4}), 0},
      {"short row bytes", Bitmap(3, 0, 4, 1, 2, {}, {1, 2, 3, 4}), 0},
      {"rows past the data", Bitmap(3, 0, 4, 2, 4, {}, {1, 2, 3, 4}), 28},
      {"RLE without a size and no length known", Bitmap(2, 1, 4, 1, 4, {}, {4, 1, 0, 1}), 0},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    g_log.clear();
    const int32_t rect[4] = {0, 0, 4, 1};
    const auto head = Head(0xCC, 0, 0, 4, 1);
    EXPECT_EQ(ImageRecord(&ctx_, s_, head.data(), b.bitmap.data(), b.bytes, rect), 0);
    // The brush may still be asked for. The search text also matches PutImageMask and
    // PutImageCache.
    for (const auto& line : g_log) EXPECT_EQ(line.find("PutImage"), std::string::npos);
  }
  // A rectangle past the bitmap is clipped to it (grey on this colour page:
  // four-byte pixels, which the engine takes in either space).
  g_log.clear();
  const auto bm = Bitmap(3, 0, 4, 1, 4, {}, {1, 2, 3, 4});
  const int32_t far[4] = {2, 0, 4000, 9000};
  const auto head = Head(0xCC, 0, 0, 2, 1);
  ASSERT_EQ(ImageRecord(&ctx_, s_, head.data(), bm.data(), bm.size(), far), 1);
  // Columns 2 and 3 are left of the four, and each grey value is repeated three times and followed
  // by 0.
  EXPECT_EQ(g_lastImage, (std::vector<uint8_t>{3, 3, 3, 0, 4, 4, 4, 0}));
  // A four-bit RLE bitmap whose first encoded line lands on the bottom row.
  const auto rle = Bitmap(1, 2, 4, 2, 4, std::vector<uint8_t>(64, 0), {4, 0x12, 0, 1}, 4);
  const int32_t all[4] = {0, 0, 4, 2};
  // Length 0 is accepted for this run-length bitmap because its head states 4 data bytes.
  ASSERT_EQ(ImageRecord(&ctx_, s_, head.data(), rle.data(), 0, all), 1);
  // The output rows are packed to 2 bytes for 4 pixels, although the source rows take 4.
  EXPECT_EQ(g_lastImage, (std::vector<uint8_t>{0, 0, 0x12, 0x12}));
}

// The narrow form: four 16-bit fields (word, byte count, width, height), then the bits filled with
// 0xAA.
std::vector<uint8_t> Glyph16(uint16_t word, uint16_t bytes, int16_t w, int16_t h) {
  std::vector<uint8_t> g = {uint8_t(word), uint8_t(word >> 8), uint8_t(bytes), uint8_t(bytes >> 8),
                            uint8_t(w),    uint8_t(w >> 8),    uint8_t(h),     uint8_t(h >> 8)};
  g.resize(8 + bytes, 0xAA);
  return g;
}

// The wide form: the word in bytes 0 and 1, two zero bytes, then byte count, width and height with
// 32 bits each, and the bits from byte 16.
std::vector<uint8_t> Glyph32(uint16_t word, uint32_t bytes, int32_t w, int32_t h) {
  std::vector<uint8_t> g(16, 0);
  g[0] = uint8_t(word);
  g[1] = uint8_t(word >> 8);
  for (int b = 0; b < 4; ++b) {
    g[4 + b] = uint8_t(bytes >> (8 * b));
    g[8 + b] = uint8_t(uint32_t(w) >> (8 * b));
    g[12 + b] = uint8_t(uint32_t(h) >> (8 * b));
  }
  g.resize(16 + bytes, 0x55);
  return g;
}

// The low part of a glyph's word is an id, and the slot is the id less 1: 0x0003 uses slot 2. Bit
// 0x8000 marks a reference to a stored glyph, which brings no bits of its own.
TEST_F(ImageRecords, GlyphsAndTheCache) {
  s_.textColor = 0x112233;
  screen_ = 2;  // a hatch screen is in the engine
  struct Step {
    const char* name;
    std::vector<uint8_t> object;
    bool wide;
    int32_t result;
    std::vector<std::string> log;
  };
  // The steps depend on their order. The second needs slot 2 from the first, and logs no colour or
  // screen because the first has already sent them. 300 pixels exceed the 248 of the cache and
  // take 38 bytes a row.
  const Step steps[] = {
      {"0x0003 stores in slot 2 and draws", Glyph16(0x0003, 16, 10, 8), false, 1,
       {"SetScreen(0,1)", "SetColor(1122867,0)", "SetImageCache(10,8,16,2)", "PutImageCache(5,6,2)"}},
      {"0x8003 draws slot 2 without bits", Glyph16(0x8003, 0, 10, 8), false, 1, {"PutImageCache(5,6,2)"}},
      {"300 pixels wide: full sizes, drawn uncached", Glyph32(0x0004, 38 * 2, 300, 2), true, 1,
       {"PutImageMask(300,2,38,5,6,0)"}},
      {"uncached word 0", Glyph16(0, 4, 9, 2), false, 1, {"PutImageMask(9,2,2,5,6,0)"}},
  };
  // Use is not called in this loop, since it would reset the cached colour and screen between the
  // steps.
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    g_log.clear();
    GlyphObject g;
    ASSERT_TRUE(ReadGlyphObject(st.object.data(), st.object.size(), st.wide, &g));
    EXPECT_EQ(GlyphRecord(&ctx_, s_, 5, 6, g), st.result);
    EXPECT_EQ(g_log, st.log);
  }
  // Release id 3 empties slot 2; a later reference fails; id 0 fails.
  g_log.clear();
  EXPECT_EQ(ReleaseGlyph(&ctx_, 3), 1);
  EXPECT_EQ(g_cache.count(2), 0u);
  GlyphObject ref;
  const auto refObject = Glyph16(0x8003, 0, 10, 8);
  ASSERT_TRUE(ReadGlyphObject(refObject.data(), refObject.size(), false, &ref));
  // The engine's refusal of the empty slot comes back as result 0.
  EXPECT_EQ(GlyphRecord(&ctx_, s_, 1, 1, ref), 0);
  EXPECT_EQ(ReleaseGlyph(&ctx_, 0), 0);
  // 0 less 1 wraps to 65535 in 16 bits, and the engine refuses that slot.
  EXPECT_EQ(g_log.back(), "ClearImageCache(65535)");
}

// Later pages may refer to a glyph that came with a skipped page, so storing must go on while
// drawing stops. Colour and screen matter to drawing alone and are not sent.
TEST_F(ImageRecords, GlyphStoredOnAPageNotDrawnIsDrawnLater) {
  s_.pageNotDrawn = true;
  const auto store = Glyph16(0x0007, 8, 8, 8);
  GlyphObject g;
  ASSERT_TRUE(ReadGlyphObject(store.data(), store.size(), false, &g));
  EXPECT_EQ(GlyphRecord(&ctx_, s_, 0, 0, g), 1);
  EXPECT_EQ(g_log, std::vector<std::string>{"SetImageCache(8,8,8,6)"});  // stored, not drawn
  s_.pageNotDrawn = false;
  g_log.clear();
  const auto ref = Glyph16(0x8007, 0, 8, 8);
  ASSERT_TRUE(ReadGlyphObject(ref.data(), ref.size(), false, &g));
  EXPECT_EQ(GlyphRecord(&ctx_, s_, 40, 50, g), 1);
  // Looks at the last call alone, since the first drawn glyph may have to send its colour before
  // it.
  EXPECT_EQ(g_log.back(), "PutImageCache(40,50,6)");
}

// Shortens the object but leaves the byte count in its head as it was, so the head promises more
// than is there.
std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
  v.resize(n);
  return v;
}

TEST(GlyphObjects, SizesAreChecked) {
  struct Case {
    const char* name;
    std::vector<uint8_t> object;
    bool wide;
    bool ok;
  };
  // 4 bytes over 2 rows give 2 bytes a row, enough for 16 pixels but not for 17. The cut narrow
  // object has 12 bytes after its head instead of 40, the wide one 44 instead of 76.
  const Case cases[] = {
      {"rows hold the width", Glyph16(1, 4, 16, 2), false, true},
      {"rows shorter than the width", Glyph16(1, 4, 17, 2), false, false},
      {"height 0", Glyph16(1, 4, 8, 0), false, false},
      {"negative width", Glyph16(1, 4, -8, 2), false, false},
      {"bits past the object", Cut(Glyph16(1, 40, 8, 2), 20), false, false},
      {"a reference needs no bits", Glyph16(0x8001, 0, 8, 2), false, true},
      {"wide form", Glyph32(1, 76, 300, 2), true, true},
      {"wide byte count past the object", Cut(Glyph32(1, 76, 300, 2), 60), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphObject g;
    EXPECT_EQ(ReadGlyphObject(c.object.data(), c.object.size(), c.wide, &g), c.ok);
  }
}

}  // namespace
