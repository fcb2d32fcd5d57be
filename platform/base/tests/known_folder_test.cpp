// Known folders by id: the low-integrity application-data folder is the
// user's own, made on first use, and the block is the caller's to free.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/root_scope.h"
#include "platform/base/strings.h"
#include "platform/base/tests/scoped_env.h"

TEST(KnownFolder, LocalAppDataLowIsTheUsersOwn) {
  LPWSTR path = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &path), S_OK);
  ASSERT_NE(path, nullptr);
  const std::u16string p = path;
  CoTaskMemFree(path);
  EXPECT_EQ(p.rfind(u"C:\\Users\\", 0), 0u);
  EXPECT_TRUE(p.ends_with(u"\\AppData\\LocalLow")) << zv::ToUtf8(p);
  struct stat st;
  ASSERT_EQ(::stat(zv::MapPath(std::u16string_view(p)).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The ids of the CSIDL folders give the same paths.
  char local[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local), S_OK);
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), S_OK);
  EXPECT_EQ(zv::U16ToMb(path), local);
  CoTaskMemFree(path);

  const KNOWNFOLDERID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  path = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(SHGetKnownFolderPath(unknown, 0, nullptr, &path), E_INVALIDARG);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, nullptr), E_INVALIDARG);
}

// Within one call chain's scope a known folder found or made is looked at
// once, as the root is: removed in between, it is not made again before the
// scope ends, and made again by the first ask after it. Another root, or a
// thread without a scope, looks for itself.
TEST(KnownFolder, ACallChainLooksAtAFolderOnce) {
  namespace fs = std::filesystem;
  const fs::path base = zv::Root().parent_path() / "known-folder-scoped";
  std::error_code ec;
  fs::remove_all(base, ec);
  const zv_test::ScopedEnv root("ZV_ROOT", (base / "a").c_str());
  WCHAR folder[MAX_PATH];
  auto ask = [&] { return SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE); };
  const fs::path data = base / "a/c/ProgramData";
  {
    const zv::RootCheckScope scope;
    ASSERT_TRUE(ask());
    EXPECT_EQ(std::u16string(folder), u"C:\\ProgramData");
    EXPECT_TRUE(fs::is_directory(data));
    fs::remove_all(data, ec);
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ask());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(fs::exists(data));  // the chain's look stands
    std::thread([&] {
      WCHAR own[MAX_PATH];
      EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, own, CSIDL_COMMON_APPDATA, FALSE));
    }).join();
    EXPECT_TRUE(fs::is_directory(data));  // made by the thread without a scope
    fs::remove_all(data, ec);
    root.Set((base / "b").c_str());
    EXPECT_TRUE(ask());
    EXPECT_TRUE(fs::is_directory(base / "b/c/ProgramData"));  // another root: looked at
    root.Set((base / "a").c_str());
    EXPECT_TRUE(ask());
    EXPECT_FALSE(fs::exists(data));
  }
  EXPECT_TRUE(ask());
  EXPECT_TRUE(fs::is_directory(data));  // outside every scope: made again
  fs::remove_all(base, ec);
}
