// PTProvider::CPTManagerCommon and CPTManagerPage.
#include "ui/printticket/ptmanager.h"

#include <cstring>
#include <new>

#include "platform/base/memory.h"
#include "platform/spool/spool.h"
#include "ui/printticket/devmodesnapshot.h"
#include "ui/printticket/featurekeywords.h"
#include "ui/printticket/keywordbase.h"
#include "ui/printticket/mediasize.h"
#include "ui/settings/driver_devmode.h"

namespace PTProvider {

namespace {

// The feature table: the order in which keywords are visited.
const QName kFeatureTable[] = {
    {u"PageDevmodeSnapshot", kPrivateUri},
    {u"PageInputBin", kPskUri},
    {u"PageOutputColor", kPskUri},
    {u"PageResolution", kPskUri},
    {u"PageMediaSize", kPskUri},
    {u"PageOrientation", kPskUri},
    {u"JobDuplexAllDocumentsContiguously", kPskUri},
    {u"DocumentCollate", kPskUri},
    {u"JobCopiesAllDocuments", kPskUri},
    {u"PageImageableSize", kPskUri},
};
// Must equal the number of rows above. FindFeature and GetFeature stop at this count while
// GetFeatureList walks the table itself, so an added row without a new count would be listed but
// not reachable by position.
constexpr LONG kFeatureCount = 10;

// The standard DEVMODE fields up to and including dmDriverExtra.
constexpr size_t kManagerDeclaredSizeEnd = DriverDevmode::kDmDriverExtra + 2;
// The room the printer's information is first read into.
constexpr DWORD kPrinterInfoRoom = 16u << 10;

// Owns one block of COM task memory and frees it on early returns; freeing null is harmless.
// Copying is disabled because two owners would free the same block. A block meant for the caller
// leaves through release.
struct TaskBlock {
    explicit TaskBlock(void* owned = nullptr) : p(static_cast<BYTE*>(owned)) {}
    ~TaskBlock() { CoTaskMemFree(p); }
    TaskBlock(const TaskBlock&) = delete;
    TaskBlock& operator=(const TaskBlock&) = delete;
    BYTE* release() {
        BYTE* out = p;
        p = nullptr;
        return out;
    }
    BYTE* p;
};

}  // namespace

CPTManagerCommon::~CPTManagerCommon() {
    // Keywords are bound to the data manager: they go first.
    ClearKeywords();
    dataMgr_.reset();
}

void CPTManagerCommon::ClearKeywords() { keywords_.clear(); }

// ---- Building blocks -------------------------------------------------------------------------

HRESULT CPTManagerCommon::PrepareData(const Document* ticket, DWORD size, const BYTE* devmode) {
    // Keywords of an earlier operation still point at the data manager that is about to be
    // replaced, so they are dropped before it.
    ClearKeywords();
    dataMgr_.reset();
    dataMgr_ = CreateDataManager(ticket, printer_, size, devmode);
    return dataMgr_ ? S_OK : E_FAIL;
}

HRESULT CPTManagerCommon::CreateKeywords(const std::vector<QName>* list) {
    if (list == nullptr) return E_FAIL;
    for (const QName& pair : *list) {
        std::unique_ptr<IKeywordRoot> keyword;
        // A name without a keyword class stays in the map as a null entry, which VisitKeywords
        // skips. One unknown feature in a ticket thus does not fail the whole conversion.
        if (CreateKeyword(pair, &keyword) != S_OK) keyword.reset();
        // A pair listed twice ends with the later keyword.
        keywords_[pair] = std::move(keyword);
    }
    return S_OK;
}

// Used where every feature in the table is wanted, whatever the ticket contains. An empty list is
// a success here, but VisitKeywords then fails if no keyword exists.
HRESULT CPTManagerCommon::CreateAllKeywords() {
    std::vector<QName> list;
    HRESULT hr = GetFeatureList(&list);
    if (FAILED(hr)) return hr;
    if (list.empty()) return S_OK;
    return CreateKeywords(&list);
}

// Makes keywords just for the entries the ticket holds, so settings it does not mention keep the
// values of the DEVMODE. A ticket without a root or without entries still gives S_OK, and the
// later visit reports the failure.
HRESULT CPTManagerCommon::CreateTicketKeywords() {
    if (!dataMgr_ || dataMgr_->XmlHandler() == nullptr || !dataMgr_->XmlHandler()->Root()) return S_OK;
    std::vector<QName> list;
    CPTXmlHandler* xml = dataMgr_->XmlHandler();
    // This fixes which keywords exist, not when they run. The visit follows the feature table, so
    // an orientation listed before the media size in the ticket is still handled after it.
    for (const WCHAR* tag : {u"Feature", u"ParameterInit", u"Property"}) xml->CollectChildKeywords(tag, &list);
    if (list.empty()) return S_OK;
    return CreateKeywords(&list);
}

// Runs one operation over the keywords in the order of the feature table, not of the map. A
// keyword that fails does not stop the others; the caller learns how many succeeded. The document
// may be null for Read and Apply, and the block is used by Apply alone.
HRESULT CPTManagerCommon::VisitKeywords(Visit visit, const Document* document, BYTE* block, ULONG size,
                                        int* succeeded) {
    *succeeded = 0;
    if (keywords_.empty()) return E_FAIL;
    std::vector<QName> list;
    if (FAILED(GetFeatureList(&list))) return E_FAIL;
    // Positions start at 1, as GetFeature expects. The snapshot is visited first and the imageable
    // size last.
    for (LONG position = 1; position <= LONG(list.size()); ++position) {
        QName pair;
        if (GetFeature(position, &pair) != S_OK) continue;
        auto it = keywords_.find(pair);
        if (it == keywords_.end() || !it->second) continue;
        IKeywordRoot* keyword = it->second.get();
        const bool property = dynamic_cast<IPropertyKeyword*>(keyword) != nullptr;
        // This stays if the keyword lacks the interface for the visit, so such a keyword is not
        // counted as a success.
        HRESULT hr = S_FALSE;
        switch (visit) {
        case Visit::Capabilities:
            // The root is a virtual base, from which a static_cast cannot go down, so the
            // interfaces are reached by dynamic_cast. It gives null for a keyword without the
            // interface.
            if (auto* k = dynamic_cast<IPrintCapabilitiesKeyword*>(keyword)) hr = k->AddToPrintCapabilities(*document);
            break;
        case Visit::Write:
            if (auto* k = dynamic_cast<IPrintTicketKeyword*>(keyword)) hr = k->WriteToPrintTicket(*document);
            break;
        case Visit::Validate:
            if (auto* k = dynamic_cast<IPrintTicketKeyword*>(keyword)) hr = k->ValidateInPrintTicket(*document);
            break;
        case Visit::Read:
            if (auto* k = dynamic_cast<IPrintTicketKeyword*>(keyword)) hr = k->ReadFromPrintTicket();
            break;
        case Visit::Apply:
            // ApplyDevmode belongs to the common keyword base and not to an interface, since it
            // works on the raw DEVMODE block.
            if (auto* k = dynamic_cast<CPTKeywordManagerBase*>(keyword)) hr = k->ApplyDevmode(block, size);
            break;
        }
        // The imageable size answers S_OK to reading, writing and validating without doing
        // anything. Counting it would hide that no feature was handled: if it alone gave S_OK in a
        // write, the count stays 0 and WriteTicket fails. For capabilities it does add an entry,
        // so there it counts.
        if (hr == S_OK && !(property && visit != Visit::Capabilities)) ++*succeeded;
    }
    return S_OK;
}

HRESULT CPTManagerCommon::AddCapabilities(const Document& document) {
    int succeeded = 0;
    HRESULT hr = VisitKeywords(Visit::Capabilities, &document, nullptr, 0, &succeeded);
    if (FAILED(hr)) return hr;
    // Capabilities that no keyword added to are not reported as made.
    return succeeded > 0 ? S_OK : E_FAIL;
}

HRESULT CPTManagerCommon::WriteTicket(const Document& document) {
    int succeeded = 0;
    HRESULT hr = VisitKeywords(Visit::Write, &document, nullptr, 0, &succeeded);
    if (FAILED(hr)) return hr;
    // One written keyword is enough. A feature whose keyword failed does not undo the others.
    return succeeded > 0 ? S_OK : E_FAIL;
}

// Unlike the writing of a ticket, the count is not looked at, so a visit that took place gives
// S_OK even if no keyword reported success.
HRESULT CPTManagerCommon::ValidateTicket(const Document& document) {
    int succeeded = 0;
    HRESULT hr = VisitKeywords(Visit::Validate, &document, nullptr, 0, &succeeded);
    if (FAILED(hr)) return hr;
    // The snapshot last, so that it reflects the corrected settings.
    auto it = keywords_.find(QName{kSnapshotKeyword, kPrivateUri});
    // The feature table puts the snapshot first, so its turn in the visit came before the other
    // keywords had made their corrections. It is missing from the map if it was not asked for, and
    // null if it could not be made.
    if (it != keywords_.end() && it->second)
        if (auto* k = dynamic_cast<IPrintTicketKeyword*>(it->second.get())) k->WriteToPrintTicket(document);
    return S_OK;
}

// Works in three steps: the keywords read the ticket into the UI core, the core is turned into a
// DEVMODE, and the keywords then get the finished block to adjust. The caller owns the result and
// frees it with CoTaskMemFree.
HRESULT CPTManagerCommon::ConvertTicketToDevmode(ULONG* size, BYTE** block) {
    if (size == nullptr || block == nullptr) return E_INVALIDARG;
    *block = nullptr;
    int succeeded = 0;
    HRESULT hr = VisitKeywords(Visit::Read, nullptr, nullptr, 0, &succeeded);
    if (FAILED(hr)) return E_FAIL;
    *size = dataMgr_ ? dataMgr_->GetDevmodeSize() : 0;
    if (*size == 0 || !dataMgr_) return E_FAIL;
    TaskBlock out(CoTaskMemAlloc(*size));
    if (out.p == nullptr) return E_FAIL;
    std::memset(out.p, 0, *size);
    if (dataMgr_->GetDevmode(*size, out.p) != S_OK) return E_FAIL;
    // This must follow GetDevmode, which fills the block from the UI core and would overwrite
    // earlier changes. How many keywords took part does not affect the result.
    VisitKeywords(Visit::Apply, nullptr, out.p, *size, &succeeded);
    *block = out.release();
    return S_OK;
}

HRESULT CPTManagerCommon::ReadPrinterDevmode(ULONG* size, BYTE** block) {
    if (block == nullptr || size == nullptr) return E_INVALIDARG;
    // One request into room for a printer's information with its DEVMODE
    // (each request reads the printer's record under its lock); a longer one
    // is asked for again with room for all of it.
    DWORD need = 0;
    TaskBlock info(CoTaskMemAlloc(kPrinterInfoRoom));
    if (info.p == nullptr) return E_FAIL;
    std::memset(info.p, 0, kPrinterInfoRoom);
    if (!GetPrinterW(printer_, 2, info.p, kPrinterInfoRoom, &need)) {
        // Other errors are final. A short buffer is retried once with the size that was reported.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || need == 0) return E_FAIL;
        // The first block is freed before the larger one is requested, and release clears the
        // pointer so that the destructor cannot free it a second time.
        CoTaskMemFree(info.release());
        info.p = static_cast<BYTE*>(CoTaskMemAlloc(need));
        if (info.p == nullptr) return E_FAIL;
        std::memset(info.p, 0, need);
        if (!GetPrinterW(printer_, 2, info.p, need, &need)) return E_FAIL;
    }
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.p);
    const BYTE* dm = reinterpret_cast<const BYTE*>(pi->pDevMode);
    // A printer may have no stored DEVMODE, and then there is nothing to copy.
    if (dm == nullptr) return E_FAIL;
    // The copy stays inside the information block: a stored DEVMODE that
    // declares more than the block holds is refused.
    const BYTE* end = info.p + need;
    if (dm < info.p || dm > end || size_t(end - dm) < kManagerDeclaredSizeEnd) return E_FAIL;
    // Both fields are 16 bits wide, so the sum is formed as size_t: 65535 and 65535 give 131070
    // instead of wrapping.
    const size_t n = size_t(pi->pDevMode->dmSize) + pi->pDevMode->dmDriverExtra;
    if (n == 0 || n > size_t(end - dm)) return E_FAIL;
    // The DEVMODE lies inside info, which is freed on return, so it goes to the caller as a
    // separate block.
    TaskBlock copy(CoTaskMemAlloc(n));
    if (copy.p == nullptr) return E_FAIL;
    std::memcpy(copy.p, dm, n);
    *size = static_cast<ULONG>(n);
    *block = copy.release();
    return S_OK;
}

// Builds an empty PrintCapabilities document and attaches it to the handler the keywords write
// through. The caller's document is set at the very end, so after a failure it is empty and not
// half built.
HRESULT CPTManagerCommon::CreateCapabilitiesDocument(Document* document) {
    if (document == nullptr) return E_INVALIDARG;
    *document = Document();
    if (!dataMgr_ || dataMgr_->XmlHandler() == nullptr) return E_FAIL;
    CPTXmlHandler* xml = dataMgr_->XmlHandler();
    Document d;
    if (xml->CreateDocument(&d) != S_OK || !d) return E_FAIL;
    HRESULT hr = xml->RegisterNamespaces();
    if (FAILED(hr)) return hr;
    Element root;
    hr = xml->CreatePrintCapabilitiesRoot(&d, &root);
    if (FAILED(hr)) return hr;
    // The document is attached once it has its root, and before the version attribute is set
    // through the handler.
    hr = xml->SetDocument(d);
    if (FAILED(hr)) return hr;
    hr = xml->SetAttribute(root, u"version", nullptr, u"1");
    if (FAILED(hr)) return hr;
    *document = d;
    return S_OK;
}

// ---- Operations ------------------------------------------------------------------------------

HRESULT CPTManagerCommon::GetSupportedVersions(HANDLE, INT** versions, INT* count) {
    // The version list is a task-memory block that passes to the caller. The printer handle
    // argument is not used.
    if (versions == nullptr || count == nullptr) return E_INVALIDARG;
    *count = GetVersionCount();
    if (*count <= 0) return E_FAIL;
    auto* block = static_cast<INT*>(CoTaskMemAlloc(sizeof(INT) * size_t(*count)));
    if (block == nullptr) return E_OUTOFMEMORY;
    for (INT i = 0; i < *count; ++i) block[i] = GetVersion(i);
    *versions = block;
    return S_OK;
}

HRESULT CPTManagerCommon::BindPrinter(HANDLE, INT version, DWORD* shimOptions, DWORD* fieldFlags,
                                      INT* namespaceCount, BSTR** namespaces) {
    if (shimOptions == nullptr || fieldFlags == nullptr || namespaceCount == nullptr || namespaces == nullptr)
        return E_INVALIDARG;
    // A version above the default is refused before the printer is bound; lower ones are accepted.
    if (version > GetDefaultVersion()) return static_cast<HRESULT>(0x80040001u);
    // Neither a ticket nor a DEVMODE is given, so this binds the manager's own printer with its
    // defaults. The handle passed to this method is not used.
    HRESULT hr = PrepareData(nullptr, 0, nullptr);
    if (FAILED(hr)) return hr;
    if (!dataMgr_) return E_FAIL;
    *shimOptions = dataMgr_->GetShimOptions();
    *fieldFlags = dataMgr_->GetDevModeFlags();
    *namespaceCount = GetNamespaceCount();
    // Having no namespaces is a success with a null array. A negative count is an error.
    if (*namespaceCount == 0) {
        *namespaces = nullptr;
        return S_OK;
    }
    if (*namespaceCount < 0) return E_FAIL;
    auto* array = static_cast<BSTR*>(CoTaskMemAlloc(sizeof(BSTR) * size_t(*namespaceCount)));
    if (array == nullptr) return E_OUTOFMEMORY;
    for (INT i = 0; i < *namespaceCount; ++i) {
        const WCHAR* uri = GetNamespace(i);
        // A null URI leaves a null entry, so the positions in the array still match the namespace
        // indexes.
        array[i] = uri != nullptr ? SysAllocString(uri) : nullptr;
    }
    *namespaces = array;
    return S_OK;
}

HRESULT CPTManagerCommon::QueryDeviceNamespace(BSTR* deviceNamespace) {
    if (deviceNamespace == nullptr) return E_INVALIDARG;
    *deviceNamespace = SysAllocString(GetDeviceNamespace());
    return *deviceNamespace != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The DEVMODE is loaded first and the ticket's entries are read over it. A ticket that names just
// an orientation thus changes that setting, and the rest comes from the DEVMODE passed in.
HRESULT CPTManagerCommon::ConvertPrintTicketToDevMode(const Document* ticket, ULONG sizeIn, const BYTE* devmodeIn,
                                                      ULONG* sizeOut, BYTE** devmodeOut) {
    if (ticket == nullptr || !*ticket || sizeIn == 0 || devmodeIn == nullptr || sizeOut == nullptr ||
        devmodeOut == nullptr)
        return E_INVALIDARG;
    // Always a new block: whatever the caller's pointer held is not written to.
    *devmodeOut = nullptr;
    HRESULT hr = PrepareData(ticket, sizeIn, devmodeIn);
    if (FAILED(hr)) return hr;
    hr = CreateTicketKeywords();
    if (FAILED(hr)) return hr;
    // The result is held in a local until the conversion succeeds, so the caller's pointer stays
    // null after a failure.
    BYTE* block = nullptr;
    hr = ConvertTicketToDevmode(sizeOut, &block);
    if (FAILED(hr)) return hr;
    *devmodeOut = block;
    return S_OK;
}

// The ticket is changed in place: the document passed in receives the features and must not be
// empty. Keywords are made from the whole table, so features it does not contain yet are written
// as well.
HRESULT CPTManagerCommon::ConvertDevModeToPrintTicket(ULONG size, const BYTE* devmode, const Document* ticket) {
    if (size == 0 || devmode == nullptr || ticket == nullptr || !*ticket) return E_INVALIDARG;
    HRESULT hr = PrepareData(ticket, size, devmode);
    if (FAILED(hr)) return hr;
    hr = CreateAllKeywords();
    if (FAILED(hr)) return hr;
    return WriteTicket(*ticket);
}

// Describes the printer in the state the ticket asks for. With a ticket, the printer's stored
// DEVMODE is the base and the ticket is converted over it; without one, the binding starts from
// the driver's defaults.
HRESULT CPTManagerCommon::GetPrintCapabilities(const Document* ticket, Document* capabilities) {
    if (capabilities == nullptr) return E_INVALIDARG;
    *capabilities = Document();
    TaskBlock converted;
    ULONG convertedSize = 0;
    if (ticket != nullptr && *ticket) {
        ULONG size = 0;
        BYTE* raw = nullptr;
        if (ReadPrinterDevmode(&size, &raw) != S_OK || raw == nullptr) return E_FAIL;
        TaskBlock copy(raw);
        BYTE* out = nullptr;
        // Initialize refuses a DEVMODE of another size than the driver's, so a stored one of a
        // different size makes this fail. The call also sets up the data manager and keywords for
        // the ticket, which the next PrepareData replaces.
        HRESULT hr = ConvertPrintTicketToDevMode(ticket, size, copy.p, &convertedSize, &out);
        // Ownership is taken before the result is examined, so the block is freed on both paths.
        converted.p = out;
        if (FAILED(hr) || converted.p == nullptr || convertedSize == 0) return E_FAIL;
    }
    // No ticket is attached this time, because the handler is to hold the new capabilities
    // document. The converted block must live until this call has read it, which its owner above
    // ensures.
    if (FAILED(PrepareData(nullptr, converted.p ? convertedSize : 0, converted.p))) return E_FAIL;
    Document d;
    if (CreateCapabilitiesDocument(&d) != S_OK || !d) return E_FAIL;
    HRESULT hr = CreateAllKeywords();
    if (FAILED(hr)) return hr;
    hr = AddCapabilities(d);
    if (FAILED(hr)) return hr;
    *capabilities = d;
    return S_OK;
}

// Starts from the driver's defaults, as no DEVMODE is given, and corrects the ticket in place.
// Keywords are made for the whole table, so features the ticket lacks take part too.
HRESULT CPTManagerCommon::ValidatePrintTicket(const Document* ticket) {
    if (ticket == nullptr || !*ticket) return E_INVALIDARG;
    HRESULT hr = PrepareData(ticket, 0, nullptr);
    if (FAILED(hr)) return hr;
    hr = CreateAllKeywords();
    if (FAILED(hr)) return hr;
    return ValidateTicket(*ticket);
}

// ---- CPTManagerPage ---------------------------------------------------------------------------

LONG CPTManagerPage::FindFeature(const WCHAR* name, const WCHAR* ns) {
    if (name == nullptr || ns == nullptr) return -1;
    // The result is the position GetFeature takes, one more than the index: PageMediaSize at index
    // 4 gives 5. Name and namespace must both match, and -1 means not found.
    for (LONG i = 0; i < kFeatureCount; ++i)
        if (kFeatureTable[i].first == name && kFeatureTable[i].second == ns) return i + 1;
    return -1;
}

HRESULT CPTManagerPage::GetFeature(LONG position, QName* pair) {
    // Positions 1 to 10 are valid. A position of 0 is refused here, since it would index before
    // the table.
    if (pair == nullptr || position < 1 || position > kFeatureCount) return E_FAIL;
    *pair = kFeatureTable[position - 1];
    return S_OK;
}

HRESULT CPTManagerPage::GetFeatureList(std::vector<QName>* list) {
    if (list == nullptr) return E_FAIL;
    // Earlier contents are dropped, so a list used again does not hold the features twice.
    list->clear();
    for (const QName& pair : kFeatureTable) list->push_back(pair);
    return S_OK;
}

std::unique_ptr<CPTDataManagerPage> CPTManagerPage::CreateDataManager(const Document* ticket, HANDLE printer,
                                                                      DWORD size, const BYTE* devmode) {
    // The qualified name is needed: inside the class the bare name finds this method, which would
    // call itself without end.
    return PTProvider::CreateDataManager(ticket, printer, size, devmode);
}

// Turns a name and namespace into a keyword object bound to the current data manager. The keyword
// gets a plain pointer and does not own the manager, which is why the keywords are cleared before
// the manager goes. A new keyword needs a branch here and a row in the feature table, or the visit
// does not reach it.
HRESULT CPTManagerPage::CreateKeyword(const QName& pair, std::unique_ptr<IKeywordRoot>* keyword) {
    if (keyword == nullptr) return E_INVALIDARG;
    keyword->reset();
    CPTDataManagerPage* dm = DataManager();
    auto is = [&](const WCHAR* name, const WCHAR* ns) { return pair.first == name && pair.second == ns; };
    // The nothrow form covers a failed allocation but not an exception from a constructor, so both
    // are caught and end as E_FAIL.
    try {
        IKeywordRoot* made = nullptr;
        if (is(u"PageOrientation", kPskUri)) made = new (std::nothrow) CPageOrientationPage(dm);
        else if (is(u"PageInputBin", kPskUri)) made = new (std::nothrow) CPageInputBinPage(dm);
        else if (is(u"PageMediaSize", kPskUri)) made = new (std::nothrow) CPageMediaSizePage(dm);
        else if (is(u"DocumentCollate", kPskUri)) made = new (std::nothrow) CDocumentCollatePage(dm);
        else if (is(u"JobDuplexAllDocumentsContiguously", kPskUri))
            made = new (std::nothrow) CJobDuplexAllDocumentsContiguouslyPage(dm);
        else if (is(u"PageOutputColor", kPskUri)) made = new (std::nothrow) CPageOutputColorPage(dm);
        else if (is(u"JobCopiesAllDocuments", kPskUri)) made = new (std::nothrow) CJobCopiesAllDocumentsPage(dm);
        else if (is(kSnapshotKeyword, kPrivateUri)) made = new (std::nothrow) CPageDevmodeSnapshotCommon(dm);
        else if (is(u"PageImageableSize", kPskUri)) made = new (std::nothrow) CPageImageableSizePage(dm);
        else if (is(u"PageResolution", kPskUri)) made = new (std::nothrow) CPageResolutionPage(dm);
        else return E_FAIL;
        if (made == nullptr) return E_FAIL;
        keyword->reset(made);
        return S_OK;
    } catch (...) {
        keyword->reset();
        return E_FAIL;
    }
}

}  // namespace PTProvider
