// Loading code modules: names, exports by name and ordinal, counting, paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"

namespace fs = std::filesystem;

namespace {

// The test module as built. Tests that need another name or damaged bytes work on copies of it.
const fs::path kModule = ZV_TESTMOD_PATH;

using AddFn = int (*)(int, int);
using SelfFn = HMODULE (*)();
using ByNameFn = HMODULE (*)(const char*);

// The folder is not emptied, so files of an earlier run may still be there; the copies below
// therefore overwrite.
fs::path Scratch(const std::string& name) {
  fs::path p = zv::Root() / "scratch" / name;
  fs::create_directories(p);
  return p;
}

// Holds a module for the length of a test.
struct Loaded {
  HMODULE h;
  explicit Loaded(HMODULE m) : h(m) {}
  // Runs also when a failed ASSERT leaves the test early, so the reference is not carried into
  // later tests, which count on the module being fully freed. A failed load (null) has nothing to
  // free.
  ~Loaded() {
    if (h) FreeLibrary(h);
  }
};

TEST(ModuleLoad, ExportsByNameAndOrdinal) {
  Loaded m(LoadLibraryA(kModule.c_str()));
  ASSERT_NE(m.h, nullptr) << zv::ModuleErrorText();
  EXPECT_STREQ(std::getenv("ZV_TESTMOD_CONSTRUCTED"), "1");
  EXPECT_FALSE(zv::IsDataModule(m.h));

  auto add = reinterpret_cast<AddFn>(GetProcAddress(m.h, "ZvTestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  // MAKEINTRESOURCEA puts the ordinal itself into the name pointer, which GetProcAddress must take
  // as a number and not follow as text.
  auto byOrd1 = reinterpret_cast<AddFn>(GetProcAddress(m.h, MAKEINTRESOURCEA(1)));
  auto byOrd7 = reinterpret_cast<AddFn>(GetProcAddress(m.h, MAKEINTRESOURCEA(7)));
  ASSERT_NE(byOrd1, nullptr);
  ASSERT_NE(byOrd7, nullptr);
  // Ordinal 1 and the name "ZvTestAdd" lead to the same function, so the addresses are equal.
  EXPECT_EQ(byOrd1, add);
  EXPECT_EQ(byOrd7(6, 7), 42);
  // A function exported only through the ordinal table.
  auto hidden = reinterpret_cast<int (*)(int)>(GetProcAddress(m.h, MAKEINTRESOURCEA(1002)));
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden(3), 3000);
  // The same function has no exported name, so looking it up by text must fail.
  EXPECT_EQ(GetProcAddress(m.h, "Hidden"), nullptr);
}

TEST(ModuleLoad, MissingExportsFail) {
  Loaded m(LoadLibraryA(kModule.c_str()));
  ASSERT_NE(m.h, nullptr);
  struct Case {
    const char* what;
    // Either text or an ordinal in pointer form. The "malloc" case matters because dlsym on a
    // module handle also searches the libraries the module depends on; such a find must not be
    // returned as an export of the module.
    LPCSTR name;
  } cases[] = {
      {"ordinal not in the table", MAKEINTRESOURCEA(3)},
      {"ordinal 0 ends the table", MAKEINTRESOURCEA(0)},
      {"ordinal above every entry", MAKEINTRESOURCEA(65535)},
      {"unknown name", "ZvNoSuchFunction"},
      {"name defined in a library the module uses", "malloc"},
      {"empty name", ""},
  };
  for (const auto& c : cases) {
    // Cleared each time, so that an error code left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m.h, c.name), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << c.what;
  }
  SetLastError(0);
  // The address of a local variable stands for a handle that no load returned.
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&m), "ZvTestAdd"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ModuleLoad, ProgramWithoutOrdinalTableFindsNoOrdinal) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(GetProcAddress(self, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(ModuleLoad, ReferenceCountingAsWindows) {
  HMODULE a = LoadLibraryA(kModule.c_str());
  // The wide call with the same path must give the same handle and add a second reference, so two
  // FreeLibrary calls are needed.
  HMODULE b = LoadLibraryW(zv::ToU16(kModule.string()).c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(FreeLibrary(a));
  // One reference left: still usable.
  EXPECT_NE(GetProcAddress(b, "ZvTestAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(b));
  // Gone: the handle is refused, not followed.
  SetLastError(0);
  // This holds only when no other test of the process still has a reference to the module.
  EXPECT_FALSE(FreeLibrary(b));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(b, "ZvTestAdd"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(ModuleLoad, OnePlatformStatePerProcess) {
  // A module's last error and the memory handles it makes belong to the
  // process: the program reads them as it reads its own.
  Loaded m(LoadLibraryA(kModule.c_str()));
  ASSERT_NE(m.h, nullptr);
  auto setErr = reinterpret_cast<void (*)(DWORD)>(GetProcAddress(m.h, "ZvTestSetLastError"));
  auto alloc = reinterpret_cast<HGLOBAL (*)(const char*)>(GetProcAddress(m.h, "ZvTestAllocText"));
  ASSERT_NE(setErr, nullptr);
  ASSERT_NE(alloc, nullptr);
  // Cleared first, so the code read below can only be the one the module sets.
  SetLastError(0);
  setErr(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HGLOBAL h = alloc("from the module");
  ASSERT_NE(h, nullptr);
  // The size counts the terminator: 15 characters and the zero make 16.
  EXPECT_EQ(GlobalSize(h), sizeof("from the module"));
  const char* p = static_cast<const char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "from the module");
  GlobalUnlock(h);
  // GlobalFree returns null on success. The program frees here a block that the module allocated.
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(ModuleLoad, OneHandleAcrossModules) {
  // The module carries its own copy of the loader; it must see the same
  // handle that this program's copy made.
  Loaded m(LoadLibraryA(kModule.c_str()));
  ASSERT_NE(m.h, nullptr);
  auto self = reinterpret_cast<SelfFn>(GetProcAddress(m.h, "ZvTestSelf"));
  auto byName = reinterpret_cast<ByNameFn>(GetProcAddress(m.h, "ZvTestHandleByName"));
  ASSERT_NE(self, nullptr);
  ASSERT_NE(byName, nullptr);
  // self and byName run inside the module, so these calls ask its copy of the loader; the
  // GetModuleHandle calls below ask the program's.
  EXPECT_EQ(self(), m.h);
  EXPECT_EQ(byName("zvmodtest.dll"), m.h);
  EXPECT_EQ(GetModuleHandleA("ZVMODTEST.DLL"), m.h);
  // A loaded module is found under its Windows name and its file name alike, without regard to
  // case.
  EXPECT_EQ(GetModuleHandleW(u"libZvModTest.so"), m.h);
  EXPECT_EQ(zv::ModuleFromAddress(reinterpret_cast<const void*>(self)), m.h);
  // The program's own handle, from both copies.
  EXPECT_EQ(GetModuleHandleA(nullptr), zv::ModuleFromAddress(reinterpret_cast<const void*>(&Scratch)));
  // A null name means the program even when the call comes from inside the module.
  EXPECT_EQ(byName(nullptr), GetModuleHandleA(nullptr));
  EXPECT_EQ(GetModuleHandleA("nosuchmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(ModuleNames, DllNamesFindSharedObjects) {
  const fs::path dir = Scratch("names");
  // The three copies cover the forms a file may have on disk: "lib" prefix with ".so", ".so"
  // alone, and the Windows name itself.
  fs::copy_file(kModule, dir / "libPlugIn.so", fs::copy_options::overwrite_existing);
  fs::copy_file(kModule, dir / "Other.so", fs::copy_options::overwrite_existing);
  fs::copy_file(kModule, dir / "Exact.DLL", fs::copy_options::overwrite_existing);
  struct Case {
    std::string name;
    std::string found;  // file name expected, "" = not found
  } cases[] = {
      {"plugin.dll", "libPlugIn.so"},
      {"PLUGIN.DLL", "libPlugIn.so"},
      {"PlugIn", "libPlugIn.so"},
      {"other.dll", "Other.so"},
      {"OTHER.drv", "Other.so"},
      {"exact.dll", "Exact.DLL"},
      {"Exact.DLL", "Exact.DLL"},
      {"libplugin.so", "libPlugIn.so"},
      {"plugin.exe", ""},
      {"missing.dll", ""},
      {"plugin.", ""},
  };
  // Case is ignored, and "PlugIn", "plugin.dll" and "libplugin.so" all reach libPlugIn.so. Not
  // every ending is replaced by ".so": ".dll" and ".drv" are, ".exe" is not. A trailing dot finds
  // nothing either.
  for (const auto& c : cases) {
    fs::path p = zv::ResolveModulePath((dir / c.name).string(), {});
    EXPECT_EQ(p.filename().string(), c.found) << c.name;
  }
  // Bare names: the caller's folder, then ZV_MODULE_PATH.
  EXPECT_EQ(zv::ResolveModulePath("plugin.dll", dir).filename().string(), "libPlugIn.so");
  // With neither a caller's folder nor ZV_MODULE_PATH the bare name is not found, so the variable
  // must be unset when the test starts.
  EXPECT_TRUE(zv::ResolveModulePath("plugin.dll", {}).empty());
  // The list is separated by colons, and a folder that does not exist is passed over.
  setenv("ZV_MODULE_PATH", ("/nonexistent:" + dir.string()).c_str(), 1);
  EXPECT_EQ(zv::ResolveModulePath("plugin.dll", {}).filename().string(), "libPlugIn.so");
  // Removed again, as the environment is shared with every later test in the process.
  unsetenv("ZV_MODULE_PATH");
}

TEST(ModuleNames, WindowsFormPathsMapUnderTheRoot) {
  // Drive C: is the folder "c" under the root. The folders are spelled differently from the path
  // loaded below, so each part has to be matched without regard to case.
  const fs::path dir = zv::Root() / "c" / "Drivers" / "x64";
  fs::create_directories(dir);
  fs::copy_file(kModule, dir / "ZvPlug.so", fs::copy_options::overwrite_existing);
  Loaded m(LoadLibraryA("C:\\drivers\\X64\\zvplug.DLL"));
  ASSERT_NE(m.h, nullptr) << zv::ModuleErrorText();
  auto add = reinterpret_cast<AddFn>(GetProcAddress(m.h, MAKEINTRESOURCEA(1)));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(1, 1), 2);
  // Its file name comes back in Windows form, as the module lives under the root.
  WCHAR buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(m.h, buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  // The spelling is that on disk, with the real ending ".so", and not that of the path given to
  // LoadLibraryA.
  EXPECT_EQ(zv::ToUtf8(std::u16string(buf, n)), "C:\\Drivers\\x64\\ZvPlug.so");
  EXPECT_EQ(zv::ModulePath(m.h), (dir / "ZvPlug.so").lexically_normal());
}

TEST(ModuleNames, FailuresSayWhy) {
  const fs::path dir = Scratch("bad");
  { std::ofstream(dir / "text.dll") << "not a module at all\n"; }
  {
    // An ELF file of the other word size.
    std::ifstream in(kModule, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Byte 4 of an ELF file is its class, 1 for 32-bit and 2 for 64-bit. Only this byte changes,
    // so the file still begins like a proper ELF file.
    bytes[4] = sizeof(void*) == 8 ? 1 : 2;
    std::ofstream(dir / "otherclass.so", std::ios::binary) << bytes;
  }
  // A file that cannot be found gives ERROR_MOD_NOT_FOUND and one that is there but unusable gives
  // ERROR_BAD_EXE_FORMAT, with the data file flag as without it. A path that climbs above the
  // drive's root counts as not found.
  struct Case {
    std::string name;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {(dir / "nosuch.dll").string(), 0, ERROR_MOD_NOT_FOUND},
      {(dir / "nosuch.dll").string(), LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
      {"nosuchmodule.dll", 0, ERROR_MOD_NOT_FOUND},
      {(dir / "text.dll").string(), 0, ERROR_BAD_EXE_FORMAT},
      {(dir / "text.dll").string(), LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
      {(dir / "otherclass.so").string(), 0, ERROR_BAD_EXE_FORMAT},
      {"C:\\..\\..\\escape.dll", 0, ERROR_MOD_NOT_FOUND},
      {"", 0, ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA(c.name.c_str(), nullptr, c.flags), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    EXPECT_FALSE(zv::ModuleErrorText().empty()) << c.name;
  }
  // A null name is a wrong argument, unlike the empty name above, which is a module not found.
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ModuleFileName, CopiesAndCutsAsWindows) {
  Loaded m(LoadLibraryA(kModule.c_str()));
  ASSERT_NE(m.h, nullptr);
  const std::string full = fs::path(kModule).lexically_normal().string();
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(m.h, buf, sizeof buf);
  // The count returned leaves out the terminator.
  EXPECT_EQ(n, full.size());
  EXPECT_EQ(std::string(buf), full);

  char small[8];
  SetLastError(0);
  // When the path does not fit, the result is the buffer size, 8, and not the 7 characters copied.
  // The eighth byte is the terminator, which the string built below relies on.
  EXPECT_EQ(GetModuleFileNameA(m.h, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), full.substr(0, 7));

  WCHAR wbuf[MAX_PATH * 4];
  // The size is in UTF-16 units, not bytes, so sizeof would be twice too large here.
  n = GetModuleFileNameW(nullptr, wbuf, MAX_PATH * 4);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(fs::path(zv::ToUtf8(std::u16string(wbuf, n))), fs::read_symlink("/proc/self/exe"));

  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(buf), buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ModuleLoad, ThreadsLoadFindAndFreeTogether) {
  // Loads, lookups and frees from several threads leave the counts right
  // (the sanitizer build checks the rest).
  HMODULE keep = LoadLibraryA(kModule.c_str());
  // Held while the threads run, so their code loads only raise and lower a count and the module
  // stays loaded throughout.
  ASSERT_NE(keep, nullptr);
  std::vector<std::thread> threads;
  // One slot for each thread, so no lock is needed; the slots are read only after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 40; ++i) {
        // Neighbouring threads are out of step: in round 0, threads 0 and 2 load code while 1 and
        // 3 load data, so both kinds overlap.
        const DWORD flags = (i + t) % 2 ? LOAD_LIBRARY_AS_DATAFILE : 0;
        HMODULE h = LoadLibraryExA(kModule.c_str(), nullptr, flags);
        WCHAR buf[16];
        HRSRC r = h ? FindResourceA(h, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529)) : nullptr;
        // FreeLibrary stands last in the chain, so a round that fails earlier keeps its reference.
        // If that was a code load, the last check of the test fails too.
        if (!h || !r || SizeofResource(h, r) != 320 || LoadStringW(h, 1, buf, 16) != 3 || !FreeLibrary(h))
          ++failures[t];
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  // Only the reference taken above is left.
  EXPECT_NE(GetProcAddress(keep, "ZvTestAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(keep));
  EXPECT_FALSE(FreeLibrary(keep));
}

}  // namespace
