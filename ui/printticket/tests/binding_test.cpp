// The provider's binding to the sample printer (call type 20), the provider UI
// core's services, the PrintTicket data manager and the DEVMODE field mask.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "ui/ddi/devcaps.h"
#include "ui/printticket/ptdatamgr.h"
#include "ui/printticket/tests/pt_printer_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace {

using namespace PTProvider;
namespace le = zv::le;
using namespace DriverDevmode;

// The binding tests share the printer handle and the stored DEVMODE bytes of the SamplePrinter
// fixture. A test makes its own CUICoreBinding and then reaches one UI core from two sides:
// through ProviderCore() or a converter, as the provider does, and directly through
// DataManager()->Core(), to prepare or check the state behind them.
class Binding : public pt_test::SamplePrinter {};

// The converter answers 1 or 0, not an HRESULT. It works on the same UI core that the test changes
// directly, so an item selected there must turn up in the next DEVMODE it writes.
TEST_F(Binding, ConverterChecksSizesAndTakesDuplexFrom911) {
    PTUICore::CUICoreBinding b;
    ASSERT_EQ(b.Bind(printer, nullptr, PTUICore::kPrintTicketCallType), 1);
    ASSERT_NE(b.ProviderCore(), nullptr);
    auto conv = b.CreateConverter();
    ASSERT_TRUE(conv);
    UICore::IUICore* core = b.DataManager()->Core();

    // Null keeps the defaults; a DEVMODE of the standard part only is refused.
    ASSERT_TRUE(core->SelectItemById(200, 11, 1, 0));
    // Paper item 11 was selected first because the model's default is 9: with the default still
    // current, a reset by the null call would go unnoticed.
    EXPECT_EQ(conv->SetDevmodeToUICore(nullptr, 7000), 1);
    DWORD item = 0;
    ASSERT_TRUE(core->GetCurrentItemId(200, &item));
    EXPECT_EQ(item, 11u);
    // The extra size is set to 0 so that the block's declared size agrees with the 220 bytes
    // passed. The refusal then cannot come from a mismatch between the two.
    std::vector<BYTE> small(stored.begin(), stored.begin() + 220);
    le::put16(small.data(), kDmDriverExtra, 0);
    EXPECT_EQ(conv->SetDevmodeToUICore(small.data(), 220), 0);

    // One byte less and one byte more than 7000 are both refused, so the size has to match
    // exactly. The buffer holds 7001 bytes to cover the larger size, and its 0xAB pattern shows
    // that a refused call writes nothing.
    for (DWORD size : {6999u, 7001u}) {
        std::vector<BYTE> block(7001, 0xAB);
        EXPECT_EQ(conv->GetDevmodeFromUICore(block.data(), size), 0) << size;
        EXPECT_EQ(block, std::vector<BYTE>(7001, 0xAB)) << size;
    }
    // dmDuplex follows 911 (the dmDuplex values as items).
    for (DWORD duplex : {2u, 3u, 1u}) {
        // The block starts as zeros on each round, and 0 is none of the three expected values, so
        // a dmDuplex that was not written fails the comparison.
        ASSERT_TRUE(core->SelectItemById(911, duplex, 0, 0));
        std::vector<BYTE> block(7000, 0);
        ASSERT_EQ(conv->GetDevmodeFromUICore(block.data(), 7000), 1);
        EXPECT_EQ(le::get16(block.data(), kDuplex), duplex);
    }
}

// The services answer in two styles, HRESULTs and plain numbers, so the expectations differ from
// call to call. Number 4242 is used throughout as a function or item that is not found.
TEST_F(Binding, ProviderCoreServices) {
    PTUICore::CUICoreBinding b;
    ASSERT_EQ(b.Bind(printer, nullptr, PTUICore::kPrintTicketCallType), 1);
    PTUICore::CUICore& c = *b.ProviderCore();
    UICore::IUICore* core = b.DataManager()->Core();

    EXPECT_EQ(c.GetFunctionKind(300), 2);  // copies: numeric
    // Kind 0 is the answer for function 200, which exists, as well as for 4242, so it cannot be
    // used to tell whether a function exists.
    EXPECT_EQ(c.GetFunctionKind(200), 0);
    EXPECT_EQ(c.GetFunctionKind(4242), 0);

    LONG value = -1, minimum = -1, maximum = -1;
    // The limit pointers may be null when just the current value is wanted.
    EXPECT_EQ(c.GetNumericRange(300, &value, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(c.GetNumericRange(300, &value, &minimum, &maximum, 0), S_OK);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 999);
    // The limit is set back to -1 to show that a failing call leaves the caller's variable alone.
    minimum = -1;
    EXPECT_EQ(c.GetNumericRange(4242, &value, &minimum, nullptr, 0), E_FAIL);
    EXPECT_EQ(minimum, -1);
    EXPECT_EQ(c.GetNumericRange(200, &value, &minimum, nullptr, 0), E_FAIL);  // no X value

    EXPECT_EQ(c.SetCurrentItemXValue(300, 5, 0), S_OK);
    EXPECT_EQ(c.GetCurrentItemXValue(300, &value, 0), 1);
    EXPECT_EQ(value, 5);

    // The default flag gives the model's default item, not the current one.
    ASSERT_EQ(c.SelectItemById(200, 1, 1, 1), S_OK);
    DWORD item = 0;
    EXPECT_EQ(c.GetItemId(200, &item, 0), S_OK);
    EXPECT_EQ(item, 1u);
    EXPECT_EQ(c.GetItemId(200, &item, 1), S_OK);
    EXPECT_EQ(item, 9u);
    // A refused selection must not disturb the current item, which is still the 1 chosen above.
    EXPECT_EQ(c.SelectItemById(200, 4242, 1, 1), E_FAIL);
    EXPECT_EQ(c.GetItemId(200, &item, 0), S_OK);
    EXPECT_EQ(item, 1u);
    EXPECT_EQ(c.GetItemId(4242, &item, 0), E_FAIL);

    std::vector<DWORD> ids;
    EXPECT_EQ(c.GetItemIds(419, ids, 0), S_OK);
    EXPECT_EQ(ids, (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(c.GetItemIds(4242, ids, 0), E_FAIL);

    // The attribute goes to item 3 by number, without selecting it. The current-item call below
    // still reads a V of 600, so the two ways of addressing an item stay apart.
    EXPECT_NE(c.SetItemAttributeInt(419, 3, u"H", 1199), 0);
    EXPECT_NE(c.GetItemAttributeInt(419, 3, u"H", &value), 0);
    EXPECT_EQ(value, 1199);
    EXPECT_NE(c.GetCurrentItemAttributeInt(419, u"V", &value, 0), 0);
    EXPECT_EQ(value, 600);
    WCHAR text[16] = {};
    EXPECT_NE(c.GetItemAttribute(200, 9, u"L", text, 16), 0);
    EXPECT_EQ(std::u16string(text), u"A4");

    // Item texts: the item's own name, else its UI string, else nothing.
    std::u16string s = u"unchanged";
    EXPECT_EQ(c.GetItemText(200, 1, &s), 1);
    EXPECT_EQ(s, u"Letter");
    // The text is set on the core directly, behind the provider core, and then takes precedence:
    // the same item answers "Letter" before and "My Letter" after.
    ASSERT_TRUE(core->SetItemText(200, 1, u"My Letter"));
    EXPECT_EQ(c.GetItemText(200, 1, &s), 1);
    EXPECT_EQ(s, u"My Letter");
    s = u"unchanged";
    EXPECT_EQ(c.GetItemText(804, 0, &s), 0);  // string number 0
    EXPECT_EQ(s, u"unchanged");
    EXPECT_EQ(c.GetFunctionText(300, &s), 1);
    EXPECT_EQ(s, u"Copies");
    s = u"unchanged";
    EXPECT_EQ(c.GetFunctionText(804, &s), 0);
    EXPECT_EQ(s, u"unchanged");

    // Without a core every service refuses.
    PTUICore::CUICore none(nullptr, nullptr);
    // Calls that report by HRESULT give E_FAIL here, and calls that return a number give 0.
    EXPECT_EQ(none.GetFunctionKind(300), 0);
    EXPECT_EQ(none.GetNumericRange(300, &value, nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(none.GetItemId(200, &item, 0), E_FAIL);
    EXPECT_EQ(none.SetCurrentItemXValue(300, 1, 0), E_FAIL);
    EXPECT_EQ(none.SelectItemById(200, 9, 1, 1), E_FAIL);
    EXPECT_EQ(none.GetItemIds(200, ids, 0), E_FAIL);
    EXPECT_EQ(none.SetItemAttributeInt(419, 1, u"H", 1), 0);
    EXPECT_EQ(none.GetCurrentItemAttributeInt(419, u"H", &value, 0), 0);
    EXPECT_EQ(none.GetItemAttributeInt(419, 1, u"H", &value), 0);
    EXPECT_EQ(none.GetCurrentItemXValue(300, &value, 0), 0);
    EXPECT_EQ(none.GetItemAttribute(200, 9, u"L", text, 16), 0);
    EXPECT_EQ(none.GetItemText(200, 1, &s), 0);
    EXPECT_EQ(none.GetFunctionText(300, &s), 0);
}

// A binding that failed can still be asked for its parts: the accessors give null and the
// converter is empty, so callers have to test them before use.
TEST_F(Binding, BindFailsForAPrinterThatCannotBeOpened) {
    PTUICore::CUICoreBinding b;
    EXPECT_EQ(b.Bind(nullptr, nullptr, PTUICore::kPrintTicketCallType), 0);
    EXPECT_EQ(b.DataManager(), nullptr);
    EXPECT_EQ(b.ProviderCore(), nullptr);
    EXPECT_FALSE(b.CreateConverter());
}

// The same fixture under a second name, which groups these tests apart. They start from
// CreateDataManager, whose ticket and DEVMODE are both optional and which gives null when it
// refuses one of them.
class DataManager : public pt_test::SamplePrinter {};

TEST_F(DataManager, InitializeWithAndWithoutTicketAndDevmode) {
    Document ticket = pt_test::LoadFixture("ticket_ns1.xml");
    Document noRoot = Document::Create();
    std::vector<BYTE> changed = stored;
    le::put16(changed.data(), kPaperSize, 11);  // A5
    struct Case {
        const char* what;
        const Document* ticket;
        DWORD size;
        const BYTE* devmode;
        bool made;
        LONG paper;  // dmPaperSize of the DEVMODE made from the core
    } cases[] = {
        {"nothing", nullptr, 0, nullptr, true, 9},
        {"ticket only", &ticket, 0, nullptr, true, 9},
        {"DEVMODE", nullptr, 7000, changed.data(), true, 11},
        {"ticket and DEVMODE", &ticket, 7000, changed.data(), true, 11},
        {"DEVMODE said to be 6999 bytes", nullptr, 6999, changed.data(), false, 0},
        {"DEVMODE said to be 220 bytes", &ticket, 220, changed.data(), false, 0},
        {"ticket without an element", &noRoot, 0, nullptr, false, 0},
    };
    // The DEVMODE cases all pass the same bytes, so 6999 and 220 are refused for the stated size
    // alone.
    for (const Case& c : cases) {
        auto dm = CreateDataManager(c.ticket, printer, c.size, c.devmode);
        ASSERT_EQ(dm != nullptr, c.made) << c.what;
        if (!dm) continue;
        ASSERT_NE(dm->XmlHandler(), nullptr);
        // The XML handler exists even without a ticket; it is its document that is then empty.
        EXPECT_EQ(bool(dm->XmlHandler()->GetDocument()), c.ticket != nullptr) << c.what;
        EXPECT_EQ(dm->GetDevmodeSize(), 7000u);
        EXPECT_EQ(dm->GetShimOptions(), 0u);
        std::vector<BYTE> out(7000, 0);
        ASSERT_EQ(dm->GetDevmode(7000, out.data()), S_OK) << c.what;
        EXPECT_EQ(le::geti16(out.data(), kPaperSize), c.paper) << c.what;
        EXPECT_EQ(dm->GetDevmode(6999, out.data()), E_FAIL);
    }
    // The ticket was attached: the root now declares the private namespace.
    EXPECT_EQ(pt_test::XPath(pt_test::Save(ticket, "attached.xml"),
                             "count(/*/namespace::*[name()='ns0000'])"),
              "1");
}

// SetDevmode has no size parameter, so the size must come from the block itself: 220 standard
// bytes plus dmDriverExtra. With 6779 that makes 6999, one short of the 7000 the driver uses.
TEST_F(DataManager, SetDevmodeTakesTheDeclaredSize) {
    std::vector<BYTE> a5 = stored;
    le::put16(a5.data(), kPaperSize, 11);
    std::vector<BYTE> out(7000, 0);
    // Bound with a DEVMODE first, then given another.
    auto first = CreateDataManager(nullptr, printer, 7000, stored.data());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->SetDevmode(a5.data()), S_OK);
    ASSERT_EQ(first->GetDevmode(7000, out.data()), S_OK);
    EXPECT_EQ(le::geti16(out.data(), kPaperSize), 11);
    // Bound without one (the driver's defaults), then given one.
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->SetDevmode(nullptr), S_OK);
    EXPECT_EQ(dm->SetDevmode(a5.data()), S_OK);
    ASSERT_EQ(dm->GetDevmode(7000, out.data()), S_OK);
    EXPECT_EQ(le::geti16(out.data(), kPaperSize), 11);
    std::vector<BYTE> other = stored;
    le::put16(other.data(), kDmDriverExtra, 6779);  // declares 6,999 bytes
    // Paper 1 differs from the A5 already set, so a refused DEVMODE that was applied in part would
    // show in the check below.
    le::put16(other.data(), kPaperSize, 1);
    EXPECT_EQ(dm->SetDevmode(other.data()), E_FAIL);
    ASSERT_EQ(dm->GetDevmode(7000, out.data()), S_OK);
    EXPECT_EQ(le::geti16(out.data(), kPaperSize), 11);  // unchanged
}

TEST_F(DataManager, DevModeFlagsAreTheFieldMaskOfTheSamplePrinter) {
    // Worked out from the sample model: paper (200), orientation (800),
    // copies (300), colour (801) and source (201) are shown, and the duplex
    // unit (534) is item 1; print quality and collate always.
    constexpr DWORD kSample = 0x8400 | 0x2 | 0x1 | 0x100 | 0x800 | 0x200 | 0x1000;
    // Ties the sum of the bits to the plain number: 0x8400 + 0x1B03 = 0x9F03.
    static_assert(kSample == 0x9F03);
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->GetDevModeFlags(), kSample);
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    EXPECT_EQ(caps.DCFields(printer, nullptr, 1, nullptr, nullptr), kSample);
    std::vector<BYTE> custom = stored;
    // Custom paper adds the paper length bit (0x4) and the paper width bit (0x8), because the size
    // then comes from those fields: 0x9F03 | 0xC = 0x9F0F.
    le::put16(custom.data(), kPaperSize, 256);
    EXPECT_EQ(caps.DCFields(printer, nullptr, 1, nullptr, reinterpret_cast<const DEVMODEW*>(custom.data())),
              kSample | 0xC);
    EXPECT_EQ(caps.DCFields(nullptr, nullptr, 1, nullptr, nullptr), 0u);
    CPTDataManagerPage unbound;
    EXPECT_EQ(unbound.GetDevModeFlags(), 0u);
}

TEST_F(DataManager, PrinterDevmodeIsTheStoredOne) {
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    DWORD size = 0;
    BYTE* copy = nullptr;
    ASSERT_EQ(dm->GetPrinterDevmode(&size, &copy), S_OK);
    std::vector<BYTE> got(copy, copy + size);
    // The copy belongs to the caller and is freed on the process heap, after its bytes were taken
    // into the vector.
    HeapFree(GetProcessHeap(), 0, copy);
    EXPECT_EQ(got, HostToolDevmode("stored.devmode"));
    EXPECT_EQ(got, stored);
    EXPECT_EQ(dm->GetPrinterDevmode(nullptr, &copy), E_INVALIDARG);
    EXPECT_EQ(dm->GetPrinterDevmode(&size, nullptr), E_INVALIDARG);
    CPTDataManagerPage unbound;
    EXPECT_EQ(unbound.GetPrinterDevmode(&size, &copy), E_FAIL);
}

// A stored DEVMODE that declares more bytes than the spooler's information
// block holds is refused, never read beyond the block.
TEST_F(DataManager, PrinterDevmodeBoundedByTheInformationBlock) {
    auto record = zv::spool::DriverFolder(settings_test::kDriver).parent_path();  // unused: the record is below
    (void)record;
    const auto file = zv::Root() / "spool" / "printers";
    std::filesystem::path rec;
    for (auto& e : std::filesystem::recursive_directory_iterator(file))
        if (e.path().filename() == "printer.rec") rec = e.path();
    ASSERT_FALSE(rec.empty());
    std::string text = settings_test::ReadText(rec);
    std::vector<BYTE> shortOne(stored.begin(), stored.begin() + 220);
    // The block now declares 220 + 60000 = 60220 bytes while 220 are stored.
    le::put16(shortOne.data(), kDmDriverExtra, 60000);
    std::string hex;
    for (BYTE b : shortOne) {
        char h[3];
        std::snprintf(h, sizeof h, "%02X", b);
        hex += h;
    }
    // Every stored DEVMODE's hex digits replaced by the short one's (a plain
    // search: the standard matcher recurses per repeated character, and a
    // DEVMODE's hex text is long enough to overflow its stack).
    int replaced = 0;
    // After each replacement the position moves past the new digits, so the search goes on behind
    // them and ends when no further entry is found.
    for (size_t at = text.find("DevMode="); at != std::string::npos; at = text.find("DevMode=", at)) {
        at += 8;
        size_t end = text.find_first_not_of("0123456789ABCDEFabcdef", at);
        if (end == std::string::npos) end = text.size();
        text.replace(at, end - at, hex);
        at += hex.size();
        ++replaced;
    }
    ASSERT_GT(replaced, 0);
    settings_test::WriteText(rec, text);

    // Creating the data manager still succeeds with the damaged record. The failure comes when the
    // stored DEVMODE is asked for, and the pointer stays null, so there is nothing to free.
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    DWORD size = 0;
    BYTE* copy = nullptr;
    EXPECT_EQ(dm->GetPrinterDevmode(&size, &copy), E_FAIL);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(DataManager, PrinterWithoutStoredDevmode) {
    zv::spool::DeletePrinter(settings_test::kPrinter);
    ClosePrinter(printer);
    zv::spool::PrinterSpec p;
    p.name = settings_test::kPrinter;
    p.driver = settings_test::kDriver;
    p.port = u"NulPort";
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
    // The old handle was closed with the deleted printer, so the new one takes its place in the
    // fixture's member. The printer has the same name but was added without a DEVMODE.
    printer = OpenPrinterHandle();
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    DWORD size = 0;
    BYTE* copy = nullptr;
    EXPECT_EQ(dm->GetPrinterDevmode(&size, &copy), E_FAIL);
}

}  // namespace
