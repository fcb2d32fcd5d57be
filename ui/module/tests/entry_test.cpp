// The printer interface's entry object: the dispatch of every family from
// tables of cases, through recording implementations put in through the
// entry object's CreateImplementation; the failure values when an object
// cannot be made or throws; the third face through a recording host; the
// driver variant's ids; the trace line of every operation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gdi/docevent.h"
#include "platform/spool/spool.h"
#include "ui/core/tests/settings_fixture.h"
#include "ui/module/docevent.h"
#include "ui/module/entrywrapper.h"
#include "ui/module/pageddi.h"

namespace {

using namespace DDI;

// What a recording implementation was asked: the operation and its
// arguments as numbers.
struct EntryCall {
    // Name of the operation as the recorder spelled it, mostly produced by the stringising macros
    // below, so it matches the method name letter for letter.
    std::string op;
    // Pointers are kept as addresses, so an expectation on them checks that the same pointer was
    // handed through, not what it points at.
    std::vector<intptr_t> args;
};
// Global because the recorders are created inside the entry object and the tests hold no pointer
// to them. It outlives a single test, so whoever counts calls has to clear it first; EntryDispatch
// does so in SetUp.
std::vector<EntryCall> entryCalls;

// Takes a mix of handles, pointers and integers of different widths. The C-style cast is what lets
// one template accept both pointers and integers, and the braced list keeps the arguments in the
// order given.
template <class... A>
void EntryRecord(const char* op, A... args) {
    entryCalls.push_back({op, {static_cast<intptr_t>((intptr_t)args)...}});
}

// Used when recording and again when writing the expected lists, so both sides turn a pointer into
// a number in the same way.
#define ZV_ARG_PTR(x) reinterpret_cast<intptr_t>(x)

// Three answers, 11, 12 and 13, let a test see from the return value alone which conversion
// operation was reached, in addition to the recorded name.
class RecConvert : public IDrvConvertDevModeImp {
public:
    BOOL CDMConvert(LPWSTR n, const DEVMODEW* i, DEVMODEW* o, LONG* c) override {
        EntryRecord("CDMConvert", ZV_ARG_PTR(n), ZV_ARG_PTR(i), ZV_ARG_PTR(o), ZV_ARG_PTR(c));
        return 11;
    }
    BOOL ForwardDriverDefault(LPWSTR n, const DEVMODEW* i, DEVMODEW* o, LONG* c) override {
        EntryRecord("ForwardDriverDefault", ZV_ARG_PTR(n), ZV_ARG_PTR(i), ZV_ARG_PTR(o), ZV_ARG_PTR(c));
        return 12;
    }
    BOOL CDMDriverDefault(LPWSTR n, const DEVMODEW* i, DEVMODEW* o, LONG* c) override {
        EntryRecord("CDMDriverDefault", ZV_ARG_PTR(n), ZV_ARG_PTR(i), ZV_ARG_PTR(o), ZV_ARG_PTR(c));
        return 13;
    }
};

// Each capability operation answers 1000 + its slot.
class RecCaps : public IDrvDeviceCapabilitiesImp {
public:
// Every generated operation returns the same 1000, so a test has to look at the recorded name,
// taken from #name, to tell one capability from another. The capability number arrives as a WORD
// and is recorded in that 16-bit form.
#define ZV_REC_DC(name)                                                                                  \
    DWORD name(HANDLE p, const WCHAR* d, WORD c, void* o, const DEVMODEW* m) override {                  \
        EntryRecord(#name, ZV_ARG_PTR(p), ZV_ARG_PTR(d), c, ZV_ARG_PTR(o), ZV_ARG_PTR(m));               \
        return 1000;                                                                                     \
    }
    // The list macro expands its argument once per capability operation. The trace test below
    // expands the same list, so an operation added to it gets a recorder here and a trace row
    // there without further edits.
    ZV_DEVICE_CAPABILITIES_OPERATIONS(ZV_REC_DC)
#undef ZV_REC_DC
};

// Shared by the device and the document sheets: both interfaces declare these operations with the
// same signatures, otherwise the overrides would not compile for one of them.
template <class I>
class RecSheets : public I {
public:
    // Init has no third parameter, so its record holds two numbers where the other reasons hold
    // three. Its answer 21 also differs from their 22.
    LONG Init(PROPSHEETUI_INFO* i, LPARAM init) override {
        EntryRecord("Init", ZV_ARG_PTR(i), init);
        return 21;
    }
// The last parameter is the lParam of the sheet call, recorded after lParamInit, so a swap of the
// two shows up in the argument list.
#define ZV_REC_REASON(name)                                              \
    LONG name(PROPSHEETUI_INFO* i, LPARAM init, LPARAM p) override {     \
        EntryRecord(#name, ZV_ARG_PTR(i), init, p);                      \
        return 22;                                                       \
    }
    ZV_REC_REASON(GetInfoHeader)
    ZV_REC_REASON(SetResult)
    ZV_REC_REASON(Destroy)
    ZV_REC_REASON(GetIcon)
#undef ZV_REC_REASON
};
class RecDocSheets : public RecSheets<IDrvDocumentPropertySheetsImp> {
public:
    // Set by RecordingDDI::CreateImplementation right after construction. A test changes the field
    // of the same name on the entry object, since it cannot reach this one.
    LONG simpleAnswer = 23;
    // Copies the header's fields at the time of the call, because the header may belong to the
    // caller's stack frame and be gone when the test looks. The record is address, cbSize, fMode,
    // pdmOut; a null header gives four zeros.
    LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* h) override {
        EntryRecord("SimpleDocumentProperties", ZV_ARG_PTR(h), h ? h->cbSize : 0, h ? h->fMode : 0,
                    h ? ZV_ARG_PTR(h->pdmOut) : 0);
        return simpleAnswer;
    }
};

class RecPrinterEvent : public IDrvPrinterEventImp {
public:
// Covers the events that take a name and flags. AttributesChanged is written out by hand because
// it has one more parameter.
#define ZV_REC_PE(name)                                  \
    BOOL name(LPWSTR n, ULONG f) override {              \
        EntryRecord(#name, ZV_ARG_PTR(n), f);            \
        return 31;                                       \
    }
    ZV_REC_PE(Initialize)
    ZV_REC_PE(Delete)
    ZV_REC_PE(AddConnection)
    ZV_REC_PE(DeleteConnection)
    ZV_REC_PE(CacheDelete)
    ZV_REC_PE(CacheRefresh)
    ZV_REC_PE(ConfigurationChange)
    ZV_REC_PE(ConfigurationUpdate)
#undef ZV_REC_PE
    BOOL AttributesChanged(LPWSTR n, ULONG f, LPARAM p) override {
        // The extra third number is the lParam, which the other printer events do not receive.
        EntryRecord("AttributesChanged", ZV_ARG_PTR(n), f, p);
        return 31;
    }
};

class RecQuery : public IDevQueryPrintExImp {
public:
    BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* i) override {
        EntryRecord("DevQueryPrintEx", ZV_ARG_PTR(i));
        return 41;
    }
};

// Unlike the general capabilities, both operations take the output buffer's size as a last
// parameter, recorded last so that a test can read it with args.back().
class RecSpl : public IDrvSplDeviceCapsImp {
public:
    DWORD DCMediaReady(HANDLE p, const WCHAR* d, WORD c, void* o, const DEVMODEW* m, DWORD n) override {
        EntryRecord("DCMediaReady", ZV_ARG_PTR(p), ZV_ARG_PTR(d), c, ZV_ARG_PTR(o), ZV_ARG_PTR(m), n);
        return 51;
    }
    DWORD DCPaperNames(HANDLE p, const WCHAR* d, WORD c, void* o, const DEVMODEW* m, DWORD n) override {
        EntryRecord("DCPaperNames", ZV_ARG_PTR(p), ZV_ARG_PTR(d), c, ZV_ARG_PTR(o), ZV_ARG_PTR(m), n);
        return 52;
    }
};

class RecDocEvent : public IDrvDocumentEventImp {
public:
// The document events are generated in groups by parameter list: handle alone, with input, with
// input and output, and with both sizes. All answer 61, so the name and the length of the argument
// list identify the call.
#define ZV_REC_1(name)                          \
    INT name(HANDLE p) override {               \
        EntryRecord(#name, ZV_ARG_PTR(p));      \
        return 61;                              \
    }
    ZV_REC_1(AbortDoc)
    ZV_REC_1(DeleteDC)
    ZV_REC_1(EndDocPost)
    ZV_REC_1(EndDocPre)
    ZV_REC_1(EndPage)
    ZV_REC_1(StartPage)
#undef ZV_REC_1
#define ZV_REC_3(name)                                           \
    INT name(HANDLE p, ULONG c, PVOID i) override {              \
        EntryRecord(#name, ZV_ARG_PTR(p), c, ZV_ARG_PTR(i));     \
        return 61;                                               \
    }
    ZV_REC_3(CreateDCPost)
    ZV_REC_3(ResetDCPost)
    ZV_REC_3(StartDocPre)
#undef ZV_REC_3
#define ZV_REC_4(name)                                                         \
    INT name(HANDLE p, ULONG c, PVOID i, PVOID o) override {                   \
        EntryRecord(#name, ZV_ARG_PTR(p), c, ZV_ARG_PTR(i), ZV_ARG_PTR(o));    \
        return 61;                                                             \
    }
    ZV_REC_4(CreateDCPre)
    ZV_REC_4(ResetDCPre)
#undef ZV_REC_4
#define ZV_REC_5(name)                                                                          \
    INT name(HANDLE p, ULONG c, PVOID i, ULONG co, PVOID o) override {                          \
        EntryRecord(#name, ZV_ARG_PTR(p), c, ZV_ARG_PTR(i), co, ZV_ARG_PTR(o));                 \
        return 61;                                                                              \
    }
    ZV_REC_5(Escape)
    ZV_REC_5(QueryFilter)
#undef ZV_REC_5
    INT StartDocPost(HANDLE p, ULONG c, DWORD job) override {
        // The job arrives as a number, not as a pointer to the input buffer, so the entry object
        // must have read the DWORD out of the buffer before calling here.
        EntryRecord("StartDocPost", ZV_ARG_PTR(p), c, job);
        return 61;
    }
};

// Initialize has no LPARAM while Delete has one. The different answers, 71 and 72, separate the
// two even before the names are compared.
class RecDriverEvent : public IDrvDriverEventImp {
public:
    BOOL Initialize(DWORD l, LPBYTE i) override {
        EntryRecord("Initialize", l, ZV_ARG_PTR(i));
        return 71;
    }
    BOOL Delete(DWORD l, LPBYTE i, LPARAM p) override {
        EntryRecord("Delete", l, ZV_ARG_PTR(i), p);
        return 72;
    }
};

// This family and the two after it have one operation each; their answers 81, 82 and 91 show that
// a call did not end up in a neighbouring family.
class RecColour : public IDrvQueryColorProfileImp {
public:
    BOOL DrvQueryColorProfile(HANDLE p, PDEVMODEW m, ULONG q, PVOID d, ULONG* s, ULONG* f) override {
        EntryRecord("DrvQueryColorProfile", ZV_ARG_PTR(p), ZV_ARG_PTR(m), q, ZV_ARG_PTR(d), ZV_ARG_PTR(s),
                    ZV_ARG_PTR(f));
        return 81;
    }
};
class RecJob : public IDrvQueryJobAttributesImp {
public:
    BOOL DrvQueryJobAttributes(HANDLE p, PDEVMODEW m, DWORD l, LPBYTE a) override {
        EntryRecord("DrvQueryJobAttributes", ZV_ARG_PTR(p), ZV_ARG_PTR(m), l, ZV_ARG_PTR(a));
        return 82;
    }
};
class RecUpgrade : public IDrvUpgradePrinterImp {
public:
    BOOL DrvUpgradePrinter(DWORD l, LPBYTE i) override {
        EntryRecord("DrvUpgradePrinter", l, ZV_ARG_PTR(i));
        return 91;
    }
};

// An implementation whose every capability throws.
class ThrowingCaps : public RecCaps {
public:
    // One operation throws an ordinary exception and the next std::bad_alloc, so both kinds can be
    // tested. The remaining operations are inherited from RecCaps and still answer 1000.
    DWORD DCPapers(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) override { throw std::runtime_error("x"); }
    DWORD DCBins(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) override { throw std::bad_alloc(); }
};

// The entry object with recording implementations.  mode: 0 records, 1 fails
// every creation, 2 makes throwing capabilities, 3 hands out an object of
// the wrong family.
class RecordingDDI : public CZVPageDDI {
public:
    // Read at each creation, so a test may change it between two calls on the same entry object.
    int mode = 0;
    // Delivered through a DWORD result. A negative value such as -3 travels as 0xFFFFFFFD and has
    // to come out as -3 again on the caller's side.
    LONG hostAnswer = 0;
    // When false the host returns without touching the result, which is how a sheet that was not
    // shown looks to the caller.
    bool hostPresent = true;
    // Ids are noted before the mode is looked at, so failed creations are listed too. An empty
    // list proves that a call was refused before an object was asked for.
    std::vector<DWORD> created;
    LPARAM hostParam = 0;
    // A copy of the header taken during the host call, so the fields can be examined after the
    // entry operation has returned.
    DOCUMENTPROPERTYHEADER hostDocument{};
    DEVICEPROPERTYHEADER hostDevice{};
    RecDocSheets* docSheets = nullptr;
    // Copied into each new RecDocSheets. It must therefore be set before the call under test, as a
    // change afterwards does not reach an object already made.
    LONG simpleAnswer = 23;

    // Each object is made with new and handed over through out; this class keeps no pointer to it,
    // so releasing it is up to the receiver.
    HRESULT CreateImplementation(DWORD id, IDDIImplementation** out) override {
        created.push_back(id);
        // Returns with *out untouched, so the caller must go by the HRESULT and not by the
        // pointer.
        if (mode == 1) return E_OUTOFMEMORY;
        // Creation succeeds here but yields an upgrade object whatever id was asked for. This
        // reaches the caller's check of the object's type, which a failed HRESULT would bypass.
        // For the upgrade id itself the object is the right one.
        if (mode == 3) {
            *out = new RecUpgrade;
            return id == kImpUpgradePrinter ? S_OK : S_OK;
        }
        switch (id) {
        case kImpConvertDevMode: *out = new RecConvert; break;
        // Mode 2 changes this family alone; the others record as in mode 0.
        case kImpDeviceCapabilities: *out = mode == 2 ? new ThrowingCaps : new RecCaps; break;
        case kImpDevicePropertySheets: *out = new RecSheets<IDrvDevicePropertySheetsImp>; break;
        case kImpDocumentPropertySheets: {
            auto* s = new RecDocSheets;
            s->simpleAnswer = simpleAnswer;
            *out = s;
            break;
        }
        case kImpPrinterEvent: *out = new RecPrinterEvent; break;
        case kImpDevQueryPrintEx: *out = new RecQuery; break;
        case kImpSplDeviceCaps: *out = new RecSpl; break;
        case kImpDocumentEvent: *out = new RecDocEvent; break;
        case kImpDriverEvent: *out = new RecDriverEvent; break;
        case kImpQueryColorProfile: *out = new RecColour; break;
        case kImpQueryJobAttributes: *out = new RecJob; break;
        case kImpUpgradePrinter: *out = new RecUpgrade; break;
        default: return E_INVALIDARG;
        }
        return S_OK;
    }

protected:
    // Does not call the sheet procedure it is given. It notes the parameter, copies the header and
    // supplies the prepared answer, so the tests see what the entry object passes to a host and
    // how it converts the host's result.
    void RunPropertySheetHost(HWND, PFNPROPSHEETUI, LPARAM param, DWORD* result) override {
        EntryRecord("host", param);
        hostParam = param;
        // Leaves before the result is written, so the value the caller put there beforehand
        // decides the outcome.
        if (!hostPresent) return;
        if (created.empty() || true) {
            // The header the host was given, copied while it lives.
            auto* h = reinterpret_cast<const WORD*>(param);
            // Both headers begin with a WORD holding their own size, and the sizes differ (48 and
            // 24 bytes where pointers have 64 bits). That first WORD therefore tells which struct
            // param points at.
            if (*h == sizeof(DOCUMENTPROPERTYHEADER)) std::memcpy(&hostDocument, h, sizeof hostDocument);
            if (*h == sizeof(DEVICEPROPERTYHEADER)) std::memcpy(&hostDevice, h, sizeof hostDevice);
        }
        *result = static_cast<DWORD>(hostAnswer);
    }
};

class EntryDispatch : public ::testing::Test {
protected:
    // Calls left over from an earlier test would make Only() report a wrong count.
    void SetUp() override { entryCalls.clear(); }
    // The framework builds a new fixture for each test, so modes and answers set on this object do
    // not carry over.
    RecordingDDI entry;
    // Expects exactly one recorded call and returns it. With no call it returns a static
    // placeholder, so the failing test goes on to print a comparison instead of reading an empty
    // vector. The reference points into entryCalls and is invalid after the next clear or record.
    const EntryCall& Only() {
        EXPECT_EQ(entryCalls.size(), 1u);
        static const EntryCall none{"(none)", {}};
        return entryCalls.empty() ? none : entryCalls.front();
    }
};

// The recorders store this handle as a number and do not use it as a printer, so it need not be
// open.
HANDLE const kEntryPrinter = reinterpret_cast<HANDLE>(0x1234);
// An array rather than a literal, because several entry operations take the name as a non-const
// LPWSTR.
WCHAR entryDevice[] = u"ZV-P4500";

}  // namespace

// Walks the capability numbers with their gaps: 0, 20, 21, 23, 24 and 36 have no operation and
// must fail without a call. The row 0x10002 shows the narrowing: its low 16 bits are 2, so it
// reaches DCPapers.
TEST_F(EntryDispatch, EveryCapabilityReachesItsOperationTakenAs16Bits) {
    struct Row {
        DWORD capability;
        const char* op;  // null: GDI_ERROR without a call
    } rows[] = {{1, "DCFields"},          {2, "DCPapers"},         {3, "DCPaperSize"},      {4, "DCMinExtent"},
                {5, "DCMaxExtent"},       {6, "DCBins"},           {7, "DCDuplex"},         {8, "DCSize"},
                {9, "DCExtra"},           {10, "DCVersion"},       {11, "DCDriver"},        {12, "DCBinNames"},
                {13, "DCEnumResolutions"}, {14, "DCFileDependencies"}, {15, "DCTrueType"},  {16, "DCPaperNames"},
                {17, "DCOrientation"},    {18, "DCCopies"},        {19, "DCBinAdjust"},     {20, nullptr},
                {21, nullptr},            {22, "DCCollate"},       {23, nullptr},           {24, nullptr},
                {25, "DCPersonality"},    {26, "DCPrintRate"},     {27, "DCPrintRateUnit"}, {28, "DCPrinterMem"},
                {29, "DCMediaReady"},     {30, "DCStaple"},        {31, "DCPrintRatePPM"},  {32, "DCColorDevice"},
                {33, "DCNup"},            {34, "DCMediaTypeNames"}, {35, "DCMediaTypes"},   {36, nullptr},
                {0, nullptr},             {0x10002, "DCPapers"}};
    BYTE output[8];
    DEVMODEW devmode{};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.capability);
        // Cleared per row, since Only() expects a single call.
        entryCalls.clear();
        const DWORD answer = entry.DeviceCapabilities(kEntryPrinter, entryDevice, r.capability, output, &devmode);
        if (r.op == nullptr) {
            EXPECT_EQ(answer, DC_GDI_ERROR);
            EXPECT_TRUE(entryCalls.empty());
            continue;
        }
        EXPECT_EQ(answer, 1000u);
        const EntryCall& c = Only();
        EXPECT_EQ(c.op, r.op);
        // The whole argument list is compared, which catches swapped parameters. For 0x10002 the
        // expected third number is 0x10002 & 0xFFFF = 2, not the original value.
        EXPECT_EQ(c.args, (std::vector<intptr_t>{ZV_ARG_PTR(kEntryPrinter), ZV_ARG_PTR(entryDevice),
                                                 intptr_t(r.capability & 0xFFFF), ZV_ARG_PTR(output),
                                                 ZV_ARG_PTR(&devmode)}));
    }
}

// The reasons 0 to 4 must reach the same operations through both the device and the document
// sheets, and reason 5 none at all. The second half covers calls that are turned away before the
// reason matters.
TEST_F(EntryDispatch, SheetReasonsForBothSheets) {
    PROPSHEETUI_INFO info{};
    // Must not be zero: a zero lParamInit is answered with -1 before any dispatch, as the end of
    // this test shows.
    info.lParamInit = 0x77;
    for (WORD reason = 0; reason <= 5; ++reason) {
        SCOPED_TRACE(reason);
        // Indexed by the reason, so the order of the names is the expected mapping: 2 is Destroy
        // and 3 is SetResult.
        static const char* const ops[] = {"Init", "GetInfoHeader", "Destroy", "SetResult", "GetIcon"};
        info.Reason = reason;
        for (int document = 0; document < 2; ++document) {
            entryCalls.clear();
            const LONG r = document ? entry.DocumentPropertySheets(&info, 0x55) : entry.DevicePropertySheets(&info, 0x55);
            if (reason == 5) {
                EXPECT_EQ(r, -1);
                EXPECT_TRUE(entryCalls.empty());
                continue;
            }
            const EntryCall& c = Only();
            EXPECT_EQ(c.op, ops[reason]);
            // The call's lParam, 0x55, is not passed on for Init; for the other reasons it follows
            // the 0x77 of lParamInit.
            if (reason == 0) {
                EXPECT_EQ(r, 21);
                EXPECT_EQ(c.args, (std::vector<intptr_t>{ZV_ARG_PTR(&info), 0x77}));
            } else {
                EXPECT_EQ(r, 22);
                EXPECT_EQ(c.args, (std::vector<intptr_t>{ZV_ARG_PTR(&info), 0x77, 0x55}));
            }
        }
    }
    // No information, or one without lParamInit: -1 without an object.
    entryCalls.clear();
    info.lParamInit = 0;
    // The loop above created objects, so the list has to be emptied before it can show that the
    // refused calls create none.
    entry.created.clear();
    EXPECT_EQ(entry.DevicePropertySheets(nullptr, 0x55), -1);
    EXPECT_EQ(entry.DevicePropertySheets(&info, 0x55), -1);
    EXPECT_EQ(entry.DocumentPropertySheets(&info, 0x55), -1);
    // With no information and a zero lParam there is no header to fall back on, so this fails,
    // whereas the same call with a header address further down succeeds.
    EXPECT_EQ(entry.DocumentPropertySheets(nullptr, 0), -1);
    EXPECT_TRUE(entryCalls.empty());
    EXPECT_TRUE(entry.created.empty());
    // The document sheets without information: the simple properties of the
    // header that lParam carries.
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    // The lParam is taken as the address of a document header. The 23 is the recorder's simple
    // answer, handed back unchanged.
    EXPECT_EQ(entry.DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 23);
    EXPECT_EQ(Only().op, "SimpleDocumentProperties");
    EXPECT_EQ(Only().args[0], ZV_ARG_PTR(&header));
}

TEST_F(EntryDispatch, PrinterEventsZeroToNine) {
    // Indexed by the event number. Note the order at 5 and 6: CacheRefresh comes before
    // CacheDelete.
    static const char* const ops[] = {"ConfigurationChange", "AddConnection", "DeleteConnection", "Initialize",
                                      "Delete", "CacheRefresh", "CacheDelete", "AttributesChanged",
                                      "ConfigurationUpdate"};
    for (INT event = 0; event <= 9; ++event) {
        SCOPED_TRACE(event);
        entryCalls.clear();
        const BOOL r = entry.PrinterEvent(entryDevice, event, 0x5, 0x99);
        // An event number without an operation is answered TRUE, not as a failure, and nothing is
        // called.
        if (event == 9) {
            EXPECT_EQ(r, TRUE);
            EXPECT_TRUE(entryCalls.empty());
            continue;
        }
        EXPECT_EQ(r, 31);
        EXPECT_EQ(Only().op, ops[event]);
        std::vector<intptr_t> args = {ZV_ARG_PTR(entryDevice), 5};
        // Event 7, AttributesChanged, is the one that passes the lParam on. For the others 0x99
        // must not appear in the record.
        if (event == 7) args.push_back(0x99);
        EXPECT_EQ(Only().args, args);
    }
}

// Checks how many of the seven parameters each escape hands on. The input size 8 and output size 9
// differ on purpose of the comparison, so an exchange of the two would be seen; the recorders do
// not read the buffers, which are shorter.
TEST_F(EntryDispatch, DocumentEscapesOneToFifteen) {
    DWORD job = 4711;
    BYTE in[4] = {}, out[4] = {};
    struct Row {
        INT escape;
        const char* op;
        std::vector<intptr_t> args;
    } rows[] = {
        {1, "CreateDCPre", {ZV_ARG_PTR(kEntryPrinter), 8, ZV_ARG_PTR(in), ZV_ARG_PTR(out)}},
        {2, "CreateDCPost", {ZV_ARG_PTR(kEntryPrinter), 8, ZV_ARG_PTR(in)}},
        {3, "ResetDCPre", {ZV_ARG_PTR(kEntryPrinter), 8, ZV_ARG_PTR(in), ZV_ARG_PTR(out)}},
        {4, "ResetDCPost", {ZV_ARG_PTR(kEntryPrinter), 8, ZV_ARG_PTR(in)}},
        {5, "StartDocPre", {ZV_ARG_PTR(kEntryPrinter), 8, ZV_ARG_PTR(in)}},
        {6, "StartPage", {ZV_ARG_PTR(kEntryPrinter)}},
        {7, "EndPage", {ZV_ARG_PTR(kEntryPrinter)}},
        {8, "EndDocPre", {ZV_ARG_PTR(kEntryPrinter)}},
        {9, "AbortDoc", {ZV_ARG_PTR(kEntryPrinter)}},
        {10, "DeleteDC", {ZV_ARG_PTR(kEntryPrinter)}},
        {11, "Escape", {ZV_ARG_PTR(kEntryPrinter), 8, ZV_ARG_PTR(in), 9, ZV_ARG_PTR(out)}},
        {12, "EndDocPost", {ZV_ARG_PTR(kEntryPrinter)}},
        {13, "StartDocPost", {ZV_ARG_PTR(kEntryPrinter), 8, 4711}},
        {14, "QueryFilter", {ZV_ARG_PTR(kEntryPrinter), 8, ZV_ARG_PTR(in), 9, ZV_ARG_PTR(out)}},
        {15, nullptr, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.escape);
        entryCalls.clear();
        // Escape 13 interprets its input as a pointer to the job number. The expected record
        // therefore holds 4711 itself, while the other rows expect the address of the buffer.
        PVOID pvIn = r.escape == 13 ? static_cast<PVOID>(&job) : static_cast<PVOID>(in);
        const INT answer = entry.DocumentEvent(kEntryPrinter, nullptr, r.escape, 8, pvIn, 9, out);
        // Escape 15 has no operation: the answer is 0 and no call is recorded.
        if (r.op == nullptr) {
            EXPECT_EQ(answer, 0);
            EXPECT_TRUE(entryCalls.empty());
            continue;
        }
        EXPECT_EQ(answer, 61);
        EXPECT_EQ(Only().op, r.op);
        EXPECT_EQ(Only().args, r.args);
    }
}

TEST_F(EntryDispatch, DriverEventsConversionModesAndTheOneOperationFamilies) {
    BYTE info[8] = {};
    // The last argument, 7, is dropped for Initialize but appears in the record of Delete below.
    EXPECT_EQ(entry.DriverEvent(1, 3, info, 7), 71);
    EXPECT_EQ(Only().args, (std::vector<intptr_t>{3, ZV_ARG_PTR(info)}));
    entryCalls.clear();
    EXPECT_EQ(entry.DriverEvent(2, 3, info, 7), 72);
    EXPECT_EQ(Only().args, (std::vector<intptr_t>{3, ZV_ARG_PTR(info), 7}));
    entryCalls.clear();
    // An event number outside install and delete is refused with FALSE, without a call.
    EXPECT_EQ(entry.DriverEvent(DRIVER_EVENT_VERSION_CHANGE, 3, info, 7), FALSE);
    EXPECT_TRUE(entryCalls.empty());

    DEVMODEW in{}, out{};
    LONG needed = 7000;
    // The mapping crosses over where the names suggest otherwise: CDM_DRIVER_DEFAULT goes to
    // ForwardDriverDefault, and CDM_CONVERT351 goes to CDMDriverDefault. Modes 0 and 3 match no
    // operation.
    struct Row {
        DWORD mode;
        BOOL answer;
        const char* op;
    } rows[] = {{CDM_CONVERT, 11, "CDMConvert"}, {CDM_DRIVER_DEFAULT, 12, "ForwardDriverDefault"},
                {CDM_CONVERT351, 13, "CDMDriverDefault"}, {3, FALSE, nullptr}, {0, FALSE, nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        entryCalls.clear();
        // Reset so that an error code left by an earlier row cannot satisfy the check below.
        SetLastError(0);
        EXPECT_EQ(entry.ConvertDevMode(entryDevice, &in, &out, &needed, r.mode), r.answer);
        if (r.op == nullptr) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
            EXPECT_TRUE(entryCalls.empty());
        } else {
            EXPECT_EQ(Only().op, r.op);
            EXPECT_EQ(Only().args, (std::vector<intptr_t>{ZV_ARG_PTR(entryDevice), ZV_ARG_PTR(&in), ZV_ARG_PTR(&out),
                                                          ZV_ARG_PTR(&needed)}));
        }
    }
    entryCalls.clear();
    SetLastError(0);
    // A valid mode with a null size pointer is refused in the same way as an unknown mode, and no
    // operation sees the null.
    EXPECT_EQ(entry.ConvertDevMode(entryDevice, &in, &out, nullptr, CDM_CONVERT), FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(entryCalls.empty());

    // The next four calls are recorded without clearing in between, so their order fixes the
    // indexes used below: 1 is the colour profile and 3 the upgrade.
    DEVQUERYPRINT_INFO query{};
    EXPECT_EQ(entry.DevQueryPrintEx(&query), 41);
    EXPECT_EQ(entry.QueryColorProfile(kEntryPrinter, &in, 2, info, nullptr, nullptr), 81);
    EXPECT_EQ(entry.QueryJobAttributes(kEntryPrinter, &in, 1, info), 82);
    EXPECT_EQ(entry.UpgradePrinter(1, info), 91);
    // Stops the test on a wrong count, because the following lines index into the vector.
    ASSERT_EQ(entryCalls.size(), 4u);
    EXPECT_EQ(entryCalls[3].args, (std::vector<intptr_t>{1, ZV_ARG_PTR(info)}));
    EXPECT_EQ(entryCalls[1].args, (std::vector<intptr_t>{ZV_ARG_PTR(kEntryPrinter), ZV_ARG_PTR(&in), 2,
                                                         ZV_ARG_PTR(info), 0, 0}));

    // The spooler's two capabilities get the buffer size; the others none.
    entryCalls.clear();
    WCHAR names[128];
    EXPECT_EQ(entry.SplDeviceCaps(kEntryPrinter, entryDevice, DC_PAPERNAMES, names, 128, &in), 52u);
    EXPECT_EQ(entry.SplDeviceCaps(kEntryPrinter, entryDevice, DC_MEDIAREADY, names, 128, &in), 51u);
    // The spooler variant knows two capabilities. DC_PAPERS is valid in the general dispatch but
    // fails here, so two calls are counted for three requests.
    EXPECT_EQ(entry.SplDeviceCaps(kEntryPrinter, entryDevice, DC_PAPERS, names, 128, &in), DC_GDI_ERROR);
    ASSERT_EQ(entryCalls.size(), 2u);
    EXPECT_EQ(entryCalls[0].args.back(), 128);
}

// Every entry operation when its object cannot be made, or is of another
// family: the interface's failure value.
TEST_F(EntryDispatch, FailedCreationGivesEachFamilysFailureValue) {
    // Mode 1 fails the creation; mode 3 succeeds with an object of a foreign type. The caller must
    // not be able to tell the two apart.
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        entry.mode = mode;
        PROPSHEETUI_INFO info{};
        info.lParamInit = 1;
        LONG needed = 0;
        DEVMODEW dm{};
        SetLastError(0);
        EXPECT_EQ(entry.ConvertDevMode(entryDevice, &dm, &dm, &needed, CDM_CONVERT), FALSE);
        // Differs from the ERROR_INVALID_PARAMETER that bad arguments give, so a caller can
        // distinguish a missing implementation from a wrong call.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
        EXPECT_EQ(entry.DeviceCapabilities(kEntryPrinter, entryDevice, DC_NUP, nullptr, nullptr), DC_GDI_ERROR);
        EXPECT_EQ(entry.DevicePropertySheets(&info, 0), -1);
        EXPECT_EQ(entry.DocumentPropertySheets(&info, 0), -1);
        // The failure value is not uniform: printer events, the print query, the colour profile
        // and the job attributes answer TRUE when no object is available, while driver events and
        // conversions answer FALSE.
        EXPECT_EQ(entry.PrinterEvent(entryDevice, 3, 0, 0), TRUE);
        EXPECT_EQ(entry.DevQueryPrintEx(nullptr), TRUE);
        EXPECT_EQ(entry.SplDeviceCaps(kEntryPrinter, entryDevice, DC_PAPERNAMES, nullptr, 0, nullptr), DC_GDI_ERROR);
        EXPECT_EQ(entry.DocumentEvent(kEntryPrinter, nullptr, 5, 0, nullptr, 0, nullptr), 0);
        EXPECT_EQ(entry.DriverEvent(1, 3, nullptr, 0), FALSE);
        EXPECT_EQ(entry.QueryColorProfile(kEntryPrinter, nullptr, 0, nullptr, nullptr, nullptr), TRUE);
        EXPECT_EQ(entry.QueryJobAttributes(kEntryPrinter, nullptr, 0, nullptr), TRUE);
        // Left out for mode 3, where the object handed out is the right one for this family: it
        // would record the call and answer 91, and the check for an empty record would fail.
        if (mode == 1) {
            EXPECT_EQ(entry.UpgradePrinter(1, nullptr), TRUE);
        }
        EXPECT_TRUE(entryCalls.empty());
    }
}

// The export wrapper: an implementation that throws gives the family's
// failure value; so does an entry object that cannot be made.
TEST_F(EntryDispatch, ExceptionsBecomeTheExportsFailureValue) {
    // RunEntry builds the entry object itself and passes it to the callback, so the mode has to be
    // set in the constructor.
    struct ThrowingEntry : RecordingDDI {
        ThrowingEntry() { mode = 2; }
    };
    // The printer arguments do not matter here; the capability alone selects whether the operation
    // throws.
    auto caps = [](WORD cap) {
        return RunEntry<ThrowingEntry, DWORD>(kCapabilitiesFailure, [&](ThrowingEntry& e) {
            return e.DeviceCapabilities(kEntryPrinter, nullptr, cap, nullptr, nullptr);
        });
    };
    EXPECT_EQ(caps(DC_PAPERS), DC_GDI_ERROR) << "an exception";
    EXPECT_EQ(caps(DC_BINS), DC_GDI_ERROR) << "out of memory";
    // A counter-check: the same entry type passes a normal answer through, so the failures above
    // come from the exceptions and not from the wrapper refusing the type.
    EXPECT_EQ(caps(DC_NUP), 1000u) << "an operation that does not throw";
    // Throws while the implementation is being created, an earlier point than the throwing
    // capabilities, which fail inside the operation.
    struct ThrowingSheets : RecordingDDI {
        HRESULT CreateImplementation(DWORD, IDDIImplementation**) override { throw std::runtime_error("x"); }
    };
    // With lParamInit left at zero the sheets would answer -1 by themselves and the test would
    // pass without an exception having been thrown.
    PROPSHEETUI_INFO info{};
    info.lParamInit = 1;
    EXPECT_EQ((RunEntry<ThrowingSheets, LONG>(kPropertySheetsFailure,
                                              [&](ThrowingSheets& e) { return e.DocumentPropertySheets(&info, 0); })),
              -1);
    EXPECT_EQ((RunEntry<ThrowingSheets, INT>(0, [&](ThrowingSheets& e) {
                  return e.DocumentEvent(nullptr, nullptr, 5, 0, nullptr, 0, nullptr);
              })),
              0);
    // Its nothrow operator new returns null, so the entry object cannot be made. Declaring this
    // form in the class hides the global ones, so the wrapper has to allocate with std::nothrow
    // for this to compile.
    struct NoMemory {
        static void* operator new(size_t, const std::nothrow_t&) noexcept { return nullptr; }
        static void operator delete(void*) {}
    };
    // The callback would answer 5. Getting the failure value instead shows that it was not run on
    // a null object.
    EXPECT_EQ((RunEntry<NoMemory, DWORD>(kCapabilitiesFailure, [](NoMemory&) { return DWORD(5); })), DC_GDI_ERROR);
}

// Covers the functions that an application calls directly: a size query, the dialog through the
// host, and the simple path without a dialog. The checks follow that order because the later parts
// change the entry object's answers and mode.
TEST_F(EntryDispatch, ThirdFaceThroughARecordingHost) {
    DEVMODEW in{}, out{};
    // fMode 0 or no output: the DEVMODE size, nothing run.
    EXPECT_EQ(entry.DocumentProperties(nullptr, kEntryPrinter, entryDevice, &out, &in, 0, nullptr), 7000);
    // A prompt is requested, yet without an output DEVMODE the call is treated as a size query and
    // no dialog is run.
    EXPECT_EQ(entry.DocumentProperties(nullptr, kEntryPrinter, entryDevice, nullptr, &in, DM_PROMPT, nullptr), 7000);
    EXPECT_EQ(entry.AdvancedDocumentProperties(nullptr, kEntryPrinter, entryDevice, nullptr, &in, nullptr), 7000);
    EXPECT_TRUE(entryCalls.empty());
    // DM_PROMPT: the host's answer as IDOK, IDCANCEL or itself.
    for (LONG answer : {5L, 0L, -3L}) {
        SCOPED_TRACE(answer);
        entryCalls.clear();
        entry.hostAnswer = answer;
        // The host's 5 becomes IDOK, 0 becomes IDCANCEL, and -3 is returned as it is, so an error
        // code survives the conversion.
        const LONG r = entry.DocumentProperties(nullptr, kEntryPrinter, entryDevice, &out, &in,
                                                DM_PROMPT | DM_COPY, nullptr);
        EXPECT_EQ(r, answer > 0 ? IDOK : answer == 0 ? IDCANCEL : answer);
        // Has to come before the advanced call below, which records a second host call in the same
        // round.
        EXPECT_EQ(Only().op, "host");
        EXPECT_EQ(entry.hostDocument.cbSize, 48);
        EXPECT_EQ(entry.hostDocument.hPrinter, kEntryPrinter);
        EXPECT_EQ(entry.hostDocument.pszPrinterName, entryDevice);
        EXPECT_EQ(entry.hostDocument.pdmIn, &in);
        EXPECT_EQ(entry.hostDocument.pdmOut, &out);
        EXPECT_EQ(entry.hostDocument.fMode, DM_PROMPT | DM_COPY);
        // The advanced form: fMode 0x16, 1 only for a positive answer.
        entry.hostDocument = {};
        // This form folds errors into refusal: the host's -3 gives 0 here, although
        // DocumentProperties returned -3 for the same answer.
        EXPECT_EQ(entry.AdvancedDocumentProperties(nullptr, kEntryPrinter, entryDevice, &out, &in, nullptr),
                  answer > 0 ? 1 : 0);
        // The copied header was emptied just before, so the value cannot stem from the preceding
        // DocumentProperties call.
        EXPECT_EQ(entry.hostDocument.fMode, 0x16u);
    }
    // Without DM_PROMPT the simple properties answer.
    entryCalls.clear();
    // The recorder answers 23, and any such positive value is reported as IDOK. No host call is
    // recorded, since Only() finds the simple operation alone.
    EXPECT_EQ(entry.DocumentProperties(nullptr, kEntryPrinter, entryDevice, &out, &in, DM_COPY, nullptr), IDOK);
    EXPECT_EQ(Only().op, "SimpleDocumentProperties");
    EXPECT_EQ(Only().args[1], 48);
    EXPECT_EQ(Only().args[2], intptr_t(DM_COPY));
    EXPECT_EQ(Only().args[3], ZV_ARG_PTR(&out));
    entry.simpleAnswer = -2;
    // A negative simple answer is passed through like a negative host answer.
    EXPECT_EQ(entry.DocumentProperties(nullptr, kEntryPrinter, entryDevice, &out, &in, DM_COPY, nullptr), -2);
    // The sheets answer -1 when their object cannot be made, but this path must end in IDCANCEL,
    // so the failure is not handed on as -1.
    entry.mode = 1;
    EXPECT_EQ(entry.DocumentProperties(nullptr, kEntryPrinter, entryDevice, &out, &in, DM_COPY, nullptr), IDCANCEL)
        << "simple properties that cannot be made answer 0";
}

// The driver variant: its ids and the DEVMODE size.
TEST(EntryVariant, CreateImplementationByIdAndTheDevmodeSize) {
    CZVPageDDI entry;
    DWORD size = 0;
    EXPECT_EQ(entry.GetDevmodeSize(&size), S_OK);
    EXPECT_EQ(size, 7000u);
    // Id 2 is valid, so the refusal is due to the missing out pointer.
    EXPECT_EQ(entry.CreateImplementation(2, nullptr), E_INVALIDARG);
    for (DWORD id : {0u, 8u, 9u, 10u, 16u, 0xFFFFFFFFu}) {
        // Starts from a non-null value to show that the out pointer is reset on failure. The
        // address 1 is compared and not dereferenced.
        IDDIImplementation* out = reinterpret_cast<IDDIImplementation*>(1);
        EXPECT_EQ(entry.CreateImplementation(id, &out), E_INVALIDARG) << id;
        EXPECT_EQ(out, nullptr);
    }
    // Ids 2, 7 and 11 are checked against the driver's own classes, the rest against the family
    // interface. The dynamic_cast is needed because CreateImplementation hands everything out as
    // the common base type.
    struct Row {
        DWORD id;
        std::function<bool(IDDIImplementation*)> is;
    } rows[] = {
        {1, [](IDDIImplementation* o) { return dynamic_cast<IDrvConvertDevModeImp*>(o) != nullptr; }},
        {2, [](IDDIImplementation* o) { return dynamic_cast<CZVPageDrvDeviceCapabilitiesImp*>(o) != nullptr; }},
        {3, [](IDDIImplementation* o) { return dynamic_cast<IDrvDevicePropertySheetsImp*>(o) != nullptr; }},
        {4, [](IDDIImplementation* o) { return dynamic_cast<IDrvDocumentPropertySheetsImp*>(o) != nullptr; }},
        {5, [](IDDIImplementation* o) { return dynamic_cast<IDrvPrinterEventImp*>(o) != nullptr; }},
        {6, [](IDDIImplementation* o) { return dynamic_cast<IDevQueryPrintExImp*>(o) != nullptr; }},
        {7, [](IDDIImplementation* o) { return dynamic_cast<CZVPageDrvSplDeviceCapsImp*>(o) != nullptr; }},
        {11, [](IDDIImplementation* o) { return dynamic_cast<CZVPageDrvDocumentEventImp*>(o) != nullptr; }},
        {12, [](IDDIImplementation* o) { return dynamic_cast<IDrvDriverEventImp*>(o) != nullptr; }},
        {13, [](IDDIImplementation* o) { return dynamic_cast<IDrvQueryColorProfileImp*>(o) != nullptr; }},
        {14, [](IDDIImplementation* o) { return dynamic_cast<IDrvQueryJobAttributesImp*>(o) != nullptr; }},
        {15, [](IDDIImplementation* o) { return dynamic_cast<IDrvUpgradePrinterImp*>(o) != nullptr; }},
    };
    for (const Row& r : rows) {
        IDDIImplementation* out = nullptr;
        // Ends the test on failure, so a null object is neither examined nor deleted.
        ASSERT_EQ(entry.CreateImplementation(r.id, &out), S_OK) << r.id;
        EXPECT_TRUE(r.is(out)) << r.id;
        // The caller owns what it was given. Deleting through the base pointer requires
        // IDDIImplementation to keep a virtual destructor.
        delete out;
    }
    // The trivial families answer TRUE.
    EXPECT_EQ(entry.DevQueryPrintEx(nullptr), TRUE);
    EXPECT_EQ(entry.QueryColorProfile(nullptr, nullptr, 0, nullptr, nullptr, nullptr), TRUE);
    EXPECT_EQ(entry.QueryJobAttributes(nullptr, nullptr, 0, nullptr), TRUE);
    // A reason the sheets do not know; a printer event for no printer; the
    // upgrade refuses a null record.
    PROPSHEETUI_INFO info{};
    // Non-zero so that the unknown reason 99, and not the check for a missing lParamInit, produces
    // the -1 below.
    info.lParamInit = 1;
    info.Reason = 99;
    EXPECT_EQ(entry.DocumentPropertySheets(&info, 0), -1);
    EXPECT_EQ(entry.DevicePropertySheets(&info, 0), -1);
    EXPECT_EQ(entry.PrinterEvent(nullptr, 3, 0, 0), TRUE);
    // FALSE comes from the real implementation turning down the null record; an upgrade whose
    // object cannot be made answers TRUE, as tested above.
    EXPECT_EQ(entry.UpgradePrinter(1, nullptr), FALSE);
    EXPECT_NE(ModuleInstance(), nullptr);
}

TEST(EntryVariant, AnsiToWideOfAnEmptyText) {
    // The old content proves that converting an empty text clears the output and still reports
    // success, rather than returning early and leaving it as it was.
    std::u16string out = u"old";
    EXPECT_TRUE(AnsiToWide("", out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(AnsiToWide("Tray", out));
    EXPECT_EQ(out, u"Tray");
}

// PrinterProperties on the spooler stand-in: the write of "ZVPermission"
// tells whether the user may change the printer; without a host nothing is
// reported as shown.
class EntryPrinterProperties : public settings_test::SettingsTest {};

// Goes through three situations in order: a handle with full access, one without, and a host that
// does not run. The entry object is kept throughout, so each step resets the answers it depends
// on.
TEST_F(EntryPrinterProperties, PermissionAndAMissingHost) {
    InstallSample();
    if (HasFatalFailure()) return;
    entryCalls.clear();
    RecordingDDI entry;
    entry.hostAnswer = 1;
    // The access right requested here is what separates the first handle from the second; it leads
    // to Flags 0 instead of DPS_NOPERMISSION.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(settings_test::kPrinter), &admin, &all));
    EXPECT_EQ(entry.PrinterProperties(nullptr, admin, nullptr), TRUE);
    EXPECT_EQ(entry.hostDevice.cbSize, 24);
    EXPECT_EQ(entry.hostDevice.Flags, 0);
    EXPECT_EQ(entry.hostDevice.hPrinter, admin);
    // The device header carries the handle but no printer name.
    EXPECT_EQ(entry.hostDevice.pszPrinterName, nullptr);
    ClosePrinter(admin);
    HANDLE user = OpenPrinterHandle();
    // A zero result from the host is reported as FALSE, while the permission flag is still passed
    // to it.
    entry.hostAnswer = 0;
    EXPECT_EQ(entry.PrinterProperties(nullptr, user, nullptr), FALSE);
    EXPECT_EQ(entry.hostDevice.Flags, DPS_NOPERMISSION);
    entry.hostPresent = false;
    // The host would answer 1, but it is absent and does not deliver it. FALSE therefore shows
    // that the result is preset to a value meaning not shown.
    entry.hostAnswer = 1;
    EXPECT_EQ(entry.PrinterProperties(nullptr, user, nullptr), FALSE) << "a sheet that never ran";
    ClosePrinter(user);
    // The real host loader finds no property-sheet host here.
    CZVPageDDI plain;
    EXPECT_EQ(plain.PrinterProperties(nullptr, nullptr, nullptr), FALSE);
    DEVMODEW dm{};
    // A missing host leaves the dialog's result at zero, which DocumentProperties turns into
    // IDCANCEL rather than an error.
    EXPECT_EQ(plain.DocumentProperties(nullptr, nullptr, nullptr, &dm, &dm, DM_PROMPT, nullptr), IDCANCEL);
}

// The trace: one line per operation, exactly its text (a forwarder two), and
// nothing with TraceMode 0.
class EntryTrace : public settings_test::SettingsTest {
protected:
    // Reduces the log to the operation names, dropping the part of each line that begins with "
    // ,". The expected lists can then be written without arguments.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        const std::string text = settings_test::ReadText(AppData() / "ZAVRO" / "PRINTER" / "trace.log");
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            // A last line without a line break is still taken. The position then moves past the
            // end and the loop stops.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            // For example "A::B  , 3" is cut to "A::B " at the space directly before the comma;
            // the trimming loop then removes the remaining space.
            const size_t comma = line.find(" ,");
            if (comma != std::string::npos) line = line.substr(0, comma);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(line);
            // Skips the two characters of the line break, so a log that ends in one does not yield
            // an extra empty entry.
            at = end + 2;
        }
        return out;
    }
};

// First builds a table of calls with their expected trace lines, then runs it twice: once with
// tracing on, comparing the log after each call, and once with tracing off, when no log may
// appear.
TEST_F(EntryTrace, EveryOperationWritesItsLine) {
    StoreSetText(u"SOFTWARE\\ZAVRO\\PRINTER\\", u"TraceMode", u"1");
    const std::filesystem::path log = AppData() / "ZAVRO" / "PRINTER" / "trace.log";
    CZVPageDDI entry;
    // The calls are stored instead of run at once, so the log can be removed right before each of
    // them and the same rows can be used again for the second pass.
    struct Row {
        std::function<void()> call;
        std::vector<std::string> lines;
    };
    std::vector<Row> rows;
    const char* const caps[] = {
#define ZV_DC_NAME(name) #name,
        ZV_DEVICE_CAPABILITIES_OPERATIONS(ZV_DC_NAME)
#undef ZV_DC_NAME
    };
    // Called directly, not through the entry object. The rows keep a reference to it, so it has to
    // live until the last loop is done.
    CZVPageDrvDeviceCapabilitiesImp dc;
    for (const char* name : caps) {
        std::vector<std::string> lines = {std::string("DrvDeviceCapabilities::") + name};
        // These operations call another capability to get their result, and that one writes its
        // own line after theirs. The same holds for DCPrintRatePPM and DCPrintRate.
        if (std::string(name) == "DCPapers" || std::string(name) == "DCPaperNames")
            lines.push_back("DrvDeviceCapabilities::DCPaperSize");
        if (std::string(name) == "DCPrintRatePPM") lines.push_back("DrvDeviceCapabilities::DCPrintRate");
        // The name is captured by value because the loop variable changes; by reference, the
        // stored calls would refer to a variable that is gone.
        rows.push_back({[&dc, name] {
// A method cannot be chosen by a string at run time, so the list expands to one comparison per
// operation, of which the matching one makes the call.
#define ZV_DC_CALL(op) \
    if (std::string(name) == #op) {                  \
        dc.op(nullptr, nullptr, 0, nullptr, nullptr); \
    }
                            ZV_DEVICE_CAPABILITIES_OPERATIONS(ZV_DC_CALL)
#undef ZV_DC_CALL
                        },
                        lines});
    }
    // No printer of this name is installed. The lines are expected all the same, so tracing does
    // not depend on the conversion succeeding.
    WCHAR nobody[] = u"no such printer";
    DEVMODEW dm{};
    LONG needed = 0;
    rows.push_back({[&] { entry.ConvertDevMode(nobody, &dm, &dm, &needed, CDM_CONVERT); },
                    {"DrvConvertDevMode::CDMConvert"}});
    // Two identical lines: the forwarding operation writes the name of its target, and the target
    // then writes its own line. CDM_CONVERT351 reaches the target directly and gives one.
    rows.push_back({[&] { entry.ConvertDevMode(nobody, &dm, &dm, &needed, CDM_DRIVER_DEFAULT); },
                    {"DrvConvertDevMode::CDMDriverDefault", "DrvConvertDevMode::CDMDriverDefault"}});
    rows.push_back({[&] { entry.ConvertDevMode(nobody, &dm, &dm, &needed, CDM_CONVERT351); },
                    {"DrvConvertDevMode::CDMDriverDefault"}});
    rows.push_back({[&] { entry.SplDeviceCaps(nullptr, nullptr, DC_PAPERNAMES, nullptr, 0, nullptr); },
                    {"DrvSplDeviceCaps::DCPaperNames"}});
    rows.push_back({[&] { entry.SplDeviceCaps(nullptr, nullptr, DC_MEDIAREADY, nullptr, 0, nullptr); },
                    {"DrvSplDeviceCaps::DCMediaReady"}});
    rows.push_back({[&] { entry.DevQueryPrintEx(nullptr); }, {"DevQueryPrintEx::DevQueryPrintEx"}});
    rows.push_back({[&] { entry.QueryColorProfile(nullptr, nullptr, 0, nullptr, nullptr, nullptr); },
                    {"DrvQueryColorProfile::DrvQueryColorProfile"}});
    rows.push_back({[&] { entry.QueryJobAttributes(nullptr, nullptr, 0, nullptr); },
                    {"DrvQueryJobAttributes::DrvQueryJobAttributes"}});
    // The line is expected even at level 1 and without driver information, where there is nothing
    // to install.
    rows.push_back({[&] { entry.DriverEvent(1, 1, nullptr, 0); }, {"DrvDriverEvent::Initialize"}});
    rows.push_back({[&] { entry.DriverEvent(2, 3, nullptr, 0); }, {"DrvDriverEvent::Delete"}});
    // The escapes 1, 3, 5 and 13 have no row in this table, so their trace text is not checked by
    // this test.
    struct Escape {
        INT number;
        const char* name;
    } escapes[] = {{2, "CreateDCPost"}, {4, "ResetDCPost"}, {6, "StartPage"}, {7, "EndPage"},
                   {8, "EndDocPre"},    {9, "AbortDoc"},    {10, "DeleteDC"}, {11, "Escape"},
                   {12, "EndDocPost"},  {14, "QueryFilter"}};
    for (const Escape& e : escapes) {
        std::vector<std::string> lines = {std::string("DrvDocumentEvent::") + e.name};
        if (e.number == 4) lines.push_back("DrvDocumentEvent::CreateDCPost");  // a forwarder
        // The row is copied into the closure, since e refers to an element only for the length of
        // one round in spirit of the loop; the entry object is shared by reference and outlives
        // the rows.
        rows.push_back({[&entry, e] { entry.DocumentEvent(nullptr, nullptr, e.number, 0, nullptr, 0, nullptr); },
                        lines});
    }
    for (const Row& r : rows) {
        std::error_code ec;
        // Each comparison covers the whole log, so lines of the previous row must be gone. The
        // error_code form does not throw when there is no file yet.
        std::filesystem::remove(log, ec);
        r.call();
        EXPECT_EQ(Lines(), r.lines) << r.lines.front();
    }
    // TraceMode 0: nothing.
    StoreSetText(u"SOFTWARE\\ZAVRO\\PRINTER\\", u"TraceMode", u"0");
    // The log of the last row still exists at this point and would make the final check fail if it
    // were not removed.
    std::error_code ec;
    std::filesystem::remove(log, ec);
    // The setting was changed while the same objects stay in use, so it must be read again after
    // their creation for this pass to write nothing.
    for (const Row& r : rows) r.call();
    EXPECT_FALSE(std::filesystem::exists(log));
}
