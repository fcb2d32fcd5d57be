// The Feature, copies, media size and imageable area keywords on the
// installed sample printer: the PrintCapabilities read back by xmllint, a
// table of tickets read into the UI core (bad ones included), tickets
// written back, the imageable area worked out by hand, and the paper and bin
// records of the device capabilities.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/core/iuicore.h"
#include "ui/ddi/devcaps.h"
#include "ui/printticket/featurekeywords.h"
#include "ui/printticket/mediasize.h"
#include "ui/printticket/ptmanager.h"
#include "ui/printticket/tests/pt_printer_fixture.h"
#include "ui/printticket/tests/pt_ticket_util.h"

namespace {

using namespace PTProvider;
using pt_test::Feature;
using pt_test::IntValue;
using pt_test::Scored;
using pt_test::Ticket;
using pt_test::XPath;
namespace fs = std::filesystem;

// These tests drive keyword objects against the sample printer. Prepared puts a ticket and the
// stored DEVMODE into a manager, Make or CreateKeyword gets a keyword from it, and the keyword
// then moves settings from the ticket into the UI core or from the core into a ticket. Core,
// Current and Attr look at that UI core by function and item number, while Capabilities produces a
// whole document for the XPath checks.
class FeatureKeywords : public pt_test::SamplePrinter {
protected:
    // A manager whose data manager holds the ticket (or none) and the stored DEVMODE.
    std::unique_ptr<CPTManagerPage> Prepared(const Document* ticket) {
        auto m = std::make_unique<CPTManagerPage>(printer);
        EXPECT_EQ(m->PrepareData(ticket, DWORD(stored.size()), stored.data()), S_OK);
        return m;
    }
    // The way leads over two data managers: the manager's own one, and the one inside its binding,
    // which holds the UI core that the tests inspect.
    static UICore::IUICore* Core(CPTManagerPage& m) { return m.DataManager()->Binding()->DataManager()->Core(); }
    static DWORD Current(CPTManagerPage& m, DWORD fid) {
        // The preset 0xFFFF is no item that a test expects, so a lookup that fails shows up as a
        // wrong item.
        DWORD iid = 0xFFFF;
        Core(m)->GetCurrentItemId(fid, &iid);
        return iid;
    }
    static LONG Attr(CPTManagerPage& m, DWORD fid, DWORD iid, const char16_t* name) {
        // As with Current, a failed call leaves a value, here -1, that matches no expected
        // attribute.
        LONG v = -1;
        Core(m)->GetItemAttributeInt(fid, iid, name, &v);
        return v;
    }
    // K is the class the manager is expected to choose for the name. The check does not stop the
    // test, and the keyword comes back as IKeywordRoot, so callers cast it to the interface they
    // need.
    template <class K>
    static std::unique_ptr<IKeywordRoot> Make(CPTManagerPage& m, const char16_t* name, const char16_t* ns = kPskUri) {
        std::unique_ptr<IKeywordRoot> k;
        EXPECT_EQ(m.CreateKeyword({name, ns}, &k), S_OK);
        EXPECT_NE(dynamic_cast<K*>(k.get()), nullptr);
        return k;
    }
    // The capabilities are asked for without a ticket and without PrepareData. The path returned
    // is that of the document which ExpectSoundDocument leaves in the work folder, so both must
    // use the same name.
    fs::path Capabilities(const std::string& name) {
        CPTManagerPage m(printer);
        Document caps;
        EXPECT_EQ(m.GetPrintCapabilities(nullptr, &caps), S_OK);
        pt_test::ExpectSoundDocument(caps, name);
        return pt_test::WorkDir() / name;
    }
};

// An Option of a Feature of the keywords namespace, written with the prefix.
std::string Opt(const std::string& feature, const std::string& option, const std::string& prefix = "psk") {
    // Elements are matched by local name, whatever their prefix, but the name attribute is
    // compared as plain text, prefix included. That is why capabilities are searched with "psk"
    // and the tickets of these tests with "k".
    return "//*[local-name()='Feature'][@name='" + prefix + ":" + feature + "']/*[local-name()='Option'][@name='" +
           option + "']";
}
// The step has no leading slash, so it can follow an Option or a ParameterDef; the caller supplies
// the slash.
std::string Prop(const std::string& name) { return "*[local-name()='Property' or local-name()='ScoredProperty'][@name='" + name + "']"; }

TEST_F(FeatureKeywords, CapabilitiesOfTheSample) {
    fs::path f = Capabilities("caps-sample.xml");
    // Sizes in microns from the paper's tenths of a millimetre.
    EXPECT_EQ(XPath(f, "string(" + Opt("PageMediaSize", "psk:ISOA4") + "/" + Prop("psk:MediaSizeWidth") + ")"), "210000");
    EXPECT_EQ(XPath(f, "string(" + Opt("PageMediaSize", "psk:ISOA4") + "/" + Prop("psk:MediaSizeHeight") + ")"), "297000");
    // Legal paper is 14 inches or 355.6 mm long: 3556 tenths, times 100, gives 355600 microns.
    EXPECT_EQ(XPath(f, "string(" + Opt("PageMediaSize", "psk:NorthAmericaLegal") + "/" + Prop("psk:MediaSizeHeight") + ")"),
              "355600");
    // The custom paper refers to its two parameters, defined right after the Feature.
    EXPECT_EQ(XPath(f, "string(" + Opt("PageMediaSize", "psk:CustomMediaSize") + "/" + Prop("psk:MediaSizeWidth") +
                           "/*[local-name()='ParameterRef']/@name)"),
              "psk:PageMediaSizeMediaSizeWidth");
    // Positions on this axis count away from the Feature, so [1] and [2] fix the order, width
    // before height, and allow nothing in between.
    const std::string after = "//*[@name='psk:PageMediaSize']/following-sibling::*";
    EXPECT_EQ(XPath(f, "string(" + after + "[1]/@name)"), "psk:PageMediaSizeMediaSizeWidth");
    EXPECT_EQ(XPath(f, "string(" + after + "[2]/@name)"), "psk:PageMediaSizeMediaSizeHeight");
    // The limits of 304 and 305 ("ci" 762 and 1270, "ch" 2159 and 3556) and item 256's size, times 100.
    const std::string w = "//*[local-name()='ParameterDef'][@name='psk:PageMediaSizeMediaSizeWidth']/";
    const std::string h = "//*[local-name()='ParameterDef'][@name='psk:PageMediaSizeMediaSizeHeight']/";
    EXPECT_EQ(XPath(f, "string(" + w + Prop("psf:MinValue") + ")"), "76200");
    EXPECT_EQ(XPath(f, "string(" + w + Prop("psf:MaxValue") + ")"), "215900");
    EXPECT_EQ(XPath(f, "string(" + w + Prop("psf:DefaultValue") + ")"), "210000");
    EXPECT_EQ(XPath(f, "string(" + w + Prop("psf:Multiple") + ")"), "1");
    EXPECT_EQ(XPath(f, "string(" + w + Prop("psf:UnitType") + ")"), "microns");
    EXPECT_EQ(XPath(f, "string(" + w + Prop("psf:Mandatory") + ")"), "psk:Conditional");
    EXPECT_EQ(XPath(f, "string(" + h + Prop("psf:MinValue") + ")"), "127000");
    EXPECT_EQ(XPath(f, "string(" + h + Prop("psf:MaxValue") + ")"), "355600");

    // Bins under private names with their display names.
    EXPECT_EQ(XPath(f, "string(" + Opt("PageInputBin", "ns0000:ZVBIN_00000258") + ")"), "Tray 1");
    // Both colour options, each with the two bit depths in the framework namespace.
    EXPECT_EQ(XPath(f, "count(//*[@name='psk:PageOutputColor']/*[local-name()='Option'])"), "2");
    // Grayscale is expected with the same two depths as Color, so the values do not depend on the
    // option.
    for (const char* option : {"psk:Grayscale", "psk:Color"}) {
        EXPECT_EQ(XPath(f, "string(" + Opt("PageOutputColor", option) + "/" + Prop("psf:DeviceBitsPerPixel") + ")"), "0");
        EXPECT_EQ(XPath(f, "string(" + Opt("PageOutputColor", option) + "/" + Prop("psf:DriverBitsPerPixel") + ")"), "24");
    }
    // A private option name carries the item number in eight digits: item 3 of function 419
    // becomes ZVDPI_00000003, and its X resolution is 1200.
    EXPECT_EQ(XPath(f, "string(" + Opt("PageResolution", "ns0000:ZVDPI_00000003") + "/" + Prop("psk:ResolutionX") + ")"),
              "1200");
    EXPECT_EQ(XPath(f, "count(" + Opt("DocumentCollate", "psk:Collated") + ")"), "1");
    EXPECT_EQ(XPath(f, "count(" + Opt("JobDuplexAllDocumentsContiguously", "psk:TwoSidedShortEdge") + ")"), "1");
    EXPECT_EQ(XPath(f, "count(" + Opt("PageOrientation", "psk:Landscape") + ")"), "1");

    // The copies: the model's range, the properties in this order.
    const std::string c = "//*[local-name()='ParameterDef'][@name='psk:JobCopiesAllDocuments']";
    EXPECT_EQ(XPath(f, "string(" + c + "/" + Prop("psf:MinValue") + ")"), "1");
    EXPECT_EQ(XPath(f, "string(" + c + "/" + Prop("psf:MaxValue") + ")"), "999");
    std::string order;
    // Each position is asked for on its own, because string() of several nodes gives the first one
    // alone. A space follows each name, hence the one at the end of the expected text.
    for (int i = 1; i <= 7; ++i) order += XPath(f, "string(" + c + "/*[" + std::to_string(i) + "]/@name)") + " ";
    EXPECT_EQ(order, "psf:DataType psf:UnitType psf:Multiple psf:MaxValue psf:MinValue psf:DefaultValue psf:Mandatory ");

    // A4 portrait with the 5 mm margin, last in the document.
    const std::string img = "/*/*[last()][@name='psk:PageImageableSize']/";
    EXPECT_EQ(XPath(f, "string(" + img + Prop("psk:ImageableSizeWidth") + ")"), "210000");
    EXPECT_EQ(XPath(f, "string(" + img + Prop("psk:ImageableSizeHeight") + ")"), "297000");
    const std::string area = img + Prop("psk:ImageableArea") + "/";
    EXPECT_EQ(XPath(f, "string(" + area + Prop("psk:OriginWidth") + ")"), "5000");
    EXPECT_EQ(XPath(f, "string(" + area + Prop("psk:OriginHeight") + ")"), "5000");
    // The extent is the paper less the margin on both sides: 210000 - 2 * 5000 = 200000 across,
    // and 297000 - 2 * 5000 = 287000 down.
    EXPECT_EQ(XPath(f, "string(" + area + Prop("psk:ExtentWidth") + ")"), "200000");
    EXPECT_EQ(XPath(f, "string(" + area + Prop("psk:ExtentHeight") + ")"), "287000");
}

TEST_F(FeatureKeywords, ImageableAreaOfPaperOrientationAndMargin) {
    struct Case {
        DWORD orientation, margin;
        // In the order of Sizes(): paper width and height, origin width and height, extent width
        // and height. With margin item 1 the origin is 4230, so the portrait extent is 210000 -
        // 8460 = 201540 by 297000 - 8460 = 288540. Landscape swaps the paper sides and the
        // extents.
        LONG sizes[6];
    } cases[] = {
        {1, 2, {210000, 297000, 5000, 5000, 200000, 287000}},
        {2, 2, {297000, 210000, 5000, 5000, 287000, 200000}},
        {1, 1, {210000, 297000, 4230, 4230, 201540, 288540}},
        {2, 1, {297000, 210000, 4230, 4230, 288540, 201540}},
    };
    for (const Case& c : cases) {
        // A new manager for each case keeps the selections of one from reaching the next.
        auto m = Prepared(nullptr);
        ASSERT_TRUE(Core(*m)->SelectItemById(800, c.orientation, 0, 0));
        ASSERT_TRUE(Core(*m)->SelectItemById(546, c.margin, 0, 0));
        auto k = Make<CPageImageableSizePage>(*m, u"PageImageableSize");
        auto* img = dynamic_cast<CPageImageableSizePage*>(k.get());
        // LoadValues works from the orientation and margin current in the UI core, so both have to
        // be selected before it is called.
        ASSERT_EQ(img->LoadValues(), S_OK);
        EXPECT_EQ(std::vector<LONG>(img->Sizes(), img->Sizes() + 6), std::vector<LONG>(c.sizes, c.sizes + 6))
            << c.orientation << "/" << c.margin;
    }
}

// One ticket read by one keyword: the answer and the UI core afterwards.
struct ReadCase {
    const char* what;
    const char16_t* keyword;
    std::string body;
    // S_FALSE is expected when, for example, the Feature is absent from the ticket; E_FAIL when a
    // value is there but cannot be used, such as an unknown option name.
    HRESULT result;
    // The function whose current item is checked. Where the read does not succeed, the item is the
    // one the stored DEVMODE had set.
    DWORD fid;
    DWORD item;  // the current item afterwards
};

TEST_F(FeatureKeywords, TicketsReadIntoTheUICore) {
    // The references alone, without the ParameterInit elements they name. One case adds those and
    // succeeds, another uses this text as it is and must fail.
    const std::string customRefs =
        Feature("k:PageMediaSize", "k:CustomMediaSize",
                Scored("k:MediaSizeWidth", "<f:ParameterRef name=\"k:PageMediaSizeMediaSizeWidth\"/>") +
                    Scored("k:MediaSizeHeight", "<f:ParameterRef name=\"k:PageMediaSizeMediaSizeHeight\"/>"));
    auto sized = [](const std::string& option, long w, long h) {
        return Feature("k:PageMediaSize", option,
                       Scored("k:MediaSizeWidth", IntValue(w)) + Scored("k:MediaSizeHeight", IntValue(h)));
    };
    // The option name is left empty so that the item can be found by its ResolutionX alone.
    auto res = [](long x) { return Feature("k:PageResolution", "", Scored("k:ResolutionX", IntValue(x))); };
    // Some refused values would look right if cut to 32 bits: 4294967554 is 2^32 + 258, and 258 is
    // the current bin, so there the result tells the difference and the item does not. An
    // unmatched ResolutionX (601) is still S_OK and keeps item 2, while a missing one is S_FALSE.
    // For paper, a missing width is S_FALSE but a missing height is E_FAIL.
    const ReadCase cases[] = {
        // The stored DEVMODE has A4 (9), tray 1 (258), colour (2), 600 dpi (2), portrait, one-sided.
        {"bin in another namespace", u"PageInputBin", Feature("k:PageInputBin", "o:ZVBIN_00000260"), S_OK, 201, 260},
        {"bin number beyond 32 bits", u"PageInputBin", Feature("k:PageInputBin", "p:ZVBIN_4294967554"), E_FAIL, 201, 258},
        {"negative bin", u"PageInputBin", Feature("k:PageInputBin", "p:ZVBIN_-258"), E_FAIL, 201, 258},
        {"bin without _", u"PageInputBin", Feature("k:PageInputBin", "p:ZVBIN258"), E_FAIL, 201, 258},
        {"no such feature", u"PageInputBin", Feature("k:PageOrientation", "k:Landscape"), S_FALSE, 201, 258},
        {"option without a name", u"PageInputBin", Feature("k:PageInputBin", ""), E_FAIL, 201, 258},
        {"landscape", u"PageOrientation", Feature("k:PageOrientation", "k:Landscape"), S_OK, 800, 2},
        {"unknown orientation", u"PageOrientation", Feature("k:PageOrientation", "k:Sideways"), E_FAIL, 800, 1},
        {"feature named twice: the first", u"PageOrientation",
         Feature("k:PageOrientation", "k:Landscape") + Feature("k:PageOrientation", "k:Portrait"), S_OK, 800, 2},
        {"greyscale", u"PageOutputColor", Feature("k:PageOutputColor", "k:Grayscale"), S_OK, 801, 1},
        {"short edge", u"JobDuplexAllDocumentsContiguously",
         Feature("k:JobDuplexAllDocumentsContiguously", "k:TwoSidedShortEdge"), S_OK, 911, 3},
        {"uncollated", u"DocumentCollate", Feature("k:DocumentCollate", "k:Uncollated"), S_OK, 502, 2},
        {"named resolution", u"PageResolution", Feature("k:PageResolution", "p:ZVDPI_00000003"), S_OK, 419, 3},
        {"resolution by ResolutionX", u"PageResolution", res(1200), S_OK, 419, 3},
        {"no resolution with that ResolutionX", u"PageResolution", res(601), S_OK, 419, 2},
        {"unnamed option without ResolutionX", u"PageResolution", Feature("k:PageResolution", ""), S_FALSE, 419, 2},
        {"A5 with its size", u"PageMediaSize", sized("k:ISOA5", 148000, 210000), S_OK, 200, 11},
        {"private paper name", u"PageMediaSize", sized("p:ZVPAPER_00000011", 148000, 210000), S_OK, 200, 11},
        {"paper the model lacks", u"PageMediaSize", sized("p:ZVPAPER_00001999", 1000, 1000), E_FAIL, 200, 9},
        {"paper without MediaSizeWidth", u"PageMediaSize",
         Feature("k:PageMediaSize", "k:ISOA5", Scored("k:MediaSizeHeight", IntValue(210000))), S_FALSE, 200, 9},
        {"paper without MediaSizeHeight", u"PageMediaSize",
         Feature("k:PageMediaSize", "k:ISOA5", Scored("k:MediaSizeWidth", IntValue(148000))), E_FAIL, 200, 9},
        {"paper size beyond 32 bits", u"PageMediaSize", sized("k:ISOA5", 4294967296L, 210000), E_FAIL, 200, 9},
        {"custom size by reference", u"PageMediaSize",
         customRefs + "<f:ParameterInit name=\"k:PageMediaSizeMediaSizeWidth\">" + IntValue(100000) +
             "</f:ParameterInit><f:ParameterInit name=\"k:PageMediaSizeMediaSizeHeight\">" + IntValue(150000) +
             "</f:ParameterInit>",
         S_OK, 200, 256},
        {"custom references pointing nowhere", u"PageMediaSize", customRefs, E_FAIL, 200, 9},
        {"custom ScoredProperty without Value or reference", u"PageMediaSize",
         Feature("k:PageMediaSize", "k:CustomMediaSize",
                 Scored("k:MediaSizeWidth", "") + Scored("k:MediaSizeHeight", "")),
         E_FAIL, 200, 9},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Document ticket = Ticket(c.body);
        // Each case starts again from the stored DEVMODE, so the expected items do not depend on
        // the order of the table.
        auto m = Prepared(&ticket);
        std::unique_ptr<IKeywordRoot> k;
        ASSERT_EQ(m->CreateKeyword({c.keyword, kPskUri}, &k), S_OK);
        // CreateKeyword hands out the root interface; reading a ticket belongs to
        // IPrintTicketKeyword, which has to be asked for by a cast.
        auto* t = dynamic_cast<IPrintTicketKeyword*>(k.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ReadFromPrintTicket(), c.result);
        // Checked after failures too, since a ticket that is refused must not have changed the
        // setting.
        EXPECT_EQ(Current(*m, c.fid), c.item);
        // The extra checks are chosen by the text of the case, so a change of that text in the
        // table has to be made here as well or they are silently skipped. The sizes are microns
        // divided by 100: 100000 becomes 1000 and 150000 becomes 1500.
        if (std::string(c.what) == "custom size by reference") {
            EXPECT_EQ(Attr(*m, 200, 256, u"c"), 1000);
            EXPECT_EQ(Attr(*m, 200, 256, u"D"), 1500);
            EXPECT_EQ(Attr(*m, 200, 256, u"an"), 1);
        }
        // More than function 419 is checked for this way of finding the item: 804 is expected at
        // item 1 and 1000 at item 0 afterwards.
        if (std::string(c.what) == "resolution by ResolutionX") {
            EXPECT_EQ(Current(*m, 804), 1u);
            EXPECT_EQ(Current(*m, 1000), 0u);
        }
    }
}

TEST_F(FeatureKeywords, CustomSizesAreLimitedToTheModelsRange) {
    // Microns, what the UI core stores (tenths of a millimetre): below 1
    // micron a value is kept, then the size is limited to 762..2159 by
    // 1270..3556 (the maximum first, then the minimum).
    struct Case {
        long w, h;
        LONG c, d;
    } cases[] = {
        {100000, 150000, 1000, 1500}, {0, 0, 762, 1270},          {150, 150, 762, 1270},
        {-5000, -1, 762, 1270},       {1000000000, 1000000000, 2159, 3556}, {76200, 355600, 762, 3556},
    };
    // A size out of range is adjusted and still answers S_OK. For example, 150 microns become 1
    // tenth and are raised to 762 by 1270, -5000 stays as it is and is raised likewise, and
    // 1000000000 becomes 10000000 and is cut to 2159 by 3556. The last case, 76200 by 355600, sits
    // exactly on two limits and passes unchanged.
    for (const Case& c : cases) {
        Document ticket = Ticket(Feature("k:PageMediaSize", "k:CustomMediaSize",
                                         Scored("k:MediaSizeWidth", IntValue(c.w)) +
                                             Scored("k:MediaSizeHeight", IntValue(c.h))));
        auto m = Prepared(&ticket);
        auto k = Make<CPageMediaSizePage>(*m, u"PageMediaSize");
        EXPECT_EQ(dynamic_cast<IPrintTicketKeyword*>(k.get())->ReadFromPrintTicket(), S_OK) << c.w;
        EXPECT_EQ(Current(*m, 200), 256u);
        EXPECT_EQ(Attr(*m, 200, 256, u"c"), c.c) << c.w;
        EXPECT_EQ(Attr(*m, 200, 256, u"D"), c.d) << c.h;
    }
    EXPECT_EQ(MicronsToTenths(0), 0);
    // The conversion itself sets no limits and drops the remainder: 150 / 100 gives 1.
    EXPECT_EQ(MicronsToTenths(150), 1);
    EXPECT_EQ(MicronsToTenths(-7), -7);
}

TEST_F(FeatureKeywords, MediaSizeWrittenWithItsParameters) {
    // The values 1 and 2 fit neither paper used below, so a parameter that was left over or not
    // updated is easy to tell.
    const std::string stale = "<f:ParameterInit name=\"k:PageMediaSizeMediaSizeWidth\">" + IntValue(1) +
                              "</f:ParameterInit><f:ParameterInit name=\"k:PageMediaSizeMediaSizeHeight\">" +
                              IntValue(2) + "</f:ParameterInit>";
    {
        // Paper 9: its size, and the stale custom parameters go.
        Document ticket = Ticket(stale);
        auto m = Prepared(&ticket);
        auto k = Make<CPageMediaSizePage>(*m, u"PageMediaSize");
        // The ticket that prepared the manager is also the one written to, so the old parameters
        // are there for the keyword to deal with.
        EXPECT_EQ(dynamic_cast<IPrintTicketKeyword*>(k.get())->WriteToPrintTicket(ticket), S_OK);
        auto f = pt_test::Save(ticket, "media-a4.xml");
        EXPECT_EQ(XPath(f, "string(" + Opt("PageMediaSize", "k:ISOA4", "k") + "/" + Prop("k:MediaSizeWidth") + ")"),
                  "210000");
        EXPECT_EQ(XPath(f, "string(" + Opt("PageMediaSize", "k:ISOA4", "k") + "/" + Prop("k:MediaSizeHeight") + ")"),
                  "297000");
        EXPECT_EQ(XPath(f, "count(//*[local-name()='ParameterInit'])"), "0");
    }
    {
        // Paper 256: the stale parameters carry the custom item's size.
        Document ticket = Ticket(stale);
        auto m = Prepared(&ticket);
        ASSERT_TRUE(Core(*m)->SelectItemById(200, 256, 0, 0));
        // The custom item keeps its size in tenths of a millimetre, so 1000 and 1500 have to come
        // out as 100000 and 150000 microns. Both are set before the write, which takes them from
        // the UI core.
        Core(*m)->SetItemAttributeInt(200, 256, u"c", 1000);
        Core(*m)->SetItemAttributeInt(200, 256, u"D", 1500);
        auto k = Make<CPageMediaSizePage>(*m, u"PageMediaSize");
        EXPECT_EQ(dynamic_cast<IPrintTicketKeyword*>(k.get())->WriteToPrintTicket(ticket), S_OK);
        auto f = pt_test::Save(ticket, "media-custom.xml");
        EXPECT_EQ(XPath(f, "string(" + Opt("PageMediaSize", "k:CustomMediaSize", "k") + "/" + Prop("k:MediaSizeWidth") +
                               "/*[local-name()='ParameterRef']/@name)"),
                  "k:PageMediaSizeMediaSizeWidth");
        // Still two, so the existing parameters were given new values and no second pair was
        // added.
        EXPECT_EQ(XPath(f, "count(//*[local-name()='ParameterInit'])"), "2");
        // string() of the whole ParameterInit gives the text of the elements inside it, here just
        // the number.
        EXPECT_EQ(XPath(f, "string(//*[@name='k:PageMediaSizeMediaSizeWidth'][local-name()='ParameterInit'])"),
                  "100000");
        EXPECT_EQ(XPath(f, "string(//*[@name='k:PageMediaSizeMediaSizeHeight'][local-name()='ParameterInit'])"),
                  "150000");
    }
}

TEST_F(FeatureKeywords, ResolutionWrittenWithItsDots) {
    // The ticket starts with an empty body, so the keyword has to create the Feature itself.
    Document ticket = Ticket("");
    auto m = Prepared(&ticket);
    auto k = Make<CPageResolutionPage>(*m, u"PageResolution");
    EXPECT_EQ(dynamic_cast<IPrintTicketKeyword*>(k.get())->WriteToPrintTicket(ticket), S_OK);
    auto f = pt_test::Save(ticket, "resolution.xml");
    // Item 2, 600 dpi, comes from the stored DEVMODE. The private name is written with the
    // ticket's own prefix p, whereas the capabilities use ns0000.
    EXPECT_EQ(XPath(f, "string(" + Opt("PageResolution", "p:ZVDPI_00000002", "k") + "/" + Prop("k:ResolutionX") + ")"),
              "600");
    EXPECT_EQ(XPath(f, "string(" + Opt("PageResolution", "p:ZVDPI_00000002", "k") + "/" + Prop("k:ResolutionY") + ")"),
              "600");
}

TEST_F(FeatureKeywords, DuplexDisplayNameIsTheFunctionText) {
    auto m = Prepared(nullptr);
    auto k = Make<CJobDuplexAllDocumentsContiguouslyPage>(*m, u"JobDuplexAllDocumentsContiguously");
    auto* duplex = dynamic_cast<CJobDuplexAllDocumentsContiguouslyPage*>(k.get());
    std::u16string text, direct;
    EXPECT_EQ(duplex->GetDisplayName(nullptr), E_INVALIDARG);
    EXPECT_EQ(duplex->GetDisplayName(&text), S_OK);
    m->DataManager()->Binding()->ProviderCore()->GetFunctionText(911, &direct);
    // Checked before the comparison, because two calls that both failed would leave two empty
    // texts, which are equal.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, direct);
    // A keyword made without a manager can be constructed but has no source for its text. A valid
    // pointer then gives E_FAIL, as opposed to E_INVALIDARG for a null one.
    CJobDuplexAllDocumentsContiguouslyPage unbound(nullptr);
    EXPECT_EQ(unbound.GetDisplayName(&text), E_FAIL);
}

TEST_F(FeatureKeywords, PaperAndBinRecordsWithABoundedFill) {
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    // Without a buffer the call just counts the records, which is how callers learn the size to
    // allocate.
    const LONG papers = caps.DCPaperSize(printer, nullptr, DDI::kDcPaperRecords, nullptr, nullptr);
    // There must be more than two papers, or a fill limited to two would not show that the limit
    // works.
    ASSERT_GT(papers, 2);
    // Room for two records and a guard: the fill writes two.
    std::vector<BYTE> buffer(3 * DDI::kPaperRecordSize, 0xA5);
    // The answer is the full number of papers even though two are written, so it must not be taken
    // as the number of records filled.
    EXPECT_EQ(caps.DCPaperSize(printer, nullptr, DDI::kDcPaperRecords, buffer.data(), nullptr, 2), papers);
    WORD number = 0;
    LONG width = 0, height = 0;
    // A record has its number at offset 0, the name from offset 2, the width at 132 and the height
    // at 136. The fields are copied out because a byte buffer is not an array of these types.
    std::memcpy(&number, buffer.data(), 2);
    std::memcpy(&width, buffer.data() + 132, 4);
    std::memcpy(&height, buffer.data() + 136, 4);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(width, 2100);
    EXPECT_EQ(height, 2970);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data() + 2)), u"A4");
    EXPECT_EQ(buffer[130], 0xA5);  // not written
    // The third record's space must keep its pattern to the last byte, which shows that the fill
    // stopped after two.
    for (size_t i = 2 * DDI::kPaperRecordSize; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << i;
    EXPECT_EQ(caps.DCPaperSize(printer, nullptr, 1999, nullptr, nullptr), DC_GDI_ERROR);
    EXPECT_EQ(caps.DCPaperSize(nullptr, nullptr, DDI::kDcPaperRecords, nullptr, nullptr), DC_GDI_ERROR);

    // The custom paper takes the DEVMODE's size when its paper is 256.
    std::vector<BYTE> all(size_t(papers) * DDI::kPaperRecordSize);
    std::vector<BYTE> dm = stored;
    // The same bytes seen as a DEVMODEW, so its fields can be set by name; the block stays owned
    // by the vector.
    auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
    d->dmPaperSize = 256;
    d->dmPaperWidth = 1234;
    d->dmPaperLength = 2345;
    ASSERT_EQ(caps.DCPaperSize(printer, nullptr, DDI::kDcPaperRecords, all.data(), d), papers);
    bool found = false;
    for (LONG i = 0; i < papers; ++i) {
        const BYTE* rec = all.data() + size_t(i) * DDI::kPaperRecordSize;
        std::memcpy(&number, rec, 2);
        // The custom paper is looked up by its number, so the test does not depend on its place in
        // the list.
        if (number != 256) continue;
        found = true;
        std::memcpy(&width, rec + 132, 4);
        std::memcpy(&height, rec + 136, 4);
        EXPECT_EQ(width, 1234);
        EXPECT_EQ(height, 2345);
    }
    // Without this the loop would pass unnoticed if no record had the number 256.
    EXPECT_TRUE(found);

    const LONG bins = caps.DCBins(printer, nullptr, DDI::kDcBinRecords, nullptr, nullptr);
    ASSERT_EQ(bins, 4);  // tray 2 is hidden without the paper unit
    std::vector<BYTE> binBuffer(size_t(bins) * DDI::kBinRecordSize);
    ASSERT_EQ(caps.DCBins(printer, nullptr, DDI::kDcBinRecords, binBuffer.data(), nullptr), bins);
    // Index 2 is the third bin record. Like a paper record, it starts with the number and has the
    // name from offset 2.
    std::memcpy(&number, binBuffer.data() + 2 * DDI::kBinRecordSize, 2);
    EXPECT_EQ(number, 258);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(binBuffer.data() + 2 * DDI::kBinRecordSize + 2)),
              u"Tray 1");
    EXPECT_EQ(caps.DCBins(printer, nullptr, 7, nullptr, nullptr), DC_GDI_ERROR) << "not a bin request";
    EXPECT_EQ(caps.DCCollate(printer), 1u);
    EXPECT_EQ(caps.DCColorDevice(printer), 1u);
    EXPECT_EQ(caps.DCCollate(nullptr), 0u);
}

TEST_F(FeatureKeywords, SpoolerFormsJoinThePaperRecords) {
    // A printer of the same driver with two forms of its own: one below the
    // custom-size minima (76.2 x 127 mm), one inside them.
    zv::spool::PrinterSpec p;
    p.name = u"ZV-P4500 forms";
    p.driver = settings_test::kDriver;
    p.port = u"NulPort";
    // Form sizes are in thousandths of a millimetre: 50000 is 50 mm, below both minima, and 100000
    // by 150000 is 100 x 150 mm, or 1000 by 1500 in the records' tenths.
    p.forms = {{u"Tiny", {50000, 50000}, {0, 0, 50000, 50000}}, {u"Card 100x150", {100000, 150000}, {0, 0, 100000, 150000}}};
    ASSERT_EQ(zv::spool::AddPrinter(p), DWORD(ERROR_SUCCESS));
    HANDLE withForms = OpenPrinterHandle(u"ZV-P4500 forms");
    ASSERT_NE(withForms, nullptr);
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    // The count for the printer without these forms. The loop below starts at this index, as the
    // forms are expected behind the model's own papers.
    const LONG plain = caps.DCPaperSize(printer, nullptr, DDI::kDcPaperRecords, nullptr, nullptr);
    DWORD needed = 0, count = 0;
    // The first call has no buffer and serves to get the needed size; the second one fills the
    // list.
    EnumFormsW(withForms, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> forms(needed);
    ASSERT_TRUE(EnumFormsW(withForms, 1, forms.data(), needed, &needed, &count));
    LONG card = -1;
    // The position of the form in the spooler's list is needed because its paper number is worked
    // out from it.
    for (DWORD i = 0; i < count; ++i)
        if (std::u16string(reinterpret_cast<FORM_INFO_1W*>(forms.data())[i].pName) == u"Card 100x150") card = LONG(i);
    ASSERT_GE(card, 0);
    const LONG n = caps.DCPaperSize(withForms, nullptr, DDI::kDcPaperRecords, nullptr, nullptr);
    EXPECT_GT(n, plain);
    std::vector<BYTE> records(size_t(n) * DDI::kPaperRecordSize);
    ASSERT_EQ(caps.DCPaperSize(withForms, nullptr, DDI::kDcPaperRecords, records.data(), nullptr), n);
    bool found = false, tiny = false;
    for (LONG i = plain; i < n; ++i) {
        const BYTE* rec = records.data() + size_t(i) * DDI::kPaperRecordSize;
        const std::u16string name(reinterpret_cast<const char16_t*>(rec + 2));
        WORD number = 0;
        LONG width = 0, height = 0;
        std::memcpy(&number, rec, 2);
        std::memcpy(&width, rec + 132, 4);
        std::memcpy(&height, rec + 136, 4);
        // Noted before the skip below, or the name of the small form would never be seen.
        if (name == u"Tiny") tiny = true;
        if (name != u"Card 100x150") continue;
        found = true;
        // The number is the position plus 1 while that stays below 256, the custom paper's number.
        // Position 254 gives 255, and position 255 jumps to 2256.
        EXPECT_EQ(number, card + 1 < 256 ? card + 1 : card + 2001);
        EXPECT_EQ(width, 1000);
        EXPECT_EQ(height, 1500);
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(tiny);
    // This handle was opened by the test and is not the fixture's printer, so it is closed here.
    ClosePrinter(withForms);
}

// The sample model with one edit made before the printer's UI core is first built.
class EditedModel : public FeatureKeywords {
protected:
    // Replaces the first occurrence of the text. A failed assertion leaves this helper but not the
    // test that called it, so callers ask HasFatalFailure() before they go on.
    void Edit(const std::string& from, const std::string& to) {
        fs::path file = DriverFile("ZVP4500C.XML");
        std::string text = settings_test::ReadText(file);
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        settings_test::WriteText(file, text);
        // Stamped after the text is written, so that the stamp is made on the edited file.
        install_test::StampKey(file);
    }
    // Must match the model file character for character, spaces and line ends included, since Edit
    // looks for exactly this text.
    static constexpr const char* kColour =
        "      <E a=\"1\" j=\"8011\" dm=\"Grayscale\"/>\n      <E a=\"2\" A=\"l\" j=\"8012\" dm=\"Color\"/>\n";
};

TEST_F(EditedModel, MonochromePrinterOffersNoColourItem) {
    // Item 2 hidden while the paper unit is absent (the sample's default) and
    // greyscale current: a monochrome printer.
    Edit(kColour,
         "      <E a=\"1\" A=\"l\" j=\"8011\" dm=\"Grayscale\"/>\n      <E a=\"2\" j=\"8012\" dm=\"Color\">"
         "<H><C><E b=\"541\" a=\"2\"/></C></H></E>\n");
    if (HasFatalFailure()) return;
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    // The unedited sample answers 1 here, so the 0 comes from the hidden colour item.
    EXPECT_EQ(caps.DCColorDevice(printer), 0u);
    fs::path f = Capabilities("caps-mono.xml");
    // The Feature stays, with the hidden item left out of its options.
    EXPECT_EQ(XPath(f, "count(//*[@name='psk:PageOutputColor']/*[local-name()='Option'])"), "1");
    EXPECT_EQ(XPath(f, "string(" + Opt("PageOutputColor", "psk:Grayscale") + "/" + Prop("psf:DriverBitsPerPixel") + ")"),
              "24");
    EXPECT_EQ(XPath(f, "string(" + Opt("PageOutputColor", "psk:Grayscale") + "/" + Prop("psf:DeviceBitsPerPixel") + ")"),
              "0");
}

TEST_F(EditedModel, EveryColourValueButOneAppliesItemTwo) {
    // The two known items are kept and a third is added behind them, so the ticket's option name
    // can be found in the model.
    Edit(kColour, std::string(kColour) + "      <E a=\"3\" j=\"8012\" dm=\"PhotographicColor\"/>\n");
    if (HasFatalFailure()) return;
    Document ticket = Ticket(Feature("k:PageOutputColor", "k:PhotographicColor"));
    auto m = Prepared(&ticket);
    // The stored DEVMODE already has colour item 2. Selecting 1 first makes sure that the 2 found
    // afterwards comes from reading the ticket.
    ASSERT_TRUE(Core(*m)->SelectItemById(801, 1, 0, 0));
    auto k = Make<CPageOutputColorPage>(*m, u"PageOutputColor");
    EXPECT_EQ(dynamic_cast<IPrintTicketKeyword*>(k.get())->ReadFromPrintTicket(), S_OK);
    EXPECT_EQ(Current(*m, 801), 2u);
    // Item 3 is offered but reads and writes as 2.
    auto* colour = dynamic_cast<CPageOutputColorPage*>(k.get());
    EXPECT_EQ(colour->ValueToItemId(3), 2);
    EXPECT_EQ(colour->ItemIdToValue(3), 2);
    EXPECT_EQ(colour->ItemIdToValue(1), 1);
}

TEST_F(EditedModel, WithoutCollationNoCollateFeature) {
    // The hiding rule is put on the whole function 502, not on one of its items, and uses the same
    // condition as the hidden colour item above.
    Edit("<F a=\"502\" n=\"0\" j=\"5020\" bg=\"0x1\">", "<F a=\"502\" n=\"0\" j=\"5020\" bg=\"0x1\"><H><C><E b=\"541\" a=\"2\"/></C></H>");
    if (HasFatalFailure()) return;
    DDI::CZVPageDrvDeviceCapabilitiesImp caps;
    EXPECT_EQ(caps.DCCollate(printer), 0u);
    fs::path f = Capabilities("caps-nocollate.xml");
    EXPECT_EQ(XPath(f, "count(//*[@name='psk:DocumentCollate'])"), "0");
    // Another Feature must still be there, which shows that the missing one was left out of a
    // complete document.
    EXPECT_EQ(XPath(f, "count(//*[@name='psk:PageOrientation'])"), "1");
}

}  // namespace
