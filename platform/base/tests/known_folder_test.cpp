// Known folders by id: the low-integrity application-data folder is the
// user's own, made on first use, and the block is the caller's to free.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"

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
