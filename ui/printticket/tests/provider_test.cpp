// The PrintTicket provider as the print system meets it: the class object
// and factory from a table of COM cases, the module's unload answer, the
// provider's methods on the installed sample printer, and tickets from
// applications (bad ones included) that always give a usable DEVMODE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/ddi/devcaps.h"
#include "ui/printticket/ptprovider.h"
#include "ui/printticket/tests/pt_printer_fixture.h"
#include "ui/printticket/tests/pt_ticket_util.h"
#include "ui/settings/driver_devmode.h"

namespace {

using namespace PTProvider;
using pt_test::Feature;
using pt_test::IntValue;
using pt_test::Scored;
using pt_test::TaskMem;
using pt_test::Ticket;
using pt_test::XPath;

// Drives the provider through its COM interfaces in the order a client has to follow: a class
// object gives a factory, the factory gives a provider, and the provider is bound to a printer
// before it converts tickets. The live object and server lock counts belong to the module, so a
// reference left over in one test would change the unload answers in the next. The fixture creates
// an unbound provider and keeps `stored`, the DEVMODE used as conversion input. ToDevmode runs a
// ticket against those bytes and checks the returned block before copying it out for the caller.
constexpr CLSID kOtherClass = {0x46AC151B, 0x8490, 0x4531, {0x96, 0xCC, 0x55, 0xBF, 0x2B, 0xF1, 0x9E, 0x12}};
// A non-null value that is never dereferenced. It tells an out pointer the call left alone from
// one the call set to null.
void* const kSentinel = reinterpret_cast<void*>(0x1234);

// The class is judged before the interface: a foreign class leaves the out pointer as it was,
// while a known class asked for a foreign interface sets it to null.
TEST(PTProviderServer, ClassObjectCases) {
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT result;
        bool untouched;  // the out pointer keeps the sentinel
    } cases[] = {
        {"another class", &kOtherClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE, true},
        {"another interface", &CLSID_ZVPrintTicketProvider, &IID_IPrintTicketProvider, E_NOINTERFACE, false},
        {"IUnknown", &CLSID_ZVPrintTicketProvider, &IID_IUnknown, S_OK, false},
        {"IClassFactory", &CLSID_ZVPrintTicketProvider, &IID_IClassFactory, S_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = kSentinel;
        EXPECT_EQ(GetProviderClassObject(*c.clsid, *c.iid, &out), c.result);
        if (c.untouched) { EXPECT_EQ(out, kSentinel); }
        else if (FAILED(c.result)) { EXPECT_EQ(out, nullptr); }
        if (SUCCEEDED(c.result)) {
            ASSERT_NE(out, nullptr);
            // Exactly 1, because the class object counts itself and the row before has released
            // its own.
            EXPECT_EQ(LiveObjectCount(), 1);
            // The cast from void* holds for both successful rows, since each interface asked for
            // starts with the methods of IUnknown.
            static_cast<IUnknown*>(out)->Release();
        }
        // No factory left alive.
        EXPECT_EQ(LiveObjectCount(), 0);
        // This is checked after refused rows too, so a refusal that leaves a half-made object
        // behind shows up here.
        EXPECT_EQ(CanUnloadNow(), S_OK);
    }
}

// Takes apart the two things that keep the module loaded, live objects and server locks, by
// letting one of them stand without the other.
TEST(PTProviderServer, FactoryAggregationLocksAndLiveObjects) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(GetProviderClassObject(CLSID_ZVPrintTicketProvider, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    // A live factory keeps the module loaded.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);

    void* out = kSentinel;
    // The factory itself serves as the outer object. The interface asked for is a supported one,
    // so the outer pointer is the only reason for the refusal.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IPrintTicketProvider, &out),
              CLASS_E_NOAGGREGATION);
    // A provider does not answer for its factory's interface. If this refused call left an object
    // alive, the live count of 1 further down would be 2.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, nullptr), E_POINTER);

    IPrintTicketProvider* provider = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&provider)), S_OK);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(provider->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(provider->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(provider->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Creation gave the provider one reference and QueryInterface a second, so this release leaves
    // 1. Both pointers share one count.
    EXPECT_EQ(unknown->Release(), 1u);
    // The factory goes completely although its provider lives on, so a provider holds no reference
    // to the factory that made it.
    EXPECT_EQ(factory->Release(), 0u);
    // The provider alone still keeps the module loaded.
    EXPECT_EQ(LiveObjectCount(), 1);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(provider->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // Server locks, counted while nothing lives.
    ASSERT_EQ(GetProviderClassObject(CLSID_ZVPrintTicketProvider, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock has to outlive the factory it was taken through: that factory is released next, and
    // the lock count still stands at 1 with no object alive.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(ServerLockCount(), 1);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    ASSERT_EQ(GetProviderClassObject(CLSID_ZVPrintTicketProvider, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    // A second factory gives back the lock taken through the first one, which works only because
    // the count is kept for the module and not for each factory.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// Gives each test a fresh provider that is not yet bound, on top of the installed printer. Tests
// that convert call Bind first, while the binding test makes its own calls to watch the state
// change.
class PTProviderMethods : public pt_test::SamplePrinter {
protected:
    void SetUp() override {
        SamplePrinter::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this line
        // the setup would go on with no printer.
        if (HasFatalFailure()) return;
        IClassFactory* factory = nullptr;
        ASSERT_EQ(
            GetProviderClassObject(CLSID_ZVPrintTicketProvider, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&provider)), S_OK);
        // The provider has its own reference by now. A factory kept here would make the unload
        // check in TearDown answer S_FALSE.
        factory->Release();
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and then there is no provider to release.
        // The release comes before the base class closes the printer handle the provider may be
        // bound to.
        if (provider) provider->Release();
        EXPECT_EQ(CanUnloadNow(), S_OK);
        SamplePrinter::TearDown();
    }
    // The bound handle is not part of the public interface, so the pointer is cast down to the
    // provider's own class. Null means unbound.
    HANDLE Bound() { return static_cast<IPTProviderCommon*>(provider)->BoundPrinter(); }
    void Bind() {
        DWORD shim = 7, flags = 0;
        INT count = 0;
        BSTR* names = nullptr;
        ASSERT_EQ(provider->BindPrinter(printer, 1, &shim, &flags, &count, &names), S_OK);
        // The caller owns both the strings and the array that holds them, so each string is freed
        // first and the array after it.
        for (INT i = 0; i < count; ++i) SysFreeString(names[i]);
        CoTaskMemFree(names);
    }
    // The ticket converted against the stored DEVMODE; the output checked for
    // what every DEVMODE handed out must be.
    HRESULT ToDevmode(const Document& ticket, std::vector<BYTE>* out) {
        ULONG size = 0;
        // Frees the provider's block on every way out, which is why the bytes are copied to `out`
        // and the pointer is never handed on.
        TaskMem block;
        HRESULT hr = provider->ConvertPrintTicketToDevMode(
            &ticket, ULONG(stored.size()), reinterpret_cast<const DEVMODEW*>(stored.data()), &size,
            reinterpret_cast<DEVMODEW**>(&block.p));
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(size, 7000u);
            EXPECT_NE(block.p, nullptr);
            if (block.p == nullptr) return hr;
            EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(block.p)));
            // `out` is written on success only, so after a refusal the caller's vector is still as
            // it was passed in.
            out->assign(block.p, block.p + size);
        } else {
            EXPECT_EQ(block.p, nullptr);
        }
        return hr;
    }
    // Holds the one reference that TearDown gives back.
    IPrintTicketProvider* provider = nullptr;
};

TEST_F(PTProviderMethods, VersionsBindingAndNamespace) {
    INT* versions = nullptr;
    INT count = 0;
    EXPECT_EQ(provider->GetSupportedVersions(printer, nullptr, &count), E_INVALIDARG);
    ASSERT_EQ(provider->GetSupportedVersions(printer, &versions, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(versions[0], 1);
    // The version array is a COM task block that passes to the caller.
    CoTaskMemFree(versions);

    // Unbound: the namespace is known all the same.
    BSTR ns = nullptr;
    ASSERT_EQ(provider->QueryDeviceNamespace(&ns), S_OK);
    EXPECT_EQ(std::u16string(ns), kPrivateUri);
    SysFreeString(ns);
    EXPECT_EQ(provider->QueryDeviceNamespace(nullptr), E_INVALIDARG);

    // The shim value starts at 7 so that the 0 expected after the successful bind must have been
    // written by the provider. The flags start at 0 and are expected to change.
    DWORD shim = 7, flags = 0;
    BSTR* names = nullptr;
    EXPECT_EQ(provider->BindPrinter(printer, 2, &shim, &flags, &count, &names), E_VERSION_NOT_SUPPORTED);
    EXPECT_EQ(Bound(), nullptr);
    EXPECT_EQ(provider->BindPrinter(printer, 1, nullptr, &flags, &count, &names), E_INVALIDARG);
    EXPECT_EQ(Bound(), nullptr);
    ASSERT_EQ(provider->BindPrinter(printer, 1, &shim, &flags, &count, &names), S_OK);
    EXPECT_EQ(Bound(), printer);
    EXPECT_EQ(shim, 0u);
    // The flags are compared with the driver's own capability fields for the same printer, so a
    // new field in the driver needs no change here.
    EXPECT_EQ(flags, DDI::CZVPageDrvDeviceCapabilitiesImp().DCFields(printer, nullptr, 1, nullptr, nullptr));
    EXPECT_NE(flags, 0u);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::u16string(names[0]), kPrivateUri);
    SysFreeString(names[0]);
    CoTaskMemFree(names);
    // A failed bind leaves the provider unbound.
    EXPECT_EQ(provider->BindPrinter(printer, 3, &shim, &flags, &count, &names), E_VERSION_NOT_SUPPORTED);
    // The provider was bound by the version 1 call above, so null here means the old binding was
    // dropped and not kept.
    EXPECT_EQ(Bound(), nullptr);
}

TEST_F(PTProviderMethods, ConversionAnswers) {
    Bind();
    Document landscape = Ticket(Feature("k:PageOrientation", "k:Landscape"));
    ULONG size = 0;
    TaskMem block;
    // Wrong sizes and missing arguments.
    EXPECT_EQ(provider->ConvertPrintTicketToDevMode(&landscape, 6999, reinterpret_cast<const DEVMODEW*>(stored.data()),
                                                    &size, reinterpret_cast<DEVMODEW**>(&block.p)),
              E_FAIL);
    EXPECT_EQ(block.p, nullptr);
    // The size is right this time, which leaves the missing ticket as the only reason for the
    // refusal.
    EXPECT_EQ(provider->ConvertPrintTicketToDevMode(nullptr, 7000, reinterpret_cast<const DEVMODEW*>(stored.data()),
                                                    &size, reinterpret_cast<DEVMODEW**>(&block.p)),
              E_INVALIDARG);
    EXPECT_EQ(provider->ConvertDevModeToPrintTicket(6999, reinterpret_cast<const DEVMODEW*>(stored.data()), &landscape),
              E_FAIL);
    // A size of 0 counts as a missing argument, E_INVALIDARG, while 6999 is a DEVMODE of the wrong
    // size, E_FAIL.
    EXPECT_EQ(provider->ConvertDevModeToPrintTicket(0, reinterpret_cast<const DEVMODEW*>(stored.data()), &landscape),
              E_INVALIDARG);

    // An output pointer that holds something on entry gets a new block; the
    // little block it pointed to is not written (the sanitizer would see it).
    BYTE little[4] = {1, 2, 3, 4};
    DEVMODEW* out = reinterpret_cast<DEVMODEW*>(little);
    ASSERT_EQ(provider->ConvertPrintTicketToDevMode(&landscape, ULONG(stored.size()),
                                                    reinterpret_cast<const DEVMODEW*>(stored.data()), &size, &out),
              S_OK);
    EXPECT_NE(reinterpret_cast<BYTE*>(out), little);
    EXPECT_EQ(size, 7000u);
    // 2 is landscape, so the ticket was applied and the block is more than a copy of the input.
    EXPECT_EQ(out->dmOrientation, 2);
    EXPECT_EQ(little[0], 1);
    CoTaskMemFree(out);

    // The landscape ticket's capabilities: the imageable area turned.
    Document caps;
    ASSERT_EQ(provider->GetPrintCapabilities(&landscape, &caps), S_OK);
    auto f = pt_test::Save(caps, "caps-landscape.xml");
    // In microns: the 297 mm long side of A4 has become the width.
    EXPECT_EQ(XPath(f, "string(//*[@name='psk:ImageableSizeWidth'])"), "297000");
    EXPECT_EQ(provider->GetPrintCapabilities(nullptr, nullptr), E_INVALIDARG);

    // Validation never answers S_OK.
    EXPECT_EQ(provider->ValidatePrintTicket(&landscape), S_CONFLICT_RESOLVED);
    EXPECT_EQ(provider->ValidatePrintTicket(nullptr), E_INVALIDARG);
}

TEST_F(PTProviderMethods, TicketsFromApplications) {
    Bind();
    // A ticket of only unknown features gives the input DEVMODE back (once
    // the stored one has been through the conversion, which writes the
    // driver's own device name).
    std::vector<BYTE> first, plain;
    Document unknown = Ticket(Feature("k:PageVendorStaple", "k:None"));
    ASSERT_EQ(ToDevmode(unknown, &first), S_OK);
    // Only the fixture's copy changes, not the printer's. All later conversions in this test start
    // from these already converted bytes, so the second run has to give back exactly what it was
    // given.
    stored = first;
    ASSERT_EQ(ToDevmode(unknown, &plain), S_OK);
    EXPECT_EQ(plain, first);

    // Only a root without any Feature, ParameterInit or Property is refused. In the other rows the
    // bad part is passed over and the rest still counts: of a feature named twice the first wins,
    // giving 2, and "AAAA" decodes to 3 bytes, no DEVMODE, yet the landscape feature beside it
    // still gives 2. An orientation of 1 is the input's own value.
    struct Case {
        const char* what;
        std::string body;
        HRESULT result;
        short orientation;  // dmOrientation of the output
    } cases[] = {
        {"no Feature, ParameterInit or Property", "<f:Option name=\"k:Landscape\"/>", E_FAIL, 0},
        {"empty root", "", E_FAIL, 0},
        {"feature named twice", Feature("k:PageOrientation", "k:Landscape") + Feature("k:PageOrientation", "k:Portrait"),
         S_OK, 2},
        {"unknown option", Feature("k:PageOrientation", "k:Sideways"), S_OK, 1},
        {"bin beyond 32 bits", Feature("k:PageInputBin", "p:ZVBIN_99999999999"), S_OK, 1},
        {"negative bin", Feature("k:PageInputBin", "p:ZVBIN_-1"), S_OK, 1},
        {"bin without _", Feature("k:PageInputBin", "p:ZVBIN"), S_OK, 1},
        {"media without scored properties", Feature("k:PageMediaSize", "k:ISOA5"), S_OK, 1},
        {"scored property without Value", Feature("k:PageMediaSize", "k:ISOA5", Scored("k:MediaSizeWidth", "") +
                                                                                   Scored("k:MediaSizeHeight", "")),
         S_OK, 1},
        {"references pointing nowhere",
         Feature("k:PageMediaSize", "k:CustomMediaSize",
                 Scored("k:MediaSizeWidth", "<f:ParameterRef name=\"k:Nowhere\"/>") +
                     Scored("k:MediaSizeHeight", "<f:ParameterRef name=\"k:Nowhere\"/>")),
         S_OK, 1},
        {"custom size of 0", Feature("k:PageMediaSize", "k:CustomMediaSize",
                                     Scored("k:MediaSizeWidth", IntValue(0)) + Scored("k:MediaSizeHeight", IntValue(0))),
         S_OK, 1},
        {"custom size of 10^9 microns",
         Feature("k:PageMediaSize", "k:CustomMediaSize",
                 Scored("k:MediaSizeWidth", IntValue(1000000000)) + Scored("k:MediaSizeHeight", IntValue(1000000000))),
         S_OK, 1},
        {"snapshot of the wrong size", "<f:ParameterInit name=\"p:PageDevmodeSnapshot\"><f:Value>AAAA</f:Value>"
                                       "</f:ParameterInit>" + Feature("k:PageOrientation", "k:Landscape"),
         S_OK, 2},
        {"copies beyond 32 bits", "<f:ParameterInit name=\"k:JobCopiesAllDocuments\">" + IntValue(99999999999L) +
                                      "</f:ParameterInit>",
         S_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> out;
        EXPECT_EQ(ToDevmode(Ticket(c.body), &out), c.result);
        // Refused rows leave `out` empty, so the 0 in their orientation column is never compared.
        if (out.size() == 7000) { EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmOrientation, c.orientation); }
    }

    // The custom sizes reach the DEVMODE within the model's range.
    std::vector<BYTE> out;
    ASSERT_EQ(ToDevmode(Ticket(Feature("k:PageMediaSize", "k:CustomMediaSize",
                                       Scored("k:MediaSizeWidth", IntValue(1000000000)) +
                                           Scored("k:MediaSizeHeight", IntValue(-3)))),
                        &out),
              S_OK);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    // 256 is the user-defined paper size. Lengths are in tenths of a millimetre: the width of 10^9
    // microns would be 10,000,000 and is held to 2159 (215.9 mm), and the height of -3 is raised
    // to 1270 (127 mm).
    EXPECT_EQ(dm->dmPaperSize, 256);
    EXPECT_EQ(dm->dmPaperWidth, 2159);
    EXPECT_EQ(dm->dmPaperLength, 1270);
}

}  // namespace
