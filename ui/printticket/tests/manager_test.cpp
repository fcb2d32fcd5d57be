// The PrintTicket manager: its tables, the keywords it creates for a ticket,
// the order of its visits (observed through recording keywords) and the
// answers of its visits when no keyword succeeds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/printticket/keywordbase.h"
#include "ui/printticket/featurekeywords.h"
#include "ui/printticket/ptmanager.h"
#include "ui/printticket/tests/pt_printer_fixture.h"
#include "ui/printticket/tests/pt_ticket_util.h"

namespace {

using namespace PTProvider;
using pt_test::Feature;
using pt_test::TaskMem;
using pt_test::Ticket;

// The tables need neither a printer nor data, so a manager made with a null printer answers all of
// these calls.
TEST(PTManagerTables, FeaturesVersionsNamespaces) {
    CPTManagerPage m(nullptr);
    // Positions count from 1, which leaves -1 free for a pair that is not in the table. Name and
    // namespace must both match, and a null in either one is answered like an unknown pair.
    struct Case {
        const char16_t* name;
        const char16_t* ns;
        LONG position;
    } cases[] = {
        {u"PageDevmodeSnapshot", kPrivateUri, 1},
        {u"PageInputBin", kPskUri, 2},
        {u"PageMediaSize", kPskUri, 5},
        {u"JobCopiesAllDocuments", kPskUri, 9},
        {u"PageImageableSize", kPskUri, 10},
        {u"PageDevmodeSnapshot", kPskUri, -1},   // the wrong namespace
        {u"PageMediaSize", kPrivateUri, -1},
        {u"PageMediaSizeX", kPskUri, -1},
        {nullptr, kPskUri, -1},
        {u"PageMediaSize", nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(m.FindFeature(c.name, c.ns), c.position);

    QName pair;
    // 0 and 11 lie just outside the valid range of 1 to 10.
    EXPECT_EQ(m.GetFeature(0, &pair), E_FAIL);
    EXPECT_EQ(m.GetFeature(11, &pair), E_FAIL);
    EXPECT_EQ(m.GetFeature(1, nullptr), E_FAIL);
    ASSERT_EQ(m.GetFeature(10, &pair), S_OK);
    EXPECT_EQ(pair, QName(u"PageImageableSize", kPskUri));
    // Starts with three entries, so the size of 10 below proves that the list is replaced.
    // Appending would give 13.
    std::vector<QName> list(3);
    ASSERT_EQ(m.GetFeatureList(&list), S_OK);
    ASSERT_EQ(list.size(), 10u);
    // The list counts from 0 and the positions from 1, hence i - 1. Each pair must lead back to
    // its own position.
    for (LONG i = 1; i <= 10; ++i) EXPECT_EQ(m.FindFeature(list[i - 1].first.c_str(), list[i - 1].second.c_str()), i);

    EXPECT_EQ(m.GetVersionCount(), 1);
    // Versions and namespaces are counted from 0, unlike the features. One past the end gives -1
    // for a version and null for a namespace.
    EXPECT_EQ(m.GetVersion(0), 1);
    EXPECT_EQ(m.GetVersion(1), -1);
    EXPECT_EQ(m.GetDefaultVersion(), 1);
    EXPECT_EQ(m.GetNamespaceCount(), 1);
    EXPECT_EQ(std::u16string(m.GetNamespace(0)), kPrivateUri);
    EXPECT_EQ(m.GetNamespace(1), nullptr);
}

TEST(PTManagerTables, CreateKeywordByExactName) {
    CPTManagerPage m(nullptr);
    std::unique_ptr<IKeywordRoot> k;
    EXPECT_EQ(m.CreateKeyword({u"PageDevmodeSnapshot", kPskUri}, &k), E_FAIL);
    EXPECT_FALSE(k);
    EXPECT_EQ(m.CreateKeyword({u"PageMediaSize", kPrivateUri}, &k), E_FAIL);
    EXPECT_EQ(m.CreateKeyword({u"PageMediaSize", kPskUri}, nullptr), E_INVALIDARG);
    // Every feature of the table makes a keyword of its kind, even without a
    // data manager (it is then not initialised).
    std::vector<QName> list;
    m.GetFeatureList(&list);
    for (const QName& pair : list) {
        ASSERT_EQ(m.CreateKeyword(pair, &k), S_OK) << zv::ToUtf8(pair.first);
        // The kind of a keyword is told by the interface it implements. Exactly one of the three
        // must hold: one property, two parameters, and features for the remaining seven.
        const bool property = dynamic_cast<IPropertyKeyword*>(k.get()) != nullptr;
        const bool feature = dynamic_cast<IFeatureKeyword*>(k.get()) != nullptr;
        const bool parameter = dynamic_cast<IParameterInitKeyword*>(k.get()) != nullptr;
        EXPECT_EQ(property, pair.first == u"PageImageableSize");
        EXPECT_EQ(parameter, pair.first == u"PageDevmodeSnapshot" || pair.first == u"JobCopiesAllDocuments");
        EXPECT_EQ(feature, !property && !parameter);
    }
}

// A keyword that records every call in the shared log and answers `result`.
class Recorder : public CPTKeywordManagerBase, public IFeatureKeyword {
public:
    // The recorder keeps the pointer to the log, so the log must outlive it. No data manager is
    // set, as none of the overridden calls needs one.
    Recorder(std::vector<std::string>* log, const QName& pair, HRESULT result) : log_(log), result_(result) {
        name_ = zv::ToUtf8(pair.first);
    }
    HRESULT LoadValues() override { return S_OK; }
    HRESULT SetValue(LONG, const KeywordExtra*) override { return S_OK; }
    HRESULT GetValue(LONG*, std::u16string*) override { return S_OK; }
    LONG ValueToItemId(LONG v) override { return v; }
    LONG ItemIdToValue(LONG v) override { return v; }
    // Checks that the visit passes on the converted block with its size of 7000. Anything else
    // adds "!" to the entry, which then no longer matches the expected list.
    HRESULT ApplyDevmode(BYTE* block, DWORD size) override { return Log("apply", block != nullptr && size == 7000); }
    HRESULT AddToPrintCapabilities(const Document&) override { return Log("caps"); }
    HRESULT ReadFromPrintTicket() override { return Log("read"); }
    HRESULT WriteToPrintTicket(const Document&) override { return Log("write"); }
    HRESULT ValidateInPrintTicket(const Document&) override { return Log("validate"); }

private:
    // An entry reads like "read:PageInputBin". The answer is the fixed result even when the check
    // failed, so a mistake shows in the log and does not alter the course of the visit.
    HRESULT Log(const char* what, bool ok = true) {
        log_->push_back(std::string(what) + ":" + name_ + (ok ? "" : "!"));
        return result_;
    }
    std::vector<std::string>* log_;
    HRESULT result_;
    std::string name_;
};

class RecordingManager : public CPTManagerPage {
public:
    using CPTManagerPage::CPTManagerPage;
    // Replaces just the making of keywords, so the visits under test are those of the base class.
    // The table is still asked, which lets an unknown pair fail as it does in the base.
    HRESULT CreateKeyword(const QName& pair, std::unique_ptr<IKeywordRoot>* keyword) override {
        if (FindFeature(pair.first.c_str(), pair.second.c_str()) < 0) return E_FAIL;
        keyword->reset(new Recorder(&log, pair, result));
        return S_OK;
    }
    std::vector<std::string> log;
    // Copied into each recorder when it is made, so it must be set before the keywords are
    // created.
    HRESULT result = S_OK;
};

std::vector<std::string> Expected(const char* what, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(std::string(what) + ":" + n);
    return out;
}

class PTManager : public pt_test::SamplePrinter {};

TEST_F(PTManager, VisitsFollowTheFeatureTableWhateverTheTicketOrder) {
    // The ticket names its features backwards, one of them twice, and one
    // that the table does not know.
    Document ticket = Ticket(
        "<f:ParameterInit name=\"k:JobCopiesAllDocuments\"><f:Value i:type=\"d:integer\">2</f:Value></f:ParameterInit>" +
        Feature("k:PageOrientation", "k:Portrait") + Feature("k:PageMediaSize", "k:ISOA4") +
        Feature("k:PageOrientation", "k:Landscape") + Feature("k:PageVendorThing", "k:Other") +
        "<f:Property name=\"k:PageImageableSize\"/>" + Feature("k:PageInputBin", "p:ZVBIN_00000258") +
        "<f:ParameterInit name=\"p:PageDevmodeSnapshot\"><f:Value>AA==</f:Value></f:ParameterInit>");
    RecordingManager m(printer);
    ASSERT_EQ(m.PrepareData(&ticket, DWORD(stored.size()), stored.data()), S_OK);
    ASSERT_EQ(m.CreateTicketKeywords(), S_OK);
    // One entry per named pair; the unknown one without a keyword.
    EXPECT_EQ(m.Keywords().size(), 7u);
    // at() throws for a missing key, so this checks an entry that exists and holds a null pointer.
    // The visits must pass over such entries.
    EXPECT_FALSE(m.Keywords().at(QName(u"PageVendorThing", kPskUri)));

    ULONG size = 0;
    TaskMem block;
    ASSERT_EQ(m.ConvertTicketToDevmode(&size, &block.p), S_OK);
    EXPECT_EQ(size, 7000u);
    // The order of the feature table, reduced to the features this ticket names. The vendor
    // feature is absent.
    const std::vector<std::string> order = {"PageDevmodeSnapshot", "PageInputBin",          "PageMediaSize",
                                            "PageOrientation",     "JobCopiesAllDocuments", "PageImageableSize"};
    std::vector<std::string> want = Expected("read", order);
    // All six reads come before the first apply: every value of the ticket has reached the core
    // before a keyword touches the block.
    for (const auto& s : Expected("apply", order)) want.push_back(s);
    EXPECT_EQ(m.log, want);

    m.log.clear();
    EXPECT_EQ(m.ValidateTicket(ticket), S_OK);
    want = Expected("validate", order);
    // The snapshot is validated first and written again at the end, after the other five have been
    // validated and may have changed the state.
    want.push_back("write:PageDevmodeSnapshot");  // the snapshot last
    EXPECT_EQ(m.log, want);

    // All ten for the whole table.
    m.log.clear();
    ASSERT_EQ(m.CreateAllKeywords(), S_OK);
    EXPECT_EQ(m.WriteTicket(ticket), S_OK);
    EXPECT_EQ(m.log.size(), 10u);
    // A plain write has no such second step: the snapshot comes first, by its position in the
    // table, and just once.
    EXPECT_EQ(m.log.front(), "write:PageDevmodeSnapshot");
    EXPECT_EQ(m.log.back(), "write:PageImageableSize");
}

TEST_F(PTManager, VisitsWithoutAnySuccessFail) {
    Document ticket = Ticket(Feature("k:PageOrientation", "k:Portrait"));
    RecordingManager m(printer);
    ASSERT_EQ(m.PrepareData(&ticket, DWORD(stored.size()), stored.data()), S_OK);
    // No entry at all.
    EXPECT_EQ(m.WriteTicket(ticket), E_FAIL);
    EXPECT_EQ(m.AddCapabilities(ticket), E_FAIL);
    EXPECT_EQ(m.ValidateTicket(ticket), E_FAIL);
    ULONG size = 0;
    BYTE* block = nullptr;
    EXPECT_EQ(m.ConvertTicketToDevmode(&size, &block), E_FAIL);
    // The caller has nothing to free after a failure.
    EXPECT_EQ(block, nullptr);

    // Every keyword failing: a ticket or capabilities that nothing was
    // written to is not reported as made.
    m.result = E_FAIL;
    // Creates the recorders after the result was changed, since they copy it.
    ASSERT_EQ(m.CreateAllKeywords(), S_OK);
    EXPECT_EQ(m.WriteTicket(ticket), E_FAIL);
    EXPECT_EQ(m.AddCapabilities(ticket), E_FAIL);
    // The Property keyword writes nothing into tickets: its S_OK does not count.
    CPTManagerPage real(printer);
    ASSERT_EQ(real.PrepareData(&ticket, DWORD(stored.size()), stored.data()), S_OK);
    std::vector<QName> only = {{u"PageImageableSize", kPskUri}};
    // Only the imageable size is created. The ticket visit below therefore has no other keyword
    // that could succeed.
    ASSERT_EQ(real.CreateKeywords(&only), S_OK);
    EXPECT_EQ(real.WriteTicket(ticket), E_FAIL);
    // In capabilities the same property does write an entry, so there its success counts.
    EXPECT_EQ(real.AddCapabilities(ticket), S_OK);
}

TEST_F(PTManager, TicketKeywordsOfTheRealTable) {
    Document ticket = Ticket(Feature("k:PageOrientation", "k:Landscape") + Feature("k:PageOrientation", "k:Portrait"));
    CPTManagerPage m(printer);
    ASSERT_EQ(m.PrepareData(&ticket, DWORD(stored.size()), stored.data()), S_OK);
    ASSERT_EQ(m.CreateTicketKeywords(), S_OK);
    // Two Features of the same name share one entry, here made with the real class of the table.
    ASSERT_EQ(m.Keywords().size(), 1u);
    EXPECT_TRUE(dynamic_cast<CPageOrientationPage*>(m.Keywords().begin()->second.get()));

    // A ticket without Feature, ParameterInit or Property children.
    Document bare = Ticket("<f:Option name=\"k:Portrait\"/><f:Feature/>");
    // The same manager is prepared again. The empty map below also shows that the orientation
    // keyword of the first ticket is gone.
    ASSERT_EQ(m.PrepareData(&bare, DWORD(stored.size()), stored.data()), S_OK);
    ASSERT_EQ(m.CreateTicketKeywords(), S_OK);
    // The Option is not one of the three kinds of element, and the Feature has no name to look up.
    EXPECT_TRUE(m.Keywords().empty());
}

TEST_F(PTManager, ReadPrinterDevmodeCopiesTheStoredOne) {
    CPTManagerPage m(printer);
    ULONG size = 0;
    TaskMem block;
    EXPECT_EQ(m.ReadPrinterDevmode(&size, nullptr), E_INVALIDARG);
    ASSERT_EQ(m.ReadPrinterDevmode(&size, &block.p), S_OK);
    ASSERT_EQ(size, stored.size());
    EXPECT_EQ(std::memcmp(block.p, stored.data(), size), 0);
    CPTManagerPage none(nullptr);
    BYTE* nothing = nullptr;
    // Without a printer there is no DEVMODE to read, and the output pointer stays null.
    EXPECT_EQ(none.ReadPrinterDevmode(&size, &nothing), E_FAIL);
    EXPECT_EQ(nothing, nullptr);

    // A DEVMODE with more driver data than the room first asked for is read
    // whole with a second request.
    std::vector<BYTE> longer = stored;
    longer.resize(stored.size() + 20000);
    // The low byte of i * 7 runs through all 256 values before it repeats, so a missing or shifted
    // part of the added data shows in the comparison.
    for (size_t i = stored.size(); i < longer.size(); ++i) longer[i] = BYTE(i * 7);
    auto* dm = reinterpret_cast<DEVMODEW*>(longer.data());
    // A DEVMODE states its own length as dmSize plus dmDriverExtra. The field must grow with the
    // buffer, or the added 20000 bytes would not belong to the structure.
    dm->dmDriverExtra = WORD(dm->dmDriverExtra + 20000);
    StoreDevmode(longer);
    TaskMem whole;
    // The manager that read the shorter block above now returns the longer one, so the DEVMODE is
    // fetched anew on each call.
    ASSERT_EQ(m.ReadPrinterDevmode(&size, &whole.p), S_OK);
    ASSERT_EQ(size, longer.size());
    EXPECT_EQ(std::memcmp(whole.p, longer.data(), size), 0);
}

TEST_F(PTManager, CapabilitiesDocumentIsAnEmptyRootOfVersionOne) {
    CPTManagerPage m(printer);
    Document d;
    EXPECT_EQ(m.CreateCapabilitiesDocument(&d), E_FAIL);  // no data manager yet
    // Neither a ticket nor a DEVMODE is needed to make a capabilities document; the data manager
    // alone is enough.
    ASSERT_EQ(m.PrepareData(nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(m.CreateCapabilitiesDocument(nullptr), E_INVALIDARG);
    ASSERT_EQ(m.CreateCapabilitiesDocument(&d), S_OK);
    auto file = pt_test::Save(d, "caps-empty.xml");
    EXPECT_EQ(pt_test::XPath(file, "string(/*[local-name()='PrintCapabilities']/@version)"), "1");
    // The root has no children yet. They are added by the keywords in AddCapabilities.
    EXPECT_EQ(pt_test::XPath(file, "count(/*/*)"), "0");
}

}  // namespace
