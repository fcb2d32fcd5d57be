// Persistent connections answered from the user's registry.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/files.h"
#include "platform/registry/registry.h"
#include "platform/registry/wnet.h"

namespace {

// Writes connection keys into the current user's registry and checks what the two
// WNetGetConnection entries return for them. Connect stores exactly the byte count it is given, so
// the test decides whether a terminator is part of the value. The test clears the registry
// directory first, stores two connections, then goes through name forms, both character widths, a
// short buffer and the error codes.
void Connect(const char16_t* local, const void* data, DWORD cb, DWORD type = REG_SZ) {
  HKEY k = nullptr;
  std::u16string key = std::u16string(u"Network\\") + local;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"RemotePath", 0, type, static_cast<const BYTE*>(data), cb));
  RegCloseKey(k);
}

TEST(WNetGetConnection, AnswersFromTheUsersNetworkKeys) {
  std::error_code ec;
  std::filesystem::remove_all(zv::Root() / "registry", ec);
  const char16_t queue[] = u"\\\\server\\queue";
  Connect(u"LPT2", queue, sizeof(queue));
  // A value stored without its terminator still ends where it ends.
  const char16_t noNul[] = {u'\\', u'\\', u'h', u'\\', u'q'};
  // Ten bytes, five characters and no NUL, against 30 bytes for the queue above.
  Connect(u"LPT3", noNul, sizeof(noNul));

  char remote[260];
  DWORD len = sizeof(remote);
  for (const char* local : {"LPT2", "LPT2:", "lpt2"}) {
    len = sizeof(remote);
    ASSERT_EQ(NO_ERROR, WNetGetConnectionA(local, remote, &len)) << local;
    EXPECT_STREQ("\\\\server\\queue", remote);
  }
  len = sizeof(remote);
  ASSERT_EQ(NO_ERROR, WNetGetConnectionA("LPT3", remote, &len));
  EXPECT_STREQ("\\\\h\\q", remote);

  char16_t wide[260];
  // The wide call counts characters, so this is 260 and not sizeof(wide), which is 520.
  len = 260;
  ASSERT_EQ(NO_ERROR, WNetGetConnectionW(u"LPT2", wide, &len));
  EXPECT_EQ(std::u16string(u"\\\\server\\queue"), std::u16string(wide));

  // Too small a buffer: the size with the terminator, the buffer untouched.
  char small[4] = {'x', 'x', 'x', 'x'};
  len = sizeof(small);
  EXPECT_EQ(ERROR_MORE_DATA, WNetGetConnectionA("LPT2", small, &len));
  // 14 characters and the terminator: 15.
  EXPECT_EQ(std::strlen("\\\\server\\queue") + 1, len);
  EXPECT_EQ('x', small[0]);

  len = sizeof(remote);
  EXPECT_EQ(ERROR_NOT_CONNECTED, WNetGetConnectionA("LPT1", remote, &len));
  // ":" is empty once its colon is dropped; the last two hold a backslash, which would lead to
  // another key.
  for (const char* bad : {"", ":", "..\\LPT2", "LPT2\\x"}) {
    len = sizeof(remote);
    EXPECT_EQ(ERROR_BAD_DEVICE, WNetGetConnectionA(bad, remote, &len)) << bad;
  }
  EXPECT_EQ(ERROR_INVALID_ADDRESS, WNetGetConnectionA(nullptr, remote, &len));
}

}  // namespace
