// The namespace manager and the PrintSchema handler over fixture tickets
// written by hand with varied prefixes; what the handler writes is read back
// by xmllint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/printticket/ptxmlhandler.h"
#include "ui/printticket/tests/pt_test_util.h"

namespace {

using namespace PTProvider;
using pt_test::LoadFixture;
using pt_test::RootDeclarations;

// The expected side of the declaration lists and XPath queries is spelled out here in UTF-8, while
// calls into the handler pass the UTF-16 constants such as kPsfUri. A URI changed in the provider
// alone therefore shows up as a mismatch.
const std::string kPsf = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
const std::string kPsk = "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema";
const std::string kPriv = "http://schemas.zavro.example/printschema/tessel/v100";

std::string U8(const std::u16string& s) { return zv::ToUtf8(s); }

// gtest builds a new Handler for each test, so h starts without a document. The table can be set
// only once per handler, so a test that needs another table has to create its own CPTXmlHandler.
struct Handler : ::testing::Test {
    CPTXmlHandler h;
    void SetUp() override { ASSERT_TRUE(h.SetNamespaceTable(kNamespaceTable, kNamespaceCount)); }
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
    // after a failed attach the test body therefore still runs. Calling it again moves h to the
    // new ticket. The result may be dropped, since h goes on working with the document it was
    // given.
    Document Attach(const std::string& fixture) {
        Document d = LoadFixture(fixture);
        EXPECT_EQ(h.SetDocument(d), S_OK) << fixture;
        return d;
    }
};

// Several prefixes may be bound to one URI: the lookup by URI answers with the pair added first,
// while each prefix still leads back to the URI. Adding a pair that is already there succeeds but
// leaves its state alone; here only MarkDeclared moves it from known to declared.
TEST(NamespaceManager, FirstPairWinsAndStatesStay) {
    CXmlNamespaceManager m;
    EXPECT_EQ(m.AddNamespace(u"a", u"urn:1", kNamespaceKnown), S_OK);
    EXPECT_EQ(m.AddNamespace(u"b", u"urn:1", kNamespaceDeclared), S_OK);
    EXPECT_EQ(m.AddNamespace(u"a", u"urn:1", kNamespaceDeclared), S_OK);  // known: state unchanged
    std::u16string prefix, uri;
    LONG state = -1;
    EXPECT_EQ(m.GetPrefixForUri(u"urn:1", &prefix, &state), S_OK);
    EXPECT_EQ(prefix, u"a");
    EXPECT_EQ(state, kNamespaceKnown);
    EXPECT_EQ(m.MarkDeclared(u"a", u"urn:1"), S_OK);
    EXPECT_EQ(m.GetPrefixForUri(u"urn:1", &prefix, &state), S_OK);
    EXPECT_EQ(state, kNamespaceDeclared);
    // Prefix and URI must match as a pair: a exists, but not with urn:2. The answer is S_FALSE, as
    // for a lookup without a match, and not an error code.
    EXPECT_EQ(m.MarkDeclared(u"a", u"urn:2"), S_FALSE);
    EXPECT_EQ(m.GetUriForPrefix(u"b", &uri), S_OK);
    EXPECT_EQ(uri, u"urn:1");
    EXPECT_EQ(m.GetPrefixForUri(u"URN:1", &prefix), S_FALSE);  // exact comparison
    EXPECT_EQ(m.GetUriForPrefix(u"c", &uri), S_FALSE);
    // A null argument is an error, kept apart from the S_FALSE of a well-formed question that has
    // no answer.
    EXPECT_EQ(m.AddNamespace(nullptr, u"x", 0), E_INVALIDARG);
    EXPECT_EQ(m.GetPrefixForUri(nullptr, &prefix), E_INVALIDARG);
}

// The provider's own URIs, asked for by the table's constants or by a copy
// of their text, give the first pair with the URI: also when it was not
// there at first, after pairs added later, and with its state as it is now.
TEST(NamespaceManager, TableUrisFindTheFirstPairWhateverTheyAreAskedWith) {
    CXmlNamespaceManager m;
    std::u16string prefix;
    LONG state = -1;
    // This miss comes before the pair is added on purpose: a lookup that remembered it would fail
    // in the loop below.
    EXPECT_EQ(m.GetPrefixForUri(kPskUri, &prefix), S_FALSE) << "no pair yet";
    EXPECT_EQ(m.AddNamespace(u"ns1", kPsfUri, kNamespaceKnown), S_OK);
    // The URI comes from a temporary string that is destroyed at the end of this statement, so the
    // later lookups work only if the manager keeps the text and not the pointer.
    EXPECT_EQ(m.AddNamespace(u"k", std::u16string(kPskUri).c_str(), kNamespaceKnown), S_OK);
    // The first round asks while each URI has one pair, then adds psk and psf behind them. The
    // second round must still get k and ns1, and its own additions merely repeat pairs that exist.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(m.GetPrefixForUri(kPskUri, &prefix), S_OK);
        EXPECT_EQ(prefix, u"k");
        EXPECT_EQ(m.GetPrefixForUri(kPsfUri, &prefix), S_OK);
        EXPECT_EQ(prefix, u"ns1");
        EXPECT_EQ(m.AddNamespace(u"psk", kPskUri, kNamespaceDeclared), S_OK);
        EXPECT_EQ(m.AddNamespace(u"psf", kPsfUri, kNamespaceDeclared), S_OK);
    }
    // Same text at another address, so an answer that relied on comparing pointers with the
    // constant would miss here.
    const std::u16string copy = kPskUri;
    EXPECT_EQ(m.GetPrefixForUri(copy.c_str(), &prefix, &state), S_OK);
    EXPECT_EQ(prefix, u"k");
    // State belongs to the pair and not to the URI: psk was added as declared for the same URI,
    // yet the first pair, k, still reports known until it is marked itself.
    EXPECT_EQ(state, kNamespaceKnown);
    EXPECT_EQ(m.MarkDeclared(u"k", kPskUri), S_OK);
    EXPECT_EQ(m.GetPrefixForUri(kPskUri, &prefix, &state), S_OK);
    EXPECT_EQ(state, kNamespaceDeclared);
    EXPECT_EQ(m.GetPrefixForUri(kXsdUri, &prefix), S_FALSE);
    // Copied after m has already answered lookups, so the copy must give the right pair whatever m
    // holds by then.
    CXmlNamespaceManager copied = m;
    EXPECT_EQ(copied.GetPrefixForUri(kPsfUri, &prefix), S_OK);
    EXPECT_EQ(prefix, u"ns1");
}

// What SetDocument leaves on the root, by ticket.
TEST_F(Handler, SetDocumentDeclaresWhatTheRootLacks) {
    struct Case {
        const char* fixture;
        // Compared as a vector, so the order of the declarations on the root counts as well as
        // their content.
        std::vector<std::string> declarations;
        bool sound = true;  // the ticket's own names all resolve
    } cases[] = {
        {"ticket_ns1.xml",
         {"xmlns:ns1=" + kPsf, "xmlns:k=" + kPsk, "xmlns:s=" + kXsd, "xmlns:xsi=" + kXsi, "xmlns:ns0000=" + kPriv},
         false},  // it names q:UnknownPrefix
        {"ticket_plain.xml",
         {"xmlns:psf=" + kPsf, "xmlns:xsi=" + kXsi, "xmlns:xsd=" + kXsd, "xmlns:ns0000=" + kPriv, "xmlns:psk=" + kPsk}},
        {"ticket_default.xml",
         {"xmlns=" + kPsf, "xmlns:psf=" + kPsf, "xmlns:xsi=" + kXsi, "xmlns:xsd=" + kXsd, "xmlns:ns0000=" + kPriv,
          "xmlns:psk=" + kPsk}},
        // The ticket's own bindings of psf and psk are never rebound: the
        // namespaces get free prefixes.
        {"ticket_rebound.xml",
         {"xmlns:psf=urn:example:other", "xmlns:psk=urn:example:keys", "xmlns:psf1=" + kPsf, "xmlns:xsi=" + kXsi,
          "xmlns:xsd=" + kXsd, "xmlns:ns0000=" + kPriv, "xmlns:psk1=" + kPsk}},
    };
    // One handler serves all the cases, so a binding left over from the previous ticket could
    // spoil the next list. In ticket_default.xml psf is declared although the default namespace
    // has the same URI: a default declaration supplies no prefix, and names inside attribute
    // values need one.
    for (const Case& c : cases) {
        Document d = Attach(c.fixture);
        EXPECT_EQ(RootDeclarations(d), c.declarations) << c.fixture;
        // Attaching again declares nothing more.
        EXPECT_EQ(h.SetDocument(d), S_OK);
        EXPECT_EQ(RootDeclarations(d), c.declarations) << c.fixture;
        if (c.sound) pt_test::ExpectSoundDocument(d, std::string("attached_") + c.fixture);
    }
}

// Names are built from the prefixes the ticket itself binds. Here ns1 stands for the framework
// namespace and s for the XML Schema one, so Feature becomes ns1:Feature and the type integer
// becomes s:integer. Callers pass local names and URIs and never have to know the prefix.
TEST_F(Handler, QualifiedNamesUseTheTicketsPrefixes) {
    Document d = Attach("ticket_ns1.xml");
    std::u16string name;
    ASSERT_EQ(h.MakeQualifiedName(u"Feature", kPsfUri, &name), S_OK);
    EXPECT_EQ(name, u"ns1:Feature");
    NodeList list;
    ASSERT_EQ(h.GetElementsByTagName(h.Root(), u"Feature", &list), S_OK);
    EXPECT_EQ(list.length(), 5);  // nested Feature included: all descendants
    Element value;
    ASSERT_EQ(h.CreateValue(h.Root(), u"integer", &value), S_OK);
    EXPECT_EQ(U8(value.nodeName()), "ns1:Value");
    EXPECT_EQ(U8(value.attribute(u"xsi:type")), "s:integer");
    // A URI with no registered pair fails; no prefix is made up for it.
    EXPECT_EQ(h.MakeQualifiedName(u"x", u"urn:unknown", &name), E_FAIL);
    std::u16string prefix, local;
    // Only the first colon separates, so the rest of the text, colons included, is the local name.
    // Text without a colon is no error: it gives an empty prefix and the whole text as local name.
    EXPECT_EQ(h.SplitQualifiedName(u"a:b:c", &prefix, &local), S_OK);
    EXPECT_EQ(prefix, u"a");
    EXPECT_EQ(local, u"b:c");
    EXPECT_EQ(h.SplitQualifiedName(u"plain", &prefix, &local), S_OK);
    EXPECT_EQ(prefix, u"");
    EXPECT_EQ(local, u"plain");
}

// The prefix has to be found before the element is touched, so that a failure leaves no
// half-written name behind.
TEST_F(Handler, AppendQNameTextWithAnUnregisteredNamespaceAppendsNothing) {
    Attach("ticket_plain.xml");
    Element value;
    ASSERT_EQ(h.CreateValue(h.Root(), nullptr, &value), S_OK);
    EXPECT_EQ(h.AppendQNameText(value, u"Thing", u"urn:never-registered"), E_FAIL);
    // Preset to the opposite of the expected answer, so the check cannot pass if hasChildNodes
    // leaves it unwritten.
    VARIANT_BOOL children = VARIANT_TRUE;
    value.hasChildNodes(&children);
    EXPECT_EQ(children, VARIANT_FALSE);
    // The same element is used again: the text is exactly psk:Thing, with nothing left from the
    // refused call.
    EXPECT_EQ(h.AppendQNameText(value, u"Thing", kPskUri), S_OK);
    EXPECT_EQ(U8(value.text()), "psk:Thing");
    EXPECT_EQ(h.AppendQNameText(Element(), u"x", nullptr), E_INVALIDARG);
}

// The search turns local name and URI into one qualified name, using the first prefix recorded for
// the URI, and compares that with the name attribute. An element written with a second prefix for
// the same namespace is therefore not found, unless the caller spells that prefix out and passes
// no namespace. An empty Node as parent searches the whole document.
TEST_F(Handler, FindNamedElementMatchesOnlyTheFirstRecordedPrefix) {
    Attach("ticket_twoprefixes.xml");
    Element found;
    // b is bound to the keywords namespace too, but a is recorded first.
    EXPECT_EQ(h.FindNamedElement(Node(), u"Feature", u"PageOrientation", kPskUri, &found), S_FALSE);
    ASSERT_EQ(h.FindNamedElement(Node(), u"Feature", u"DocumentCollate", kPskUri, &found), S_OK);
    EXPECT_EQ(U8(found.attribute(u"name")), "a:DocumentCollate");
    // Below a given parent only.
    Element option;
    EXPECT_EQ(h.FindNamedElement(found, u"Option", u"Collated", kPskUri, &option), S_OK);
    EXPECT_EQ(h.FindNamedElement(found, u"Option", u"Landscape", kPskUri, &option), S_FALSE);
    // An element name that does not occur is an ordinary miss, S_FALSE; a null element name is a
    // caller's error.
    EXPECT_EQ(h.FindNamedElement(found, u"Nothing", u"x", kPskUri, &option), S_FALSE);
    EXPECT_EQ(h.FindNamedElement(Node(), nullptr, u"x", kPskUri, &option), E_INVALIDARG);
    // Without a namespace the name is compared as written.
    EXPECT_EQ(h.FindNamedElement(Node(), u"Feature", u"b:PageOrientation", nullptr, &found), S_OK);
    // The ParameterInit reader and the handler without a document.
    CPTXmlHandler empty;
    // Without a document the result is E_FAIL, so a caller can tell this from an element that was
    // not found.
    EXPECT_EQ(empty.FindNamedElement(Node(), u"Feature", u"x", nullptr, &option), E_FAIL);
}

TEST_F(Handler, MatchAttribute) {
    Document d = Attach("ticket_ns1.xml");
    Element collate, nameless;
    ASSERT_EQ(h.FindNamedElement(Node(), u"Feature", u"DocumentCollate", kPskUri, &collate), S_OK);
    ASSERT_EQ(h.FindNamedElement(Node(), u"Feature", nullptr, nullptr, &nameless), S_OK);  // the first without a name
    EXPECT_EQ(U8(nameless.text()), "");
    // Relies on the root of the fixture starting with text, such as the white space before its
    // first child; the ASSERT stops the test if the fixture or its loading changes that.
    Node text;
    h.Root().get_firstChild(&text);
    ASSERT_EQ(text.nodeType(), zv::xml::NODE_TEXT);
    // A null expected value asks for the attribute to be absent. Otherwise valueNs decides the
    // comparison: with a URI, expected is a local name and gets the ticket's prefix, so
    // DocumentCollate is compared as k:DocumentCollate; without one it is compared as written. A
    // URI that has no prefix is an error and not a mismatch.
    struct Case {
        Node node;
        const WCHAR* expected;
        const WCHAR* valueNs;
        HRESULT result;
    } cases[] = {
        {collate, nullptr, nullptr, S_FALSE},              // has the attribute: no match
        {nameless, nullptr, nullptr, S_OK},                // lacks it: match
        {text, nullptr, nullptr, S_FALSE},                 // not an element
        {collate, u"DocumentCollate", kPskUri, S_OK},      // k:DocumentCollate
        {collate, u"k:DocumentCollate", nullptr, S_OK},
        {collate, u"k:documentcollate", nullptr, S_FALSE},  // case-sensitive
        {nameless, u"x", nullptr, S_FALSE},                // absent attribute
        {collate, u"x", u"urn:unknown", E_FAIL},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(h.MatchAttribute(cases[i].node, u"name", nullptr, cases[i].expected, cases[i].valueNs),
                  cases[i].result)
            << i;
}

TEST_F(Handler, GetIntegerValue) {
    Attach("ticket_values.xml");
    // INT32_MIN is still accepted, and an integer Value without digits reads as 0 with S_OK, so a
    // caller cannot tell it from a written 0.
    struct Case {
        const WCHAR* name;
        HRESULT result;
        LONG value;
    } cases[] = {
        {u"Letters", S_OK, 12},   {u"Empty", S_OK, 0},     {u"Blanks", S_OK, -5},
        {u"Lowest", S_OK, INT32_MIN}, {u"NoDigits", S_OK, 0},
        {u"TooLarge", E_FAIL, 77}, {u"Huge", E_FAIL, 77},  // refused, never wrapped
        {u"Text", E_FAIL, 77},    // no integer Value
        {u"Second", S_OK, 8},     // the first Value of the integer type
    };
    for (const Case& c : cases) {
        Element init;
        ASSERT_EQ(h.FindParameterInit(c.name, kPskUri, &init), S_OK) << U8(c.name);
        // The preset 77 shows two things: a failed read leaves the caller's variable alone, and
        // the rows that expect 0 were really written.
        LONG v = 77;
        EXPECT_EQ(h.GetIntegerValue(init, &v), c.result) << U8(c.name);
        EXPECT_EQ(v, c.value) << U8(c.name);
    }
    Element init;
    ASSERT_EQ(h.FindParameterInit(u"Text", kPskUri, &init), S_OK);
    std::u16string text;
    // The integer read of this same element failed, yet asked without a type it gives its text, 7:
    // it was the type of the Value that was refused.
    EXPECT_EQ(h.GetValueText(init, &text), S_OK);
    EXPECT_EQ(text, u"7");
    // When a type is asked for and no Value has it, the result is E_FAIL. An element with no Value
    // at all, asked without a type, gives S_FALSE, as checked below.
    EXPECT_EQ(h.GetValueText(h.Root(), &text, u"boolean"), E_FAIL);
    ASSERT_EQ(h.CreateNamedElement(u"ParameterInit", u"NoValue", kPskUri, &init, h.Root(), true), S_OK);
    EXPECT_EQ(h.GetValueText(init, &text), S_FALSE);
}

TEST_F(Handler, CollectChildKeywordsTakesDirectChildrenWithKnownPrefixes) {
    Attach("ticket_ns1.xml");
    // CollectChildKeywords appends to the list, so the three calls add up and the expected order
    // is that of the calls. Each entry holds the local name and the namespace URI, with the
    // ticket's prefix already resolved.
    std::vector<QName> list;
    EXPECT_EQ(h.CollectChildKeywords(u"Feature", &list), S_OK);
    EXPECT_EQ(h.CollectChildKeywords(u"ParameterInit", &list), S_OK);
    EXPECT_EQ(h.CollectChildKeywords(u"Property", &list), S_OK);
    std::vector<QName> want = {{u"PageMediaSize", kPskUri},
                               {u"DocumentCollate", kPskUri},
                               {u"JobCopiesAllDocuments", kPskUri},
                               {u"JobName", kPskUri}};
    EXPECT_EQ(list, want);  // no Nested, no nameless Feature, no unknown prefix q

    // Undeclared prefixes: the one whose namespace SetDocument declared counts.
    Attach("ticket_undeclared.xml");
    // Needed because the next call would otherwise append to the first ticket's keywords.
    list.clear();
    EXPECT_EQ(h.CollectChildKeywords(u"Feature", &list), S_OK);
    want = {{u"PageMediaSize", kPskUri}};
    EXPECT_EQ(list, want);
}

TEST_F(Handler, GetNamedDescendant) {
    Attach("ticket_ns1.xml");
    Element collate, media;
    ASSERT_EQ(h.FindNamedElement(Node(), u"Feature", u"DocumentCollate", kPskUri, &collate), S_OK);
    ASSERT_EQ(h.FindNamedElement(Node(), u"Feature", u"PageMediaSize", kPskUri, &media), S_OK);
    std::u16string local, ns;
    ASSERT_EQ(h.GetNamedDescendant(collate, u"Option", &local, &ns), S_OK);  // the nameless Option is skipped
    EXPECT_EQ(local, u"Collated");
    EXPECT_EQ(ns, kPskUri);
    EXPECT_EQ(h.GetNamedDescendant(collate, u"ScoredProperty", &local, &ns), S_FALSE);
    Element unknown;
    ASSERT_EQ(h.FindNamedElement(Node(), u"Feature", u"q:UnknownPrefix", nullptr, &unknown), S_OK);
    // The search ends at the first named Feature, so the one with the unknown prefix q elsewhere
    // in the ticket does not make it fail.
    EXPECT_EQ(h.GetNamedDescendant(h.Root(), u"Feature", &local, &ns), S_OK);
    EXPECT_EQ(local, u"PageMediaSize");
    Element option;
    // Without a namespace the name is stored as written, which is how the unregistered prefix z
    // gets into the ticket. GetNamedDescendant then reports an error and does not skip the element
    // as it does a nameless one.
    ASSERT_EQ(h.CreateOption(unknown, u"z:Opt", nullptr, &option), S_OK);
    EXPECT_EQ(h.GetNamedDescendant(unknown, u"Option", &local, &ns), E_FAIL);  // prefix z unknown
}

// A table whose declaration fails makes SetDocument fail instead of leaving
// names with undeclared prefixes behind.
TEST(HandlerTable, AFailedDeclarationFailsTheDocument) {
    // The entry with the null prefix stands between two good ones.
    static const NamespaceEntry broken[] = {{u"psf", kPsfUri}, {nullptr, u"urn:x"}, {u"psk", kPskUri}};
    CPTXmlHandler h;
    // The table is accepted here although one entry is bad; the error appears only when
    // SetDocument comes to declare it.
    ASSERT_TRUE(h.SetNamespaceTable(broken, 3));
    EXPECT_FALSE(h.SetNamespaceTable(kNamespaceTable, kNamespaceCount));  // set once
    Document d = LoadFixture("ticket_plain.xml");
    EXPECT_EQ(h.SetDocument(d), E_INVALIDARG);
    EXPECT_EQ(h.SetDocument(Document()), E_INVALIDARG);
    CPTXmlHandler noTable;
    // The document itself is usable, so it is the absence of a table that fails here.
    EXPECT_EQ(noTable.SetDocument(d), E_FAIL);
    // A document without an element.
    CPTXmlHandler ok;
    ok.SetNamespaceTable(kNamespaceTable, kNamespaceCount);
    Document none;
    ASSERT_EQ(ok.CreateDocument(&none), S_OK);
    // Declarations are attributes of the root element, so a document without one cannot be
    // attached, and the handler is left with no document.
    EXPECT_EQ(ok.SetDocument(none), E_FAIL);
    EXPECT_FALSE(ok.GetDocument());
}

// A capabilities document built as the provider builds it, read back by xmllint.
TEST_F(Handler, BuiltCapabilitiesDocumentReadsBack) {
    Document d;
    ASSERT_EQ(h.CreateDocument(&d), S_OK);
    // rfind with position 0 can match only at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(U8(d.xml()).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    // Has to come before the root is created: names are built from registered prefixes, and no
    // attached ticket has supplied any yet.
    ASSERT_EQ(h.RegisterNamespaces(), S_OK);
    Element root;
    ASSERT_EQ(h.CreatePrintCapabilitiesRoot(&d, &root), S_OK);
    // Possible only now that the document has a root, since SetDocument refuses a document without
    // an element.
    ASSERT_EQ(h.SetDocument(d), S_OK);
    ASSERT_EQ(h.SetAttribute(root, u"version", nullptr, u"1"), S_OK);
    Element feature, property, option, scored, def;
    ASSERT_EQ(h.CreateNamedElement(u"Feature", u"PageOrientation", kPskUri, &feature, root, true), S_OK);
    ASSERT_EQ(h.CreateProperty(feature, u"SelectionType", kPsfUri, &property), S_OK);
    QName pick;
    ASSERT_EQ(h.GetSelectionTypeName(1, &pick), S_OK);
    EXPECT_EQ(h.GetSelectionTypeName(3, &pick), E_FAIL);
    // Asked again after the refused index 3, so that the value written below does not depend on
    // what the failed call left in pick.
    ASSERT_EQ(h.GetSelectionTypeName(1, &pick), S_OK);
    // The local name and URI in pick become one qualified text with the registered prefix, read
    // back below as psk:PickOne.
    ASSERT_EQ(h.AddValue(property, pick.first.c_str(), pick.second.c_str(), u"QName"), S_OK);
    ASSERT_EQ(h.AddDisplayName(feature, u"Orientation"), S_OK);
    ASSERT_EQ(h.AddDisplayUIHide(feature), S_OK);
    ASSERT_EQ(h.CreateOption(feature, u"ZVBIN_00000015", kPrivateUri, &option), S_OK);
    ASSERT_EQ(h.CreateScoredProperty(option, u"ResolutionX", &scored), S_OK);
    ASSERT_EQ(h.AddIntegerValue(scored, -600), S_OK);
    ASSERT_EQ(h.CreateNamedElement(u"ParameterDef", u"JobCopiesAllDocuments", kPskUri, &def, root, true), S_OK);
    ASSERT_EQ(h.AddParameterRef(option, u"JobCopiesAllDocuments"), S_OK);
    Element unnamed;
    ASSERT_EQ(h.CreateOption(feature, nullptr, nullptr, &unnamed), S_OK);
    // The last argument asks for the new element to be appended, which needs a parent; with false
    // an empty parent is accepted.
    EXPECT_EQ(h.CreateNamedElement(u"Feature", u"x", nullptr, &unnamed, Node(), true), E_INVALIDARG);
    // Each namespace stands on the root once, although both the creation of the root and
    // SetDocument have dealt with it.
    EXPECT_EQ(RootDeclarations(d), (std::vector<std::string>{"xmlns:psf=" + kPsf, "xmlns:xsi=" + kXsi,
                                                              "xmlns:xsd=" + kXsd, "xmlns:ns0000=" + kPriv,
                                                              "xmlns:psk=" + kPsk}));
    auto file = pt_test::Save(d, "built.xml");
    pt_test::ExpectSoundDocument(d, "built.xml");
    using pt_test::XPath;
    // The queries select elements by namespace URI or local name because no prefixes are bound for
    // XPath. The names inside attribute values are plain text to it, so there the prefix psk is
    // written out.
    const std::string psf = "*[namespace-uri()='" + kPsf + "']";
    EXPECT_EQ(XPath(file, "string(/*/@version)"), "1");
    EXPECT_EQ(XPath(file, "string(//*[local-name()='Property'][@name='psf:SelectionType']/*)"), "psk:PickOne");
    EXPECT_EQ(XPath(file, "string(//*[local-name()='ScoredProperty']/*/@*[local-name()='type'])"), "xsd:integer");
    EXPECT_EQ(XPath(file, "string(//*[local-name()='ScoredProperty'])"), "-600");
    // Both elements are in the framework namespace although their names are keywords, so one count
    // covers AddDisplayName and AddDisplayUIHide.
    EXPECT_EQ(XPath(file, "count(//" + psf + "[@name='psk:DisplayName' or @name='psk:DisplayUI'])"), "2");
    EXPECT_EQ(XPath(file, "string(//*[local-name()='ParameterRef']/@name)"), "psk:JobCopiesAllDocuments");
}

// Attributes of no namespace are set on the element where they stand (a
// second value replaces the first in its place), names that are no names
// are refused as before, and an element of another document is refused
// whatever its attribute.
TEST_F(Handler, SetAttributeReplacesInPlaceAndRefusesWhatItRefusedBefore) {
    // The attribute name is set when the option is created, before constrained. Replaced in place
    // it stays in front; removed and added again it would come after constrained, and the search
    // for the two side by side would fail. The values are stored as given: psk:Second keeps its
    // prefix although this ticket uses k.
    Document d = Attach("ticket_ns1.xml");
    Element el;
    ASSERT_EQ(h.CreateNamedElement(u"Option", u"First", kPskUri, &el, h.Root(), true), S_OK);
    ASSERT_EQ(h.SetAttribute(el, u"constrained", nullptr, u"none"), S_OK);
    ASSERT_EQ(h.SetAttribute(el, u"name", nullptr, u"psk:Second"), S_OK);
    ASSERT_EQ(h.SetAttribute(el, u"type", kXsiUri, u"xsd:string"), S_OK);
    const std::string xml = U8(el.xml());
    EXPECT_NE(xml.find("name=\"psk:Second\" constrained=\"none\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("First"), std::string::npos) << xml;
    Node type;
    // Checks that the attribute really carries the namespace and is not just a plain name with a
    // colon in it.
    ASSERT_EQ(el.getAttributeNode(u"xsi:type", &type), S_OK);
    EXPECT_EQ(type.namespaceURI(), zv::ToU16(kXsi));
    // Neither a space nor < may stand in an XML name. One is tried without a namespace and one
    // with, as both forms must refuse.
    EXPECT_EQ(h.SetAttribute(el, u"bad name", nullptr, u"x"), E_INVALIDARG);
    EXPECT_EQ(h.SetAttribute(el, u"<", kXsiUri, u"x"), E_INVALIDARG);

    CPTXmlHandler other;
    ASSERT_TRUE(other.SetNamespaceTable(kNamespaceTable, kNamespaceCount));
    // A second load of the same fixture has equal content but is another document, so el is
    // refused for where it belongs and not for what it contains.
    ASSERT_EQ(other.SetDocument(LoadFixture("ticket_ns1.xml")), S_OK);
    EXPECT_EQ(other.SetAttribute(el, u"name", nullptr, u"x"), E_INVALIDARG);
    EXPECT_EQ(other.SetAttribute(el, u"type", kXsiUri, u"x"), E_INVALIDARG);
    EXPECT_EQ(U8(el.xml()), xml) << "the element is as it was";
}

TEST_F(Handler, ReplaceAndRemoveChildren) {
    Attach("ticket_ns1.xml");
    Element media, fresh;
    ASSERT_EQ(h.FindNamedElement(Node(), u"Feature", u"PageMediaSize", kPskUri, &media), S_OK);
    // Created without being appended, so that ReplaceChild alone puts it into the ticket.
    ASSERT_EQ(h.CreateNamedElement(u"Feature", u"PageMediaSize", kPskUri, &fresh, Node(), false), S_OK);
    ASSERT_EQ(h.ReplaceChild(h.Root(), fresh, media), S_OK);
    EXPECT_EQ(h.ReplaceChild(h.Root(), fresh, media), E_FAIL);  // media is no child any more
    NodeList list;
    ASSERT_EQ(h.GetElementsByTagName(h.Root(), u"Feature", &list), S_OK);
    // Five before: the old Feature and the one nested in it are gone and fresh has come in, 5 - 2
    // + 1 = 4.
    EXPECT_EQ(list.length(), 4);  // the nested one went with the old Feature
    EXPECT_EQ(h.RemoveChild(h.Root(), fresh), S_OK);
    EXPECT_EQ(h.RemoveChild(Node(), fresh), E_INVALIDARG);
    std::u16string value;
    EXPECT_EQ(h.GetAttribute(h.Root(), u"version", nullptr, &value), S_OK);
    EXPECT_EQ(value, u"1");
    EXPECT_EQ(h.GetAttribute(h.Root(), u"missing", nullptr, &value), S_FALSE);
    // fresh is out of the tree by now but still usable through this variable; an element without
    // text gives S_FALSE.
    EXPECT_EQ(h.GetText(fresh, &value), S_FALSE);
}

}  // namespace
