// The printer communication through the host tool against real peers: the
// sample installed as it stands, with its network printer "ZV-P4500 Net" on a
// Standard TCP/IP port at 127.0.0.1 (its port number set to the fake
// printer's raw-data port), the library's stand-in playing it from the
// installed ZVQKAPI.INI in the driver's folder (the ports of the fake printer
// and the agent written into it), net-snmp's agent serving the form table
// with a pass script, snmpwalk reading the same rows beside us, and tshark
// reading the stand-in's capture of the exchange.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/snmp/testsupport/snmpd.h"
#include "gsn/tests/fixture.h"
#include "ui/printer/tests/blockprinter.h"
#include "ui/printer/tests/fixture.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kColumn[] = "1.3.6.1.4.1.32473.1.2.2.41.1.1.3";
const char kAddress[] = "1.3.6.1.4.1.32473.1.1.3.1.1.22";
const char kNetSection[] = "ZV-P4500 Net";

using snmptest::Exec;
using snmptest::Output;

// The agent's pass script: the form table's three columns (indexes of one
// and of several arcs; records naming their forms at offset 10, in another
// order than the names, ORDER without one) and the address object, for GET
// and GETNEXT.
const char kPassScript[] = R"(import sys
base = ".1.3.6.1.4.1.32473"
rows = [
    ("1.1.3.1.1.22.1", "ipaddress", "127.0.0.1"),
    ("1.2.2.41.1.1.3.1", "string", "INVOICE"),
    ("1.2.2.41.1.1.3.2.5", "string", "LETTER HEAD"),
    ("1.2.2.41.1.1.3.17", "string", "ORDER"),
    ("1.2.2.41.1.1.13.1.1", "string", "FMI001    LETTER HEAD"),
    ("1.2.2.41.1.1.13.1.2", "string", "FMI001    INVOICE"),
    ("1.2.2.41.1.1.18.1.1", "string", "http://127.0.0.1/forms/1.jpg"),
]
def key(oid):
    return [int(a) for a in oid.strip(".").split(".")]
table = sorted(((key(base + "." + o), base + "." + o, t, v) for o, t, v in rows))
mode, oid = sys.argv[1], sys.argv[2]
asked = key(oid)
for k, name, t, v in table:
    if (mode == "-g" and k == asked) or (mode == "-n" and k > asked):
        print(name); print(t); print(v)
        break
)";

class PrinterE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        snmpd_ = snmptest::FindProgram("snmpd");
        snmpwalk_ = snmptest::FindProgram("snmpwalk");
        tshark_ = snmptest::FindProgram("tshark");
        python_ = snmptest::FindProgram("python3");
        zvhost_ = std::getenv("ZVHOST") ? std::getenv("ZVHOST") : "";
        if (snmpd_.empty() || snmpwalk_.empty() || python_.empty() || zvhost_.empty()) return;
        // The machine: the sample installed as it stands but for its
        // network printer's port number, the fake printer's raw-data port.
        gsntest::FreshMachine();
        root_ = zv::Root().string();
        printer_ = &printertest::FakePrinter::Get();
        if (printer_->rawPort == 0) {
            setupError_ = "the fake printer (python3) did not start";
            return;
        }
        const fs::path sample = zv::Root() / "sample";
        std::error_code ec;
        fs::remove_all(sample, ec);
        fs::copy(fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples", sample, fs::copy_options::recursive, ec);
        if (ec || !SetIni(sample / "sample.ini", "NetPrinter", "PortNumber", std::to_string(printer_->rawPort))) {
            setupError_ = "the sample cannot be copied and given the fake printer's port";
            return;
        }
        Output install = Exec({zvhost_, "--root", root_, "install", "--samples", sample.string(), "--modules",
                               std::getenv("ZV_MODULES_DIR")});
        fs::remove_all(sample, ec);
        if (install.code != 0) {
            setupError_ = "zvhost install: " + install.out;
            return;
        }
        // Two printers of the test's own: one whose library section names
        // another model, one whose port names an address off this machine.
        gsntest::AddTcpPort("IP_192.0.2.7", "192.0.2.7", "");
        for (auto [name, on] : {std::pair{u"ZV-P4500 Other", u"IP_127.0.0.1"}, std::pair{u"ZV-P4500 Far", u"IP_192.0.2.7"}}) {
            zv::spool::PrinterSpec p;
            p.name = name;
            p.driver = u"ZAVRO ZV-P4500 VKX";
            p.port = on;
            if (zv::spool::AddPrinter(p) != ERROR_SUCCESS) setupError_ = "AddPrinter failed";
        }
        driverFolder_ = DriverFolder(u"ZV-P4500 Net");
        stockIni_ = printertest::ReadFile(driverFolder_ / "ZVQKAPI.INI");
        deviceId_ = Ini(fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples" / "driver" / "ZVP4500.INI",
                        "User Mode Printer Driver Information", "DeviceID");
        // The agent.
        dir_ = zv::Root() / "snmpd";
        std::ostringstream config;
        config << "rocommunity kestrl 127.0.0.1\n"
               << "pass .1.3.6.1.4.1.32473 " << python_ << " " << (dir_ / "forms.py").string() << "\n";
        ready_ = agent_.Start(dir_, config.str(), "kestrl", std::string(kColumn) + ".1", {{"forms.py", kPassScript}});
        port_ = agent_.Port();
    }
    static void TearDownTestSuite() { agent_.Stop(); }
    void SetUp() override {
        ASSERT_FALSE(snmpd_.empty() || snmpwalk_.empty())
            << "snmpd or snmpwalk is missing: install the Debian packages snmpd and snmp (scripts/packages.txt)";
        ASSERT_FALSE(python_.empty()) << "python3 is missing (scripts/packages.txt)";
        ASSERT_FALSE(zvhost_.empty()) << "ZVHOST is not set";
        ASSERT_EQ("", setupError_);
        ASSERT_TRUE(ready_) << agent_.Error();
        ASSERT_NE("", stockIni_) << "the install put no ZVQKAPI.INI into the driver's folder";
        WriteQkapiIni();
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZAVRO\\PRINTER\\ZAVRO ZV-P4500 VKX", 0, KEY_ALL_ACCESS, &k) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(k, "ReadCommunity");
            RegCloseKey(k);
        }
    }

    static fs::path DriverFolder(const char16_t* printer) {
        HANDLE h = nullptr;
        std::u16string name = printer;
        if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
        DWORD need = 0;
        GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
        std::vector<BYTE> buf(need);
        fs::path folder;
        if (GetPrinterDriverW(h, nullptr, 2, buf.data(), need, &need)) {
            auto* d = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
            folder = zv::MapPathUtf8(zv::ToUtf8(d->pDataFile)).parent_path();
        }
        ClosePrinter(h);
        return folder;
    }
    static bool SetIni(const fs::path& file, const char* section, const char* key, const std::string& value) {
        return WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != FALSE;
    }
    static std::string Ini(const fs::path& file, const char* section, const char* key) {
        char value[1024] = {};
        const DWORD n = GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
        return std::string(value, n);
    }
    // The installed INI as the sample has it, with the ports the test's peers
    // chose in the network printer's section, the library's test seams (a
    // capture file, short waits) and the sections of the test's own printers.
    static void WriteQkapiIni() {
        const fs::path ini = driverFolder_ / "ZVQKAPI.INI";
        printertest::WriteFile(ini, stockIni_);
        ASSERT_TRUE(SetIni(ini, kNetSection, "SnmpPort", std::to_string(port_)));
        ASSERT_TRUE(SetIni(ini, kNetSection, "RkpPort", std::to_string(printer_->rkpPort)));
        ASSERT_TRUE(SetIni(ini, "QKAPI", "Pcap", "snmp.pcap"));
        ASSERT_TRUE(SetIni(ini, "QKAPI", "MaxWaitMs", "800"));
        std::ofstream(ini, std::ios::app) << "[ZV-P4500 Other]\nDeviceID=MFG:ZAVRO;MDL:XY-9000;\nChannels=4:2\n"
                                          << "[ZV-P4500 Far]\nDeviceID=" << deviceId_ << "\nChannels=4:2\nSnmpPort=" << port_
                                          << "\n";
        std::error_code ec;
        fs::remove(driverFolder_ / "snmp.pcap", ec);
    }
    static Output Walk(const char* oid) {
        return Exec({snmpwalk_, "-v1", "-c", "kestrl", "-t", "1", "-r", "0", "-On", "-Oq", "-Oe",
                     "127.0.0.1:" + std::to_string(port_), oid},
                    agent_.Env());
    }
    static Output Host(std::vector<std::string> args) {
        args.insert(args.begin(), {zvhost_, "--root", root_});
        return Exec(args);
    }

    static inline printertest::FakePrinter* printer_ = nullptr;
    static inline std::string snmpd_, snmpwalk_, tshark_, python_, zvhost_, root_, setupError_;
    static inline std::string stockIni_;  // the installed ZVQKAPI.INI as it came
    static inline std::string deviceId_;  // the driver INI's DeviceID
    static inline fs::path dir_, driverFolder_;
    static inline uint16_t port_ = 0;
    static inline snmptest::Snmpd agent_;
    static inline bool ready_ = false;
};

// "name value" per row of snmpwalk -On -Oq (strings unquoted).
std::vector<std::pair<std::string, std::string>> WalkRows(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string name = line.substr(0, space), value = line.substr(space + 1);
        if (name[0] == '.') name.erase(0, 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        rows.emplace_back(name, value);
    }
    return rows;
}

// "name type value" per line of zvhost snmp.
std::vector<std::pair<std::string, std::string>> HostRows(const std::string& out, const std::string& type) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t a = line.find(' ');
        if (a == std::string::npos) continue;
        const size_t b = line.find(' ', a + 1);
        EXPECT_EQ(type, line.substr(a + 1, b - a - 1)) << line;
        rows.emplace_back(line.substr(0, a), b == std::string::npos ? "" : line.substr(b + 1));
    }
    return rows;
}

TEST_F(PrinterE2E, WalkPrintsTheRowsSnmpwalkReads) {
    struct Case {
        std::string column;
        size_t rows;
    } cases[] = {{kColumn, 3}, {"1.3.6.1.4.1.32473.1.2.2.41.1.1.13.1", 2}, {"1.3.6.1.4.1.32473.1.2.2.41.1.1.18.1", 1}};
    for (auto& c : cases) {
        Output theirs = Walk(c.column.c_str());
        ASSERT_EQ(0, theirs.code);
        Output ours = Host({"snmp", "ZV-P4500 Net", "walk", c.column});
        EXPECT_EQ(0, ours.code) << ours.out;
        const auto expected = WalkRows(theirs.out);
        EXPECT_EQ(c.rows, expected.size()) << theirs.out;
        EXPECT_EQ(expected, HostRows(ours.out, "STRING")) << ours.out;
    }
    // The address object.
    Output address = Host({"snmp", "ZV-P4500 Net", "getnext", kAddress});
    EXPECT_EQ(0, address.code);
    EXPECT_EQ(std::string(kAddress) + ".1 IpAddress 127.0.0.1\n", address.out);
}

TEST_F(PrinterE2E, CaptureShowsGetNextAndResponsePairs) {
    ASSERT_FALSE(tshark_.empty()) << "tshark is missing: install the Debian package tshark (scripts/packages.txt)";
    Output ours = Host({"snmp", "ZV-P4500 Net", "walk", kColumn});
    ASSERT_EQ(0, ours.code);
    const std::string pcap = (driverFolder_ / "snmp.pcap").string();
    Output t = Exec({tshark_, "-r", pcap, "-d", "udp.port==" + std::to_string(port_) + ",snmp", "-T", "fields", "-e",
                     "snmp.version", "-e", "snmp.community", "-e", "snmp.data", "-e", "snmp.request_id"},
                    {"HOME=" + dir_.string()});
    ASSERT_EQ(0, t.code) << t.out;
    std::istringstream lines(t.out);
    std::string line;
    std::vector<std::vector<std::string>> packets;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string x;
        while (std::getline(fields, x, '\t')) f.push_back(x);
        packets.push_back(f);
    }
    // Four rows (three and the first outside the column): four pairs.
    ASSERT_EQ(8u, packets.size()) << t.out;
    std::set<std::string> ids;
    for (size_t i = 0; i < packets.size(); i += 2) {
        ASSERT_EQ(4u, packets[i].size()) << t.out;
        ASSERT_EQ(4u, packets[i + 1].size()) << t.out;
        EXPECT_EQ("0", packets[i][0]);  // version-1
        EXPECT_EQ("kestrl", packets[i][1]);
        EXPECT_EQ("1", packets[i][2]);      // get-next-request
        EXPECT_EQ("2", packets[i + 1][2]);  // get-response
        EXPECT_EQ(packets[i][3], packets[i + 1][3]);
        ids.insert(packets[i][3]);
    }
    EXPECT_EQ(4u, ids.size()) << "each request has an id of its own";
}

TEST_F(PrinterE2E, ARefusedCommunityEndsAfterTheTimeOut) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZAVRO\\PRINTER\\ZAVRO ZV-P4500 VKX", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    const char wrong[] = "not-kestrl";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "ReadCommunity", 0, REG_SZ, reinterpret_cast<const BYTE*>(wrong),
                                            sizeof wrong));
    RegCloseKey(k);
    Output ours = Host({"snmp", "ZV-P4500 Net", "walk", kColumn});
    EXPECT_EQ(5, ours.code) << ours.out;
    EXPECT_EQ("", ours.out);
}

TEST_F(PrinterE2E, OnlyTheLoopbackAddressOfThePortIsReached) {
    // The Net printer's section names no address: its port's 127.0.0.1 is
    // used (the walk above); the Far printer's port is at 192.0.2.7, which
    // the machine never reaches: no SNMP channel, nothing sent.
    Output far = Host({"snmp", "ZV-P4500 Far", "walk", kColumn});
    EXPECT_EQ(5, far.code) << far.out;
    EXPECT_FALSE(fs::exists(driverFolder_ / "snmp.pcap"));
    EXPECT_NE(std::string::npos, printertest::ReadFile(driverFolder_ / "transcript.txt").find("QKOpenChannel 1 ZV-P4500 Far 4 -> -5"));
}

TEST_F(PrinterE2E, BidiShowsWhatTheLibrarySectionHolds) {
    Output id = Host({"bidi", "ZV-P4500 Net", "--device-id"});
    EXPECT_EQ(0, id.code) << id.out;
    EXPECT_EQ(std::string("Channel: 0x10010002\nDevice ID: ") + deviceId_ + "\n", id.out);
    Output channels = Host({"bidi", "ZV-P4500 Net", "--channels", "--kind", "3", "--mask", "1"});
    EXPECT_EQ(0, channels.code) << channels.out;
    EXPECT_EQ("Channel: 0x10000003\n"
              "Record 0: type 0x10010002 bits 0x0004\n"
              "Record 1: type 0x00000004 bits 0x0002\n"
              "Record 2: type 0x10000003 bits 0x0001\n",
              channels.out);
    Output kind2 = Host({"bidi", "ZV-P4500 Net", "--channels", "--kind", "2", "--mask", "2"});
    EXPECT_EQ(0, kind2.code);
    EXPECT_EQ(0u, kind2.out.find("Channel: 0x00000004\n")) << kind2.out;
    // A section whose model differs, a list kind without channels.
    Output other = Host({"bidi", "ZV-P4500 Other", "--device-id"});
    EXPECT_EQ(3, other.code);
    Output noKind = Host({"bidi", "ZV-P4500 Net", "--channels", "--kind", "4"});
    EXPECT_EQ(3, noKind.code);
    Output usage = Host({"bidi", "ZV-P4500 Net"});
    EXPECT_EQ(1, usage.code);
}

TEST_F(PrinterE2E, TheStockInstalledIniAnswersForTheSamplesPrinters) {
    // The install put the sample's file into the driver's folder unchanged.
    EXPECT_EQ(printertest::ReadFile(fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples" / "qkapi" / "ZVQKAPI.INI"),
              stockIni_);
    printertest::WriteFile(driverFolder_ / "ZVQKAPI.INI", stockIni_);
    // Both printers the sample installs announce the driver INI's device ID
    // (the model check passes) and offer their channels; the local printer
    // has no SNMP channel.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"bidi", "ZV-P4500 Net", "--device-id"}, "Channel: 0x10010002\nDevice ID: " + deviceId_ + "\n"},
        {{"bidi", "ZV-P4500 USB", "--device-id"}, "Channel: 0x10010002\nDevice ID: " + deviceId_ + "\n"},
        {{"bidi", "ZV-P4500 USB", "--channels", "--mask", "1"},
         "Channel: 0x10000003\nRecord 0: type 0x10010002 bits 0x0004\nRecord 1: type 0x10000003 bits 0x0001\n"},
    };
    for (auto& c : cases) {
        Output r = Host(c.args);
        EXPECT_EQ(0, r.code) << c.args[1] << " " << c.args[2] << ": " << r.out;
        EXPECT_EQ(c.out, r.out);
    }
    // The local printer offers no SNMP channel: none is opened.
    Output usb = Host({"snmp", "ZV-P4500 USB", "getnext", kColumn});
    EXPECT_EQ(5, usb.code) << usb.out;
    const std::string transcript = printertest::ReadFile(driverFolder_ / "transcript.txt");
    EXPECT_NE(std::string::npos, transcript.find("QKGetAvailableChannel 1 ZV-P4500 USB buffer -> 2")) << transcript;
    EXPECT_EQ(std::string::npos, transcript.find("QKOpenChannel 1 ZV-P4500 USB 4 ")) << transcript;
}

TEST_F(PrinterE2E, JobsAndStatusReachTheFakePrinter) {
    // A job on the printer's Standard TCP/IP port lands on the raw-data port.
    const fs::path job = zv::Root() / "job.prn";
    const std::string bytes = "\x1b%-12345X@PJL JOB\r\nsample page\x0c\x1b%-12345X";
    printertest::WriteFile(job, bytes);
    Output print = Host({"print", "ZV-P4500 Net", job.string()});
    ASSERT_EQ(0, print.code) << print.out;
    std::string kept;
    for (int i = 0; i < 100 && kept.size() < bytes.size(); ++i) {
        for (auto& e : fs::directory_iterator(printer_->dir / "jobs")) {
            const std::string b = printertest::ReadFile(e.path());
            if (b == bytes) kept = b;
        }
        if (kept.size() < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(bytes, kept);
    // The status block from the file the section names.
    ASSERT_TRUE(SetIni(driverFolder_ / "ZVQKAPI.INI", kNetSection, "StatusFile", "status.bin"));
    printertest::WriteFile(driverFolder_ / "status.bin", std::string("\xb1\x00\x11", 3) + std::string(14, '\0') + "0A0B");
    Output status = Host({"bidi", "ZV-P4500 Net", "--status"});
    EXPECT_EQ(0, status.code) << status.out;
    EXPECT_EQ("Channel: 0x10010002\nStatus: 21 bytes\n\\xB1\\x00\\x11" + [] {
        std::string z;
        for (int i = 0; i < 14; ++i) z += "\\x00";
        return z;
    }() + "0A0B\nNot a status block of version 177\n",
              status.out);
    // A status block of version 177: its fields by name.
    std::string text = "B1" + std::string(2 * 15, '0') + "FF" + std::string(2 * 11, '0') + "0103";
    printertest::WriteFile(driverFolder_ / "status.bin", std::string(17, 'H') + text);
    Output fields = Host({"bidi", "ZV-P4500 Net", "--status"});
    EXPECT_EQ(0, fields.code) << fields.out;
    EXPECT_NE(std::string::npos, fields.out.find("Source 1: state 1 (installed), size 3, media 0, feed not reported\n"))
        << fields.out;
    EXPECT_NE(std::string::npos, fields.out.find("Levels: -1 0 0 0 0 0 0 0\n")) << fields.out;
    EXPECT_NE(std::string::npos, fields.out.find("Source 2: state 0 (not installed)")) << fields.out;
}

TEST_F(PrinterE2E, TotalStatusOverTheJobLanguageChannel) {
    // 24 bytes of head, then "81" and the fields' bytes (29 = 0x2A, 73-74 =
    // 0x0102, 78 = 1), 200 characters of text in all.
    std::string text = "81" + std::string(2 * 28, '0') + "2A" + std::string(2 * 43, '0') + "0102" +
                       std::string(2 * 3, '0') + "01";
    text.resize(200, '0');
    // The printer offers the job-language channel for total-status requests
    // (bits 0x3) only.
    ASSERT_TRUE(SetIni(driverFolder_ / "ZVQKAPI.INI", kNetSection, "Channels", "0x10010002:7"));
    printertest::WriteFile(printer_->replies / "TOTALSTATUS", "@RKP TOTALSTATUS 0000\r\n\n" + text);
    Output total = Host({"bidi", "ZV-P4500 Net", "--total-status"});
    ASSERT_EQ(0, total.code) << total.out;
    EXPECT_EQ("TotalStatusField1: 42\nTotalStatusField2: 0\nTotalStatusField3: 0\nTotalStatusField4: 0\n"
              "TotalStatusField5: 0\nTotalStatusField6: 258\nTotalStatusField7: 0\nTotalStatusField8: 0\n"
              "TotalStatusField9: 0\nTotalStatusField10: 1\n",
              total.out);
    // One character short of the 200: refused.
    text.pop_back();
    printertest::WriteFile(printer_->replies / "TOTALSTATUS", "@RKP TOTALSTATUS 0000\r\n\n" + text);
    Output cut = Host({"bidi", "ZV-P4500 Net", "--total-status"});
    EXPECT_EQ(3, cut.code) << cut.out;
    Output usage = Host({"bidi", "ZV-P4500 Net", "--status", "--blocks"});
    EXPECT_EQ(1, usage.code);
    ASSERT_TRUE(SetIni(driverFolder_ / "ZVQKAPI.INI", kNetSection, "Channels", "0x10010002:4,4:2,0x10000003:1"));
}

// The lines of `out` that start with `prefix`, in order.
std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// "W H" of a PNG as ImageMagick reads it, empty without ImageMagick.
std::string PngSize(const fs::path& png) {
    const std::string identify = snmptest::FindProgram("identify");
    if (identify.empty()) return "";
    return Exec({identify, "-format", "%w %h", png.string()}).out;
}

TEST_F(PrinterE2E, GetConfigAppliesTheSamplesStatusBlocksToTheUiCore) {
    // The network printer's block (the stock INI's): the paper unit 541 on,
    // configuration code 512 (item 3 of 221); the duplex unit 534 stays
    // installed as the sample has it.
    const fs::path png = zv::Root() / "wait-get-config.png";
    Output net = Host({"printer-info", kNetSection, "--get-config", "--apply", "--png-wait", png.string()});
    ASSERT_EQ(0, net.code) << net.out;
    for (const char* line :
         {"Channel: 0x10010002\n", "PrinterTypeCode: 0x108C\nConfigurationCode: 512\nStatusKind: 0x82\n",
          "Source 1: state 1 (installed), size 9, media 1, feed 0\n",
          "Source 2: state 1 (installed), size 9, media 1, feed 1\n",
          "Source 3: state 1 (installed), size 1, media 2, feed 0\n",
          "Source 4: state 0 (not installed), size 0, media 0, feed not reported\n",
          "Levels: 80 65 50 35 90 -1 20 100\n", "Options: 541 on, 538 on, 534 on, 539 off, 514 off",
          "GetFromPrinter: 1\n"})
        EXPECT_NE(std::string::npos, net.out.find(line)) << line << "\n" << net.out;
    // The sample model's second tray (538) and third paper unit (541) start
    // as not installed; 805 records that the settings were read from the
    // printer.
    const std::vector<std::string> changes = {"Function 221: item 2 -> 3", "Function 538: item 2 -> 1",
                                              "Function 541: item 2 -> 1", "Function 805: item 2 -> 1"};
    EXPECT_EQ(changes, Lines(net.out, "Function ")) << net.out;
    // The wait dialog was up while the exchange ran, and drawn as it stood.
    const auto wait = Lines(net.out, "Wait dialog: ");
    ASSERT_EQ(1u, wait.size()) << net.out;
    EXPECT_EQ(0u, wait[0].find("Wait dialog: text 5012, rendered ")) << wait[0];
    std::string size = PngSize(png);
    if (!size.empty()) {
        size.replace(size.find(' '), 1, " x ");
        EXPECT_NE(std::string::npos, wait[0].find(" " + size + " pixels")) << size << " / " << wait[0];
    }

    // The same template drawn by the dialog tool.
    const fs::path drawn = zv::Root() / "dialog-1240.png";
    Output dialog = Host({"dialog", kNetSection, "1240", "--png", drawn.string()});
    ASSERT_EQ(0, dialog.code) << dialog.out;
    if (!size.empty()) {
      EXPECT_NE(std::string::npos, dialog.out.find("Rendered " + size + " pixels")) << dialog.out;
    }

    // The local printer's block: the duplex unit only, code 256 (item 2,
    // as the sample has it): nothing of the options changes, only the mark
    // that the settings were read from the printer.
    Output usb = Host({"printer-info", "ZV-P4500 USB", "--get-config", "--apply"});
    ASSERT_EQ(0, usb.code) << usb.out;
    EXPECT_NE(std::string::npos, usb.out.find("Levels: 40 30 20 10 -1 -1 -1 -1\n")) << usb.out;
    EXPECT_NE(std::string::npos, usb.out.find("Options: 541 off, 538 off, 534 on")) << usb.out;
    EXPECT_EQ(std::vector<std::string>{"Function 805: item 2 -> 1"}, Lines(usb.out, "Function ")) << usb.out;
    // Without --apply the block is only read.
    Output read = Host({"printer-info", kNetSection, "--get-config"});
    ASSERT_EQ(0, read.code);
    EXPECT_EQ(std::string::npos, read.out.find("GetFromPrinter")) << read.out;
}

TEST_F(PrinterE2E, TotalStatusOverTheJobLanguageChannelAndInSnmpBlocksAgree) {
    // The job-language channel: the fake printer's reply behind its 24-byte
    // head.
    const std::string text = printertest::TotalText(542);
    ASSERT_TRUE(SetIni(driverFolder_ / "ZVQKAPI.INI", kNetSection, "Channels", "0x10010002:7"));
    printertest::WriteFile(printer_->replies / "TOTALSTATUS", "@RKP TOTALSTATUS 0000\r\n\n" + text);
    Output job = Host({"printer-info", kNetSection, "--total-status"});
    ASSERT_EQ(0, job.code) << job.out;
    EXPECT_EQ(10u, Lines(job.out, "TotalStatusField").size()) << job.out;
    EXPECT_NE(std::string::npos, job.out.find("TotalStatusField1: 17\n")) << job.out;
    EXPECT_NE(std::string::npos, job.out.find("TotalStatusField6: 258\n")) << job.out;

    // SNMP in blocks: the scripted agent lays out blocks of 251, 251 and 40
    // bytes as the printer does.
    snmptest::FakeAgent agent;
    printertest::BlockPrinter blocks;
    blocks.sizes = {251, 251, 40};
    blocks.text = text;
    agent.SetScript(blocks);
    ASSERT_TRUE(SetIni(driverFolder_ / "ZVQKAPI.INI", kNetSection, "Channels", "0x10010002:4,4:2"));
    ASSERT_TRUE(SetIni(driverFolder_ / "ZVQKAPI.INI", kNetSection, "SnmpPort", std::to_string(agent.Port())));
    Output snmp = Host({"printer-info", kNetSection, "--total-status", "--blocks"});
    ASSERT_EQ(0, snmp.code) << snmp.out;
    EXPECT_EQ(job.out, snmp.out);
    std::vector<uint32_t> asked;
    for (const auto& r : agent.Requests()) asked.push_back(r.bindings.at(0).name.back());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), asked);

    // What went over the wire, read by tshark: three GetRequests of
    // version 1 with the read community, each answered with its own id.
    if (!tshark_.empty()) {
        Output t = Exec({tshark_, "-r", (driverFolder_ / "snmp.pcap").string(), "-d",
                         "udp.port==" + std::to_string(agent.Port()) + ",snmp", "-T", "fields", "-e", "snmp.community",
                         "-e", "snmp.data", "-e", "snmp.request_id", "-e", "snmp.name"},
                        {"HOME=" + dir_.string()});
        ASSERT_EQ(0, t.code) << t.out;
        std::istringstream lines(t.out);
        std::vector<std::vector<std::string>> packets;
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
            f.resize(4);
            packets.push_back(f);
        }
        ASSERT_EQ(6u, packets.size()) << t.out;
        for (size_t i = 0; i < 6; i += 2) {
            EXPECT_EQ("kestrl", packets[i][0]);
            EXPECT_EQ("0", packets[i][1]);      // get-request
            EXPECT_EQ("2", packets[i + 1][1]);  // get-response
            EXPECT_EQ(packets[i][2], packets[i + 1][2]);
            EXPECT_EQ("." + std::to_string(i / 2 + 1),
                      packets[i][3].substr(packets[i][3].size() - 2)) << packets[i][3];
        }
    }
    // A block answered with another request id: no total status.
    blocks.foreignIdAt = 2;
    agent.SetScript(blocks);
    Output foreign = Host({"printer-info", kNetSection, "--total-status", "--blocks"});
    EXPECT_EQ(3, foreign.code) << foreign.out;
    EXPECT_EQ(std::vector<std::string>{}, Lines(foreign.out, "TotalStatusField"));
}

TEST_F(PrinterE2E, AcquiredStatusIsTheRecordTheSettingsStoreReadsBack) {
    const fs::path png = zv::Root() / "wait-acquire.png";
    Output acquire = Host({"printer-info", kNetSection, "--acquire", "--png-wait", png.string()});
    ASSERT_EQ(0, acquire.code) << acquire.out;
    // Type 0x108C with kind 0x82 and bit 0x1 of the 24 bits: 0x100; bit
    // 0x10 of the 48 bits: 0x01.
    EXPECT_NE(std::string::npos, acquire.out.find("RequestStatus: stored\n")) << acquire.out;
    EXPECT_NE(std::string::npos, acquire.out.find("Levels: 80 65 50 35 90 -1 20 100\nFlags: 0x0101\n")) << acquire.out;
    EXPECT_EQ(1u, Lines(acquire.out, "Wait dialog: text 5012, rendered ").size()) << acquire.out;
    EXPECT_TRUE(fs::exists(png));

    // The settings store's own reading of the record.
    DDI::CIFAUDF store;
    store.SetNames(u"ZV-P4500 Net", u"ZAVRO ZV-P4500 VKX");
    DDI::TonerAndPhotoStatusRecord record{};
    ASSERT_TRUE(store.ReadTonerAndPhotoStatus(reinterpret_cast<BYTE*>(&record)));
    const std::vector<int32_t> levels(record.levels, record.levels + 8);
    EXPECT_EQ((std::vector<int32_t>{80, 65, 50, 35, 90, -1, 20, 100}), levels);
    EXPECT_EQ(0x0101u, record.flags);
    char acquired[64];
    const SYSTEMTIME& t = record.acquired;
    std::snprintf(acquired, sizeof acquired, "Acquired: %04u-%02u-%02u %02u:%02u:%02u.%03u\n", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    EXPECT_NE(std::string::npos, acquire.out.find(acquired)) << acquired << acquire.out;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, t.wYear);

    Output stored = Host({"printer-info", kNetSection, "--stored"});
    ASSERT_EQ(0, stored.code) << stored.out;
    EXPECT_EQ(std::string(acquired) + "Levels: 80 65 50 35 90 -1 20 100\nFlags: 0x0101\n", stored.out);
    // Just read, with the sample's interval of 12 hours: not due.
    Output due = Host({"printer-info", kNetSection, "--due"});
    ASSERT_EQ(0, due.code) << due.out;
    EXPECT_NE(std::string::npos, due.out.find("Interval (function 245): 12\n")) << due.out;
    EXPECT_NE(std::string::npos, due.out.find("IsAcquisitionDue: 0\n")) << due.out;

    Output discard = Host({"printer-info", kNetSection, "--discard"});
    ASSERT_EQ(0, discard.code) << discard.out;
    EXPECT_NE(std::string::npos, discard.out.find("Discarded\n"));
    EXPECT_FALSE(store.ReadTonerAndPhotoStatus(reinterpret_cast<BYTE*>(&record)));
    EXPECT_EQ(3, Host({"printer-info", kNetSection, "--stored"}).code);
    EXPECT_EQ(3, Host({"printer-info", kNetSection, "--discard"}).code);
    Output dueNow = Host({"printer-info", kNetSection, "--due"});
    EXPECT_NE(std::string::npos, dueNow.out.find("No stored status\nIsAcquisitionDue: 1\n")) << dueNow.out;
}

// A status record acquired from the fake printer is what the setup page's
// status area draws: in the page's picture, on the middle row of the toner
// bars as ImageMagick reads it, each bar's colour fills a run as long as its
// level's share of the bar (80, 65, 50 and 35 per cent).
TEST_F(PrinterE2E, TheSetupPageDrawsTheStoredStatusRecord) {
    Output acquire = Host({"printer-info", kNetSection, "--acquire"});
    ASSERT_EQ(0, acquire.code) << acquire.out;
    ASSERT_NE(std::string::npos, acquire.out.find("Levels: 80 65 50 35 ")) << acquire.out;
    const fs::path pngs = zv::Root() / "status-page";
    const fs::path devmode = fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples" / "printer" / "ZV-P4500.devmode";
    Output shown = Host({"properties", kNetSection, "--devmode", devmode.string(), "--png", pngs.string()});
    ASSERT_EQ(0, shown.code) << shown.out;
    const fs::path page = pngs / "page-2.png";
    ASSERT_TRUE(fs::exists(page)) << shown.out;
    const std::string identify = snmptest::FindProgram("identify"), convert = snmptest::FindProgram("convert");
    ASSERT_FALSE(identify.empty() || convert.empty()) << "ImageMagick is missing (scripts/packages.txt)";
    std::istringstream size(Exec({identify, "-format", "%w %h", page.string()}).out);
    int w = 0, h = 0;
    size >> w >> h;
    ASSERT_GT(w, 0) << shown.out;
    // The row's colours, left to right.
    const std::string crop = std::to_string(w) + "x1+0+" + std::to_string(124 * h / 280);
    std::istringstream text(Exec({convert, page.string(), "-crop", crop, "+repage", "txt:-"}).out);
    std::vector<std::string> row;
    for (std::string line; std::getline(text, line);) {
        const size_t hash = line.find("  #");
        if (line[0] != '#' && hash != std::string::npos) row.push_back(line.substr(hash + 3, 6));
    }
    ASSERT_EQ(size_t(w), row.size());
    auto longestRun = [&](const std::string& colour) {
        int best = 0, run = 0;
        for (const std::string& c : row) {
            run = c == colour ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    };
    // The filled part is the bar's picture squeezed into level per cent of
    // the bar; its one-pixel grey edges end each run of the colour. The
    // black bar (80) is near 80 per cent of 46 units; each other bar's fill
    // is to the black one's as its level to 80.
    const int black = longestRun("000000") + 2;
    const double bar = 46.0 * w / 330;
    EXPECT_NEAR(black, 0.8 * bar, 0.08 * bar);
    const struct {
        const char* colour;
        int level;
    } bars[] = {{"00FFFF", 65}, {"FF00FF", 50}, {"FFFF00", 35}};
    for (const auto& b : bars) {
        SCOPED_TRACE(b.colour);
        EXPECT_NEAR(double(longestRun(b.colour) + 2) / black, b.level / 80.0, 0.03) << crop;
    }
}

TEST_F(PrinterE2E, PrinterInfoRefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"printer-info"}, 1},
        {{"printer-info", kNetSection}, 1},
        {{"printer-info", kNetSection, "--acquire", "--stored"}, 1},
        {{"printer-info", kNetSection, "--acquire", "--apply"}, 1},
        {{"printer-info", kNetSection, "--get-config", "--blocks"}, 1},
        {{"printer-info", kNetSection, "--stored", "--png-wait", "x.png"}, 1},
        {{"printer-info", kNetSection, "--get-config", "--png-wait"}, 1},
        {{"printer-info", kNetSection, "--get-config", "--png-wait", "x.png"}, 1},
        {{"printer-info", kNetSection, "--frobnicate"}, 1},
        {{"printer-info", "No Such Printer", "--stored"}, 3},
        // The library section names another model: no channel, nothing
        // stored, nothing applied.
        {{"printer-info", "ZV-P4500 Other", "--acquire"}, 3},
        {{"printer-info", "ZV-P4500 Other", "--get-config", "--apply"}, 3},
        {{"printer-info", "ZV-P4500 Other", "--stored"}, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        Output r = Host(args);
        std::string shown;
        for (auto& a : c.args) shown += a + " ";
        EXPECT_EQ(c.code, r.code) << shown << r.out;
    }
    Output help = Host({"--help"});
    EXPECT_NE(std::string::npos, help.out.find("printer-info PRINTER --get-config")) << help.out;
}

TEST_F(PrinterE2E, FormsOfTheSamplesPrintersAsTheTableAndTheInquiryHoldThem) {
    // The network printer: the form table snmpwalk reads, records matched by
    // name, images by position, ORDER without a record not listed.
    Output names = Walk(kColumn);
    ASSERT_EQ(0, names.code);
    Output net = Host({"forms", "ZV-P4500 Net", "printer-list"});
    ASSERT_EQ(0, net.code) << net.out;
    EXPECT_EQ("INVOICE\tcolour 0\tresolution 0\tlength 17\thttp://127.0.0.1/forms/1.jpg\n"
              "LETTER HEAD\tcolour 0\tresolution 0\tlength 21\t\n",
              net.out);
    for (const char* n : {"INVOICE", "LETTER HEAD", "ORDER"}) EXPECT_NE(std::string::npos, names.out.find(n));
    Output classify = Host({"forms", "ZV-P4500 Net", "classify"});
    EXPECT_EQ("port: IP_127.0.0.1\nkind: 3 (network)\naddress: 127.0.0.1\n", classify.out);
    // The local printer: the FORMLIST reply file of the driver's folder.
    std::string record = "FMI001" + std::string(65, '\0');
    record.replace(10, 4, "MONO");
    record[54] = 2;
    const std::string records = std::string("\x01\x04MONO", 6) + char(record.size()) + record;
    printertest::WriteFile(driverFolder_ / "FORMLIST", "@RKP SDC FORMLIST=" + std::to_string(records.size()) + "\r\n" + records);
    Output usb = Host({"forms", "ZV-P4500 USB", "printer-list"});
    std::error_code ec;
    fs::remove(driverFolder_ / "FORMLIST", ec);
    ASSERT_EQ(0, usb.code) << usb.out;
    EXPECT_EQ("MONO\tcolour 2\tresolution 0\tlength 71\t\n", usb.out);
}

}  // namespace

