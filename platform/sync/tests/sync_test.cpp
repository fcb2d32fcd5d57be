// Events, threads, critical sections, interlocked arithmetic, clocks and the
// identity calls.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "platform/base/tests/scoped_env.h"

namespace {

using zv_test::ScopedEnv;

}  // namespace

// Exercises the Windows-style events, threads, critical sections, interlocked calls, clocks and
// identity calls through their public functions, checking results, last errors and reported sizes.
// Tests that need concurrency start workers, then join them or wait on their handles before
// reading what they share. The identity tests steer the answers through ZV_ environment variables
// set by ScopedEnv objects, with nullptr standing for "not set". Reported version settings belong
// to the whole process, so the test that changes them puts the defaults back.
TEST(Event, ManualAndAutoReset) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoEv = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(autoEv, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "stays set";
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // Auto reset: created set, one wait takes it.
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  // The first wait took the signal, so this one has to run out its 10 ms.
  EXPECT_EQ(WaitForSingleObject(autoEv, 10), WAIT_TIMEOUT);
  // One SetEvent wakes exactly one of two waiters.
  std::atomic<int> woken{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 2; ++i)
    ts.emplace_back([&] {
      // The limit lets the worker that loses the race give up after 300 ms; with an endless wait
      // the join below would hang.
      if (WaitForSingleObject(autoEv, 300) == WAIT_OBJECT_0) ++woken;
    });
  // Gives both workers time to block. A worker that comes later still finds the event set if
  // nobody has taken it, so the count stays 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SetEvent(autoEv);
  for (auto& t : ts) t.join();
  EXPECT_EQ(woken.load(), 1);
  // A manual-reset event releases every waiter.
  woken = 0;
  // The old threads are already joined, and joining a std::thread twice throws, so the vector is
  // emptied before reuse.
  ts.clear();
  for (int i = 0; i < 3; ++i)
    ts.emplace_back([&] {
      if (WaitForSingleObject(manual, 5000) == WAIT_OBJECT_0) ++woken;
    });
  // A late worker passes too, because the event stays set after SetEvent.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SetEvent(manual);
  for (auto& t : ts) t.join();
  EXPECT_EQ(woken.load(), 3);
  CloseHandle(manual);
  CloseHandle(autoEv);
  // Handles that are not events.
  SetLastError(0);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The variable still holds the value of the closed handle, and that value must no longer be
  // accepted.
  EXPECT_FALSE(SetEvent(manual)) << "closed";
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
}

// Three handles reach one event by name, and the settings of the first creation (manual reset, not
// set) win over those passed later.
TEST(Event, NamedEventsShareState) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "ZvTestEvent");
  ASSERT_NE(a, nullptr);
  // The last error is not cleared beforehand, so the test counts on a fresh creation leaving
  // ERROR_SUCCESS.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "ZvTestEvent");  // exists: its flags are kept
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The second call asked for an event that starts set; the timeout shows that the request had no
  // effect.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ZvTestEvent");
  ASSERT_NE(c, nullptr);
  SetEvent(c);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  // Succeeds after the wait through a only because the event is manual reset; the auto reset asked
  // for with b would have let the first wait use up the signal.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  HANDLE m = CreateMutexA(nullptr, FALSE, "ZvTestEventMutex");
  // Events and mutexes share one set of names: a name held by the other kind gives
  // ERROR_INVALID_HANDLE, not "not found".
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "ZvTestEventMutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The name lives as long as some handle to the event is open, so all of them are closed before
  // the lookup below.
  for (HANDLE h : {a, b, c, m}) CloseHandle(h);
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "ZvTestEvent"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

namespace {
// Adds one to the atomic behind the parameter, so a caller can see whether the body ran; the 42
// must come back as the exit code.
DWORD AddParam(LPVOID p) {
  auto* v = static_cast<std::atomic<int>*>(p);
  *v += 1;
  return 42;
}
// Holds its thread until the event is set. The 7 differs from AddParam's 42, so a mixed-up exit
// code shows.
DWORD WaitOnEvent(LPVOID p) {
  WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
  return 7;
}
}  // namespace

TEST(Thread, RunsSuspendsResumesAndReportsItsExitCode) {
  std::atomic<int> v{0};
  DWORD tid = 0;
  HANDLE t = CreateThread(nullptr, 0, AddParam, &v, CREATE_SUSPENDED, &tid);
  ASSERT_NE(t, nullptr);
  // The id is known although the body has not run, since CreateThread waits until the new thread
  // has stored it.
  EXPECT_NE(tid, 0u);
  EXPECT_NE(tid, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), tid);
  // Only a thread held back by its suspend count lasts through these 30 ms, as AddParam returns at
  // once.
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  EXPECT_EQ(v.load(), 0) << "suspended";
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Returns the count before the call: 1 goes to 0 and the thread starts.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  EXPECT_EQ(v.load(), 1);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // A count of 0 is not lowered further, so resuming an ended thread gives 0 and not the failure
  // value.
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);

  // Wait for any of two threads, then all; a closed handle does not stop the thread.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ts[2] = {CreateThread(nullptr, 0, WaitOnEvent, go, 0, nullptr),
                  CreateThread(nullptr, 0, AddParam, &v, 0, nullptr)};
  // Thread 0 is blocked on the event, so only index 1 can satisfy the wait.
  EXPECT_EQ(WaitForMultipleObjects(2, ts, FALSE, 5000), WAIT_OBJECT_0 + 1);
  // One ended thread is not enough for a wait on all; thread 0 keeps it waiting until the event is
  // set.
  EXPECT_EQ(WaitForMultipleObjects(2, ts, TRUE, 20), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForMultipleObjects(2, ts, TRUE, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(ts[0], &code));
  EXPECT_EQ(code, 7u);
  for (HANDLE h : ts) CloseHandle(h);
  CloseHandle(go);
  // A null start routine is refused before any thread is made.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(CriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  std::atomic<BOOL> other{TRUE};
  // Each attempt runs on a thread of its own, because the holder's attempt would succeed by
  // recursion. The join makes the result ready to read.
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load());
  // Takes the count from 2 to 1, so this thread still owns the section.
  LeaveCriticalSection(&cs);
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load()) << "entered twice, left once";
  LeaveCriticalSection(&cs);
  // Many threads adding under the section lose nothing.
  long total = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        EnterCriticalSection(&cs);
        // A plain long, so the section alone keeps increments from being lost: 4 threads times
        // 10000 make 40000.
        ++total;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(total, 40000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValues) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(v, 9);
  // The comparand 8 does not match 9, so nothing is stored and the current 9 comes back.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9) << "no match: unchanged";
  EXPECT_EQ(v, 9);
  // Now the comparand matches: 1 is stored, yet the return value is still the old 9.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  // Returns the value before the addition, unlike InterlockedIncrement; 1 plus -3 leaves -2.
  EXPECT_EQ(InterlockedExchangeAdd(&v, -3), 1);
  EXPECT_EQ(v, -2);
  LONG max = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&max), static_cast<LONG>(0x80000000u)) << "wraps as a 32-bit value";
  LONG shared = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      // Four threads add 20000 each; a lost update would leave less than 80000.
      for (int k = 0; k < 20000; ++k) InterlockedIncrement(&shared);
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(shared, 80000);
}

TEST(Clock, TicksAndCounters) {
  ULONGLONG t0 = GetTickCount64();
  LARGE_INTEGER f, c0, c1;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  ASSERT_TRUE(QueryPerformanceCounter(&c0));
  Sleep(30);
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  ULONGLONG t1 = GetTickCount64();
  // Allows one millisecond less than the 30 slept.
  EXPECT_GE(t1 - t0, 29u);
  // Multiplying before dividing keeps the milliseconds: at 1000000000 counts a second, 30000000
  // counts give 30, while dividing first would give 0.
  EXPECT_GE((c1.QuadPart - c0.QuadPart) * 1000 / f.QuadPart, 29);
  // The unsigned difference stays small even if the 32-bit count wraps between the two calls.
  EXPECT_LE(GetTickCount() - static_cast<DWORD>(t1), 1000u) << "the low 32 bits of the 64-bit count";
  EXPECT_EQ(SleepEx(0, TRUE), 0u);
}

TEST(Identity, ProcessThreadAndSession) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
  EXPECT_NE(GetCurrentThreadId(), 0u);
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
  std::atomic<DWORD> other{0};
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  // The main thread is alive while the other one runs, so the two cannot have the same id.
  EXPECT_NE(other.load(), GetCurrentThreadId());
  // Fixed pseudo handle values, -1 for the process and -2 for the thread.
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)));

  DWORD session = 0;
  {
    ScopedEnv env("ZV_SESSION_ID", nullptr);
    // Without the variable the session is 1.
    EXPECT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(session, 1u);
  }
  {
    ScopedEnv env("ZV_SESSION_ID", "3");
    EXPECT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(session, 3u);
  }
  EXPECT_FALSE(ProcessIdToSessionId(GetCurrentProcessId(), nullptr));
}

TEST(Identity, UserNameSizeRules) {
  // The account's own name when nothing overrides it.
  {
    ScopedEnv env("ZV_USER_NAME", nullptr);
    WCHAR buf[UNLEN + 1];
    DWORD size = UNLEN + 1;
    ASSERT_TRUE(GetUserNameW(buf, &size));
    // The effective user decides the expected name, not the real one.
    struct passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(zv::ToUtf8(buf), pw->pw_name);
    EXPECT_EQ(size, zv::StrLen(buf) + 1);
  }
  ScopedEnv env("ZV_USER_NAME", "M\xC3\xBCller");  // UTF-8 in the environment
  WCHAR w[16];
  DWORD size = 16;
  ASSERT_TRUE(GetUserNameW(w, &size));
  EXPECT_EQ(std::u16string(w), u"M\u00FCller");
  // Six UTF-16 units and the terminator make 7, although the name takes 7 bytes in UTF-8 before
  // its terminator.
  EXPECT_EQ(size, 7u) << "characters with the terminator";
  // Too small: fails, says how much it needs, leaves the buffer alone.
  WCHAR small[6] = {u'x', 0};
  // One short of the 7 needed, so the terminator alone makes the call fail.
  size = 6;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(small, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(small[0], u'x');
  // A null buffer with size 0 is a plain question for the size needed.
  size = 0;
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(size, 7u);
  // The ANSI form in the ANSI code page (1252: one byte for u-umlaut).
  char a[16];
  size = 16;
  ASSERT_TRUE(GetUserNameA(a, &size));
  EXPECT_EQ(std::string(a), "M\xFCller");
  // One byte for each of the six characters, plus the terminator.
  EXPECT_EQ(size, 7u);
  EXPECT_FALSE(GetUserNameA(a, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A name longer than UNLEN does not fit the usual UNLEN + 1 buffer.
  std::string longName(UNLEN + 1, 'u');
  ScopedEnv env2("ZV_USER_NAME", longName.c_str());
  WCHAR big[UNLEN + 1];
  size = UNLEN + 1;
  EXPECT_FALSE(GetUserNameW(big, &size));
  // UNLEN + 1 letters and the terminator.
  EXPECT_EQ(size, UNLEN + 2);
}

// The name is kept for the process but follows its effective user: a process
// that changes user (here for a moment, where the test runs as root) gets the
// other account's name, and its own again when it changes back.
TEST(Identity, UserNameFollowsTheEffectiveUser) {
  ScopedEnv env("ZV_USER_NAME", nullptr);
  // Asks afresh on each call; "(none)" marks a failure without stopping the test while the user is
  // changed.
  auto name = [] {
    WCHAR buf[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    return GetUserNameW(buf, &size) ? zv::ToUtf8(buf) : std::string("(none)");
  };
  const std::string own = name();
  ASSERT_EQ(own, name()) << "asked twice";
  struct passwd* other = ::getpwnam("nobody");
  // Without root seteuid would be refused, and a "nobody" with uid 0 would change nothing.
  if (::geteuid() != 0 || other == nullptr || other->pw_uid == 0) GTEST_SKIP() << "needs root and the nobody account";
  // Copied at once, since later account lookups may overwrite the storage getpwnam returned.
  const std::string otherName = other->pw_name;
  ASSERT_EQ(::seteuid(other->pw_uid), 0);
  const std::string asOther = name();
  // Root is taken back before the name is checked, so a wrong name does not leave the process
  // running as the other user.
  ASSERT_EQ(::seteuid(0), 0);
  EXPECT_EQ(asOther, otherName);
  EXPECT_EQ(name(), own);
}

TEST(Identity, ComputerNameSizeRules) {
  ScopedEnv env("ZV_COMPUTER_NAME", "printhost-with-a-long-name.example");
  WCHAR w[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(w, &size));
  // The first 15 characters, in upper case; the rest of the name and its domain are cut off.
  EXPECT_EQ(std::u16string(w), u"PRINTHOST-WITH-");
  EXPECT_EQ(size, 15u) << "without the terminator on success";
  size = 4;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameW(w, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  // On failure the size includes the terminator, 15 + 1, whereas on success it leaves it out.
  EXPECT_EQ(size, 16u);
  char a[16];
  size = 16;
  ASSERT_TRUE(GetComputerNameA(a, &size));
  EXPECT_EQ(std::string(a), "PRINTHOST-WITH-");
  ScopedEnv env2("ZV_COMPUTER_NAME", nullptr);
  size = 16;
  ASSERT_TRUE(GetComputerNameW(w, &size));
  // Zeroed, and one byte is withheld from gethostname, so the text is terminated even when the
  // host name is cut.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::string expect = host;
  // Without a dot find gives npos, and substr then keeps the whole name.
  expect = expect.substr(0, expect.find('.')).substr(0, 15);
  // toupper is undefined for negative values, which a plain char may hold, hence the unsigned
  // cast.
  for (char& c : expect) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(zv::ToUtf8(w), expect);
}

TEST(Identity, VersionIsConfigurable) {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  {
    ScopedEnv env("ZV_WINDOWS_VERSION", nullptr);
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 10u);
    EXPECT_EQ(v.dwMinorVersion, 0u);
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.szCSDVersion[0], 0);
  }
  {
    ScopedEnv env("ZV_WINDOWS_VERSION", "5.1.2600");
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(&ex));
    EXPECT_EQ(ex.dwMajorVersion, 5u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);
    EXPECT_EQ(ex.dwBuildNumber, 2600u);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  }
  {
    ScopedEnv env("ZV_WINDOWS_VERSION", "4.10.1998.1");  // a 9x platform
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    ScopedEnv bad("ZV_WINDOWS_VERSION", "ten");
    ASSERT_TRUE(GetVersionExW(&v));
    // v still held major 4 from the call before, so the 10 shows that the fields were written
    // again.
    EXPECT_EQ(v.dwMajorVersion, 10u) << "unreadable text keeps the default";
  }
  zv::ReportedVersion r;
  r.major = 6;
  r.minor = 1;
  r.csd = u"Service Pack 1";
  zv::SetReportedVersion(r);
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(std::u16string(v.szCSDVersion), u"Service Pack 1");
  r.fail = true;
  // The fail flag makes the version call itself fail, whatever the structure size.
  zv::SetReportedVersion(r);
  EXPECT_FALSE(GetVersionExW(&v));
  // Defaults go back first, so that the next failure comes from the size and not from the flag,
  // and later tests see the normal version.
  zv::SetReportedVersion(zv::ReportedVersion{});
  // Too small for the structure, so the call must refuse it.
  v.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&v));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}
