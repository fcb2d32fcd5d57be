// The shell's recursive delete: a folder goes with everything below it,
// links go as links (their targets stay), and paths that could reach beyond
// the folder given are refused before anything is removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "platform/base/shellfileop.h"
#include "platform/base/strings.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder, seen by the host as host_ and by the shell call as C:\sd. The
// file keep/target.txt stands for data that no delete in these tests may touch.
class ShellDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = zv::Root() / "c" / "sd";
    // Clears what an interrupted earlier run may have left behind.
    fs::remove_all(host_);
    fs::create_directories(host_ / "keep");
    std::ofstream(host_ / "keep" / "target.txt") << "stays";
  }
  void TearDown() override { fs::remove_all(host_); }
  // The list needs an empty entry at its end, that is, two NULs in a row. Callers append one to
  // the last path and c_str() supplies the other.
  static int Delete(const std::u16string& list, UINT func = FO_DELETE) {
    SHFILEOPSTRUCTW op{};
    op.wFunc = func;
    op.pFrom = list.c_str();  // the string's own terminator ends the list
    op.fFlags = FOF_NOCONFIRMATION | FOF_SIMPLEPROGRESS;
    return SHFileOperationW(&op);
  }
  fs::path host_;
};

}  // namespace

TEST_F(ShellDelete, FolderWithLinksInsideKeepsTheLinksTargets) {
  fs::create_directories(host_ / "HELP" / "en");
  std::ofstream(host_ / "HELP" / "en" / "a.chm") << "x";
  // One link to a folder and one to a file, both pointing outside HELP: following either while
  // deleting would destroy something under keep.
  fs::create_directory_symlink(host_ / "keep", host_ / "HELP" / "outside");
  fs::create_symlink(host_ / "keep" / "target.txt", host_ / "HELP" / "en" / "file-link");
  EXPECT_EQ(Delete(std::u16string(u"C:\\sd\\HELP") + u'\0'), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(host_ / "HELP")));
  EXPECT_TRUE(fs::exists(host_ / "keep" / "target.txt"));
}

TEST_F(ShellDelete, ALinkGivenItselfIsRemovedNotFollowed) {
  fs::create_directory_symlink(host_ / "keep", host_ / "CFGXBIN");
  EXPECT_EQ(Delete(std::u16string(u"C:\\sd\\CFGXBIN") + u'\0'), 0);
  // symlink_status looks at the link itself, whereas a plain exists() would report on its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(host_ / "CFGXBIN")));
  EXPECT_TRUE(fs::exists(host_ / "keep" / "target.txt"));
}

TEST_F(ShellDelete, RefusalsAndMissingPaths) {
  fs::create_directories(host_ / "a");
  // Every row must leave folder a in place, so one folder serves the whole table. The two-path row
  // matters most: a comes first and is valid by itself, so it survives only if the full list is
  // checked before the first removal.
  const struct {
    std::u16string list;
    UINT func;
    int answer;
  } cases[] = {
      {u"C:\\sd\\*", FO_DELETE, ERROR_INVALID_PARAMETER},
      {u"C:\\sd\\a\\..\\keep", FO_DELETE, ERROR_INVALID_PARAMETER},
      {u"C:\\", FO_DELETE, ERROR_INVALID_PARAMETER},
      {u"sd\\a", FO_DELETE, ERROR_INVALID_PARAMETER},
      {u"", FO_DELETE, ERROR_INVALID_PARAMETER},
      {u"C:\\sd\\a", FO_COPY, ERROR_INVALID_FUNCTION},
      // A refused second path stops the first from going too.
      {std::u16string(u"C:\\sd\\a") + u'\0' + u"C:\\sd\\..", FO_DELETE, ERROR_INVALID_PARAMETER},
      {u"C:\\sd\\missing", FO_DELETE, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zv::ToUtf8(c.list));
    // The appended NUL ends the last path; for the empty row it leaves a list with no paths at
    // all.
    EXPECT_EQ(Delete(c.list + u'\0', c.func), c.answer);
    EXPECT_TRUE(fs::exists(host_ / "a"));
    EXPECT_TRUE(fs::exists(host_ / "keep" / "target.txt"));
  }
  EXPECT_EQ(SHFileOperationW(nullptr), int(ERROR_INVALID_PARAMETER));
  // Two paths in one list.
  fs::create_directories(host_ / "b");
  // The NUL between the paths separates them, and the one at the end closes the second.
  EXPECT_EQ(Delete(std::u16string(u"C:\\sd\\a") + u'\0' + u"C:\\sd\\b" + u'\0'), 0);
  EXPECT_FALSE(fs::exists(host_ / "a"));
  EXPECT_FALSE(fs::exists(host_ / "b"));
}
