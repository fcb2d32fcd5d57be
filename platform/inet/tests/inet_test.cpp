// The web access against the fake printer's HTTPS server: its self-signed
// certificate trusted only through the CA file the settings store names,
// curl --cacert reading the same bytes beside us, and the replies a sound
// server never gives.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/inet/curllib.h"
#include "platform/inet/inet.h"
#include "platform/inet/tests/webpeer.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;

// Writes one value under the settings key: with a text, a REG_SZ whose size counts the terminator;
// with a null text, a REG_DWORD from number. A failed ASSERT leaves only this helper, not the
// calling test, but still marks that test as failed.
void SetSetting(const char* name, const std::string* text, DWORD number) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Internet", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &k, nullptr));
    if (text)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                                                DWORD(text->size() + 1)));
    else
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
    RegCloseKey(k);
}

// Takes the client back to its defaults: no CA file and the built-in time-outs. The result is
// ignored, since the key may not exist yet.
void ClearSettings() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Internet"); }

// One GET: the send's result and last error, the status, the length (-1 for
// none) and the body.
struct Reply {
    bool sent = false;
    DWORD error = 0;
    DWORD status = 0;
    long long length = -1;
    std::string body;
};

// Runs a whole exchange on fresh handles, so no call depends on an earlier one's handles. When the
// send fails, only error is filled in and the other fields keep their defaults, which the table of
// odd replies relies on for its failing rows.
Reply Get(const std::u16string& host, int port, const std::u16string& object, const char16_t* headers = nullptr,
          DWORD access = INTERNET_OPEN_TYPE_PRECONFIG, DWORD flags = INTERNET_FLAG_SECURE) {
    Reply r;
    HINTERNET net = InternetOpenW(u"", access, nullptr, nullptr, 0);
    EXPECT_NE(nullptr, net);
    HINTERNET con = InternetConnectW(net, host.c_str(), INTERNET_PORT(port), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(nullptr, con);
    HINTERNET req = HttpOpenRequestW(con, u"GET", object.c_str(), u"HTTP/1.1", nullptr, nullptr, flags, 0);
    EXPECT_NE(nullptr, req);
    r.sent = HttpSendRequestW(req, headers, headers ? DWORD(-1) : 0, nullptr, 0) != FALSE;
    // Read at once, because a later call, even closing a handle, may set another last error.
    r.error = r.sent ? 0 : GetLastError();
    if (r.sent) {
        DWORD v = 0, cb = sizeof v;
        EXPECT_TRUE(HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &v, &cb, nullptr));
        r.status = v;
        cb = sizeof v;
        // A reply without a usable length is a valid outcome and leaves -1, but the query must
        // then fail for just that reason.
        if (HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &v, &cb, nullptr)) r.length = v;
        else EXPECT_EQ(DWORD(ERROR_HTTP_HEADER_NOT_FOUND), GetLastError());
        char buf[7];  // small reads: the body comes in pieces
        // Two things end the loop: a failed read, and a successful read of 0 bytes at the end of
        // the body. With a 7-byte buffer the 3008-byte image needs at least 430 reads that bring
        // data.
        DWORD n = 0;
        while (InternetReadFile(req, buf, sizeof buf, &n) && n) r.body.append(buf, n);
    }
    EXPECT_TRUE(InternetCloseHandle(req));
    EXPECT_TRUE(InternetCloseHandle(con));
    EXPECT_TRUE(InternetCloseHandle(net));
    return r;
}

class Inet : public ::testing::Test {
protected:
    // Starts one server for the whole suite, since each start makes a new key and certificate. The
    // 3.0 is the seconds /slow waits, which the time-out test counts on. A failed start is only
    // noted here; SetUp reports it.
    static void SetUpTestSuite() {
        ready_ = peer_.Start(zv::Root() / "web", 3.0);
        if (!ready_) return;
        // The explicit lengths matter: the last piece begins with a zero byte and would be empty
        // as a plain C string. The image is 4 + 3000 + 4 = 3008 bytes, the body size the table of
        // odd replies expects.
        image_ = std::string("\xff\xd8\xff\xe0", 4) + std::string(3000, 'j') + std::string("\0\x01\xff\xd9", 4);
        std::ofstream(peer_.Files() / "forms" / "INVOICE.jpg", std::ios::binary) << image_;
        std::ofstream(peer_.Files() / "forms" / "ONE.jpg", std::ios::binary) << "1";
    }
    static void TearDownTestSuite() { peer_.Stop(); }
    // Gives each test the same start: old settings gone, the peer's certificate as CA file, and
    // none of these proxy variables left from the environment. What a test changes in them is
    // therefore undone before the next one.
    void SetUp() override {
        ASSERT_TRUE(ready_) << peer_.Error();
        ClearSettings();
        const std::string ca = peer_.Certificate().string();
        SetSetting("CAFile", &ca, 0);
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) unsetenv(v);
    }
    static std::u16string Port() { return zv::ToU16(std::to_string(peer_.Port())); }

    static inline webtest::WebPeer peer_;
    static inline bool ready_ = false;
    static inline std::string image_;
};

TEST_F(Inet, AFileArrivesAsCurlReadsIt) {
    Reply r = Get(u"127.0.0.1", peer_.Port(), u"/forms/INVOICE.jpg");
    ASSERT_TRUE(r.sent) << r.error;
    EXPECT_EQ(200u, r.status);
    EXPECT_EQ((long long)image_.size(), r.length);
    EXPECT_EQ(image_, r.body);
    // A separate curl process reads the same file with the same CA file, so the body is compared
    // with another client's and not only with what was written to disk.
    webtest::Output theirs = webtest::Run({ZV_CURL, "-s", "--cacert", peer_.Certificate().string(),
                                           "https://127.0.0.1:" + std::to_string(peer_.Port()) + "/forms/INVOICE.jpg"});
    ASSERT_EQ(0, theirs.code);
    EXPECT_EQ(theirs.out, r.body);
    // One byte, and an object named without its leading slash.
    Reply one = Get(u"127.0.0.1", peer_.Port(), u"forms/ONE.jpg");
    EXPECT_EQ("1", one.body);
    EXPECT_EQ(1, one.length);
    // The status as text.
    HINTERNET net = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET con = InternetConnectW(net, u"localhost", INTERNET_PORT(peer_.Port()), nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET req = HttpOpenRequestW(con, nullptr, u"/nothing", nullptr, nullptr, nullptr, 0, 0);
    DWORD cb = 0;
    EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE, nullptr, &cb, nullptr));  // not sent yet
    InternetCloseHandle(req);
    InternetCloseHandle(con);
    InternetCloseHandle(net);
}

TEST_F(Inet, CertificatesAreAlwaysVerified) {
    // The name "localhost" is not in the certificate; without the CA file
    // the certificate has no issuer the machine trusts; a CA file that is
    // missing trusts nothing.
    Reply wrongName = Get(u"localhost", peer_.Port(), u"/forms/ONE.jpg");
    EXPECT_FALSE(wrongName.sent);
    EXPECT_EQ(DWORD(ERROR_INTERNET_INVALID_CA), wrongName.error);
    ClearSettings();
    Reply noCa = Get(u"127.0.0.1", peer_.Port(), u"/forms/ONE.jpg");
    EXPECT_FALSE(noCa.sent);
    EXPECT_EQ(DWORD(ERROR_INTERNET_INVALID_CA), noCa.error);
    const std::string missing = "C:\\certs\\none.pem";
    SetSetting("CAFile", &missing, 0);
    Reply badFile = Get(u"127.0.0.1", peer_.Port(), u"/forms/ONE.jpg");
    EXPECT_FALSE(badFile.sent);
    EXPECT_EQ(DWORD(ERROR_INTERNET_INVALID_CA), badFile.error);
    EXPECT_STREQ("the server's certificate does not verify", zv::inet::ErrorText(ERROR_INTERNET_INVALID_CA));
}

TEST_F(Inet, RepliesASoundServerNeverGives) {
    // A row with sent true can still carry an HTTP error: 404 is a reply with its own 9-byte body.
    // Without a Content-Length the body still arrives whole, 3008 bytes, while length stays -1.
    // The failing rows hold the defaults of Reply, because Get reads nothing after a failed send.
    struct Case {
        const char16_t* object;
        bool sent;
        DWORD error;
        DWORD status;
        long long length;
        size_t bodySize;
    } cases[] = {
        {u"/nolength/forms/INVOICE.jpg", true, 0, 200, -1, 3008},
        {u"/truncated/forms/INVOICE.jpg", false, ERROR_INTERNET_CONNECTION_RESET, 0, -1, 0},
        {u"/overlong", false, ERROR_FILE_TOO_LARGE, 0, -1, 0},
        {u"/redirect", true, 0, 302, 0, 0},  // not followed
        {u"/forms/MISSING.jpg", true, 0, 404, 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.object));
        Reply r = Get(u"127.0.0.1", peer_.Port(), c.object);
        EXPECT_EQ(c.sent, r.sent);
        EXPECT_EQ(c.error, r.error);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.length, r.length);
        EXPECT_EQ(c.bodySize, r.body.size());
    }
    EXPECT_EQ(std::string::npos, peer_.Log().find("192.0.2.7"));
}

TEST_F(Inet, ASlowAnswerEndsAfterTheTimeOut) {
    // The null text makes this a REG_DWORD of 400 ms, well under the 3 s that /slow waits.
    SetSetting("TransferTimeoutMs", nullptr, 400);
    const auto start = std::chrono::steady_clock::now();
    Reply r = Get(u"127.0.0.1", peer_.Port(), u"/slow");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(DWORD(ERROR_INTERNET_TIMEOUT), r.error);
    // The limit lies between the two times: ending before 2.5 s means the time-out ended the
    // request and not the server's answer after 3 s. The gap leaves room for a slow machine.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}

TEST_F(Inet, OnlyLoopbackPeersAreReached) {
    // A server off the machine, and a proxy off the machine that the
    // environment names: nothing is connected; without the proxy the same
    // request arrives.
    Reply far = Get(u"192.0.2.7", 443, u"/forms/ONE.jpg");
    EXPECT_FALSE(far.sent);
    EXPECT_EQ(DWORD(ERROR_INTERNET_CANNOT_CONNECT), far.error);
    Reply named = Get(u"printer.example", 443, u"/forms/ONE.jpg");
    EXPECT_EQ(DWORD(ERROR_INTERNET_CANNOT_CONNECT), named.error);
    // The variable holds for the whole process, so it is removed again below. The checks in
    // between are EXPECTs, which let the test run on to that line even when one fails.
    setenv("https_proxy", "http://192.0.2.9:3128", 1);
    Reply viaProxy = Get(u"127.0.0.1", peer_.Port(), u"/forms/ONE.jpg");
    EXPECT_FALSE(viaProxy.sent);
    EXPECT_EQ(DWORD(ERROR_INTERNET_CANNOT_CONNECT), viaProxy.error);
    // Sent while the variable is still set: the direct access type has to ignore it, which shows
    // that the proxy alone caused the failure before.
    Reply direct = Get(u"127.0.0.1", peer_.Port(), u"/forms/ONE.jpg", nullptr, INTERNET_OPEN_TYPE_DIRECT);
    EXPECT_TRUE(direct.sent) << direct.error;
    unsetenv("https_proxy");
}

TEST_F(Inet, HeaderLinesAreSentAsGivenAndCheckedFirst) {
    Reply r = Get(u"127.0.0.1", peer_.Port(), u"/forms/ONE.jpg?x=1", u"Authorization: Basic OnNlY3JldA==\r\nX-Zv: 1\r\n");
    ASSERT_TRUE(r.sent) << r.error;
    const std::string log = peer_.Log();
    EXPECT_NE(std::string::npos, log.find("GET /forms/ONE.jpg?x=1 HTTP/1.1\n"));
    EXPECT_NE(std::string::npos, log.find("Authorization: Basic OnNlY3JldA==\n"));
    EXPECT_NE(std::string::npos, log.find("X-Zv: 1\n"));
    // A line without a name, a bare LF inside a line, and a control
    // character are refused before anything is sent.
    for (const char16_t* bad : {u": x", u"A: b\nHost: other", u"A: \x01"}) {
        Reply b = Get(u"127.0.0.1", peer_.Port(), u"/forms/ONE.jpg", bad);
        EXPECT_FALSE(b.sent);
        EXPECT_EQ(DWORD(ERROR_HTTP_INVALID_HEADER), b.error);
    }
}

TEST_F(Inet, HandlesAndArgumentsAreChecked) {
    HINTERNET net = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, net);
    EXPECT_EQ(nullptr, InternetOpenW(u"", 3, u"proxy:1", nullptr, 0));
    // A request needs a connection handle; credentials go in a header line.
    EXPECT_EQ(nullptr, HttpOpenRequestW(net, u"GET", u"/", nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(DWORD(ERROR_INTERNET_INCORRECT_HANDLE_TYPE), GetLastError());
    EXPECT_EQ(nullptr, InternetConnectW(net, u"127.0.0.1", 443, u"user", u"pw", INTERNET_SERVICE_HTTP, 0, 0));
    EXPECT_EQ(nullptr, InternetConnectW(net, u"127.0.0.1/x", 443, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    HINTERNET con = InternetConnectW(net, u"127.0.0.1", 443, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(nullptr, con);
    EXPECT_EQ(nullptr, HttpOpenRequestW(con, u"POST", u"/", nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, HttpOpenRequestW(con, u"GET", u"/a b", nullptr, nullptr, nullptr, 0, 0));
    // A CR LF let through here would end the request line early and let the object add header
    // lines of its own.
    EXPECT_EQ(nullptr, HttpOpenRequestW(con, u"GET", u"/a\r\nHost: x", nullptr, nullptr, nullptr, 0, 0));
    EXPECT_TRUE(InternetCloseHandle(con));
    // The second close must recognise a dead handle and fail, not reach an object that is gone.
    EXPECT_FALSE(InternetCloseHandle(con));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    DWORD n = 0;
    char b[4];
    // The internet handle is still open but of the wrong kind, so this shows that reading checks
    // the kind and not only that the handle exists.
    EXPECT_FALSE(InternetReadFile(net, b, sizeof b, &n));
    EXPECT_TRUE(InternetCloseHandle(net));
}

// Whether the web library was loaded when the program started (before main):
// it is opened on first use, not bound at start.
const bool gCurlAtStart = dlopen(ZV_CURL_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr;

TEST(InetLibrary, OpenedOnFirstUseWithAClearErrorWhenItCannotBe) {
    // RTLD_NOLOAD gives a handle only for a library already in the process, so taking gCurlAtStart
    // loads nothing itself. A true value would mean that something brought the library in before
    // main.
    EXPECT_FALSE(gCurlAtStart);
    zv::inet::CurlLibrary lib;
    std::string why;
    // A library that is not there, and one that is but has none of the
    // functions: the reason names the library (and the first missing function).
    EXPECT_FALSE(zv::inet::OpenCurlLibrary("libzv-no-such-web-library.so.4", lib, why));
    EXPECT_NE(std::string::npos, why.find("libzv-no-such-web-library.so.4 could not be loaded")) << why;
    EXPECT_EQ(nullptr, lib.easy_perform);
    EXPECT_FALSE(zv::inet::OpenCurlLibrary("libm.so.6", lib, why));
    EXPECT_NE(std::string::npos, why.find("has no curl_global_init")) << why;
    EXPECT_EQ(nullptr, lib.global_init);
    // The build's library has them all, and a process opens it once.
    ASSERT_TRUE(zv::inet::OpenCurlLibrary(ZV_CURL_SONAME, lib, why)) << why;
    EXPECT_TRUE(why.empty());
    const zv::inet::CurlLibrary* once = zv::inet::Curl();
    ASSERT_NE(nullptr, once) << zv::inet::CurlLoadError();
    EXPECT_EQ(once, zv::inet::Curl());
    // Two opens of one library share one loaded copy, so the same function has the same address in
    // both tables.
    EXPECT_EQ(lib.easy_setopt, once->easy_setopt);
    EXPECT_STREQ("the web library (libcurl) could not be loaded", zv::inet::ErrorText(ERROR_MOD_NOT_FOUND));
}

TEST(InetHeaders, StatusAndLengthLines) {
    // hasLength and conflict are separate: after 7 and then 8 the head keeps length 7 with
    // hasLength true, so a reader has to look at the conflict too. A first length that is bad,
    // such as 12x, sets the conflict alone. 99999999999999999999 has only digits but exceeds the
    // largest 64-bit value, 18446744073709551615. In the 204 row the new status line drops the
    // length 5 of the 100 head, and 2000 is no three-digit code, so the status stays 0.
    struct Case {
        std::vector<std::string> lines;
        DWORD status;
        bool hasLength, conflict;
        uint64_t length;
    } cases[] = {
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 42\r\n", "\r\n"}, 200, true, false, 42},
        {{"HTTP/1.1 200 OK\r\n", "content-length:7"}, 200, true, false, 7},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 7\r\n", "Content-Length: 7\r\n"}, 200, true, false, 7},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 7\r\n", "Content-Length: 8\r\n"}, 200, true, true, 7},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: -1\r\n"}, 200, false, true, 0},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 12x\r\n"}, 200, false, true, 0},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: \r\n"}, 200, false, true, 0},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n"}, 200, false, true, 0},
        {{"HTTP/1.1 200 OK\r\n", "Content-Lengths: 5\r\n"}, 200, false, false, 0},
        {{"HTTP/1.1 100 Continue\r\n", "Content-Length: 5\r\n", "HTTP/1.1 204 No Content\r\n"}, 204, false, false, 0},
        {{"HTTP/1.1 2000 OK\r\n"}, 0, false, false, 0},
        {{"HTTP/1.1\r\n"}, 0, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0] + (c.lines.size() > 1 ? c.lines[1] : ""));
        zv::inet::ReplyHead h;
        // The lines go one by one into the same head, because the outcome depends on what came
        // before. One row ends without CR LF, so the size alone marks its end.
        for (const auto& l : c.lines) zv::inet::ParseHeaderLine(h, l.data(), l.size());
        EXPECT_EQ(c.status, h.status);
        EXPECT_EQ(c.hasLength, h.hasLength);
        EXPECT_EQ(c.conflict, h.lengthConflict);
        EXPECT_EQ(c.length, h.length);
    }
}

}  // namespace
