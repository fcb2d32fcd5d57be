// One conversion of a caller's DEVMODE as DrvConvertDevMode (CDM_CONVERT)
// does it, where every call opens a UI core and converts in and out:
//  - the XML UI core loaded from the sample model each time;
//  - the data manager on an installed sample printer (UI core 2 from its
//    cache), when the root holds one (run "zvhost install" first);
// side by side with CUPS on a PPD made from the same model (one option per
// UI function with its items as choices, one constraint per prohibition of
// an item): ppdOpenFile, ppdMarkDefaults, cupsMarkOptions, ppdConflicts.
// And on the installed printer, the PrintTicket provider's GetPrintCapabilities
// and ConvertDevModeToPrintTicket with the documents serialised, side by side
// with libxml2 building the same two documents from a tree (xmlNewDoc,
// xmlNewNs, xmlNewChild, xmlNewProp) and serialising them (xmlDocDumpMemory).
// And the burst of device capabilities an application asks before it prints
// (DC_PAPERS, DC_PAPERNAMES and DC_PAPERSIZE, each as a count and a fill: six
// calls, each opening the printer's UI core) on the installed printer, side
// by side with CUPS doing the same work on the same PPD six times
// (ppdOpenFile, walking ppd->sizes for names and sizes, ppdClose).
//   ZV_ROOT=/tmp/zvbench build/bench/bench/ui_convert/zvbench_convert
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/model_ppd.h"
#include "platform/base/strings.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"
#include "ui/ddi/devcaps.h"
#include "ui/core/ifilepath.h"
#include "ui/core/uicore.h"
#include "ui/datamgr/datamgr.h"
#include "ui/printticket/ptprovider.h"
#include "ui/settings/convpagedev.h"

namespace {

class ModelPath : public UICore::IFilePath {
public:
    int SetIniFile(const WCHAR*) override { return 1; }
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int, int) override {
        if (kind != UICore::kFileKindConfiguration || buffer == nullptr) return 0;
        std::u16string p(u"" ZV_SAMPLE_MODEL);
        if (p.size() + 1 > static_cast<size_t>(capacity)) return 0;
        std::copy(p.begin(), p.end(), buffer);
        buffer[p.size()] = 0;
        return 1;
    }
    int GetFolder(int, WCHAR*, int) override { return 0; }
};

bool ConvertXml(const BYTE* in, const BYTE* stored, BYTE* out) {
    ModelPath path;
    UICore::CUICore core;
    if (!core.Initialize(&path, nullptr, nullptr, nullptr)) return false;
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    ConvPageDevSource s;
    s.callType = 25;
    s.storedDevmode = stored;
    if (!conv.Initialize(nullptr, in, s, &log, 1, nullptr)) return false;
    if (!conv.SetDEVMODEtoUICore(in, &core)) return false;
    return conv.GetDEVMODE(out, &core, 0) != 0;
}

std::vector<BYTE> DefaultDevmode() {
    std::vector<BYTE> d(DriverDevmode::kSize, 0);
    ModelPath path;
    UICore::CUICore core;
    core.Initialize(&path, nullptr, nullptr, nullptr);
    UIProc::CLogPrinter log;
    CConvPageDev conv;
    ConvPageDevSource s;
    s.callType = 26;
    conv.Initialize(nullptr, nullptr, s, &log, 1, nullptr);
    conv.SetDEVMODEtoUICore(nullptr, &core);
    conv.GetDEVMODE(d.data(), &core, 1);
    return d;
}

// The PPD of the sample model (bench/common/model_ppd.h).
zvbench::Ppd MakePpd() { return zvbench::MakeModelPpd(ZV_SAMPLE_MODEL, "zvbench_convert.ppd"); }

void BM_ConvertXmlCore(benchmark::State& state) {
    const auto in = DefaultDevmode();
    std::vector<BYTE> out(DriverDevmode::kSize);
    for (auto _ : state) benchmark::DoNotOptimize(ConvertXml(in.data(), in.data(), out.data()));
}
BENCHMARK(BM_ConvertXmlCore)->Unit(benchmark::kMillisecond);

void BM_ConvertInstalledPrinter(benchmark::State& state) {
    std::u16string name = u"ZV-P4500";
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) {
        state.SkipWithError("no sample printer in the root (run zvhost install)");
        return;
    }
    const auto in = DefaultDevmode();
    std::vector<BYTE> out(DriverDevmode::kSize);
    for (auto _ : state) {
        UIProc::CDataMgr m;
        if (m.Initialize(h, reinterpret_cast<const DEVMODEW*>(in.data()), 25, 0))
            benchmark::DoNotOptimize(m.DevmodeConverter().GetDEVMODE(out.data(), m.Core(), 0));
    }
    ClosePrinter(h);
}
BENCHMARK(BM_ConvertInstalledPrinter)->Unit(benchmark::kMillisecond);

void BM_CupsMarkOptions(benchmark::State& state) {
    static const zvbench::Ppd ppd = MakePpd();
    cups_option_t* options = nullptr;
    int count = 0;
    for (auto& s : ppd.settings) count = cupsAddOption(s.first.c_str(), s.second.c_str(), count, &options);
    for (auto _ : state) {
        ppd_file_t* file = ppdOpenFile(ppd.file.c_str());
        if (file == nullptr) {
            state.SkipWithError("the PPD does not open");
            break;
        }
        ppdMarkDefaults(file);
        cupsMarkOptions(file, count, options);
        benchmark::DoNotOptimize(ppdConflicts(file));
        ppdClose(file);
    }
    cupsFreeOptions(count, options);
}
BENCHMARK(BM_CupsMarkOptions)->Unit(benchmark::kMillisecond);

// ---- The device capabilities' burst and CUPS ----------------------------------

void BM_DevCapsPaperBurst(benchmark::State& state) {
    std::u16string name = u"ZV-P4500";
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) {
        state.SkipWithError("no sample printer in the root (run zvhost install)");
        return;
    }
    const std::pair<WORD, size_t> asks[] = {{DC_PAPERS, 2}, {DC_PAPERNAMES, 128}, {DC_PAPERSIZE, 8}};
    std::vector<BYTE> out;
    for (auto _ : state) {
        for (const auto& [cap, bytes] : asks) {
            DDI::CZVPageDrvDeviceCapabilitiesImp caps;
            const DWORD n = caps.DCPaperSize(h, name.c_str(), cap, nullptr, nullptr);
            if (n == DC_GDI_ERROR) {
                state.SkipWithError("the paper list cannot be read");
                break;
            }
            out.resize(size_t(n) * bytes);
            DDI::CZVPageDrvDeviceCapabilitiesImp fill;
            benchmark::DoNotOptimize(fill.DCPaperSize(h, name.c_str(), cap, out.data(), nullptr));
        }
    }
    ClosePrinter(h);
}
BENCHMARK(BM_DevCapsPaperBurst)->Unit(benchmark::kMillisecond);

void BM_CupsPaperBurst(benchmark::State& state) {
    static const zvbench::Ppd ppd = MakePpd();
    for (auto _ : state) {
        for (int call = 0; call < 6; ++call) {
            ppd_file_t* file = ppdOpenFile(ppd.file.c_str());
            if (file == nullptr) {
                state.SkipWithError("the PPD does not open");
                return;
            }
            double area = 0;
            size_t names = 0;
            for (int i = 0; i < file->num_sizes; ++i) {
                names += std::strlen(file->sizes[i].name);
                area += file->sizes[i].width * file->sizes[i].length;
            }
            benchmark::DoNotOptimize(names);
            benchmark::DoNotOptimize(area);
            ppdClose(file);
        }
    }
}
BENCHMARK(BM_CupsPaperBurst)->Unit(benchmark::kMillisecond);

// ---- The PrintTicket provider and libxml2 ---------------------------------------

// The provider bound to the installed sample printer, or null.
struct BoundProvider {
    BoundProvider() {
        std::u16string name = u"ZV-P4500";
        if (!OpenPrinterW(name.data(), &printer, nullptr)) return;
        IClassFactory* factory = nullptr;
        if (PTProvider::GetProviderClassObject(PTProvider::CLSID_ZVPrintTicketProvider, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)) != S_OK)
            return;
        factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&provider));
        factory->Release();
        DWORD shim = 0, flags = 0;
        INT count = 0;
        BSTR* names = nullptr;
        if (provider == nullptr || provider->BindPrinter(printer, 1, &shim, &flags, &count, &names) != S_OK) return;
        for (INT i = 0; i < count; ++i) SysFreeString(names[i]);
        CoTaskMemFree(names);
        bound = true;
    }
    ~BoundProvider() {
        if (provider) provider->Release();
        if (printer) ClosePrinter(printer);
    }
    HANDLE printer = nullptr;
    IPrintTicketProvider* provider = nullptr;
    bool bound = false;
};

constexpr char16_t kEmptyTicket[] =
    u"<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    u"version=\"1\"/>";

zv::xml::Document EmptyTicket() {
    zv::xml::Document t = zv::xml::Document::Create();
    VARIANT_BOOL ok = VARIANT_FALSE;
    t.loadXML(kEmptyTicket, &ok);
    return t;
}

// The provider's two documents as text, made once for the libxml2 side.
std::string g_capsText, g_ticketText;

void BM_ProviderCapabilities(benchmark::State& state) {
    BoundProvider b;
    if (!b.bound) {
        state.SkipWithError("no sample printer in the root (run zvhost install)");
        return;
    }
    for (auto _ : state) {
        zv::xml::Document caps;
        if (b.provider->GetPrintCapabilities(nullptr, &caps) != S_OK) {
            state.SkipWithError("GetPrintCapabilities failed");
            break;
        }
        std::u16string text = caps.xml();
        benchmark::DoNotOptimize(text.data());
        if (g_capsText.empty()) g_capsText = zv::ToUtf8(text);
    }
}
BENCHMARK(BM_ProviderCapabilities)->Unit(benchmark::kMillisecond);

void BM_ProviderDevModeToTicket(benchmark::State& state) {
    BoundProvider b;
    if (!b.bound) {
        state.SkipWithError("no sample printer in the root (run zvhost install)");
        return;
    }
    const auto in = DefaultDevmode();
    for (auto _ : state) {
        zv::xml::Document ticket = EmptyTicket();
        if (b.provider->ConvertDevModeToPrintTicket(ULONG(in.size()), reinterpret_cast<const DEVMODEW*>(in.data()),
                                                    &ticket) != S_OK) {
            state.SkipWithError("ConvertDevModeToPrintTicket failed");
            break;
        }
        std::u16string text = ticket.xml();
        benchmark::DoNotOptimize(text.data());
        if (g_ticketText.empty()) g_ticketText = zv::ToUtf8(text);
    }
}
BENCHMARK(BM_ProviderDevModeToTicket)->Unit(benchmark::kMillisecond);

// A document as a flat list of elements (depth, prefix, local name,
// attributes, text), taken from the provider's own output once, so that
// libxml2 builds exactly the same tree each time.
struct Flat {
    struct Element {
        int depth;
        std::string prefix, name, text;
        std::vector<std::pair<std::string, std::string>> attributes;  // without the declarations
    };
    std::vector<std::pair<std::string, std::string>> namespaces;  // of the root
    std::vector<Element> elements;
};

void Flatten(xmlNode* node, int depth, Flat* out) {
    for (xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        Flat::Element e;
        e.depth = depth;
        e.prefix = n->ns && n->ns->prefix ? reinterpret_cast<const char*>(n->ns->prefix) : "";
        e.name = reinterpret_cast<const char*>(n->name);
        for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
            std::string name = a->ns && a->ns->prefix ? std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":"
                                                      : std::string();
            name += reinterpret_cast<const char*>(a->name);
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            e.attributes.emplace_back(name, v ? reinterpret_cast<const char*>(v) : "");
            xmlFree(v);
        }
        if (n->children && n->children->type == XML_TEXT_NODE && n->children->next == nullptr)
            e.text = reinterpret_cast<const char*>(n->children->content);
        if (depth == 0)
            for (xmlNs* ns = n->nsDef; ns != nullptr; ns = ns->next)
                out->namespaces.emplace_back(ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "",
                                             reinterpret_cast<const char*>(ns->href));
        out->elements.push_back(std::move(e));
        Flatten(n->children, depth + 1, out);
    }
}

Flat FlattenText(const std::string& text) {
    Flat out;
    xmlDoc* d = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (d == nullptr) return out;
    Flatten(xmlDocGetRootElement(d), 0, &out);
    xmlFreeDoc(d);
    return out;
}

size_t BuildWithLibxml2(const Flat& flat) {
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    std::vector<xmlNode*> parents;
    std::map<std::string, xmlNs*> ns;
    for (const Flat::Element& e : flat.elements) {
        parents.resize(size_t(e.depth));
        xmlNode* node;
        if (e.depth == 0) {
            node = xmlNewDocNode(doc, nullptr, BAD_CAST e.name.c_str(), nullptr);
            xmlDocSetRootElement(doc, node);
            for (const auto& [prefix, uri] : flat.namespaces)
                ns[prefix] = xmlNewNs(node, BAD_CAST uri.c_str(), BAD_CAST prefix.c_str());
            xmlSetNs(node, ns[e.prefix]);
        } else {
            node = xmlNewChild(parents.back(), ns[e.prefix], BAD_CAST e.name.c_str(),
                               e.text.empty() ? nullptr : BAD_CAST e.text.c_str());
        }
        for (const auto& [name, value] : e.attributes) xmlNewProp(node, BAD_CAST name.c_str(), BAD_CAST value.c_str());
        parents.push_back(node);
    }
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    xmlFree(text);
    xmlFreeDoc(doc);
    return size_t(size);
}

void Libxml2Document(benchmark::State& state, const std::string& text) {
    if (text.empty()) {
        state.SkipWithError("the provider's document was not made");
        return;
    }
    const Flat flat = FlattenText(text);
    for (auto _ : state) benchmark::DoNotOptimize(BuildWithLibxml2(flat));
}

void BM_Libxml2Capabilities(benchmark::State& state) { Libxml2Document(state, g_capsText); }
BENCHMARK(BM_Libxml2Capabilities)->Unit(benchmark::kMillisecond);
void BM_Libxml2Ticket(benchmark::State& state) { Libxml2Document(state, g_ticketText); }
BENCHMARK(BM_Libxml2Ticket)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two conversions to CUPS after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto burst = times_.find("BM_DevCapsPaperBurst");
        auto cupsBurst = times_.find("BM_CupsPaperBurst");
        if (burst != times_.end()) {
            std::printf("one burst of six paper capabilities: %.1f ms (aim: well under 100 ms)\n", burst->second);
            if (cupsBurst != times_.end() && cupsBurst->second > 0)
                std::printf("ratio BM_DevCapsPaperBurst / CUPS: %.1f\n", burst->second / cupsBurst->second);
        }
        auto cups = times_.find("BM_CupsMarkOptions");
        if (cups == times_.end() || cups->second <= 0) return;
        for (const char* n : {"BM_ConvertXmlCore", "BM_ConvertInstalledPrinter"}) {
            auto it = times_.find(n);
            if (it != times_.end()) std::printf("ratio %s / CUPS: %.1f\n", n, it->second / cups->second);
        }
        // A provider call opens the printer's UI core and converts the
        // DEVMODE (the installed-printer conversion above); the rest is its
        // document work, set against libxml2 making the same document.
        auto open = times_.find("BM_ConvertInstalledPrinter");
        const std::pair<const char*, const char*> pairs[] = {{"BM_ProviderCapabilities", "BM_Libxml2Capabilities"},
                                                             {"BM_ProviderDevModeToTicket", "BM_Libxml2Ticket"}};
        for (const auto& [ours, theirs] : pairs) {
            auto call = times_.find(ours);
            auto lib = times_.find(theirs);
            if (call == times_.end() || open == times_.end() || call->second <= 0) continue;
            std::printf("%s: UI core share %.0f%%\n", ours, 100.0 * open->second / call->second);
            if (lib != times_.end() && lib->second > 0)
                std::printf("ratio %s document work / libxml2: %.1f\n", ours, (call->second - open->second) / lib->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An installed machine has its settings store; without one every read
    // of the trace switch waits for it.
    DDI::CIFAUDF().ProbeStore();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
