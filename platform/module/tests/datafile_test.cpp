// A module loaded as a data file: its resources are there, none of its code
// runs. This program never loads the module as code before the last check.
#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
