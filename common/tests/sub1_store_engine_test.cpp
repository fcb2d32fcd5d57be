// The settings store engine on in-memory images: the byte layout, the image
// check, key paths, key and value placement, deletion and enumeration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/audf_engine.h"
#include "platform/base/endian.h"

using namespace zv::audf;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the lowest byte first whatever the host's byte order, so the expected images don't depend
// on the engine's own writers: 22 (0x16) becomes 16 00 00 00.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutName(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
}
// A key record written by hand from the file layout.
Bytes Key(uint32_t depth, const std::u16string& name, const Bytes& values = {}, uint32_t count = 0) {
  // The header is four 32-bit fields, 16 bytes in all: depth, name length in bytes, value count,
  // and size of the value area. The count is taken as given and not derived from the values, so a
  // case can state a wrong one.
  Bytes b;
  Put32(b, depth);
  Put32(b, static_cast<uint32_t>(2 * name.size()));
  Put32(b, count);
  Put32(b, static_cast<uint32_t>(values.size()));
  PutName(b, name);
  b.insert(b.end(), values.begin(), values.end());
  return b;
}
Bytes Value(uint32_t type, const std::u16string& name, const Bytes& data) {
  Bytes b;
  // The marker stands where a key record has its depth. A value with a one-letter name and 4 bytes
  // of data takes 16 + 2 + 4 = 22 bytes.
  Put32(b, 0xFFFF);
  Put32(b, type);
  Put32(b, static_cast<uint32_t>(2 * name.size()));
  Put32(b, static_cast<uint32_t>(data.size()));
  PutName(b, name);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Dword(uint32_t v) {
  Bytes b;
  Put32(b, v);
  return b;
}

DWORD Find(StoreHandle& h, const std::u16string& path, bool create = false, DWORD* disp = nullptr) {
  // Drops the current key and the root flag left by an earlier step, so one handle can serve
  // several lookups in a test. Other flags, such as the dirty mark, are kept.
  h.hasCurrent = false;
  h.flags &= ~kFlagRoot;
  return ZVAUDFFindKey(h, path.c_str(), path.size(), create, disp);
}
DWORD Set(StoreHandle& h, const std::u16string& name, DWORD type, const Bytes& data) {
  return SetValueBytes(h, name.c_str(), name.size(), type, data.data(), data.size());
}
std::u16string KeyNameAt(const StoreHandle& h, size_t off) {
  std::u16string s;
  // The length is in bytes, two for each UTF-16 unit. Units are read by offset through get16
  // because odd-length value data can leave a later key record at an odd offset.
  for (uint32_t i = 0; i < KeyNameBytes(h, off) / 2; ++i)
    s.push_back(static_cast<char16_t>(zv::le::get16(h.image.data(), off + kKeyHeader + 2 * i)));
  return s;
}
std::vector<std::u16string> SubKeys(StoreHandle& h) {
  std::vector<std::u16string> names;
  size_t off = 0;
  // Lists the children of the current key, or the top-level keys when the root flag is set. The
  // first nonzero result ends the list, whether it means no more keys or an error.
  for (DWORD i = 0; FindSubKey(h, i, &off) == 0; ++i) names.push_back(KeyNameAt(h, off));
  return names;
}

}  // namespace

TEST(StoreEngine, SmallestStoreIsTheFortyByteLayout) {
  StoreHandle h;
  ASSERT_EQ(Find(h, u"A", true), 0u);
  ASSERT_EQ(Set(h, u"V", 4, Dword(1)), 0u);
  // Key header 16 + name 2 + one value record of 22 (0x16) = 40 bytes. The value record begins at
  // byte 18 with FF FF 00 00.
  const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x16, 0x00,
                          0x00, 0x00, 0x41, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00,
                          0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x56, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(h.image, expected);
  EXPECT_TRUE(h.flags & kFlagDirty);
  EXPECT_TRUE(ZVAUDFCheckImage(h.image.data(), h.image.size()));
}

TEST(StoreEngine, ImageCheck) {
  // Depth may rise by one at most from one record to the next but may fall by more: here it goes
  // 0, 1, 2, then straight back to 0.
  const Bytes good = Cat({Key(0, u"A", Value(4, u"V", Dword(1)), 1), Key(1, u"B"), Key(2, u"C"), Key(0, u"D")});
  struct Case {
    const char* what;
    Bytes image;
    bool valid;
  } cases[] = {
      {"empty", {}, true},
      {"well formed", good, true},
      {"odd-length binary data leaves the next record unaligned",
       Cat({Key(0, u"A", Value(3, u"V", Bytes{1, 2, 3}), 1), Key(1, u"B")}), true},
      {"first key not at depth 0", Key(1, u"A"), false},
      {"depth jumps by two", Cat({Key(0, u"A"), Key(2, u"B")}), false},
      {"empty key name", Key(0, u""), false},
      {"trailing bytes shorter than a header", Cat({Key(0, u"A"), Bytes{0, 0, 0}}), false},
      {"value without marker", [] {
         Bytes v = Value(4, u"V", Dword(1));
         // Turns the marker FF FF 00 00 into 00 FF 00 00 and leaves the sizes right, so only the
         // marker can fail the check.
         v[0] = 0;
         return Key(0, u"A", v, 1);
       }(),
       false},
      {"value count beyond the value area", Key(0, u"A", Value(4, u"V", Dword(1)), 2), false},
      {"value area beyond the image", [] {
         Bytes k = Key(0, u"A");
         // Offset 12 is the size of the value area: it claims 100 bytes in an image that ends
         // after 18.
         zv::le::put32(k.data(), 12, 100);
         return k;
       }(),
       false},
      {"name length beyond the image", [] {
         Bytes k = Key(0, u"A");
         // Offset 4 is the name length. 0xFFFFFFF0 plus the 16-byte header wraps to 0 in 32 bits,
         // so a bounds check summed in that width would let it through.
         zv::le::put32(k.data(), 4, 0xFFFFFFF0u);
         return k;
       }(),
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZVAUDFCheckImage(c.image.data(), c.image.size()), c.valid) << c.what;
}

TEST(StoreEngine, PathParts) {
  struct Case {
    std::u16string path;
    std::vector<std::u16string> parts;  // empty: invalid
  } cases[] = {
      {u"SOFTWARE\\ZAVRO", {u"SOFTWARE", u"ZAVRO"}},
      {u"\\SOFTWARE\\\\ZAVRO\\", {u"SOFTWARE", u"ZAVRO"}},
      {u"A", {u"A"}},
      {u"", {}},
      {u"\\\\\\", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> got;
    size_t cursor = 0, start = 0, length = 0;
    bool last = false;
    // Each call moves the cursor and gives a part as a start and length within the path. An
    // invalid path yields no part at all; a valid one must flag its final part as last, even when
    // a backslash follows it.
    while (ZVAUDFNextPathPart(c.path.c_str(), c.path.size(), &cursor, &start, &length, &last)) {
      got.push_back(c.path.substr(start, length));
      if (last) break;
    }
    EXPECT_EQ(got, c.parts);
    if (!c.parts.empty()) {
      EXPECT_TRUE(last);
    }
  }
}

TEST(StoreEngine, KeyLookupRules) {
  StoreHandle h;
  h.image = Cat({Key(0, u"SOFTWARE"), Key(1, u"ZAVRO"), Key(2, u"PRINTER"), Key(1, u"ZAVROX"), Key(0, u"Z")});
  ASSERT_TRUE(ZVAUDFCheckImage(h.image.data(), h.image.size()));
  // SOFTWARE has no values, so its record is 16 + 2 * 8 = 32 bytes and ZAVRO starts right behind
  // it.
  const size_t zavro = Key(0, u"SOFTWARE").size();
  struct Case {
    std::u16string path;
    DWORD rc;
  } cases[] = {
      {u"SOFTWARE\\ZAVRO", 0},
      {u"\\SOFTWARE\\\\ZAVRO\\", 0},
      {u"software\\zavro", 0},
      {u"SOFTWARE\\ZAV", 2},        // a prefix of a name never matches
      {u"SOFTWARE\\ZAVROXY", 2},
      {u"ZAVRO", 2},                // not at the top level
      {u"", ERROR_INVALID_DATA},
      {u"\\\\", ERROR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(h, c.path), c.rc) << std::string(c.path.begin(), c.path.end());
    if (c.rc == 0) {
      EXPECT_EQ(h.currentOffset, zavro);
    }
  }
  // Letters outside A-Z are compared exactly.
  StoreHandle u;
  // The X folds in both lookups below, so only the first letter decides between them.
  u.image = Key(0, u"\u00C4X");
  EXPECT_EQ(Find(u, u"\u00E4x"), 2u);
  EXPECT_EQ(Find(u, u"\u00C4x"), 0u);
  // An empty image finds nothing.
  StoreHandle e;
  EXPECT_EQ(Find(e, u"A"), 2u);
}

TEST(StoreEngine, CreatingAPathInsertsTheWholeChainAtOnce) {
  StoreHandle h;
  DWORD disp = 0;
  ASSERT_EQ(Find(h, u"SOFTWARE\\ZAVRO\\PRINTER\\ZV-P4500\\TempSTS\\Office", true, &disp), 0u);
  EXPECT_EQ(disp, kCreatedNewKey);
  const std::u16string names[] = {u"SOFTWARE", u"ZAVRO", u"PRINTER", u"ZV-P4500", u"TempSTS", u"Office"};
  size_t off = 0;
  // Records lie back to back, parent before child, so stepping by record size must meet each part
  // one level deeper. The handle ends on the deepest key.
  for (uint32_t d = 0; d < 6; ++d) {
    EXPECT_EQ(KeyDepth(h, off), d);
    EXPECT_EQ(KeyNameAt(h, off), names[d]);
    if (d == 5) {
      EXPECT_EQ(h.currentOffset, off);
    }
    off += KeyRecordSize(h, off);
  }
  EXPECT_EQ(off, h.image.size());

  // Opening what exists reports it and changes nothing.
  h.flags = 0;
  // The dirty mark left by the creation was just cleared, so one seen below could only come from
  // the reopening.
  Bytes before = h.image;
  ASSERT_EQ(Find(h, u"software\\zavro", true, &disp), 0u);
  EXPECT_EQ(disp, kOpenedExistingKey);
  EXPECT_EQ(h.flags & kFlagDirty, 0u);
  EXPECT_EQ(h.image, before);

  // A path part error builds nothing.
  EXPECT_EQ(Find(h, u"NEW\\\\", true), ERROR_INVALID_DATA);
  // NEW alone is a valid part and one trailing backslash is accepted; the second one makes the
  // path fail, and by then no key may have been inserted.
  EXPECT_EQ(h.image, before);
}

TEST(StoreEngine, NewSubKeyIsTheLastChildOfItsParent) {
  StoreHandle h;
  h.image = Cat({Key(0, u"P", Value(4, u"V", Dword(7)), 1), Key(1, u"A"), Key(2, u"A1"), Key(1, u"B"), Key(0, u"Q")});
  ASSERT_EQ(Find(h, u"P\\C", true), 0u);
  // After B (P's last descendant), before Q.
  size_t off = 0;
  std::vector<std::u16string> order;
  while (off < h.image.size()) {
    order.push_back(KeyNameAt(h, off));
    off += KeyRecordSize(h, off);
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"P", u"A", u"A1", u"B", u"C", u"Q"}));
  // Creating C made it the current key, so P has to be found again before its children are listed.
  ASSERT_EQ(Find(h, u"P"), 0u);
  EXPECT_EQ(SubKeys(h), (std::vector<std::u16string>{u"A", u"B", u"C"}));  // A1 is never listed
  // With the root flag set the listing ignores the current key P and gives the keys at depth 0.
  h.flags |= kFlagRoot;
  EXPECT_EQ(SubKeys(h), (std::vector<std::u16string>{u"P", u"Q"}));
}

TEST(StoreEngine, ValuePlacement) {
  StoreHandle h;
  ASSERT_EQ(Find(h, u"K", true), 0u);
  ASSERT_EQ(Set(h, u"A", 4, Dword(1)), 0u);
  ASSERT_EQ(Set(h, u"B", 4, Dword(2)), 0u);
  // A new value goes first.
  EXPECT_EQ(h.image, Cat({Key(0, u"K", Cat({Value(4, u"B", Dword(2)), Value(4, u"A", Dword(1))}), 2)}));
  // Same size: overwritten in place, type taken from the writer.
  ASSERT_EQ(Set(h, u"a", 3, Dword(9)), 0u);
  // The match folds case and the stored name keeps its own spelling: writing "a" leaves "A", while
  // the type goes from 4 to 3.
  EXPECT_EQ(h.image, Cat({Key(0, u"K", Cat({Value(4, u"B", Dword(2)), Value(3, u"A", Dword(9))}), 2)}));
  // Another size: moved to the first place.
  ASSERT_EQ(Set(h, u"A", 3, Bytes{5}), 0u);
  // The data shrinks from 4 bytes to 1, so the record moves ahead of B while the count stays 2.
  EXPECT_EQ(h.image, Cat({Key(0, u"K", Cat({Value(3, u"A", Bytes{5}), Value(4, u"B", Dword(2))}), 2)}));
  // Deletion.
  EXPECT_EQ(DeleteValueRecord(h, u"B", 1), 0u);
  // The second deletion finds no B and returns 2, the not-found code.
  EXPECT_EQ(DeleteValueRecord(h, u"B", 1), 2u);
  EXPECT_EQ(h.image, Key(0, u"K", Value(3, u"A", Bytes{5}), 1));
  EXPECT_TRUE(ZVAUDFCheckImage(h.image.data(), h.image.size()));
  // Without a current key nothing is stored, and that is a failure.
  StoreHandle empty;
  empty.flags = kFlagRoot;
  EXPECT_EQ(Set(empty, u"A", 4, Dword(1)), ERROR_INVALID_DATA);
  EXPECT_TRUE(empty.image.empty());
}

TEST(StoreEngine, ValuesOfOtherKeysStayPut) {
  StoreHandle h;
  // Both keys hold a value named X, so a search or insertion that strays out of the current key's
  // value area shows up.
  h.image = Cat({Key(0, u"A", Value(4, u"X", Dword(1)), 1), Key(1, u"B", Value(4, u"X", Dword(2)), 1)});
  ASSERT_EQ(Find(h, u"A\\B"), 0u);
  ASSERT_EQ(Set(h, u"Y", 1, Bytes{'h', 0, 'i', 0, 0, 0}), 0u);
  EXPECT_EQ(h.image, Cat({Key(0, u"A", Value(4, u"X", Dword(1)), 1),
                          Key(1, u"B", Cat({Value(1, u"Y", Bytes{'h', 0, 'i', 0, 0, 0}), Value(4, u"X", Dword(2))}), 2)}));
  size_t off = 0;
  ASSERT_EQ(ZVAUDFFindValue(h, u"x", 1, &off), 0u);
  // Skips the value header and the 2-byte name to reach the data. 2 is the X of B; the X of A
  // holds 1.
  EXPECT_EQ(zv::le::get32(h.image.data(), off + kValueHeader + 2), 2u);
}

TEST(StoreEngine, DeletingAKeyTakesItsSubtreeOnly) {
  StoreHandle h;
  h.image = Cat({Key(0, u"R"), Key(1, u"A", Value(4, u"V", Dword(1)), 1), Key(2, u"A1"), Key(3, u"A11"),
                 Key(1, u"B", Value(4, u"W", Dword(2)), 1), Key(0, u"S")});
  ASSERT_EQ(Find(h, u"R\\A"), 0u);
  // The subtree is the run of deeper records after A: A1 at depth 2 and A11 at depth 3 go with it,
  // and B, back at depth 1, ends the run.
  DeleteCurrentKeySubtree(h);
  EXPECT_EQ(h.image, Cat({Key(0, u"R"), Key(1, u"B", Value(4, u"W", Dword(2)), 1), Key(0, u"S")}));
  // Cutting out a whole run keeps the depth rule: what remains goes 0, 1, 0.
  EXPECT_TRUE(ZVAUDFCheckImage(h.image.data(), h.image.size()));
}
