// zvhost bidi and zvhost snmp: the printer communication of the UI run from
// the command line over the bidirectional library the printer's driver INI
// names under QKAPIModule (loaded from the driver's folder only).
//
// bidi: DDI::CBidi prepares the library (its message boxes printed and
// answered OK), opens a channel after the model check and reads; a failed
// OpenChannel prints its error code.  snmp: GetNext requests of the UI's
// SNMP client over the library's SNMP channel, each binding printed; the exit
// code is the request's result (-1 and -3 as 255 and 253).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/printer_comm.h"
#include "ui/ddi/qkapidll.h"
#include "ui/printer/bidi.h"
#include "ui/printer/snmpclient.h"
#include "ui/printer/statusreply.h"

namespace zvhost {

namespace {
// LONGLONG need not be the type that %lld and %llX read from the argument list, so each value is
// cast before it is printed.
long long LL(LONGLONG v) { return static_cast<long long>(v); }
}  // namespace

// The padded widths follow the field sizes: 24 bits fill six hex digits and 48 bits fill twelve,
// so leading zeros stay visible and two dumps can be compared column by column.
void PrintStatusFields(const DDI::CRequestStatus_Ver177& r) {
    std::printf("PrinterTypeCode: 0x%llX\nConfigurationCode: %lld\nStatusKind: 0x%llX\nStatusBits24: 0x%06llX\n"
                "StatusBits48: 0x%012llX\n",
                LL(r.PrinterTypeCode()), LL(r.ConfigurationCode()), LL(r.StatusKind()), LL(r.StatusBits24()), LL(r.StatusBits48()));
    // Paper sources and levels are numbered from 1 in the accessors, so both loops start there;
    // index 0 is not asked for.
    for (int s = 1; s <= 6; ++s)
        std::printf("Source %d: state %lld (%s), size %lld, media %lld, feed %s\n", s, LL(r.TrayState(s)),
                    r.TrayInstalled(s) ? "installed" : "not installed", LL(r.TraySizeCode(s)), LL(r.TrayMediaCode(s)),
                    r.TrayFeedKnown(s) ? (r.TrayFeedValue(s) ? "1" : "0") : "not reported");
    // The tray loop ended its last line, so this one line is built up over several calls; the
    // newline comes at the start of the options text.
    std::printf("Levels:");
    for (int l = 1; l <= 8; ++l) std::printf(" %lld", LL(r.ConsumableLevel(l)));
    std::printf("\nOptions: 541 %s, 538 %s, 534 %s, 539 %s, 514 %s, item 377 of 906 %s, state of 542/595 %lld\n",
                r.Option541() ? "on" : "off", r.Option538() ? "on" : "off", r.Option534() ? "on" : "off",
                r.Option539() ? "on" : "off", r.Option514() ? "on" : "off", r.Item377Present() ? "present" : "absent",
                LL(r.State542()));
}

// The accessors carry their number in the name and cannot be called in a loop, so the values are
// gathered first. Index i holds field i + 1, and the order of the initialisers must stay that of
// the numbers.
void PrintTotalStatusFields(const DDI::CTotalStatus& t) {
    const LONGLONG f[10] = {t.TotalStatusField1(), t.TotalStatusField2(), t.TotalStatusField3(),
                            t.TotalStatusField4(), t.TotalStatusField5(), t.TotalStatusField6(),
                            t.TotalStatusField7(), t.TotalStatusField8(), t.TotalStatusField9(),
                            t.TotalStatusField10()};
    for (int i = 0; i < 10; ++i) std::printf("TotalStatusField%d: %lld\n", i + 1, LL(f[i]));
}

namespace {

// What the commands need to know of a printer's driver, copied out of the spooler's answer and the
// INI so that it outlives both.
struct DriverPaths {
    std::u16string ini, folder, library, model, driver;
};

// Goes from the printer to its driver record, from there to the INI (the driver's data file), and
// from the INI to the library and model names. Each link that the next depends on ends the command
// with exit code 3 when it is missing; an empty model or driver name is passed on as it is.
DriverPaths PathsOf(const std::string& printer) {
    Printer pr(ToU16(printer));
    DriverPaths d;
    DWORD err = 0;
    auto info = QueryDriverInfo2(pr.get(), err);
    if (err || info.empty()) Fail(3, "the printer's driver: " + Win32Text(err));
    // The record's strings point into the info buffer, so they are copied into d while info is
    // still alive. Null pointers become empty strings, since a u16string cannot be built from
    // null.
    const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    d.driver = di->pName != nullptr ? di->pName : u"";
    d.ini = di->pDataFile != nullptr ? di->pDataFile : u"";
    if (d.ini.empty()) Fail(3, "the printer's driver names no INI");
    // The folder is what stands before the last backslash: C:\drv\model.ini gives C:\drv, without
    // a closing backslash.
    d.folder = d.ini.substr(0, d.ini.find_last_of(u'\\'));
    const std::u16string module = Ini(d.ini, kSection, u"QKAPIModule");
    d.library = ::Printer::QkapiPath(d.folder, u"", module);
    if (d.library.empty())
        Fail(3, "the driver INI " + ToUtf8(d.ini) + " names no bidirectional library (QKAPIModule) without a folder");
    d.model = Ini(d.ini, kSection, u"ModelName");
    return d;
}

// The tool's dialog manager: no UI core, so no model flags; texts by id.
class ToolManager : public DDI::IBidiManager {
public:
    // The library is borrowed, not owned: the CQkapiDll must outlive this manager. The three names
    // are copies.
    ToolManager(std::u16string printer, std::u16string model, UIProc::CQkapiDll* library, std::u16string driver = {})
        : printer_(std::move(printer)), model_(std::move(model)), driver_(std::move(driver)), library_(library) {}
    std::u16string PrinterName() override { return printer_; }
    std::u16string ModelName() override { return model_; }
    std::u16string DriverName() override { return driver_; }
    UIProc::CQkapiDll* Library() override { return library_; }
    DWORD PrinterInfoFlags() override { return 0; }
    DWORD UIInfoFlags() override { return uiFlags; }
    // Public because Bidi sets it after Initialize and just before GetTotalStatus; the client
    // reads it through UIInfoFlags.
    DWORD uiFlags = 0;  // 0x40: the total status in blocks
    // Succeeds for every id, so the client never takes the path of a missing text; id 12 gives
    // "text 12", which still tells the reader which message was meant.
    bool Text(int id, std::u16string& out) override {
        out = ToU16("text " + std::to_string(id));
        return true;
    }
    // Returns at once, so a command run from a script does not wait for someone to press a button.
    // The box is printed with its style in hex because the style tells which buttons were offered.
    int MessageBox(HWND, const std::u16string& body, const std::u16string& caption, UINT style) override {
        std::printf("message box: %s / %s (style 0x%X): OK\n", ToUtf8(caption).c_str(), ToUtf8(body).c_str(), style);
        return IDOK;
    }

private:
    std::u16string printer_, model_, driver_;
    UIProc::CQkapiDll* library_;
};

// Turns bytes into one printable ASCII line. The backslash is escaped too, so an escape in the
// output cannot be confused with the same characters in the data: the bytes 41 5C 0A come out as
// A\x5C\x0A.
std::string EscapedBytes(const BYTE* b, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (b[i] < 0x20 || b[i] >= 0x7F || b[i] == '\\') {
            // An escape is four characters and the terminator, five bytes in all.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b[i]);
            s += hex;
        } else {
            s += char(b[i]);
        }
    }
    return s;
}

// Base 0 lets the prefix choose the base: 16, 0x10 and 020 are the same number.
long Number(const std::string& flag, const std::string& text) {
    try {
        size_t used = 0;
        const long v = std::stol(text, &used, 0);
        // stol stops at the first character it cannot use, so "4x" would pass as 4; comparing the
        // consumed length with the whole text refuses it. No digits or a value out of range throw,
        // and they reach the same message through the empty catch.
        if (used == text.size()) return v;
    } catch (...) {
    }
    Fail(1, flag + " takes a number, not '" + text + "'");
}

const char kBidiUsage[] =
    "usage: zvhost bidi PRINTER --device-id | --channels [--kind 2|3] [--mask N] | --status | --total-status [--blocks]";

// Checks the whole command line before the printer is opened, so a usage error exits with 1 and
// has no effect on the printer. --total-status then leaves early through GetTotalStatus; the other
// modes open a channel first, and the device ID and channel list are asked of the library after
// that channel has been closed.
int Bidi(const std::vector<std::string>& a) {
    if (a.size() < 2) Fail(1, kBidiUsage);
    std::string mode;
    bool blocks = false;
    int kind = 3;
    DWORD mask = 4;
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "--blocks") {
            blocks = true;
        } else if (a[i] == "--device-id" || a[i] == "--channels" || a[i] == "--status" || a[i] == "--total-status") {
            // Only one mode is taken; the same mode given twice is refused as well.
            if (!mode.empty()) Fail(1, kBidiUsage);
            mode = a[i];
        } else if ((a[i] == "--kind" || a[i] == "--mask") && i + 1 < a.size()) {
            const long v = Number(a[i], a[i + 1]);
            if (a[i] == "--kind") kind = int(v);
            else mask = DWORD(v);
            ++i;
        } else {
            Fail(1, kBidiUsage);
        }
    }
    // --blocks only changes how the total status is asked for, so with another mode it would be
    // ignored silently; it is refused instead.
    if (mode.empty() || (blocks && mode != "--total-status")) Fail(1, kBidiUsage);
    const DriverPaths d = PathsOf(a[0]);
    // Declared before the manager and the client, so it is destroyed after them; the manager keeps
    // a pointer to it.
    UIProc::CQkapiDll dll;
    if (!dll.Load(d.library.c_str(), 0)) Fail(3, "cannot load " + ToUtf8(d.library) + ": " + zv::ModuleErrorText());
    ToolManager manager(ToU16(a[0]), d.model, &dll, d.driver);
    DDI::CBidi bidi;
    if (!bidi.Initialize(&manager, nullptr, 1)) Fail(3, "the bidirectional library did not initialise");
    if (mode == "--total-status") {
        manager.uiFlags = blocks ? 0x40 : 0;
        auto t = bidi.GetTotalStatus(&manager, nullptr);
        if (!t) Fail(3, "GetTotalStatus: no total status (channel, exchange or reply refused)");
        PrintTotalStatusFields(*t);
        return 0;
    }
    // The library calls below take a narrow name, so the name is converted through UTF-16 and not
    // passed on as it was typed.
    const std::string printer = zv::U16ToMb(ToU16(a[0]));
    HANDLE handle = nullptr;
    DWORD type = 0;
    BYTE error = 0;
    // The only use of --kind and --mask: with the other modes that open a channel they still
    // decide whether the command gets past this point.
    if (!bidi.OpenChannel(&manager, printer.c_str(), &handle, mask, &type, &error, kind))
        Fail(3, "OpenChannel: error " + std::to_string(error));
    std::printf("Channel: 0x%08X\n", type);
    if (mode == "--status") {
        std::vector<BYTE> status;
        const DWORD n = bidi.ReadStatus(status, &handle);
        if (n == 0) Fail(3, "ReadStatus: no status block");
        std::printf("Status: %u bytes\n%s\n", n, EscapedBytes(status.data(), status.size()).c_str());
        // A block that does not parse is no failure: its bytes are already shown and the exit code
        // stays 0.
        if (auto r = DDI::CreateRequestStatus(status.data(), status.size())) PrintStatusFields(*r);
        else std::printf("Not a status block of version 177\n");
        return 0;
    }
    bidi.CloseChannel(handle);
    // What the client read to decide, shown from the library again.
    const char* what = mode == "--device-id" ? "QKGetDeviceID" : "QKGetAvailableChannel";
    // Both functions are called through one pointer type, so the two-step query below serves
    // either mode.
    auto query = reinterpret_cast<PFN_QKGetDeviceID>(GetProcAddress(dll.Module(), what));
    DWORD size = 0;
    std::vector<BYTE> answer;
    // The first call passes no buffer and a size of 0, to learn how large the answer is. A
    // function the library does not export is treated like one that answered with an error code.
    LONG r = query ? query(1, printer.c_str(), nullptr, &size) : ::Printer::kQkMissing;
    // Two codes mean that a buffer is needed. The size comes from the library, so it is held to
    // kMaxLibraryAnswer before memory is allocated for it.
    if ((r == ::Printer::kQkMoreData || r == ::Printer::kQkMoreDataAlt) && size <= ::Printer::kMaxLibraryAnswer) {
        answer.assign(size, 0);
        r = query(1, printer.c_str(), answer.data(), &size);
    }
    if (r < 0) Fail(3, std::string(what) + " gave " + std::to_string(r));
    if (mode == "--device-id") {
        // The second call may write size again, so the length shown is limited to the bytes that
        // were really allocated.
        std::printf("Device ID: %s\n", EscapedBytes(answer.data(), std::min<size_t>(size, answer.size())).c_str());
    } else {
        // For the channel list the result is the number of records, eight bytes each. The loop
        // also stops where a whole record no longer fits: with r = 3 and an answer of 20 bytes,
        // records 0 and 1 end at 8 and 16, while record 2 would end at 24 and is left out.
        for (LONG i = 0; i < r && size_t(i + 1) * 8 <= answer.size(); ++i) {
            const BYTE* rec = answer.data() + i * 8;
            // The numbers are little-endian and put together byte by byte, which needs no
            // alignment: 01 00 00 80 is 0x80000001. The top byte is made unsigned before the
            // shift, because a set high bit would not fit a signed int.
            std::printf("Record %ld: type 0x%08X bits 0x%04X\n", long(i),
                        unsigned(rec[0] | rec[1] << 8 | rec[2] << 16 | unsigned(rec[3]) << 24),
                        unsigned(rec[4] | rec[5] << 8));
        }
    }
    return 0;
}

// A tag without a name is printed as its number, so the output still tells it from the known ones;
// 0x and eight digits fit the 16 bytes.
std::string TypeName(uint32_t t) {
    switch (t) {
        case zv::snmp::kTagInteger: return "INTEGER";
        case zv::snmp::kTagOctetString: return "STRING";
        case zv::snmp::kTagNull: return "NULL";
        case zv::snmp::kTagOid: return "OID";
        case zv::snmp::kTagIpAddress: return "IpAddress";
        case zv::snmp::kTagCounter: return "Counter";
        case zv::snmp::kTagGauge: return "Gauge";
        case zv::snmp::kTagTimeTicks: return "TimeTicks";
        default: {
            char b[16];
            std::snprintf(b, sizeof b, "0x%08X", t);
            return b;
        }
    }
}

// The two readable forms are used only when the value has exactly four bytes. Every other type or
// length falls through to the escaped bytes, so an odd reply is shown whole and no byte beyond it
// is read.
std::string ValueText(uint32_t type, const std::string& v) {
    const BYTE* b = reinterpret_cast<const BYTE*>(v.data());
    if (type == zv::snmp::kTagIpAddress && v.size() == 4)
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
    if (type == zv::snmp::kTagInteger && v.size() == 4) {
        int32_t i = 0;
        // Copied instead of read through a cast pointer: character data need not be aligned for an
        // int32_t. The bytes are taken in the machine's own order.
        std::memcpy(&i, v.data(), 4);
        return std::to_string(i);
    }
    return EscapedBytes(b, v.size());
}

int Snmp(const std::vector<std::string>& a) {
    const char usage[] = "usage: zvhost snmp PRINTER (walk | getnext) OID";
    if (a.size() != 3 || (a[1] != "walk" && a[1] != "getnext")) Fail(1, usage);
    zv::snmp::Oid oid;
    // Parsed before the printer is looked up, so a mistyped identifier gives exit code 1 even when
    // the printer does not exist.
    if (!zv::snmp::ParseOid(a[2], oid)) Fail(1, "'" + a[2] + "' is not an object identifier (dotted arcs)");
    const DriverPaths d = PathsOf(a[0]);
    ::Printer::QkapiBinding binding;
    if (!::Printer::LoadQkapi(binding, d.library))
        Fail(3, "cannot load " + ToUtf8(d.library) + ": " + zv::ModuleErrorText());
    if (::Printer::BindQkapi(binding) != 1) Fail(3, "the bidirectional library did not bind or initialise");
    ::Printer::SnmpClient client;
    // The community is looked up by the driver's name, not the printer's, so printers with one
    // driver share it.
    client.community = ::Printer::ReadCommunityFor(zv::U16ToMb(d.driver));
    const std::string printer = zv::U16ToMb(ToU16(a[0]));
    std::vector<::Printer::SnmpClient::Row> rows;
    int result = 0;
    // The callers' buffers: 260 bytes of value, a name of 20 words.
    if (a[1] == "walk") {
        result = client.Walk(printer.c_str(), binding, oid, 260, 20, rows);
    } else {
        // One byte more than the 260 the request is told of, so a byte written just after a full
        // value still lands in the buffer.
        std::vector<uint8_t> value(261);
        uint32_t name[20] = {};
        uint32_t type = 0;
        size_t length = 0;
        // The entry holds pointers to the locals above; GetNext fills them, and they are read only
        // when it returns 0.
        zv::snmp::RequestEntry e{oid, &type, value.data(), 260, &length, name, 20};
        result = client.GetNext(printer.c_str(), binding, e);
        if (result == 0) {
            ::Printer::SnmpClient::Row row;
            // The first word is the count and the arcs follow: {3, 1, 3, 6} is 1.3.6. The buffer
            // of 20 words therefore has room for 19 arcs.
            row.name.assign(name + 1, name + 1 + name[0]);
            row.type = type;
            // The length of an INTEGER counts four-byte words, that of other types bytes: length 1
            // becomes four bytes, the size ValueText shows as a decimal number.
            row.value.assign(reinterpret_cast<const char*>(value.data()), type == zv::snmp::kTagInteger ? 4 * length : length);
            rows.push_back(row);
        }
    }
    ::Printer::UnbindQkapi(binding);
    // The rows own their data, so they can be printed after the library is unbound. Rows collected
    // before a walk failed are printed too; the failure goes to stderr, apart from the bindings.
    for (auto& r : rows)
        std::printf("%s %s %s\n", zv::snmp::FormatOid(r.name).c_str(), TypeName(r.type).c_str(),
                    ValueText(r.type, r.value).c_str());
    if (result != 0) std::fprintf(stderr, "zvhost: snmp %s: result %d\n", a[1].c_str(), result);
    return result & 0xFF;
}

// Bidi has no caller here: this object hands it over together with its name and help text when the
// program's static objects are built. The defaults in the text repeat those set in Bidi and must
// change with them.
CommandRegistrar bidiCmd{{"bidi",
                          "  bidi PRINTER --device-id | --channels [--kind 2|3] [--mask N] | --status |\n"
                          "       --total-status [--blocks]\n"
                          "                      open a channel to the printer as the UI does (library\n"
                          "                      prepared, model checked, channel chosen from list kind 2\n"
                          "                      or 3 by capability mask N, default 3 and 4) and show the\n"
                          "                      device ID, the channel records or the status block with\n"
                          "                      its fields by name; --total-status asks for the total\n"
                          "                      status (job-language or SNMP channel; --blocks: nine\n"
                          "                      SNMP blocks) and prints its ten fields\n",
                          41, true, Bidi}};
CommandRegistrar snmpCmd{{"snmp",
                          "  snmp PRINTER (walk | getnext) OID\n"
                          "                      SNMPv1 GetNext requests of the UI over the library's SNMP\n"
                          "                      channel: each binding as name, type and value; the exit\n"
                          "                      code is the request's result (255 for -1, 253 for -3)\n",
                          42, true, Snmp}};

}  // namespace
}  // namespace zvhost
