/*
 * Exercises the Windows memory families (global and local blocks, heaps, task memory and BSTRs)
 * through allocation, resizing, size queries and release. Each block belongs to the family that
 * allocated it, and the last two tests cover a free through another family. With ZV_STRICT_FREE at
 * 0 such a free fails and leaves the block alive, and with 1 it ends the process with a message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/memory.h"

TEST(Memory, GlobalMoveableBlocksLockAndUnlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);  // a moveable handle is not the address
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalFlags(h) & 0xFF, 1u);
  // The second lock gives the same address and raises the count to two, so the first unlock
  // returns true and the second, reaching zero, returns false.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // A nonzero error is planted first, because false from GlobalUnlock means failure unless the
  // last error is NO_ERROR; the check shows that the call itself cleared it.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), NO_ERROR);
  std::memcpy(p, "abc", 4);
  h = GlobalReAlloc(h, 64, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(h, nullptr);
  // The address is fetched again, since resizing an unlocked moveable block may move it.
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_STREQ(reinterpret_cast<char*>(p), "abc");
  EXPECT_EQ(p[63], 0);
  EXPECT_EQ(GlobalSize(p), 64u);  // the locked address stands for its handle
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  HGLOBAL f = GlobalAlloc(GPTR, 8);
  EXPECT_EQ(GlobalLock(f), f);  // fixed: the handle is the address
  EXPECT_EQ(GlobalFree(f), nullptr);
  HLOCAL l = LocalAlloc(LPTR, 4);
  EXPECT_EQ(LocalSize(l), 4u);
  EXPECT_EQ(LocalFree(l), nullptr);
}

TEST(Memory, HeapsAndTaskMemory) {
  HANDLE heap = GetProcessHeap();
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 32));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  p[0] = 7;
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[4095], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 4096u);
  // Refusing to grow in place returns null but leaves the old block valid, so p is still the
  // pointer to free.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 8192), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));

  // A private heap frees what is left in it when destroyed (ASan checks for leaks).
  HANDLE own = HeapCreate(0, 0, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(HeapAlloc(own, 0, 100), nullptr);
  // A request for zero bytes still yields a real block, distinct from failure.
  EXPECT_NE(HeapAlloc(own, 0, 0), nullptr);
  EXPECT_TRUE(HeapDestroy(own));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));

  void* t = CoTaskMemAlloc(10);
  ASSERT_NE(t, nullptr);
  std::memcpy(t, "123456789", 10);
  t = CoTaskMemRealloc(t, 100);
  EXPECT_STREQ(static_cast<char*>(t), "123456789");
  EXPECT_EQ(zv::FamilyOf(t), zv::MemFamily::CoTask);
  CoTaskMemFree(t);
  CoTaskMemFree(nullptr);
  // The freed pointer serves only as a key for the lookup here; it is not read through.
  EXPECT_EQ(zv::FamilyOf(t), zv::MemFamily::None);
}

TEST(Memory, BstrLayoutAndLengths) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 6u);  // bytes, without the terminator
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], 0);
  // The source lies inside the string being replaced, so the new text has to be copied before the
  // old block is released.
  EXPECT_TRUE(SysReAllocString(&b, b + 1));  // from its own text
  EXPECT_EQ(std::u16string(b), u"bc");
  SysFreeString(b);

  // Eight units are "with", a NUL and "nul": the length comes from the argument and not from a
  // search for a terminator.
  BSTR e = SysAllocStringLen(u"with\0nul", 8);
  EXPECT_EQ(SysStringLen(e), 8u);
  EXPECT_EQ(e[4], 0);
  SysFreeString(e);
  BSTR z = SysAllocStringLen(nullptr, 5);
  EXPECT_EQ(SysStringLen(z), 5u);
  EXPECT_EQ(z[0], 0);
  SysFreeString(z);
  BSTR by = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(by), 3u);
  // Three bytes hold one whole 16-bit unit, as 3 / 2 rounds down to 1.
  EXPECT_EQ(SysStringLen(by), 1u);
  SysFreeString(by);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  BSTR u = zv::SysAllocU16(u"x");
  EXPECT_EQ(SysStringLen(u), 1u);
  SysFreeString(u);
}

TEST(Memory, WrongFamilyFreeFailsAndKeepsTheBlockWhenNotStrict) {
  setenv("ZV_STRICT_FREE", "0", 1);
  void* heapBlock = HeapAlloc(GetProcessHeap(), 0, 8);
  BSTR s = SysAllocString(u"x");
  HGLOBAL g = GlobalAlloc(GMEM_FIXED, 8);
  EXPECT_EQ(GlobalFree(heapBlock), heapBlock);  // failure returns the handle
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LocalFree(g), g);
  CoTaskMemFree(s);  // refused: the BSTR stays valid
  // CoTaskMemFree returns nothing, so reading the length is how the test sees that the string
  // survived.
  EXPECT_EQ(SysStringLen(s), 1u);
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, g));
  HANDLE other = HeapCreate(0, 0, 0);
  EXPECT_FALSE(HeapFree(other, 0, heapBlock));  // a block of another heap
  HeapDestroy(other);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, heapBlock));
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, heapBlock));  // freed twice
  SysFreeString(s);
  EXPECT_EQ(GlobalFree(g), nullptr);
  unsetenv("ZV_STRICT_FREE");
}

TEST(MemoryDeathTest, WrongFamilyFreeAbortsWhenStrict) {
  // The statement runs in a child process, so neither the abort nor the setenv reaches the test
  // program itself.
  EXPECT_DEATH(
      {
        setenv("ZV_STRICT_FREE", "1", 1);
        void* p = HeapAlloc(GetProcessHeap(), 0, 8);
        CoTaskMemFree(p);
      },
      "CoTaskMemFree given .*allocated by HeapAlloc");
  EXPECT_DEATH(
      {
        setenv("ZV_STRICT_FREE", "1", 1);
        BSTR b = SysAllocString(u"abc");
        GlobalFree(b);
      },
      "GlobalFree given .*allocated by SysAllocString");
  EXPECT_DEATH(
      {
        setenv("ZV_STRICT_FREE", "1", 1);
        void* p = CoTaskMemAlloc(4);
        CoTaskMemFree(p);
        CoTaskMemFree(p);
      },
      "not a live block");
}
