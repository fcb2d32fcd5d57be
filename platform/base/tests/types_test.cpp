/*
 * Checks type widths, the mapping from Win32 codes to HRESULTs, and that each thread has its own
 * last error.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/types.h"

TEST(Types, WindowsWidths) {
  static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WCHAR) == 2);
  static_assert(sizeof(BOOL) == 4 && sizeof(WORD) == 2 && sizeof(LONGLONG) == 8);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(MAKELANGID(0x09, 0x01), 0x409);
}

TEST(Types, LastErrorIsPerThread) {
  SetLastError(ERROR_MORE_DATA);
  std::thread t([] {
    // A new thread starts from 0, not from the value its parent set.
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(ERROR_FILE_NOT_FOUND);
  });
  t.join();
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}
