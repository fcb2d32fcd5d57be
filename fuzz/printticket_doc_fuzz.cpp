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

#include "fuzz/printticket_fuzz_printer.h"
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
