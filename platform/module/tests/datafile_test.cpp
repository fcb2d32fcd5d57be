// A module loaded as a data file: its resources are there, none of its code
// runs. This program never loads the module as code before the last check.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace {

TEST(DataFile, ResourcesWithoutRunningCode) {
  ASSERT_EQ(std::getenv("ZV_TESTMOD_CONSTRUCTED"), nullptr);
  for (DWORD flags : {LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE, LOAD_LIBRARY_AS_IMAGE_RESOURCE,
                      DONT_RESOLVE_DLL_REFERENCES, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE}) {
    HMODULE h = LoadLibraryExA(ZV_TESTMOD_PATH, nullptr, flags);
    ASSERT_NE(h, nullptr) << zv::ModuleErrorText();
    EXPECT_TRUE(zv::IsDataModule(h));
    HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(h, r), 320u);
    WCHAR buf[16];
    EXPECT_EQ(LoadStringW(h, 100, buf, 16), 12);
    // No code: no exports either.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, "ZvTestAdd"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(1)), nullptr);
    // A data file is not a loaded module to GetModuleHandle.
    EXPECT_EQ(GetModuleHandleA("zvmodtest.dll"), nullptr);
    char path[4096];
    EXPECT_GT(GetModuleFileNameA(h, path, sizeof path), 0u);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(FreeLibrary(h));
  }
  EXPECT_EQ(std::getenv("ZV_TESTMOD_CONSTRUCTED"), nullptr);

  // Two data loads are two handles, each freed on its own.
  HMODULE a = LoadLibraryExA(ZV_TESTMOD_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HMODULE b = LoadLibraryExA(ZV_TESTMOD_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_NE(FindResourceA(b, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529)), nullptr);
  EXPECT_TRUE(FreeLibrary(b));

  // The marker works: loading the code does set it.
  HMODULE code = LoadLibraryA(ZV_TESTMOD_PATH);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(std::getenv("ZV_TESTMOD_CONSTRUCTED"), "1");
  FreeLibrary(code);
}

// A data module freed and loaded again takes the bytes kept from its first
// load while the file is unchanged, and reads the file again once it is
// rewritten in place (same size, another byte) or replaced by a rename.
TEST(DataFile, LoadedAgainSeesEveryChangeOfTheFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(std::getenv("ZV_ROOT")) / "kept-data";
  fs::create_directories(dir);
  const fs::path file = dir / "copy.so";
  std::ifstream in(ZV_TESTMOD_PATH, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ifstream blockIn(std::string(ZV_TESTMOD_DATA) + "/block320.bin", std::ios::binary);
  const std::string block((std::istreambuf_iterator<char>(blockIn)), std::istreambuf_iterator<char>());
  ASSERT_EQ(block.size(), 320u);
  // The block's first byte changed in every copy of it in the file (the
  // module holds it under several names), the file rewritten in place.
  std::string patched = image;
  for (size_t at = patched.find(block); at != std::string::npos; at = patched.find(block, at + 1))
    patched[at] = char(block[0] ^ 0x5A);
  ASSERT_NE(patched, image);
  auto rewrite = [](const fs::path& to, const std::string& bytes) {
    std::ofstream(to, std::ios::binary | std::ios::in | std::ios::out).write(bytes.data(), std::streamsize(bytes.size()));
  };
  std::ofstream(file, std::ios::binary).write(image.data(), std::streamsize(image.size()));
  // Only the bytes of a file unchanged for a second are kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto firstByte = [&]() -> int {
    HMODULE h = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!h) return -1;
    HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(7), MAKEINTRESOURCEA(10));
    HGLOBAL g = r ? LoadResource(h, r) : nullptr;
    const auto* p = g ? static_cast<const unsigned char*>(LockResource(g)) : nullptr;
    const int v = p && SizeofResource(h, r) == 320u ? p[0] : -2;
    FreeLibrary(h);
    return v;
  };
  const int original = static_cast<unsigned char>(block[0]);
  EXPECT_EQ(firstByte(), original);
  EXPECT_EQ(firstByte(), original) << "the unchanged file";
  rewrite(file, patched);
  EXPECT_EQ(firstByte(), original ^ 0x5A) << "rewritten in place";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(firstByte(), original ^ 0x5A);
  std::ofstream(dir / "next.so", std::ios::binary).write(image.data(), std::streamsize(image.size()));
  fs::rename(dir / "next.so", file);
  EXPECT_EQ(firstByte(), original) << "replaced by a rename";
  fs::remove(file);
  EXPECT_EQ(firstByte(), -1) << "removed";
}

}  // namespace
