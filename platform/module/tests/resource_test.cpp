// Resource calls on the test module (loaded as code and as data).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, with no error reported here.
std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copies the resource into a vector so tests can compare contents with ==. When LockResource gives
// null the result is empty, so a failed load shows as a mismatch against a non-empty file.
std::vector<uint8_t> ResourceBytes(HMODULE h, HRSRC r) {
  HGLOBAL g = LoadResource(h, r);
  const auto* p = static_cast<const uint8_t*>(LockResource(g));
  DWORD n = SizeofResource(h, r);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

const fs::path kData = ZV_TESTMOD_DATA;

// The parameter is the flags word for LoadLibraryExA, so each TEST_P below runs once per way of
// loading and must hold for all of them.
class Resources : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    h = LoadLibraryExA(ZV_TESTMOD_PATH, nullptr, GetParam());
    ASSERT_NE(h, nullptr) << zv::ModuleErrorText();
  }
  void TearDown() override {
    // gtest runs TearDown even after the ASSERT in SetUp has failed, and then h is still null.
    if (h) {
      EXPECT_TRUE(FreeLibrary(h));
    }
  }
  HMODULE h = nullptr;
};

// Numbers here are 529 for the type and 99 for the name. FindResourceW takes the name before the
// type, while the FindResourceEx calls further down take the type first.
TEST_P(Resources, BinaryTypesByNumberAndText) {
  const auto block = FileBytes(kData / "block320.bin");
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(99), MAKEINTRESOURCEW(529));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(h, r), 320u);
  EXPECT_EQ(ResourceBytes(h, r), block);
  EXPECT_EQ(ResourceBytes(nullptr, r), block);  // the module is taken from the resource
  // The data must start at a multiple of 8, so callers can lay structures with 8-byte fields over
  // it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LockResource(LoadResource(h, r))) % 8, 0u);

  // "#n" is the number n; names ignore case; the type may be a name.
  EXPECT_EQ(FindResourceA(h, "#99", "#529"), r);
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCEA(4), MAKEINTRESOURCEA(1001)) != nullptr, true);
  // The narrow and wide calls must give the same handle for one resource, so handles can be
  // compared directly.
  HRSRC logo = FindResourceA(h, "logo", "CUSTOMTYPE");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(FindResourceW(h, u"LOGO", u"customType"), logo);
  EXPECT_EQ(ResourceBytes(h, logo), block);
  EXPECT_EQ(ResourceBytes(h, FindResourceA(h, MAKEINTRESOURCEA(7), RT_RCDATA)), block);

  // An empty resource is found and has size 0.
  HRSRC empty = FindResourceW(h, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(531));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SizeofResource(h, empty), 0u);
  // A null result from LoadResource therefore means failure, not emptiness; only the size tells
  // that there are no bytes.
  EXPECT_NE(LoadResource(h, empty), nullptr);
}

// The error names the level at which the search stopped. Type 517 does not exist, so its name is
// not considered; type 529 exists, so name 98 is what is missing. The text "#70000" is above
// 65535, the largest 16-bit id, and must count as a missing name rather than wrap round to 70000 -
// 65536 = 4464.
TEST_P(Resources, MissingResourcesSayWhich) {
  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    DWORD error;
  } cases[] = {
      {MAKEINTRESOURCEW(517), MAKEINTRESOURCEW(9), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEW(529), MAKEINTRESOURCEW(98), ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(529), u"#98", ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"NOTYPE", MAKEINTRESOURCEW(1), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"CUSTOMTYPE", u"LOGO2", ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"CUSTOMTYPE", u"", ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_BITMAP, u"#70000", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so an error left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(h, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Handles that are not what they claim.
  int junk = 0;
  // The address of a local int is non-null and readable, so a null check alone would not refuse it
  // as a module or resource handle.
  EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(&junk), MAKEINTRESOURCEW(99), MAKEINTRESOURCEW(529)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SizeofResource(h, reinterpret_cast<HRSRC>(&junk)), 0u);
  EXPECT_EQ(LoadResource(h, reinterpret_cast<HRSRC>(&junk)), nullptr);
  EXPECT_EQ(LoadResource(h, nullptr), nullptr);
}

// The resource 529/99 exists in two languages with different bytes, so the bytes show which one
// was chosen. Without a language, or with language 0, the English one is expected; 0x409 (1033)
// and 0x411 (1041) ask for English and Japanese by number.
TEST_P(Resources, LanguagesChooseAsWindows) {
  const auto en = FileBytes(kData / "block320.bin");
  const auto ja = FileBytes(kData / "block320_ja.bin");
  EXPECT_EQ(ResourceBytes(h, FindResourceA(h, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529))), en);
  EXPECT_EQ(ResourceBytes(h, FindResourceExA(h, MAKEINTRESOURCEA(529), MAKEINTRESOURCEA(99), 0)), en);
  EXPECT_EQ(ResourceBytes(h, FindResourceExA(h, MAKEINTRESOURCEA(529), MAKEINTRESOURCEA(99), 0x409)), en);
  EXPECT_EQ(ResourceBytes(h, FindResourceExA(h, MAKEINTRESOURCEA(529), MAKEINTRESOURCEA(99), 0x411)), ja);
  // Only 1033 holds the texture: another English finds nothing of its own.
  SetLastError(0);
  // 0x809 and 0x409 share the primary language 9 and differ only in the sublanguage. An explicit
  // request must match the whole number, with no fallback to a related language.
  EXPECT_EQ(FindResourceExA(h, MAKEINTRESOURCEA(1001), MAKEINTRESOURCEA(4), 0x809), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
  EXPECT_EQ(FindResourceExA(h, MAKEINTRESOURCEA(529), MAKEINTRESOURCEA(99), 0x407), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
}

TEST_P(Resources, BitmapsAndIconsAsTheResourceCompilerStoresThem) {
  const auto bmp = FileBytes(kData / "tiny.bmp");
  // A .bmp file starts with a 14-byte file header that the resource does not keep, so the stored
  // bytes begin at the bitmap info header.
  const std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
  EXPECT_EQ(ResourceBytes(h, FindResourceW(h, MAKEINTRESOURCEW(2310), RT_BITMAP)), dib);
  EXPECT_EQ(ResourceBytes(h, FindResourceW(h, u"IDB_ZAVRO_BITMAP", RT_BITMAP)), dib);
  EXPECT_EQ(ResourceBytes(h, FindResourceW(h, u"idb_zavro_bitmap", RT_BITMAP)), dib);

  // The group names its single image by id 1; the image is the .ico's image.
  const auto ico = FileBytes(kData / "tiny.ico");
  const auto group = ResourceBytes(h, FindResourceW(h, MAKEINTRESOURCEW(3200), RT_GROUP_ICON));
  // A group has a 6-byte header and 14 bytes per image. An entry in the .ico file has 16 bytes,
  // because it ends in a 4-byte file offset where the group has a 2-byte resource id. The fields
  // before that sit at the same places, which is why byte 6 is the width in both.
  ASSERT_EQ(group.size(), 6u + 14u);
  EXPECT_EQ(group[2], 1);  // type: icon
  EXPECT_EQ(group[4], 1);  // one image
  EXPECT_EQ(group[6], ico[6]);  // width
  // The top byte is widened before the shift, since a promoted int would be shifted into its sign
  // bit.
  const uint32_t bytes = group[14] | (group[15] << 8) | (group[16] << 16) | (uint32_t(group[17]) << 24);
  const uint16_t id = group[18] | (group[19] << 8);
  EXPECT_EQ(id, 1);
  // The offset in the .ico entry locates the image, and the length from the group says how much of
  // the file to compare.
  const uint32_t off = ico[18] | (ico[19] << 8) | (ico[20] << 16) | (uint32_t(ico[21]) << 24);
  const auto image = ResourceBytes(h, FindResourceW(h, MAKEINTRESOURCEW(id), RT_ICON));
  ASSERT_EQ(image.size(), bytes);
  EXPECT_EQ(image, std::vector<uint8_t>(ico.begin() + off, ico.begin() + off + bytes));
}

// Strings are stored in blocks of 16: string id is entry id % 16 of block id / 16 + 1. So 15 is
// the last entry of block 1, 16 the first of block 2, and 40000 the first of block 2501. The cases
// sit on these edges, where a slip in the arithmetic would show.
TEST_P(Resources, LoadStringCopiesCutsAndPoints) {
  WCHAR buf[64];
  struct Case {
    UINT id;
    int size;
    std::u16string expect;
  } cases[] = {
      {1, 64, u"One"},
      {15, 64, u"Fifteen"},
      {16, 64, u"Sixteen: the second block"},
      {17, 64, u"Tab\there, line\nnext, quote \" and backslash \\"},
      {18, 64, u"Gr\u00fc\u00dfe \u2713"},
      {100, 64, u"Hello, world"},
      {40000, 64, u"High"},
      {100, 6, u"Hello"},  // cut to size - 1 and terminated
      {100, 1, u""},
      {2, 64, u""},      // absent from a present block
      {99, 64, u""},     // absent block
      {65535, 64, u""},  // last block, absent
  };
  for (const auto& c : cases) {
    // The filler proves that the call writes the terminator itself, even when the string is absent
    // and the result is empty.
    std::fill(std::begin(buf), std::end(buf), u'#');
    int n = LoadStringW(h, c.id, buf, c.size);
    // The count leaves out the terminator: with room for 6, "Hello" is stored and 5 returned.
    EXPECT_EQ(n, static_cast<int>(c.expect.size())) << c.id;
    EXPECT_EQ(std::u16string(buf), c.expect) << c.id;
  }
  // Size 0: a read-only pointer to the text in the resource, not terminated.
  const WCHAR* p = nullptr;
  // With size 0 the buffer argument is really the address of a pointer, which the call fills in.
  // The length must come from the return value, hence the explicit 25 below.
  EXPECT_EQ(LoadStringW(h, 16, reinterpret_cast<LPWSTR>(&p), 0), 25);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(p, 25), u"Sixteen: the second block");
  p = reinterpret_cast<const WCHAR*>(&buf);
  EXPECT_EQ(LoadStringW(h, 2, reinterpret_cast<LPWSTR>(&p), 0), 0);
  EXPECT_EQ(LoadStringW(h, 1, nullptr, 10), 0);
}

TEST_P(Resources, LoadStringAInTheAnsiCodePage) {
  char buf[32];
  EXPECT_EQ(LoadStringA(h, 1, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "One");
  // U+2713 has no 1252 form and becomes '?'.
  EXPECT_EQ(LoadStringA(h, 18, buf, sizeof buf), 7);
  // The literal is split because a hex escape takes every hex digit that follows, so the "e" would
  // become part of \xdf.
  EXPECT_STREQ(buf, "Gr\xfc\xdf" "e ?");
  // The size counts the terminator, so 4 bytes hold three characters.
  EXPECT_EQ(LoadStringA(h, 100, buf, 4), 3);
  EXPECT_STREQ(buf, "Hel");
  // Unlike the wide call, size 0 gives no pointer here, just 0.
  EXPECT_EQ(LoadStringA(h, 100, buf, 0), 0);
}

TEST_P(Resources, EnumeratesNamesOfAType) {
  std::vector<std::string> seen;
  // The lambda captures nothing, so it can convert to a plain function pointer; the result vector
  // travels through the LONG_PTR parameter instead.
  auto cb = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
    auto* out = reinterpret_cast<std::vector<std::string>*>(param);
    // The name may be a small integer in place of a pointer, so it must be tested before it is
    // read as text. Numbers are recorded as "#2310".
    out->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name);
    return TRUE;
  };
  EXPECT_TRUE(EnumResourceNamesA(h, RT_BITMAP, cb, reinterpret_cast<LONG_PTR>(&seen)));
  // Named entries are expected before numbered ones.
  EXPECT_EQ(seen, (std::vector<std::string>{"IDB_ZAVRO_BITMAP", "#2310"}));
  seen.clear();
  // Two languages of 529/99 are one name.
  EXPECT_TRUE(EnumResourceNamesA(h, MAKEINTRESOURCEA(529), cb, reinterpret_cast<LONG_PTR>(&seen)));
  EXPECT_EQ(seen, (std::vector<std::string>{"#99"}));
  auto stop = [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return FALSE; };
  // A callback that returns FALSE makes the whole call return FALSE, and the last error separates
  // that from a type that does not exist.
  EXPECT_FALSE(EnumResourceNamesW(h, RT_STRING, stop, 0));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
  EXPECT_FALSE(EnumResourceNamesW(h, MAKEINTRESOURCEW(517), stop, 0));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(CodeAndData, Resources,
                         ::testing::Values(DWORD{0}, LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_IMAGE_RESOURCE),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("Code")
                                  : info.param == LOAD_LIBRARY_AS_DATAFILE ? std::string("DataFile")
                                                                           : std::string("ImageResource");
                         });

TEST(ResourcesOfOtherModules, ProgramWithoutResources) {
  // A null handle stands for the running program. Having no resources at all is a different error
  // from having resources but lacking the type.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  WCHAR buf[8];
  EXPECT_EQ(LoadStringW(nullptr, 1, buf, 8), 0);
  // The buffer was never initialised, so this holds only if the failed call wrote an empty string.
  EXPECT_EQ(buf[0], 0);
}

// The size function runs inside the loaded module, on handles this program made, so both sides
// must agree on what a handle is.
TEST(ResourcesOfOtherModules, HandleMadeHereServesTheModulesOwnCopy) {
  HMODULE code = LoadLibraryA(ZV_TESTMOD_PATH);
  ASSERT_NE(code, nullptr);
  HMODULE data = LoadLibraryExA(ZV_TESTMOD_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(code, data);
  auto size = reinterpret_cast<DWORD (*)(HMODULE, unsigned, unsigned)>(GetProcAddress(code, "ZvTestResourceSize"));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size(data, 529, 99), 320u);
  EXPECT_EQ(size(code, 529, 99), 320u);
  // ZvTestResourceSize returns this value when the lookup fails, which keeps it apart from an
  // empty resource of size 0.
  EXPECT_EQ(size(data, 517, 9), 0xFFFFFFFFu);
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_TRUE(FreeLibrary(code));
}

TEST(ResourcesOfOtherModules, BareContainerFileLoadsAsData) {
  // The section's bytes alone (as a resource-only file) serve the same way.
  HMODULE mod = LoadLibraryExA(ZV_TESTMOD_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(mod, nullptr);
  HRSRC r = FindResourceA(mod, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529));
  ASSERT_NE(r, nullptr);
  // Copied before FreeLibrary, because the resource's memory goes with the module.
  const auto block = ResourceBytes(mod, r);
  FreeLibrary(mod);

  const fs::path blob = ZV_TESTMOD_BLOB;
  const fs::path copy = fs::path(std::getenv("ZV_ROOT")) / "bare.res";
  fs::create_directories(copy.parent_path());
  fs::copy_file(blob, copy, fs::copy_options::overwrite_existing);
  HMODULE bare = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(bare, nullptr) << zv::ModuleErrorText();
  EXPECT_EQ(ResourceBytes(bare, FindResourceA(bare, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529))), block);
  WCHAR buf[16];
  EXPECT_EQ(LoadStringW(bare, 1, buf, 16), 3);
  FreeLibrary(bare);
  // As code it is no module.
  EXPECT_EQ(LoadLibraryA(copy.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

}  // namespace
