// Web access: the internet, connection and request handles of the system's
// HTTP client, over libcurl.  The same rules hold for every caller:
//  - a secure request verifies the server's certificate and host name,
//    always: against the system's store and the CA file an administrator
//    names in the settings store (nothing turns verification off);
//  - connect and whole-transfer time-outs are always set (the defaults
//    below, or the settings store's values within their bounds);
//  - redirects are never followed: a 3xx reply is the reply;
//  - a reply body is held in memory up to kMaxReplyBody; a longer one fails
//    the send;
//  - the machine connects only to loopback addresses (zv::ResolveLoopback),
//    also through a proxy the environment names;
//  - nothing of a request (header lines, credentials) reaches a log.
// The settings are read at each send: HKEY_LOCAL_MACHINE\SOFTWARE\ZV\Internet,
// "CAFile" (REG_SZ, a Windows-form or host path), "ConnectTimeoutMs" and
// "TransferTimeoutMs" (REG_DWORD).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // proxies of the environment
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;     // no proxy
constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;

constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;

namespace zv::inet {

constexpr DWORD kDefaultConnectTimeoutMs = 5000;
constexpr DWORD kDefaultTransferTimeoutMs = 30000;
// Bounds of the settings store's values (a value outside is taken as the
// nearer bound; 0 or a value of another type as the default).
constexpr DWORD kMinTimeoutMs = 100;
constexpr DWORD kMaxTimeoutMs = 600000;
// The largest reply body a request holds.
constexpr uint64_t kMaxReplyBody = 32ull * 1024 * 1024;

}  // namespace zv::inet

// accessType PRECONFIG or DIRECT; proxy and bypass must be null; the agent
// may be null or empty (no User-Agent line).
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
// The HTTP service of a server named by a dotted IPv4 address, an IPv6
// address or "localhost"; no user name or password (send an Authorization
// line instead).  The name is checked when a request is sent.
HINTERNET InternetConnectW(HINTERNET internet, LPCWSTR serverName, INTERNET_PORT port, LPCWSTR userName,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context);
// verb "GET" (or null) or "HEAD"; the object is a path with an optional
// query, of printable ASCII (a missing leading "/" is added); version null or
// "HTTP/1.1"; INTERNET_FLAG_SECURE asks for HTTPS.
HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// Sends the request with extra header lines ("Name: value", separated by CR
// LF; headersLength in characters, or (DWORD)-1 for a terminated text) and
// receives the whole reply.  No body may be sent.  FALSE with the last
// error: ERROR_INTERNET_INVALID_CA for a certificate that does not verify,
// ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_CANNOT_CONNECT (also for an address
// that is not loopback), ERROR_INTERNET_CONNECTION_RESET for a body cut short,
// ERROR_FILE_TOO_LARGE for a body above the bound, and so on.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength);
// The status code or the Content-Length of the reply: as text (UTF-16,
// *bufferLength in bytes, without the terminator on success;
// ERROR_INSUFFICIENT_BUFFER with the bytes needed) or, with
// HTTP_QUERY_FLAG_NUMBER, a DWORD.  ERROR_HTTP_HEADER_NOT_FOUND when the reply
// has no usable Content-Length (one that is not decimal digits, or two that
// differ).
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
// The next bytes of the reply body; *read 0 at its end.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead);
BOOL InternetCloseHandle(HINTERNET internet);

namespace zv::inet {

// The reply's header block as it came (status line and header lines), for
// the parser below; exposed for tests and the fuzz target.
struct ReplyHead {
    DWORD status = 0;
    bool hasLength = false;
    uint64_t length = 0;
    bool lengthConflict = false;
};
// One received header line (CR LF or LF at its end or not).  A status line
// ("HTTP/x.y NNN ...") starts a new head (a 1xx reply's head is replaced by
// the final one's); a "Content-Length" line (any letter case) of decimal
// digits sets the length, and one that is not digits or differs from an
// earlier one makes the length unusable.
void ParseHeaderLine(ReplyHead& head, const char* line, size_t size);

// A URL taken apart by libcurl's URL parser: scheme (lower case), host (an
// IPv4 address as four decimal groups, IPv6 without brackets), port (0 when
// the URL names none), the object (path and query as they were written, the
// fragment dropped).  False for a URL that does not parse, names a user or a
// password, has no host, or holds characters outside printable ASCII.
struct UrlParts {
    std::string scheme, host, object;
    INTERNET_PORT port = 0;
};
bool SplitUrl(std::string_view url, UrlParts& parts);

// Words for the errors of the calls above; null for other codes.
const char* ErrorText(DWORD error);

}  // namespace zv::inet
