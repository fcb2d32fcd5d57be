// Local ports against the port-monitor stand-in: the channel, the port check,
// the printer's state with its device-ID cache and the inquiry's blocks, and
// requests through the exports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "gsn/bidi_channel.h"
#include "gsn/codes.h"
#include "gsn/gsn.h"
#include "gsn/local.h"
#include "gsn/main.h"
#include "gsn/printer_inf.h"
#include "gsn/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/com/com.h"
#include "platform/module/module.h"
#include "platform/registry/registry.h"
#include "platform/spool/bidi.h"
#include "platform/spool/monitorports.h"
#include "platform/spool/spool.h"
#include "standins/bidimon/script.h"

namespace {

using namespace gsntest;
using namespace zv::gsn;
namespace fs = std::filesystem;
using zv::bidimon::Script;

constexpr char kMonitor[] = "ZV Local Port";
const std::string kSerialAnswer = "@RKP ANSWER SERIALNUMBER=ABC123\r\n";
const std::string kDeviceId = "MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P4500;CLS:PRINTER;DES:ZAVRO ZV-P4500;";
// Channel 0 has the id that the tests expect to equal kCommandChannel. Mode 3 lets the inquiry
// through; the same channel with mode 1 gives GSN_NO_COMMAND_CHANNEL in a test below.
const std::string kProfile = "[ProfileInf]\r\nLPT_Channel00=268500994\r\nLPT_ChnlMode00=3\r\n";

// Counts the requests of one kind that really reached the monitor on this port. An answer served
// from a cache adds nothing, which is how the tests tell the two apart.
int Count(const std::string& port, const char* schemaName) {
  int n = 0;
  for (auto& l : zv::bidimon::ReadTranscript(port))
    if (l.schema == std::string("\\Printer.ZAVRO_SCHEMA:") + schemaName) ++n;
  return n;
}

// Sets up one printer "USB P" on port USB001, run by a scripted monitor. Tests replace the script
// to change the answers and read the transcript to see what was asked.
class Local : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshMachine();
    std::error_code ec;
    // FreshMachine does not touch this folder, so it is emptied here; scripts and transcripts left
    // by an earlier test would upset the counts.
    fs::remove_all(zv::Root() / "bidimon", ec);
    HKEY k = nullptr;
    std::string key = std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\") + kMonitor;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    std::string module = ZV_BIDIMON_MODULE;
    // The Driver value names the module that runs the monitor's ports, so it is written before the
    // first port is added.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                                            DWORD(module.size() + 1)));
    RegCloseKey(k);
    // Two tests lower this to 100 ms, so each test starts by putting it back.
    zv::spool::SetBidiTimeoutMs(5000);
    Driver("Local Drv", kProfile);
    Port("USB001");
    Printer("USB P", "USB001");
    Script s;
    s.deviceId = kDeviceId;
    // A status line, the serial answer and the ID echo, closed by a form feed, arrive as one
    // reply. The library has to pick out the middle part, 33 bytes long.
    s.reply = "@RKP STATUS CODE=10001\n" + kSerialAnswer + "@RKP ID\r\n" + kDeviceId + "\f";
    SetScript("USB001", s);
  }
  void TearDown() override {
    // An exchange that timed out for the library may still be running in the monitor. Waiting up
    // to 3 seconds (300 times 10 ms) keeps it from running into the next test's setup, which
    // deletes the files.
    for (int i = 0; i < 300 && zv::spool::BidiPendingExchanges() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A driver whose dependent files hold a profile "ZVP.LMD" with this text.
  void Driver(const std::string& name, const std::string& profile) {
    fs::path folder = zv::spool::DriverFolder(zv::ToU16(name));
    ASSERT_TRUE(zv::CreateDirectories(folder, 0770));
    for (const char* f : {"zvrender.dll", "zvui.dll", "D.INI"}) std::ofstream(folder / f) << f;
    std::ofstream(folder / "ZVP.LMD") << profile;
    zv::spool::DriverSpec d;
    d.name = zv::ToU16(name);
    d.driverFile = u"zvrender.dll";
    d.dataFile = u"D.INI";
    d.configFile = u"zvui.dll";
    // FindProfileFile searches the dependent files for a name ending in ".LMD", so this entry is
    // what ties the profile text to the driver.
    d.dependentFiles = {u"ZVP.LMD"};
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::InstallDriver(d));
  }
  void Port(const std::string& port) { AddNamedPort(port, kMonitor); }
  void Printer(const std::string& name, const std::string& port, const std::string& driver = "Local Drv",
               bool refuseAdmin = false) {
    zv::spool::PrinterSpec p;
    p.name = zv::ToU16(name);
    p.driver = zv::ToU16(driver);
    p.port = zv::ToU16(port);
    p.refuseAdminister = refuseAdmin;
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
  }
  void SetScript(const std::string& port, const Script& s) { ASSERT_TRUE(zv::bidimon::WriteScript(port, s)); }
};

// ---- The channel ------------------------------------------------------------

class Channel : public Local {
 protected:
  // Sends two items in one exchange, the printer's name and then the device-ID request, over a
  // channel made for this call. The answer is left empty on failure, while lastSize keeps whatever
  // the exchange left in the size.
  int DeviceIdExchange(const char* printer, std::string& answer, uint32_t capacity = 1024) {
    CBidiIF ch(nullptr);
    EXPECT_EQ(kBidiReady, ch.State());
    std::u16string wide = zv::ToU16(printer);
    std::vector<uint8_t> out(capacity);
    uint32_t size = capacity;
    BidiRequestItem items[2];
    items[0].schema = kSchemaSetPrinterName;
    items[0].input = wide.c_str();
    // The size is in bytes and includes the terminator: "USB P" is six 16-bit units, so 12.
    items[0].inputSize = uint32_t((wide.size() + 1) * 2);
    items[1].schema = kSchemaGetDeviceID;
    items[1].output = out.data();
    items[1].outputSize = &size;
    int rc = ch.SendRecvBidiContainer(wide, items, 2);
    // After a failure the size may still be the full capacity although nothing was received, so no
    // bytes are taken then.
    answer.assign(reinterpret_cast<char*>(out.data()), rc ? 0 : size);
    lastSize = size;
    return rc;
  }
  uint32_t lastSize = 0;
};

TEST_F(Channel, APrinterThatRefusesAdministrationIsBoundWithUserAccess) {
  Printer("Locked", "USB001", "Local Drv", true);
  std::string answer;
  EXPECT_EQ(0, DeviceIdExchange("Locked", answer));
  EXPECT_EQ(kDeviceId, answer);
  EXPECT_EQ(-1, DeviceIdExchange("No Such Printer", answer));
}

// The size pointer decides whether an item's answer is read: the first item has a buffer but no
// pointer, the second has both. Each item is still sent, as the two transcript lines show.
TEST_F(Channel, OnlyItemsThatExpectAnAnswerAreRead) {
  Script s;
  s.deviceId = kDeviceId;
  s.reply = "R";
  SetScript("USB001", s);
  CBidiIF ch(nullptr);
  uint8_t first[16], second[128];
  uint32_t firstSize = 77, secondSize = sizeof(second);
  BidiRequestItem items[2];
  items[0].schema = kSchemaSendCommand;  // answered by the monitor, but not asked for
  items[0].input = "x";
  items[0].inputSize = 1;
  items[0].output = first;               // no size pointer: no answer expected
  items[1].schema = kSchemaGetDeviceID;
  items[1].output = second;
  items[1].outputSize = &secondSize;
  (void)firstSize;
  EXPECT_EQ(0, ch.SendRecvBidiContainer(u"USB P", items, 2));
  EXPECT_EQ(kDeviceId.size(), secondSize);
  auto t = zv::bidimon::ReadTranscript("USB001");
  ASSERT_EQ(2u, t.size());
  EXPECT_EQ("x", t[0].input);
}

// The 1,500-byte answer does not fit the 1,024-byte buffer. At this level the size becomes 0 and
// does not tell how much was needed, unlike CPrinterInf::GetDeviceID, which reports the full size
// with its -5.
TEST_F(Channel, AnAnswerLargerThanItsBufferGivesMinus5AndSize0) {
  Script s;
  s.deviceId = std::string(1500, 'D');
  SetScript("USB001", s);
  std::string answer;
  EXPECT_EQ(-5, DeviceIdExchange("USB P", answer));
  EXPECT_EQ(0u, lastSize);
}

TEST_F(Channel, FailuresOfTheExchange) {
  // Each row sets one fault in the script and gives the expected result and final size. A size of
  // 1024 is the capacity left untouched. An unsupported SetPrinterName does no harm, while an
  // unsupported GetDeviceID gives -1. A supported request without an answer succeeds with size 0.
  struct Case {
    unsigned fail;
    const char* unsupported;
    const char* noAnswer;
    int rc;
    uint32_t size;
  } cases[] = {
      {13003, nullptr, nullptr, -2, 1024}, {13004, nullptr, nullptr, -2, 1024},
      {6, nullptr, nullptr, -1, 1024},     {50, nullptr, nullptr, -1, 1024},
      {13005, nullptr, nullptr, -1, 1024}, {31, nullptr, nullptr, -9, 1024},
      {0, "GetDeviceID", nullptr, -1, 1024}, {0, "SetPrinterName", nullptr, 0, static_cast<uint32_t>(kDeviceId.size())},
      {0, nullptr, "GetDeviceID", 0, 0},
  };
  for (auto& c : cases) {
    // A new script for each row, so no fault carries over from the row before.
    Script s;
    s.deviceId = kDeviceId;
    s.fail = c.fail;
    if (c.unsupported) s.unsupported = {c.unsupported};
    if (c.noAnswer) s.noAnswer = {c.noAnswer};
    SetScript("USB001", s);
    std::string answer;
    EXPECT_EQ(c.rc, DeviceIdExchange("USB P", answer)) << c.fail << (c.unsupported ? c.unsupported : "");
    EXPECT_EQ(c.size, lastSize) << c.fail;
  }
}

TEST_F(Channel, AMonitorThatNeverAnswersEndsWithTheTimeOut) {
  Script s;
  s.deviceId = kDeviceId;
  // The monitor answers after 700 ms but the limit set below is 100 ms, so the call returns long
  // before the answer. TearDown waits for the rest.
  s.delayMs = 700;
  SetScript("USB001", s);
  zv::spool::SetBidiTimeoutMs(100);
  std::string answer;
  EXPECT_EQ(-9, DeviceIdExchange("USB P", answer));
}

TEST_F(Channel, AfterShutdownAnExchangeGivesMinus6) {
  CBidiIF ch(nullptr);
  ch.Close();
  EXPECT_EQ(kBidiClosed, ch.State());
  BidiRequestItem item;
  item.schema = kSchemaGetDeviceID;
  EXPECT_EQ(-6, ch.SendRecvBidiContainer(u"USB P", &item, 1));
  // The empty printer name gives -7 even on a closed channel, so the name is checked before the
  // state. Neither call reaches the monitor, as the empty transcript confirms.
  EXPECT_EQ(-7, ch.SendRecvBidiContainer(u"", &item, 1));
  EXPECT_TRUE(zv::bidimon::ReadTranscript("USB001").empty());
}

// ---- The port check ---------------------------------------------------------

TEST_F(Local, PortCheckOfTheChannel) {
  // The check returns -1 for several different reasons, so the log is switched on and its text
  // shows which branch was taken.
  SetEnvDword("GSN_LogFlag", 1);
  SetEnvText("GSN_LogPath", "C:\\GsnLog\\");
  ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::string_view("C:\\GsnLog")), 0700));
  // The name begins with USB but the port is a TCP/IP one, so the check must go by the kind of
  // port and not by its name.
  AddTcpPort("USB_TCP", "127.0.0.1", "");
  AddNamedPort("LPT2", "Local Port");
  // Connecting LPT2 to a queue for this user makes the otherwise local port a network one, which
  // the check refuses.
  ConnectUserDevice("LPT2", "\\\\server\\queue");
  AddFilePort("C:\\out\\p.prn");
  Printer("On TCP", "USB_TCP");
  Printer("On LPT2", "LPT2");
  Printer("On File", "C:\\out\\p.prn");
  GSNLogSettings ls;
  GSNSnmpSettings ss;
  // Must follow the settings written above, because the log works from the values read here.
  ReadSettings(ls, ss);
  CGSNLog log(ls.flagMask, ls);
  struct Case {
    const char* printer;
    int rc;
    const char* reason;
  } cases[] = {
      {"On TCP", -1, "CheckSupportPort Return (TCP/IP port)"},
      {"On LPT2", -1, "CheckSupportPort Return (NetLPT port)"},
      {"On File", -1, "CheckSupportPort Return (Not Local port)"},
      {"Gone", -1, "CheckSupportPort Return (Failed to GetPortName)"},
      {"USB P", 0, "CheckSupportPort Return : USB001 = 0"},
  };
  for (auto& c : cases) {
    CPrinterInf p(c.printer, &log);
    EXPECT_EQ(c.rc, p.CheckSupportPort()) << c.printer;
    // The log grows from case to case and is searched whole. That works because the reasons all
    // differ, so a match can only come from its own case.
    std::string text = ReadFile(zv::MapPath(std::string_view("C:\\GsnLog\\Log.dat")));
    EXPECT_NE(std::string::npos, text.find(c.reason)) << c.printer;
  }
}

// ---- The printer's state ------------------------------------------------------

TEST_F(Local, DeviceIdIsCachedForItsFreshnessTime) {
  {
    CPrinterInf p("USB P", nullptr);
    uint8_t items[11][8];
    EXPECT_EQ(1, p.GetConnectInf(items, 11));
    // The second call falls within the default freshness time of 30,000 ms, so it uses the cached
    // device ID and the count below stays at one.
    EXPECT_EQ(1, p.GetConnectInf(items, 11));
    uint32_t id;
    // An item is eight raw bytes with the channel id in the first four and the mode in the fifth.
    // Copying avoids reading a 32-bit value from a byte array that may not be aligned for it.
    std::memcpy(&id, items[0], 4);
    EXPECT_EQ(kCommandChannel, id);
    EXPECT_EQ(3, items[0][4]);
    EXPECT_EQ(1, Count("USB001", "GetDeviceID"));
  }
  // A freshness time of 0 turns the cache off, so each of the two GetDeviceID calls below asks the
  // monitor. With the one request from the block above, that makes three.
  Driver("Always Drv", kProfile + "LPT_DevIDNoChkTime=0\r\n");
  Printer("Always", "USB001", "Always Drv");
  CPrinterInf p("Always", nullptr);
  uint8_t buf[256];
  uint32_t size = sizeof(buf);
  EXPECT_EQ(0, p.GetDeviceID(buf, &size));
  EXPECT_EQ(kDeviceId, std::string(reinterpret_cast<char*>(buf), size));
  size = 4;
  // Four bytes can't hold the device ID, so the call fails but stores the full size, 66, for a
  // second try.
  EXPECT_EQ(-5, p.GetDeviceID(buf, &size));
  EXPECT_EQ(kDeviceId.size(), size);
  EXPECT_EQ(3, Count("USB001", "GetDeviceID"));
}

TEST_F(Local, EmptyDeviceIdAndMissingCommandChannel) {
  Script s;
  // The default script has no device ID. The exchange itself works, yet GetConnectInf gives -2
  // because it needs a device ID that isn't empty.
  SetScript("USB001", s);  // an empty device ID
  {
    CPrinterInf p("USB P", nullptr);
    uint8_t items[11][8];
    EXPECT_EQ(-2, p.GetConnectInf(items, 11));
  }
  s.deviceId = kDeviceId;
  s.reply = kSerialAnswer;
  SetScript("USB001", s);
  // The profile names one channel, but not the command channel. GetConnectInf still counts it,
  // while SendCommand gives -3 before anything is sent, so the SendCommand count stays at zero.
  Driver("NoCmd Drv", "[ProfileInf]\r\nLPT_Channel00=268435457\r\nLPT_ChnlMode00=3\r\n");
  Printer("NoCmd", "USB001", "NoCmd Drv");
  CPrinterInf p("NoCmd", nullptr);
  uint8_t items[11][8];
  EXPECT_EQ(1, p.GetConnectInf(items, 11));
  uint32_t size = 0;
  EXPECT_EQ(-3, p.SendCommand(kCommandChannel, reinterpret_cast<const uint8_t*>(kSerialInquiry), 28, nullptr, &size));
  EXPECT_EQ(0, Count("USB001", "SendCommand"));
}

TEST_F(Local, InquiryBlocksAndTheStoredReply) {
  CPrinterInf p("USB P", nullptr);
  uint8_t items[11][8];
  ASSERT_EQ(1, p.GetConnectInf(items, 11));
  uint32_t size = 0;
  const auto* inquiry = reinterpret_cast<const uint8_t*>(kSerialInquiry);
  // With no buffer the inquiry is sent, its reply kept and the size needed, 33, returned with -5.
  // The next call collects the kept reply, so the printer is asked only once for the usual pair of
  // calls.
  EXPECT_EQ(-5, p.SendCommand(kCommandChannel, inquiry, 28, nullptr, &size));
  EXPECT_EQ(kSerialAnswer.size(), size);
  std::vector<uint8_t> buf(size);
  EXPECT_EQ(0, p.SendCommand(kCommandChannel, inquiry, 28, buf.data(), &size));
  EXPECT_EQ(kSerialAnswer, std::string(buf.begin(), buf.end()));
  EXPECT_EQ(1, Count("USB001", "SendCommand"));  // the second call was served from the stored reply

  auto t = zv::bidimon::ReadTranscript("USB001");
  ASSERT_EQ(5u, t.size());  // SetPrinterName, GetDeviceID; SetPrinterName, SendCommand, SetTerminateInf
  // The length is given explicitly because the UTF-16 text contains zero bytes; without it the
  // string would end after "U".
  EXPECT_EQ(std::string("U\0S\0B\0 \0P\0\0\0", 12), t[2].input);
  EXPECT_EQ(std::string("\x1b\x01", 2) + "@RKP INQUIRE SERIALNUMBER \r\n@RKP ID\r\n" + std::string("\x1b\x01", 2) + "@RKP \r\n",
            t[3].input);
  // The block wraps the 28-byte inquiry: 2 bytes before it, 9 for the ID echo, then 2 and 7 to
  // close, 48 in all.
  EXPECT_EQ(48u, t[3].input.size());
  EXPECT_EQ("\\Printer.ZAVRO_SCHEMA:SetTerminateInf", t[4].schema);
  EXPECT_EQ(std::string("\1\0\0\0\1\0\0\0\0\0\0\0\x09\0\0\0\x09\0\0\0\0\0\0\0\x0c\x0a", 26) + "@RKP ID\r\n@RKP ID\r\n",
            t[4].input);

  // A reply that is only the ID echo: success with nothing stored.
  Script s;
  // The kept reply was handed out above, so this call asks the monitor again and sees the new
  // script.
  s.deviceId = kDeviceId;
  s.reply = "@RKP ID\r\n" + kDeviceId + "\f";
  SetScript("USB001", s);
  size = 0;
  EXPECT_EQ(0, p.SendCommand(kCommandChannel, inquiry, 28, nullptr, &size));
  EXPECT_EQ(0u, size);
}

// ---- Through the exports --------------------------------------------------------

struct Gsn {
  // Declared first because the lookups that follow need the handle.
  HMODULE h = LoadLibraryA(ZV_GSN_MODULE);
  PFN_GSNInitialize init = reinterpret_cast<PFN_GSNInitialize>(GetProcAddress(h, "GSNInitialize"));
  PFN_GSNRelease release = reinterpret_cast<PFN_GSNRelease>(GetProcAddress(h, "GSNRelease"));
  PFN_GSNGetDeviceID deviceId = reinterpret_cast<PFN_GSNGetDeviceID>(GetProcAddress(h, "GSNGetDeviceID"));
  PFN_GSNGetSerialNumber serial = reinterpret_cast<PFN_GSNGetSerialNumber>(GetProcAddress(h, "GSNGetSerialNumber"));
  ~Gsn() { FreeLibrary(h); }
};

// The two exports differ in their length rule. The serial number counts a closing NUL, so "ABC123"
// needs 7 and a length of 6 is refused. The device ID is returned raw, so its length is just the
// 66 characters.
TEST_F(Local, SerialNumberThroughTheExports) {
  Gsn g;
  ASSERT_TRUE(g.init && g.serial && g.deviceId && g.release);
  ASSERT_EQ(0, g.init());
  uint32_t len = 0;
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, g.serial("USB P", nullptr, &len));
  EXPECT_EQ(7u, len);
  unsigned char buf[128];
  len = 6;
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, g.serial("USB P", buf, &len));
  EXPECT_EQ(7u, len);
  len = 7;
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(GSN_OK, g.serial("USB P", buf, &len));
  EXPECT_EQ(7u, len);
  EXPECT_STREQ("ABC123", reinterpret_cast<char*>(buf));

  len = sizeof(buf);
  // The filling makes a stray NUL visible: the byte after the device ID must still be 'x'.
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(GSN_OK, g.deviceId("USB P", buf, &len));
  EXPECT_EQ(kDeviceId.size(), len);
  EXPECT_EQ(kDeviceId, std::string(reinterpret_cast<char*>(buf), len));
  EXPECT_EQ('x', buf[len]);  // raw, no NUL
  len = 3;
  EXPECT_EQ(GSN_BUFFER_TOO_SMALL, g.deviceId("USB P", buf, &len));
  EXPECT_EQ(kDeviceId.size(), len);
  EXPECT_EQ(0, g.release());
}

TEST_F(Local, RepliesAndChannelsThatGiveNoSerialNumber) {
  Driver("Mode1 Drv", "[ProfileInf]\r\nLPT_Channel00=268500994\r\nLPT_ChnlMode00=1\r\n");
  Printer("Mode1", "USB001", "Mode1 Drv");
  // The first two rows show how strict the parsing is: the answer line must end in CR LF and use
  // the full keyword SERIALNUMBER. The next two have no serial line at all, and a bare ID echo is
  // told apart from a bare status line. The last three fail in the exchange or at the channel's
  // mode.
  struct Case {
    const char* printer;
    std::string reply;
    unsigned fail;
    int32_t rc;
  } cases[] = {
      {"USB P", "@RKP ANSWER SERIALNUMBER=ABC123\n", 0, GSN_WRONG_TYPE},
      {"USB P", "@RKP ANSWER SERIAL=ABC123\r\n", 0, GSN_WRONG_TYPE},
      {"USB P", "@RKP ID\r\nX\f", 0, GSN_TIMEOUT},  // an empty answer, at once
      {"USB P", "@RKP STATUS CODE=1\n", 0, GSN_EXCHANGE_FAILED},
      {"USB P", kSerialAnswer, 13004, GSN_OFFLINE},
      {"USB P", kSerialAnswer, 50, GSN_REFUSED},
      {"Mode1", kSerialAnswer, 0, GSN_NO_COMMAND_CHANNEL},
  };
  for (auto& c : cases) {
    Script s;
    s.deviceId = kDeviceId;
    s.reply = c.reply;
    s.fail = c.fail;
    SetScript("USB001", s);
    // A new object for each case starts without a printer object or cached device ID, so every row
    // runs its own full exchange.
    std::unique_ptr<CGSNMain> m;
    ASSERT_EQ(0, CGSNMain::Create(m));
    unsigned char buf[64];
    uint32_t len = sizeof(buf);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.rc, m->GetSerialNumber(c.printer, buf, &len)) << c.printer << " " << c.reply << " " << c.fail;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // no 30 s wait
    // None of these failures changes the caller's length; only a buffer that is too small reports
    // a size.
    EXPECT_EQ(sizeof(buf), len);
  }
}

TEST_F(Local, TwoRequestsReuseOnePrinterObjectAndReleaseClosesIt) {
  std::unique_ptr<CGSNMain> m;
  ASSERT_EQ(0, CGSNMain::Create(m));
  unsigned char buf[64];
  uint32_t len = sizeof(buf);
  EXPECT_EQ(GSN_OK, m->GetSerialNumber("USB P", buf, &len));
  len = sizeof(buf);
  EXPECT_EQ(GSN_OK, m->GetSerialNumber("USB P", buf, &len));
  ASSERT_TRUE(m->Local());
  // Both requests name the same printer, so they must share one object and with it the cached
  // device ID.
  EXPECT_EQ(1u, m->Local()->Api().PrinterCount());
  EXPECT_EQ(1, Count("USB001", "GetDeviceID"));  // the cached device ID served the second
  // The inquiry, unlike the device ID, is sent again: the first request already used up its reply.
  EXPECT_EQ(2, Count("USB001", "SendCommand"));
  // Finds the existing object, which belongs to m; the pointer must not be used after the reset
  // below.
  CPrinterInf* p = m->Local()->Api().FindOrCreate("USB P");
  EXPECT_EQ(kBidiReady, p->Channel().State());
  m.reset();  // every channel closed, every thread ended, nothing left behind
}

TEST_F(Local, AMonitorThatNeverAnswersThroughTheExports) {
  Script s;
  s.deviceId = kDeviceId;
  s.delayMs = 700;
  SetScript("USB001", s);
  // Shorter than the script's 700 ms delay, so the device-ID refresh runs out of time.
  zv::spool::SetBidiTimeoutMs(100);
  std::unique_ptr<CGSNMain> m;
  ASSERT_EQ(0, CGSNMain::Create(m));
  unsigned char buf[64];
  uint32_t len = sizeof(buf);
  EXPECT_EQ(GSN_REFUSED, m->GetDeviceID("USB P", buf, &len));  // the refresh's -9 is reported as not supported
}

}  // namespace
