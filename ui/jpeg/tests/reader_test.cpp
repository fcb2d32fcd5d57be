// The memory source and its seek rules, the byte reader's refill and seek, and
// the signature window of ImgOpen.
#include <gtest/gtest.h>

#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

using test::Bytes;

TEST(ImgReader, MemorySourceSeekRules) {
  uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ImageSource s;
  MakeMemorySource(&s, data, 10);
  EXPECT_EQ(s.state, kSourceFilled);
  const ImageSourceOps& o = MemorySourceOps();
  struct Case {
    int32_t from, offset, whence, result, pos;
  } cases[] = {
      {0, 9, 0, 0, 9},     // the last byte
      {0, 10, 0, -1, 9},   // the end: last byte, failure
      {5, -6, 0, -1, 0},   // negative absolute
      {0, -1, 1, -1, 0},   // relative -1 at 0 fails and leaves 0
      {3, 4, 1, 0, 7},     {3, 7, 1, -1, 9},  {3, -2, 1, 0, 1},
      {0, 3, 2, 0, 7},     // whence 2: end - offset
      {4, 10, 2, -1, 0},   // offset not below the end
      {4, 0, 2, 0, 10},    {4, 1, 3, -1, 4},  // unknown whence leaves the position
  };
  for (const auto& c : cases) {
    s.pos = c.from;
    EXPECT_EQ(o.seek(&s, c.offset, c.whence), c.result) << c.from << " " << c.offset << " " << c.whence;
    EXPECT_EQ(s.pos, c.pos) << c.from << " " << c.offset << " " << c.whence;
    EXPECT_EQ(s.state, kSourceDone);
  }
  // read: a request reaching the end is cut to whole items.
  uint8_t buf[8];
  s.pos = 6;
  EXPECT_EQ(o.read(&s, buf, 2, 4), 2);
  EXPECT_EQ(s.pos, 10);
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(o.getByte(&s), -1);
  s.pos = 9;
  EXPECT_EQ(o.getByte(&s), 9);
  EXPECT_EQ(o.tell(&s), 10);
}

TEST(ImgReader, ReaderSeekTellAndEnd) {
  Bytes data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  ImageSource s;
  MakeMemorySource(&s, data.data(), int32_t(data.size()));
  ByteReader r;
  r.Attach(&s);
  EXPECT_EQ(r.GetByte(), 0);
  EXPECT_EQ(r.Tell(), 1);
  r.Seek(999, false);  // the last byte
  EXPECT_EQ(r.GetByte(), uint8_t(999 * 7));
  try {
    r.Seek(1000, false);
    FAIL() << "seek to the end";
  } catch (const ImgFailure& f) {
    EXPECT_EQ(f.code, IMG_E_DATA_END);
  }
  try {
    r.Seek(-1, false);
    FAIL() << "seek before the start";
  } catch (const ImgFailure& f) {
    EXPECT_EQ(f.code, IMG_E_SEEK);
  }
  r.Seek(600, false);
  r.Seek(-100, true);
  EXPECT_EQ(r.Tell(), 500);
  EXPECT_EQ(r.GetByte(), uint8_t(500 * 7));
  r.Skip(10);
  EXPECT_EQ(r.Tell(), 511);
  EXPECT_EQ(r.U16(false), uint32_t(uint8_t(511 * 7)) | uint32_t(uint8_t(512 * 7)) << 8);
  EXPECT_EQ(r.U16(true), uint32_t(uint8_t(513 * 7)) << 8 | uint8_t(514 * 7));
  r.Seek(990, false);
  Bytes rest(10);
  r.Read(rest.data(), 10);
  EXPECT_THROW(r.GetByte(), ImgFailure);
}

// A source whose read gives `give` bytes whatever is asked.
int32_t g_give = 0;
int32_t FixedRead(ImageSource*, void* buf, int32_t, int32_t) {
  std::memset(buf, 0xAB, size_t(g_give > 0 ? g_give : 0));
  return g_give;
}
int32_t ZeroTell(ImageSource*) { return 0; }

TEST(ImgReader, RefillRules) {
  ImageSourceOps ops = MemorySourceOps();
  ops.read = FixedRead;
  ops.tell = ZeroTell;
  ImageSource s;
  uint8_t backing[600] = {};
  MakeMemorySource(&s, backing, 600);
  s.ops = &ops;
  ByteReader r;
  r.Attach(&s);
  g_give = 512;
  EXPECT_EQ(r.Refill(), 512);
  g_give = 513;  // more than asked
  r.Attach(&s);
  EXPECT_THROW(r.Refill(), ImgFailure);
  g_give = 0;  // nothing while no byte is kept
  r.Attach(&s);
  try {
    r.GetByte();
    FAIL();
  } catch (const ImgFailure& f) {
    EXPECT_EQ(f.code, IMG_E_DATA_END);
  }
  // Nothing while bytes are kept is not a failure; the ask shrinks to 528 - kept.
  g_give = 512;
  r.Attach(&s);
  r.Refill();
  for (int i = 0; i < 500; ++i) r.GetByte();
  g_give = 16;  // 12 kept: ask min(512, 516) = 512; 16 is fine
  EXPECT_EQ(r.Refill(), 16);
  EXPECT_EQ(r.Unread(), 28);
  g_give = 0;
  EXPECT_EQ(r.Refill(), 0);
}

TEST(ImgReader, Signatures) {
  struct Case {
    Bytes head;
    int32_t type;  // -1: refused
    int32_t code;  // when refused
  } cases[] = {
      {{0xFF, 0xD8, 0, 0, 0, 0}, kFmtJpeg, 0},
      {{0x00, 0xFF, 0xD8, 0, 0, 0}, kFmtJpeg, 0},
      {{0x00, 0x00, 0xFF, 0xD8, 0, 0}, kFmtJpeg, 0},
      {{0x00, 0x00, 0x00, 0xFF, 0xD8, 0}, -1, IMG_E_SIGNATURE},
      {{'B', 'M', 0, 0, 0, 0}, kFmtBmp, 0},
      {{'I', 'I', 0x2A, 0, 0, 0}, kFmtTiff, 0},
      {{'M', 'M', 0, 0x2A, 0, 0}, kFmtTiff, 0},
      {{'R', 'L', 'F', 0, 0, 0}, kFmtRlf, 0},
      {{'R', 'L', 'F', 1, 0, 0}, -1, IMG_E_SIGNATURE},
      {{'G', 'I', 'F', '8', '9', 'a'}, -1, IMG_E_SIGNATURE},
      {{'R', 'L'}, -1, IMG_E_DATA_END},
      {{0x00, 0xFF}, -1, IMG_E_DATA_END},
  };
  for (const auto& c : cases) {
    test::Session s(c.head);
    const int32_t code = s.Open();
    if (c.type < 0) {
      EXPECT_EQ(code, c.code);
      continue;
    }
    // Recognised: the format's reader takes over (and here fails on the short
    // data, or because the format is not read yet), but never with 4100.
    EXPECT_NE(code, IMG_E_SIGNATURE);
    EXPECT_EQ(s.dec.type, c.type);
  }
  ImageDecoder d(nullptr);
  EXPECT_EQ(ImgOpen(&d, nullptr, 1, 2, nullptr, nullptr), IMG_E_NO_SOURCE);
}

TEST(ImgReader, LifecycleRefusals) {
  test::Session s(test::Bmp24(test::Pattern(3, 2)));
  Bytes line(16);
  EXPECT_EQ(ImgReadLine(&s.dec, line.data()), IMG_E_NOT_SET_UP);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.dec.state, kStateRegistered);
  EXPECT_EQ(s.lib.open[0], &s.dec);
  EXPECT_EQ(ImgReadLine(&s.dec, line.data()), IMG_E_NOT_SET_UP);
  ASSERT_EQ(s.Setup(), 0);
  EXPECT_EQ(s.dec.state, kStateSetUp);
  EXPECT_EQ(ImgSeekLine(&s.dec, 2), IMG_E_LINE_RANGE);
  EXPECT_EQ(ImgSeekLine(&s.dec, -1), IMG_E_LINE_RANGE);
  EXPECT_EQ(ImgSeekLine(&s.dec, 1), 0);
  EXPECT_EQ(ImgReadLine(&s.dec, line.data()), 0);
  EXPECT_EQ(ImgFinish(&s.dec), 0);
  EXPECT_EQ(s.dec.state, kStateRegistered);
  EXPECT_EQ(ImgReadLine(&s.dec, line.data()), IMG_E_NOT_SET_UP);
  EXPECT_EQ(ImgClose(&s.dec), 0);
  EXPECT_EQ(s.dec.state, kStateOpen);
  EXPECT_EQ(s.lib.open[0], nullptr);
}

// A "ZVPIF" container around `image`: header, the table chain (first table,
// T1, T2, T3), the image list entry 4001 and the record in front of the image.
// With `indexed`, T1 carries entry 2002 pointing at a table whose 2108 is 1.
Bytes Container(const Bytes& image, bool indexed) {
  Bytes b = {'Z', 'V', 'P', 'I', 'F', 0};
  b.resize(b.size() + 10, 0);
  for (int i = 0; i < 3; ++i) test::Le16(b, 0);
  b.resize(b.size() + 32, 0);
  const uint32_t t0 = uint32_t(b.size()) + 20;
  test::Le32(b, t0);
  for (int i = 0; i < 4; ++i) test::Le32(b, 0);
  auto table = [&](std::vector<std::pair<uint32_t, uint32_t>> entries) {
    test::Le16(b, uint32_t(entries.size()));
    for (auto [tag, val] : entries) {
      test::Le16(b, tag);
      test::Le16(b, 4);
      test::Le32(b, 1);
      test::Le32(b, val);
    }
  };
  const uint32_t t1 = t0 + 14, t2 = t1 + 2 + 12 * (indexed ? 2 : 1), t3 = t2 + 14, x = t3 + 2 + 24, y = x + 6;
  const uint32_t after = y + 34 + uint32_t(image.size());
  table({{9999, t1}});
  if (indexed) table({{9999, t2}, {2002, after}});
  else table({{9999, t2}});
  table({{9999, t3}});
  table({{4001, x}, {9999, 0}});
  test::Le16(b, 1);
  test::Le32(b, y);
  test::Le16(b, 0);
  b.resize(b.size() + 24, 0);
  test::Le16(b, 0);
  test::Le16(b, 0);
  b.resize(b.size() + 4, 0);
  b.insert(b.end(), image.begin(), image.end());
  if (indexed) table({{2108, 1}});
  return b;
}

TEST(ImgReader, ContainerWalk) {
  const test::Picture pic = test::Pattern(5, 3);
  const Bytes bmp = test::Bmp24(pic);
  for (bool indexed : {false, true}) {
    test::Session s(Container(bmp, indexed));
    ASSERT_EQ(s.Open(1), 0) << indexed;
    EXPECT_EQ(s.dec.type, kFmtBmp);
    ASSERT_EQ(s.Setup(), 0);
    int32_t code;
    EXPECT_EQ(s.ReadAll(&code), pic.rgb);
    EXPECT_EQ(code, 0);
  }
  // Without a handle the container is no image.
  test::Session plain(Container(bmp, false));
  EXPECT_EQ(plain.Open(0), IMG_E_SIGNATURE);
  // With a handle, plain image data open as they are.
  test::Session direct(bmp);
  EXPECT_EQ(direct.Open(1), 0);
  // A broken chain gives up and reads the data from the start: no image.
  Bytes broken = Container(bmp, false);
  broken[54] = 0xFF;  // first table offset far behind the data
  test::Session b2(broken);
  EXPECT_EQ(b2.Open(1), IMG_E_SIGNATURE);
  Bytes cut = Container(bmp, false);
  cut.resize(70);
  test::Session b3(cut);
  EXPECT_EQ(b3.Open(1), IMG_E_SIGNATURE);
}

}  // namespace
}  // namespace zvimg
