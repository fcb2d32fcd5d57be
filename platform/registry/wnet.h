// Persistent network connections of the current user, as Windows keeps them:
// a key "Network\<local name>" of HKEY_CURRENT_USER whose value "RemotePath"
// names the remote resource ("\\server\queue" for a redirected LPT port).
#pragma once

#include "platform/base/types.h"

constexpr DWORD ERROR_BAD_DEVICE = 1200;
constexpr DWORD ERROR_CONNECTION_UNAVAIL = 1201;
constexpr DWORD ERROR_NOT_CONNECTED = 2250;

// The remote name of a local device name ("LPT2", "LPT2:" or "Z:"; the colon
// and letter case do not matter). *lpnLength is the buffer's size in
// characters. Returns NO_ERROR with the terminated name; ERROR_MORE_DATA with
// *lpnLength the characters needed (terminator counted) and the buffer
// untouched; ERROR_NOT_CONNECTED when the name has no connection;
// ERROR_BAD_DEVICE for an empty or malformed local name; ERROR_INVALID_ADDRESS
// for a missing argument.
DWORD WNetGetConnectionA(LPCSTR lpLocalName, LPSTR lpRemoteName, LPDWORD lpnLength);
DWORD WNetGetConnectionW(LPCWSTR lpLocalName, LPWSTR lpRemoteName, LPDWORD lpnLength);
