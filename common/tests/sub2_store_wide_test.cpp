// The settings store through its wide interface: key creation, deletion and
// enumeration, byte-for-byte values, damaged files, and the exchange of
// values with the narrow interface over the same file.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/audf.h"
#include "common/tests/store_fixture.h"
#include "platform/base/endian.h"
#include "platform/base/tests/shell_output.h"

namespace {

// Gives the little-endian bytes of the text. The terminator belongs to string values; key names in
// the store file have none, so tests that build records pass false.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s, bool terminator = true) {
  std::vector<uint8_t> b;
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminator) b.insert(b.end(), {0, 0});
  return b;
}

// The handle is closed before returning because the callers look at the store file or open it
// again. A failed ASSERT leaves this helper, not the calling test.
void Create(const std::u16string& path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, disposition), 0u);
  ASSERT_EQ(ZVAUDFCloseKey(key), 0u);
}

// Creates the key or opens an existing one, so repeated calls can add several values to the same
// key.
void SetBytes(const std::u16string& path, const std::u16string& name, DWORD type, const std::vector<uint8_t>& data) {
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr), 0u);
  ASSERT_EQ(ZVAUDFSetValueEx(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())), 0u);
  ASSERT_EQ(ZVAUDFCloseKey(key), 0u);
}

std::vector<std::u16string> SubKeys(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR buf[64];
    // Set again in each round, because the call replaces the room in the buffer with the length of
    // the name.
    DWORD len = 64;
    DWORD rc = ZVAUDFEnumKey(key, i, buf, &len);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, 0u);
    // Any other error would repeat for every index, so the loop has to stop here as well.
    if (rc != 0) break;
    EXPECT_EQ(len, std::u16string(buf).size());
    names.emplace_back(buf);
  }
  return names;
}

std::vector<std::u16string> SubKeys(const std::u16string& path) {
  HKEY key = nullptr;
  EXPECT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr), 0u);
  auto names = SubKeys(key);
  ZVAUDFCloseKey(key);
  return names;
}

// Tells whether the store was replaced by a new file, which equal contents alone would not show. A
// file that does not exist gives 0.
ino_t Inode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST_F(StoreTest, CreatingADeepPathInAnEmptyStore) {
  DWORD disposition = 0;
  Create(u"SOFTWARE\\ZAVRO\\PRINTER\\ZV-P4500\\TempSTS\\Office", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  auto bytes = FileBytes();
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(zv::le::get32(bytes.data(), 0), 0u);  // begins with the depth-0 record
  // Six key records, depths 0 to 5, nothing else.
  size_t off = 0;
  // Each key record has a 16-byte head with its depth at 0, the name length in bytes at 4 and the
  // length of its values at 12. Adding both lengths to the head leads to the next record, and
  // ending exactly at the file size rules out trailing data.
  for (uint32_t depth = 0; depth < 6; ++depth) {
    ASSERT_LT(off, bytes.size());
    EXPECT_EQ(zv::le::get32(bytes.data(), off), depth);
    off += 16 + zv::le::get32(bytes.data(), off + 4) + zv::le::get32(bytes.data(), off + 12);
  }
  EXPECT_EQ(off, bytes.size());

  // Creating what exists opens it, leaves the handle clean and writes nothing.
  ino_t before = Inode(StoreFile());
  // The path differs in case from the one created above and must still find the same key.
  Create(u"software\\zavro\\printer", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(Inode(StoreFile()), before);
}

// A key is followed by its whole subtree in the file, so listing the children of P has to pass
// over A1, which lies deeper, and stop before Q.
TEST_F(StoreTest, EnumerationListsDirectSubKeysInFileOrder) {
  Create(u"P\\A\\A1");
  Create(u"P\\B");
  Create(u"Q");
  Create(u"P\\C");  // lands after B, P's last descendant, before Q
  EXPECT_EQ(SubKeys(u"P"), (std::vector<std::u16string>{u"A", u"B", u"C"}));
  EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE), (std::vector<std::u16string>{u"P", u"Q"}));
  HKEY root = nullptr;
  // A null path opens the root itself, and its handle lists the same keys as HKEY_LOCAL_MACHINE.
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, nullptr, KEY_READ, &root, nullptr), 0u);
  EXPECT_EQ(SubKeys(root), (std::vector<std::u16string>{u"P", u"Q"}));
  // A buffer with no room for the terminator is refused.
  WCHAR buf[2] = {u'x', u'x'};
  // "P" needs two units with its terminator. With room for one the call fails and leaves the
  // buffer as it was; with room for two it succeeds and reports length 1.
  DWORD len = 1;
  EXPECT_EQ(ZVAUDFEnumKey(root, 0, buf, &len), ERROR_INVALID_DATA);
  EXPECT_EQ(buf[0], u'x');
  len = 2;
  EXPECT_EQ(ZVAUDFEnumKey(root, 0, buf, &len), 0u);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(ZVAUDFEnumKey(root, 0, nullptr, &len), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFEnumKey(HKEY_CURRENT_USER, 0, buf, &len), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFCloseKey(root), 0u);
}

TEST_F(StoreTest, DeletingAKeyTakesItsWholeSubTree) {
  SetBytes(u"R\\A", u"V", REG_DWORD, {1, 0, 0, 0});
  SetBytes(u"R\\A\\A1\\A11", u"V", REG_DWORD, {2, 0, 0, 0});
  SetBytes(u"R\\B", u"W", REG_DWORD, {3, 0, 0, 0});
  // The path is in lower case and still matches R\A.
  EXPECT_EQ(ZVAUDFDeleteKey(HKEY_CURRENT_USER, u"r\\a"), 0u);  // the root argument is not used
  EXPECT_EQ(SubKeys(u"R"), (std::vector<std::u16string>{u"B"}));
  HKEY key = nullptr;
  EXPECT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"R\\A\\A1", KEY_READ, &key, nullptr), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"R\\B", KEY_READ, &key, nullptr), 0u);
  DWORD size = 0;
  // With a null data pointer the query just asks for the size, which is enough to show that the
  // value of the sibling key survived.
  EXPECT_EQ(ZVAUDFQueryValueEx(key, u"W", nullptr, nullptr, nullptr, &size), 0u);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);

  auto before = FileBytes();
  ino_t inode = Inode(StoreFile());
  EXPECT_EQ(ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, u"R\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_DATA);
  // Refused deletions must leave the store as it was, neither changed nor replaced by an identical
  // copy.
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(Inode(StoreFile()), inode);
}

TEST_F(StoreTest, WideValuesAreKeptByteForByte) {
  // Five characters and the terminator make 12 bytes, and all 12 must come back, terminator
  // included.
  const auto text = Utf16Bytes(u"ja-JP");
  SetBytes(u"K", u"Lang", REG_SZ, text);
  SetBytes(u"K", u"Odd", REG_BINARY, {1, 2, 3});
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"K", KEY_ALL_ACCESS, &key, nullptr), 0u);
  uint8_t buf[32] = {};
  DWORD size = sizeof buf, type = 0;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, u"lang", nullptr, &type, buf, &size), 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  ASSERT_EQ(size, text.size());
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + size), text);
  // Two bytes are too few for the value of three: the call fails and reports the size needed.
  size = 2;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, u"Odd", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(ZVAUDFDeleteValue(key, u"Odd"), 0u);
  EXPECT_EQ(ZVAUDFDeleteValue(key, u"Odd"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ZVAUDFDeleteValue(key, nullptr), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFDeleteValue(HKEY_LOCAL_MACHINE, u"Lang"), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  // Opening the key again after the close shows that the deletion reached the file and not just
  // the handle.
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"K", KEY_READ, &key, nullptr), 0u);
  EXPECT_EQ(ZVAUDFQueryValueEx(key, u"Odd", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
}

TEST_F(StoreTest, OnlyTheMachineRootIsAccepted) {
  Create(u"K");
  // Starts as a non-null value so that the check below can see the failed open reset it.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ZVAUDFOpenKeyEx(HKEY_CURRENT_USER, u"K", KEY_READ, &key, nullptr), ERROR_INVALID_DATA);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(ZVAUDFOpenKeyEx(nullptr, u"K", KEY_READ, &key, nullptr), ERROR_INVALID_DATA);
  // The cast selects the wide form, since the narrow one also takes five arguments and a bare
  // nullptr would fit both. Opening needs no cast, as the narrow form is called with four
  // arguments.
  EXPECT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, static_cast<LPCWSTR>(nullptr), KEY_ALL_ACCESS, &key, nullptr), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"K", KEY_READ, nullptr, nullptr), ERROR_INVALID_DATA);
}

TEST_F(StoreTest, CreatingOverADamagedStoreKeepsTheDamagedFileAside) {
  std::vector<uint8_t> damaged(100, 0xEE);
  WriteStore(damaged);
  HKEY key = nullptr;
  // Without creation: a damaged handle that refuses values and writes nothing.
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"A", KEY_ALL_ACCESS, &key, nullptr), 0u);
  DWORD size = 0;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, u"V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFDeleteValue(key, u"V"), ERROR_INVALID_DATA);
  WCHAR name[8];
  DWORD len = 8;
  EXPECT_EQ(ZVAUDFEnumKey(key, 0, name, &len), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  EXPECT_EQ(ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, u"A"), ERROR_INVALID_DATA);
  // Closing the damaged handle must not write anything either.
  EXPECT_EQ(FileBytes(), damaged);

  // Creating a key starts a new store and moves the damaged file to the same name with ".bad"
  // added.
  SetBytes(u"New\\Chain", u"V", REG_DWORD, {7, 0, 0, 0});
  EXPECT_EQ(FileBytes(StoreFile().string() + ".bad"), damaged);
  // The store now holds the new chain and its value only.
  auto bytes = FileBytes();
  std::vector<uint8_t> expected;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Record of "New": depth 0, 6 bytes of name, no values, 0 bytes of values.
  put32(0), put32(6), put32(0), put32(0);
  for (uint8_t b : Utf16Bytes(u"New", false)) expected.push_back(b);
  // Record of "Chain": depth 1, 10 bytes of name, one value. The value takes 22 bytes: a 16-byte
  // head, 2 for its name and 4 for its data.
  put32(1), put32(10), put32(1), put32(16 + 2 + 4);
  for (uint8_t b : Utf16Bytes(u"Chain", false)) expected.push_back(b);
  // The head of a value begins with 0xFFFF where a key has its depth, followed by the type, the
  // name length and the data length in bytes.
  put32(0xFFFF), put32(REG_DWORD), put32(2), put32(4);
  expected.insert(expected.end(), {'V', 0, 7, 0, 0, 0});
  EXPECT_EQ(bytes, expected);
}

TEST_F(StoreTest, EachInterfaceReadsWhatTheOtherWrote) {
  // Wide writer, narrow reader.
  SetBytes(u"X\\Y", u"Name", REG_SZ, Utf16Bytes(u"caf\u00E9"));
  SetBytes(u"X\\Y", u"Count", REG_DWORD, {42, 0, 0, 0});
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "x\\y", KEY_READ, &key), 0u);
  char text[16] = {};
  DWORD size = sizeof text, type = 0;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The ten stored bytes become four characters and a terminator, one byte each, with U+00E9 as
  // the single byte 0xE9.
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(text, "caf\xE9");
  DWORD count = 0;
  size = sizeof count;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size), 0u);
  EXPECT_EQ(count, 42u);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);

  // Narrow writer (with key creation), wide reader.
  ASSERT_EQ(ZVAUDFCreateKeyEx(nullptr, "X\\Z", KEY_ALL_ACCESS, &key, nullptr), 0u);
  // The length of 5 includes the terminator. The escape ends after E9 because R is not a hex
  // digit.
  ASSERT_EQ(ZVAUDFSetValueEx(key, "SerialData", 0, REG_SZ, reinterpret_cast<const BYTE*>("S\xE9R1"), 5), 0u);
  ASSERT_EQ(ZVAUDFCloseKey(key), 0u);
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"X\\Z", KEY_READ, &key, nullptr), 0u);
  uint8_t buf[32] = {};
  size = sizeof buf;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, u"SerialData", nullptr, &type, buf, &size), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + size), Utf16Bytes(u"S\u00E9R1"));
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  EXPECT_EQ(SubKeys(u"X"), (std::vector<std::u16string>{u"Y", u"Z"}));
}

TEST_F(StoreTest, AnIndependentReaderSeesTheTreeThatWasWritten) {
  SetBytes(u"SOFTWARE\\ZAVRO\\PRINTER", u"TraceMode", REG_DWORD, {1, 0, 0, 0});
  SetBytes(u"SOFTWARE\\ZAVRO\\PRINTER\\ZV-P4500\\Office", u"Lang", REG_SZ, Utf16Bytes(u"ja"));
  SetBytes(u"SOFTWARE\\ZAVRO\\PRINTER", u"Odd", REG_BINARY, {1, 2, 3});
  Create(u"SOFTWARE\\Other");
  SetBytes(u"SOFTWARE\\ZAVRO\\PRINTER\\ZV-P4500\\Home", u"Lang", REG_SZ, Utf16Bytes(u"en"));
  HKEY key = nullptr;
  // TraceMode is set again through the narrow interface, so the expected dump has it once, with
  // the value 3.
  ASSERT_EQ(ZVAUDFCreateKeyEx(nullptr, "SOFTWARE\\ZAVRO\\PRINTER", KEY_ALL_ACCESS, &key, nullptr), 0u);
  DWORD v = 3;
  ASSERT_EQ(ZVAUDFSetValueEx(key, "TraceMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), 0u);
  ASSERT_EQ(ZVAUDFCloseKey(key), 0u);
  ASSERT_EQ(ZVAUDFDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other"), 0u);

  // The file is read by a separate Python script, so an error shared by the store's own writer and
  // reader would not go unnoticed.
  std::string command = "python3 " + SourceFile("common/tests/aud_dump.py").string() + " " + StoreFile().string();
  int status = -1;
  const std::string out = zv_test::ShellOutput(command, &status);
  ASSERT_EQ(status, 0) << out;
  // Values appear as type and data bytes in hex: 6a0061000000 is "ja" in UTF-16 with its
  // terminator. Office stands before Home because it was created first, and the deleted key Other
  // is gone.
  EXPECT_EQ(out,
            "SOFTWARE\\\n"
            "  ZAVRO\\\n"
            "    PRINTER\\\n"
            "      Odd = 3:010203\n"
            "      TraceMode = 4:03000000\n"
            "      ZV-P4500\\\n"
            "        Office\\\n"
            "          Lang = 1:6a0061000000\n"
            "        Home\\\n"
            "          Lang = 1:65006e000000\n");
}
