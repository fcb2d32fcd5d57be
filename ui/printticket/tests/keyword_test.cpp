// The keyword framework through keyword classes derived here from the base
// over functions of the sample model: a PickOne Feature keyword on any choice
// function and an integer parameter on the copies function (300).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/printticket/devmodesnapshot.h"
#include "ui/printticket/keywordbase.h"
#include "ui/printticket/tests/pt_printer_fixture.h"

namespace {

using namespace PTProvider;
using pt_test::XPath;

std::string U8(const std::u16string& s) { return zv::ToUtf8(s); }

// A Feature keyword whose options are the items of its function.
class TestFeature : public CPTKeywordManagerBase, public IFeatureKeyword {
public:
    // The result of Initialize is dropped, so a null data manager still yields an object, one that
    // reports IsInitialized() as false. WithoutDataManagerOrDocument builds its loose keyword this
    // way.
    TestFeature(CPTDataManagerPage* dm, const char16_t* name, DWORD fid) {
        SetKeyword(name, kPskUri, fid);
        Initialize(dm);
    }
    // The ids are fetched before the old list is cleared, so a function the model does not know
    // leaves both the options and the loaded flag as they were. The item id itself serves as the
    // option value, which is why the two conversions below return their argument unchanged.
    HRESULT LoadValues() override {
        std::vector<DWORD> ids;
        if (GetItemIds(FunctionId(), &ids) != S_OK) return E_FAIL;
        options_.clear();
        for (DWORD id : ids) {
            OptionRecord r;
            r.value = static_cast<LONG>(id);
            // The result is not looked at: an item without text still becomes an option, just
            // without a display name from here.
            if (Core() != nullptr) Core()->GetItemText(FunctionId(), id, &r.displayName);
            options_.push_back(r);
        }
        SetLoaded();
        return S_OK;
    }
    // Passes the field propagate as the last argument, 0 unless a test sets it. The tests that
    // need the relations of the model applied call SelectValue directly with 1.
    HRESULT SetValue(LONG value, const KeywordExtra*) override { return SelectValue(value, propagate); }
    HRESULT GetValue(LONG* value, std::u16string*) override { return GetCurrentValue(value); }
    // 1 comes out as psk:PickOne in the SelectionType property, as FeatureInCapabilities checks.
    LONG GetSelectionType() override { return 1; }
    LONG ValueToItemId(LONG value) override { return value; }
    LONG ItemIdToValue(LONG item) override { return item; }
    // Loads on first use and hands out a copy of the list, so the caller may change it freely. A
    // failed load leaves *out untouched.
    HRESULT GetOptions(std::vector<OptionRecord>* out) override {
        if (!IsLoaded() && FAILED(LoadValues())) return E_FAIL;
        *out = options_;
        return S_OK;
    }
    HRESULT AddToPrintCapabilities(const Document& d) override { return AddFeatureToCapabilities(d); }
    HRESULT ReadFromPrintTicket() override { return ReadFeature(nullptr); }
    // The null stands where a caller can receive the written Option element;
    // WriteFeatureLeavesOneFeatureWithOneOption calls WriteFeature itself to get it.
    HRESULT WriteToPrintTicket(const Document& d) override { return WriteFeature(d, nullptr); }
    HRESULT ValidateInPrintTicket(const Document& d) override { return ValidateFeature(d); }
    int propagate = 0;
};

// The copies as an integer parameter.
class TestCopies : public CPTKeywordManagerBase, public IParameterDefKeyword, public IParameterInitKeyword {
public:
    explicit TestCopies(CPTDataManagerPage* dm) {
        SetKeyword(u"JobCopiesAllDocuments", kPskUri, 300);
        Initialize(dm);
    }
    // The range call supplies default, minimum and maximum, and the step is set by hand. Without a
    // core nothing is marked as loaded, so a later call can try again.
    HRESULT LoadValues() override {
        if (Core() == nullptr) return E_FAIL;
        Core()->GetNumericRange(300, &limits_.defaultValue, &limits_.minimum, &limits_.maximum, 1);
        limits_.step = 1;
        SetLoaded();
        return S_OK;
    }
    HRESULT SetValue(LONG value, const KeywordExtra*) override { return SelectValue(value, 0); }
    HRESULT GetValue(LONG* value, std::u16string*) override { return GetCurrentValue(value); }
    LONG ValueToItemId(LONG value) override { return value; }
    LONG ItemIdToValue(LONG item) override { return item; }
    // Unlike GetOptions above, this does not load anything itself. The limits mean something only
    // after LoadValues has succeeded.
    HRESULT GetIntegerParameterLimits(IntegerParameterLimits* out) override {
        *out = limits_;
        return S_OK;
    }
    // The three names are data type, unit and mandatory state. They come out as xsd:integer,
    // copies and psk:Unconditional, the first and last with a prefix added by the base.
    HRESULT AddToPrintCapabilities(const Document& d) override {
        return AddParameterDef(d, u"integer", u"copies", u"Unconditional");
    }
    // Read, write and validate must name the same type as the definition in the capabilities, or
    // the ticket and the capabilities would disagree about the parameter.
    HRESULT ReadFromPrintTicket() override { return ReadParameterInit(u"integer"); }
    HRESULT WriteToPrintTicket(const Document& d) override { return WriteParameterInit(d, u"integer"); }
    HRESULT ValidateInPrintTicket(const Document& d) override { return ValidateParameterInit(d, u"integer"); }

private:
    IntegerParameterLimits limits_;
};

class Keywords : public pt_test::SamplePrinter {
protected:
    // A data manager with the ticket (or none) on the sample printer.
    std::unique_ptr<CPTDataManagerPage> Manager(const Document* ticket) {
        auto dm = CreateDataManager(ticket, printer, 0, nullptr);
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot stand in
        // a function that returns one. The callers therefore repeat the check with ASSERT_TRUE
        // before they dereference the pointer.
        EXPECT_TRUE(dm);
        return dm;
    }
    // A capabilities document made as the manager makes it.
    static Document Capabilities(CPTDataManagerPage& dm) {
        CPTXmlHandler* h = dm.XmlHandler();
        Document d;
        EXPECT_EQ(h->CreateDocument(&d), S_OK);
        EXPECT_EQ(h->RegisterNamespaces(), S_OK);
        Element root;
        EXPECT_EQ(h->CreatePrintCapabilitiesRoot(&d, &root), S_OK);
        // From here on the handler of the manager works on this new document and no longer on the
        // ticket. A test that needs both must finish its ticket reads first, as IntegerParameter
        // does.
        EXPECT_EQ(h->SetDocument(d), S_OK);
        EXPECT_EQ(h->SetAttribute(root, u"version", nullptr, u"1"), S_OK);
        return d;
    }
    // The result of GetItemId is ignored, so a function that cannot be read shows up as item 0.
    static DWORD Current(CPTDataManagerPage& dm, DWORD fid) {
        DWORD item = 0;
        dm.Binding()->ProviderCore()->GetItemId(fid, &item, 0);
        return item;
    }
    // The core of the model itself, beneath the provider core that Current asks. Tests use it to
    // change attributes and values without going through a keyword.
    static UICore::IUICore* CoreOf(CPTDataManagerPage& dm) { return dm.Binding()->DataManager()->Core(); }
};

TEST_F(Keywords, OptionNamesBothWays) {
    auto dm = Manager(nullptr);
    ASSERT_TRUE(dm);
    // The attribute "dm" of an item holds its Print Schema name. Setting it here, before any name
    // is made, fixes what MakeOptionName must return whatever the sample model contains.
    ASSERT_TRUE(CoreOf(*dm)->SetItemAttribute(200, 1, u"dm", u"NorthAmericaLetter"));
    ASSERT_TRUE(CoreOf(*dm)->SetItemAttribute(800, 1, u"dm", u"Portrait"));
    // Items without a Print Schema name.
    ASSERT_TRUE(CoreOf(*dm)->SetItemAttribute(200, 9, u"dm", u""));
    ASSERT_TRUE(CoreOf(*dm)->SetItemAttribute(800, 2, u"dm", u""));
    TestFeature paper(dm.get(), u"PageMediaSize", 200), bin(dm.get(), u"PageInputBin", 201),
        dpi(dm.get(), u"PageResolution", 419), orientation(dm.get(), u"PageOrientation", 800);
    const std::u16string psk = kPskUri, priv = kPrivateUri;
    // An item without a public name gets the prefix of its function and the value as eight decimal
    // digits: 15 gives ZVBIN_00000015, not a hexadecimal 0000000F. Paper 256 is named
    // CustomMediaSize without any attribute being set here. Orientation has no private form, so
    // item 2 yields S_OK with an empty name.
    struct Make {
        TestFeature* k;
        LONG value;
        QName name;
    } makes[] = {
        {&paper, 9, {u"ZVPAPER_00000009", priv}},  // no "dm"
        {&paper, 1, {u"NorthAmericaLetter", psk}},
        {&paper, 256, {u"CustomMediaSize", psk}},
        {&bin, 15, {u"ZVBIN_00000015", priv}},
        {&dpi, 9, {u"ZVDPI_00000009", priv}},
        {&orientation, 1, {u"Portrait", psk}},
        {&orientation, 2, {u"", psk}},  // an item without "dm"
    };
    for (const Make& m : makes) {
        QName name;
        EXPECT_EQ(m.k->MakeOptionName(m.value, &name), S_OK);
        EXPECT_EQ(name, m.name) << U8(m.k->KeywordName()) << " " << m.value;
    }
    // Done after the loop above, which needs item 9 without a public name. From now on two names
    // lead to item 9, the private one and ISOA4.
    ASSERT_TRUE(CoreOf(*dm)->SetItemAttribute(200, 9, u"dm", u"ISOA4"));
    // An unknown name is not an error: the result is S_OK and the value stays at -7, so callers
    // must set it beforehand. Numbers are read from the first "_" up to the first character that
    // is not a digit, so 12x gives 12, while A_B_7 leaves "B_7" and gives 0. 4294967297 is 2^32 +
    // 1 and would wrap to 1. The namespace is not checked for numbered names, nor for Portrait.
    struct Parse {
        TestFeature* k;
        QName name;
        HRESULT result;
        LONG value;  // -7: left as it was
    } parses[] = {
        {&paper, {u"ZVPAPER_00000009", priv}, S_OK, 9},  // by number, although item 9 has a "dm"
        {&paper, {u"ISOA4", psk}, S_OK, 9},
        {&paper, {u"CustomMediaSize", psk}, S_OK, 256},
        {&paper, {u"CustomMediaSize", priv}, S_OK, -7},  // another namespace: no "_"
        {&paper, {u"Unknown", psk}, S_OK, -7},
        {&bin, {u"ZVBIN_00000258", u"urn:any"}, S_OK, 258},
        {&bin, {u"ZVBIN", priv}, S_OK, -7},
        {&bin, {u"ZVBIN_12x", priv}, S_OK, 12},
        {&bin, {u"ZVBIN_4294967297", priv}, E_FAIL, -7},  // beyond 32 bits: refused, not wrapped
        {&dpi, {u"ZVDPI_3", psk}, S_OK, 3},
        {&dpi, {u"A_B_7", priv}, S_OK, 0},  // the text after the first "_" has no digits
        {&orientation, {u"Portrait", u"urn:any"}, S_OK, 1},
        {&orientation, {u"Landscape", psk}, S_OK, -7},
    };
    for (const Parse& p : parses) {
        // Reset for each case, since a value left over from the previous name would hide a parse
        // that wrote nothing.
        LONG v = -7;
        EXPECT_EQ(p.k->ParseOptionName(p.name, &v), p.result) << U8(p.name.first);
        EXPECT_EQ(v, p.value) << U8(p.name.first);
    }
}

TEST_F(Keywords, ReadFeatureAppliesTheTicketsOption) {
    Document ticket = pt_test::LoadFixture("ticket_features.xml");
    auto dm = Manager(&ticket);
    ASSERT_TRUE(dm);
    TestFeature bin(dm.get(), u"PageInputBin", 201), dpi(dm.get(), u"PageResolution", 419),
        orientation(dm.get(), u"PageOrientation", 800), color(dm.get(), u"PageOutputColor", 801),
        collate(dm.get(), u"DocumentCollate", 502), paper(dm.get(), u"PageMediaSize", 200);
    // The results separate three situations: S_OK when an option was found and selected, S_FALSE
    // when the ticket has nothing to say about the feature, E_FAIL when there is an option that
    // cannot be used.
    struct Case {
        TestFeature* k;
        HRESULT result;
        DWORD item;  // current item afterwards
    } cases[] = {
        {&bin, S_OK, 258},
        {&dpi, S_OK, 3},
        {&orientation, E_FAIL, 1},  // no Option with a name
        {&color, S_FALSE, 2},       // no Option at all
        {&collate, S_FALSE, 1},     // no Feature
        {&paper, S_OK, 11},         // k:ISOA5 is the "dm" of item 11
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.k->ReadFromPrintTicket(), c.result) << U8(c.k->KeywordName());
        EXPECT_EQ(Current(*dm, c.k->FunctionId()), c.item) << U8(c.k->KeywordName());
    }
    // An option name without "_" reads as 0, which the core refuses.
    Document noUnderscore = pt_test::LoadText(
        "<f:PrintTicket xmlns:f='http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework' "
        "xmlns:k='http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords' "
        "xmlns:p='http://schemas.zavro.example/printschema/tessel/v100'>"
        "<f:Feature name='k:PageInputBin'><f:Option name='p:TRAY'/></f:Feature>"
        "<f:Feature name='k:PageResolution'><f:Option name='p:ZVDPI_99999999999'/></f:Feature></f:PrintTicket>");
    // The keywords made above are kept: they read through the handler of the manager, so
    // exchanging its document is enough to give them another ticket.
    ASSERT_EQ(dm->XmlHandler()->SetDocument(noUnderscore), S_OK);
    // TRAY parses without an error but leaves the value 0, and there the selection fails. The tray
    // stays at 258 from the first round of reads.
    EXPECT_EQ(bin.ReadFromPrintTicket(), E_FAIL);
    EXPECT_EQ(Current(*dm, 201), 258u);
    // Here the parse itself fails, as 99999999999 does not fit into 32 bits. The resolution keeps
    // item 3 from the first round.
    EXPECT_EQ(dpi.ReadFromPrintTicket(), E_FAIL);
    EXPECT_EQ(Current(*dm, 419), 3u);
}

TEST_F(Keywords, WriteFeatureLeavesOneFeatureWithOneOption) {
    Document ticket = pt_test::LoadFixture("ticket_features.xml");
    auto dm = Manager(&ticket);
    ASSERT_TRUE(dm);
    TestFeature paper(dm.get(), u"PageMediaSize", 200), collate(dm.get(), u"DocumentCollate", 502);
    Element option;
    // Nothing has read the ticket into the core, so the ISOA5 it asks for is replaced by the
    // current paper of the core, ISOA4. Reading first would have made both the same and proved
    // nothing.
    ASSERT_EQ(paper.WriteFeature(ticket, &option), S_OK);
    EXPECT_EQ(U8(option.attribute(u"name")), "k:ISOA4");
    ASSERT_EQ(collate.WriteToPrintTicket(ticket), S_OK);  // not in the ticket: appended
    auto file = pt_test::Save(ticket, "written_features.xml");
    pt_test::ExpectSoundDocument(ticket, "written_features.xml");
    // Elements are matched by local name, which spares the queries any namespace bindings. The
    // name attribute is plain text to XPath, so its prefix must be the one the ticket itself
    // declares, here k.
    const std::string media = "//*[local-name()='Feature'][@name='k:PageMediaSize']";
    EXPECT_EQ(XPath(file, "count(" + media + ")"), "1");
    EXPECT_EQ(XPath(file, "count(" + media + "/*)"), "1");
    EXPECT_EQ(XPath(file, "count(" + media + "//*)"), "1");  // scored properties and nested Feature gone
    EXPECT_EQ(XPath(file, "string(" + media + "/*/@name)"), "k:ISOA4");
    // The appended DocumentCollate is among the six, while PageMediaSize was rewritten and did not
    // add a second entry.
    EXPECT_EQ(XPath(file, "count(/*/*[local-name()='Feature'])"), "6");
    EXPECT_EQ(XPath(file, "string(/*/*[last()]/@name)"), "k:DocumentCollate");
    EXPECT_EQ(XPath(file, "string(/*/*[last()]/*/@name)"), "k:Collated");  // the "dm" of item 1 of 502
    EXPECT_EQ(XPath(file, "count(/*/*[last()]/*[@name])"), "1");
}

TEST_F(Keywords, ValidateWritesTheCoresStateBack) {
    Document ticket = pt_test::LoadFixture("ticket_features.xml");
    auto dm = Manager(&ticket);
    ASSERT_TRUE(dm);
    TestFeature bin(dm.get(), u"PageInputBin", 201), collate(dm.get(), u"DocumentCollate", 502),
        orientation(dm.get(), u"PageOrientation", 800);
    // Validation reads the entry into the core and then writes the state of the core back. For the
    // tray this is 258, written under its private name as p:ZVBIN_00000258.
    EXPECT_EQ(bin.ValidateInPrintTicket(ticket), S_OK);
    EXPECT_EQ(collate.ValidateInPrintTicket(ticket), S_OK);        // absent: written from the core
    EXPECT_EQ(orientation.ValidateInPrintTicket(ticket), E_FAIL);  // a failed read keeps the entry
    auto file = pt_test::Save(ticket, "validated.xml");
    EXPECT_EQ(XPath(file, "string(//*[@name='k:PageInputBin']/*/@name)"), "p:ZVBIN_00000258");
    EXPECT_EQ(XPath(file, "count(//*[@name='k:DocumentCollate'])"), "1");
    // The Option without a name is still there, so a failed read did not lead to a rewrite.
    EXPECT_EQ(XPath(file, "count(//*[@name='k:PageOrientation']/*)"), "1");
    EXPECT_EQ(bin.ValidateInPrintTicket(Document()), E_INVALIDARG);
}

// A value that is current already leaves the core alone: selecting the
// current item of 503 again would apply its relation (zoom 306 to 100).
TEST_F(Keywords, SelectValueLeavesTheCoreUntouchedForAnEqualValue) {
    auto dm = Manager(nullptr);
    ASSERT_TRUE(dm);
    TestFeature fit(dm.get(), u"PageScaling", 503);
    UICore::IUICore* core = CoreOf(*dm);
    // The starting point the rest depends on: selecting 2 must be no change at first.
    ASSERT_EQ(Current(*dm, 503), 2u);
    // 50 serves as a marker. It differs from the 100 that the relation would set, so a relation
    // applied by mistake becomes visible.
    ASSERT_TRUE(core->SetCurrentItemXValue(306, 50));
    EXPECT_EQ(fit.SelectValue(2, 1), S_OK);
    LONG zoom = 0;
    ASSERT_TRUE(core->GetCurrentItemXValue(306, &zoom, 0));
    EXPECT_EQ(zoom, 50);
    // Moves away from item 2, so that selecting it again on the next line is a change.
    EXPECT_EQ(fit.SelectValue(1, 1), S_OK);
    EXPECT_EQ(fit.SelectValue(2, 1), S_OK);  // a real change: the relation applies
    ASSERT_TRUE(core->GetCurrentItemXValue(306, &zoom, 0));
    EXPECT_EQ(zoom, 100);
    // An item the function does not have is refused, and the selection stays where it was.
    EXPECT_EQ(fit.SelectValue(4242, 1), E_FAIL);
    EXPECT_EQ(Current(*dm, 503), 2u);
    // A numeric function: through the X value.
    TestCopies copies(dm.get());
    // The value of the copies is a number and not an item, so the base must compare and set it
    // through the X value. The read back below shows 7 and not an item id.
    EXPECT_EQ(copies.SelectValue(1, 0), S_OK);
    EXPECT_EQ(copies.SelectValue(7, 0), S_OK);
    LONG n = 0;
    EXPECT_EQ(copies.GetCurrentValue(&n), S_OK);
    EXPECT_EQ(n, 7);
}

TEST_F(Keywords, FeatureInCapabilities) {
    auto dm = Manager(nullptr);
    ASSERT_TRUE(dm);
    Document caps = Capabilities(*dm);
    TestFeature dpi(dm.get(), u"PageResolution", 419), source(dm.get(), u"ResolutionSource", 804);
    ASSERT_EQ(dpi.AddToPrintCapabilities(caps), S_OK);
    ASSERT_EQ(source.AddToPrintCapabilities(caps), S_OK);
    // No function 4242 exists, so the options cannot be loaded. The count of 0 at the end shows
    // that the failure leaves no half-made Feature in the document.
    TestFeature missing(dm.get(), u"Missing", 4242);
    EXPECT_EQ(missing.AddToPrintCapabilities(caps), E_FAIL);
    auto file = pt_test::Save(caps, "caps_features.xml");
    pt_test::ExpectSoundDocument(caps, "caps_features.xml");
    // This document was made by the handler, so the names carry its own prefixes psf and psk
    // instead of the f and k of the ticket tests.
    const std::string f = "/*/*[@name='psk:PageResolution']";
    EXPECT_EQ(XPath(file, "string(" + f + "/*[@name='psf:SelectionType'])"), "psk:PickOne");
    EXPECT_EQ(XPath(file, "string(" + f + "/*[@name='psk:DisplayName'])"), "Page Resolution");
    EXPECT_EQ(XPath(file, "count(" + f + "/*[local-name()='Option'])"), "3");
    // The private namespace has no declared prefix of its own in this document and appears under
    // the generated one, ns0000.
    EXPECT_EQ(XPath(file, "string(" + f + "/*[local-name()='Option'][2]/@name)"), "ns0000:ZVDPI_00000002");
    EXPECT_EQ(XPath(file, "string(" + f + "/*[local-name()='Option'][3]/*[@name='psk:DisplayName'])"),
              "1200 dpi");
    // No string for 804: no DisplayName; its options have no "dm": unnamed.
    EXPECT_EQ(XPath(file, "count(/*/*[@name='psk:ResolutionSource']/*[@name='psk:DisplayName'])"), "0");
    EXPECT_EQ(XPath(file, "count(/*/*[@name='psk:ResolutionSource']/*[local-name()='Option'][not(@name)])"), "2");
    EXPECT_EQ(XPath(file, "count(/*/*[@name='psk:Missing'])"), "0");
}

TEST_F(Keywords, IntegerParameter) {
    Document ticket = pt_test::LoadFixture("ticket_features.xml");
    auto dm = Manager(&ticket);
    ASSERT_TRUE(dm);
    TestCopies copies(dm.get());
    ASSERT_EQ(copies.ReadFromPrintTicket(), S_OK);
    LONG n = 0;
    ASSERT_EQ(copies.GetCurrentValue(&n), S_OK);
    EXPECT_EQ(n, 3);
    // Changes the core behind the back of the keyword. The 12 found in the ticket afterwards shows
    // that writing takes the value from the core and not from the 3 read before.
    ASSERT_TRUE(dm->Binding()->ProviderCore()->SetCurrentItemXValue(300, 12, 0) == S_OK);
    ASSERT_EQ(copies.WriteToPrintTicket(ticket), S_OK);
    auto file = pt_test::Save(ticket, "copies.xml");
    pt_test::ExpectSoundDocument(ticket, "copies.xml");
    const std::string init = "//*[local-name()='ParameterInit'][@name='k:JobCopiesAllDocuments']";
    EXPECT_EQ(XPath(file, "count(" + init + ")"), "1");
    EXPECT_EQ(XPath(file, "string(" + init + ")"), "12");
    // The type is written with the prefix this ticket binds to the XML Schema namespace, d. In the
    // capabilities below the same type reads xsd:integer.
    EXPECT_EQ(XPath(file, "string(" + init + "/*/@*[local-name()='type'])"), "d:integer");

    // A number beyond 32 bits is refused and applies nothing.
    Document big = pt_test::LoadText(
        "<psf:PrintTicket xmlns:psf='http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework' "
        "xmlns:psk='http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords' "
        "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xmlns:xsd='http://www.w3.org/2001/XMLSchema'>"
        "<psf:ParameterInit name='psk:JobCopiesAllDocuments'><psf:Value xsi:type='xsd:integer'>4294967299"
        "</psf:Value></psf:ParameterInit></psf:PrintTicket>");
    // 4294967299 is 2^32 + 3. Cut to 32 bits it would be 3, a valid number of copies, so only the
    // refusal keeps the 12 in place.
    ASSERT_EQ(dm->XmlHandler()->SetDocument(big), S_OK);
    EXPECT_EQ(copies.ReadFromPrintTicket(), E_FAIL);
    ASSERT_EQ(copies.GetCurrentValue(&n), S_OK);
    EXPECT_EQ(n, 12);

    // Comes last because it takes the handler away from the ticket.
    Document caps = Capabilities(*dm);
    ASSERT_EQ(copies.AddToPrintCapabilities(caps), S_OK);
    auto capsFile = pt_test::Save(caps, "caps_copies.xml");
    pt_test::ExpectSoundDocument(caps, "caps_copies.xml");
    const std::string def = "/*/*[@name='psk:JobCopiesAllDocuments']";
    // The sequence of the children is part of what is checked, not just their presence. The checks
    // below address them by position, so a new property in between shifts all that follow it.
    const char* order[] = {"psf:DataType", "psf:UnitType", "psf:Multiple", "psf:MaxValue",
                           "psf:MinValue", "psf:DefaultValue", "psf:Mandatory", "psk:DisplayName"};
    // XPath counts positions from 1, hence i + 1.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(XPath(capsFile, "string(" + def + "/*[" + std::to_string(i + 1) + "]/@name)"), order[i]);
    EXPECT_EQ(XPath(capsFile, "string(" + def + "/*[1])"), "xsd:integer");
    EXPECT_EQ(XPath(capsFile, "string(" + def + "/*[2])"), "copies");
    // Joined in document order: multiple 1, maximum 999, minimum 1, default 1.
    EXPECT_EQ(XPath(capsFile, "concat(" + def + "/*[3],'/'," + def + "/*[4],'/'," + def + "/*[5],'/'," + def +
                                  "/*[6])"),
              "1/999/1/1");
    EXPECT_EQ(XPath(capsFile, "string(" + def + "/*[7])"), "psk:Unconditional");
    EXPECT_EQ(XPath(capsFile, "string(" + def + "/*[8])"), "Copies");
}

TEST_F(Keywords, WithoutDataManagerOrDocument) {
    TestFeature loose(nullptr, u"PageInputBin", 201);
    EXPECT_FALSE(loose.IsInitialized());
    EXPECT_EQ(loose.Initialize(nullptr), E_INVALIDARG);
    // A real document, so that the failures that follow come from the missing data manager alone.
    Document d = Document::Create();
    EXPECT_EQ(loose.AddToPrintCapabilities(d), E_FAIL);
    EXPECT_EQ(loose.ReadFromPrintTicket(), E_FAIL);
    EXPECT_EQ(loose.WriteToPrintTicket(d), E_FAIL);
    // The document is checked before the data manager: with both missing the answer is
    // E_INVALIDARG and not E_FAIL.
    EXPECT_EQ(loose.WriteToPrintTicket(Document()), E_INVALIDARG);
    QName name;
    EXPECT_EQ(loose.MakeOptionName(1, &name), E_FAIL);
    LONG v = 0;
    EXPECT_EQ(loose.GetCurrentValue(&v), E_FAIL);
    EXPECT_EQ(loose.SelectValue(1, 0), E_FAIL);
    // No ticket: reads find nothing to read.
    auto dm = Manager(nullptr);
    ASSERT_TRUE(dm);
    TestFeature bin(dm.get(), u"PageInputBin", 201);
    // A missing ticket is a failure, whereas a ticket without the feature answers S_FALSE in the
    // read test above.
    EXPECT_EQ(bin.ReadFromPrintTicket(), E_FAIL);
    std::u16string text = u"x";
    // Function id 0 stands for no function. Asking for the display name then succeeds without
    // touching the string, so the caller keeps its own text.
    TestFeature none(dm.get(), u"NoFunction", 0);
    EXPECT_EQ(none.GetDisplayName(&text), S_OK);
    EXPECT_EQ(text, u"x");
}

}  // namespace
