// Top-level windows seen across processes: the list, properties, requests to
// come forward, and windows whose process has ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/files.h"
#include "platform/window/toplevel.h"
#include "platform/window/window.h"

#include <sys/wait.h>

namespace {

std::vector<HWND> All() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND w, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

TEST(TopLevel, WindowsPropertiesAndForegroundRequests) {
  HWND a = zv::CreateSharedTopLevelWindow();
  HWND b = zv::CreateSharedTopLevelWindow();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  auto all = All();
  EXPECT_NE(std::find(all.begin(), all.end(), a), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), b), all.end());

  EXPECT_TRUE(SetPropA(a, "ZVMI_P_u", reinterpret_cast<HANDLE>(7)));
  EXPECT_EQ(GetPropA(a, "ZVMI_P_u"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(GetPropA(b, "ZVMI_P_u"), nullptr);
  EXPECT_FALSE(SetPropA(a, "bad\nname", reinterpret_cast<HANDLE>(1)));
  EXPECT_FALSE(SetPropA(a, "", reinterpret_cast<HANDLE>(1)));

  // The enumeration stops where the callback says so.
  int seen = 0;
  EXPECT_FALSE(EnumWindows(
      [](HWND, LPARAM p) {
        ++*reinterpret_cast<int*>(p);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen, 1);

  EXPECT_EQ(zv::TakeForegroundRequests(a), 0u);
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(zv::TakeForegroundRequests(a), 2u);
  EXPECT_EQ(zv::TakeForegroundRequests(a), 0u);
  // Close requests are kept apart from the requests to come forward.
  EXPECT_TRUE(zv::RequestWindowClose(a));
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(zv::TakeCloseRequests(b), 0u);
  EXPECT_EQ(zv::TakeCloseRequests(a), 1u);
  EXPECT_EQ(zv::TakeCloseRequests(a), 0u);
  EXPECT_EQ(zv::TakeForegroundRequests(a), 1u);

  EXPECT_EQ(RemovePropA(a, "ZVMI_P_u"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(GetPropA(a, "ZVMI_P_u"), nullptr);
  EXPECT_TRUE(zv::DestroySharedTopLevelWindow(a));
  EXPECT_FALSE(SetForegroundWindow(a));
  EXPECT_FALSE(zv::RequestWindowClose(a));
  all = All();
  EXPECT_EQ(std::find(all.begin(), all.end(), a), all.end());
  EXPECT_TRUE(zv::DestroySharedTopLevelWindow(b));
}

TEST(TopLevel, AModelWindowSharedHasOneHandleForBoth) {
  HWND w = zv::CreateSharedWindowExW(0, u"#32770", u"Arranger", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindow(w));
  auto all = All();
  EXPECT_NE(std::find(all.begin(), all.end(), w), all.end()) << "listed for other processes";
  WCHAR text[16] = {};
  EXPECT_EQ(8, GetWindowTextW(w, text, 16));

  // The property calls of both kinds answer for the one window.
  EXPECT_TRUE(SetPropW(w, u"ZVMI_P_u", reinterpret_cast<HANDLE>(7)));
  EXPECT_EQ(GetPropA(w, "ZVMI_P_u"), reinterpret_cast<HANDLE>(7));
  EXPECT_TRUE(SetPropA(w, "ZVMI_P_v", reinterpret_cast<HANDLE>(9)));
  EXPECT_EQ(GetPropW(w, u"ZVMI_P_v"), reinterpret_cast<HANDLE>(9));
  // Another process reads them and asks the window forward.
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = GetPropA(w, "ZVMI_P_u") == reinterpret_cast<HANDLE>(7) && SetForegroundWindow(w);
    ::_exit(ok ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(zv::TakeForegroundRequests(w), 1u);
  EXPECT_EQ(RemovePropW(w, u"ZVMI_P_u"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(GetPropA(w, "ZVMI_P_u"), nullptr);

  // Destroyed: gone from the list and from the model, and never given again.
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  all = All();
  EXPECT_EQ(std::find(all.begin(), all.end(), w), all.end());
  EXPECT_EQ(GetPropA(w, "ZVMI_P_v"), nullptr);
  SetLastError(0);
  EXPECT_FALSE(SetPropW(w, u"ZVMI_P_u", reinterpret_cast<HANDLE>(1)));
  EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  HWND again = zv::CreateSharedWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, w);
  DestroyWindow(again);
  EXPECT_EQ(zv::CreateSharedWindowExW(0, u"#32770", u"", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(zv::CreateSharedWindowExW(0, u"nosuchclass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr),
            nullptr);
}

// A process makes more shared windows in its life than it has numbers (256):
// each is made, the first ones never with a handle given before, and never
// with the handle of a window still open, whose file stays for the others.
TEST(TopLevel, AProcessMakesMoreSharedWindowsThanItHasNumbers) {
  HWND kept = zv::CreateSharedWindowExW(0, u"#32770", u"kept", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr);
  ASSERT_NE(kept, nullptr);
  std::vector<HWND> made;
  for (int i = 0; i < 600; ++i) {
    HWND w = zv::CreateSharedWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr) << "window " << i;
    ASSERT_NE(w, kept) << "window " << i;
    made.push_back(w);
    ASSERT_TRUE(DestroyWindow(w));
  }
  // Until the numbers run out, none is given twice.
  std::vector<HWND> first(made.begin(), made.begin() + 200);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end());
  // The open one is still there for other processes.
  EXPECT_TRUE(IsWindow(kept));
  auto all = All();
  EXPECT_NE(std::find(all.begin(), all.end(), kept), all.end());
  EXPECT_TRUE(SetPropA(kept, "ZVMI_P_k", reinterpret_cast<HANDLE>(5)));
  EXPECT_EQ(GetPropA(kept, "ZVMI_P_k"), reinterpret_cast<HANDLE>(5));
  EXPECT_TRUE(DestroyWindow(kept));
}

// Requests made by other processes while the window's owner takes them are
// each counted once: none is lost to a take that falls between a request's
// open of the file and its write.
TEST(TopLevel, RequestsFromOtherProcessesWhileTakenAreNeverLost) {
  HWND w = zv::CreateSharedTopLevelWindow();
  ASSERT_NE(w, nullptr);
  constexpr int kChildren = 4, kEach = 1500;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int ok = 0;
      for (int i = 0; i < kEach; ++i) ok += (c % 2 ? zv::RequestWindowClose(w) : SetForegroundWindow(w)) ? 1 : 0;
      ::_exit(ok == kEach ? 0 : 1);
    }
    children.push_back(pid);
  }
  unsigned forward = 0, close = 0;
  for (size_t ended = 0; ended < children.size();) {
    forward += zv::TakeForegroundRequests(w);
    close += zv::TakeCloseRequests(w);
    int status = 0;
    const pid_t done = ::waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ++ended;
    }
  }
  forward += zv::TakeForegroundRequests(w);
  close += zv::TakeCloseRequests(w);
  EXPECT_EQ(forward, unsigned(kChildren / 2 * kEach));
  EXPECT_EQ(close, unsigned(kChildren / 2 * kEach));
  EXPECT_TRUE(zv::DestroySharedTopLevelWindow(w));
}

TEST(TopLevel, WindowsOfEndedProcessesAreNotListed) {
  // A window file left by a process that does not run (the highest pid the
  // system can give) is neither listed nor reachable.
  HWND own = zv::CreateSharedTopLevelWindow();
  ASSERT_NE(own, nullptr);
  const auto dir = zv::Root() / "run" / "windows";
  char name[16];
  std::snprintf(name, sizeof name, "%08x", 0x80000000u | (0x3FFFFFu << 8) | 1u);
  std::ofstream(dir / name) << "ZVMI_P_u\t1\n";
  HWND dead = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x80000000u | (0x3FFFFFu << 8) | 1u));
  auto all = All();
  EXPECT_EQ(std::find(all.begin(), all.end(), dead), all.end());
  EXPECT_EQ(GetPropA(dead, "ZVMI_P_u"), nullptr);
  EXPECT_FALSE(SetForegroundWindow(dead));
  EXPECT_FALSE(zv::DestroySharedTopLevelWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345))));
  zv::DestroySharedTopLevelWindow(own);
}

}  // namespace
