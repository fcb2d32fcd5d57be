// Fuzz target for PrintTicket documents as the provider meets them: arbitrary
// bytes are a ticket attached to the PrintSchema handler of a data manager
// bound to the installed sample printer; its keywords are collected and
// looked up, their options and integer Values read, and the DEVMODE snapshot
// keyword reads its ParameterInit.
// Invariants: nothing crashes or hangs; after a successful attach every
// namespace of the provider has a prefix; the answers are the documented ones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"
#include "ui/printticket/devmodesnapshot.h"
#include "ui/printticket/ptdatamgr.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

using namespace PTProvider;
namespace fs = std::filesystem;

constexpr char16_t kDriver[] = u"ZAVRO ZV-P4500 VKX";
constexpr char16_t kPrinter[] = u"ZV-P4500";

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "printticket_doc_fuzz: %s\n", what);
        std::abort();
    }
}

void Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    Require(!ec, "cannot copy a sample file");
}

// The sample driver and printer in the machine root, once.
HANDLE InstallSamplePrinter() {
    const fs::path samples = ZV_SAMPLE_DIR;
    const fs::path folder = zv::spool::DriverFolder(kDriver);
    Require(zv::CreateDirectories(folder), "no driver folder");
    Copy(samples / "driver" / "ZVP4500.INI", folder / "ZVP4500.INI");
    Copy(samples / "model" / "ZVP4500C.XML", folder / "ZVP4500C.XML");
    Copy(samples / "model" / "ZVP4500S.XML", folder / "ZVP4500S.XML");
    Copy(ZV_UI_RESOURCES, folder / "zvbmp.so");
    for (const char* f : {"zvrender.dll", "zvui.dll"}) zv::ReplaceFileAtomic(folder / f, std::string_view(f));
    zv::spool::DriverSpec d;
    d.name = kDriver;
    d.driverFile = u"zvrender.dll";
    d.dataFile = u"ZVP4500.INI";
    d.configFile = u"zvui.dll";
    zv::spool::InstallDriver(d);
    zv::spool::AddPort({u"NulPort", zv::spool::PortKind::Nul, u"", 0});
    zv::spool::PrinterSpec p;
    p.name = kPrinter;
    p.driver = kDriver;
    p.port = u"NulPort";
    zv::spool::AddPrinter(p);
    DDI::CIFAUDF().ProbeStore();
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE h = nullptr;
    std::u16string name = kPrinter;
    Require(OpenPrinterW(name.data(), &h, &defaults) && h != nullptr, "the sample printer cannot be opened");
    return h;
}

CPTDataManagerPage& Manager() {
    static HANDLE printer = InstallSamplePrinter();
    static std::unique_ptr<CPTDataManagerPage> dm = CreateDataManager(nullptr, printer, 0, nullptr);
    Require(dm != nullptr, "no data manager for the sample printer");
    return *dm;
}

bool Documented(HRESULT hr) {
    return hr == S_OK || hr == S_FALSE || hr == E_FAIL || hr == E_INVALIDARG || hr == E_OUTOFMEMORY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CPTDataManagerPage& dm = Manager();
    CPTXmlHandler* h = dm.XmlHandler();
    Require(h != nullptr, "no handler");

    Document ticket = Document::Create();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ticket.loadBytes(std::span<const BYTE>(data, size), &loaded);
    if (loaded != VARIANT_TRUE) return 0;
    HRESULT hr = h->SetDocument(ticket);
    Require(Documented(hr), "SetDocument answered something undocumented");
    if (FAILED(hr)) return 0;
    for (int i = 0; i < kNamespaceCount; ++i) {
        std::u16string name;
        Require(h->MakeQualifiedName(u"x", kNamespaceTable[i].uri, &name) == S_OK, "a namespace without a prefix");
    }

    std::vector<QName> keywords;
    for (const char16_t* tag : {u"Feature", u"ParameterInit", u"Property"})
        Require(Documented(h->CollectChildKeywords(tag, &keywords)), "CollectChildKeywords");
    for (const QName& k : keywords) {
        for (const char16_t* tag : {u"Feature", u"ParameterInit", u"Property"}) {
            Element el;
            hr = h->FindNamedElement(Node(), tag, k.first.c_str(), k.second.c_str(), &el);
            Require(Documented(hr), "FindNamedElement");
            if (hr != S_OK) continue;
            std::u16string local, ns;
            Require(Documented(h->GetNamedDescendant(el, u"Option", &local, &ns)), "GetNamedDescendant");
            LONG v = 0;
            Require(Documented(h->GetIntegerValue(el, &v)), "GetIntegerValue");
        }
    }
    Element copies;
    if (h->FindParameterInit(u"JobCopiesAllDocuments", kPskUri, &copies) == S_OK) {
        LONG v = 0;
        Require(Documented(h->GetIntegerValue(copies, &v)), "GetIntegerValue of the copies");
    }
    CPageDevmodeSnapshotCommon snapshot(&dm);
    Require(Documented(snapshot.ReadFromPrintTicket()), "the snapshot's read");
    return 0;
}
