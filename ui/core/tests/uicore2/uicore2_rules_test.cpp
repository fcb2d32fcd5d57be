// UI core 2 and its rule questions: the same answers as the XML UI core for
// a table of selections on the sample model, then the table-driven rules on
// small models of our own (selection, clamping, prohibitions, relations,
// text values, configuration types, the printer-data overlay).
#include <gtest/gtest.h>

#include <memory>

#include "platform/spool/spool.h"
#include "ui/core/tests/uicore2/uicore2_fixture.h"
#include "ui/core/uicore.h"

using namespace UICore;
using namespace uicore2_test;

namespace {

// One step: a selection (propagate) or, with kValue, a number for a value
// function.
enum StepKind { kSelect, kValue };
// The value is signed so that one field serves both kinds: a selection casts it to an unsigned
// item id, a number goes through as it is. The field propagate is read for kSelect alone; in a
// kValue step it has no effect.
struct Step {
    StepKind kind;
    DWORD fid;
    LONG value;
    int propagate;
};

// The steps run in the order given on a freshly opened core, so a later step sees what the earlier
// ones left behind. An empty list compares the defaults of the model.
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Every answer a dialog asks of a core, as text lines (easy to diff).
std::vector<std::string> Answers(IUICore& core, const std::vector<DWORD>& fids) {
    std::vector<std::string> out;
    for (DWORD fid : fids) {
        std::string f = std::to_string(fid);
        out.push_back(f + " visible " + std::to_string(core.IsFunctionVisible(fid, 0)) + " enabled " +
                      std::to_string(core.IsFunctionEnabled(fid, 0)) + " by rules " +
                      std::to_string(core.IsFunctionEnabledByRules(fid)) + " kind " +
                      std::to_string(core.GetFunctionKind(fid)));
        // A function of kind 2 holds a number, so its value is printed and the walk over items is
        // skipped. The return code is ignored; a getter that leaves v alone shows up as -1 in the
        // text.
        if (core.GetFunctionKind(fid) == 2) {
            LONG v = -1;
            core.GetCurrentItemXValue(fid, &v, 0);
            out.push_back(f + " value " + std::to_string(v));
            continue;
        }
        // A marker for a getter that writes nothing: its result is not checked, so the line would
        // read 57005 instead of a stale id from the previous function.
        DWORD current = 0xDEAD;
        core.GetCurrentItemId(fid, &current);
        out.push_back(f + " current " + std::to_string(current));
        std::vector<DWORD> items;
        core.GetItemIds(fid, items);
        // Both values for missing functions are asked, because a rule about a function without a
        // current value can turn the answer round.
        for (DWORD iid : items)
            for (int missing : {0, 1})
                out.push_back(f + "/" + std::to_string(iid) + " m" + std::to_string(missing) + " visible " +
                              std::to_string(core.IsItemVisible(fid, iid, missing, 0)) + " enabled " +
                              std::to_string(core.IsItemEnabled(fid, iid, missing, 0)));
    }
    return out;
}

// The return codes of the steps come first and the state after the last step follows, so a
// difference in what a step returned is reported even when both cores end in the same state.
std::vector<std::string> RunScenario(IUICore& core, const Scenario& s, const std::vector<DWORD>& fids) {
    std::vector<std::string> out;
    for (const Step& st : s.steps) {
        // A refused step does not stop the scenario. The refusal is part of the comparison, and
        // the following steps still run on the unchanged selection.
        int r = st.kind == kSelect ? core.SelectItemById(st.fid, static_cast<DWORD>(st.value), st.propagate, 0)
                                   : core.SetCurrentItemXValue(st.fid, st.value);
        out.push_back("step " + std::to_string(st.fid) + "=" + std::to_string(st.value) + " -> " + std::to_string(r));
    }
    std::vector<std::string> a = Answers(core, fids);
    out.insert(out.end(), a.begin(), a.end());
    return out;
}

// The base class empties the ZAVRO folder before each test, so a test has to install its model
// before it calls Open.
class Core2Rules : public Core2Folders {
protected:
    // A UI core 2 opened from the cache of the given model.
    static std::unique_ptr<CUICore2> Open(const WCHAR* model, DWORD type = 21) {
        auto core = std::make_unique<CUICore2>();
        // An ASSERT needs a function returning void, so a failed load is recorded with EXPECT and
        // the core is still handed back. The caller then goes on with a core that has no model,
        // and its later failures are follow-ups.
        EXPECT_EQ(core->LoadCache(nullptr, model, nullptr, type, nullptr), 1);
        return core;
    }
};

// Knows the single id 7, which the relation of 102 = 1 in SelectionRules names in its text
// setting. For other ids it returns 0 and leaves the output untouched.
class StringsFromNumbers : public IStringSource {
public:
    int GetString(DWORD id, std::u16string* out) override {
        if (id != 7) return 0;
        *out = u"seven";
        return 1;
    }
};

}  // namespace

// Values inside their ranges only: UI core 2 clamps a number into its range
// where the XML core keeps it and refuses it through the model's range
// prohibition.
TEST_F(Core2Rules, AnswersLikeTheXmlCoreOnTheSampleModel) {
    // The ASSERTs inside the helper leave the helper and not this test. If the installation fails,
    // the first reported failure is the one that matters.
    InstallSample(u"ZVP4500");
    // The order of steps is part of what is compared: one scenario picks the paper before duplex,
    // another picks duplex first, and a check made at the moment of selection can answer
    // differently.
    const std::vector<Scenario> scenarios = {
        {"defaults", {}},
        {"no duplex unit", {{kSelect, 534, 2, 0}}},
        {"tray 2 installed", {{kSelect, 541, 1, 0}}},
        {"labels", {{kSelect, 202, 6, 0}}},
        {"transparency", {{kSelect, 202, 5, 0}}},
        {"1200 dpi", {{kSelect, 400, 3, 0}}},
        {"layout 3", {{kSelect, 806, 3, 0}}},
        {"confidential job", {{kSelect, 509, 1, 0}}},
        {"envelope refuses duplex", {{kSelect, 200, 20, 0}, {kSelect, 501, 1, 0}}},
        {"paper after duplex", {{kSelect, 501, 1, 0}, {kSelect, 200, 27, 0}}},
        {"envelope trays", {{kSelect, 200, 27, 0}, {kSelect, 201, 258, 0}, {kSelect, 201, 257, 0}}},
        {"booklet", {{kSelect, 507, 1, 1}}},
        {"booklet keeps duplex", {{kSelect, 507, 1, 1}, {kSelect, 501, 2, 0}}},
        {"booklet without propagation", {{kSelect, 507, 1, 0}}},
        {"booklet needs the unit", {{kSelect, 534, 2, 0}, {kSelect, 507, 1, 1}}},
        {"booklet off again", {{kSelect, 507, 1, 1}, {kSelect, 507, 2, 1}}},
        {"memory", {{kSelect, 221, 1, 0}, {kSelect, 400, 3, 0}}},
        {"unknown item", {{kSelect, 200, 4242, 0}, {kSelect, 4242, 1, 0}}},
        {"document size restores the zoom",
         {{kSelect, 503, 1, 1}, {kValue, 306, 150, 0}, {kSelect, 503, 2, 1}}},
        {"copies enable collate", {{kValue, 300, 3, 0}}},
        {"watermark position", {{kSelect, 210, 0, 0}, {kSelect, 212, 3, 0}}},
    };
    // The function ids are taken once from UI core 2 and put to both cores. Both answer about the
    // same functions, and the count below guards against a list that has shrunk.
    std::vector<DWORD> fids;
    {
        auto core = Open(u"ZVP4500");
        core->GetFunctionIds(fids);
    }
    ASSERT_EQ(fids.size(), 209u);  // count(//g/F[E]) of the model: the functions with items
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // Both cores are built anew for each scenario, so no selection carries over from the one
        // before. The XML core reads the model file directly, while core 2 reads the cache written
        // from it.
        uicore_test::FixedFilePath fp(uicore_test::SampleModel());
        CUICore xml;
        ASSERT_TRUE(xml.Initialize(&fp, nullptr, nullptr, nullptr));
        auto core2 = Open(u"ZVP4500");
        std::vector<std::string> want = RunScenario(xml, s, fids), got = RunScenario(*core2, s, fids);
        // The loop below indexes got with positions of want, so unequal lengths have to end the
        // test here. Lengths differ when the cores disagree on a function's kind or on its number
        // of items.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
    }
}

TEST_F(Core2Rules, SampleModelQuestions) {
    InstallSample(u"ZVP4500");
    auto core = Open(u"ZVP4500");
    // Defaults, kinds and items.
    DWORD v = 0;
    ASSERT_EQ(core->GetSelectedItemId(200, &v), 1);
    EXPECT_EQ(v, 9u);
    // The 7777 already in the vector must survive: GetItemIds appends and does not clear. A caller
    // that reuses a vector has to clear it first.
    std::vector<DWORD> items{7777};
    ASSERT_EQ(core->GetItemIds(300, items), 1);
    EXPECT_EQ(items, (std::vector<DWORD>{7777, 1, 999}));
    EXPECT_EQ(core->GetItemIds(4242, items), 0);
    LONG n = 0;
    ASSERT_EQ(core->GetCurrentItemAttributeInt(300, u"ak", &n, 0), 1);
    EXPECT_EQ(n, 999);
    ASSERT_EQ(core->GetCurrentItemAttributeInt(304, u"ch", &n, 0), 1) << "read from item 0";
    EXPECT_EQ(n, 2159);
    ASSERT_EQ(core->GetCurrentItemAttributeInt(200, u"c", &n, 0), 1);
    EXPECT_EQ(n, 2100);
    // Item 5 is selected so that the current item differs from the default 9. With the last
    // argument 0 the attribute comes from item 5 (3556), with 1 from item 9 (2970).
    ASSERT_TRUE(core->SelectItemById(200, 5, 0, 0));
    ASSERT_EQ(core->GetCurrentItemAttributeInt(200, u"D", &n, 0), 1);
    EXPECT_EQ(n, 3556);
    ASSERT_EQ(core->GetCurrentItemAttributeInt(200, u"D", &n, 1), 1);
    EXPECT_EQ(n, 2970) << "from the default item";
    WCHAR text[32];
    ASSERT_EQ(core->GetCurrentItemAttribute(200, u"M", text, 32), 1);
    EXPECT_EQ(std::u16string(text), u"LEGAL");
    // A capacity of 3 counts the terminating zero, which leaves room for two characters of LEGAL.
    // The cut text still returns 1, so the return value does not tell a caller about the cut.
    ASSERT_EQ(core->GetItemAttribute(200, 5, u"M", text, 3), 1);
    EXPECT_EQ(std::u16string(text), u"LE") << "cut to the capacity";
    EXPECT_EQ(core->GetItemAttribute(200, 5, u"nope", text, 32), 0);
    // "j" is kept for paper items but not for the items of media type.
    EXPECT_EQ(core->GetItemJValue(200, 9, &n), 1);
    EXPECT_EQ(n, 1209);
    EXPECT_EQ(core->GetItemJValue(202, 1, &n), 0);
    EXPECT_EQ(core->GetFunctionAttrInt(202), 1400);
    EXPECT_EQ(core->GetFunctionAttrInt(4242), 0);
    // Strings of the needed ids only, per language.
    std::u16string s;
    ASSERT_EQ(core->GetStringById(1200, &s, 0x409), 1);
    EXPECT_EQ(s, u"Paper Size");
    EXPECT_EQ(core->GetStringById(1400, &s, 0x409), 0) << "media type names are not needed";
    EXPECT_EQ(core->GetStringById(1200, &s, 0x411), 0);
    std::vector<DWORD> langs;
    ASSERT_EQ(core->GetLanguageIds(langs), 1);
    EXPECT_EQ(langs, (std::vector<DWORD>{0x407, 0x409}));
    // The model record through the visitor.
    struct Visitor : IGetModelInfo {
        // The 7 has to come back from VisitRootInfo unchanged. As the other method returns 0, it
        // also shows that core 2 hands its model over as a record and not as an XML element.
        int FromRecord(const ModelInfoRecord* r) override {
            lang = r->wLangID;
            return 7;
        }
        int FromElement(CCoreBaseInfo*) override { return 0; }
        WORD lang = 0;
    } visitor;
    EXPECT_EQ(core->VisitRootInfo(&visitor), 7);
    EXPECT_EQ(visitor.lang, 0x409);
    // A null visitor is answered with 0 instead of being called.
    EXPECT_EQ(core->VisitRootInfo(nullptr), 0);
    // Relations and the fixed answers.
    EXPECT_EQ(core->GetItemRelations(507, 1), 1);
    EXPECT_EQ(core->GetItemRelations(507, 3), 0);
    EXPECT_EQ(core->GetChangeMark(), 0);
    EXPECT_EQ(core->Reserved(1, 2, 3), 1);
}

TEST_F(Core2Rules, SelectionRules) {
    // 100 is a plain list, 101 a number from 10 to 20 starting at 15, 102 carries the relations,
    // 103 is a text, 104 and 105 have hide and disable rules. 106 starts at 2 because its item 1
    // is in the prohibition. The helper adds function 800, which this model lacks.
    InstallText("RULES", R"(<n><g>
      <F a="100" n="0"><E a="1" A="l"/><E a="2"/><E a="3"/></F>
      <F a="101" n="2"><E a="0" A="l"><x s="10" ak="20">15</x></E></F>
      <F a="102" n="0"><E a="1" A="l"><R><E b="100" a="2"/><E b="101" a="0"><x>30</x></E><E b="103" a="0"><y j="7"/></E></R></E>
        <E a="2"><R><C><E b="100" a="3"/></C><E b="101" a="0"><x>12</x></E></R>
                 <R><E b="103" a="0"><y>long text</y></E></R></E>
        <E a="3"><R><E b="102" a="1"/></R></E>
        <E a="4"><R><C><E b="100" a="3"/></C></R><R><E b="101" a="0"><x>11</x></E></R></E></F>
      <F a="103" n="4"><E a="0" A="l"><y>first</y></E></F>
      <F a="104" n="0"><E a="1" A="l"><H><C><E b="999" a="1"/></C></H></E><E a="2" h="m"/><E a="3" i="m"/></F>
      <F a="105" n="0" h="m" i="m"><E a="1" A="l"/><D><C><E b="100" a="2"/></C></D><H><C><E b="100" a="3"/></C></H></F>
      <F a="106" n="0"><E a="1"/><E a="2" A="l"/></F>
    </g><j><F a="100"/><F a="106"/></j>
    <k><l><E b="100" a="2" C="l"/><E b="106" a="1"/></l></k></n>)");
    auto core = Open(u"RULES");
    DWORD v = 0;
    // A list value must be an item; a number is clamped into its range.
    EXPECT_EQ(core->SelectItemById(100, 4, 0, 0), 0);
    // For a number function GetCurrentItemId returns the value itself, here 5 raised to the lower
    // bound 10. The call reports success although the stored value is not the one passed.
    EXPECT_EQ(core->SetCurrentItemXValue(101, 5), 1);
    core->GetCurrentItemId(101, &v);
    EXPECT_EQ(v, 10u);
    EXPECT_EQ(core->SetCurrentItemXValue(101, 25), 1);
    core->GetCurrentItemId(101, &v);
    EXPECT_EQ(v, 20u);
    // Compared as unsigned, -5 would be 4294967291 and end at the upper bound 20. The expected 10
    // pins the signed comparison.
    EXPECT_EQ(core->SetCurrentItemXValue(101, -5), 1);
    core->GetCurrentItemId(101, &v);
    EXPECT_EQ(v, 10u) << "signed comparison";
    EXPECT_EQ(core->SelectItemById(4242, 1, 0, 0), 0);

    // The prohibition: 106 = 1 is refused unless 100 = 2 (negated partner).
    EXPECT_EQ(core->SelectItemById(106, 1, 0, 0), 0);
    // The list under j names 100 before 106, so the pair is checked when 106 is set. With 100 = 1
    // the negated partner holds and refuses 106 = 1; with 100 = 2 it no longer holds.
    ASSERT_EQ(core->SelectItemById(100, 2, 0, 0), 1);
    EXPECT_EQ(core->SelectItemById(106, 1, 0, 0), 1);
    // The shortcut: the value that is current is not checked again unless
    // reorder asks for it.
    ASSERT_EQ(core->SelectItemById(100, 1, 0, 0), 1);
    EXPECT_EQ(core->SelectItemById(106, 1, 0, 0), 1);
    EXPECT_EQ(core->SelectItemById(106, 1, 0, 1), 0);

    // Relations: settings applied without prohibit check and without chaining;
    // a text setting from the string source or the relation's own text.
    StringsFromNumbers source;
    EXPECT_EQ(core->SetStringSource(nullptr), 0);
    // The source has to be set before 102 = 1 is selected with propagation, because the text for
    // id 7 comes from it.
    EXPECT_EQ(core->SetStringSource(&source), 1);
    // The relation of item 3 sets 102 itself, so the function ends at 1 and not at the value just
    // selected. The relation of 102 = 1 would set 100 to 2; that 100 stays 1 shows that it was not
    // followed.
    ASSERT_EQ(core->SelectItemById(102, 3, 1, 0), 1);
    core->GetCurrentItemId(102, &v);
    EXPECT_EQ(v, 1u) << "102 = 3 recommends 102 = 1";
    core->GetCurrentItemId(100, &v);
    EXPECT_EQ(v, 1u) << "no chaining: 102 = 1 recommends nothing here";
    // Moves 102 away from 1 without applying a relation. Otherwise the next line would repeat the
    // current value and hit the shortcut instead of applying the relation of item 1.
    ASSERT_EQ(core->SelectItemById(102, 3, 0, 0), 1);
    ASSERT_EQ(core->SelectItemById(102, 1, 1, 0), 1);
    core->GetCurrentItemId(100, &v);
    EXPECT_EQ(v, 2u);
    // The relation asks for 30, above the bound of 20, so a number set by a relation is clamped
    // the same way as one set by a caller.
    core->GetCurrentItemId(101, &v);
    EXPECT_EQ(v, 20u) << "30 clamped";
    std::u16string text;
    ASSERT_EQ(core->GetCurrentItemYString(103, &text, 0), 1);
    EXPECT_EQ(text, u"seven");
    // 102 = 2: the first pair only while 100 = 3, the second always.
    ASSERT_EQ(core->SelectItemById(102, 2, 1, 0), 1);
    // 100 is still 2 from the relation of 102 = 1, so the setting of 12 is passed over and 101
    // keeps its 20.
    core->GetCurrentItemId(101, &v);
    EXPECT_EQ(v, 20u);
    ASSERT_EQ(core->GetCurrentItemYString(103, &text, 0), 1);
    EXPECT_EQ(text, u"long text");
    // Makes the condition of the first pair true. 102 is already 2, so the next selection passes
    // reorder = 1 to have its relations applied again, and 101 goes from 20 to 12.
    ASSERT_EQ(core->SelectItemById(100, 3, 0, 0), 1);
    ASSERT_EQ(core->SelectItemById(102, 2, 1, 1), 1);
    core->GetCurrentItemId(101, &v);
    EXPECT_EQ(v, 12u);

    // A relation with a condition but no settings changes nothing; the
    // next relation of the item still applies.
    ASSERT_EQ(core->SelectItemById(102, 4, 1, 0), 1);
    core->GetCurrentItemId(101, &v);
    EXPECT_EQ(v, 11u);

    // Hide groups on a function without a current value follow the caller's
    // value for missing functions; "h" and "i" hide and disable statically.
    EXPECT_EQ(core->IsItemVisible(104, 1, 0, 0), 1);
    EXPECT_EQ(core->IsItemVisible(104, 1, 1, 0), 0);
    EXPECT_EQ(core->IsItemVisible(104, 1, 1, 1), 1) << "kind 1: the attribute only";
    EXPECT_EQ(core->IsItemVisible(104, 2, 0, 0), 0);
    EXPECT_EQ(core->IsItemVisible(104, 2, 0, 2), 1) << "kind 2: the rules only";
    EXPECT_EQ(core->IsItemEnabled(104, 3, 0, 0), 0);
    // Hiding and disabling are kept apart: item 2 is hidden by its "h" and yet counts as enabled.
    EXPECT_EQ(core->IsItemEnabled(104, 2, 0, 0), 1);
    EXPECT_EQ(core->IsItemVisible(4242, 1, 1, 0), 1) << "an unknown item is visible";
    EXPECT_EQ(core->IsItemEnabled(4242, 1, 1, 0), 1);
    // Function flags and function rules.
    EXPECT_EQ(core->IsFunctionVisible(105, 0), 0);
    // 100 is still 3 from the relation test above. That satisfies the hide rule of 105 but not its
    // disable rule, which asks for 100 = 2.
    EXPECT_EQ(core->IsFunctionVisible(105, 2), 0) << "100 = 3 hides it";
    EXPECT_EQ(core->IsFunctionEnabled(105, 0), 0);
    EXPECT_EQ(core->IsFunctionEnabledByRules(105), 1);
    // With 100 = 2 the two rules swap: the hide rule no longer holds and the disable rule does.
    ASSERT_EQ(core->SelectItemById(100, 2, 0, 0), 1);
    EXPECT_EQ(core->IsFunctionVisible(105, 2), 1);
    EXPECT_EQ(core->IsFunctionEnabledByRules(105), 0);
    // For an unknown function the two kinds of question differ: without flags it counts as not
    // visible, while without rules nothing hides it.
    EXPECT_EQ(core->IsFunctionVisible(4242, 0), 0) << "a function without flags";
    EXPECT_EQ(core->IsFunctionVisible(4242, 2), 1);
}

TEST_F(Core2Rules, TextValuesAndItemEdits) {
    // 300 holds its own text and 301 a string id in place of a text. 302 has an item with a text,
    // attributes and a hide rule that compares the text of 300. 303 depends on 302.
    InstallText("TEXT", R"(<n><g>
      <F a="300" n="4"><E a="0" A="l"><y>typed</y></E></F>
      <F a="301" n="4"><E a="0" A="l"><y j="5"/></E></F>
      <F a="302" n="0" j="9"><E a="1" A="l" L="ONE" q="4"><z>Item one</z><H><C><E b="300" a="0"><y>x</y></E></C></H></E></F>
      <F a="303" n="0"><E a="1" A="l"><D><C><E b="302" a="1"/></C></D></E></F>
    </g></n>)");
    auto core = Open(u"TEXT");
    std::u16string text;
    ASSERT_EQ(core->GetCurrentItemYString(300, &text, 0), 1);
    EXPECT_EQ(text, u"typed");
    // Returns success with an empty text: the id 5 is not resolved here, as no string source has
    // been set.
    ASSERT_EQ(core->GetCurrentItemYString(301, &text, 1), 1);
    EXPECT_EQ(text, u"") << "a string id as value: value 0";
    ASSERT_EQ(core->SetCurrentItemText(300, u"new text"), 1);
    DWORD v = 0;
    ASSERT_EQ(core->GetCurrentItemId(300, &v), 1);
    // The current value of an edited text is a derived id and not the text: 300 is 0x12C, and
    // 0x20000 is added to it. Before the edit the value was the model's item 0.
    EXPECT_EQ(v, 0x2012Cu);
    ASSERT_EQ(core->GetCurrentItemYString(300, &text, 0), 1);
    EXPECT_EQ(text, u"new text");
    ASSERT_EQ(core->GetCurrentItemYString(300, &text, 1), 1);
    EXPECT_EQ(text, u"typed") << "the model's own text stays";
    // An empty text is a value of its own. It replaces the edited text, and the getter does not
    // fall back to the model's "typed".
    ASSERT_EQ(core->SetCurrentItemText(300, u""), 1);
    ASSERT_EQ(core->GetCurrentItemYString(300, &text, 0), 1);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(core->GetCurrentItemYString(4242, &text, 0), 0);

    // A text condition never finds a current value: it follows the value
    // for missing functions.
    EXPECT_EQ(core->IsItemVisible(302, 1, 0, 0), 1);
    EXPECT_EQ(core->IsItemVisible(302, 1, 1, 0), 0);

    // Item texts (not kept in the cache), new items and attributes.
    EXPECT_EQ(core->GetItemZText(302, 1, &text), 0);
    // Returns 1 although nothing is added, so a caller cannot tell from the result whether the
    // item is new. GetItemIds answers that.
    EXPECT_EQ(core->AddNewItem(302, 1, u"ignored", 0, 0), 1);
    EXPECT_EQ(core->GetItemZText(302, 1, &text), 0) << "an item that is there is left alone";
    EXPECT_EQ(core->AddItemCopy(302, 7, 1, u"Seven", 0, 0), 1);
    EXPECT_EQ(core->InsertNewItemAt(302, 8, u"Eight", 1, 0, 0), 1);
    std::vector<DWORD> items;
    core->GetItemIds(302, items);
    EXPECT_EQ(items, (std::vector<DWORD>{1, 7, 8}));
    ASSERT_EQ(core->GetItemZText(302, 8, &text), 1);
    EXPECT_EQ(text, u"Eight");
    EXPECT_EQ(core->SetItemText(302, 8, u"Acht"), 1);
    ASSERT_EQ(core->GetItemZText(302, 8, &text), 1);
    EXPECT_EQ(text, u"Acht");
    // An item added at run time passes the same membership check as the items of the model.
    EXPECT_EQ(core->SelectItemById(302, 8, 0, 0), 1);

    // The three are A, L and q. The id in "a" is the key of the item and does not count as an
    // attribute.
    EXPECT_EQ(core->GetItemAttributeCount(302, 1), 3);
    // The destination comes first, the source second. A source item that does not exist gives 0,
    // as the next line shows.
    EXPECT_EQ(core->CopyItemAttributes(302, 7, 302, 1), 1);
    EXPECT_EQ(core->CopyItemAttributes(302, 8, 302, 99), 0);
    WCHAR buf[32];
    ASSERT_EQ(core->GetItemAttribute(302, 7, u"L", buf, 32), 1);
    EXPECT_EQ(std::u16string(buf), u"ONE");
    // A text attribute is stored as a number that refers to a shared table of texts. After the
    // copy items 1 and 7 refer to the same entry, so the new text needs an entry of its own;
    // overwriting the old one would also change item 1.
    EXPECT_EQ(core->SetItemAttribute(302, 7, u"L", u"SEVEN"), 1);
    EXPECT_EQ(core->SetItemAttribute(302, 8, u"M", u"EIGHT"), 1);
    ASSERT_EQ(core->GetItemAttribute(302, 7, u"L", buf, 32), 1);
    EXPECT_EQ(std::u16string(buf), u"SEVEN");
    ASSERT_EQ(core->GetItemAttribute(302, 8, u"M", buf, 32), 1);
    EXPECT_EQ(std::u16string(buf), u"EIGHT");
    ASSERT_EQ(core->GetItemAttribute(302, 1, u"L", buf, 32), 1);
    EXPECT_EQ(std::u16string(buf), u"ONE") << "new texts never replace older ones";
    ASSERT_EQ(core->GetItemAttribute(302, 1, u"A", buf, 32), 1);
    EXPECT_EQ(std::u16string(buf), u"l");
    // The copy brought q along, so this replaces a value and adds nothing. The "j" set in the next
    // line is new, which raises the count from 3 to 4.
    EXPECT_EQ(core->SetItemAttributeInt(302, 7, u"q", 11), 1);
    EXPECT_EQ(core->SetItemJValue(302, 7, 12), 1);
    LONG n = 0;
    ASSERT_EQ(core->GetItemAttributeInt(302, 7, u"q", &n), 1);
    EXPECT_EQ(n, 11);
    ASSERT_EQ(core->GetItemJValue(302, 7, &n), 1);
    EXPECT_EQ(n, 12);
    std::u16string name, value;
    int count = core->GetItemAttributeCount(302, 7);
    EXPECT_EQ(count, 4);
    // Attributes are numbered from 0 and a new one goes to the end, so "j" is found at 3. Numbers
    // come back as decimal text. An index of 4 or -1 is refused.
    ASSERT_EQ(core->GetItemStrings(302, 7, count - 1, &name, &value), 1);
    EXPECT_EQ(name, u"j");
    EXPECT_EQ(value, u"12");
    EXPECT_EQ(core->GetItemStrings(302, 7, count, &name, &value), 0);
    EXPECT_EQ(core->GetItemStrings(302, 7, -1, &name, &value), 0);
}

TEST_F(Core2Rules, ConfigurationTypesChooseTheTables) {
    // The subset given to the installation holds 200 and 201, so 202 goes into the full tables
    // alone. The rules between 200 and 201 are there to show which of them each type applies.
    InstallText("TYPES", R"(<n><g>
      <F a="200" n="0"><E a="1" A="l"><R><E b="201" a="2"/></R></E><E a="2"><H><C><E b="201" a="2"/></C></H></E></F>
      <F a="201" n="0"><E a="1" A="l"/><E a="2"><D><C><E b="200" a="1"/></C></D></E></F>
      <F a="202" n="0" i="m"><E a="1" A="l"/><D><C><E b="200" a="1"/></C></D></F>
    </g><j><F a="200"/><F a="201"/></j><k><l><E b="200" a="2"/><E b="201" a="2"/></l></k></n>)",
                kStrings, {200, 201});
    // Both cores read the same cache but hold separate selections, so a step on one does not
    // disturb the expectations on the other.
    auto full = Open(u"TYPES", 21);
    auto sub = Open(u"TYPES", 23);
    EXPECT_EQ(sub->configType(), 23u);
    // Type 23 reads the subset tables: 202 is not there.
    std::vector<DWORD> ids;
    sub->GetFunctionIds(ids);
    EXPECT_EQ(ids, (std::vector<DWORD>{200, 201}));
    // The getters append, so the ids from the previous call have to go before the list can be
    // checked for being empty.
    ids.clear();
    sub->GetPriorityFunctionIds(ids);
    EXPECT_TRUE(ids.empty());
    full->GetPriorityFunctionIds(ids);
    EXPECT_EQ(ids, (std::vector<DWORD>{200, 201}));
    // The flag "i" that disables 202 is not in the subset tables, and a function unknown to them
    // counts as enabled.
    EXPECT_EQ(sub->IsFunctionEnabled(202, 0), 1);
    EXPECT_EQ(full->IsFunctionEnabled(202, 0), 0);
    EXPECT_EQ(sub->GetItemRelations(200, 1), 0);
    EXPECT_EQ(full->GetItemRelations(200, 1), 1);
    EXPECT_EQ(sub->IsItemEnabled(201, 2, 1, 0), 1) << "no disable rules outside type 21";
    // 200 starts at its default 1, which is what the disable rule of 201 = 2 asks for.
    EXPECT_EQ(full->IsItemEnabled(201, 2, 1, 0), 0);
    // Hide rules count in both; prohibitions and relations only in type 21.
    EXPECT_EQ(sub->SelectItemById(201, 2, 1, 0), 1);
    EXPECT_EQ(sub->IsItemVisible(200, 2, 1, 0), 0);
    EXPECT_EQ(sub->SelectItemById(200, 2, 1, 0), 1);
    // 200 is already 1 by default, so without the last argument the shortcut would skip the
    // relation and 201 would stay at 1.
    ASSERT_EQ(full->SelectItemById(200, 1, 1, 1), 1);
    DWORD v = 0;
    full->GetCurrentItemId(201, &v);
    EXPECT_EQ(v, 2u) << "the relation of 200 = 1";
    // The pair is keyed by 201, the later function: 201 = 2 is refused while
    // 200 = 2; 200 = 2 itself is not checked.
    ASSERT_EQ(full->SelectItemById(201, 1, 0, 0), 1);
    EXPECT_EQ(full->SelectItemById(200, 2, 0, 0), 1);
    EXPECT_EQ(full->SelectItemById(201, 2, 0, 0), 0);
    // This core already holds the forbidden pair, 200 = 2 and 201 = 2. Passing 1 as the last
    // argument rules out the shortcut as the reason for the success.
    EXPECT_EQ(sub->SelectItemById(201, 2, 0, 1), 1) << "no prohibitions outside type 21";
}

TEST_F(Core2Rules, LoadingTheModelXml) {
    std::filesystem::path dir = uicore_test::ScratchDir("core2_xml");
    uicore_test::WriteFile(dir / "m.xml", R"(<n><g>
      <F a="200" n="0" j="11" h="m"><E a="9" A="l" j="12" L="A4"/><E a="5" A="l" j="13"/><E a="7" j="14"><z>Seven</z></E>
        <H><C><E b="201" a="1"/></C><C/></H><Q/></F>
      <F a="500" n="0" j="15"><E a="1" A="l" j="16" foo="0x10" bar="010" baz="text"/></F>
      <F a="501"><E a="3"/><E/><E a="4" A="m"/></F>
      <F n="0"><E a="1" A="l"/></F>
    </g><j><F a="0"/><F a="500"/></j>
    <k><l><E b="200" a="9"/><E b="201" a="1"/></l><l><E b="500" a="1"/><E b="200" a="9"/></l>
       <l><E b="201" a="1"/><E b="202" a="1"/></l><l><E b="500" a="1"/></l></k></n>)");
    // In a raw string the backslashes stay as characters, so the file holds the four characters
    // \r\n and not a line break. LoadStrings has to turn them into one.
    uicore_test::WriteFile(dir / "s.xml", R"(<y><F a="0x409" A="l"><E a="11" w="Paper"/><E a="12" w="A4\r\nsize"/>
      <E a="15" w="not needed"/><E a="16" w="not needed either"/></F></y>)");
    CUICore2 core;
    EXPECT_EQ(core.LoadXml(nullptr, nullptr, 0), 0);
    EXPECT_EQ(core.LoadXml(W(dir / "none.xml").c_str(), nullptr, 0), 0);
    // Two failed loads come before on the same object, so a failure must leave the core fit for a
    // further attempt.
    ASSERT_EQ(core.LoadXml(W(dir / "m.xml").c_str(), nullptr, 0), 1);
    // The first item marked "l" is the default; items in reading order.
    EXPECT_EQ(core.functions.defaults.at(200), 9u);
    EXPECT_EQ(core.functions.items.at(200), (std::vector<DWORD>{9, 5, 7}));
    EXPECT_EQ(core.functions.flags.at(200), 0x8000u);
    EXPECT_EQ(core.functions.itemTexts.at(MakeRuleKey(200, 7)), u"Seven");
    // Items without "a" are skipped; "A" other than "l" is 1.
    EXPECT_EQ(core.functions.items.at(501), (std::vector<DWORD>{3, 4}));
    // Neither item of 501 is marked "l", so there is no entry at all rather than a default of 0.
    // Code that looks up a default has to allow for that.
    EXPECT_EQ(core.functions.defaults.count(501), 0u);
    LONG n = -1;
    ASSERT_EQ(core.attributes.GetAttributeInt(501, 4, u"A", &n), 1);
    EXPECT_EQ(n, 1);
    // A function rule lives under the item 0xFFFF0000; an empty clause is a
    // group that always holds.
    const auto* groups = core.hideRules.FindGroups(200, kFunctionItem);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->size(), 2u);
    // "j" of an item of 500 is not kept, of 200 it is; numbers in any base.
    EXPECT_EQ(core.attributes.GetAttributeInt(500, 1, u"j", &n), 0);
    ASSERT_EQ(core.attributes.GetAttributeInt(200, 9, u"j", &n), 1);
    EXPECT_EQ(n, 12);
    // The prefix decides the base: "0x10" is 16 and "010" is octal, hence 8. Text that is no
    // number reads as 0, so 0 does not prove that a number was given.
    ASSERT_EQ(core.attributes.GetAttributeInt(500, 1, u"foo", &n), 1);
    EXPECT_EQ(n, 16);
    ASSERT_EQ(core.attributes.GetAttributeInt(500, 1, u"bar", &n), 1);
    EXPECT_EQ(n, 8);
    ASSERT_EQ(core.attributes.GetAttributeInt(500, 1, u"baz", &n), 1);
    EXPECT_EQ(n, 0);
    // "L" is a text attribute, so what comes back is the number of its entry in the table of texts
    // and not a parsed value.
    ASSERT_EQ(core.attributes.GetAttributeInt(200, 9, u"L", &n), 1);
    EXPECT_EQ(core.attributes.strings.at(static_cast<DWORD>(n)), u"A4");
    EXPECT_GE(n, 2) << "0 and 1 are l and m";
    // Priorities skip 0; prohibitions keyed by the later function, an
    // unlisted one counting as last, two unlisted ones dropped, one condition
    // ignored.
    EXPECT_EQ(core.priorities.ids, (std::vector<DWORD>{500}));
    // Of the four prohibitions one remains. 500 is the only listed function, so 200 counts as
    // later in the second pair and becomes the key, with 500 as partner. The first and third pairs
    // join unlisted functions, and the fourth has a single condition.
    EXPECT_EQ(core.prohibitions.keys.size(), 1u);
    const auto* partners = core.prohibitions.FindPartners(200, 9);
    ASSERT_NE(partners, nullptr);
    EXPECT_EQ(partners->size(), 1u);
    EXPECT_EQ(CondFunction((*partners)[0]), 500u);
    EXPECT_EQ(core.prohibitions.FindPartners(201, 1), nullptr);
    // Strings: only the needed ids, with line ends.
    ASSERT_EQ(core.LoadStrings(W(dir / "s.xml").c_str()), 1);
    std::u16string s;
    ASSERT_EQ(core.GetStringById(12, &s, 0x409), 1);
    EXPECT_EQ(s, u"A4\r\nsize");
    EXPECT_EQ(core.GetStringById(11, &s, 0x409), 1);
    EXPECT_EQ(core.GetStringById(15, &s, 0x409), 0);
    EXPECT_EQ(core.GetStringById(16, &s, 0x409), 0);
    EXPECT_EQ(core.LoadStrings(W(dir / "none.xml").c_str()), 0);
}

TEST_F(Core2Rules, PrinterDataOverlay) {
    InstallText("OVER", R"(<n><g>
      <F a="1000" n="0"><E a="0" A="l"/><H><C><E b="1001" a="1"/></C></H></F>
      <F a="1001" n="0"><E a="1"/><E a="2" A="l"/><D><C><E b="1000" a="0"/></C></D></F>
    </g></n>)");
    auto core = Open(u"OVER");
    // User items arrive as XML text: a new item, an item whose attributes are
    // replaced, and more hide groups.
    ASSERT_EQ(core->SetItemAttributeInt(1001, 1, u"q", 5), 1);
    ASSERT_EQ(core->SetItemAttribute(1001, 2, u"M", u"MINE"), 1);
    // With 1 as the last argument the first one is XML text instead of a path, and it is merged
    // into the loaded tables instead of replacing them.
    ASSERT_EQ(core->LoadXml(u"<n><g><F a='1001'><E a='1' w='7'/><E a='3' L='THREE'/>"
                            u"<H><C><E b='1000' a='5'/></C></H></F></g></n>",
                            nullptr, 1),
              1);
    std::vector<DWORD> items;
    core->GetItemIds(1001, items);
    EXPECT_EQ(items, (std::vector<DWORD>{1, 2, 3}));
    LONG n = 0;
    EXPECT_EQ(core->GetItemAttributeInt(1001, 1, u"q", &n), 0) << "replaced";
    ASSERT_EQ(core->GetItemAttributeInt(1001, 1, u"w", &n), 1);
    EXPECT_EQ(n, 7);
    WCHAR buf[16];
    ASSERT_EQ(core->GetItemAttribute(1001, 3, u"L", buf, 16), 1);
    EXPECT_EQ(std::u16string(buf), u"THREE");
    ASSERT_EQ(core->GetItemAttribute(1001, 2, u"M", buf, 16), 1);
    // THREE from the overlay and MINE from the edit both read back correctly, so they have
    // separate entries in the table of texts.
    EXPECT_EQ(std::u16string(buf), u"MINE") << "the overlay's text took a free id";
    ASSERT_NE(core->hideRules.FindGroups(1001, kFunctionItem), nullptr);
    // The model gives 1001 a disable rule but no hide rule, so the one group found here comes from
    // the overlay.
    EXPECT_EQ(core->hideRules.FindGroups(1001, kFunctionItem)->size(), 1u);
    EXPECT_EQ(core->LoadXml(u"<n><g>", nullptr, 1), 0);
    EXPECT_EQ(core->priorities.ids.size(), 0u);
}

TEST_F(Core2Rules, CacheLoadReadsTheUserItemsOfThePrinter) {
    InstallText("OVER", R"(<n><g>
      <F a="1000" n="0"><E a="0" A="l"/><H><C><E b="1001" a="1"/></C></H></F>
      <F a="1001" n="0"><E a="1"/><E a="2" A="l"/><D><C><E b="1000" a="0"/></C></D></F>
    </g></n>)");
    // A printer of a driver in the spooler, with user items as printer data.
    using namespace zv::spool;
    std::error_code ec;
    // The fixture clears the ZAVRO folder alone. Printers and drivers live in these two, and
    // leftovers from an earlier run could make the calls below fail.
    for (const char* d : {"spool", "registry"}) std::filesystem::remove_all(zv::Root() / d, ec);
    const char16_t* driver = u"ZV Core2 Driver";
    std::filesystem::path folder = DriverFolder(driver);
    // The folder and the file are made before the driver is installed. One small file stands for
    // the data, driver and configuration file alike, as the test needs a printer that can hold
    // data and not a working driver.
    ASSERT_TRUE(zv::CreateDirectories(folder));
    uicore_test::WriteFile(folder / "zvdrv.ini", "[x]\n");
    DriverSpec d;
    d.name = driver;
    d.dataFile = u"zvdrv.ini";
    d.driverFile = u"zvdrv.ini";
    d.configFile = u"zvdrv.ini";
    // The driver and the port come before the printer, which refers to both by name.
    ASSERT_EQ(InstallDriver(d), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(AddPort({u"NulPort", PortKind::Nul, u"", 0}), static_cast<DWORD>(ERROR_SUCCESS));
    PrinterSpec p;
    p.name = u"ZV Core2 Printer";
    p.driver = driver;
    p.port = u"NulPort";
    ASSERT_EQ(AddPrinter(p), static_cast<DWORD>(ERROR_SUCCESS));
    // Writing printer data needs administer access, which a handle opened with the default access
    // need not have.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZV Core2 Printer"), &printer, &defaults));
    // The literal is split after \xBC because a hex escape takes in as many hex digits as follow,
    // and the "c" of "ck" is one.
    std::string items = "<n><g><F a='1001'><E a='3' L='Dr\xC3\xBC" "ck'/></F></g></n>";  // UTF-8
    // The size leaves out the terminating zero, so the stored value ends with the last tag and its
    // length has to be respected when it is read.
    ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"UserItems"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(items.data()), static_cast<DWORD>(items.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
    std::string broken = "<n><g>";
    ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"Broken"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(broken.data()), static_cast<DWORD>(broken.size())),
              static_cast<DWORD>(ERROR_SUCCESS));

    CUICore2 core;
    ASSERT_EQ(core.LoadCache(printer, u"OVER", u"UserItems", 21, nullptr), 1);
    std::vector<DWORD> ids;
    core.GetItemIds(1001, ids);
    EXPECT_EQ(ids, (std::vector<DWORD>{1, 2, 3}));
    WCHAR buf[16];
    ASSERT_EQ(core.GetItemAttribute(1001, 3, u"L", buf, 16), 1);
    // The two bytes C3 BC have become the single character U+00FC, so printer data is read as
    // UTF-8.
    EXPECT_EQ(std::u16string(buf), u"Dr\u00FCck");
    // A value that does not parse, or none at all, does not fail the load.
    CUICore2 second;
    // The XML breaks off after "<g>". LoadXml refuses such a text, but here the user items are an
    // addition, so the model itself still has to load.
    EXPECT_EQ(second.LoadCache(printer, u"OVER", u"Broken", 21, nullptr), 1);
    CUICore2 third;
    EXPECT_EQ(third.LoadCache(printer, u"OVER", u"Missing", 21, nullptr), 1);
    // Cleared because GetItemIds appends. What remains are the two items of the model, without the
    // 3 that the first core took from UserItems.
    ids.clear();
    third.GetItemIds(1001, ids);
    EXPECT_EQ(ids, (std::vector<DWORD>{1, 2}));
    ClosePrinter(printer);
}
