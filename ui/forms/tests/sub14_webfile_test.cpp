// A network printer's files over HTTPS: the image address checked against
// the printer's address, fetched from the fake printer's web side on the web
// port the settings store names, with curl --cacert reading the same bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/inet/shellopen.h"
#include "platform/inet/tests/webpeer.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "ui/forms/tests/testmachine.h"
#include "ui/forms/webfile.h"

namespace {

namespace fs = std::filesystem;
using Forms::WebFileError;

// Table test of CheckImageAddress against a printer at 127.0.0.1. Each row gives the address, the
// error expected and the object expected, where a null object means that it is not compared.
TEST(ImageAddress, OnlyThePrintersOwnAddress) {
    // The prefix is 18 characters, so 18 + 243 = 261, one more than kMaxImageAddress. Its first
    // 260 characters form the longest address that is still accepted, so the two rows pin both
    // sides of the limit.
    const std::string long261 = "https://127.0.0.1/" + std::string(243, 'a');
    struct Case {
        std::string url;
        WebFileError error;
        const char* object;
    } cases[] = {
        {"https://127.0.0.1/forms/A.jpg", WebFileError::None, "/forms/A.jpg"},
        {"http://127.0.0.1:8080/forms/A.jpg?x=1#top", WebFileError::None, "/forms/A.jpg?x=1"},  // scheme and port not used
        {"HTTPS://127.0.0.1", WebFileError::None, "/"},
        {"https://127.0.0.1/a%20b.jpg", WebFileError::None, "/a%20b.jpg"},
        {long261.substr(0, 260), WebFileError::None, nullptr},
        {long261, WebFileError::BadAddress, ""},
        {"https://192.0.2.7/forms/A.jpg", WebFileError::OtherHost, ""},
        {"https://127.0.0.1.example/forms/A.jpg", WebFileError::OtherHost, ""},
        {"https://localhost/forms/A.jpg", WebFileError::OtherHost, ""},
        {"https://user:pw@127.0.0.1/forms/A.jpg", WebFileError::BadAddress, ""},
        {"ftp://127.0.0.1/forms/A.jpg", WebFileError::BadAddress, ""},
        {"127.0.0.1/forms/A.jpg", WebFileError::BadAddress, ""},
        {"https://127.0.0.1/a b.jpg", WebFileError::BadAddress, ""},
        {"https://127.0.0.1:99999/x", WebFileError::BadAddress, ""},
        {"", WebFileError::BadAddress, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Starts non-empty, so the rows expecting "" prove that a refusal clears the object
        // instead of leaving the caller's old text.
        std::string object = "x";
        Forms::WebFileResult why;
        const bool ok = Forms::CheckImageAddress(c.url.c_str(), "127.0.0.1", object, &why);
        EXPECT_EQ(c.error == WebFileError::None, ok);
        EXPECT_EQ(c.error, why.error);
        if (c.object) {
            EXPECT_EQ(c.object, object);
        }
    }
    std::string object;
    // A printer address that is empty or not written exactly like the URL's host must match
    // nothing. The null last argument also exercises the path where the caller does not ask for
    // the reason.
    EXPECT_FALSE(Forms::CheckImageAddress("https://127.0.0.1/x", "", object, nullptr));
    EXPECT_FALSE(Forms::CheckImageAddress("https://127.0.0.1/x", "127.0.0.001", object, nullptr));
}

// Fixture sharing one web peer and one pair of printers across its tests, because these are set up
// once per suite. The settings and the internet session are renewed for each test, so a test may
// change or delete the settings without affecting the next one.
class WebFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // curl beside us takes proxies from the environment: none here.
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        // The outcome is only stored here; SetUp asserts it, so each test reports the peer's own
        // error text.
        ready_ = peer_.Start(zv::Root() / "formsweb", 3.0);
        if (!ready_) return;
        // 4 + 5000 + 2 = 5006 bytes, several of them above 0x7F, so a text conversion anywhere on
        // the way would show up in the comparison.
        image_ = std::string("\xff\xd8\xff\xe0", 4) + std::string(5000, 'q') + std::string("\xff\xd9", 2);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any request can read it.
        std::ofstream(peer_.Files() / "forms" / "INVOICE.jpg", std::ios::binary) << image_;
        // A printer on a loopback TCP/IP port whose model names the web port.
        using zv::spool::PortKind;
        // The driver name FDWEB must match the settings key written in SetUp, since GetPrinterWeb
        // looks up WebPort by the printer's driver. WebLocal exists for the cases where a printer
        // has no web side.
        error_ = formtest::InstallPrinters(u"FDWEB", "[x]\n",
                                           {{u"WebNet", {u"IP_WEB", PortKind::TcpIp, u"127.0.0.1", 9100, u""}},
                                            {u"WebLocal", {u"LPT2:", PortKind::Monitor, u"", 0, u"Local Port"}}});
    }
    static void TearDownTestSuite() { peer_.Stop(); }
    void SetUp() override {
        // Checked before error_, which stays empty when the peer did not start because the
        // printers were then never installed.
        ASSERT_TRUE(ready_) << peer_.Error();
        ASSERT_EQ("", error_);
        // Drops whatever an earlier test left under this key, such as the short TransferTimeoutMs,
        // before CAFile is written again.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Internet");
        ASSERT_TRUE(formtest::SetMachineText("SOFTWARE\\ZV\\Internet", "CAFile", peer_.Certificate().string()));
        // Must be a REG_DWORD: GetPrinterWeb ignores other types and would stay on 443, where the
        // peer is not expected to listen.
        ASSERT_TRUE(formtest::SetMachineDword("SOFTWARE\\ZAVRO\\PRINTER\\FDWEB", "WebPort", DWORD(peer_.Port())));
        net_ = InternetOpenW(u"", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        ASSERT_NE(nullptr, net_);
    }
    void TearDown() override { InternetCloseHandle(net_); }

    // Fetches through the WebNet printer and returns the reason. The web side is looked up on each
    // call, and the boolean result is checked against the error, so callers need to examine only
    // the reason.
    Forms::WebFileResult Fetch(const std::string& url, std::vector<BYTE>& data) {
        Forms::PrinterWeb web;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(Forms::GetPrinterWeb("WebNet", nullptr, web));
        Forms::WebFileResult why;
        const bool ok = Forms::HttpGetFile(net_, zv::ToU16(url).c_str(), web, data, &why);
        EXPECT_EQ(ok, why.error == WebFileError::None);
        return why;
    }

    // Static because SetUpTestSuite runs once, before any fixture object exists.
    static inline webtest::WebPeer peer_;
    static inline bool ready_ = false;
    static inline std::string image_, error_;
    HINTERNET net_ = nullptr;
};

TEST_F(WebFile, TheImageArrivesAsCurlReadsIt) {
    Forms::PrinterWeb web;
    ASSERT_TRUE(Forms::GetPrinterWeb("WebNet", nullptr, web));
    EXPECT_EQ("127.0.0.1", web.address);
    EXPECT_EQ(peer_.Port(), int(web.port));
    // WebLocal is installed correctly but on a monitor port, so it is the port's class that makes
    // this fail.
    EXPECT_FALSE(Forms::GetPrinterWeb("WebLocal", nullptr, web));
    std::vector<BYTE> data;
    // The address's scheme and port are not used: HTTPS on the web port.
    Forms::WebFileResult why = Fetch("http://127.0.0.1:1/forms/INVOICE.jpg", data);
    ASSERT_EQ(WebFileError::None, why.error) << Forms::WebFileErrorText(why);
    // Unlike Fetch, curl takes the port from its URL, so it is spelled out here. It verifies
    // against the same certificate that CAFile names.
    webtest::Output theirs = webtest::Run({ZV_CURL, "-s", "--cacert", peer_.Certificate().string(),
                                           "https://127.0.0.1:" + std::to_string(peer_.Port()) + "/forms/INVOICE.jpg"});
    ASSERT_EQ(0, theirs.code);
    // Comparing with curl and then curl with the original bytes tells a fault in our reader apart
    // from a fault in the peer.
    EXPECT_EQ(theirs.out, std::string(data.begin(), data.end()));
    EXPECT_EQ(image_, theirs.out);
}

// Each way a fetch can fail here must give its own error, last error and sentence, and leave no
// data behind. The truncated reply is expected as Send and not Short, because the request itself
// fails before the read loop is reached.
TEST_F(WebFile, NoDataAndWhy) {
    struct Case {
        const char* url;
        WebFileError error;
        DWORD lastError;
        const char* text;
    } cases[] = {
        {"https://127.0.0.1/nolength/forms/INVOICE.jpg", WebFileError::NoLength, 0, "the reply has no length"},
        {"https://127.0.0.1/truncated/forms/INVOICE.jpg", WebFileError::Send, ERROR_INTERNET_CONNECTION_RESET,
         "no reply: the reply ended before its announced length"},
        {"https://127.0.0.1/overlong", WebFileError::TooLarge, 0, "the reply is larger than 8388608 bytes"},
        {"https://127.0.0.1/redirect", WebFileError::Status, 0, "the printer answered with status 302"},
        {"https://127.0.0.1/forms/NONE.jpg", WebFileError::Status, 0, "the printer answered with status 404"},
        {"https://192.0.2.7/forms/INVOICE.jpg", WebFileError::OtherHost, 0,
         "the image address names a host other than the printer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Three stale bytes, so the emptiness check below proves that a failed fetch discards old
        // content.
        std::vector<BYTE> data(3);
        Forms::WebFileResult why = Fetch(c.url, data);
        EXPECT_EQ(c.error, why.error);
        EXPECT_EQ(c.lastError, why.lastError);
        EXPECT_EQ(c.text, Forms::WebFileErrorText(why));
        EXPECT_TRUE(data.empty());
    }
    // Without the CA file the printer's certificate is refused.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Internet");
    std::vector<BYTE> data;
    // The session was opened in SetUp while CAFile was still set, so this expects the setting to
    // be read after InternetOpenW.
    Forms::WebFileResult why = Fetch("https://127.0.0.1/forms/INVOICE.jpg", data);
    EXPECT_EQ(WebFileError::Send, why.error);
    EXPECT_EQ(DWORD(ERROR_INTERNET_INVALID_CA), why.lastError);
}

TEST_F(WebFile, ASlowPrinterEndsAfterTheTimeOut) {
    // Written after SetUp opened the session, so the limit has to apply to sessions that are
    // already open. The next SetUp deletes it.
    formtest::SetMachineDword("SOFTWARE\\ZV\\Internet", "TransferTimeoutMs", 300);
    std::vector<BYTE> data;
    Forms::WebFileResult why = Fetch("https://127.0.0.1/slow", data);
    EXPECT_EQ(WebFileError::Send, why.error);
    EXPECT_EQ(DWORD(ERROR_INTERNET_TIMEOUT), why.lastError);
}

// The lines the recorder wrote (its argument count, then each argument),
// waited for up to waitMs; empty when it never ran.
std::string Recorded(const fs::path& file, int waitMs = 3000) {
    // Polls every 30 ms, so 3000 gives 100 tries and 300 gives 10. Only existence is tested, which
    // is why the recorder must make the file appear already complete.
    for (int i = 0; i < waitMs / 30 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::ifstream f(file);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Follows the preview page from form name to URL, through the opener, and back from the printer.
// ShowFormPreviewPage returns 1 in every case, so the recorded file is the only evidence of
// whether something was opened.
TEST_F(WebFile, ThePreviewPageOpensThroughTheShellsOpener) {
    // The opener: a recorder of its arguments.
    const fs::path dir = zv::Root() / "opener", record = dir / "opened";
    fs::create_directories(dir);
    const fs::path script = dir / "record.sh";
    // The script writes to a temporary name and then renames it, so Recorded cannot see a
    // half-written file. Printing the count first shows that the URL came as a single argument.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << (dir / "opened.tmp").string() << " && mv "
                          << (dir / "opened.tmp").string() << " " << record.string() << "\n";
    // The stream does not make the file executable, and the opener has to be run.
    fs::permissions(script, fs::perms::owner_all);
    const std::string opener = script.string();
    ASSERT_TRUE(formtest::SetMachineText("SOFTWARE\\ZV\\Shell", "UrlOpener", opener));

    // A record left by an earlier run would satisfy Recorded at once.
    fs::remove(record);
    EXPECT_EQ(1, Forms::ShowFormPreviewPage(nullptr, "WebNet", nullptr, "A%1(x)"));
    // The name's own percent sign becomes %25, and the brackets become %28 and %29, so A%1(x)
    // turns into A%251%28x%29. Left unescaped, %1 would be read as the start of an escape.
    const std::string url = "https://127.0.0.1:" + std::to_string(peer_.Port()) + "/formpreview.cgi?form=A%251%28x%29";
    EXPECT_EQ("1\n" + url + "\n", Recorded(record));
    // The page the printer serves for it names the form as given.
    Forms::PrinterWeb web;
    ASSERT_TRUE(Forms::GetPrinterWeb("WebNet", nullptr, web));
    std::vector<BYTE> page;
    // No port in this address: HttpGetFile takes it from web.
    ASSERT_TRUE(Forms::HttpGetFile(net_, zv::ToU16("https://127.0.0.1/formpreview.cgi?form=A%251%28x%29").c_str(), web,
                                   page, nullptr));
    EXPECT_EQ("<html><body>form A%1(x)</body></html>", std::string(page.begin(), page.end()));
    // A name outside the form-name rule, a local printer: nothing opens.
    fs::remove(record);
    EXPECT_EQ(1, Forms::ShowFormPreviewPage(nullptr, "WebNet", nullptr, "a/../b"));
    EXPECT_EQ(1, Forms::ShowFormPreviewPage(nullptr, "WebLocal", nullptr, "A"));
    // Absence can only be shown by waiting, so the wait is kept to 300 ms.
    EXPECT_EQ("", Recorded(record, 300));
    // A host name is refused even with a valid form name; the next line shows that port 443 is
    // left out of the URL.
    EXPECT_EQ("", Forms::FormPreviewUrl(Forms::PrinterWeb{"printer.example", 443}, "A"));
    EXPECT_EQ("https://127.0.0.1/formpreview.cgi?form=A", Forms::FormPreviewUrl(Forms::PrinterWeb{"127.0.0.1", 443}, "A"));
    // The shell opens web addresses only, and says so when the opener is missing.
    EXPECT_EQ(SE_ERR_NOASSOC, uintptr_t(ShellExecuteA(nullptr, nullptr, "file:///etc/passwd", nullptr, nullptr, 1)));
    // This URL was opened above, so here the verb alone causes the refusal, and two lines below
    // the extra parameters alone do.
    EXPECT_EQ(SE_ERR_NOASSOC, uintptr_t(ShellExecuteA(nullptr, "print", url.c_str(), nullptr, nullptr, 1)));
    EXPECT_EQ(SE_ERR_NOASSOC, uintptr_t(ShellExecuteA(nullptr, nullptr, "https://a b", nullptr, nullptr, 1)));
    EXPECT_EQ(SE_ERR_NOASSOC, uintptr_t(ShellExecuteA(nullptr, nullptr, url.c_str(), "--x", nullptr, 1)));
    const std::string missing = (dir / "none").string();
    formtest::SetMachineText("SOFTWARE\\ZV\\Shell", "UrlOpener", missing);
    // A valid URL with an opener path that does not exist gives a different code from a refused
    // request.
    EXPECT_EQ(SE_ERR_FNF, uintptr_t(ShellExecuteA(nullptr, nullptr, url.c_str(), nullptr, nullptr, 1)));
    // SetUp does not reset this key, so the test removes it itself.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Shell");
}

}  // namespace
