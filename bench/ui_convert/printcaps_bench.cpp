// PrintCapabilities for an installed printer: the time of one
// GetPrintCapabilities query of the driver's PrintTicket provider, bound to
// the sample printer as `zvhost install` installs it into a fresh root, with
// no ticket and with the printer's own ticket (made once from its stored
// DEVMODE; a query with a ticket converts it to a DEVMODE first). The
// document of every timed query is serialised and must be the same text as
// the first query's, or the run fails. Prints the median and range of the
// rounds' times per query in milliseconds (the thread's processor time with
// ZV_BENCH_CPU_TIME set) beside the aim of 5 ms. Given a folder, it also
// writes the two documents there (no-ticket.xml, its-ticket.xml, UTF-8), so
// that the documents of two builds can be compared byte for byte.
//   zvbench_printcaps [rounds] [ZVHOST] [FOLDER]
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/xml/xml.h"
#include "ui/printticket/ptprovider.h"

namespace {

constexpr double kAimMs = 5.0;

bool Save(const std::string& path, const std::u16string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const std::string bytes = zv::ToUtf8(text);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

constexpr char16_t kEmptyTicket[] =
    u"<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    u"version=\"1\"/>";

// The printer's ticket: its stored DEVMODE converted by the provider; empty
// when that fails.
std::u16string PrinterTicket(HANDLE printer, IPrintTicketProvider* provider) {
    DWORD need = 0;
    GetPrinterW(printer, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need);
    if (need == 0 || !GetPrinterW(printer, 2, info.data(), need, &need)) return {};
    const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    if (dm == nullptr) return {};
    zv::xml::Document ticket = zv::xml::Document::Create();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ticket.loadXML(kEmptyTicket, &ok);
    if (ok != VARIANT_TRUE ||
        provider->ConvertDevModeToPrintTicket(ULONG(dm->dmSize) + dm->dmDriverExtra, dm, &ticket) != S_OK)
        return {};
    return ticket.xml();
}

// One query's document as text (with the ticket's text, or none when it is
// empty); empty when the query fails.
std::u16string Query(IPrintTicketProvider* provider, const std::u16string& ticketText) {
    zv::xml::Document ticket;
    if (!ticketText.empty()) {
        ticket = zv::xml::Document::Create();
        VARIANT_BOOL ok = VARIANT_FALSE;
        ticket.loadXML(ticketText.c_str(), &ok);
        if (ok != VARIANT_TRUE) return {};
    }
    zv::xml::Document caps;
    if (provider->GetPrintCapabilities(ticketText.empty() ? nullptr : &ticket, &caps) != S_OK || !caps) return {};
    return caps.xml();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string zvhost = argc > 2 && *argv[2] ? argv[2] : ZV_BENCH_ZVHOST;
    const std::string saveTo = argc > 3 ? argv[3] : "";
    char dirTemplate[] = "/tmp/zvbench_printcaps_XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string root = dirTemplate;
    if (Run("ZV_SOURCE_DIR='" ZV_BENCH_SOURCE "' '" + zvhost + "' --root '" + root + "' install --samples '" +
            ZV_BENCH_SOURCE "/samples'") != 0) {
        std::fprintf(stderr, "zvhost install failed\n");
        return 1;
    }
    setenv("ZV_ROOT", root.c_str(), 1);

    int status = 0;
    {
        std::u16string name = u"ZV-P4500";
        HANDLE printer = nullptr;
        IClassFactory* factory = nullptr;
        IPrintTicketProvider* provider = nullptr;
        DWORD shim = 0, flags = 0;
        INT count = 0;
        BSTR* names = nullptr;
        if (!OpenPrinterW(name.data(), &printer, nullptr) ||
            PTProvider::GetProviderClassObject(PTProvider::CLSID_ZVPrintTicketProvider, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)) != S_OK ||
            factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&provider)) != S_OK ||
            provider->BindPrinter(printer, 1, &shim, &flags, &count, &names) != S_OK) {
            std::fprintf(stderr, "the provider cannot be bound to the installed sample printer\n");
            status = 1;
        } else {
            for (INT i = 0; i < count; ++i) SysFreeString(names[i]);
            CoTaskMemFree(names);
            std::printf("GetPrintCapabilities on the installed sample printer, %s, %d rounds (aim %.0f ms)\n",
                        zvbench::CpuTime() ? "processor time" : "wall clock", rounds, kAimMs);
            const std::u16string own = PrinterTicket(printer, provider);
            if (own.empty()) {
                std::fprintf(stderr, "the printer's DEVMODE does not convert to a ticket\n");
                status = 1;
            }
            for (const bool withTicket : {false, true}) {
                if (status != 0) break;
                const std::u16string& ticket = withTicket ? own : std::u16string();
                const std::u16string first = Query(provider, ticket);
                if (first.empty()) {
                    std::fprintf(stderr, "GetPrintCapabilities failed\n");
                    status = 1;
                    break;
                }
                if (!saveTo.empty() && !Save(saveTo + (withTicket ? "/its-ticket.xml" : "/no-ticket.xml"), first)) {
                    std::fprintf(stderr, "the document cannot be written into %s\n", saveTo.c_str());
                    status = 1;
                    break;
                }
                std::vector<double> times;
                bool same = true;
                for (int r = 0; r < rounds; ++r) {
                    std::u16string text;
                    times.push_back(zvbench::TimeOnce([&] { text = Query(provider, ticket); }));
                    same = same && text == first;
                }
                if (!same) {
                    std::fprintf(stderr, "a query's document differs from the first query's\n");
                    status = 1;
                    break;
                }
                std::printf("%-14s %6zu characters  %7.2f ms a query (%.2f-%.2f)  %s\n",
                            withTicket ? "its ticket" : "no ticket", first.size(), zvbench::Median(times),
                            *std::min_element(times.begin(), times.end()),
                            *std::max_element(times.begin(), times.end()),
                            zvbench::Median(times) <= kAimMs ? "aim met" : "above the aim");
            }
        }
        if (provider) provider->Release();
        if (factory) factory->Release();
        if (printer) ClosePrinter(printer);
    }
    Run("rm -rf '" + root + "'");
    return status;
}
