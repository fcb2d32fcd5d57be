// The classification of the spooler stand-in's printers by their ports, and
// the probe of a library that is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "ui/forms/portclass.h"
#include "ui/forms/portnames.h"

namespace {

using namespace zv::spool;

// Installs printers on ports of several kinds and checks the class and address that
// ClassifyPrinterPort gives for them. The suite setup creates one driver, then a port and a
// printer per row, in that order because a printer names both. The tests then look the printers up
// by name, first without a library path and then with one that cannot be loaded.
class PortClass : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(zv::CreateDirectories(DriverFolder(u"FD"), 0770));
        { std::ofstream(DriverFolder(u"FD") / "FD.INI") << "[x]\n"; }
        // A single small INI file stands for the data, driver and configuration files, as the
        // tests need no working driver.
        DriverSpec d;
        d.name = u"FD";
        d.dataFile = d.driverFile = d.configFile = u"FD.INI";
        ASSERT_EQ(DWORD(ERROR_SUCCESS), InstallDriver(d));
        struct P {
            const char16_t* printer;
            PortSpec port;
        } printers[] = {
            {u"OnLpt", {u"LPT1:", PortKind::Monitor, u"", 0, u"Local Port"}},
            {u"OnLpt0", {u"LPT0:", PortKind::Monitor, u"", 0, u"Local Port"}},
            {u"OnUsb", {u"USB001", PortKind::Monitor, u"", 0, u"USB Monitor"}},
            {u"OnTcp", {u"IP_LOOP", PortKind::TcpIp, u"127.0.0.1", 9100, u""}},
            {u"OnBadIp",
             {u"IP_BAD", PortKind::Monitor, u"", 0, u"Standard TCP/IP Port",
              {{u"IPAddress", REG_SZ, {'1', '0', '.', '1', '.', '2', '.', '3', '0', '0', 0}}}}},
            {u"OnNull", {u"NULL", PortKind::Monitor, u"", 0, u"Local Port"}},
            {u"OnOdd", {u"ODD1", PortKind::Monitor, u"", 0, u"Local Port"}},
        };
        for (const auto& p : printers) {
            ASSERT_EQ(DWORD(ERROR_SUCCESS), AddPort(p.port)) << zv::ToUtf8(p.port.name);
            PrinterSpec spec;
            spec.name = p.printer;
            spec.driver = u"FD";
            spec.port = p.port.name;
            DeletePrinter(spec.name);  // a machine root kept from an earlier run
            ASSERT_EQ(DWORD(ERROR_SUCCESS), AddPrinter(spec)) << zv::ToUtf8(p.printer);
        }
    }
};

TEST_F(PortClass, PrintersByTheirPorts) {
    // OnBadIp shows why there are two results: its port counts as network, 3, while no address is
    // wanted, but as 0 when one is.
    struct Case {
        const char* printer;
        int withoutAddress, withAddress;
        const char* address;
    } cases[] = {
        {"OnLpt", 1, 1, ""},      {"OnLpt0", 0, 0, ""},         {"OnUsb", 1, 1, ""},
        {"OnTcp", 3, 3, "127.0.0.1"}, {"OnBadIp", 3, 0, ""}, {"OnNull", 1, 1, ""}, {"OnOdd", 0, 0, ""},
        {"NoSuchPrinter", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        // With a null library path NULL counts as local, 1. Compare the next test, where a library
        // is named but does not load and the result is 0.
        EXPECT_EQ(Forms::ClassifyPrinterPort(c.printer, nullptr, nullptr, 0, 4), c.withoutAddress);
        // Starts as "x" so that an expected empty address proves that the call cleared the buffer,
        // even for an unknown printer.
        char address[80] = "x";
        EXPECT_EQ(Forms::ClassifyPrinterPort(c.printer, nullptr, address, sizeof address, 4), c.withAddress);
        EXPECT_STREQ(address, c.address);
    }
    char port[16];
    // IP_LOOP needs 8 bytes with its terminator: 16 are enough, and the 4 passed below are not.
    ASSERT_TRUE(Forms::GetPrinterPortName("OnTcp", port, sizeof port));
    EXPECT_STREQ(port, "IP_LOOP");
    EXPECT_FALSE(Forms::GetPrinterPortName("OnTcp", port, 4));  // does not fit
}

TEST_F(PortClass, UnclassifiedPortsAreProbed) {
    // "NULL" and a name of no rule go to the library; one that does not load
    // leaves them unclassified, a local or network name never loads it.
    const char16_t* missing = u"C:\\no\\QKAPI.DLL";
    EXPECT_EQ(Forms::ClassifyPrinterPort("OnNull", missing, nullptr, 0, 4), 0);
    EXPECT_EQ(Forms::ClassifyPrinterPort("OnOdd", missing, nullptr, 0, 4), 0);
    EXPECT_EQ(Forms::ClassifyPrinterPort("OnLpt0", missing, nullptr, 0, 4), 0);
    // LPT1: and the TCP/IP port are settled by their names or registry rows, so the bad path
    // changes nothing for them.
    EXPECT_EQ(Forms::ClassifyPrinterPort("OnLpt", missing, nullptr, 0, 4), 1);
    EXPECT_EQ(Forms::ClassifyPrinterPort("OnTcp", missing, nullptr, 0, 4), 3);
}

}  // namespace
