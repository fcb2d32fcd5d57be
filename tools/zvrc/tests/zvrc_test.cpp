// The resource compiler: scripts to containers, and errors with line numbers.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "platform/module/rescontainer.h"
#include "platform/module/version.h"
#include "tools/zvrc/compiler.h"

namespace fs = std::filesystem;
using zv::res::Key;

// POSIX leaves the declaration of environ to the program. RunTool passes it on so that the tool
// runs with the test's own environment.
extern char** environ;

namespace {

// The folder serves twice: bare file names in the scripts are looked up in it, and error messages
// are expected to begin with its path.
const fs::path kData = ZVRC_DATA;

// Compiles text as a script lying in the test data folder.
zvrc::Result Compile(const std::string& text) { return zvrc::CompileText(text, kData / "test.rc"); }

// Parses the container afresh and copies one entry out, since the bytes must outlive the local
// Container. A missing entry gives an empty vector, just as an entry without bytes would, and the
// tests use that to check for absence. Language 1033 is US English.
std::vector<uint8_t> Get(const zvrc::Result& r, const Key& type, const Key& id, uint16_t lang = 1033) {
  zv::res::Container c;
  std::string err;
  EXPECT_TRUE(c.Parse(r.container, err)) << err;
  int i = c.Find(type, id, lang);
  if (i < 0) return {};
  auto d = c.Data(c.entries()[i]);
  return {d.begin(), d.end()};
}

// String id n belongs to block n / 16 + 1 at index n % 16. A block is stored whole, as sixteen
// strings, each a 16-bit length followed by that many UTF-16 units with no terminator.
TEST(Zvrc, StringTablesInBlocksOfSixteen) {
  auto r = Compile(
      "# comment\n"
      "\n"
      "  // another comment\n"
      "STRING 17 \"Hi\"\n"
      "string 0x1F \"\\u00e9\\n\"\n"
      "STRING 0 \"\"\n");
  // The message part is evaluated only when the assertion fails, so errors[0] is not touched on an
  // empty list.
  ASSERT_TRUE(r.errors.empty()) << r.errors[0];
  // Block 2 holds ids 16..31: id 17 at index 1, id 31 at index 15.
  std::vector<uint8_t> want = {0, 0, 2, 0, 'H', 0, 'i', 0};
  // Indexes 2 to 14 have no string but still take a zero length word each.
  for (int i = 2; i < 15; ++i) want.insert(want.end(), {0, 0});
  want.insert(want.end(), {2, 0, 0xE9, 0, '\n', 0});
  EXPECT_EQ(Get(r, Key::Num(6), Key::Num(2)), want);
  // Id 0 with empty text makes block 1 of sixteen empty strings.
  EXPECT_EQ(Get(r, Key::Num(6), Key::Num(1)), std::vector<uint8_t>(32, 0));
}

TEST(Zvrc, FilesBitmapsIconsAndLanguages) {
  auto r = Compile(
      "FILE 529 99 block320.bin\n"
      "RCDATA 7 \"block320.bin\"\n"
      "RCDATA 525 99 block320.bin\n"
      "DIALOG 1240 block320.bin\n"
      "BITMAP IDB_LOGO tiny.bmp\n"
      "ICON 3200 tiny.ico\n"
      "ICON 3201 two.ico\n"
      "LANGUAGE 1041\n"
      "FILE 529 99 block320_ja.bin\n");
  ASSERT_TRUE(r.errors.empty()) << r.errors[0];
  std::ifstream in(kData / "block320.bin", std::ios::binary);
  std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Get(r, Key::Num(529), Key::Num(99)), block);
  EXPECT_EQ(Get(r, Key::Num(10), Key::Num(7)), block);
  EXPECT_EQ(Get(r, Key::Num(525), Key::Num(99)), block);
  EXPECT_EQ(Get(r, Key::Num(5), Key::Num(1240)), block);
  EXPECT_EQ(Get(r, Key::Num(529), Key::Num(99), 1041).size(), 320u);
  // A bitmap resource leaves out the 14-byte BITMAPFILEHEADER. The script says IDB_LOGO and the
  // lookup idb_logo, so this also requires that the case of a name does not matter.
  EXPECT_EQ(Get(r, Key::Num(2), Key::Name(u"idb_logo")).size(), 90u - 14u);
  // Icon images are numbered across the script: 1 for the first file, 2 and 3 for the second.
  auto g = Get(r, Key::Num(14), Key::Num(3201));
  // A group is a 6-byte header with the image count at offset 4, then 14 bytes per image, with the
  // width at offset 0 and the image's id at offset 12. The second entry therefore starts at 6 + 14
  // = 20.
  ASSERT_EQ(g.size(), 6u + 2 * 14u);
  EXPECT_EQ(g[4], 2);
  EXPECT_EQ(g[6], 32);  // first image 32 pixels wide
  EXPECT_EQ(g[6 + 12] | (g[6 + 13] << 8), 2);
  EXPECT_EQ(g[20], 16);
  EXPECT_EQ(g[20 + 12] | (g[20 + 13] << 8), 3);
  EXPECT_FALSE(Get(r, Key::Num(3), Key::Num(3)).empty());
  EXPECT_TRUE(Get(r, Key::Num(3), Key::Num(4)).empty());
  // Every file read is a dependency.
  EXPECT_EQ(r.inputs.size(), 9u);  // the script and eight files
}

TEST(Zvrc, ErrorsNameTheLine) {
  // Lines count from 1, and says may occur anywhere in the first message.
  struct Case {
    std::string script;
    int line;
    std::string says;
  } cases[] = {
      {"FOO 1 2\n", 1, "unknown statement"},
      {"\nSTRING x \"a\"\n", 2, "bad string id"},
      {"STRING 70000 \"a\"\n", 1, "bad string id"},
      {"STRING 1 abc\n", 1, "quoted"},
      {"STRING 1 \"abc\n", 1, "missing closing quote"},
      {"STRING 1 \"a\\qb\"\n", 1, "unknown escape"},
      {"STRING 1 \"\\u12\"\n", 1, "four hexadecimal"},
      {"STRING 1 \"\\ud800\"\n", 1, "surrogate"},
      {"STRING 1 \"\xff\xfe\"\n", 1, "UTF-8"},
      {"STRING 1 \"a\"\nSTRING 2 \"b\"\nSTRING 1 \"c\"\n", 3, "already defined at line 1"},
      {"STRING 1 \"a\" extra\n", 1, "expected"},
      {"BITMAP 1 nofile.bmp\n", 1, "cannot find file"},
      {"BITMAP 1 block320.bin\n", 1, "not a BMP"},
      {"ICON 1 tiny.bmp\n", 1, "not an icon"},
      {"FILE 529 99\n", 1, "expected"},
      {"FILE 70000 1 block320.bin\n", 1, "bad type"},
      {"FILE bad-name 1 block320.bin\n", 1, "bad type"},
      {"FILE 10 0x10000 block320.bin\n", 1, "bad id"},
      {"LANGUAGE x\n", 1, "bad language"},
      {"RCDATA 1 2 3 4\n", 1, "expected"},
      {"FILE 10 7 block320.bin\n\nRCDATA 7 block320.bin\n", 3, "duplicate"},
      {"\"STRING\" 1 \"a\"\n", 1, "keyword"},
      {"FILE 10 ab\"c block320.bin\n", 1, "quote inside"},
      {"TOOLBAR 139 16\n", 1, "expected"},
      {"TOOLBAR 139 16 16 1 x\n", 1, "bad command"},
      {"MENU 128 POPUP \"A\" 1 \"a\"\n", 1, "POPUP without END"},
      {"MENU 128 1 \"a\" END\n", 1, "END without POPUP"},
      {"MENU 128 POPUP \"A\" END\n", 1, "empty"},
      {"MENU 128 1 a\n", 1, "quoted text"},
      {"VERSION 1 1.0.0 1.0.0.0 000004e4\n", 1, "bad version"},
      {"VERSION 1 1.0.0.0 1.0.0.0 4e4\n", 1, "bad string table"},
      {"VERSION 1 1.0.0.0 1.0.0.0 000004e4 \"Key\"\n", 1, "expected"},
  };
  for (const auto& c : cases) {
    auto r = Compile(c.script);
    ASSERT_FALSE(r.errors.empty()) << c.script;
    EXPECT_TRUE(r.container.empty());
    const std::string prefix = (kData / "test.rc").string() + ":" + std::to_string(c.line) + ": ";
    // rfind with position 0 can match only at the very start, so the message must begin with path
    // and line.
    EXPECT_EQ(r.errors[0].rfind(prefix, 0), 0u) << r.errors[0];
    EXPECT_NE(r.errors[0].find(c.says), std::string::npos) << r.errors[0];
  }
  // A byte order mark and CR LF line ends are fine.
  EXPECT_TRUE(Compile("\xEF\xBB\xBFSTRING 1 \"a\"\r\nSTRING 2 \"b\"\r\n").errors.empty());
  // Every bad line is reported, not just the first.
  auto r = Compile("FOO\nBAR\nSTRING 1 \"ok\"\nBAZ\n");
  EXPECT_EQ(r.errors.size(), 3u);
}

// Toolbars, menus and version blocks as their readers take them: the
// toolbar's words, the standard menu template, the version tree through the
// module's version lookup.
TEST(Zvrc, ToolbarsMenusAndVersionBlocks) {
  auto r = Compile(
      "TOOLBAR 139 16 15 32773 SEPARATOR 0x8001\n"
      "MENU 128 POPUP \"&File\" 57600 \"&New\" SEPARATOR END 57664 \"About\"\n"
      "VERSION 1 1.2.3.4 5.6.7.8 000004e4 \"ProductVersion\" \"5.6\" \"LegalCopyright\" \"(C) Z. All.\"\n");
  ASSERT_TRUE(r.errors.empty()) << r.errors[0];
  // Little-endian words: version 1, width 16, height 15, count 3, then the commands. 32773 is
  // 0x8005, stored as 05 80, and a separator is command 0.
  EXPECT_EQ(Get(r, Key::Num(241), Key::Num(139)),
            (std::vector<uint8_t>{1, 0, 16, 0, 15, 0, 3, 0, 0x05, 0x80, 0, 0, 0x01, 0x80}));
  // POPUP, an item, a separator ending the pop-up, the last top item.
  std::vector<uint8_t> menu{0, 0, 0, 0, 0x10, 0};
  for (char c : std::string("&File")) menu.insert(menu.end(), {uint8_t(c), 0});
  // The first two bytes end "&File"; then come the item's flags, 0, and its id, 57600 = 0xE100.
  // The pop-up entry above has no id, so its text follows its flags directly.
  menu.insert(menu.end(), {0, 0, 0, 0, 0x00, 0xE1});
  for (char c : std::string("&New")) menu.insert(menu.end(), {uint8_t(c), 0});
  // After the end of "&New", the separator has flags 0x80 for the last item of a level, id 0 and
  // empty text. "About" closes the top level, so it carries 0x80 too, with id 57664 = 0xE140.
  menu.insert(menu.end(), {0, 0, 0x80, 0, 0, 0, 0, 0, 0x80, 0, 0x40, 0xE1});
  for (char c : std::string("About")) menu.insert(menu.end(), {uint8_t(c), 0});
  menu.insert(menu.end(), {0, 0});
  EXPECT_EQ(Get(r, Key::Num(4), Key::Num(128)), menu);
  const std::vector<uint8_t> block = Get(r, Key::Num(16), Key::Num(1));
  // 92 is 6 bytes of header words, 32 for the key VS_VERSION_INFO with its terminator, 2 of
  // padding and 52 of fixed information.
  ASSERT_GE(block.size(), 92u);
  EXPECT_EQ(size_t(block[0] | block[1] << 8), block.size());
  const void* v = nullptr;
  UINT len = 0;
  ASSERT_TRUE(zv::QueryVersionValue(block.data(), block.size(), u"\\", &v, &len));
  ASSERT_EQ(len, 52u);
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(v);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Two version numbers share one 32-bit value, the first in the high half: 1.2 gives 0x00010002.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwFileOS, 0x40004u);
  EXPECT_EQ(fixed->dwFileType, 1u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);
  struct Text {
    const char16_t* path;
    std::u16string value;
  } texts[] = {{u"\\StringFileInfo\\000004e4\\ProductVersion", u"5.6"},
               {u"\\StringFileInfo\\000004E4\\LegalCopyright", u"(C) Z. All."}};
  for (const Text& t : texts) {
    ASSERT_TRUE(zv::QueryVersionValue(block.data(), block.size(), t.path, &v, &len));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(v)), t.value);
    // The length counts UTF-16 units including the terminator, so "5.6" gives 4.
    EXPECT_EQ(len, t.value.size() + 1);
  }
  ASSERT_TRUE(zv::QueryVersionValue(block.data(), block.size(), u"\\VarFileInfo\\Translation", &v, &len));
  ASSERT_EQ(len, 4u);
  const auto* pair = static_cast<const uint8_t*>(v);
  // The table name 000004e4 split in two: language 0, then code page 0x04E4, which is 1252.
  EXPECT_EQ((std::vector<uint8_t>{pair[0], pair[1], pair[2], pair[3]}), (std::vector<uint8_t>{0, 0, 0xE4, 0x04}));
  EXPECT_FALSE(zv::QueryVersionValue(block.data(), block.size(), u"\\StringFileInfo\\000004e4\\Nope", &v, &len));
}

// Returns the exit status of the program, or -1 if it cannot be started or is ended by a signal.
// An emulator, where defined, goes in front and receives the tool's path as its first argument.
int RunTool(std::vector<std::string> args) {
#ifdef ZVRC_EMULATOR
  args.insert(args.begin(), ZVRC_EMULATOR);
#endif
  // The pointers refer to the strings in args, so args must not change from here on.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Zvrc, ToolWritesContainerAndDependencies) {
  const fs::path dir = fs::path(std::getenv("ZV_ROOT")) / "zvrc";
  fs::create_directories(dir);
  {
    // The temporary stream closes the file at the end of the statement, before the tool reads it.
    std::ofstream(dir / "my res.rc") << "FILE 529 99 \"" << (kData / "block320.bin").string() << "\"\n";
  }
  const fs::path out = dir / "out.bin", dep = dir / "out.d";
  ASSERT_EQ(RunTool({ZVRC_TOOL, "-o", out.string(), "--depfile", dep.string(), (dir / "my res.rc").string()}), 0);
  EXPECT_TRUE(fs::exists(out));
  std::ifstream in(dep);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind(out.string() + ":", 0), 0u) << text;
  EXPECT_NE(text.find("my\\ res.rc"), std::string::npos) << text;
  EXPECT_NE(text.find((kData / "block320.bin").string()), std::string::npos) << text;

  // Errors: status 1 and no output left behind.
  { std::ofstream(dir / "bad.rc") << "NOPE\n"; }
  // The output of the successful run must go first, or the check below would find that old file.
  fs::remove(out);
  EXPECT_EQ(RunTool({ZVRC_TOOL, "-o", out.string(), (dir / "bad.rc").string()}), 1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(RunTool({ZVRC_TOOL, (dir / "bad.rc").string()}), 2);
  EXPECT_EQ(RunTool({ZVRC_TOOL, "-o", out.string(), (dir / "missing.rc").string()}), 1);
}

}  // namespace
