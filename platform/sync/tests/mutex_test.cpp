// Mutexes: ownership and recursion, time-outs, abandonment by a thread and by
// a killed process, and two processes serialised by one named mutex.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/sync/sync.h"
#include "platform/sync/tests/child.h"

// Checks the mutex calls for ownership counts, time-outs, abandonment, naming and the modes of the
// lock files. Rivals inside the process are short-lived threads that are joined before their
// atomics are read. Rivals in another process are copies of the helper program, started with
// posix_spawn and collected with waitpid, so that these tests do not lean on the process layer.
// Files in a folder under zv::Root() carry the ready signal and the shared counter between a test
// and its helpers.
extern char** environ;

namespace {

std::filesystem::path TestDir() {
  auto d = zv::Root() / "mutex-test";
  std::filesystem::create_directories(d);
  return d;
}

// Starts the helper program directly (independent of the process layer).
pid_t StartChild(const std::vector<std::string>& args) {
  // The pointers in argv point into the strings of full, so full must stay alive and unchanged
  // until posix_spawn returns. The null pointer at the end is how the spawned program's argument
  // list is terminated.
  std::vector<std::string> full = synctest::Argv(args);
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, synctest::Program().c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Blocks until the child ends and folds both ways of ending into one number: a normal exit gives
// its code, a signal gives 128 plus the signal number, so SIGKILL (9) gives 137. A failed waitpid
// gives -1.
int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Looks ms / 5 times with a 5 ms pause after each miss: 10000 gives 2000 looks. The time limit is
// therefore approximate, and an ms below 5 returns false without looking at all.
bool WaitForFile(const std::filesystem::path& p, int ms) {
  for (int i = 0; i < ms / 5; ++i) {
    if (std::filesystem::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(Mutex, OwnerTakesItAgainAndReleasesEachTime) {
  // The same sequence runs for an unnamed and a named mutex, as both must count ownership alike.
  // In the unnamed round the second handle stays null and its checks are skipped.
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"Global\\ZvTestRecursive"}) {
    SCOPED_TRACE(name ? "named" : "unnamed");
    HANDLE m = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // A second handle to the same named object is the same mutex.
    HANDLE again = name ? CreateMutexW(nullptr, FALSE, name) : nullptr;
    if (name) {
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
      // The hold count belongs to the mutex and the thread, not to the handle: this wait raises it
      // from 2 to 3 and the release brings it back to 2, which is what the two releases of m below
      // rely on.
      EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
      EXPECT_TRUE(ReleaseMutex(again));
    }
    // The start value equals none of the results expected below, so a thread that stored nothing
    // would be noticed.
    std::atomic<DWORD> other{12345};
    std::thread([&] { other = WaitForSingleObject(m, 20); }).join();
    EXPECT_EQ(other.load(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    std::thread([&] { other = WaitForSingleObject(m, 20); }).join();
    EXPECT_EQ(other.load(), WAIT_TIMEOUT) << "still held once";
    EXPECT_TRUE(ReleaseMutex(m));
    // Released as often as taken: a third release fails.
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    // Now free for others. The other thread ends owning it: abandoned.
    std::thread([&] { other = WaitForSingleObject(m, 1000); }).join();
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
    // WAIT_ABANDONED still hands over ownership, so it has to be matched by a release like any
    // other successful wait.
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is reported once";
    EXPECT_TRUE(ReleaseMutex(m));
    if (again) {
      EXPECT_TRUE(CloseHandle(again));
    }
    EXPECT_TRUE(CloseHandle(m));
  }
}

TEST(Mutex, TimedWaitTimesOutWhileAnotherThreadHoldsIt) {
  // The TRUE makes this thread the owner from the start, so the thread below has to wait without
  // any further setup here.
  HANDLE m = CreateMutexA(nullptr, TRUE, "ZvTestTimed");
  ASSERT_NE(m, nullptr);
  std::atomic<DWORD> result{0};
  std::atomic<long long> waited{0};
  std::thread t([&] {
    auto t0 = std::chrono::steady_clock::now();
    result = WaitForSingleObject(m, 100);
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  });
  t.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  // The limit is 5 ms under the requested 100 because the measured time is cut to whole
  // milliseconds and timers are not exact.
  EXPECT_GE(waited.load(), 95);
  // A waiter is woken when the owner lets go.
  std::thread t2([&] {
    result = WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  });
  // Gives t2 time to block in its wait before the release. Should t2 start later than that, it
  // finds the mutex free and the result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ReleaseMutex(m));
  t2.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Mutex, ReleaseByNonOwnerFails) {
  HANDLE m = CreateMutexW(nullptr, TRUE, u"Local\\ZvTestNotOwner");
  ASSERT_NE(m, nullptr);
  std::atomic<BOOL> ok{TRUE};
  std::atomic<DWORD> err{0};
  std::thread([&] {
    ok = ReleaseMutex(m);
    // The last error is kept per thread, so it has to be read here and carried out through the
    // atomic; the main thread would see its own value.
    err = GetLastError();
  }).join();
  EXPECT_FALSE(ok.load());
  EXPECT_EQ(err.load(), ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(m));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(ReleaseMutex(ev)) << "not a mutex";
  CloseHandle(ev);
  CloseHandle(m);
}

TEST(Mutex, NamesAndOpening) {
  SetLastError(0);
  // After the prefix the name holds a backslash, a slash and two dots, which would matter if it
  // were used as a path unchanged.
  HANDLE a = CreateMutexW(nullptr, FALSE, u"Global\\Zv\\Odd/Name..x");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Lock files stay inside the lock folder, whatever the name holds.
  for (auto& e : std::filesystem::directory_iterator(zv::Root() / "run" / "locks"))
    EXPECT_EQ(e.path().parent_path(), zv::Root() / "run" / "locks");
  struct stat st;
  ASSERT_EQ(::stat((zv::Root() / "run" / "locks").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << "no access for others";
  // Names are case-sensitive; the namespace prefix is not.
  HANDLE b = OpenMutexW(SYNCHRONIZE, FALSE, u"global\\Zv\\Odd/Name..x");
  ASSERT_NE(b, nullptr);
  SetLastError(0);
  // Only the case of the part after the prefix differs from the name created above, and that
  // object is still open, so the failure comes from the case alone.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\zv\\odd/name..x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // "Local\" and no prefix name the same object; "Global\" another one.
  HANDLE l1 = CreateMutexA(nullptr, FALSE, "Local\\ZvSame");
  // Creating succeeds in both cases; only the last error tells whether the object was new or
  // already there. l1 must still be open here, or l2 would create a fresh object.
  HANDLE l2 = CreateMutexA(nullptr, FALSE, "ZvSame");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE g = CreateMutexA(nullptr, FALSE, "Global\\ZvSame");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // A name used by an event is not a mutex.
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, "ZvEventName");
  ASSERT_NE(ev, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "ZvEventName"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Too long a name.
  std::u16string longName(MAX_PATH + 1, u'x');
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, longName.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  // a and b are two handles to one object, so both must be closed before the name can disappear.
  for (HANDLE h : {a, b, l1, l2, g, ev}) EXPECT_TRUE(CloseHandle(h));
  // Once every handle is closed the name is gone.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\Zv\\Odd/Name..x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Mutex, InitialOwnerOnlyForTheCreator) {
  for (const char* name : {"Global\\ZvTestInitial", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name ? name : "unnamed");
    HANDLE m = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(m, nullptr);
    std::atomic<DWORD> r{0};
    std::atomic<BOOL> released{TRUE};
    std::atomic<DWORD> err{0};
    std::thread([&] {
      r = WaitForSingleObject(m, 10);
      if (name) {
        // Opening it again asks for ownership in vain: it exists.
        HANDLE again = CreateMutexA(nullptr, TRUE, name);
        // Read straight after the create call, before ReleaseMutex can replace the value with its
        // own error.
        err = GetLastError();
        released = ReleaseMutex(again);
        CloseHandle(again);
      }
    }).join();
    EXPECT_EQ(r.load(), WAIT_TIMEOUT);
    if (name) {
      EXPECT_EQ(err.load(), ERROR_ALREADY_EXISTS);
      EXPECT_FALSE(released.load());
    }
    EXPECT_TRUE(ReleaseMutex(m));
    // Initial ownership counts as a single hold: one release gives it up and the next one must
    // fail.
    EXPECT_FALSE(ReleaseMutex(m));
    CloseHandle(m);
  }
}

TEST(Mutex, LockFolderIsNeverOpenToOthers) {
  auto locks = zv::Root() / "run" / "locks";
  std::filesystem::create_directories(locks);
  // The folder is opened up on purpose before the mutex is created. That way the test covers a
  // folder that already exists with a loose mode, not just one that is newly made; 0777 must come
  // back as 0770.
  ASSERT_EQ(::chmod(locks.c_str(), 0777), 0);
  HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\ZvTestFolderMode");
  ASSERT_NE(m, nullptr);
  struct stat st;
  ASSERT_EQ(::stat(locks.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0770u);
  ASSERT_EQ(::stat((locks / "G.ZvTestFolderMode.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  CloseHandle(m);
}

TEST(Mutex, KilledHolderLeavesItAbandoned) {
  auto ready = TestDir() / "held";
  // A file left by an earlier run would end the wait below at once, before the child holds the
  // mutex. The helper writes it only after its own wait has succeeded.
  std::filesystem::remove(ready);
  pid_t pid = StartChild({"hold", "Global\\ZvTestKilled", ready.string()});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForFile(ready, 10000));
  // Has to happen while the child is alive: OpenMutexA does not create anything, and the name goes
  // away with its last handle. This handle keeps the object in being after the kill.
  HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\ZvTestKilled");
  ASSERT_NE(m, nullptr) << "the child has it open";
  EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(WaitChild(pid), 128 + SIGKILL);
  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Mutex, TwoProcessesAreSerialised) {
  auto counter = TestDir() / "counter";
  { std::ofstream(counter) << 0; }
  constexpr int kEach = 200;
  // Each helper reads the number, adds 1 and writes it back while holding the mutex. If the two
  // ever overlapped, an addition could be lost and the total would fall short of 2 * 200 = 400.
  pid_t a = StartChild({"count", "Global\\ZvTestCounter", counter.string(), std::to_string(kEach)});
  pid_t b = StartChild({"count", "Global\\ZvTestCounter", counter.string(), std::to_string(kEach)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitChild(a), 0);
  EXPECT_EQ(WaitChild(b), 0);
  long v = -1;
  std::ifstream(counter) >> v;
  EXPECT_EQ(v, 2 * kEach);
}

TEST(Mutex, WaitForSeveral) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE hs[2] = {m, e};
  // Any: the free mutex is the first that can be had.
  EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, 0), WAIT_OBJECT_0);
  // All: the event is not set.
  EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 10), WAIT_TIMEOUT);
  SetEvent(e);
  EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  std::atomic<DWORD> r{0};
  std::thread([&] { r = WaitForMultipleObjects(2, hs, FALSE, 0); }).join();
  EXPECT_EQ(r.load(), WAIT_OBJECT_0) << "the mutex, free again";
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED) << "that thread ended owning it";
  ReleaseMutex(m);
  HANDLE twice[2] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The event at index 0 is set and would satisfy a wait for any, yet the call must fail because
  // of the second handle.
  HANDLE bad[2] = {e, reinterpret_cast<HANDLE>(0x7777770)};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForMultipleObjects(0, hs, FALSE, 0), WAIT_FAILED);
  CloseHandle(m);
  CloseHandle(e);
}
