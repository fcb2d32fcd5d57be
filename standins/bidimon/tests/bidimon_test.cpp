// The spooler's bidirectional channel against the port-monitor stand-in:
// binding, the requests handed to the monitor in order, per-request results,
// whole-exchange failures and the time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/spool/bidi.h"
#include "platform/spool/monitorports.h"
#include "platform/spool/spool.h"
#include "standins/bidimon/script.h"

namespace {

namespace fs = std::filesystem;
using zv::ComPtr;

// The same name goes into the port's specification and the registry key, which is how the port
// gets its monitor module.
constexpr char kMonitor[] = "ZV Local Port";

// Registers the module file as the monitor's "Driver" value. The size given for a REG_SZ value
// includes the closing NUL, hence the plus one.
void SetMonitorDriver(const std::string& monitor, const std::string& module) {
  HKEY k = nullptr;
  std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + monitor;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                                          DWORD(module.size() + 1)));
  RegCloseKey(k);
}

class Bidi : public ::testing::Test {
 protected:
  // Builds a fresh spooler for each test. Printers name a driver and a port, so those are
  // installed first.
  void SetUp() override {
    std::error_code ec;
    // Removing "bidimon" also drops the scripts and transcripts of the test before; transcripts
    // are appended to, so old lines would otherwise spoil the counts.
    for (const char* d : {"spool", "registry", "c", "bidimon"}) fs::remove_all(zv::Root() / d, ec);
    fs::path folder = zv::spool::DriverFolder(u"Bidi Test");
    ASSERT_TRUE(zv::CreateDirectories(folder, 0770));
    // Placeholder files whose content is just their own name.
    for (const char* f : {"zvrender.dll", "zvui.dll", "T.INI"}) std::ofstream(folder / f) << f;
    zv::spool::DriverSpec d;
    d.name = u"Bidi Test";
    d.driverFile = u"zvrender.dll";
    d.dataFile = u"T.INI";
    d.configFile = u"zvui.dll";
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::InstallDriver(d));
    AddPort(u"USB001", zv::ToU16(kMonitor));
    AddPort(u"LPT1:", u"Local Port");  // a monitor of no bidirectional entry
    AddPrinter(u"P USB", u"USB001", false);
    AddPrinter(u"P Locked", u"USB001", true);
    AddPrinter(u"P LPT", u"LPT1:", false);
    // Only this monitor gets a module here; "Local Port" is left without one for the test of an
    // unsupported port.
    SetMonitorDriver(kMonitor, ZV_BIDIMON_MODULE);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Set again before each test because the time-out test lowers it to 100 ms.
    zv::spool::SetBidiTimeoutMs(5000);
  }
  // Waits at most 400 times 10 ms, about 4 seconds, well above the 600 ms delay scripted by the
  // time-out test. Without the wait, a late exchange could still be running while the next SetUp
  // removes the folders.
  void TearDown() override {
    CoUninitialize();
    // Calls given up by a time-out end by themselves; wait for them here.
    for (int i = 0; i < 400 && zv::spool::BidiPendingExchanges() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  static void AddPort(std::u16string name, std::u16string monitor) {
    zv::spool::PortSpec s;
    s.name = std::move(name);
    s.kind = zv::spool::PortKind::Monitor;
    s.monitor = std::move(monitor);
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPort(s));
  }
  // With refuseAdmin set, the printer can be bound for user access but not for administrator
  // access.
  static void AddPrinter(std::u16string name, std::u16string port, bool refuseAdmin) {
    zv::spool::PrinterSpec p;
    p.name = std::move(name);
    p.driver = u"Bidi Test";
    p.port = std::move(port);
    p.refuseAdminister = refuseAdmin;
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
  }

  ComPtr<IBidiSpl> Spl() {
    ComPtr<IBidiSpl> s;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_ALL, IID_IBidiSpl, s.ReleaseAndGetVoidAddress()));
    return s;
  }
  // Builds a request. Empty input is passed as BIDI_NULL with no data, other input as a blob of
  // the exact byte count, so NUL bytes inside it survive.
  ComPtr<IBidiRequest> Request(const char16_t* schema, const std::string& input = {}) {
    ComPtr<IBidiRequest> r;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_ALL, IID_IBidiRequest, r.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, r->SetSchema(schema));
    if (input.empty())
      EXPECT_EQ(S_OK, r->SetInputData(BIDI_NULL, nullptr, 0));
    else
      EXPECT_EQ(S_OK, r->SetInputData(BIDI_BLOB, reinterpret_cast<const BYTE*>(input.data()), UINT(input.size())));
    return r;
  }
  // Adds the requests in list order, which is the order the monitor should see. Tests may pass the
  // pointer of a temporary ComPtr: it lives until the call has returned, and from then on the
  // container's own reference keeps the request.
  ComPtr<IBidiRequestContainer> Container(std::initializer_list<IBidiRequest*> requests) {
    ComPtr<IBidiRequestContainer> c;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_BidiRequestContainer, nullptr, CLSCTX_ALL, IID_IBidiRequestContainer,
                                     c.ReleaseAndGetVoidAddress()));
    for (auto* r : requests) EXPECT_EQ(S_OK, c->AddRequest(r));
    return c;
  }
  // Reads the first answer of a request. The bytes are copied by size, not up to a NUL, before
  // both blocks are freed; GetOutputData hands them over to the caller.
  static std::string Answer(IBidiRequest* r, DWORD* type = nullptr) {
    LPWSTR schema = nullptr;
    BYTE* data = nullptr;
    ULONG size = 0;
    DWORD t = 0;
    EXPECT_EQ(S_OK, r->GetOutputData(0, &schema, &t, &data, &size));
    std::string s(reinterpret_cast<char*>(data), size);
    CoTaskMemFree(schema);
    CoTaskMemFree(data);
    if (type) *type = t;
    return s;
  }
};

constexpr char16_t kSetName[] = u"\\Printer.ZAVRO_SCHEMA:SetPrinterName";
constexpr char16_t kDevId[] = u"\\Printer.ZAVRO_SCHEMA:GetDeviceID";
constexpr char16_t kCommand[] = u"\\Printer.ZAVRO_SCHEMA:SendCommand";

TEST_F(Bidi, RequestsReachTheMonitorInOrderAndGetTheScriptedAnswers) {
  zv::bidimon::Script s;
  s.deviceId = "MFG:ZAVRO;CMD:RKP;";
  // The explicit length of 31 is needed because the NUL is the 30th byte; a plain literal would
  // end the reply after 29 and lose the 0xFF as well.
  s.reply = std::string("@RKP ANSWER SERIALNUMBER=X1\r\n\0\xff", 31);
  ASSERT_TRUE(zv::bidimon::WriteScript("USB001", s));
  auto spl = Spl();
  ASSERT_EQ(S_OK, spl->BindDevice(u"P USB", BIDI_ACCESS_ADMINISTRATOR));
  auto r1 = Request(kSetName, std::string("P\0\0\0", 4));
  auto r2 = Request(kDevId);
  auto r3 = Request(kCommand, "\x1b\x01@RKP");
  auto c = Container({r1.Get(), r2.Get(), r3.Get()});
  ULONG n = 0;
  ASSERT_EQ(S_OK, c->GetRequestCount(&n));
  EXPECT_EQ(3u, n);
  ASSERT_EQ(S_OK, spl->MultiSendRecv(BIDI_ACTION_GET, c.Get()));
  HRESULT hr = E_FAIL;
  // The count starts at a value no request should report, so the 0 checked below must have been
  // written by GetEnumCount.
  DWORD count = 9, type = 0;
  EXPECT_EQ(S_OK, r1->GetResult(&hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, r1->GetEnumCount(&count));
  // SetPrinterName is accepted without an answer: success together with a count of 0.
  EXPECT_EQ(0u, count);
  EXPECT_EQ(S_OK, r2->GetEnumCount(&count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(s.deviceId, Answer(r2.Get(), &type));
  EXPECT_EQ(BIDI_BLOB, type);
  EXPECT_EQ(s.reply, Answer(r3.Get()));
  EXPECT_EQ(S_OK, spl->UnbindDevice());

  // Checks the other side of the exchange: what the monitor received, decoded from its transcript.
  // The request made without input shows up as a line with an empty input.
  auto t = zv::bidimon::ReadTranscript("USB001");
  ASSERT_EQ(3u, t.size());
  EXPECT_EQ("\\Printer.ZAVRO_SCHEMA:SetPrinterName", t[0].schema);
  EXPECT_EQ(std::string("P\0\0\0", 4), t[0].input);
  EXPECT_EQ("\\Printer.ZAVRO_SCHEMA:GetDeviceID", t[1].schema);
  EXPECT_EQ("", t[1].input);
  EXPECT_EQ("\x1b\x01@RKP", t[2].input);
}

TEST_F(Bidi, BindChecksThePrinterAndTheAccess) {
  auto spl = Spl();
  // Cleared first so that the error code checked after the refused bind can only come from that
  // call.
  SetLastError(0);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), spl->BindDevice(u"P Locked", BIDI_ACCESS_ADMINISTRATOR));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // The same printer binds with user access, so the refusal above was about the access asked for
  // and not about the printer.
  EXPECT_EQ(S_OK, spl->BindDevice(u"P Locked", BIDI_ACCESS_USER));
  EXPECT_TRUE(FAILED(spl->BindDevice(u"No Such Printer", BIDI_ACCESS_USER)));
  // An object that was never bound must refuse both sending and unbinding with the same
  // invalid-handle code.
  auto unbound = Spl();
  auto c = Container({Request(kDevId).Get()});
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), unbound->MultiSendRecv(BIDI_ACTION_GET, c.Get()));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), unbound->UnbindDevice());
}

TEST_F(Bidi, WholeExchangeFailuresComeBackAsTheMonitorsCodes) {
  // Each round rewrites the script, and the monitor reads it afresh on each exchange, so no reload
  // is needed between codes.
  for (unsigned code : {13003u, 13004u, 6u, 50u, 31u}) {
    zv::bidimon::Script s;
    s.fail = code;
    ASSERT_TRUE(zv::bidimon::WriteScript("USB001", s));
    auto spl = Spl();
    ASSERT_EQ(S_OK, spl->BindDevice(u"P USB", BIDI_ACCESS_USER));
    auto r = Request(kDevId);
    auto c = Container({r.Get()});
    HRESULT hr = spl->MultiSendRecv(BIDI_ACTION_GET, c.Get());
    EXPECT_TRUE(FAILED(hr));
    // A Win32 code sits in the low 16 bits of its HRESULT: 50 becomes 0x80070032, and masking with
    // 0xFFFF gives 50 back.
    EXPECT_EQ(code, DWORD(hr & 0xFFFF)) << code;
  }
}

// One exchange with three different outcomes, to show that a refused request does not fail the
// call or its neighbours.
TEST_F(Bidi, PerRequestResultsAndEmptyAnswers) {
  zv::bidimon::Script s;
  s.deviceId = "MFG:ZAVRO;";
  // Short names are enough here, as the monitor also compares the part after the last colon.
  s.unsupported = {"SendCommand"};
  s.noAnswer = {"GetDeviceID"};
  ASSERT_TRUE(zv::bidimon::WriteScript("USB001", s));
  auto spl = Spl();
  ASSERT_EQ(S_OK, spl->BindDevice(u"P USB", BIDI_ACCESS_USER));
  // The third schema lacks the maker's prefix, so the monitor refuses it without any script entry.
  auto r1 = Request(kDevId), r2 = Request(kCommand, "x"), r3 = Request(u"\\Printer.Other:Thing");
  auto c = Container({r1.Get(), r2.Get(), r3.Get()});
  ASSERT_EQ(S_OK, spl->MultiSendRecv(BIDI_ACTION_GET, c.Get()));
  HRESULT hr = 0;
  DWORD count = 7;
  EXPECT_EQ(S_OK, r1->GetResult(&hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, r1->GetEnumCount(&count));
  EXPECT_EQ(0u, count);
  LPWSTR schema = nullptr;
  BYTE* data = nullptr;
  ULONG size = 0;
  DWORD type = 0;
  // Asking for answer 0 when there is none must fail and leave the data pointer null, so there is
  // nothing to free.
  EXPECT_TRUE(FAILED(r1->GetOutputData(0, &schema, &type, &data, &size)));
  EXPECT_EQ(nullptr, data);
  for (auto* r : {r2.Get(), r3.Get()}) {
    EXPECT_EQ(S_OK, r->GetResult(&hr));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BIDI_SCHEMA_NOT_SUPPORTED), hr);
  }
}

TEST_F(Bidi, APortWhoseMonitorHasNoEntryIsNotSupported) {
  auto spl = Spl();
  // Binding succeeds although the monitor has no bidirectional entry; that shows only when
  // something is sent.
  ASSERT_EQ(S_OK, spl->BindDevice(u"P LPT", BIDI_ACCESS_USER));
  auto c = Container({Request(kDevId).Get()});
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), spl->MultiSendRecv(BIDI_ACTION_GET, c.Get()));
  // The unknown action gets its own error even on this port, so the action is judged before the
  // missing entry.
  EXPECT_EQ(E_INVALIDARG, spl->MultiSendRecv(u"Set", c.Get()));
}

TEST_F(Bidi, AMonitorThatDoesNotAnswerEndsTheCallWithATimeOut) {
  zv::bidimon::Script s;
  s.deviceId = "MFG:ZAVRO;";
  // The monitor sleeps 600 ms while the caller waits only 100 ms. The call therefore returns
  // first, and TearDown waits for the exchange left behind.
  s.delayMs = 600;
  ASSERT_TRUE(zv::bidimon::WriteScript("USB001", s));
  zv::spool::SetBidiTimeoutMs(100);
  auto spl = Spl();
  ASSERT_EQ(S_OK, spl->BindDevice(u"P USB", BIDI_ACCESS_USER));
  auto r = Request(kDevId);
  auto c = Container({r.Get()});
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_TIMEOUT), spl->MultiSendRecv(BIDI_ACTION_GET, c.Get()));
  DWORD count = 5;
  EXPECT_EQ(S_OK, r->GetEnumCount(&count));
  // A request given up by the time-out holds no answer, although the script has a device ID to
  // give.
  EXPECT_EQ(0u, count);
}

TEST(BidiScript, EscapesRoundTrip) {
  // The explicit length carries the string past its NUL. The bytes cover the named escapes for CR,
  // LF, form feed and backslash, and both ends of the hexadecimal range, 0x00 and 0xFF.
  std::string bytes("@RKP ID\r\n\x0c\\\x00\xff=", 13);
  EXPECT_EQ(bytes, zv::bidimon::Unescape(zv::bidimon::Escape(bytes)));
  // Lower-case digits are accepted, though Escape itself writes upper-case ones.
  EXPECT_EQ("\x1b\x01", zv::bidimon::Unescape("\\x1b\\x01"));
  // 'Z' is no hexadecimal digit and no second one follows, so the text comes back unchanged.
  EXPECT_EQ("\\xZ", zv::bidimon::Unescape("\\xZ"));
}

}  // namespace
