/*
 * Implements a small part of the WinINet interface on libcurl: HTTP and HTTPS GET and HEAD
 * requests to loopback servers. A handle is made from its parent in the order InternetOpenW,
 * InternetConnectW, HttpOpenRequestW, each step copying the parent's settings into a new Object.
 * HttpSendRequestW then runs the whole transfer before it returns, with OnHeader and OnBody
 * storing the reply in the request's Object. HttpQueryInfoW and InternetReadFile serve the caller
 * from that stored reply, so they need a successful send first. The handle table is shared by all
 * threads under g_lock.
 */
#include "platform/inet/inet.h"

#include <netinet/in.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/loopback.h"
#include "platform/base/strings.h"
#include "platform/inet/curllib.h"
#include "platform/registry/registry.h"

namespace {

enum class Kind { Internet, Connect, Request };

// One type serves all three kinds of handle, so a child starts as a plain copy of its parent and
// then fills in its own fields. Because it is a copy, closing the parent handle leaves the child
// usable.
struct Object {
    Kind kind;
    // Internet
    std::string agent;
    // True turns off proxies, including those curl would take from the environment.
    bool direct = false;
    // Connect (and the request's copy of it)
    std::string host;
    // 0 stands for the scheme's default port, chosen at send time, when it is known whether the
    // request is secure.
    INTERNET_PORT port = 0;
    // Request
    bool head = false, secure = false;
    // Held apart without the "?", because curl's URL interface sets them as separate parts.
    std::string path, query;
    // The reply of the last send.
    bool sent = false;
    zv::inet::ReplyHead reply;
    std::vector<uint8_t> body;
    // Offset in body of the next byte InternetReadFile hands out; it stays between 0 and
    // body.size().
    size_t readPos = 0;
};

// Guards g_handles and g_next. It is held for the table access alone, not during a transfer, so a
// slow server does not block calls on other handles.
std::mutex g_lock;
std::map<uintptr_t, std::shared_ptr<Object>> g_handles;
// Raised by 4 before each use, so the first handle is 0x10004. Values are not given out again
// after a close, so a stale handle does not come to name a newer object.
uintptr_t g_next = 0x10000;

HINTERNET Add(std::shared_ptr<Object> o) {
    std::lock_guard<std::mutex> l(g_lock);
    g_next += 4;
    g_handles[g_next] = std::move(o);
    return reinterpret_cast<HINTERNET>(g_next);
}

// Returns shared ownership, so an object in use by one call outlives an InternetCloseHandle from
// another thread. An unknown handle and a handle of the wrong kind set different last errors.
std::shared_ptr<Object> Find(HINTERNET h, Kind kind) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (it->second->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return it->second;
}

bool Empty(LPCWSTR s) { return s == nullptr || s[0] == 0; }

// Printable ASCII without spaces (a path, a query, a host name).
bool Printable(const std::string& s) {
    // The bytes are taken as unsigned so that UTF-8 bytes of 0x80 and up compare as large values
    // and are refused. An empty string passes, so callers that need text check for that
    // themselves.
    for (unsigned char c : s)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// Gives def when the value is absent, not a REG_DWORD, or 0, and otherwise clamps it to lo..hi.
// Zero must not get through as a time-out, since curl reads a transfer time-out of 0 as no limit.
DWORD ReadDword(HKEY k, const char* name, DWORD def, DWORD lo, DWORD hi) {
    DWORD type = 0, v = 0, cb = sizeof v;
    if (RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb) != ERROR_SUCCESS ||
        type != REG_DWORD || cb != sizeof v || v == 0)
        return def;
    return v < lo ? lo : v > hi ? hi : v;
}

// The initial values are what a send uses when the registry key does not exist.
struct Settings {
    std::string caFile;  // host path, empty for none
    bool caNamed = false;
    DWORD connectMs = zv::inet::kDefaultConnectTimeoutMs;
    DWORD transferMs = zv::inet::kDefaultTransferTimeoutMs;
};

Settings ReadSettings() {
    Settings s;
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Internet", 0, KEY_READ, &k) != ERROR_SUCCESS) return s;
    using namespace zv::inet;
    s.connectMs = ReadDword(k, "ConnectTimeoutMs", kDefaultConnectTimeoutMs, kMinTimeoutMs, kMaxTimeoutMs);
    s.transferMs = ReadDword(k, "TransferTimeoutMs", kDefaultTransferTimeoutMs, kMinTimeoutMs, kMaxTimeoutMs);
    DWORD type = 0, cb = 0;
    // The first query asks for type and size alone. A cb of 1 would be just the terminator, so
    // more than that is required, and 4096 bytes bound the allocation.
    if (RegQueryValueExA(k, "CAFile", nullptr, &type, nullptr, &cb) == ERROR_SUCCESS && type == REG_SZ && cb > 1 &&
        cb <= 4096) {
        std::string v(cb, '\0');
        if (RegQueryValueExA(k, "CAFile", nullptr, &type, reinterpret_cast<BYTE*>(v.data()), &cb) == ERROR_SUCCESS) {
            // The buffer still includes the stored terminator; cutting at the first NUL leaves the
            // bare path for MapPath.
            v.resize(std::strlen(v.c_str()));
            if (!v.empty()) {
                s.caNamed = true;
                s.caFile = zv::MapPath(std::string_view(v)).string();
            }
        }
    }
    RegCloseKey(k);
    return s;
}

bool LoopbackSocket(const curl_sockaddr* a) {
    if (a->family == AF_INET && a->addrlen >= sizeof(sockaddr_in)) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&a->addr);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (a->family == AF_INET6 && a->addrlen >= sizeof(sockaddr_in6)) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a->addr);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// Every socket the transfer opens (to the server or to a proxy) goes to a
// loopback address, or is not opened.
curl_socket_t OpenSocket(void*, curlsocktype purpose, curl_sockaddr* address) {
    // This check sees the address curl is about to connect to, after name resolution, so it holds
    // whatever the host name or a proxy setting led to. Refusing makes curl fail with a connect
    // error, which ErrorOf turns into ERROR_INTERNET_CANNOT_CONNECT.
    if (purpose != CURLSOCKTYPE_IPCXN || !LoopbackSocket(address)) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

// Passed to both callbacks as their user pointer. The request is not owned here: HttpSendRequestW
// holds it for the whole transfer.
struct Transfer {
    Object* request;
    bool tooLarge = false;
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    zv::inet::ParseHeaderLine(t->request->reply, data, size * n);
    // Curl takes any other count than the one it delivered as an error and ends the transfer, so
    // even ignored lines report their full size.
    return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    // Counts the bytes that really arrive, so the limit also holds for a reply that announces no
    // length. The flag is needed because curl reports this abort as a general write error, which
    // would otherwise be mapped to ERROR_INTERNET_CONNECTION_ABORTED.
    if (t->request->body.size() + bytes > zv::inet::kMaxReplyBody) {
        t->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t->request->body.insert(t->request->body.end(), data, data + bytes);
    return bytes;
}

// Groups curl's results into the WinINet codes that ErrorText has words for. Codes not listed here
// become the general "transfer failed" error.
DWORD ErrorOf(CURLcode c) {
    switch (c) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR:
            return ERROR_INTERNET_SECURE_FAILURE;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_FILESIZE_EXCEEDED:
            return ERROR_FILE_TOO_LARGE;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_INVALID_URL;
        default:
            return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// Header lines of the caller: "Name: value" each, CR LF between them, no
// other control characters.
bool SplitHeaders(const std::string& text, std::vector<std::string>& lines) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // The last line needs no CR LF: end becomes the text's size, and at then lies past it,
        // which ends the loop. For "A: 1\r\nB: 2" the lines start at 0 and 6.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos) return false;
        for (size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            // A lone CR or LF is refused here, since inside a line it could begin another header
            // on the wire. A tab is allowed in the value, but the next check bars it from the
            // name.
            if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
            if (i < colon && (c <= 0x20 || c >= 0x7f)) return false;
        }
        lines.push_back(line);
    }
    return true;
}

}  // namespace

namespace zv::inet {

void ParseHeaderLine(ReplyHead& head, const char* line, size_t size) {
    std::string s(line, size);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s.rfind("HTTP/", 0) == 0) {
        // Each status line starts a fresh head, so after an interim reply such as 100 the fields
        // of the final reply are the ones that remain.
        head = ReplyHead();
        const size_t sp = s.find(' ');
        if (sp == std::string::npos || sp + 4 > s.size()) return;
        DWORD status = 0;
        for (size_t i = sp + 1; i < sp + 4; ++i) {
            if (s[i] < '0' || s[i] > '9') return;
            status = status * 10 + DWORD(s[i] - '0');
        }
        // Exactly three digits count. In "HTTP/1.1 200 OK" the space is at 8, the digits at 9 to
        // 11, and index 12 must be a space or the end.
        if (sp + 4 == s.size() || s[sp + 4] == ' ') head.status = status;
        return;
    }
    const size_t colon = s.find(':');
    // "content-length" has 14 characters, so a colon elsewhere means some other header, which is
    // ignored.
    if (colon != 14) return;
    for (size_t i = 0; i < 14; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != "content-length"[i]) return;
    size_t a = colon + 1, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    uint64_t v = 0;
    // Nineteen digits stay below 10^19 and so fit in 64 bits; twenty might not, and the sum would
    // wrap.
    bool ok = a < b && b - a <= 19;
    for (size_t i = a; ok && i < b; ++i) {
        if (s[i] < '0' || s[i] > '9') ok = false;
        else v = v * 10 + uint64_t(s[i] - '0');
    }
    // A repeated header with the same number is accepted. A malformed or differing one marks the
    // length as unusable, and HttpQueryInfoW then reports it as not found.
    if (!ok || (head.hasLength && head.length != v)) {
        head.lengthConflict = true;
        return;
    }
    head.hasLength = true;
    head.length = v;
}

bool SplitUrl(std::string_view url, UrlParts& parts) {
    parts = UrlParts();
    const zv::inet::CurlLibrary* curl = Curl();
    if (!curl) return false;
    const std::string text(url);
    if (text.empty() || text.size() > 4096 || !Printable(text)) return false;
    CURLU* u = curl->url();
    if (!u) return false;
    bool ok = curl->url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    auto part = [&](CURLUPart which, std::string& out, bool wanted) {
        char* v = nullptr;
        const CURLUcode rc = curl->url_get(u, which, &v, 0);
        if (rc == CURLUE_OK) out = v;
        curl->release(v);
        // A part that is not wanted may be missing; its string then stays empty, and the checks
        // below rely on that.
        return rc == CURLUE_OK || !wanted;
    };
    std::string user, password, port, path, query;
    ok = ok && part(CURLUPART_SCHEME, parts.scheme, true) && part(CURLUPART_HOST, parts.host, true) &&
         part(CURLUPART_USER, user, false) && part(CURLUPART_PASSWORD, password, false) &&
         part(CURLUPART_PORT, port, false) && part(CURLUPART_PATH, path, false) && part(CURLUPART_QUERY, query, false);
    curl->url_cleanup(u);
    // Addresses carrying a user name or password are refused, as InternetConnectW refuses them
    // too.
    if (!ok || parts.host.empty() || !user.empty() || !password.empty()) {
        parts = UrlParts();
        return false;
    }
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    // Without a port in the address, parts.port keeps its initial value.
    if (!port.empty()) parts.port = INTERNET_PORT(std::stoul(port));
    parts.object = (path.empty() ? "/" : path) + (query.empty() ? "" : "?" + query);
    return true;
}

// Gives null for codes it has no words for, so the caller must be ready for that.
const char* ErrorText(DWORD error) {
    switch (error) {
        case ERROR_INTERNET_TIMEOUT: return "the server did not answer within the time-out";
        case ERROR_INTERNET_INVALID_URL: return "the address is not a valid web address";
        case ERROR_INTERNET_CANNOT_CONNECT: return "no connection to the server (refused, or not a loopback address)";
        case ERROR_INTERNET_CONNECTION_ABORTED: return "the transfer failed";
        case ERROR_INTERNET_CONNECTION_RESET: return "the reply ended before its announced length";
        case ERROR_INTERNET_INVALID_CA: return "the server's certificate does not verify";
        case ERROR_INTERNET_SECURE_FAILURE: return "the secure connection could not be set up";
        case ERROR_HTTP_HEADER_NOT_FOUND: return "the reply has no usable length";
        case ERROR_HTTP_INVALID_HEADER: return "a header line is malformed";
        case ERROR_FILE_TOO_LARGE: return "the reply is larger than allowed";
        case ERROR_MOD_NOT_FOUND: return "the web library (libcurl) could not be loaded";
        default: return nullptr;
    }
}

}  // namespace zv::inet

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD) {
    if ((accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) || !Empty(proxy) ||
        !Empty(proxyBypass)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<Object>();
    o->kind = Kind::Internet;
    o->agent = zv::ToUtf8(agent);
    o->direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
    bool agentOk = true;
    // The agent is sent as a header line, so control characters, CR and LF among them, are refused
    // before a handle exists.
    for (unsigned char ch : o->agent) agentOk = agentOk && ch >= 0x20 && ch != 0x7f;
    if (!agentOk) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Loading here makes a missing library show up at the first call rather than at the first
    // send.
    if (!zv::inet::Curl()) return nullptr;  // ERROR_MOD_NOT_FOUND
    return Add(o);
}

HINTERNET InternetConnectW(HINTERNET internet, LPCWSTR serverName, INTERNET_PORT port, LPCWSTR userName,
                           LPCWSTR password, DWORD service, DWORD, DWORD_PTR) {
    auto parent = Find(internet, Kind::Internet);
    if (!parent) return nullptr;
    if (service != INTERNET_SERVICE_HTTP || Empty(serverName) || !Empty(userName) || !Empty(password)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<Object>(*parent);
    o->kind = Kind::Connect;
    o->host = zv::ToUtf8(serverName);
    o->port = port;
    // These characters would end or change the host part of the URL built later. An IPv6 address
    // is therefore given without brackets; HttpSendRequestW adds them.
    if (!Printable(o->host) || o->host.find_first_of("/?#@[]") != std::string::npos) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    return Add(o);
}

HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR,
                           LPCWSTR*, DWORD flags, DWORD_PTR) {
    auto parent = Find(connect, Kind::Connect);
    if (!parent) return nullptr;
    const std::string v = Empty(verb) ? "GET" : zv::ToUtf8(verb);
    const std::string ver = zv::ToUtf8(version);
    std::string object = zv::ToUtf8(objectName);
    if ((v != "GET" && v != "HEAD") || (!ver.empty() && ver != "HTTP/1.1")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Printable(object) || object.find('#') != std::string::npos) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    // "list?x=1" becomes "/list?x=1", which is then split into the path "/list" and the query
    // "x=1". An empty name asks for "/".
    if (object.empty() || object[0] != '/') object = std::string("/") + object;
    auto o = std::make_shared<Object>(*parent);
    o->kind = Kind::Request;
    o->head = v == "HEAD";
    o->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    const size_t q = object.find('?');
    o->path = object.substr(0, q);
    if (q != std::string::npos) o->query = object.substr(q + 1);
    return Add(o);
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    auto r = Find(request, Kind::Request);
    if (!r) return FALSE;
    if (optional || optionalLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> lines;
    if (headers) {
        // A length of -1 means the text ends at its NUL; otherwise exactly headersLength
        // characters are taken.
        std::u16string h = headersLength == DWORD(-1) ? std::u16string(headers) : std::u16string(headers, headersLength);
        if (!SplitHeaders(zv::ToUtf8(h), lines)) {
            SetLastError(ERROR_HTTP_INVALID_HEADER);
            return FALSE;
        }
    }
    // The earlier reply is dropped before anything below can fail, so a failed resend does not
    // leave old data readable. Calls refused above this point leave it as it was.
    r->sent = false;
    r->reply = zv::inet::ReplyHead();
    r->body.clear();
    r->readPos = 0;

    // Only loopback servers; "localhost" is pinned to the address found here.
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (zv::ResolveLoopback(r->host, r->port, sa, len) != ERROR_SUCCESS) {
        SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
        return FALSE;
    }
    const bool v6 = sa.ss_family == AF_INET6;
    // An explicit port wins; otherwise 443 is used for a secure request and 80 for a plain one.
    const INTERNET_PORT port = r->port ? r->port : r->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;

    const zv::inet::CurlLibrary* curl = zv::inet::Curl();
    if (!curl) return FALSE;
    CURLU* url = curl->url();
    // A numeric IPv6 host needs brackets in a URL, as "[::1]". A name that resolved to IPv6 has no
    // colon and stays as it is.
    const std::string host = v6 && r->host.find(':') != std::string::npos ? "[" + r->host + "]" : r->host;
    const std::string portText = std::to_string(port);
    bool urlOk = url && curl->url_set(url, CURLUPART_SCHEME, r->secure ? "https" : "http", 0) == CURLUE_OK &&
                 curl->url_set(url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
                 curl->url_set(url, CURLUPART_PORT, portText.c_str(), 0) == CURLUE_OK &&
                 curl->url_set(url, CURLUPART_PATH, r->path.c_str(), 0) == CURLUE_OK &&
                 (r->query.empty() || curl->url_set(url, CURLUPART_QUERY, r->query.c_str(), 0) == CURLUE_OK);
    char* full = nullptr;
    // The string belongs to the caller, not to the URL handle, so it outlives url_cleanup and must
    // be given back with release.
    urlOk = urlOk && curl->url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK;
    curl->url_cleanup(url);
    if (!urlOk) {
        curl->release(full);
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    const std::string target = full;
    curl->release(full);

    // Read for each send, so a changed registry value applies to the next request without a
    // restart.
    const Settings settings = ReadSettings();
    CURL* c = curl->easy_init();
    if (!c) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    Transfer t{r.get()};
    curl_slist* list = nullptr;
    for (const auto& l : lines) list = curl->slist_append(list, l.c_str());
    curl_slist* resolve = nullptr;
    if (zv::ToLower(zv::ToU16(r->host)) == u"localhost")
        resolve = curl->slist_append(resolve, (r->host + ":" + portText + ":" + (v6 ? "[::1]" : "127.0.0.1")).c_str());

    const char* proto = r->secure ? "https" : "http";
    curl->easy_setopt(c, CURLOPT_URL, target.c_str());
    curl->easy_setopt(c, CURLOPT_PROTOCOLS_STR, proto);
    curl->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, proto);
    // A redirect is not followed: the caller gets the 3xx status and its body as the reply.
    curl->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its time-outs, which would disturb a process with several
    // threads.
    curl->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl->easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name, in addition to the chain check
    // above.
    curl->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.caNamed) {
        // The administrator's CA file beside the system's store.
        curl->easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
        curl->easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectMs));
    curl->easy_setopt(c, CURLOPT_TIMEOUT_MS, long(settings.transferMs));
    // Lets curl refuse a reply by its announced length before the body arrives; OnBody enforces
    // the same limit on the bytes received.
    curl->easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(zv::inet::kMaxReplyBody));
    // An empty string, unlike leaving the option unset, makes curl ignore the proxy variables of
    // the environment.
    if (r->direct) curl->easy_setopt(c, CURLOPT_PROXY, "");
    curl->easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl->easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl->easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl->easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl->easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (r->head) curl->easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (!r->agent.empty()) curl->easy_setopt(c, CURLOPT_USERAGENT, r->agent.c_str());
    if (list) curl->easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (resolve) curl->easy_setopt(c, CURLOPT_RESOLVE, resolve);

    const CURLcode rc = curl->easy_perform(c);
    // Curl does not copy the two lists, so they are freed after the handle that refers to them.
    curl->easy_cleanup(c);
    curl->slist_free_all(list);
    curl->slist_free_all(resolve);
    if (rc != CURLE_OK) {
        // A partial body is discarded, and sent stays false, so neither queries nor reads can
        // reach an incomplete reply.
        r->body.clear();
        SetLastError(t.tooLarge ? ERROR_FILE_TOO_LARGE : ErrorOf(rc));
        return FALSE;
    }
    // Any complete HTTP reply counts as sent: a 404 also returns TRUE, and the caller learns of it
    // from the status code.
    r->sent = true;
    return TRUE;
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD) {
    auto r = Find(request, Kind::Request);
    if (!r) return FALSE;
    if (!bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The low 16 bits name the item asked for; the upper ones carry modifiers such as
    // HTTP_QUERY_FLAG_NUMBER.
    const DWORD level = infoLevel & 0xffff;
    uint64_t value = 0;
    if (!r->sent) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    if (level == HTTP_QUERY_STATUS_CODE) {
        value = r->reply.status;
    } else if (level == HTTP_QUERY_CONTENT_LENGTH) {
        if (!r->reply.hasLength || r->reply.lengthConflict) {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        value = r->reply.length;
    } else {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        // A length above 32 bits does not fit the DWORD result and is refused rather than cut;
        // asking for it as text still works.
        if (value > 0xffffffffull) {
            SetLastError(ERROR_ARITHMETIC_OVERFLOW);
            return FALSE;
        }
        if (!buffer || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        const DWORD d = DWORD(value);
        std::memcpy(buffer, &d, sizeof d);
        *bufferLength = sizeof d;
        return TRUE;
    }
    const std::u16string text = zv::ToU16(std::to_string(value));
    // The size asked for includes the terminator, but the size reported on success does not:
    // status 200 needs 8 bytes and reports 6.
    const DWORD need = DWORD((text.size() + 1) * sizeof(char16_t));
    if (!buffer || *bufferLength < need) {
        *bufferLength = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), need);
    *bufferLength = need - sizeof(char16_t);
    return TRUE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead) {
    auto r = Find(file, Kind::Request);
    if (!r) return FALSE;
    if (!numberOfBytesRead || (!buffer && numberOfBytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *numberOfBytesRead = 0;
    if (!r->sent) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    const size_t left = r->body.size() - r->readPos;
    // With 10 bytes in the body, 8 already read and 4 asked for, 2 are copied. At the end n is 0
    // and the call still returns TRUE, which is how the caller knows the body is finished.
    const size_t n = left < numberOfBytesToRead ? left : numberOfBytesToRead;
    if (n) std::memcpy(buffer, r->body.data() + r->readPos, n);
    r->readPos += n;
    *numberOfBytesRead = DWORD(n);
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET internet) {
    std::lock_guard<std::mutex> l(g_lock);
    // Removes the table's reference alone; a call still working on the object keeps it alive until
    // it returns.
    if (g_handles.erase(reinterpret_cast<uintptr_t>(internet)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
