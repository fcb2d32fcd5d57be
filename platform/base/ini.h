// Profile (INI) files with the semantics of the Windows profile calls.
//
// lpFileName is a Windows-form or host path (see zv::MapPath); a bare file
// name is looked up in the Windows folder, as Windows does. Files are read as
// ANSI text (the ANSI code page; the W calls convert), UTF-8 with a BOM, or
// UTF-16LE/BE with a BOM. Section and key names compare case-insensitively;
// values are trimmed of surrounding spaces and tabs, and one pair of
// surrounding double or single quotes is removed. Lines starting with ';' are
// comments. A file larger than 64 MiB is refused (treated as missing,
// ERROR_FILE_TOO_LARGE); any line length is accepted.
//
// GetPrivateProfileString:
//   - lpAppName null: the section names, each terminated, then an extra NUL.
//   - lpKeyName null: the key names of the section, the same way.
//   - otherwise the value, or lpDefault ("" when null; trailing spaces of the
//     default are removed) when the file, section or key is missing.
//   Returns the characters copied without the terminator. When the value does
//   not fit it is cut to nSize-1 characters and nSize-1 is returned; for the
//   lists, the last name that does not fit is cut, the buffer ends with two
//   NULs and nSize-2 is returned. nSize 0 returns 0.
// GetPrivateProfileInt: the leading decimal digits (with sign) of the value, or
//   "0x" hexadecimal; nDefault when missing; a value with no digits gives 0.
// GetPrivateProfileSection: "key=value\0...\0\0" lines of the section (as they
//   stand, trimmed), same truncation as the lists.
// WritePrivateProfileString: creates the file, section and key as needed;
//   lpString null deletes the key, lpKeyName null deletes the section. The file
//   is replaced atomically (temporary file and rename), keeping its encoding.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);

namespace zv {
// The parsed form of a profile file, for tests and tools.
struct IniEntry {
  std::u16string key;    // a line without '=' is a key with an empty value
  std::u16string value;
  bool hasEquals = true;
};
struct IniSection {
  std::u16string name;
  std::vector<IniEntry> entries;
};
struct IniDocument {
  std::vector<IniEntry> preamble;  // lines before the first section
  std::vector<IniSection> sections;
};
// Parses text (raw file bytes; the encoding is detected as described above).
// Never fails: lines that make no sense are kept as keyless lines.
IniDocument ParseIni(std::string_view bytes);

// The edit WritePrivateProfileString makes, on file bytes in memory: sets
// section/key to *value, deletes the key (value null) or the section (key
// null). Keeps every other line, the encoding and the line ends as they were.
// Returns false (ERROR_INVALID_PARAMETER) for names or values that would
// change the structure of the file: line breaks anywhere, ']' in a section
// name, '=' in a key or a key starting with '[' or ';'.
bool IniEdit(std::string_view bytes, const std::u16string& section, const std::u16string* key,
             const std::u16string* value, std::string* out);
}  // namespace zv
