// The settings store through its narrow interface: the file, its location,
// access modes, ANSI conversions, damaged files, atomic write-back and
// processes sharing the store.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "common/audf.h"
#include "common/tests/store_fixture.h"
#include "platform/base/tests/scoped_env.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"

namespace {

DWORD SetDword(HKEY key, const char* name, DWORD v) {
  return ZVAUDFSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

DWORD ReadDword(const char* path, const char* name, DWORD* out) {
  HKEY key = nullptr;
  DWORD rc = ZVAUDFOpenKeyEx(nullptr, path, KEY_READ, &key);
  if (rc != 0) return rc;
  DWORD size = sizeof *out, type = 0;
  rc = ZVAUDFQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  ZVAUDFCloseKey(key);
  return rc;
}

// Makes key path with value name = v through the narrow interface.
void StoreDword(const char* path, const char* name, DWORD v) {
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFCreateKeyEx(nullptr, path, KEY_ALL_ACCESS, &key, nullptr), 0u);
  ASSERT_EQ(SetDword(key, name, v), 0u);
  ASSERT_EQ(ZVAUDFCloseKey(key), 0u);
}

}  // namespace

TEST_F(StoreTest, WritesTheDocumentedLayoutByteForByte) {
  StoreDword("A", "V", 1);
  auto golden = FileBytes(SourceFile("common/tests/data/store_a_v.aud"));
  ASSERT_EQ(golden.size(), 40u);
  EXPECT_EQ(FileBytes(), golden);
  // And reads it back.
  DWORD v = 0;
  EXPECT_EQ(ReadDword("a", "v", &v), 0u);
  EXPECT_EQ(v, 1u);
}

TEST_F(StoreTest, OpeningAMissingOrEmptyStore) {
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_READ, &key), ERROR_INVALID_DATA);
  EXPECT_EQ(key, nullptr);
  EXPECT_FALSE(std::filesystem::exists(StoreFile()));
  // A read-write open makes the folders and an empty file, then finds nothing.
  EXPECT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_WRITE, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  ASSERT_TRUE(std::filesystem::exists(StoreFile()));
  EXPECT_EQ(std::filesystem::file_size(StoreFile()), 0u);
  // A read-only open of the empty file fails too.
  EXPECT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_READ, &key), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_READ, nullptr), ERROR_INVALID_DATA);
}

TEST_F(StoreTest, AccessMasks) {
  StoreDword("A", "V", 1);
  struct Case {
    DWORD access;
    DWORD rc;
  } cases[] = {
      {KEY_ALL_ACCESS, 0}, {KEY_WRITE, 0}, {0x2001F, 0}, {KEY_READ, 0},
      {KEY_READ | 0x100, 0},  // bits outside 0x2001F do not matter
      {0, ERROR_INVALID_DATA}, {KEY_QUERY_VALUE, ERROR_INVALID_DATA}, {0x20001, ERROR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", c.access, &key), c.rc) << std::hex << c.access;
    if (key) {
      EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
    }
  }
}

TEST_F(StoreTest, RootHandleActsOnTheFirstTopLevelKey) {
  StoreDword("First", "X", 1);
  StoreDword("Second", "X", 2);
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, static_cast<LPCSTR>(nullptr), KEY_ALL_ACCESS, &key), 0u);
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "X", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), 0u);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(SetDword(key, "Y", 5), 0u);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  EXPECT_EQ(ReadDword("First", "Y", &v), 0u);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(ReadDword("Second", "Y", &v), ERROR_FILE_NOT_FOUND);

  // A root handle on an empty store has no key to hold a value: refused.
  std::filesystem::remove(StoreFile());
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, static_cast<LPCSTR>(nullptr), KEY_ALL_ACCESS, &key), 0u);
  EXPECT_EQ(SetDword(key, "Y", 5), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  EXPECT_EQ(std::filesystem::file_size(StoreFile()), 0u);
}

TEST_F(StoreTest, StringValuesAreStoredAsUtf16AndReturnedAsAnsi) {
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFCreateKeyEx(nullptr, "S", KEY_ALL_ACCESS, &key, nullptr), 0u);
  ASSERT_EQ(ZVAUDFSetValueEx(key, "Num", 0, REG_SZ, reinterpret_cast<const BYTE*>("1234"), 5), 0u);
  ASSERT_EQ(ZVAUDFSetValueEx(key, "Caf\xE9", 0, REG_SZ, reinterpret_cast<const BYTE*>("d\xE9j\xE0"), 5), 0u);
  ASSERT_EQ(ZVAUDFCloseKey(key), 0u);

  // In the file: UTF-16 names and data.
  auto bytes = FileBytes();
  const std::u16string utf16 = u"1234";
  std::string needle(reinterpret_cast<const char*>(utf16.c_str()), 10);  // with the terminator
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(needle), std::string::npos);

  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "S", KEY_READ, &key), 0u);
  char buf[16] = {};
  DWORD size = 4, type = 0;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "Num", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(buf[0], 0);  // nothing copied
  size = sizeof buf;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "Num", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), 0u);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(buf, "1234");
  size = sizeof buf;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "CAF\xC9", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), 2u)
      << "only A-Z fold";
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "caf\xE9", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), 0u);
  EXPECT_STREQ(buf, "d\xE9j\xE0");
  // A buffer without a size copies nothing; a size without a buffer tells the size.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "Num", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr), 0u);
  EXPECT_EQ(buf[0], 'x');
  size = 0;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "Num", nullptr, nullptr, nullptr, &size), 0u);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "None", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
}

TEST_F(StoreTest, UnchangedHandlesWriteNothing) {
  StoreDword("A", "V", 1);
  auto before = std::filesystem::last_write_time(StoreFile());
  struct stat st0 {};
  ASSERT_EQ(::stat(StoreFile().c_str(), &st0), 0);
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_ALL_ACCESS, &key), 0u);
  DWORD v = 9;
  EXPECT_EQ(ZVAUDFSetValueEx(key, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 0), 0u);  // size 0
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  struct stat st1 {};
  ASSERT_EQ(::stat(StoreFile().c_str(), &st1), 0);
  EXPECT_EQ(st0.st_ino, st1.st_ino);  // a write-back replaces the file
  EXPECT_EQ(before, std::filesystem::last_write_time(StoreFile()));
}

TEST_F(StoreTest, AReadOpenedHandleMayStillWrite) {
  StoreDword("A", "V", 1);
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_READ, &key), 0u);
  EXPECT_EQ(SetDword(key, "V", 2), 0u);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  DWORD v = 0;
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 2u);
}

TEST_F(StoreTest, TwoHandlesOnOneThreadLastCloseWins) {
  StoreDword("A", "V", 1);
  HKEY first = nullptr, second = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_ALL_ACCESS, &first), 0u);
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_ALL_ACCESS, &second), 0u);  // the lock is re-entrant
  EXPECT_EQ(SetDword(first, "V", 10), 0u);
  EXPECT_EQ(SetDword(second, "V", 20), 0u);
  EXPECT_EQ(ZVAUDFCloseKey(second), 0u);
  EXPECT_EQ(ZVAUDFCloseKey(first), 0u);
  DWORD v = 0;
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 10u);
}

TEST_F(StoreTest, ADamagedFileIsLeftAsItWas) {
  std::vector<uint8_t> damaged = FileBytes(SourceFile("common/tests/data/store_a_v.aud"));
  damaged[0] = 1;  // a first key that is not at depth 0
  WriteStore(damaged);
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_ALL_ACCESS, &key), 0u);
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(ZVAUDFQueryValueEx(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_INVALID_DATA);
  EXPECT_EQ(SetDword(key, "V", 3), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  EXPECT_EQ(FileBytes(), damaged);
  EXPECT_FALSE(std::filesystem::exists(StoreFile().string() + ".bad"));

  // A creating open starts afresh, after keeping the damaged file aside.
  StoreDword("B", "W", 4);
  EXPECT_EQ(FileBytes(StoreFile().string() + ".bad"), damaged);
  EXPECT_EQ(ReadDword("B", "W", &v), 0u);
  EXPECT_EQ(v, 4u);
  EXPECT_EQ(ReadDword("A", "V", &v), ERROR_FILE_NOT_FOUND);
}

TEST_F(StoreTest, HandlesAreChecked) {
  StoreDword("A", "V", 1);
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(ZVAUDFQueryValueEx(HKEY_LOCAL_MACHINE, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_INVALID_DATA);
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "V", 1), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFCloseKey(nullptr), ERROR_INVALID_DATA);
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_READ, &key), 0u);
  EXPECT_EQ(ZVAUDFQueryValueEx(key, static_cast<LPCSTR>(nullptr), nullptr, nullptr, nullptr, &size), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFSetValueEx(key, "V", 0, REG_DWORD, nullptr, 4), ERROR_INVALID_DATA);
  EXPECT_EQ(ZVAUDFCloseKey(key), 0u);
  // A handle closed twice is refused, not reused.
  EXPECT_EQ(ZVAUDFCloseKey(key), ERROR_INVALID_DATA);
  EXPECT_EQ(SetDword(key, "V", 1), ERROR_INVALID_DATA);
  // The lock was released by the close: another open gets it.
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
}

TEST_F(StoreTest, AFailedWriteBackKeepsTheStoreThatWasThere) {
  StoreDword("A", "V", 1);
  auto before = FileBytes();
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFCreateKeyEx(nullptr, "B\\C", KEY_ALL_ACCESS, &key, nullptr), 0u);
  EXPECT_EQ(SetDword(key, "W", 2), 0u);
  zv::SetWriteFaultHook([](const std::filesystem::path&, size_t) { return ENOSPC; });
  EXPECT_EQ(ZVAUDFCloseKey(key), ERROR_CANTWRITE);
  zv::SetWriteFaultHook(nullptr);
  EXPECT_EQ(FileBytes(), before);
  for (const auto& e : std::filesystem::directory_iterator(PrinterFolder()))
    EXPECT_EQ(e.path().filename(), "ZVAUDL01.AUD") << "no temporary file left behind";
  DWORD v = 0;
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 1u);
}

TEST_F(StoreTest, StoreIsNotWritableByEveryUser) {
  StoreDword("A", "V", 1);
  struct stat st {};
  ASSERT_EQ(::stat(PrinterFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWOTH, 0u);
  ASSERT_EQ(::stat(StoreFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_IWOTH | S_IXUSR | S_IXGRP | S_IXOTH), 0u);
  ASSERT_EQ(::stat(ZavroFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWOTH, 0u);
}

TEST_F(StoreTest, ProcessesWritingAtOnceKeepEachOthersValues) {
  constexpr int kWriters = 4;
  constexpr DWORD kRounds = 10;
  StoreDword("Shared", "Start", 1);
  pid_t pids[kWriters];
  for (int i = 0; i < kWriters; ++i) {
    pids[i] = ::fork();
    ASSERT_GE(pids[i], 0);
    if (pids[i] == 0) {
      std::string path = "Shared\\Writer" + std::to_string(i);
      int failures = 0;
      for (DWORD r = 1; r <= kRounds; ++r) {
        HKEY key = nullptr;
        if (ZVAUDFCreateKeyEx(nullptr, path.c_str(), KEY_ALL_ACCESS, &key, nullptr) != 0) {
          ++failures;
          continue;
        }
        if (SetDword(key, "Round", r) != 0) ++failures;
        if (ZVAUDFCloseKey(key) != 0) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  for (int i = 0; i < kWriters; ++i) {
    int status = 0;
    ASSERT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << i;
  }
  for (int i = 0; i < kWriters; ++i) {
    DWORD v = 0;
    std::string path = "Shared\\Writer" + std::to_string(i);
    EXPECT_EQ(ReadDword(path.c_str(), "Round", &v), 0u) << path;
    EXPECT_EQ(v, kRounds) << path;
  }
  DWORD v = 0;
  EXPECT_EQ(ReadDword("Shared", "Start", &v), 0u);
}

TEST_F(StoreTest, ThreadsWritingAtOnceKeepEachOthersValues) {
  constexpr int kThreads = 4;
  constexpr DWORD kRounds = 10;
  int failures[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &failures] {
      std::string path = "Threads\\T" + std::to_string(i);
      for (DWORD r = 1; r <= kRounds; ++r) {
        HKEY key = nullptr;
        if (ZVAUDFCreateKeyEx(nullptr, path.c_str(), KEY_ALL_ACCESS, &key, nullptr) != 0) {
          ++failures[i];
          continue;
        }
        if (SetDword(key, "Round", r) != 0) ++failures[i];
        if (ZVAUDFCloseKey(key) != 0) ++failures[i];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(failures[i], 0) << i;
    DWORD v = 0;
    std::string path = "Threads\\T" + std::to_string(i);
    EXPECT_EQ(ReadDword(path.c_str(), "Round", &v), 0u) << path;
    EXPECT_EQ(v, kRounds) << path;
  }
}

TEST_F(StoreTest, AHolderKilledWithTheLockDoesNotBlockTheNextWriter) {
  StoreDword("A", "V", 1);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(nullptr, "A", KEY_ALL_ACCESS, &key) != 0) ::_exit(1);
    SetDword(key, "V", 99);  // never written: the holder dies before its close
    char c = 'k';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  DWORD v = 0;
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 1u);
  StoreDword("A", "V", 2);
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 2u);
}

// Each write-back first removes the temporary files that killed writers left
// beside the store (nothing else removes them).
TEST_F(StoreTest, TemporaryFilesOfKilledWritersAreRemovedByTheNextWriter) {
  StoreDword("A", "V", 1);
  std::vector<uint8_t> big(1 << 20, 0x5A);
  for (int i = 0; i < 12; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Killed by its own fault hook in the middle of writing the store back.
      int writes = 0;
      zv::SetWriteFaultHook([&](const std::filesystem::path& p, size_t) {
        if (p.filename().string().find(".tmp") != std::string::npos && ++writes == 1) ::raise(SIGKILL);
        return 0;
      });
      HKEY key = nullptr;
      if (ZVAUDFCreateKeyEx(nullptr, "Big", KEY_ALL_ACCESS, &key, nullptr) == 0) {
        big[0] = uint8_t(i);
        ZVAUDFSetValueEx(key, "Blob", 0, REG_BINARY, big.data(), DWORD(big.size()));
        ZVAUDFCloseKey(key);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(PrinterFolder()))
    if (e.path().filename() != "ZVAUDL01.AUD") ++left;
  EXPECT_GT(left, 0u) << "the killed writers left their temporary files";
  StoreDword("A", "V", 2);
  for (const auto& e : std::filesystem::directory_iterator(PrinterFolder()))
    EXPECT_EQ(e.path().filename(), "ZVAUDL01.AUD") << "left behind";
  DWORD v = 0;
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 2u);
}

// A read-only open of a store that does not exist answers at once: it needs
// neither the store's lock nor waits to try again. Here another thread holds
// the lock for as long as the open takes (up to a bound far below the lock's
// own wait).
TEST_F(StoreTest, AReadOfAMissingStoreNeedsNoLock) {
  ASSERT_FALSE(std::filesystem::exists(StoreFile()));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, zv::audf::kMutexName);
  ASSERT_NE(mutex, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool heldTillTheEnd = false;  // the lock was let go only when the open had returned
  std::thread holder([&] {
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(held);
    heldTillTheEnd = WaitForSingleObject(done, 30000) == WAIT_OBJECT_0;
    ReleaseMutex(mutex);
  });
  WaitForSingleObject(held, INFINITE);
  HKEY key = reinterpret_cast<HKEY>(1);
  DWORD rc = ZVAUDFOpenKeyEx(nullptr, "A", KEY_READ, &key);
  SetEvent(done);
  holder.join();
  EXPECT_EQ(rc, ERROR_INVALID_DATA);
  EXPECT_EQ(key, nullptr);
  EXPECT_TRUE(heldTillTheEnd);
  EXPECT_FALSE(std::filesystem::exists(StoreFile()));
  CloseHandle(held);
  CloseHandle(done);
  CloseHandle(mutex);
}

// The store's location is kept by the root's text and its folders are made
// once under it: a folder removed since (by this process or another) is made
// again by the next open, with the store's modes; a write-back into a folder
// removed since its open fails and says so, losing nothing that was there.
TEST_F(StoreTest, FoldersRemovedSinceAreMadeAgain) {
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  DWORD v = 0;
  StoreDword("A", "V", 1);
  // Removed, then a reading open: nothing to read, the folders are there again.
  std::filesystem::remove_all(ZavroFolder());
  EXPECT_EQ(ReadDword("A", "V", &v), ERROR_INVALID_DATA);
  EXPECT_EQ(mode(ZavroFolder()), 0775);
  EXPECT_EQ(mode(PrinterFolder()), 0775);
  // Removed, then a writing open: made again and written.
  std::filesystem::remove_all(ZavroFolder());
  StoreDword("A", "V", 2);
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(mode(ZavroFolder()), 0775);
  EXPECT_EQ(mode(PrinterFolder()), 0775);
  // Removed by another process: the next write here makes them again.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::error_code ec;
    std::filesystem::remove_all(ZavroFolder(), ec);
    ::_exit(ec ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  StoreDword("A", "V", 3);
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 3u);
  // Removed between an open and its close: the close reports the failed write.
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_ALL_ACCESS, &key), 0u);
  ASSERT_EQ(SetDword(key, "V", 4), 0u);
  std::filesystem::remove_all(ZavroFolder());
  EXPECT_EQ(ZVAUDFCloseKey(key), static_cast<DWORD>(ERROR_CANTWRITE));
  StoreDword("A", "W", 5);
  EXPECT_EQ(ReadDword("A", "V", &v), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadDword("A", "W", &v), 0u);
  EXPECT_EQ(v, 5u);
}

// Another root (another absolute ZV_ROOT text) has a store of its own, and
// the first root's store is found again when its text comes back.
TEST_F(StoreTest, AChangedRootHasItsOwnStore) {
  const std::filesystem::path other = zv::Root() / "other-root";
  std::error_code ec;
  std::filesystem::remove_all(other, ec);
  const zv_test::ScopedEnv root("ZV_ROOT", std::getenv("ZV_ROOT"));
  ASSERT_TRUE(root.Before().has_value());
  DWORD v = 0;
  StoreDword("A", "V", 1);
  root.Set(other.c_str());
  EXPECT_EQ(ReadDword("A", "V", &v), ERROR_INVALID_DATA);  // no store there yet
  StoreDword("A", "V", 2);
  EXPECT_TRUE(std::filesystem::exists(StoreFile()));
  EXPECT_EQ(StoreFile().string().rfind(other.string() + "/", 0), 0u) << StoreFile();
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 2u);
  root.Set(root.Before()->c_str());
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 1u);
  root.Set(other.c_str());
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 2u);
  root.Set(root.Before()->c_str());
  std::filesystem::remove_all(other, ec);
}

namespace {
// A child holds the store (after this process used it, and with the lock
// layer's folder removed between when asked) and writes; this process waits.
void AnotherProcessHoldsTheStore(bool removeLockFolder) {
  DWORD v = 0;
  StoreDword("A", "V", 1);
  ASSERT_EQ(ReadDword("A", "V", &v), 0u);
  if (removeLockFolder) {
    std::error_code ec;
    std::filesystem::remove_all(zv::Root() / "run" / "locks", ec);
    ASSERT_FALSE(ec);
  }
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    HKEY key = nullptr;
    if (ZVAUDFOpenKeyEx(nullptr, "A", KEY_ALL_ACCESS, &key) != 0) ::_exit(1);
    if (SetDword(key, "V", 2) != 0) ::_exit(2);
    char c = 'h';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    if (::read(go[0], &c, 1) != 1) ::_exit(4);
    ::_exit(ZVAUDFCloseKey(key) == 0 ? 0 : 5);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  {
    // The child holds the store: an open here waits, and a short wait fails.
    zv::audf::ScopedMutexWait shortWait(200);
    HKEY key = nullptr;
    EXPECT_EQ(ZVAUDFOpenKeyEx(nullptr, "A", KEY_READ, &key), ERROR_INVALID_DATA);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, zv::audf::kMutexName);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(mutex);
  }
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(ready[0]);
  ::close(go[1]);
  EXPECT_EQ(ReadDword("A", "V", &v), 0u);
  EXPECT_EQ(v, 2u);
}
}  // namespace

// What another process writes is read at the next call here, and while that
// process holds the store an open here waits for it, also after this process
// has opened the store before it started (the lock's narrow name is the one
// the store takes).
TEST_F(StoreTest, AnotherProcessesWriteAndLockAreSeenAtTheNextCall) {
  for (bool lockFolderRemoved : {false, true}) {
    SCOPED_TRACE(lockFolderRemoved ? "the lock layer's folder removed and made again" : "the same lock folder");
    ASSERT_NO_FATAL_FAILURE(AnotherProcessHoldsTheStore(lockFolderRemoved));
  }
}
