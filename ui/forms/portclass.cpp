/*
 * Decides whether a printer is reached locally or over the network and, for a network printer,
 * finds its address. ClassifyPrinterPort first judges the port name from the spooler; only when
 * that leaves the matter open does it load the channel library and probe, SNMP first and job
 * language second. GetSnmpPrinterAddress needs the binding of that library, so it runs before the
 * binding is released.
 */
#include "ui/forms/portclass.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spool/spool.h"
#include "ui/forms/portnames.h"
#include "ui/printer/snmpclient.h"

namespace Forms {

namespace {

// Level 2 of the spooler's record of a printer; empty when it cannot be read.
std::vector<BYTE> PrinterInfo2(const char* printer) {
    HANDLE h = nullptr;
    if (!printer || !OpenPrinterA(const_cast<char*>(printer), &h, nullptr) || !h) return {};
    DWORD needed = 0;
    // This call only fetches the size needed, so its result is ignored; a size below the fixed
    // structure is treated as failure.
    GetPrinterA(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed >= sizeof(PRINTER_INFO_2A) ? needed : 0);
    const bool ok = !buffer.empty() && GetPrinterA(h, 2, buffer.data(), needed, &needed);
    ClosePrinter(h);
    if (!ok) buffer.clear();
    return buffer;
}

}  // namespace

std::string GetPrinterDriverName(const char* printer) {
    const std::vector<BYTE> buffer = PrinterInfo2(printer);
    if (buffer.empty()) return {};
    // The structure's text pointers refer into buffer, so the name must be copied out before
    // buffer goes.
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    return info->pDriverName ? info->pDriverName : "";
}

bool GetPrinterPortName(const char* printer, char* port, size_t capacity) {
    if (!printer || !port || !capacity) return false;
    port[0] = 0;
    const std::vector<BYTE> buffer = PrinterInfo2(printer);
    if (buffer.empty()) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    // A name that does not fit with its terminator fails instead of being cut, as a cut name would
    // denote another port.
    if (!info->pPortName || std::strlen(info->pPortName) >= capacity) return false;
    std::strcpy(port, info->pPortName);
    return true;
}

int GetSnmpPrinterAddress(const char* printer, Printer::QkapiBinding& binding, char* address, size_t capacity) {
    if (!address || capacity < 16) return 0;
    address[0] = 0;
    const zv::snmp::Oid requested = {1, 3, 6, 1, 4, 1, 32473, 1, 1, 3, 1, 1, 22};
    uint8_t value[8] = {};
    uint32_t type = 0;
    size_t length = 0;
    uint32_t name[20] = {};
    zv::snmp::RequestEntry entry;
    entry.name = requested;
    entry.type = &type;
    entry.value = value;
    entry.valueCapacity = sizeof value;
    entry.valueLength = &length;
    entry.returnedName = name;
    entry.returnedNameWords = 20;
    Printer::SnmpClient client;
    if (client.GetNext(printer, binding, entry) != 0 || length != 4) return 0;
    // The first word holds the number of words that follow; it is limited to 19, what the array
    // has left. GetNext may answer with a different object, hence the comparison before the value
    // is used.
    const zv::snmp::Oid returned(name + 1, name + 1 + (name[0] < 20 ? name[0] : 19));
    if (zv::snmp::CompareOids(returned, requested) != 1) return 0;
    std::snprintf(address, capacity, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(value[0]),
                  static_cast<unsigned long>(value[1]), static_cast<unsigned long>(value[2]),
                  static_cast<unsigned long>(value[3]));
    return 1;
}

int ClassifyPrinterPort(const char* printer, const char16_t* libraryPath, char* address, size_t capacity,
                        int platformKind) {
    if (address && capacity) address[0] = 0;
    char port[260];
    if (!GetPrinterPortName(printer, port, sizeof port)) return kPortNone;
    int kind = std::strcmp(port, "FILE:") == 0 ? kPortLocal
                                                : ClassifyPortName(port, platformKind, address, capacity);
    // Unlike a port that is local by name, which returns at once, this one goes on to the probe;
    // local is the answer only if no library path is given.
    if (kind == -1) kind = kPortLocal;  // "NULL": neither local nor network by name
    else if (kind == kPortLocal) return kPortLocal;
    if (kind == kPortNetwork) {
        // A network name without an address is left open so that the probe can ask the printer. A
        // caller passing no address buffer gets the network answer directly.
        if (address && !address[0]) kind = kPortNone;
        else return kPortNetwork;
    }
    if (!libraryPath || !libraryPath[0]) return kind;

    Printer::QkapiBinding binding;
    if (!Printer::LoadQkapi(binding, libraryPath)) return kPortNone;
    if (Printer::BindQkapi(binding) != 1) return kPortNone;
    int result = kPortNone;
    if (GetPrinterPortName(printer, port, sizeof port)) {
        // The channel is opened only to see whether the printer answers this way, and closed again
        // at once. When an address is wanted but cannot be read, the result is kPortNone and job
        // language is not tried.
        LONG h = Printer::OpenPrinterChannel(binding, printer, Printer::kFormChannelSnmp);
        if (h > 0) {
            binding.closeChannel(Printer::ChannelHandle(h));
            result = kPortNetwork;
            if (address && !GetSnmpPrinterAddress(printer, binding, address, capacity)) result = kPortNone;
        } else {
            h = Printer::OpenPrinterChannel(binding, printer, Printer::kFormChannelJobLanguage);
            if (h > 0) {
                binding.closeChannel(Printer::ChannelHandle(h));
                result = kPortLocal;
            }
        }
    }
    Printer::UnbindQkapi(binding);
    return result;
}

}  // namespace Forms
