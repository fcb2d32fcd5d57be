// The version information calls over a module's own version block (its
// RT_VERSION resource 1): the block copied out, and values looked up in it.
//
// The block is the VS_VERSIONINFO tree: each node a u16 length (bytes, with
// its children), a u16 value length (bytes for binary values, characters for
// text values), a u16 type (1 text), its key (UTF-16, NUL-terminated),
// padding to 4 bytes, the value, padding to 4 bytes, then its children up to
// its length. A node that runs past its parent or the block ends the walk:
// lookups in a damaged block fail, they never read outside it.
#pragma once

#include "platform/base/types.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The size of the module file's version block; 0 (with the resource call's
// error) when it has none. *handle is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle);
// Copies the block (at most len bytes) into data.
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD len, LPVOID data);
// "\\" gives the root's value (VS_FIXEDFILEINFO), a path such as
// "\\StringFileInfo\\000004e4\\ProductVersion" the value of that node (keys
// compared without regard to case); *len is the value's length in bytes, or
// in characters for text. FALSE when the path names no node with a value.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* len);

namespace zv {
// VerQueryValueW over a block of a known size (for blocks from outside).
bool QueryVersionValue(const void* block, size_t size, const char16_t* subBlock, const void** value, UINT* len);
}  // namespace zv
