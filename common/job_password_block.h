// The 76-byte block in which the spooler hook hands a confidential job's
// password and names to the configuration module's password dialog
// (DispPasswordDialog) and reads them back when the answer is 1.  ANSI
// texts, each within its own field: a text that fills its field has no
// terminator, so every reader stops at the field's end.
//
//   offset  size  field
//        0     8  password (at most 7 characters written)
//        8    16  user name (at most 15)
//       24    16  job name (at most 15)
//       40    36  zero
//
// The block holds a secret: callers wipe it (WipeJobPasswordBlock) after use
// and never log or trace it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace zv::jpb {

inline constexpr size_t kSize = 76;
inline constexpr size_t kPassword = 0;
inline constexpr size_t kPasswordSize = 8;
inline constexpr size_t kUserName = 8;
inline constexpr size_t kUserNameSize = 16;
inline constexpr size_t kJobName = 24;
inline constexpr size_t kJobNameSize = 16;
inline constexpr size_t kReserved = 40;
inline constexpr size_t kReservedSize = 36;
static_assert(kPassword + kPasswordSize == kUserName);
static_assert(kUserName + kUserNameSize == kJobName);
static_assert(kJobName + kJobNameSize == kReserved);
static_assert(kReserved + kReservedSize == kSize);

// The configuration module's export, as the spooler hook binds it by name:
// 1 when the block now holds the texts to use, 2 when the job is to be
// cancelled, 0 when the dialog could not be had.
using DispPasswordDialogFn = int (*)(HANDLE printer, void* block, HWND parent);

// One text field: its offset and size.
struct Field {
  size_t offset;
  size_t size;
};
inline constexpr Field kPasswordField{kPassword, kPasswordSize};
inline constexpr Field kUserNameField{kUserName, kUserNameSize};
inline constexpr Field kJobNameField{kJobName, kJobNameSize};

// The text of a field, up to its first zero byte or the field's end.
inline std::string ReadField(const uint8_t* block, Field f) {
  const char* p = reinterpret_cast<const char*>(block + f.offset);
  size_t n = 0;
  while (n < f.size && p[n] != 0) ++n;
  return std::string(p, n);
}

// Writes a text into a field: cut to size - 1 bytes, the rest zero.
inline void WriteField(uint8_t* block, Field f, std::string_view text) {
  const size_t n = text.size() < f.size - 1 ? text.size() : f.size - 1;
  std::memset(block + f.offset, 0, f.size);
  std::memcpy(block + f.offset, text.data(), n);
}

// Overwrites n bytes so that the compiler keeps the writes.
inline void Wipe(void* p, size_t n) {
  volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
  while (n--) *b++ = 0;
}
inline void Wipe(std::string& s) { Wipe(s.data(), s.size()); }
inline void Wipe(std::u16string& s) { Wipe(s.data(), s.size() * sizeof(char16_t)); }

}  // namespace zv::jpb
