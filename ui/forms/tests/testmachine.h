// The resident-form tests' machine: a driver and printers on ports of their
// own in the spooler stand-in, values of the settings store, and the
// printer's form table as net-snmp's agent serves it (a persistent pass
// script: one python process answering every request).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"

namespace formtest {

// A printer of the test and its port.
struct TestPrinter {
    const char16_t* name;
    zv::spool::PortSpec port;
};

// Installs a driver whose folder holds the INI text as FD.INI, and the
// printers on their ports (a printer kept from an earlier run is made
// anew).  An empty text, or why it failed.
inline std::string InstallPrinters(const char16_t* driver, const std::string& ini, const std::vector<TestPrinter>& printers) {
    using namespace zv::spool;
    if (!zv::CreateDirectories(DriverFolder(driver), 0770)) return "no driver folder";
    std::ofstream(DriverFolder(driver) / "FD.INI") << ini;
    DriverSpec d;
    d.name = driver;
    d.dataFile = d.driverFile = d.configFile = u"FD.INI";
    InstallDriver(d);
    for (const auto& p : printers) {
        AddPort(p.port);
        PrinterSpec spec;
        spec.name = p.name;
        spec.driver = driver;
        spec.port = p.port.name;
        DeletePrinter(spec.name);
        if (AddPrinter(spec) != ERROR_SUCCESS) return "AddPrinter " + zv::ToUtf8(p.name);
    }
    return "";
}

// Sets a value of a key of HKEY_LOCAL_MACHINE (made when missing).
inline bool SetMachineValue(const char* key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
}
inline bool SetMachineText(const char* key, const char* name, const std::string& text) {
    return SetMachineValue(key, name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}
inline bool SetMachineDword(const char* key, const char* name, DWORD value) {
    return SetMachineValue(key, name, REG_DWORD, &value, sizeof value);
}

// Rows of the form table: (index, name) of the name column; (index, form
// name inside, colour, resolution, length) of the record column; the image
// addresses by index.
inline constexpr char kFormTableScript[] = R"(import sys
base = ".1.3.6.1.4.1.32473.1.2.2.41.1.1"
def record(name, colour, dpi, length):
    r = bytearray(max(length, 6))
    r[0:6] = b"FMI001"
    if length > 35:
        n = name.encode()
        r[10:10 + len(n)] = n
        r[52] = dpi & 255
        r[53] = dpi >> 8
        r[54] = colour
    return bytes(r[:length])
names = [(1, "INVOICE"), (2, "LETTER"), (3, "ORDER"), (4, "MONO600"), (5, "TINY"), (6, "A" * 30)]
records = [(1, record("LETTER", 1, 600, 80)), (2, record("INVOICE", 2, 1200, 256)), (3, record("GHOST", 2, 300, 71)),
           (4, record("MONO600", 2, 600, 71)), (5, b"FMI001")]
images = [(i, "https://127.0.0.1/forms/%d.jpg" % i) for i in range(1, 7)]
rows = [("3.%d" % i, "string", v) for i, v in names]
rows += [("13.1.%d" % i, "octet", " ".join("%02X" % b for b in v)) for i, v in records]
rows += [("18.1.%d" % i, "string", v) for i, v in images]
def key(oid):
    return [int(a) for a in oid.strip(".").split(".")]
table = sorted(((key(base + "." + o), base + "." + o, t, v) for o, t, v in rows))
def answer(mode, oid):
    asked = key(oid)
    for k, name, t, v in table:
        if (mode == "get" and k == asked) or (mode == "getnext" and k > asked):
            return "%s\n%s\n%s\n" % (name, t, v)
    return "NONE\n"
while True:
    line = sys.stdin.readline()
    if not line:
        break
    line = line.strip()
    if line == "PING":
        out = "PONG\n"
    elif line in ("get", "getnext"):
        out = answer(line, sys.stdin.readline().strip())
    elif line == "set":
        sys.stdin.readline(); sys.stdin.readline()
        out = "not-writable\n"
    else:
        continue
    sys.stdout.write(out)
    sys.stdout.flush()
)";

}  // namespace formtest
