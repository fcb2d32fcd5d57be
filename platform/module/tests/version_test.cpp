// Version blocks: values found by path in a block laid out by hand, damaged
// blocks refused, a module without a block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/module/version.h"

namespace version_test {

// One node: length, value length, type, key, padding, value, padding,
// children.
std::vector<uint8_t> Node(const std::u16string& key, const std::vector<uint8_t>& value, uint16_t valueLength,
                          bool text, const std::vector<std::vector<uint8_t>>& children = {}) {
  // The three header words stay zero until the end, because the length covers the children and is
  // known only once they are appended.
  std::vector<uint8_t> n(6, 0);
  for (char16_t c : key) {
    n.push_back(uint8_t(c));
    n.push_back(uint8_t(c >> 8));
  }
  n.insert(n.end(), {0, 0});
  while (n.size() % 4) n.push_back(0);
  n.insert(n.end(), value.begin(), value.end());
  while (n.size() % 4) n.push_back(0);
  for (const auto& c : children) {
    while (n.size() % 4) n.push_back(0);
    n.insert(n.end(), c.begin(), c.end());
  }
  // The length counts the header, the key, the padding and all children.
  zv::le::put16(n.data(), 0, uint16_t(n.size()));
  zv::le::put16(n.data(), 2, valueLength);
  zv::le::put16(n.data(), 4, text ? 1 : 0);
  return n;
}

std::vector<uint8_t> Text(const std::u16string& key, const std::u16string& value) {
  std::vector<uint8_t> v;
  for (char16_t c : value) {
    v.push_back(uint8_t(c));
    v.push_back(uint8_t(c >> 8));
  }
  v.insert(v.end(), {0, 0});
  return Node(key, v, uint16_t(value.size() + 1), true);
}

// The fixed part is 13 DWORDs, 52 bytes. Offset 16 is the fifth, dwProductVersionMS, and
// 0x00020003 holds 2 in the high word and 3 in the low word.
std::vector<uint8_t> Block() {
  std::vector<uint8_t> fixed(52, 0);
  zv::le::put32(fixed.data(), 0, 0xFEEF04BD);
  zv::le::put32(fixed.data(), 16, 0x00020003);
  const auto table = Node(u"000004e4", {}, 0, true,
                          {Text(u"ProductVersion", u"2.3.0.1"), Text(u"LegalCopyright", u"Copyright Zv. All rights.")});
  return Node(u"VS_VERSION_INFO", fixed, 52, false, {Node(u"StringFileInfo", {}, 0, true, {table})});
}

TEST(VersionInfo, ValuesByPath) {
  const std::vector<uint8_t> b = Block();
  LPVOID v = nullptr;
  UINT len = 0;
  // A lone backslash names no child, so the answer is the root's own value.
  ASSERT_TRUE(VerQueryValueW(b.data(), u"\\", &v, &len));
  EXPECT_EQ(len, 52u);
  EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(v)->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(v)->dwProductVersionMS, 0x00020003u);
  ASSERT_TRUE(VerQueryValueW(b.data(), u"\\StringFileInfo\\000004e4\\ProductVersion", &v, &len));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(v)), u"2.3.0.1");
  EXPECT_EQ(len, 8u);  // characters with the terminator
  ASSERT_TRUE(VerQueryValueW(b.data(), u"\\stringfileinfo\\000004E4\\legalcopyright", &v, &len));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(v)), u"Copyright Zv. All rights.");
  // Each path fails at a different point: an unknown table, a node that exists but has no value,
  // an unknown string, and an unknown first level.
  for (const char16_t* missing : {u"\\StringFileInfo\\040904b0\\ProductVersion", u"\\StringFileInfo",
                                  u"\\StringFileInfo\\000004e4\\Comments", u"\\VarFileInfo\\Translation"})
    EXPECT_FALSE(VerQueryValueW(b.data(), missing, &v, &len)) << zv::U16ToMb(missing);
}

TEST(VersionInfo, DamagedBlocksAreRefused) {
  std::vector<uint8_t> b = Block();
  const void* v = nullptr;
  UINT len = 0;
  // Cut anywhere, the walk stays inside and the string is not found past
  // the cut.
  for (size_t cut = 0; cut < b.size(); cut += 7)
    if (zv::QueryVersionValue(b.data(), cut, u"\\StringFileInfo\\000004e4\\LegalCopyright", &v, &len)) {
      // For text, len counts characters, so the value's end is 2 * len bytes on.
      const auto* end = static_cast<const uint8_t*>(v) + 2 * len;
      EXPECT_LE(end, b.data() + cut) << cut;
    }
  // A child longer than its parent.
  std::vector<uint8_t> bad = b;
  // 0x5C is where the root's first child begins: 6 header bytes, 30 of key and 2 of terminator
  // make 38, padded to 40, and the 52-byte value ends at 92. The new length runs far past the
  // root's end, so reading that child fails.
  zv::le::put16(bad.data(), 0x5C, 0xFFF0);
  EXPECT_FALSE(zv::QueryVersionValue(bad.data(), bad.size(), u"\\StringFileInfo\\000004e4\\ProductVersion", &v, &len));
  // A key without its terminator.
  std::vector<uint8_t> open(6, 0);
  // Ten characters after the header make 26 bytes with no zero unit. The path asks for the root
  // itself, so the refusal comes from reading its key and not from a search.
  for (int i = 0; i < 10; ++i) open.insert(open.end(), {'A', 0});
  zv::le::put16(open.data(), 0, uint16_t(open.size()));
  EXPECT_FALSE(zv::QueryVersionValue(open.data(), open.size(), u"\\", &v, &len));
  EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", nullptr, &len));
}

TEST(VersionInfo, AModuleWithoutABlock) {
  // Starts at a non-zero value so that the reset to 0 can be seen.
  DWORD handle = 7;
  EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\none\\missing.dll", &handle), 0u);
  EXPECT_EQ(handle, 0u);
  uint8_t buf[16] = {};
  // The buffer is valid, so the failure comes from the missing file and not from the argument
  // check.
  EXPECT_FALSE(GetFileVersionInfoW(u"C:\\none\\missing.dll", 0, sizeof buf, buf));
}

}  // namespace version_test
