#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/root_scope.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"  // LARGE_INTEGER
#include "platform/base/tests/regex.h"
#include "platform/base/tests/scoped_env.h"

namespace fs = std::filesystem;

namespace {

// Each test works in its own folder C:\t\<test name> under the test root.
class FilesTest : public ::testing::Test {
 protected:
  // Leftovers of an earlier run are removed first, so a rerun starts with an empty folder. The
  // folder is made with host calls, so a fault in the layer being checked does not spoil the
  // preparation.
  void SetUp() override {
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    host_ = zv::Root() / "c" / "t" / name_;
    fs::remove_all(host_);
    fs::create_directories(host_);
  }
  // Runs also when an ASSERT has left the test early, so a simulated write error cannot reach the
  // next test.
  void TearDown() override { zv::SetWriteFaultHook(nullptr); }
  // Windows-form path of a name in the test folder.
  std::u16string W(const std::string& rel) { return u"C:\\t\\" + zv::ToU16(name_) + u"\\" + zv::ToU16(rel); }
  // The host's name for the place W(rel) names. Parts are separated by / here, since the host
  // takes a backslash as an ordinary character of a name.
  fs::path H(const std::string& rel) { return host_ / rel; }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the caller's next step.
  static void Put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  static std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string name_;
  fs::path host_;
};

}  // namespace

// The rows fix how a spelling becomes a host path. The drive letter turns into a lower-case
// folder, a path without a drive goes to c, and a UNC path goes below unc with the server in lower
// case and the share as written. Trailing dots and spaces are dropped, and climbing above the
// drive or share is refused.
TEST_F(FilesTest, MapPathFormsAndRefusals) {
  fs::path root = zv::Root();
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  struct Case {
    std::u16string in;
    fs::path want;  // empty: refused
    DWORD err;
  } cases[] = {
      {u"C:\\X\\Y", root / "c/X/Y", 0},
      {u"c:/X/Y", root / "c/X/Y", 0},
      {u"D:\\Mixed/Seps\\z.ini", root / "d/Mixed/Seps/z.ini", 0},
      {u"\\X\\Y", root / "c/X/Y", 0},
      {u"\\\\Server\\Share\\x", root / "unc/server/Share/x", 0},
      {u"//server/share/a/b", root / "unc/server/share/a/b", 0},
      {u"\\\\?\\C:\\Long", root / "c/Long", 0},
      {u"C:\\a\\.\\b\\..\\c", root / "c/a/c", 0},
      {u"C:\\dir\\file.txt. ", root / "c/dir/file.txt", 0},
      {u"rel\\sub", cwd / "rel/sub", 0},
      {u"/host/abs\\path", fs::path("/host/abs/path"), 0},
      {u"C:\\..\\etc\\passwd", {}, ERROR_BAD_PATHNAME},
      {u"C:\\a\\..\\..\\x", {}, ERROR_BAD_PATHNAME},
      {u"\\\\srv\\share\\..\\..\\x", {}, ERROR_BAD_PATHNAME},
      {u"\\\\srv\\..\\x", {}, ERROR_BAD_PATHNAME},
      {u"..\\outside", {}, ERROR_BAD_PATHNAME},
      {u"\\\\.\\pipe\\x", {}, ERROR_BAD_PATHNAME},
      {u"\\\\onlyserver", {}, ERROR_BAD_PATHNAME},
      {u"C:\\a<b", {}, ERROR_INVALID_NAME},
      {u"C:\\a\\b:stream", {}, ERROR_INVALID_NAME},
      {u"", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so the code left by an earlier refusal cannot pass for this row's.
    SetLastError(0);
    fs::path got = zv::MapPath(c.in);
    // One comparison serves both kinds of row, because a refused path comes back empty.
    EXPECT_EQ(got, c.want) << zv::ToUtf8(c.in);
    if (c.want.empty()) {
      EXPECT_EQ(GetLastError(), c.err) << zv::ToUtf8(c.in);
    }
  }
  // Byte E9 is é in Windows-1252 and C3 A9 in the UTF-8 host name, so this holds while the ANSI
  // code page is 1252.
  EXPECT_EQ(zv::MapPath(std::string_view("C:\\caf\xE9")), root / "c/caf\xC3\xA9");  // ANSI text
}

TEST_F(FilesTest, MissedLookupIsRetriedCaseInsensitively) {
  fs::create_directories(H("Data/Sub"));
  Put(H("Data/Sub/Model.INI"), "x");
  // The result carries the case found on disk, not the case asked for, so that the host's
  // case-sensitive calls can use it.
  EXPECT_EQ(zv::MapPath(W("DATA\\sub\\model.ini")), H("Data/Sub/Model.INI"));
  // A new file in an existing folder of another case lands in that folder.
  EXPECT_EQ(zv::MapPath(W("data\\SUB\\new.txt")), H("Data/Sub/new.txt"));
  EXPECT_EQ(zv::ToWindowsPath(H("Data/Sub/Model.INI")), W("Data\\Sub\\Model.INI"));
  // The way back undoes the unc folder. A host path outside the root has no Windows form and comes
  // back as it is.
  EXPECT_EQ(zv::ToWindowsPath(zv::Root() / "unc/srv/share/f"), u"\\\\srv\\share\\f");
  EXPECT_EQ(zv::ToWindowsPath("/elsewhere/x"), u"/elsewhere/x");
  // The open call goes through the same lookup, so a name in the wrong case opens the file too.
  HANDLE h = CreateFileW(W("data\\sub\\MODEL.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(FilesTest, KnownFoldersAndTemporaryNames) {
  WCHAR path[MAX_PATH];
  // The final TRUE asks for the folder to be made, which the host-side check after it confirms.
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
  EXPECT_EQ(std::u16string(path), u"C:\\ProgramData");
  EXPECT_TRUE(fs::is_directory(zv::Root() / "c/ProgramData"));
  char apath[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, apath, CSIDL_SYSTEM, FALSE));
  EXPECT_STREQ(apath, "C:\\Windows\\System32");
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  fs::path local = zv::MapPath(std::u16string_view(path));
  struct stat st;
  ASSERT_EQ(stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // one user's data
  // A folder number that is not known fails in both forms: the HRESULT one says E_INVALIDARG, the
  // BOOL one returns FALSE.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x77, nullptr, 0, path), E_INVALIDARG);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x77, TRUE));

  // On success the length leaves out the terminator: C:\Windows has 10 characters. With too small
  // a buffer the result counts it, 11, so a caller knows the call failed when the result is not
  // below its buffer size.
  EXPECT_EQ(GetWindowsDirectoryW(path, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(path), u"C:\\Windows");
  EXPECT_EQ(GetWindowsDirectoryW(path, 5), 11u);  // size needed, with the terminator
  DWORD n = GetTempPathW(MAX_PATH, path);
  ASSERT_GT(n, 0u);
  // The path ends in a backslash, so a caller can append a file name directly.
  EXPECT_EQ(path[n - 1], u'\\');
  EXPECT_TRUE(fs::is_directory(zv::MapPath(std::u16string_view(path))));

  WCHAR name1[MAX_PATH], name2[MAX_PATH];
  std::u16string dir = W("");
  // W("") ends in a backslash. It is taken off here, which is why the file name is later cut out
  // from dir.size() + 1.
  dir.pop_back();
  // Three characters of the prefix are used, so DSPX gives DSP. The number 0 asks for a free one,
  // and the file is created to reserve it; that is why the second call has to find another number.
  UINT u1 = GetTempFileNameW(dir.c_str(), u"DSPX", 0, name1);
  UINT u2 = GetTempFileNameW(dir.c_str(), u"DSPX", 0, name2);
  ASSERT_NE(u1, 0u);
  ASSERT_NE(u2, 0u);
  EXPECT_NE(u1, u2);
  // The number in hexadecimal without leading zeros, as Windows writes it.
  std::string leaf = zv::ToUtf8(std::u16string(name1).substr(dir.size() + 1));
  EXPECT_TRUE(zv_test::RegexFullMatch(leaf, "DSP[1-9A-F][0-9A-F]{0,3}\\.tmp")) << leaf;
  EXPECT_TRUE(fs::exists(zv::MapPath(std::u16string_view(name1))));
  EXPECT_EQ(GetTempFileNameW(dir.c_str(), u"RSN", 0x1A2B, name1), 0x1A2Bu);
  EXPECT_EQ(std::u16string(name1), dir + u"\\RSN1A2B.tmp");
  EXPECT_FALSE(fs::exists(zv::MapPath(std::u16string_view(name1))));  // a given number is not created
  EXPECT_EQ(GetTempFileNameW(W("missing").c_str(), u"X", 0, name1), 0u);
  // A missing folder is reported as ERROR_DIRECTORY here, not as the ERROR_PATH_NOT_FOUND that
  // opening a file in it gives.
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(FilesTest, CreateDispositionsAndLastErrors) {
  // The share mode is 0, so a handle got here has to be closed before the same file is opened
  // again; otherwise the next open would meet a sharing violation instead of the case under test.
  auto open = [&](DWORD disp, DWORD access = GENERIC_READ | GENERIC_WRITE, const std::string& f = "f.bin") {
    return CreateFileW(W(f).c_str(), access, 0, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE h = open(OPEN_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The two codes tell what is missing: ERROR_PATH_NOT_FOUND for a folder on the way,
  // ERROR_FILE_NOT_FOUND for the last part alone.
  EXPECT_EQ(open(OPEN_EXISTING, GENERIC_READ, "nodir\\f.bin"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(open(TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // OPEN_ALWAYS succeeds whether or not the file is there. The last error alone tells which it
  // was: ERROR_SUCCESS for a new file, ERROR_ALREADY_EXISTS in the second round below.
  h = open(OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // created
  DWORD wrote = 0;
  EXPECT_TRUE(WriteFile(h, "hello world", 11, &wrote, nullptr));
  EXPECT_EQ(wrote, 11u);
  CloseHandle(h);

  h = open(OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  CloseHandle(h);

  EXPECT_EQ(open(CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // Truncating needs write access. With GENERIC_READ alone the request contradicts itself and
  // counts as an invalid parameter, although the file exists.
  EXPECT_EQ(open(TRUNCATE_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The last error is ERROR_ALREADY_EXISTS although the call succeeds, so a caller has to judge by
  // the handle and not by the code.
  h = open(CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);  // truncated
  // Gives the next open something to cut; with an empty file the size of 0 after TRUNCATE_EXISTING
  // would prove nothing.
  WriteFile(h, "abc", 3, &wrote, nullptr);
  CloseHandle(h);
  h = open(TRUNCATE_EXISTING, GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);
  h = open(CREATE_NEW, GENERIC_WRITE, "new.bin");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // A folder opens only with backup semantics.
  EXPECT_EQ(CreateFileW(W("").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  h = CreateFileW(W("").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                  nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // A closed handle is no longer known, so closing it again fails with an error and does no harm
  // to other handles.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, ReadWriteSeekAndSizes) {
  HANDLE h = CreateFileA(zv::U16ToMb(W("rw.bin")).c_str(), GENERIC_ALL, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  // Zeroed, so the 5 bytes read below are followed by a terminator when they are compared as a
  // string.
  char buf[16] = {};
  // From offset 6 there are 5 of the 11 bytes left. A request for 16 succeeds with what there is,
  // and n tells how much that was.
  ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  // The position is 11 after the reads, and 11 - 20 would be -9. The call returns
  // INVALID_SET_FILE_POINTER, and the last error says why.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // Counted from the end: 11 - 3 = 8.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 8u);
  LONG hi = 1;  // 4 GiB + 5: beyond 32 bits
  // hi goes in as the upper half of the distance and comes back as the upper half of the new
  // position, while the lower half is returned. Moving past the end of an 11-byte file is allowed.
  EXPECT_EQ(SetFilePointer(h, 5, &hi, FILE_BEGIN), 5u);
  EXPECT_EQ(hi, 1);
  LARGE_INTEGER to, now;
  to.QuadPart = 5;
  EXPECT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 5);
  // Cuts the file at the current position, 5, which leaves "hello".
  EXPECT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  OVERLAPPED ov{};
  // The offset in the OVERLAPPED says where to read, not the handle's position, which is 5 and at
  // the end. Two bytes from offset 1 of "hello" are "el".
  ov.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buf, 2, &n, &ov));
  EXPECT_EQ(std::string(buf, 2), "el");
  ov.Offset = 50;
  // Past the end a read with an OVERLAPPED fails with ERROR_HANDLE_EOF, whereas the plain read
  // above succeeded with n at 0. Code that loops to the end has to know which form it uses.
  EXPECT_FALSE(ReadFile(h, buf, 2, &n, &ov));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  EXPECT_TRUE(FlushFileBuffers(h));

  // A duplicate shares the file position.
  HANDLE d = nullptr;
  ASSERT_TRUE(DuplicateHandle(nullptr, h, nullptr, &d, 0, FALSE, DUPLICATE_SAME_ACCESS));
  // The position is set through h and read through d. Offset 1 gives 'e', and the next read
  // through d goes on at offset 2 with 'l', even after h is closed.
  SetFilePointer(h, 1, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(d, buf, 1, &n, nullptr));
  EXPECT_EQ(buf[0], 'e');
  CloseHandle(h);
  ASSERT_TRUE(ReadFile(d, buf, 1, &n, nullptr));  // still open through the duplicate
  EXPECT_EQ(buf[0], 'l');
  CloseHandle(d);

  HANDLE ro = CreateFileW(W("rw.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Changing the size counts as writing, so a read-only handle refuses it too.
  EXPECT_FALSE(SetEndOfFile(ro));
  CloseHandle(ro);
  // A value that was never handed out has to be refused as an unknown handle, not followed as a
  // pointer.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x12345670), buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, ShortWritesAreFailures) {
  // A real full device: the write fails with ERROR_DISK_FULL, never success.
  HANDLE full = CreateFileW(u"/dev/full", GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  // Where the machine has no /dev/full this half is passed over, and the hook below covers the
  // case.
  if (full != INVALID_HANDLE_VALUE) {
    // Starts at 99, so the 0 checked below must have been written by the failing call.
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(full, "data", 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    CloseHandle(full);
  }
  HANDLE h = CreateFileW(W("w.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The hook returns an errno value that the write then fails with, so a full disk can be played
  // without one. Here ENOSPC comes out as ERROR_DISK_FULL.
  zv::SetWriteFaultHook([](const fs::path&, size_t) { return ENOSPC; });
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(h, "data", 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  zv::SetWriteFaultHook(nullptr);
  // The same handle writes again once the hook is gone, so a failed write does not spoil it.
  EXPECT_TRUE(WriteFile(h, "data", 4, &n, nullptr));
  CloseHandle(h);
}

TEST_F(FilesTest, AtomicReplaceKeepsTheOldFileOnFailure) {
  fs::path target = H("store.dat");
  Put(target, "old contents");
  // Set with chmod and not left to the umask, so the test knows exactly which mode the replacement
  // has to carry over.
  chmod(target.c_str(), 0640);
  zv::SetWriteFaultHook([](const fs::path&, size_t) { return ENOSPC; });
  // The new text is longer than the old and the write fails, so a version that wrote into the
  // target itself would leave it damaged. The contents are compared after the hook is cleared.
  EXPECT_FALSE(zv::ReplaceFileAtomic(target, std::string_view("new contents that do not fit")));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  zv::SetWriteFaultHook(nullptr);
  EXPECT_EQ(Get(target), "old contents");
  size_t files = 0;
  for (auto& e : fs::directory_iterator(host_)) (void)e, ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind

  // The folder is not made on the way: a missing one is an error.
  EXPECT_FALSE(zv::ReplaceFileAtomic(H("nodir/x.dat"), std::string_view("x")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  ASSERT_TRUE(zv::ReplaceFileAtomic(target, std::string_view("new")));
  EXPECT_EQ(Get(target), "new");
  struct stat st;
  stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept
  // There is no old file whose mode could be kept, so the mode passed in applies.
  ASSERT_TRUE(zv::ReplaceFileAtomic(H("private.dat"), std::string_view("p"), 0600));
  stat(H("private.dat").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A pipe or a folder there is never replaced by a file; a link is (the
  // link itself, not the file it names).
  const fs::path pipe = H("pipe"), folder = H("folder"), link = H("link");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directory(folder);
  for (const fs::path& p : {pipe, folder}) {
    SCOPED_TRACE(p.string());
    EXPECT_FALSE(zv::ReplaceFileAtomic(p, std::string_view("x")));
  }
  // symlink_status looks at the entry itself without following links, so these checks see what
  // really stands under the name.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
  fs::create_symlink(target, link);
  ASSERT_TRUE(zv::ReplaceFileAtomic(link, std::string_view("through")));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(Get(target), "new");
}

TEST_F(FilesTest, SharingDeleteOnCloseAndModes) {
  // The handle reads and writes but lets others only read. The opens that follow are judged both
  // ways: what they ask for against what this handle shares, and what they share against what this
  // handle does.
  HANDLE a = CreateFileW(W("s.txt").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  // Refused because it wants to write, which the first handle does not share; its own generous
  // share mode does not help.
  HANDLE b = CreateFileW(W("s.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  EXPECT_EQ(b, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The first handle writes, so a reader must share writing.
  EXPECT_EQ(CreateFileW(W("s.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  HANDLE c = CreateFileW(W("s.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  EXPECT_NE(c, INVALID_HANDLE_VALUE);
  // Neither open handle shares deletion, so deleting by name fails until both are closed.
  EXPECT_FALSE(DeleteFileW(W("s.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(c);
  CloseHandle(a);
  EXPECT_TRUE(DeleteFileW(W("s.txt").c_str()));

  // The file lives as long as its handle: it can be seen by name while open and is gone after
  // CloseHandle, with no delete call.
  HANDLE t = CreateFileW(W("tmp.del").c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(H("tmp.del")));
  CloseHandle(t);
  EXPECT_FALSE(fs::exists(H("tmp.del")));

  // The cast is needed because the Windows signature takes a pointer to non-const attributes. The
  // owner-only sets become mode 0600 for a file and, below, 0700 for a folder.
  HANDLE p = CreateFileW(W("own.dat").c_str(), GENERIC_WRITE, 0,
                         const_cast<SECURITY_ATTRIBUTES*>(zv::OwnerOnlyFileAttributes()), CREATE_NEW, 0, nullptr);
  ASSERT_NE(p, INVALID_HANDLE_VALUE);
  CloseHandle(p);
  struct stat st;
  stat(H("own.dat").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(CreateDirectoryW(W("owndir").c_str(), const_cast<SECURITY_ATTRIBUTES*>(zv::OwnerOnlyFolderAttributes())));
  stat(H("owndir").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FilesTest, CopyMoveDeleteAndFolders) {
  Put(H("a.txt"), "alpha");
  // TRUE as the last argument means fail if the target exists. The first copy creates b.txt, and
  // the same call repeated is refused.
  EXPECT_TRUE(CopyFileW(W("a.txt").c_str(), W("b.txt").c_str(), TRUE));
  EXPECT_EQ(Get(H("b.txt")), "alpha");
  EXPECT_FALSE(CopyFileW(W("a.txt").c_str(), W("b.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // Changes the source, so the copy with FALSE can be seen to have overwritten the older text.
  Put(H("a.txt"), "alpha2");
  EXPECT_TRUE(CopyFileA(zv::U16ToMb(W("a.txt")).c_str(), zv::U16ToMb(W("b.txt")).c_str(), FALSE));
  EXPECT_EQ(Get(H("b.txt")), "alpha2");
  EXPECT_FALSE(CopyFileW(W("none.txt").c_str(), W("c.txt").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // A plain move never overwrites. Its code is ERROR_ALREADY_EXISTS, where the refused copy gave
  // ERROR_FILE_EXISTS, so callers cannot test for one code in both cases.
  EXPECT_FALSE(MoveFileExW(W("a.txt").c_str(), W("b.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExW(W("a.txt").c_str(), W("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs::exists(H("a.txt")));
  EXPECT_TRUE(MoveFileW(W("b.txt").c_str(), W("c.txt").c_str()));
  EXPECT_EQ(Get(H("c.txt")), "alpha2");

  EXPECT_FALSE(DeleteFileW(W("b.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(SetFileAttributesW(W("c.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // The whole value is compared, so no further attribute bit may appear. Setting NORMAL later
  // takes both bits off, and that is what lets the deletion succeed.
  EXPECT_EQ(GetFileAttributesW(W("c.txt").c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(DeleteFileW(W("c.txt").c_str()));  // read-only, as on Windows
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(SetFileAttributesW(W("c.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(W("c.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(W("c.txt").c_str()));

  EXPECT_TRUE(CreateDirectoryW(W("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(W("d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // One level is made per call, so a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryW(W("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(W("d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // A folder is not deleted by the file call; it takes RemoveDirectoryW, and that one wants it
  // empty.
  EXPECT_FALSE(DeleteFileW(W("d").c_str()));
  Put(H("d/inner"), "");
  EXPECT_FALSE(RemoveDirectoryW(W("d").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(DeleteFileW(W("d\\inner").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(W("d").c_str()));
  EXPECT_EQ(GetFileAttributesW(W("d").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Two parts are missing here, d and d\e, so the code is about the path; for d alone it was about
  // the file.
  EXPECT_EQ(GetFileAttributesW(W("d\\e\\f").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(PathFileExistsW(W("d").c_str()));
  EXPECT_TRUE(PathFileExistsW(W("").c_str()));
  // The climb above the drive is refused as a bad path name, so the call cannot reach a host file
  // outside the root.
  EXPECT_FALSE(DeleteFileW(u"C:\\..\\..\\etc\\hostname"));
  EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
}

TEST_F(FilesTest, FindFirstFileWildcards) {
  for (const char* f : {"DSP1.tmp", "dsp2.TMP", "other.txt", "a.b.c", "noext", "DSPX.tmpx"}) Put(H(f), "12345");
  fs::create_directories(H("sub"));
  // Gathers the matches in a set, so the order in which the folder lists them does not matter.
  // Nothing found gives an empty set. The search has to end with ERROR_NO_MORE_FILES, which tells
  // a finished listing from one that broke off.
  auto find = [&](const std::string& pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(W(pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(zv::ToUtf8(fd.cFileName));
    while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  using S = std::set<std::string>;
  // Case does not count, so dsp2.TMP matches, but the pattern has to cover the whole name:
  // DSPX.tmpx has a letter too many.
  EXPECT_EQ(find("DSP*.tmp"), (S{"DSP1.tmp", "dsp2.TMP"}));
  EXPECT_EQ(find("?ther.txt"), (S{"other.txt"}));
  // Not a demand for a dot: noext and sub match as well, and the entries . and .. are listed.
  EXPECT_EQ(find("*.*"), (S{".", "..", "DSP1.tmp", "dsp2.TMP", "other.txt", "a.b.c", "noext", "DSPX.tmpx", "sub"}));
  // A pattern ending in a dot picks names without an extension. The entries . and .. are not among
  // them.
  EXPECT_EQ(find("*."), (S{"noext", "sub"}));
  EXPECT_EQ(find("*.c"), (S{"a.b.c"}));
  EXPECT_EQ(find("OTHER.TXT"), (S{"other.txt"}));
  // The ? takes one character, here 1, 2 or X, and t* takes tmp as well as tmpx.
  EXPECT_EQ(find("d*p?.t*"), (S{"DSP1.tmp", "dsp2.TMP", "DSPX.tmpx"}));

  WIN32_FIND_DATAA fa;
  // A name without wildcards is a search with a single result, so the first FindNextFileA already
  // fails.
  HANDLE h = FindFirstFileA(zv::U16ToMb(W("other.txt")).c_str(), &fa);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fa.cFileName, "other.txt");
  EXPECT_EQ(fa.nFileSizeLow, 5u);
  EXPECT_EQ(fa.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(FindNextFileA(h, &fa));
  FindClose(h);
  h = FindFirstFileA(zv::U16ToMb(W("su*")).c_str(), &fa);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fa.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(CloseHandle(nullptr));
  FindClose(h);

  WIN32_FIND_DATAW fd;
  // In a folder that exists a search without a match is ERROR_FILE_NOT_FOUND; a missing folder
  // gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(FindFirstFileW(W("*.none").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(W("nodir\\*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, FileMappingsReadAndWrite) {
  // 70000 bytes reach past 65536, the first offset after 0 where a view may begin, and the Z marks
  // that place.
  std::string data(70000, 'a');
  data[65536] = 'Z';
  Put(H("m.bin"), data);
  HANDLE f = CreateFileW(W("m.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // A size of 0 takes the size of the file, 70000, so the view of 80000 bytes asked for further
  // down does not fit.
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  // A length of 0 maps up to the end, which is why v[65536] can be read through this view.
  auto* v = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[65536], 'Z');
  v[0] = 'Q';
  auto* tail = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 65536, 10));
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail[0], 'Z');
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 4096, 10), nullptr);  // not on a 64 KiB boundary
  EXPECT_EQ(GetLastError(), 1132u);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 80000), nullptr);  // past the end of the mapping
  EXPECT_TRUE(FlushViewOfFile(v, 1));
  CloseHandle(m);
  CloseHandle(f);
  EXPECT_EQ(v[1], 'a');  // the view outlives the handles
  EXPECT_TRUE(UnmapViewOfFile(v));
  EXPECT_TRUE(UnmapViewOfFile(tail));
  // The view was already given back, so its address is no longer known and the second call fails.
  EXPECT_FALSE(UnmapViewOfFile(v));
  // Read through the host after the view is gone: the byte set in memory has reached the file.
  EXPECT_EQ(Get(H("m.bin"))[0], 'Q');

  HANDLE ro = CreateFileW(W("m.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Rights can only shrink from step to step. A read-only file handle gives no writable mapping,
  // and below a read-only mapping gives no writable view.
  EXPECT_EQ(CreateFileMappingW(ro, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE rm = CreateFileMappingW(ro, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(rm, nullptr);
  EXPECT_EQ(MapViewOfFile(rm, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(rm);
  CloseHandle(ro);

  Put(H("empty.bin"), "");
  HANDLE e = CreateFileW(W("empty.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // With size 0 the mapping takes the file's length, and an empty file leaves nothing to map.
  EXPECT_EQ(CreateFileMappingW(e, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  CloseHandle(e);

  // INVALID_HANDLE_VALUE means memory with no file behind it, so the size has to be given. The
  // second call with the same name gets a handle to the same memory and reports
  // ERROR_ALREADY_EXISTS, although it succeeds. A byte written through one view shows in the
  // other.
  HANDLE anon = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Local\\zvshared");
  ASSERT_NE(anon, nullptr);
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Local\\zvshared");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* a1 = static_cast<char*>(MapViewOfFile(anon, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* a2 = static_cast<char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
  ASSERT_TRUE(a1 && a2);
  a1[10] = 42;
  EXPECT_EQ(a2[10], 42);
  UnmapViewOfFile(a1);
  UnmapViewOfFile(a2);
  CloseHandle(anon);
  CloseHandle(again);
}

TEST_F(FilesTest, FullPathNames) {
  WCHAR buf[MAX_PATH];
  WCHAR* part = nullptr;
  // The result has 10 characters, terminator not counted. part points into buf, at the name after
  // the last backslash, so it is good only as long as buf is.
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\.\\b\\..\\c.txt", MAX_PATH, buf, &part), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\a\\c.txt");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"c.txt");
  // This call works on the text alone and swallows the extra "..", where MapPath refuses such a
  // climb.
  EXPECT_EQ(GetFullPathNameW(u"c:/x/../../y", MAX_PATH, buf, nullptr), 4u);  // ".." stops at the root
  EXPECT_EQ(std::u16string(buf), u"C:\\y");
  EXPECT_EQ(GetFullPathNameW(u"\\\\srv\\share\\a\\..\\b", MAX_PATH, buf, nullptr), 13u);
  EXPECT_EQ(std::u16string(buf), u"\\\\srv\\share\\b");
  // C:\abc has 6 characters, and with the terminator 7 are needed.
  EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 3, buf, nullptr), 7u);  // size needed
  char nb[MAX_PATH];
  char* np = nullptr;
  EXPECT_EQ(GetFullPathNameA("D:\\dir\\", MAX_PATH, nb, &np), 7u);
  EXPECT_STREQ(nb, "D:\\dir\\");
  // A path that ends in a backslash names no file, so there is no file part to point at.
  EXPECT_EQ(np, nullptr);
}

TEST(FileTimes, ConversionsAgainstValuesWorkedOutByHand) {
  // 1970-01-01 00:00:00 UTC is 11644473600 s after 1601-01-01: 0x019DB1DED53E8000.
  FILETIME epoch = zv::UnixToFileTime(0, 0);
  // A FILETIME counts steps of 100 ns, so the seconds are multiplied by 10,000,000:
  // 116444736000000000.
  EXPECT_EQ(zv::FileTimeToU64(epoch), 0x019DB1DED53E8000ULL);
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&epoch, &st));
  EXPECT_EQ(st.wYear, 1970);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday

  FILETIME zero{0, 0};
  ASSERT_TRUE(FileTimeToSystemTime(&zero, &st));
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wDayOfWeek, 1);  // Monday

  // 2000-02-29 12:34:56.789: 12596301296 s after 1601 -> 125963012967890000.
  SYSTEMTIME leap{2000, 2, 0, 29, 12, 34, 56, 789};
  FILETIME ft;
  // The third field, the day of the week, is left at 0 and does not count on the way in. The way
  // back works it out from the date.
  ASSERT_TRUE(SystemTimeToFileTime(&leap, &ft));
  EXPECT_EQ(zv::FileTimeToU64(ft), 125963012967890000ULL);
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
  EXPECT_EQ(st.wDayOfWeek, 2);  // Tuesday
  EXPECT_EQ(st.wMilliseconds, 789);
  EXPECT_EQ(st.wSecond, 56);

  int64_t sec, ns;
  zv::FileTimeToUnix(ft, &sec, &ns);
  // 12596301296 - 11644473600 = 951827696 s. The 7890000 steps left over are 789000000 ns.
  EXPECT_EQ(sec, 951827696);
  EXPECT_EQ(ns, 789000000);
  EXPECT_EQ(zv::FileTimeToU64(zv::UnixToFileTime(951827696, 789000000)), 125963012967890000ULL);

  SYSTEMTIME bad{2001, 2, 0, 29, 0, 0, 0, 0};  // no 29 February in 2001
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A day before 1601-01-01, where the count begins, so it has no FILETIME.
  SYSTEMTIME early{1600, 12, 0, 31, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&early, &ft));
  // With the top bit set the count is beyond the range and is refused. One step less, the largest
  // value without that bit, still converts.
  FILETIME huge = zv::U64ToFileTime(0x8000000000000000ULL);
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
  FILETIME max = zv::U64ToFileTime(0x7FFFFFFFFFFFFFFFULL);
  ASSERT_TRUE(FileTimeToSystemTime(&max, &st));
  EXPECT_EQ(st.wYear, 30828);

  // The second value has 0 in its lower half and 1 in its upper one. A compare that began with the
  // lower halves would put 5 after it.
  FILETIME a = zv::U64ToFileTime(5), b = zv::U64ToFileTime(0x100000000ULL);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);

  setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  // The C library takes up a changed TZ for certain only after tzset, so each change of the
  // variable is followed by it.
  tzset();
  FILETIME local;
  ASSERT_TRUE(FileTimeToLocalFileTime(&epoch, &local));
  EXPECT_EQ(zv::FileTimeToU64(local) - zv::FileTimeToU64(epoch), 2ULL * 3600 * 10000000);
  FILETIME back;
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(zv::FileTimeToU64(back), zv::FileTimeToU64(epoch));
  SYSTEMTIME sys, loc;
  GetSystemTime(&sys);
  GetLocalTime(&loc);
  // The 24 keeps the difference positive across midnight: at 23 h UTC the local hour is 1, and (1
  // + 24 - 23) % 24 = 2.
  EXPECT_EQ((loc.wHour + 24 - sys.wHour) % 24, 2);
  unsetenv("TZ");
  tzset();

  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  EXPECT_GT(zv::FileTimeToU64(now), 0x01DA000000000000ULL);  // after 2023
}

TEST_F(FilesTest, FileTimesOfAFile) {
  HANDLE h = CreateFileW(W("t.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Half a second is part of the time, so a version that kept whole seconds would fail the
  // comparison.
  FILETIME set = zv::UnixToFileTime(1000000000, 500000000);
  // The null pointers stand for the creation and access times, which are neither set here nor
  // asked for below.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
  FILETIME w;
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &w));
  EXPECT_EQ(zv::FileTimeToU64(w), zv::FileTimeToU64(set));
  CloseHandle(h);
  struct stat st;
  stat(H("t.bin").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST(FileTimes, TimeZonesFromTheProcessZoneAndFromARule) {
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);  // US Eastern rules
  tzset();
  TIME_ZONE_INFORMATION tz;
  DWORD id = GetTimeZoneInformation(&tz);
  // Either answer is right; it depends on the day the test runs.
  EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
  // Bias is in minutes west of UTC: 5 h = 300. In summer the daylight bias is added, 300 - 60 =
  // 240, which is 4 h.
  EXPECT_EQ(tz.Bias, 300);
  EXPECT_EQ(tz.DaylightBias, -60);
  EXPECT_EQ(tz.StandardBias, 0);
  EXPECT_EQ(tz.DaylightDate.wMonth, 3);  // second Sunday of March, 02:00
  // In a rule date wDay is no day of the month but the week, 2 for the second, and wDayOfWeek 0 is
  // Sunday.
  EXPECT_EQ(tz.DaylightDate.wDay, 2);
  EXPECT_EQ(tz.DaylightDate.wDayOfWeek, 0);
  EXPECT_EQ(tz.DaylightDate.wHour, 2);
  EXPECT_EQ(tz.StandardDate.wMonth, 11);  // first Sunday of November, 02:00
  EXPECT_EQ(tz.StandardDate.wDay, 1);
  EXPECT_EQ(tz.StandardDate.wHour, 2);
  EXPECT_EQ(zv::ToUtf8(tz.StandardName), "EST");

  // Both are at 12:00 UTC. In July 4 h come off, giving 8:00; in January 5 h, giving 7:00.
  SYSTEMTIME summer{2024, 7, 0, 1, 12, 0, 0, 0}, winter{2024, 1, 0, 15, 12, 0, 0, 0};
  SYSTEMTIME justBefore{2024, 3, 0, 10, 6, 59, 59, 0};  // 01:59:59 EST, a second before the change
  SYSTEMTIME at{2024, 3, 0, 10, 7, 0, 0, 0};            // 03:00 EDT
  struct Case {
    SYSTEMTIME utc;
    WORD day, hour, minute;
  } cases[] = {{summer, 1, 8, 0}, {winter, 15, 7, 0}, {justBefore, 10, 1, 59}, {at, 10, 3, 0}};
  // Null means the zone of the process, and tz holds the rule just read from it, so both ways have
  // to give the same local times. The casts give the list a single element type.
  for (const TIME_ZONE_INFORMATION* zone : {static_cast<const TIME_ZONE_INFORMATION*>(nullptr),
                                            static_cast<const TIME_ZONE_INFORMATION*>(&tz)}) {
    for (const auto& c : cases) {
      SYSTEMTIME l;
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(zone, &c.utc, &l));
      EXPECT_EQ(l.wDay, c.day);
      EXPECT_EQ(l.wHour, c.hour) << c.utc.wMonth << "/" << c.utc.wDay << " zone " << (zone != nullptr);
      EXPECT_EQ(l.wMinute, c.minute);
    }
  }
  SYSTEMTIME bad{2024, 13, 0, 1, 0, 0, 0, 0}, out;
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &bad, &out));

  setenv("TZ", "JST-9", 1);  // no daylight time
  tzset();
  // Here UNKNOWN is a success: the zone has no daylight time. The bias is still filled in, 9 h
  // east being -540.
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tz.Bias, -540);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tz, &winter, &out));
  // 12:00 UTC and 9 hours.
  EXPECT_EQ(out.wHour, 21);
  unsetenv("TZ");
  tzset();
}

TEST_F(FilesTest, DriveTypes) {
  EXPECT_EQ(GetDriveTypeW(u"C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("c:"), DRIVE_FIXED);
  // Null asks about the root of the current drive.
  EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeW(u"C:\\Windows"), DRIVE_NO_ROOT_DIR);  // not a root
  // The folder below unc is what makes the share exist; \\srv\other has none and so has no root.
  fs::create_directories(zv::Root() / "unc/srv/share");
  EXPECT_EQ(GetDriveTypeW(u"\\\\srv\\share\\"), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeW(u"\\\\srv\\other\\"), DRIVE_NO_ROOT_DIR);
}

namespace {

// Paths that data names: always inside the root, whatever they say.
TEST_F(FilesTest, MapPathInRootKeepsDataPathsInsideTheRoot) {
  const fs::path root = zv::Root();
  // A sibling of the root that really exists, so the link to it is refused for where it leads and
  // not for being broken.
  const fs::path outside = root.parent_path() / "files-test-outside";
  std::error_code ec;
  fs::remove_all(outside, ec);
  fs::create_directories(outside);
  fs::create_symlink(outside, H("out"));
  fs::create_symlink(root / "c" / "t", H("back"));
  fs::create_symlink("../..", H("up"));  // up to C:\, still inside
  struct Case {
    std::u16string path;
    fs::path expect;  // empty: refused
    DWORD error;
  } cases[] = {
      {u"C:\\x\\y.prn", root / "c" / "x" / "y.prn", 0},
      {u"\\x\\y.prn", root / "c" / "x" / "y.prn", 0},
      // A rooted path is rooted on the current drive, never on the host.
      {u"/etc/passwd", root / "c" / "etc" / "passwd", 0},
      {zv::ToU16((outside / "f").string()), root / "c" / zv::ToUtf8(zv::ToU16((outside / "f").string())).substr(1), 0},
      {u"D:\\y", root / "d" / "y", 0},
      {u"C:\\..\\..\\y", {}, ERROR_BAD_PATHNAME},
      {u"y.prn", {}, ERROR_BAD_PATHNAME},
      {u"..\\y.prn", {}, ERROR_BAD_PATHNAME},
      {u"", {}, ERROR_PATH_NOT_FOUND},
      {W("out") + u"\\f.prn", {}, ERROR_ACCESS_DENIED},
      {W("out"), {}, ERROR_ACCESS_DENIED},
      {W("back") + u"\\f.prn", host_.parent_path().parent_path() / "t" / name_ / "back" / "f.prn", 0},
      {W("up") + u"\\f.prn", host_ / "up" / "f.prn", 0},
  };
  for (auto& c : cases) {
    SetLastError(0);
    fs::path got = zv::MapPathInRoot(c.path);
    if (c.expect.empty()) {
      EXPECT_TRUE(got.empty()) << zv::ToUtf8(c.path) << " -> " << got;
      EXPECT_EQ(c.error, GetLastError()) << zv::ToUtf8(c.path);
    } else {
      // The paths are normalized as text, which leaves links alone: a link that stays inside is
      // checked but kept in the result under its own name.
      EXPECT_EQ(c.expect.lexically_normal(), got.lexically_normal()) << zv::ToUtf8(c.path);
    }
  }
  // This folder is outside the test's own one, which SetUp empties, so it has to be removed here.
  fs::remove_all(outside, ec);
}

// Mapping a path into the root makes the root (and the system drive's
// folder) whenever they are not there, also after they were seen and then
// removed; a path that is there is found in one look.
TEST_F(FilesTest, MappingMakesAMissingRootEveryTime) {
  const fs::path fresh = zv::Root().parent_path() / "files-test-missing-root";
  std::error_code ec;
  fs::remove_all(fresh, ec);
  const zv_test::ScopedEnv root("ZV_ROOT", fresh.c_str());
  struct Case {
    std::u16string in;
    const char* want;   // below the root
    bool driveFolder;   // the system drive's folder is made too
  } cases[] = {
      {u"C:\\x\\y", "c/x/y", true},
      {u"\\x", "c/x", true},
      {u"D:\\x", "d/x", false},
      {u"\\\\srv\\share\\x", "unc/srv/share/x", false},
      {u"C:\\a<b", nullptr, true},  // refused, and still the root is made
  };
  for (const Case& c : cases) {
    // Both rounds begin by removing the root. In the second the layer has just made it, so a
    // remembered "it is there" would leave it missing.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(zv::ToUtf8(c.in) + (round ? " (root seen, then removed)" : ""));
      fs::remove_all(fresh, ec);
      fs::path got = zv::MapPath(c.in);
      // A null want stands for a refused path, which comes back empty.
      EXPECT_EQ(got, c.want ? fresh / c.want : fs::path());
      EXPECT_TRUE(fs::is_directory(fresh));
      EXPECT_EQ(fs::is_directory(fresh / "c"), c.driveFolder);
    }
  }
  // A path that is there: found as it is, with its error state clear.
  fs::create_directories(fresh / "c/there");
  // A stale code is planted, so the ERROR_SUCCESS checked below can only come from the mapping.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(zv::MapPath(std::u16string_view(u"C:\\THERE")), fresh / "c/there");
  EXPECT_EQ(zv::MapPath(std::u16string_view(u"C:\\there")), fresh / "c/there");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  fs::remove_all(fresh, ec);
}

// In one call chain's scope the root found or made stands for the thread's
// later mappings; a root of another text is looked at, another thread looks
// for itself, and once the scope ends a removed root is made again.
TEST_F(FilesTest, ACallChainLooksAtItsRootOnce) {
  const fs::path base = zv::Root().parent_path() / "files-test-scoped-roots";
  const fs::path a = base / "a", b = base / "b";
  std::error_code ec;
  fs::remove_all(base, ec);
  const zv_test::ScopedEnv root("ZV_ROOT", a.c_str());
  {
    const zv::RootCheckScope scope;
    EXPECT_EQ(zv::MapPath(std::u16string_view(u"C:\\x")), a / "c/x");
    EXPECT_TRUE(fs::is_directory(a / "c"));
    fs::remove_all(a, ec);
    // The path is worked out correctly although its root is gone. Code inside a scope that removes
    // the root cannot count on a mapping to bring it back.
    EXPECT_EQ(zv::MapPath(std::u16string_view(u"D:\\y")), a / "d/y");
    EXPECT_FALSE(fs::exists(a));  // the scope's look stands
    // Joined at once, so the other thread's work is done before the folder is checked.
    std::thread([&] { EXPECT_EQ(zv::Root(), a); }).join();
    EXPECT_TRUE(fs::is_directory(a));  // made by the other thread, which has no scope
    // What the scope remembers belongs to the text of a, so the new text calls for a fresh look.
    root.Set(b.c_str());
    { const zv::RootCheckScope inner; }
    EXPECT_EQ(zv::Root(), b);
    EXPECT_TRUE(fs::is_directory(b));  // another root: looked at
    // The inner scope has ended by now, but the outer one is still in force: b was looked at
    // above, and the next mapping does not make it again.
    fs::remove_all(b, ec);
    EXPECT_EQ(zv::MapPath(std::u16string_view(u"\\\\srv\\share\\z")), b / "unc/srv/share/z");
    EXPECT_FALSE(fs::exists(b));
  }
  EXPECT_EQ(zv::MapPath(std::u16string_view(u"D:\\y")), b / "d/y");
  EXPECT_TRUE(fs::is_directory(b));  // outside every scope: made again
  fs::remove_all(base, ec);
}

// What a mapping saw of the path it found stands for the caller's next look;
// a link is looked at again through it, a missing or host path not at all.
TEST_F(FilesTest, MappingKeepsTheStatusItSaw) {
  fs::create_directories(H("Dir"));
  Put(H("Dir/File.txt"), "12345");
  fs::create_directory_symlink(H("Dir"), H("Link"));
  struct Case {
    std::u16string in;
    bool seen;      // the mapping found the path itself
    bool folder;    // the status with links followed says a folder
    off_t size;     // a file's size, -1 for none
  } cases[] = {
      {W("Dir\\File.txt"), true, false, 5},
      {W("Dir"), true, true, -1},
      {W("Link"), true, true, -1},          // seen as a link, followed by StatMapped
      {W("dir\\FILE.TXT"), false, false, 5}, // found by the case-insensitive walk
      {W("Dir\\missing.txt"), false, false, -1},
      {zv::ToU16(H("Dir/File.txt").string()), false, false, 5},  // a host path is not looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zv::ToUtf8(c.in));
    zv::MappedStatus seen;
    seen.seen = true;  // cleared by every mapping that does not find the path
    const fs::path p = zv::MapPath(std::u16string_view(c.in), &seen);
    // Asking for the status must not change the path that is found.
    EXPECT_EQ(p, zv::MapPath(std::u16string_view(c.in)));
    EXPECT_EQ(seen.seen, c.seen);
    struct stat got, want;
    const bool there = ::stat(p.c_str(), &want) == 0;
    // Whether the status was kept or has to be fetched now, the outcome has to agree with a direct
    // stat.
    EXPECT_EQ(zv::StatMapped(p, seen, &got), there);
    if (there) {
      // The same inode means the same file, so for the link the status has to be that of the
      // folder it leads to.
      EXPECT_EQ(got.st_ino, want.st_ino);
      EXPECT_EQ(S_ISDIR(got.st_mode), c.folder);
      if (c.size >= 0) {
        EXPECT_EQ(got.st_size, c.size);
      }
    }
    // The Windows calls built on it agree with a fresh look.
    const DWORD attrs = GetFileAttributesW(c.in.c_str());
    if (!there) {
      EXPECT_EQ(attrs, INVALID_FILE_ATTRIBUTES);
    } else {
      EXPECT_EQ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder);
    }
    HANDLE h = CreateFileW(c.in.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Backup semantics lets folders open as well, so here opening succeeds exactly when the path
    // exists.
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, there);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // A folder opened without backup semantics is still refused from the kept status.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateFileW(W("Dir").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The root follows ZV_ROOT's text at every call (a root worked out from an
// absolute text is kept for that text only), and mapped paths follow it.
TEST_F(FilesTest, RootFollowsEveryChangeOfItsVariable) {
  const fs::path base = zv::Root().parent_path() / "files-test-roots";
  std::error_code ec;
  fs::remove_all(base, ec);
  const zv_test::ScopedEnv root("ZV_ROOT", std::getenv("ZV_ROOT"));
  // A relative ZV_ROOT counts from the current folder, so the root expected for that row is built
  // from it.
  const fs::path cwd = fs::current_path();
  struct Case {
    std::string text;  // ZV_ROOT
    fs::path want;
  } cases[] = {
      {(base / "a").string(), base / "a"},
      {(base / "b").string(), base / "b"},
      {(base / "a").string() + "/x/../", base / "a"},
      {(base / "a").string(), base / "a"},
      {"files-test-relative-root", cwd / "files-test-relative-root"},
      {(base / "b").string(), base / "b"},
  };
  // The rows come back to a and b after other texts. A root remembered from an earlier row and not
  // tied to its text would give the wrong folder here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    root.Set(c.text.c_str());
    EXPECT_EQ(zv::Root(), c.want);
    EXPECT_EQ(zv::MapPath(std::u16string_view(u"C:\\Dir\\..\\File.txt")), c.want / "c/File.txt");
    EXPECT_EQ(zv::MapPath(std::u16string_view(u"\\\\srv\\share\\x\\y")), c.want / "unc/srv/share/x/y");
  }
  fs::remove_all(base, ec);
  // The relative root was made in the current folder and not below base, so it is removed
  // separately.
  fs::remove_all(cwd / "files-test-relative-root", ec);
}

// Folders and files the layer makes get their modes whatever the umask.
TEST_F(FilesTest, ModesAreSetWhateverTheUmask) {
  // A umask of 0 takes no bits away, so a write bit the layer leaves to the umask would show in
  // the modes checked below.
  mode_t old = umask(0);
  const fs::path fresh = zv::Root().parent_path() / "files-test-umask-root";
  std::error_code ec;
  fs::remove_all(fresh, ec);
  // Held in an optional so that the override can be ended by reset() before the end of the test.
  std::optional<zv_test::ScopedEnv> inFresh(std::in_place, "ZV_ROOT", fresh.c_str());
  fs::path root = zv::Root();
  fs::path c = zv::MapPath(std::u16string_view(u"C:\\made"));
  ASSERT_TRUE(zv::CreateDirectories(c));
  ASSERT_TRUE(zv::ReplaceFileAtomic(c / "replaced", std::string_view("x")));
  HANDLE f = CreateFileW(u"C:\\made\\created", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);
  EXPECT_TRUE(CreateDirectoryW(u"C:\\made\\folder", nullptr));
  umask(old);
  inFresh.reset();
  for (const fs::path& p : {root, root / "c", c, c / "replaced", c / "created", c / "folder"}) {
    struct stat st;
    ASSERT_EQ(0, ::stat(p.c_str(), &st)) << p;
    // 0022 is the write permission of the group and of others, which nothing made here may have.
    EXPECT_EQ(0u, st.st_mode & 0022) << p << " mode " << std::oct << (st.st_mode & 0777);
  }
  fs::remove_all(fresh, ec);
}

}  // namespace
