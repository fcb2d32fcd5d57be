// The resource container: building, reading back, and refusing damage.
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/endian.h"
#include "platform/module/rescontainer.h"

using zv::res::Builder;
using zv::res::Container;
using zv::res::Key;

namespace {

// The values count up from the seed and wrap at 256: with seed 2, byte 254 is 0. Different seeds
// let a test tell one entry's bytes from another's.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
  return v;
}

// Three entries in directory order: CUSTOM/LOGO (1033), 529/99 (1033), 529/99 (1041).
std::vector<uint8_t> Sample() {
  // Added in the reverse of directory order, so the order found after parsing is the work of
  // Build.
  Builder b;
  std::string err;
  EXPECT_TRUE(b.Add(Key::Num(529), Key::Num(99), 1041, Bytes(5, 1), err));
  EXPECT_TRUE(b.Add(Key::Num(529), Key::Num(99), 1033, Bytes(320, 2), err));
  EXPECT_TRUE(b.Add(Key::Name(u"Custom"), Key::Name(u"logo"), 1033, Bytes(17, 3), err));
  std::vector<uint8_t> out;
  EXPECT_TRUE(b.Build(out, err));
  return out;
}

// The header takes 32 bytes and each directory entry 24, so entry 2 starts at 80. In an entry,
// type is at 0, name at 4, language at 8, flags at 10, data offset at 12, size at 16 and a
// reserved word at 20.
constexpr size_t kDir = 32;
size_t EntryAt(size_t i) { return kDir + i * 24; }

TEST(ResourceContainer, BuildsAndReadsBack) {
  const auto blob = Sample();
  Container c;
  std::string err;
  ASSERT_TRUE(c.Parse(blob, err)) << err;
  ASSERT_EQ(c.entries().size(), 3u);
  EXPECT_TRUE(c.entries()[0].type.isName);
  // Names are stored in upper case, whatever case they were added in.
  EXPECT_EQ(c.entries()[0].type.name, u"CUSTOM");
  EXPECT_EQ(c.entries()[0].name.name, u"LOGO");
  EXPECT_EQ(c.entries()[1].language, 1033);
  EXPECT_EQ(c.entries()[2].language, 1041);

  // Find returns the index in the directory, or -1 when there is no match.
  int i = c.Find(Key::Num(529), Key::Num(99), 1033);
  ASSERT_EQ(i, 1);
  auto d = c.Data(c.entries()[i]);
  EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.end()), Bytes(320, 2));
  EXPECT_EQ(c.Find(Key::Name(u"custom"), Key::Name(u"LoGo"), 1033), 0);
  // The language has to match exactly: 1040 is absent, and neither 1033 nor 1041 is taken in its
  // place.
  EXPECT_EQ(c.Find(Key::Num(529), Key::Num(99), 1040), -1);
  EXPECT_EQ(c.Languages(Key::Num(529), Key::Num(99)), (std::vector<int>{1, 2}));
  // Callers of LockResource are promised 8-byte alignment, which starts with these offsets.
  for (const auto& e : c.entries()) EXPECT_EQ(e.offset % 8, 0u);

  // Padding after the container (as a section may have) is fine when zero.
  auto padded = blob;
  padded.resize(blob.size() + 16, 0);
  EXPECT_TRUE(c.Parse(padded, err)) << err;

  // An empty container is valid.
  Builder empty;
  std::vector<uint8_t> none;
  ASSERT_TRUE(empty.Build(none, err));
  EXPECT_TRUE(c.Parse(none, err)) << err;
  // The same Container held three entries before, so a new Parse must replace them.
  EXPECT_TRUE(c.entries().empty());
}

TEST(ResourceContainer, BuilderRefusesDuplicatesAndBadNames) {
  Builder b;
  std::string err;
  EXPECT_TRUE(b.Add(Key::Name(u"A"), Key::Num(1), 0, {}, err));
  // Type, name and language decide what is a duplicate; the different bytes do not make it another
  // entry.
  EXPECT_FALSE(b.Add(Key::Name(u"a"), Key::Num(1), 0, {1}, err));  // same name, other case
  EXPECT_NE(err.find("duplicate"), std::string::npos);
  EXPECT_TRUE(b.Add(Key::Name(u"a"), Key::Num(1), 1, {1}, err));  // other language
  EXPECT_FALSE(b.Add(Key::Name(u""), Key::Num(1), 0, {}, err));
  // Names have 1 to 256 characters: 257 fails here and 256 passes below.
  EXPECT_FALSE(b.Add(Key::Name(std::u16string(257, u'x')), Key::Num(1), 0, {}, err));
  EXPECT_TRUE(b.Add(Key::Name(std::u16string(256, u'x')), Key::Num(1), 0, {}, err));
}

TEST(ResourceContainer, EveryTruncationIsRefused) {
  const auto blob = Sample();
  Container c;
  std::string err;
  for (size_t n = 0; n < blob.size(); ++n) {
    // The lengths run from 0 to one byte short of the whole, and each must fail with a message and
    // leave no entries.
    EXPECT_FALSE(c.Parse(std::span<const uint8_t>(blob.data(), n), err)) << n;
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(c.entries().empty());
  }
}

TEST(ResourceContainer, DamageIsRefusedWithAReason) {
  using Blob = std::vector<uint8_t>;
  const Blob good = Sample();
  // The positions are read from the good header, so the cases keep working if Sample changes size.
  const uint32_t total = zv::le::get32(good.data(), 8);
  const uint32_t pool = zv::le::get32(good.data(), 20);
  const uint32_t data = zv::le::get32(good.data(), 28);
  auto put32 = [](Blob& b, size_t off, uint32_t v) { zv::le::put32(b.data(), off, v); };
  // Each case breaks one rule. With a count of 4 the directory would end at 32 + 4 * 24 = 128,
  // inside the name pool. Language 1000 in entry 2 sorts before entry 1's 1033 and is out of
  // order, while 1033 itself makes a duplicate. The high bit of a type marks an offset into the
  // pool, where a u16 length precedes the characters, so pool + 2 is the first character.
  struct Case {
    const char* what;
    std::function<void(Blob&)> damage;
    const char* reason;
  } cases[] = {
      {"magic", [](Blob& b) { b[0] = 'X'; }, "bad magic"},
      {"version", [](Blob& b) { zv::le::put16(b.data(), 4, 2); }, "version"},
      {"header size", [](Blob& b) { zv::le::put16(b.data(), 6, 28); }, "header size"},
      {"total past the end", [&](Blob& b) { put32(b, 8, total + 8); }, "does not fit"},
      {"total below the header", [&](Blob& b) { put32(b, 8, 16); }, "does not fit"},
      {"huge count", [&](Blob& b) { put32(b, 12, 0xFFFFFFFFu); }, "directory"},
      {"count past the pool", [&](Blob& b) { put32(b, 12, 4); }, "name pool"},
      {"directory inside the header", [&](Blob& b) { put32(b, 16, 8); }, "directory"},
      {"directory misaligned", [&](Blob& b) { put32(b, 16, 34); }, "directory"},
      {"directory past the end", [&](Blob& b) { put32(b, 16, 0xFFFFFFF0u); }, "directory"},
      {"pool odd", [&](Blob& b) { put32(b, 20, pool + 1); }, "name pool"},
      {"pool too large", [&](Blob& b) { put32(b, 24, 0xFFFFFFF0u); }, "name pool"},
      {"data area inside the pool", [&](Blob& b) { put32(b, 28, pool); }, "data area"},
      {"data area misaligned", [&](Blob& b) { put32(b, 28, data + 4); }, "data area"},
      {"data area past the end", [&](Blob& b) { put32(b, 28, total + 8); }, "data area"},
      {"type above 16 bits", [&](Blob& b) { put32(b, EntryAt(1), 0x10000); }, "16-bit"},
      {"id above 16 bits", [&](Blob& b) { put32(b, EntryAt(1) + 4, 0x7FFFFFFF); }, "16-bit"},
      {"name outside the pool", [&](Blob& b) { put32(b, EntryAt(0), 0x80000000u | 0x1000); }, "outside the name pool"},
      {"name offset odd", [&](Blob& b) { put32(b, EntryAt(0), 0x80000001u); }, "outside the name pool"},
      {"name of length 0", [&](Blob& b) { zv::le::put16(b.data(), pool, 0); }, "bad length"},
      {"name longer than the pool", [&](Blob& b) { zv::le::put16(b.data(), pool, 200); }, "bad length"},
      {"name with a zero", [&](Blob& b) { zv::le::put16(b.data(), pool + 2, 0); }, "zero character"},
      {"bytes past the end", [&](Blob& b) { put32(b, EntryAt(1) + 16, total); }, "out of the data area"},
      {"bytes in the directory", [&](Blob& b) { put32(b, EntryAt(1) + 12, 32); }, "out of the data area"},
      {"bytes misaligned", [&](Blob& b) { put32(b, EntryAt(1) + 12, data + 4); }, "out of the data area"},
      {"size wraps", [&](Blob& b) { put32(b, EntryAt(2) + 16, 0xFFFFFFFFu); }, "out of the data area"},
      {"overlapping bytes", [&](Blob& b) { put32(b, EntryAt(2) + 12, zv::le::get32(b.data(), EntryAt(1) + 12)); }, "overlap"},
      {"out of order", [&](Blob& b) { zv::le::put16(b.data(), EntryAt(2) + 8, 1000); }, "out of order"},
      {"duplicate", [&](Blob& b) { zv::le::put16(b.data(), EntryAt(2) + 8, 1033); }, "duplicate"},
      {"reserved flags", [&](Blob& b) { zv::le::put16(b.data(), EntryAt(0) + 10, 1); }, "reserved"},
      {"reserved word", [&](Blob& b) { put32(b, EntryAt(0) + 20, 1); }, "reserved"},
      {"junk after the end", [&](Blob& b) { b.push_back(0); b.push_back(7); }, "after the container"},
  };
  for (const auto& c : cases) {
    Blob b = good;
    c.damage(b);
    Container parsed;
    std::string err;
    EXPECT_FALSE(parsed.Parse(b, err)) << c.what;
    // The reason must match as well: a refusal by some other check would mean that the rule meant
    // here is not tested.
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
    EXPECT_TRUE(parsed.entries().empty()) << c.what;
  }
}

}  // namespace
