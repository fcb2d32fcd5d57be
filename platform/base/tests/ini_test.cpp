#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/root_scope.h"
#include "platform/base/strings.h"
#include "platform/base/tests/scoped_env.h"

namespace fs = std::filesystem;

namespace {

const char kIni[] =
    "; model settings\r\n"
    "[Section]\r\n"
    "Key=Value\r\n"
    "  Spaced   =   padded value   \r\n"
    "Quoted=\"  in quotes  \"\r\n"
    "Single='x'\r\n"
    "OnlyOne=\"abc\r\n"
    "Empty=\r\n"
    "Number=  -42xyz\r\n"
    "Hex=0x1F\r\n"
    "; Comment=NotAKey\r\n"
    "\r\n"
    "[other]\r\n"
    "K=v\r\n"
    "[SECTION]\r\n"
    "Key=Duplicate\r\n";

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = zv::Root() / "c" / "ini" / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    win_ = u"C:\\ini\\" + zv::ToU16(name) + u"\\";
  }
  std::u16string File(const std::string& leaf) { return win_ + zv::ToU16(leaf); }
  void Put(const std::string& leaf, const std::string& bytes) {
    std::ofstream(dir_ / leaf, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& leaf) {
    std::ifstream in(dir_ / leaf, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  std::u16string win_;
};

// One GetPrivateProfileStringW call; nulls as given.
struct Got {
  std::u16string text;  // values: the returned length; lists: the whole buffer
  DWORD ret;
};

Got Query(const char16_t* app, const char16_t* key, const char16_t* def, DWORD size, const std::u16string& file) {
  std::u16string buf(size, u'#');
  DWORD r = GetPrivateProfileStringW(app, key, def, buf.data(), size, file.c_str());
  return {(app && key) ? buf.substr(0, r) : buf, r};
}

}  // namespace

TEST_F(IniTest, ValueLookupsFromATableOfCases) {
  Put("m.ini", kIni);
  std::u16string f = File("m.ini");
  struct Case {
    const char16_t* app;
    const char16_t* key;
    const char16_t* def;
    DWORD size;
    std::u16string want;
    DWORD ret;
  } cases[] = {
      {u"Section", u"Key", u"d", 260, u"Value", 5},
      {u"section", u"KEY", u"d", 260, u"Value", 5},           // names ignore case
      {u"Section", u"Spaced", u"d", 260, u"padded value", 12},  // spaces trimmed both sides
      {u"Section", u"Quoted", u"d", 260, u"  in quotes  ", 13}, // one pair of quotes removed
      {u"Section", u"Single", u"d", 260, u"x", 1},
      {u"Section", u"OnlyOne", u"d", 260, u"\"abc", 4},         // unmatched quote kept
      {u"Section", u"Empty", u"d", 260, u"", 0},                // present and empty: no default
      {u"Section", u"Missing", u"Def  ", 260, u"Def", 3},       // default, trailing spaces trimmed
      {u"Section", u"Missing", nullptr, 260, u"", 0},
      {u"Nowhere", u"Key", u"Error", 260, u"Error", 5},
      {u"Section", u"; Comment", u"none", 260, u"none", 4},     // comments are not keys
      {u"Section", u"Key", u"d", 3, u"Va", 2},                  // cut to size-1
      {u"Section", u"Key", u"d", 1, u"", 0},
      {u"Section", u"Missing", u"abcdef", 4, u"abc", 3},        // the default is cut too
      {u"other", u"k", u"d", 260, u"v", 1},
  };
  for (const auto& c : cases) {
    Got g = Query(c.app, c.key, c.def, c.size, f);
    EXPECT_EQ(zv::ToUtf8(g.text), zv::ToUtf8(c.want)) << zv::ToUtf8(c.key);
    EXPECT_EQ(g.ret, c.ret) << zv::ToUtf8(c.key);
  }
  // A missing file gives the default too.
  Got g = Query(u"Section", u"Key", u"ERROR", 260, File("absent.ini"));
  EXPECT_EQ(g.text, u"ERROR");
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  WCHAR none[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetPrivateProfileStringW(u"Section", u"Key", u"d", none, 0, f.c_str()), 0u);
  EXPECT_EQ(none[0], u'x');  // size 0 writes nothing

  char narrow[260];
  EXPECT_EQ(GetPrivateProfileStringA("SECTION", "hex", "", narrow, 260, zv::U16ToMb(f).c_str()), 4u);
  EXPECT_STREQ(narrow, "0x1F");
}

TEST_F(IniTest, SectionAndKeyListings) {
  Put("m.ini", kIni);
  std::u16string f = File("m.ini");
  using namespace std::string_literals;
  Got s = Query(nullptr, nullptr, u"ignored", 260, f);
  EXPECT_EQ(s.text.substr(0, 24), u"Section\0other\0SECTION\0\0#"s);
  EXPECT_EQ(s.ret, 22u);
  Got k = Query(u"other", nullptr, nullptr, 260, f);
  EXPECT_EQ(k.text.substr(0, 4), u"K\0\0#"s);
  EXPECT_EQ(k.ret, 2u);
  // Too small: the last name is cut and the buffer ends with two NULs; size-2 returned.
  Got cut = Query(nullptr, nullptr, nullptr, 10, f);
  EXPECT_EQ(cut.text, u"Section\0\0\0"s);
  EXPECT_EQ(cut.ret, 8u);
  Got cut2 = Query(u"Section", nullptr, nullptr, 6, f);
  EXPECT_EQ(cut2.text, u"Key\0\0\0"s);
  EXPECT_EQ(cut2.ret, 4u);
  Got missing = Query(u"Nowhere", nullptr, u"def", 260, f);
  EXPECT_EQ(missing.ret, 0u);
  EXPECT_EQ(missing.text[0], u'\0');

  WCHAR sec[64];
  DWORD n = GetPrivateProfileSectionW(u"OTHER", sec, 64, f.c_str());
  EXPECT_EQ(std::u16string(sec, n + 1), u"K=v\0\0"s);
  EXPECT_EQ(n, 4u);
  char names[64];
  EXPECT_EQ(GetPrivateProfileSectionNamesA(names, 64, zv::U16ToMb(f).c_str()), 22u);
  EXPECT_STREQ(names + 8, "other");
}

TEST_F(IniTest, IntegerValues) {
  Put("m.ini", kIni);
  std::u16string f = File("m.ini");
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"Section", u"Number", 5, f.c_str())), -42);
  EXPECT_EQ(GetPrivateProfileIntW(u"Section", u"Hex", 5, f.c_str()), 31u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Section", u"Key", 5, f.c_str()), 0u);     // no digits
  EXPECT_EQ(GetPrivateProfileIntW(u"Section", u"Empty", 5, f.c_str()), 5u);   // empty: the default
  EXPECT_EQ(GetPrivateProfileIntW(u"Section", u"Missing", 7, f.c_str()), 7u);
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("x", "y", -3, "C:\\absent.ini")), -3);
}

TEST_F(IniTest, WritesCreateReplaceAndDeleteKeepingTheRest) {
  std::u16string f = File("w.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"New", u"A", u"1", f.c_str()));
  EXPECT_EQ(Get("w.ini"), "[New]\r\nA=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"new", u"a", u"two words", f.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"New", u"B", u"3", f.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"C", u"4", f.c_str()));
  EXPECT_EQ(Get("w.ini"), "[New]\r\nA=two words\r\nB=3\r\n[Other]\r\nC=4\r\n");  // key spelling kept
  ASSERT_TRUE(WritePrivateProfileStringW(u"New", u"A", nullptr, f.c_str()));
  EXPECT_EQ(Get("w.ini"), "[New]\r\nB=3\r\n[Other]\r\nC=4\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"NEW", nullptr, nullptr, f.c_str()));
  EXPECT_EQ(Get("w.ini"), "[Other]\r\nC=4\r\n");

  // Comments, blank lines, order and line ends of an existing file stay as they were.
  Put("m.ini", kIni);
  std::u16string m = File("m.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Section", u"Key", u"Changed", m.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Section", u"Added", u"1", m.c_str()));
  std::string want = kIni;
  want.replace(want.find("Key=Value"), 9, "Key=Changed");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Section", u"spaced", u"new", m.c_str()));
  want.replace(want.find("  Spaced   =   padded value   "), 30, "  Spaced   =new");
  want.insert(want.find("\r\n\r\n[other]") + 2, "Added=1\r\n");
  EXPECT_EQ(Get("m.ini"), want);
  WCHAR buf[32];
  EXPECT_EQ(GetPrivateProfileStringW(u"section", u"key", u"", buf, 32, m.c_str()), 7u);
  EXPECT_EQ(std::u16string(buf), u"Changed");

  // Deleting from a missing file creates nothing.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", nullptr, File("none.ini").c_str()));
  EXPECT_FALSE(fs::exists(dir_ / "none.ini"));
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", (win_ + u"nodir\\x.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"K", u"v", f.c_str()));
}

TEST_F(IniTest, WritesThatWouldChangeTheFileStructureAreRefused) {
  std::u16string f = File("s.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"v", f.c_str()));
  std::string before = Get("s.ini");
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v\r\n[Admin]\r\nX=1", f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S]x", u"K", u"v", f.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K=1", u"v", f.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"[K", u"v", f.c_str()));
  EXPECT_EQ(Get("s.ini"), before);
}

TEST_F(IniTest, EncodingsBareNamesAndCodePages) {
  // UTF-16LE with a BOM is read, and written back in UTF-16LE.
  std::u16string body = u"[Sekt]\r\nName=日本\r\n";
  std::string le = "\xFF\xFE";
  for (char16_t c : body) {
    le.push_back(static_cast<char>(c & 0xFF));
    le.push_back(static_cast<char>(c >> 8));
  }
  Put("u.ini", le);
  WCHAR buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"sekt", u"name", u"", buf, 16, File("u.ini").c_str()), 2u);
  EXPECT_EQ(std::u16string(buf), u"日本");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sekt", u"Neu", u"語", File("u.ini").c_str()));
  std::string after = Get("u.ini");
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(GetPrivateProfileStringW(u"Sekt", u"Neu", u"", buf, 16, File("u.ini").c_str()), 1u);
  EXPECT_EQ(buf[0], u'語');

  Put("b.ini", "\xEF\xBB\xBF[S]\nk=\xC3\xA9\n");
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, 16, File("b.ini").c_str()), 1u);
  EXPECT_EQ(buf[0], u'é');

  // ANSI files follow the ANSI code page, Shift-JIS included.
  UINT saved = zv::AnsiCodePage();
  zv::SetAnsiCodePage(932);
  Put("j.ini", "[\x93\xFA\x96\x7B]\nkey=\x83\x65\x83\x58\x83\x67\n");
  EXPECT_EQ(GetPrivateProfileStringW(u"日本", u"KEY", u"", buf, 16, File("j.ini").c_str()), 3u);
  EXPECT_EQ(std::u16string(buf), u"テスト");
  char nb[16];
  EXPECT_EQ(GetPrivateProfileStringA("\x93\xFA\x96\x7B", "key", "", nb, 16, zv::U16ToMb(File("j.ini")).c_str()), 6u);
  EXPECT_STREQ(nb, "\x83\x65\x83\x58\x83\x67");
  zv::SetAnsiCodePage(saved);

  // A bare file name lives in the Windows folder.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "v", "zvbare.ini"));
  EXPECT_TRUE(fs::exists(zv::MapPath(u"C:\\Windows\\zvbare.ini")));
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", nb, 16, "ZVBARE.INI"), 1u);
}

TEST_F(IniTest, AbsurdFilesAreHandled) {
  // A 4 MiB line and thousands of sections: read without hanging, values cut to the buffer.
  std::string big = "[S]\nk=" + std::string(4u << 20, 'x') + "\n";
  for (int i = 0; i < 5000; ++i) big += "[s" + std::to_string(i) + "]\n";
  big += std::string(10000, '[');
  Put("big.ini", big);
  WCHAR buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, 8, File("big.ini").c_str()), 7u);
  EXPECT_EQ(GetPrivateProfileStringW(u"s4999", nullptr, u"", buf, 8, File("big.ini").c_str()), 0u);
  // Binary garbage is not an INI file, but not a crash either.
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 131) & 0xFF));
  Put("junk.ini", junk);
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"def", buf, 8, File("junk.ini").c_str()), 3u);
  // Larger than the profile limit: treated as unreadable, the default comes back.
  {
    std::ofstream huge(dir_ / "huge.ini", std::ios::binary);
    huge << "[S]\nk=v\n";
    huge.seekp((64u << 20) + 10);
    huge << 'x';
  }
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"dflt", buf, 8, File("huge.ini").c_str()), 4u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"w", File("huge.ini").c_str()));
}

// A parsed file is kept while its identity holds. Another process rewriting
// it in place with the same size and putting its modification time back
// leaves inode, size and modification time as they were, but moves the
// change time: the next read sees the new text. So does a replacement by a
// rename, and a removal.
TEST_F(IniTest, KeptParsesSeeAnotherProcesssChanges) {
  Put("kept.ini", "[S]\r\nk=first\r\n");
  const std::u16string file = File("kept.ini");
  auto value = [&] { return Query(u"S", u"k", u"none", 32, file).text; };
  EXPECT_EQ(value(), u"first");
  EXPECT_EQ(value(), u"first");
  const std::string path = (dir_ / "kept.ini").string();
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Same size, same inode, the modification time set back to the nanosecond.
  // (after a pause longer than a tick of the file system's clock)
  const std::string rewrite = "sleep 0.05 && printf '[S]\\r\\nk=other\\r\\n' 1<> '" + path + "' && touch -m -d '@" +
                              std::to_string(before.st_mtim.tv_sec) + "." +
                              std::to_string(1000000000 + before.st_mtim.tv_nsec).substr(1) + "' '" + path + "'";
  ASSERT_EQ(std::system(rewrite.c_str()), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(value(), u"other");
  ASSERT_EQ(std::system(("printf '[S]\\r\\nk=renamed\\r\\n' > '" + path + ".new' && mv '" + path + ".new' '" + path +
                         "'").c_str()),
            0);
  EXPECT_EQ(value(), u"renamed");
  ASSERT_EQ(std::system(("rm '" + path + "'").c_str()), 0);
  EXPECT_EQ(value(), u"none");
}

// Within one call chain's scope (zv::RootCheckScope) a profile is mapped and
// read once: the parse read first stands for the chain's later reads, so
// another process's rewrite is seen by the next chain, and at once by a
// thread without a scope. This process's own write is seen at once, inside
// the scope too, and a root of another text is read as its own.
TEST_F(IniTest, ACallChainReadsAProfileOnce) {
  const std::string rootText = zv::Root().string();
  const zv_test::ScopedEnv root("ZV_ROOT", rootText.c_str());
  Put("chain.ini", "[S]\r\nk=first\r\n");
  const std::u16string file = File("chain.ini");
  const std::string path = (dir_ / "chain.ini").string();
  auto value = [&] { return Query(u"S", u"k", u"none", 32, file).text; };
  auto rewrite = [&](const char* text) {
    const std::string cmd = "printf '" + std::string(text) + "' > '" + path + ".new' && mv '" + path + ".new' '" +
                            path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  {
    const zv::RootCheckScope scope;
    EXPECT_EQ(value(), u"first");
    rewrite("[S]\\r\\nk=second\\r\\n");
    EXPECT_EQ(value(), u"first");  // the chain's read stands
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"missing", 7, file.c_str()), 7u);
    std::u16string other;
    std::thread([&] { other = value(); }).join();
    EXPECT_EQ(other, u"second");  // a thread without a scope looks
    {
      const zv::RootCheckScope inner;
      EXPECT_EQ(value(), u"first");  // nested: still the outer chain's read
    }
    // This process's write: seen at once, and the file it wrote stands.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"own", file.c_str()));
    EXPECT_EQ(value(), u"own");
    rewrite("[S]\\r\\nk=third\\r\\n");
    EXPECT_EQ(value(), u"own");
    // Another root's file of the same name is its own.
    const fs::path otherRoot = dir_ / "other-root";
    fs::create_directories(otherRoot / "c/ini" / dir_.filename());
    std::ofstream(otherRoot / "c/ini" / dir_.filename() / "chain.ini", std::ios::binary) << "[S]\r\nk=elsewhere\r\n";
    root.Set(otherRoot.c_str());
    EXPECT_EQ(value(), u"elsewhere");
    root.Set(rootText.c_str());
    EXPECT_EQ(value(), u"own");
  }
  EXPECT_EQ(value(), u"third");  // the scope's end: the file as it is now
}
