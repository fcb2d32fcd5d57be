// Port-name rules by platform kind, the address parsers, the monitors'
// registry rows and the Basic authorization value.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "ui/forms/portnames.h"

namespace {

// Checks the port-name rules, the IPv4 parser and the Basic authorization value directly, without
// a spooler or a library. SetValue writes one registry row of a port monitor, and the suite setup
// uses it to create the ports that ClassifyPortName can recognise only through the registry. A
// null value name creates the port's key alone, and an empty one sets the key's default value.
void SetValue(const std::string& monitor, const std::string& port, const char* name, const char* value) {
    const std::string path = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + monitor + "\\Ports\\" + port;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name) {
        // The size includes the terminating zero, as REG_SZ data should.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

class PortNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetValue("Standard TCP/IP Port", "IP_10.1.2.3", "IPAddress", "10.1.2.3");
        // 300 is above 255: the row is found, so the port counts as network, but it yields no
        // address.
        SetValue("Standard TCP/IP Port", "IP_BAD", "IPAddress", "10.1.2.300");
        SetValue("Standard TCP/IP Port", "IP_HOST", "HostName", "127.0.0.1");
        SetValue("Standard TCP/IP Port", "IP_DEFAULT", "", "127.0.0.2");
        SetValue("ZavroNet Print Port", "ZN1", "PrinterAddress", "127.0.0.3");
        SetValue("LPR Port", "LPR_A", "Server Name", "127.0.0.4");
        SetValue("Digital Network Port", "DN_A", "TCP/IP Address", "printer.example");
        SetValue("Digital Network Port", "DN_B", nullptr, nullptr);  // a key without values
    }
};

TEST_F(PortNames, RulesOfEachPlatformKind) {
    // kind1, kind2 and kind4 are the results for platform kinds 1, 2 and 4, and the same port can
    // differ between them: USB001 is local for kind 4 alone, and LPR_A is network for kind 2
    // alone. The -1 of NULL marks a name that the rules leave to the caller, which probes the
    // library.
    struct Case {
        const char* port;
        int kind1, kind2, kind4;  // without an address buffer
        const char* address;      // kind 4 with a buffer
        int kind4WithAddress;
    } cases[] = {
        {"LPT1:", 1, 1, 1, "", 1},
        {"LPT0:", 0, 0, 0, "", 0},
        {"LPT10:", 0, 0, 0, "", 0},
        {"lpt1:", 0, 0, 0, "", 0},
        {"COM9:", 1, 1, 1, "", 1},
        {"ZVS_LPT1:", 1, 1, 1, "", 1},
        {"ZVUSB3:", 1, 0, 0, "", 0},
        {"USB001", 0, 0, 1, "", 1},
        {"USB000", 0, 0, 0, "", 0},
        {"USB0010", 0, 0, 0, "", 0},
        {"NULL", 0, 0, -1, "", -1},
        {"FILE:", 0, 0, 0, "", 0},
        {"\\\\ZAVRO_LPR1\\127.0.0.1(lp)", 3, 3, 3, "127.0.0.1", 3},
        {"\\\\zavro_lpr\\127.0.0.1(lp)", 3, 3, 3, "127.0.0.1", 3},
        {"\\\\ZAVRO_LPR1\\127.0.0.1", 1, 1, 1, "", 1},  // no parenthesis: a share
        {"\\\\ZAVRO_LPR1\\host.name(lp)", 3, 3, 3, "", 0},  // not an address: an empty one
        {"http://127.0.0.1:631/ipp", 3, 3, 3, "127.0.0.1", 3},
        {"HTTP://127.0.0.1:631/ipp", 3, 3, 3, "127.0.0.1", 3},
        {"http://127.0.0.1:80/ipp", 0, 0, 0, "", 0},
        {"http://127.0.0.1:6310/ipp", 0, 0, 0, "", 0},
        {"http://127.0.0.1/ipp", 3, 3, 3, "", 0},  // no port: no address
        {"http://127.0.0.1:631", 0, 0, 0, "", 0},  // no path
        {"\\\\server\\share", 1, 1, 1, "", 1},
        {"\\\\\\x", 1, 1, 1, "", 1},  // the server part may be empty
        {"\\\\server\\", 0, 0, 0, "", 0},
        {"IP_10.1.2.3", 0, 0, 3, "10.1.2.3", 3},
        {"IP_BAD", 0, 0, 3, "", 0},  // 10.1.2.300: read, but no address
        {"IP_HOST", 0, 0, 3, "127.0.0.1", 3},
        {"IP_DEFAULT", 0, 0, 3, "127.0.0.2", 3},
        {"ZN1", 0, 3, 3, "127.0.0.3", 3},
        {"LPR_A", 0, 3, 0, "", 0},  // table A only
        {"DN_A", 0, 3, 0, "", 0},
        {"DN_B", 0, 0, 0, "", 0},
        {"", 0, 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(Forms::ClassifyPortName(c.port, 1, nullptr, 0), c.kind1);
        EXPECT_EQ(Forms::ClassifyPortName(c.port, 2, nullptr, 0), c.kind2);
        EXPECT_EQ(Forms::ClassifyPortName(c.port, 4, nullptr, 0), c.kind4);
        // Platform kind 3 follows the same rules as kind 4, so it shares that column.
        EXPECT_EQ(Forms::ClassifyPortName(c.port, 3, nullptr, 0), c.kind4);
        // Filled beforehand so that a call which leaves the buffer alone shows up as "garbage"
        // where an empty address is expected.
        char address[80] = "garbage";
        const int kind = Forms::ClassifyPortName(c.port, 4, address, sizeof address);
        EXPECT_EQ(std::string(address), c.address);
        // An empty address counts as none when one is wanted.
        EXPECT_EQ(kind == 3 && !address[0] ? 0 : kind, c.kind4WithAddress);
    }
    char small[4] = "xyz";
    EXPECT_EQ(Forms::ClassifyPortName("http://127.0.0.1:631/ipp", 4, small, sizeof small), 0);
    EXPECT_EQ(small[0], 0);
    char table2[80];
    // The same port gives 0 for kind 4 in the table above; for kind 2 the address comes from its
    // Server Name value.
    EXPECT_EQ(Forms::ClassifyPortName("LPR_A", 2, table2, sizeof table2), 3);
    EXPECT_EQ(std::string(table2), "127.0.0.4");
}

TEST(PortAddresses, DottedIPv4) {
    // A part may have leading zeros as long as it keeps to three digits, so 001 passes while the
    // 0004 below is refused although its value is 4.
    for (const char* good : {"0.0.0.0", "127.0.0.1", "255.255.255.255", "1.22.133.4", "001.2.3.4"})
        EXPECT_TRUE(Forms::IsDottedIPv4(good, std::strlen(good))) << good;
    // Covers a wrong number of parts, values above 255, an empty part, and stray characters,
    // including a space at either end.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.4.5", "256.1.1.1", "1.2.3.300", "1..2.3", "1.2.3.0004",
                            "a.b.c.d", "1.2.3.4 ", " 1.2.3.4", "1.2.3.-4", "::1"})
        EXPECT_FALSE(Forms::IsDottedIPv4(bad, std::strlen(bad))) << bad;
}

// The value encodes a colon and the password, with no user name before the colon. For "a" the
// bytes 3A 61 give the 6-bit groups 14, 38 and 4, which are O, m and E, plus one = as padding.
TEST(BasicAuthorization, MatchesPythonBase64) {
    // base64.b64encode(b":" + password) of Python's standard library.
    struct Case {
        const char* password;
        const char* value;
    } cases[] = {{"", "Og=="},
                 {"a", "OmE="},
                 {"ab", "OmFi"},
                 {"abc", "OmFiYw=="},
                 {"p@ss:word-1234567890", "OnBAc3M6d29yZC0xMjM0NTY3ODkw"},
                 {"\xff\xfe", "Ov/+"}};
    // The last case has bytes above 0x7F: 3A FF FE gives the groups 14, 47, 63 and 62, or Ov/+.
    // Bytes taken as signed numbers would go wrong here, and the slash and plus show the standard
    // alphabet.
    for (const auto& c : cases) EXPECT_EQ(Forms::MakeBasicAuthorization(c.password), c.value) << c.password;
    // A null password counts as an empty one, leaving the colon alone: 3A gives Og==.
    EXPECT_EQ(Forms::MakeBasicAuthorization(nullptr), "Og==");
}

}  // namespace
