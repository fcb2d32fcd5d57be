// Model-information XML: loading the model and user-items documents, merging
// item lists, rule edge cases on a small fixture model, and writing user
// items back (checked with xmllint on the saved file).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cerrno>

#include "platform/base/files.h"
#include "ui/core/corerules.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

using namespace UICore;
using uicore_test::FixedFilePath;
using uicore_test::PlainFile;

namespace {

// Drives cores and bare handlers through loading, selecting, propagating, rule checking and
// saving, mostly on the fixture model below. A core reads its documents in Initialize, so a test
// writes its files first. The second argument of Initialize brings user items that are merged into
// the model's lists, the third a document whose lists replace them. In the model, A="l" marks a
// default item, the R elements of 500 carry values to other functions, "j" gives the priority
// order and "k" the prohibitions.
const char* kFixtureModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<n xmlns="http://schemas.zavro.example/printschema/tessel/v100">
  <i><a><am a="3"/></a></i>
  <g>
    <F a="100" n="0"><E a="1"/><E a="2"/><E a="3"/></F>
    <F a="200" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
    <F a="201" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
    <F a="202" n="0"><E a="1" A="l"/><E a="2"/></F>
    <F a="300" n="0"><E a="1" A="l"/><E a="2"/></F>
    <F a="400" n="4"><E a="0" A="l"><y>start</y></E></F>
    <F a="401" n="3"><E a="0" A="l"><x>1.5</x></E></F>
    <F a="402" n="2"><E a="0" A="l"><x s="100" ak="400">200</x></E></F>
    <F a="500" n="0">
      <E a="1" A="l"/>
      <E a="2">
        <R><E b="201" a="2"/><E b="202" a="2"/></R>
        <R><E b="201" a="3"/><E b="300" a="2"/></R>
        <R><E b="400" a="0"><y>a&#10;b</y></E><E b="401" a="0"><x>2.25</x></E></R>
      </E>
      <E a="3"><R><C><E b="300" a="2"/></C><E b="201" a="3"/></R></E>
      <E a="4"><R><E b="400" a="0"><y>x&#13;&#10;y</y></E></R></E>
    </F>
    <F a="600" n="0"><E a="1" A="l"/><E a="2"><x>5</x></E></F>
  </g>
  <j><F a="200"/><F/><F a="300"/><F a="402"/><F a="600"/></j>
  <k>
    <l><E b="200" a="2"/><E b="300" a="2"/><M j="9"/></l>
    <l><E b="402" a="0"/><E b="600" a="2"/><M j="10"/></l>
  </k>
</n>
)";

// Error output is captured with the result, so a failing xmllint shows its message in the
// mismatch. The expression sits in double quotes on the command line and may use only single
// quotes itself. Callers match with local-name() because the saved elements are in a default
// namespace, which plain XPath names do not match.
std::string Xpath(const std::filesystem::path& file, const std::string& expr) {
    std::string out = uicore_test::RunCapture("xmllint --xpath \"" + expr + "\" '" + file.string() + "' 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Gives the ids in list order, which the merge tests depend on.
std::vector<DWORD> Ids(CUICore& core, DWORD fid) {
    std::vector<DWORD> ids;
    core.GetItemIds(fid, ids);
    return ids;
}

class Fixture : public ::testing::Test {
protected:
    // Only model.xml is written here. A test that wants user items writes user.xml itself before
    // it initializes a core.
    void SetUp() override {
        dir = uicore_test::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        model = dir / "model.xml";
        user = dir / "user.xml";
        uicore_test::WriteFile(model, kFixtureModel);
        path = std::make_unique<FixedFilePath>(model, user);
    }
    std::filesystem::path dir, model, user;
    // A member, so it outlives the cores, which are locals of the test bodies.
    std::unique_ptr<FixedFilePath> path;
};

}  // namespace

TEST_F(Fixture, MissingOrBrokenConfigurationCannotOpen) {
    FixedFilePath missing(dir / "nothing.xml", user);
    CUICore a;
    EXPECT_EQ(a.Initialize(&missing, nullptr, nullptr, nullptr), 0);
    // Three elements are left open, so the document is not well-formed and Initialize itself has
    // to fail.
    uicore_test::WriteFile(dir / "broken.xml", "<n><g><F a='1'>");
    FixedFilePath broken(dir / "broken.xml", user);
    CUICore b;
    EXPECT_EQ(b.Initialize(&broken, nullptr, nullptr, nullptr), 0);
    CUICore c;
    EXPECT_EQ(c.Initialize(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Fixture, FunctionWithoutDefaultStartsOnItsLastItem) {
    CUICore core;
    ASSERT_TRUE(core.Initialize(path.get(), nullptr, nullptr, nullptr));
    DWORD id = 0;
    ASSERT_TRUE(core.GetCurrentItemId(100, &id));
    EXPECT_EQ(id, 3u);
    // The two calls differ on purpose: the current item falls back to the last one, 3, while the
    // selected item is looked up by its mark and is not found.
    EXPECT_EQ(core.GetSelectedItemId(100, &id), 0) << "no item is marked as the default";
}

TEST_F(Fixture, UserItemsMergeAtTheInsertionPoint) {
    struct Case {
        const char* insertion;  // "o" of the user document's function, or none
        std::vector<DWORD> expect;
    } cases[] = {{" o=\"3\"", {1, 2, 7, 3}}, {"", {1, 2, 3, 7}}, {" o=\"42\"", {1, 2, 3, 7}}};
    // The user list holds 2, which the model has, and 7, which is new. Item 2 keeps its place and
    // takes the user's text; 7 goes before the item named by "o", giving 1, 2, 7, 3 for o="3".
    // Without "o", or with an id that is not in the list (42), it goes to the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insertion);
        uicore_test::WriteFile(user, std::string("<m xmlns=\"http://schemas.zavro.example/printschema/tessel/v100\"><g>"
                                                 "<F a=\"200\"") + c.insertion +
                                         "><E a=\"2\" k=\"l\"><z>changed</z></E><E a=\"7\" k=\"l\"/></F>"
                                         "<F a=\"999\"><E a=\"5\" A=\"l\" k=\"l\"/></F></g></m>");
        PlainFile source;
        CUICore core;
        ASSERT_TRUE(core.Initialize(path.get(), &source, nullptr, nullptr));
        EXPECT_EQ(Ids(core, 200), c.expect);
        std::u16string z;
        ASSERT_TRUE(core.GetItemZText(200, 2, &z));
        EXPECT_EQ(z, u"changed");
        // A function that only the user document names is added and usable.
        EXPECT_EQ(Ids(core, 999), (std::vector<DWORD>{5}));
    }
}

TEST_F(Fixture, ReplacementDocumentReplacesTheWholeList) {
    uicore_test::WriteFile(user, "<m xmlns=\"http://schemas.zavro.example/printschema/tessel/v100\"><g>"
                                 "<F a=\"201\"><E a=\"9\" A=\"l\"/><E a=\"1\"/></F></g></m>");
    PlainFile source;
    CUICore core;
    ASSERT_TRUE(core.Initialize(path.get(), nullptr, &source, nullptr));
    // The list comes in the document's order and without the model's items 2 and 3. Function 200,
    // which the document does not name, keeps its own list.
    EXPECT_EQ(Ids(core, 201), (std::vector<DWORD>{9, 1}));
    EXPECT_EQ(Ids(core, 200), (std::vector<DWORD>{1, 2, 3}));
}

TEST_F(Fixture, EmptyUserSourceLeavesTheModelLists) {
    uicore_test::WriteFile(user, "");
    PlainFile source;
    CUICore core;
    // A user file of zero length is no error: the core opens, and its user handler simply has no
    // document.
    ASSERT_TRUE(core.Initialize(path.get(), &source, nullptr, nullptr));
    EXPECT_EQ(Ids(core, 200), (std::vector<DWORD>{1, 2, 3}));
    EXPECT_FALSE(core.ModelInformation()->UserHandler()->HasDocument());
}

TEST_F(Fixture, ProhibitionFollowsThePriorityList) {
    CUICore core;
    ASSERT_TRUE(core.Initialize(path.get(), nullptr, nullptr, nullptr));
    // Makes the first half of the prohibition 200/2 with 300/2 true. Nothing is refused yet,
    // because 300 is still on item 1.
    ASSERT_TRUE(core.SelectItemById(200, 2, 0, 0));
    CCoreBaseInfo* repl = nullptr;
    // The candidate 300/2 would complete the entry, and 300 is the later of the two in the
    // priority list, so it has to give way. The caller gets the entry's M element, recognized by
    // its j of 9.
    EXPECT_EQ(core.SelectItemById(300, 2, &repl, 0, 0, 1), 0) << "200 stands before 300";
    ASSERT_NE(repl, nullptr);
    LONG j = 0;
    repl->GetJValue(&j);
    EXPECT_EQ(j, 9);
    // The same selection with the fifth argument set to 1 goes through, although the prohibition
    // still holds.
    EXPECT_EQ(core.SelectItemById(300, 2, nullptr, 0, 1, 1), 1) << "a reordering selection passes";
    // 300 is now set; selecting 200 again passes because 200 comes first.
    EXPECT_EQ(core.SelectItemById(200, 1, 0, 0), 1);
    // This makes 200/2 and 300/2 hold together. The same pair was refused above with 300 as the
    // candidate; here the candidate is 200.
    EXPECT_EQ(core.SelectItemById(200, 2, 0, 0), 1);
}

TEST_F(Fixture, RangeTestRefusesEvenWhenOtherConditionsFail) {
    CUICore core;
    ASSERT_TRUE(core.Initialize(path.get(), nullptr, nullptr, nullptr));
    // The value is stored as given: setting it neither clamps to the item's s and ak nor fails.
    // Only the later rule check looks at the range.
    ASSERT_TRUE(core.SetCurrentItemXValue(402, 500));  // outside 100..400
    CCoreBaseInfo* repl = nullptr;
    // Entry 402/0 + 600/2: the candidate 600/1 fails its condition, yet the
    // item of 402 met on the way is out of range.
    EXPECT_EQ(core.SelectItemById(600, 1, &repl, 0, 0, 1), 0);
    LONG j = 0;
    ASSERT_NE(repl, nullptr);
    repl->GetJValue(&j);
    EXPECT_EQ(j, 10);
    // The upper bound belongs to the range. With 400 in range, the entry is decided by its
    // conditions again, and 600/1 does not match 600/2.
    ASSERT_TRUE(core.SetCurrentItemXValue(402, 400));
    EXPECT_EQ(core.SelectItemById(600, 1, nullptr, 0, 0, 1), 1);
}

TEST_F(Fixture, PropagationClaimsFunctionsOnceAndCopiesValues) {
    CUICore core;
    ASSERT_TRUE(core.Initialize(path.get(), nullptr, nullptr, nullptr));
    // Item 2 has three relations, taken in order. The first sets 201 and 202 to item 2. The second
    // wants 201/3 and 300/2, but 201 is already claimed, so 300 is left alone too. The third
    // carries a text to 400 and a number to 401. Calls that expect relations to be applied pass 1
    // as the third argument.
    ASSERT_TRUE(core.SelectItemById(500, 2, 1, 0));
    DWORD id = 0;
    core.GetCurrentItemId(201, &id);
    EXPECT_EQ(id, 2u) << "the first relation claims 201";
    core.GetCurrentItemId(202, &id);
    EXPECT_EQ(id, 2u);
    core.GetCurrentItemId(300, &id);
    EXPECT_EQ(id, 1u) << "the second relation is dropped whole";
    std::u16string y;
    ASSERT_TRUE(core.GetCurrentItemYString(400, &y, 0));
    // The model has a lone line feed between a and b; propagation turns it into CR LF.
    EXPECT_EQ(y, u"a\r\nb");
    double r = 0;
    ASSERT_TRUE(core.GetCurrentItem(401)->GetXValueReal(&r));
    // An exact comparison is fine here, since 2.25 has an exact binary form.
    EXPECT_EQ(r, 2.25);
    // With 1 as the last argument the call answers from the model, so the propagated text must not
    // show through.
    ASSERT_TRUE(core.GetCurrentItemYString(400, &y, 1));
    EXPECT_EQ(y, u"start") << "the model's own text";

    ASSERT_TRUE(core.SelectItemById(500, 4, 1, 0));
    core.GetCurrentItemYString(400, &y, 0);
    EXPECT_EQ(y, u"x\r\ny") << "CR LF stays as it is";

    // A relation whose clause does not hold is not applied.
    ASSERT_TRUE(core.SelectItemById(500, 3, 1, 0));
    // The relation of item 3 asks for 300/2, but 300 is still on item 1. So 201 keeps the 2 from
    // the first selection instead of moving to 3.
    core.GetCurrentItemId(201, &id);
    EXPECT_EQ(id, 2u);
}

TEST_F(Fixture, StringSourceSuppliesPropagatedTexts) {
    const char* text = R"(<n><g>
      <F a="1" n="4"><E a="0" A="l"><y>old</y></E></F>
      <F a="2" n="0"><E a="1" A="l"/><E a="2"><R><E b="1" a="0"><y j="77">fallback</y></E></R></E></F>
    </g></n>)";
    // Replaces the fixture's model. The y element of the relation has both a string id, 77, and a
    // text of its own to fall back on.
    uicore_test::WriteFile(model, text);
    struct Strings : IStringSource {
        int GetString(DWORD id, std::u16string* out) override {
            // Returning 0 tells the caller that there is no string for this id.
            if (id != 77) return 0;
            *out = u"from the resources";
            return 1;
        }
    } strings;
    // Declared after the string source it will point to, so it is destroyed first.
    CUICore core;
    ASSERT_TRUE(core.Initialize(path.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(core.SetStringSource(nullptr), 0);
    ASSERT_TRUE(core.SelectItemById(2, 2, 1, 0));
    std::u16string y;
    core.GetCurrentItemYString(1, &y, 0);
    // No source is set yet, so the relation's own text is used.
    EXPECT_EQ(y, u"fallback");
    ASSERT_TRUE(core.SetStringSource(&strings));
    // Goes back to item 1, which has no relations, so that selecting item 2 is a change again and
    // its relation runs with the source in place.
    ASSERT_TRUE(core.SelectItemById(2, 1, 1, 0));
    ASSERT_TRUE(core.SelectItemById(2, 2, 1, 0));
    core.GetCurrentItemYString(1, &y, 0);
    EXPECT_EQ(y, u"from the resources");
}

TEST(RuleEvaluation, ClausesConditionsAndMissingFunctions) {
    // Snapshot: function 1 at item 2 (x 5, y "t"), function 3 at item 4.
    CCoreItemInfo f1, f3;
    f1.AddAttribute(u"a", u"2");
    f1.SetText(u"x", u"5");
    f1.SetText(u"y", u"t");
    f3.AddAttribute(u"a", u"4");
    // The snapshot stands in for the current items of a core; function 9, used below, is left out
    // of it on purpose.
    CCoreDevmode snap(0);
    snap.Insert(1, &f1);
    snap.Insert(3, &f3);
    CCoreProhibit eval;
    eval.SetSnapshot(&snap);

    // Builds a rule from clauses of conditions "b:a[:x][!]" ("!" negates).
    auto rule = [](const WCHAR* tag, std::vector<std::vector<std::u16string>> clauses) {
        // Each inner list becomes one C element and each spec one E element. A spec needs at least
        // one colon.
        auto r = std::make_unique<CCoreBaseInfo>();
        r->SetTagName(tag);
        for (auto& cl : clauses) {
            auto* c = new CCoreBaseInfo();
            c->SetTagName(u"C");
            for (auto& spec : cl) {
                auto* e = new CCoreBaseInfo();
                e->SetTagName(u"E");
                std::u16string s = spec;
                // The mark is cut off before the split, or it would end up in the id or the x
                // text.
                if (!s.empty() && s.back() == u'!') {
                    e->AddAttribute(u"C", u"l");
                    s.pop_back();
                }
                // For "1:99:5" the colons are at 1 and 4, giving b = 1, a = 99 and x = 5. For
                // "1:2" the second search finds nothing, so a takes the rest and no x is set.
                size_t p1 = s.find(u':'), p2 = s.find(u':', p1 + 1);
                e->AddAttribute(u"b", s.substr(0, p1).c_str());
                e->AddAttribute(u"a", s.substr(p1 + 1, p2 == std::u16string::npos ? p2 : p2 - p1 - 1).c_str());
                if (p2 != std::u16string::npos) e->SetText(u"x", s.substr(p2 + 1).c_str());
                c->AppendChild(e);
            }
            r->AppendChild(c);
        }
        return r;
    };
    struct Case {
        const char* name;
        std::unique_ptr<CCoreBaseInfo> rule;
        // The answer for a condition whose function is not in the snapshot.
        int missing;
        int expect;
    };
    // A rule holds when one of its clauses holds, and a clause when all its conditions do; no
    // clauses, or an empty clause, count as true. A missing function settles the result at once:
    // in "9:1" then "3:5" the second would fail, yet the answer is the missing value 1. A
    // condition with an x compares only the x values, so "1:99:5" holds although function 1 is on
    // item 2.
    Case cases[] = {
        {"all conditions hold", rule(u"H", {{u"1:2", u"3:4"}}), 1, 1},
        {"one condition fails", rule(u"H", {{u"1:2", u"3:5"}}), 1, 0},
        {"negated id", rule(u"H", {{u"3:5!"}}), 1, 1},
        {"missing function gives the missing value before a failing condition", rule(u"H", {{u"9:1", u"3:5"}}), 1, 1},
        {"missing function with missing value 0", rule(u"H", {{u"9:1"}}), 0, 0},
        {"first clause false, second true", rule(u"H", {{u"1:7"}, {u"3:4"}}), 1, 1},
        {"both clauses false", rule(u"H", {{u"1:7"}, {u"3:9"}}), 1, 0},
        {"no clause at all", rule(u"H", {}), 1, 1},
        {"empty clause", rule(u"D", {{}}), 1, 1},
        {"x equal decides without the ids", rule(u"H", {{u"1:99:5"}}), 1, 1},
        {"x different fails", rule(u"H", {{u"1:2:6"}}), 1, 0},
        {"negated x equal fails", rule(u"H", {{u"1:2:5!"}}), 1, 0},
        {"negated x different passes without the ids", rule(u"H", {{u"1:99:6!"}}), 1, 1},
    };
    for (Case& c : cases) EXPECT_EQ(EvaluateCoreRule(&eval, c.rule.get(), c.missing), c.expect) << c.name;
    auto clause = rule(u"H", {{u"1:2"}});
    EXPECT_EQ(EvaluateCoreRule(&eval, clause->Children()[0], 0), 1) << "a clause evaluated on its own";
    // A null rule gives 0 even though the missing value is 1.
    EXPECT_EQ(EvaluateCoreRule(&eval, nullptr, 1), 0);

    // Text conditions compare texts (no negation).
    auto text = rule(u"H", {{u"1:2"}});
    // The id matches in both evaluations, so the text alone decides the result.
    text->Children()[0]->Children()[0]->SetText(u"y", u"other");
    EXPECT_EQ(EvaluateCoreRule(&eval, text.get(), 1), 0);
    text->Children()[0]->Children()[0]->SetText(u"y", u"t");
    EXPECT_EQ(EvaluateCoreRule(&eval, text.get(), 1), 1);
}

TEST(RuleEvaluation, PriorityMoveToFront) {
    CCorePriority p;
    p.SetList({5, 6, 7, 8});
    // The id moves to the front and those it passes keep their order.
    EXPECT_EQ(p.MoveToFront(7), 1);
    EXPECT_EQ(p.List(), (std::vector<DWORD>{7, 5, 6, 8}));
    // An id that is not in the list is refused, not added.
    EXPECT_EQ(p.MoveToFront(9), 0);
    EXPECT_EQ(p.List(), (std::vector<DWORD>{7, 5, 6, 8}));
    CCoreProhibit eval;
    EXPECT_EQ(CheckProhibitedSelection(&eval, 1, nullptr, nullptr), 1) << "no candidate";
}

TEST_F(Fixture, UserItemsRoundTripThroughTheSavedFile) {
    {
        // The block ends the life of the first core and its source before the file is checked and
        // opened again.
        PlainFile source;
        CUICore core;
        ASSERT_TRUE(core.Initialize(path.get(), &source, nullptr, nullptr));
        ASSERT_TRUE(core.AddNewItem(200, 50, u"My paper", 1, 1));
        ASSERT_TRUE(core.InsertNewItemAt(200, 51, u"Before 2", 2, 1, 0));
        // Passed without the user mark, unlike the two items above, so this copy stays in memory
        // and does not reach the file.
        ASSERT_TRUE(core.AddItemCopy(201, 60, 2, u"Copy of 2", 0, 0));
        EXPECT_EQ(core.StoreItemsToModel(-1), 1);
        EXPECT_EQ(core.StoreItemsToModel(201), 1) << "201 has only model and unmarked items";
    }
    ASSERT_TRUE(std::filesystem::exists(user));
    const std::string text = uicore_test::ReadFile(user);
    // Text left over after the root would push the tag away from the end, and a missing tag gives
    // npos; both fail the comparison.
    EXPECT_EQ(text.rfind("</m>"), text.size() - 4) << "the file ends with the root's end tag:\n" << text;
    EXPECT_EQ(uicore_test::RunCapture("xmllint --noout '" + user.string() + "' 2>&1"), "");
    EXPECT_EQ(Xpath(user, "count(//*[local-name()='F'])"), "2");
    EXPECT_EQ(Xpath(user, "string(//*[local-name()='F'][1]/@a)"), "200");
    // The insertion point is the id of the item that the user items stand before. There is one for
    // the whole function, so 50, added at the end, comes back before 2 as well when the file is
    // loaded.
    EXPECT_EQ(Xpath(user, "string(//*[local-name()='F'][1]/@o)"), "2");
    EXPECT_EQ(Xpath(user, "count(//*[local-name()='F'][@a='200']/*)"), "2");
    EXPECT_EQ(Xpath(user, "string(//*[local-name()='F'][@a='200']/*[1]/@a)"), "51");
    EXPECT_EQ(Xpath(user, "string(//*[local-name()='E'][@a='50']/*[local-name()='z'])"), "My paper");
    EXPECT_EQ(Xpath(user, "string(//*[local-name()='E'][@a='50']/@k)"), "l");
    // Storing a function that has no marked items still writes its element, only empty.
    EXPECT_EQ(Xpath(user, "count(//*[local-name()='F'][@a='201']/*)"), "0");

    // The next core sees the stored items and can store into the loaded file.
    {
        PlainFile source;
        CUICore core;
        ASSERT_TRUE(core.Initialize(path.get(), &source, nullptr, nullptr));
        // All stored user items come back at the stored insertion point.
        EXPECT_EQ(Ids(core, 200), (std::vector<DWORD>{1, 51, 50, 2, 3}));
        std::u16string z;
        ASSERT_TRUE(core.GetItemZText(200, 50, &z));
        EXPECT_EQ(z, u"My paper");
        // No separate store call follows: with 1 as the last argument the item is in the file by
        // the time the core is gone.
        ASSERT_TRUE(core.AddNewItem(200, 52, u"Third", 1, 1));
    }
    EXPECT_EQ(Xpath(user, "count(//*[local-name()='F'][@a='200'])"), "1") << "storing again replaces the element";
    EXPECT_EQ(Xpath(user, "count(//*[local-name()='F'][@a='200']/*)"), "3");
    EXPECT_EQ(Xpath(user, "count(//*[local-name()='F'][@a='201'])"), "1") << "other functions stay";
}

TEST_F(Fixture, SaveReportsAShortWrite) {
    PlainFile source;
    CUICore core;
    ASSERT_TRUE(core.Initialize(path.get(), &source, nullptr, nullptr));
    // The last argument is 0 here, so the file changes only through the explicit store calls and
    // each result can be checked.
    ASSERT_TRUE(core.AddNewItem(200, 50, u"My paper", 1, 0));
    ASSERT_EQ(core.StoreItemsToModel(200), 1);
    const std::string before = uicore_test::ReadFile(user);
    ASSERT_TRUE(core.AddNewItem(200, 51, u"Second paper", 1, 0));
    // Lets the source take only 10 bytes, less than the document needs, so the save must notice
    // the short write.
    source.SetWriteLimit(10);
    EXPECT_EQ(core.StoreItemsToModel(200), 0);
    EXPECT_EQ(uicore_test::ReadFile(user), before) << "the previous file stays whole";
    EXPECT_FALSE(std::filesystem::exists(user.string() + ".tmp"));
    source.SetWriteLimit(-1);
    // The failed store lost nothing in memory: the retry writes both 50 and 51.
    ASSERT_EQ(core.StoreItemsToModel(200), 1);
    EXPECT_EQ(Xpath(user, "count(//*[local-name()='F'][@a='200']/*)"), "2");
    EXPECT_FALSE(std::filesystem::exists(user.string() + ".tmp"));
    CUICore noUser;
    ASSERT_TRUE(noUser.Initialize(path.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(noUser.StoreItemsToModel(200), 0) << "no user document to store into";
}

TEST_F(Fixture, HandlerSavesItsDocumentWhole) {
    // Nothing is loaded, so the first store has to create the document, including its root "m" and
    // the namespace checked at the end.
    CModelInfoHandler handler;
    auto* item = new CCoreItemInfo();
    item->SetTagName(u"E");
    item->AddAttribute(u"a", u"8");
    item->AddAttribute(u"k", u"l");
    item->SetText(u"z", u"<&> text");
    std::vector<CCoreItemInfo*> items{item};
    ASSERT_TRUE(handler.StoreFunctionItems(300, items, -1, 1));
    // Storing the same function again replaces its element, so one F remains and carries the new
    // insertion point 4.
    ASSERT_TRUE(handler.StoreFunctionItems(300, items, 4, 0));
    // The items stay the caller's to delete. Save comes later and still writes the text, so the
    // document must hold its own copy.
    delete item;
    const std::filesystem::path out = dir / "plain.xml";
    const std::u16string outPath = zv::ToU16(out.string());
    ASSERT_TRUE(handler.Save(outPath.c_str()));
    EXPECT_EQ(uicore_test::RunCapture("xmllint --noout '" + out.string() + "' 2>&1"), "");
    EXPECT_EQ(Xpath(out, "count(//*[local-name()='F'])"), "1");
    EXPECT_EQ(Xpath(out, "string(//*[local-name()='F']/@o)"), "4");
    // The characters have to be escaped in the file to read back unchanged here.
    EXPECT_EQ(Xpath(out, "string(//*[local-name()='z'])"), "<&> text");
    EXPECT_EQ(Xpath(out, "name(/*)"), "m");
    EXPECT_EQ(Xpath(out, "namespace-uri(/*)"), "http://schemas.zavro.example/printschema/tessel/v100");
}

TEST_F(Fixture, DocumentWithoutRootAttributesTakesNoItems) {
    uicore_test::WriteFile(user, "<m><g/></m>");
    CModelInfoHandler handler;
    const std::u16string p = zv::ToU16(user.string());
    // Load returns 0 for success, the opposite of the store and save calls, where 0 means failure.
    ASSERT_EQ(handler.Load(p.c_str(), nullptr), 0);
    EXPECT_EQ(handler.Namespaces(), nullptr);
    std::vector<CCoreItemInfo*> none;
    // The root gives no namespace to create elements in, and the store reports that, even for an
    // empty list.
    EXPECT_EQ(handler.StoreFunctionItems(200, none, -1, 1), 0);
}

TEST_F(Fixture, ModelDefinitionsOfItems) {
    CModelInfoHandler handler;
    const std::u16string p = zv::ToU16(model.string());
    ASSERT_EQ(handler.Load(p.c_str(), nullptr), 0);
    // The caller owns the returned item, hence the unique_ptr.
    std::unique_ptr<CCoreItemInfo> item(handler.LoadItemInfo(402, 0));
    ASSERT_TRUE(item);
    LONG v = 0;
    ASSERT_TRUE(item->GetXValue(&v));
    EXPECT_EQ(v, 200);
    EXPECT_FALSE(std::unique_ptr<CCoreItemInfo>(handler.LoadItemInfo(402, 1)));
    // Finds the item by its default mark; for 201 that is item 1.
    std::unique_ptr<CCoreItemInfo> def(handler.LoadDefaultItemInfo(201));
    ASSERT_TRUE(def);
    ASSERT_TRUE(def->GetId(&v));
    EXPECT_EQ(v, 1);
    // Starts with a stray 77 to show that the list is replaced, not extended.
    std::vector<DWORD> prio{77};
    ASSERT_TRUE(handler.GetIdList(prio));
    EXPECT_EQ(prio, (std::vector<DWORD>{200, 300, 402, 600})) << "an entry without \"a\" is skipped";
    EXPECT_EQ(handler.Load(u"/nonexistent/model.xml", nullptr), 1);
}

TEST_F(Fixture, FailedSaveLeavesThePreviousFileWhole) {
    CModelInfoHandler handler;
    auto* item = new CCoreItemInfo();
    item->SetTagName(u"E");
    item->AddAttribute(u"a", u"8");
    item->AddAttribute(u"k", u"l");
    std::vector<CCoreItemInfo*> items{item};
    ASSERT_TRUE(handler.StoreFunctionItems(300, items, -1, 1));
    const std::filesystem::path out = dir / "kept.xml";
    const std::u16string outPath = zv::ToU16(out.string());
    ASSERT_TRUE(handler.Save(outPath.c_str()));
    const std::string before = uicore_test::ReadFile(out);

    ASSERT_TRUE(handler.StoreFunctionItems(301, items, -1, 1));
    delete item;
    // The hook is global and makes file writes fail as on a full disk. It must be taken out before
    // the next save, so the check in between uses EXPECT, which goes on after a failure, and not
    // ASSERT.
    zv::SetWriteFaultHook([](const std::filesystem::path&, size_t) { return ENOSPC; });
    EXPECT_EQ(handler.Save(outPath.c_str()), 0) << "a full disk is reported";
    zv::SetWriteFaultHook(nullptr);
    EXPECT_EQ(uicore_test::ReadFile(out), before) << "the previous file is whole";
    ASSERT_TRUE(handler.Save(outPath.c_str()));
    // Function 301 was stored before the failed save and is still in the document, so the retry
    // writes both functions.
    EXPECT_EQ(Xpath(out, "count(//*[local-name()='F'])"), "2");
}

// Item ids above 65535 keep all their bits: an entry naming 4464 (the low 16
// bits of 70000) neither hides nor refuses item 70000, one naming 70000 does.
TEST(ItemIds, AllThirtyTwoBitsTakePart) {
    auto dir = uicore_test::ScratchDir("itemids32");
    auto file = dir / "model.xml";
    // 70000 - 65536 = 4464, so ids cut to 16 bits would make the two items of function 10 look
    // alike. Items 1 and 3 of function 20 are hidden by one each, and the prohibition names 4464.
    uicore_test::WriteFile(file,
                           "<n xmlns='urn:x'><g>"
                           "<F a='10'><E a='1' A='l'/><E a='70000'/><E a='4464'/></F>"
                           "<F a='20'><E a='1' A='l'><H><C><E b='10' a='70000'/></C></H></E><E a='2'/>"
                           "<E a='3'><H><C><E b='10' a='4464'/></C></H></E></F>"
                           "</g><j><F a='10'/><F a='20'/></j>"
                           "<k><l><E b='10' a='4464'/><E b='20' a='2'/><M j='1'/></l></k></n>");
    uicore_test::FixedFilePath fp(file);
    CUICore core;
    ASSERT_TRUE(core.Initialize(&fp, nullptr, nullptr, nullptr));
    ASSERT_EQ(core.SelectItemById(10, 70000, 0, 0), 1);
    DWORD id = 0;
    ASSERT_TRUE(core.GetCurrentItemId(10, &id));
    EXPECT_EQ(id, 70000u);
    EXPECT_EQ(core.IsItemVisible(20, 1, 1, 0), 0) << "hidden by the entry naming 70000";
    EXPECT_EQ(core.IsItemVisible(20, 3, 1, 0), 1) << "the entry naming 4464 does not hold";
    EXPECT_EQ(core.SelectItemById(20, 2, 0, 0), 1) << "the prohibition names 4464, not 70000";
    // Item 1 is hidden while 10 is on 70000, but selecting it by id still works. It takes 20 off
    // item 2 before 10 moves to 4464, so the prohibited pair arises only in the last call.
    ASSERT_EQ(core.SelectItemById(20, 1, 0, 0), 1);
    ASSERT_EQ(core.SelectItemById(10, 4464, 0, 0), 1);
    EXPECT_EQ(core.SelectItemById(20, 2, 0, 0), 0) << "now the prohibition holds";
}
