#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/base/error_text.h"
#include "platform/base/files.h"

namespace {

// Codes by their published numbers, not by the names of types.h, so a name
// bound to a wrong number shows here too.
TEST(ErrorText, CodesInWords) {
  struct Case {
    DWORD code;
    const char* text;
  } cases[] = {
      {0, "no error"},
      {2, "file not found"},
      {3, "folder not found"},
      {5, "access denied"},
      {8, "not enough memory"},
      {14, "not enough memory"},
      {13, "its record is damaged"},
      {32, "in use by another process"},
      {80, "it exists already"},
      {183, "it exists already"},
      {87, "an invalid name or value"},
      {112, "disk full"},
      {122, "the buffer is too small"},
      {145, "the folder is not empty"},
      {223, "the file is too large"},
      {267, "not a folder"},
      {1801, "no such printer"},
      {1796, "unknown port"},
      {1797, "unknown printer driver"},
      {1902, "no such form"},
      {3004, "no document was started"},
      // Codes this platform never gives keep their number.
      {4242, "error 4242"},
      {0xFFFFFFFF, "error 4294967295"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, zv::ErrorText(c.code)) << c.code;
}

// Every error the file layer turns a system error into has words of its own:
// a tool's message never falls back to a bare number for them.
TEST(ErrorText, EveryCodeTheFileLayerGivesHasWords) {
  for (int e : {ENOENT, ENOTDIR, EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOSPC, EDQUOT, EMFILE, ENFILE, ENOMEM, EBADF,
                EINVAL, ENAMETOOLONG, ENOTEMPTY, EBUSY, ETXTBSY, EXDEV, EFBIG, ELOOP, EIO, ECONNRESET}) {
    const DWORD code = zv::Win32ErrorFromErrno(e);
    EXPECT_NE(zv::ErrorText(code), "error " + std::to_string(code)) << "errno " << e;
  }
  EXPECT_EQ("disk full", zv::ErrorText(zv::Win32ErrorFromErrno(ENOSPC)));
  EXPECT_EQ("access denied", zv::ErrorText(zv::Win32ErrorFromErrno(EROFS)));
}

}  // namespace
