// The XML UI core on the sample model ZV-P4500: selections through the
// model's rules (hide, disable, relations, prohibitions with the priority
// list), the selection listener and the list of changed functions.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ui/core/coreservices.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

using namespace UICore;
using uicore_test::FixedFilePath;

namespace {

class Recorder : public IFunctionChangeSink {
public:
    int OnFunctionChanged(DWORD fid, CCoreBaseInfo* item) override {
        LONG id = -1;
        if (item) item->GetId(&id);
        calls.emplace_back(fid, id);
        return 1;
    }
    std::vector<std::pair<DWORD, LONG>> calls;
};

class SampleModel : public ::testing::Test {
protected:
    void SetUp() override {
        path = std::make_unique<FixedFilePath>(uicore_test::SampleModel());
        ASSERT_TRUE(core.Initialize(path.get(), nullptr, nullptr, nullptr));
    }
    DWORD Current(DWORD fid) {
        DWORD id = 0xDEAD;
        core.GetCurrentItemId(fid, &id);
        return id;
    }
    std::unique_ptr<FixedFilePath> path;
    CUICore core;
};

// One step of a scenario: select (fid, iid) and expect the result; a
// refusal names the message string of the refusing entry.
struct Step {
    DWORD fid;
    DWORD iid;
    int propagate;
    int reorder;
    int expect;
    LONG message;  // "j" of the replacement, 0 for none
};

// A question asked after the steps.
enum Ask { kFunctionVisible, kFunctionEnabled, kItemVisible, kItemEnabled, kCurrent };
struct Check {
    Ask ask;
    DWORD fid;
    DWORD iid;
    DWORD expect;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<Check> checks;
};

DWORD Answer(CUICore& core, const Check& c) {
    switch (c.ask) {
        case kFunctionVisible: return core.IsFunctionVisible(c.fid, 0);
        case kFunctionEnabled: return core.IsFunctionEnabled(c.fid, 0);
        case kItemVisible: return core.IsItemVisible(c.fid, c.iid, 1, 0);
        case kItemEnabled: return core.IsItemEnabled(c.fid, c.iid, 1, 0);
        case kCurrent: {
            DWORD id = 0xDEAD;
            core.GetCurrentItemId(c.fid, &id);
            return id;
        }
    }
    return 0xBAD;
}

}  // namespace

TEST_F(SampleModel, LoadsFunctionsDefaultsAndPriority) {
    std::vector<DWORD> ids{12345};
    ASSERT_TRUE(core.GetFunctionIds(ids));
    EXPECT_EQ(ids.front(), 200u);
    EXPECT_EQ(ids.back(), 1000u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 12345u), 0) << "the list is cleared first";

    EXPECT_EQ(Current(200), 9u);
    EXPECT_EQ(Current(201), 263u);
    EXPECT_EQ(Current(501), 2u);
    EXPECT_EQ(Current(534), 1u);
    EXPECT_EQ(core.GetFunctionKind(300), 2);
    EXPECT_EQ(core.GetFunctionKind(600), 4);
    EXPECT_EQ(core.GetFunctionKind(200), 0);
    EXPECT_EQ(core.GetFunctionKind(4242), 0);

    std::vector<DWORD> prio;
    core.GetPriorityFunctionIds(prio);
    ASSERT_GE(prio.size(), 4u);
    EXPECT_EQ(prio[0], 534u);
    EXPECT_EQ(prio[3], 200u);

    // Item numbers: "ak" of a value function lives on its "x" child.
    LONG v = 0;
    ASSERT_TRUE(core.GetItemAttributeInt(300, 0, u"ak", &v));
    EXPECT_EQ(v, 999);
    ASSERT_TRUE(core.GetItemAttributeInt(200, 9, u"c", &v));
    EXPECT_EQ(v, 2100);
    ASSERT_TRUE(core.GetCurrentItemAttributeInt(304, u"ch", &v, 0));
    EXPECT_EQ(v, 2159);
    EXPECT_FALSE(core.GetItemAttributeInt(200, 4242, u"c", &v));

    // Paper ids in list order; slot 9 appends.
    std::vector<DWORD> papers{7777};
    ASSERT_TRUE(core.GetItemIds(200, papers));
    EXPECT_EQ(papers, (std::vector<DWORD>{7777, 9, 1, 5, 7, 11, 13, 20, 27, 28, 256}));
    EXPECT_EQ(core.GetFunctionAttrInt(200), 1200);
    // A4's attributes: a, A, j, its companion bf, c, D, I, F, L, M, Y, J,
    // z, N, an, the imageable area cw, cx, cy, cz, da, t and its Print
    // Schema name dm.
    EXPECT_EQ(core.GetItemAttributeCount(200, 9), 22);
    std::u16string n, val;
    ASSERT_TRUE(core.GetItemStrings(200, 9, 0, &n, &val));
    EXPECT_EQ(n, u"a");
    EXPECT_EQ(val, u"9");
    EXPECT_FALSE(core.GetItemStrings(200, 9, 22, &n, &val));
    EXPECT_FALSE(core.GetItemStrings(200, 9, -1, &n, &val));

    // The operations the XML core does not offer.
    EXPECT_EQ(core.GetStringById(1200, &n, 0x409), 0);
    EXPECT_EQ(core.GetLanguageIds(ids), 0);
    EXPECT_EQ(core.Reserved(1, 2, 3), 0);
    EXPECT_EQ(core.IsDefaultValue(200), 1);
    EXPECT_EQ(core.IsDefaultValue(300), 1);
}

TEST_F(SampleModel, RulesHideRecommendAndProhibit) {
    const std::vector<Scenario> scenarios = {
        {"defaults", {},
         {{kFunctionEnabled, 501, 0, 1},   // duplex unit installed
          {kItemVisible, 201, 259, 0},     // tray 2 not installed
          {kFunctionEnabled, 502, 0, 0},   // one copy: collate off
          {kFunctionVisible, 807, 0, 0},   // pages per sheet only with layout 3
          {kFunctionEnabled, 802, 0, 0},   // neither duplex nor booklet
          {kFunctionEnabled, 212, 0, 0},   // no watermark
          {kFunctionEnabled, 600, 0, 0},   // not a confidential job
          {kItemVisible, 806, 2, 0},       // booklet layout only through 507
          {kFunctionVisible, 238, 0, 0}}},
        {"no duplex unit disables duplex", {{534, 2, 0, 0, 1, 0}}, {{kFunctionEnabled, 501, 0, 0}}},
        {"tray 2 shown once installed", {{541, 1, 0, 0, 1, 0}}, {{kItemVisible, 201, 259, 1}}},
        {"labels hide duplex on", {{202, 6, 0, 0, 1, 0}}, {{kItemVisible, 501, 1, 0}, {kItemVisible, 501, 2, 1}}},
        {"transparency hides duplex on", {{202, 5, 0, 0, 1, 0}}, {{kItemVisible, 501, 1, 0}}},
        {"1200 dpi disables toner save", {{400, 3, 0, 0, 1, 0}}, {{kFunctionEnabled, 522, 0, 0}}},
        {"layout 3 shows pages per sheet", {{806, 3, 0, 0, 1, 0}}, {{kFunctionVisible, 807, 0, 1}}},
        {"confidential job enables its texts", {{509, 1, 0, 0, 1, 0}},
         {{kFunctionEnabled, 600, 0, 1}, {kFunctionEnabled, 602, 0, 1}}},
        {"envelope refuses duplex",
         {{200, 20, 0, 0, 1, 0}, {501, 1, 0, 0, 0, 7031}},
         {{kCurrent, 501, 0, 2}}},
        {"a reordering selection passes the priority check",
         {{200, 20, 0, 0, 1, 0}, {501, 1, 0, 1, 1, 0}},
         {{kCurrent, 501, 0, 1}, {kFunctionEnabled, 802, 0, 1}}},
        {"selecting the paper is not refused by the lower-priority duplex",
         {{501, 1, 0, 0, 1, 0}, {200, 27, 0, 0, 1, 0}},
         {{kCurrent, 200, 0, 27}, {kCurrent, 501, 0, 1}}},
        {"envelopes do not feed from tray 1",
         {{200, 27, 0, 0, 1, 0}, {201, 258, 0, 0, 0, 7033}, {201, 257, 0, 0, 1, 0}},
         {{kCurrent, 201, 0, 257}}},
        {"transparency refuses duplex", {{202, 5, 0, 0, 1, 0}, {501, 1, 0, 0, 0, 7032}}, {}},
        {"booklet turns duplex on and the booklet layout",
         {{507, 1, 1, 0, 1, 0}},
         {{kCurrent, 501, 0, 1}, {kCurrent, 806, 0, 2}, {kItemVisible, 806, 2, 1}, {kFunctionEnabled, 802, 0, 1}}},
        {"booklet keeps duplex on",
         {{507, 1, 1, 0, 1, 0}, {501, 2, 0, 0, 0, 7008}},
         {{kCurrent, 501, 0, 1}}},
        {"booklet without propagation leaves duplex alone",
         {{507, 1, 0, 0, 1, 0}},
         {{kCurrent, 501, 0, 2}, {kCurrent, 806, 0, 1}}},
        {"booklet needs the duplex unit",
         {{534, 2, 0, 0, 1, 0}, {507, 1, 1, 0, 0, 7034}},
         {{kCurrent, 507, 0, 2}, {kCurrent, 501, 0, 2}}},
        {"1200 dpi needs memory", {{221, 1, 0, 0, 1, 0}, {400, 3, 0, 0, 0, 7009}}, {{kCurrent, 400, 0, 2}}},
        {"unknown item", {{200, 4242, 0, 0, 0, 0}}, {{kCurrent, 200, 0, 9}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        FixedFilePath fp(uicore_test::SampleModel());
        CUICore c;
        ASSERT_TRUE(c.Initialize(&fp, nullptr, nullptr, nullptr));
        Recorder rec;
        c.SetStampPage(&rec);
        for (const Step& st : s.steps) {
            CCoreBaseInfo* repl = nullptr;
            size_t reportsBefore = rec.calls.size();
            int r = c.SelectItemById(st.fid, st.iid, &repl, st.propagate, st.reorder, 1);
            EXPECT_EQ(r, st.expect) << "select " << st.fid << "/" << st.iid;
            LONG j = 0;
            if (repl) repl->GetJValue(&j);
            EXPECT_EQ(j, st.message) << "message of " << st.fid << "/" << st.iid;
            // A selection is reported once, as made; a refused one not at all.
            if (st.expect == 1) {
                ASSERT_EQ(rec.calls.size(), reportsBefore + 1);
                EXPECT_EQ(rec.calls.back(), (std::pair<DWORD, LONG>(st.fid, static_cast<LONG>(st.iid))));
            } else {
                EXPECT_EQ(rec.calls.size(), reportsBefore) << "refused " << st.fid << "/" << st.iid;
            }
        }
        for (const Check& ch : s.checks)
            EXPECT_EQ(Answer(c, ch), ch.expect) << "ask " << ch.ask << " " << ch.fid << "/" << ch.iid;
    }
}

TEST_F(SampleModel, StaticCheckKindsAndValueConditions) {
    // Kind 1 looks at "h" only, kind 2 at the rules only.
    EXPECT_EQ(core.IsItemVisible(201, 259, 1, 1), 1);
    EXPECT_EQ(core.IsItemVisible(201, 259, 1, 2), 0);
    EXPECT_EQ(core.IsFunctionVisible(238, 1), 0);
    EXPECT_EQ(core.IsFunctionVisible(238, 2), 1);
    // Collate follows the copies value ("x" condition).
    EXPECT_EQ(core.IsFunctionEnabledByRules(502), 0);
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 3));
    EXPECT_EQ(core.IsFunctionEnabledByRules(502), 1);
    EXPECT_EQ(core.IsFunctionEnabled(502, 0), 1);
    EXPECT_EQ(core.IsDefaultValue(300), 0);
    LONG model = 0;
    ASSERT_TRUE(core.GetCurrentItemXValue(300, &model, 1));
    EXPECT_EQ(model, 1) << "the model's own value";
}

TEST_F(SampleModel, CopiesOutsideTheirRangeRefuseProhibitedSelections) {
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 1000));
    CCoreBaseInfo* repl = nullptr;
    EXPECT_EQ(core.SelectItemById(502, 2, &repl, 0, 0, 1), 0);
    LONG j = 0;
    ASSERT_NE(repl, nullptr);
    repl->GetJValue(&j);
    EXPECT_EQ(j, 7007);
    // Even a reordering selection is refused by the range test.
    EXPECT_EQ(core.SelectItemById(502, 2, nullptr, 0, 1, 1), 0);
    // A function outside the priority list is not checked.
    EXPECT_EQ(core.SelectItemById(800, 2, nullptr, 0, 0, 1), 1);
    ASSERT_TRUE(core.SetCurrentItemXValue(300, 999));
    EXPECT_EQ(core.SelectItemById(502, 2, nullptr, 0, 0, 1), 1);
}

TEST_F(SampleModel, ReorderRestoresThePriorityList) {
    std::vector<DWORD> before, after;
    core.GetPriorityFunctionIds(before);
    EXPECT_EQ(core.SelectItemById(501, 1, 1, 1), 1);
    core.GetPriorityFunctionIds(after);
    EXPECT_EQ(before, after);
}

TEST_F(SampleModel, RelationCopiesValues) {
    ASSERT_TRUE(core.SelectItemById(503, 1, 1, 0));
    ASSERT_TRUE(core.SetCurrentItemXValue(306, 150));
    ASSERT_TRUE(core.SelectItemById(503, 2, 1, 0));
    LONG zoom = 0;
    ASSERT_TRUE(core.GetCurrentItemXValue(306, &zoom, 0));
    EXPECT_EQ(zoom, 100);
}

TEST_F(SampleModel, SelectionListenerAndChangedFunctions) {
    Recorder rec;
    core.SetStampPage(&rec);
    // Refused: not reported, not recorded.
    ASSERT_TRUE(core.SelectItemById(200, 20, 0, 0));
    EXPECT_EQ(core.SelectItemById(501, 1, 0, 0, 1), 0);
    // Booklet with propagation and recording.
    EXPECT_EQ(core.SelectItemById(200, 9, 0, 0, 0), 1);
    EXPECT_EQ(core.SelectItemById(507, 1, 1, 0, 1), 1);
    std::vector<std::pair<DWORD, LONG>> expected{{200, 20}, {200, 9}, {507, 1}};
    EXPECT_EQ(rec.calls, expected) << "one report per successful selection, not for propagated functions";
    std::vector<DWORD> changed;
    core.CopyChangedIds(changed);
    EXPECT_EQ(changed, (std::vector<DWORD>{501, 507, 806}));
    core.ClearChangedIds();
    core.CopyChangedIds(changed);
    EXPECT_TRUE(changed.empty());

    // The direct operation reports too; a copy of an item is not in the list.
    CCoreItemInfo copy;
    copy.CopyFrom(core.FindItem(800, 2));
    EXPECT_EQ(core.SelectItem(800, &copy, nullptr, 0, 0, 1), 0);
    EXPECT_EQ(Current(800), 1u);
    EXPECT_EQ(core.SelectItem(800, core.FindItem(800, 2), nullptr, 0, 0, 1), 1);
    EXPECT_EQ(rec.calls.back(), (std::pair<DWORD, LONG>(800, 2)));

    // The UI resources' listener is told as well, the stamp page still once.
    Recorder listener;
    core.SetListener(&listener);
    const size_t before = rec.calls.size();
    EXPECT_EQ(core.SelectItemById(800, 1, 0, 0), 1);
    EXPECT_EQ(core.SelectItemById(200, 20, 0, 0), 1);
    EXPECT_EQ(core.SelectItemById(501, 1, 0, 0), 0) << "refused: envelope";
    std::vector<std::pair<DWORD, LONG>> told{{800, 1}, {200, 20}};
    EXPECT_EQ(listener.calls, told);
    EXPECT_EQ(rec.calls.size(), before + 2);
    core.SetListener(nullptr);
    core.SetStampPage(nullptr);
    EXPECT_EQ(core.SelectItemById(800, 2, 0, 0), 1);
    EXPECT_EQ(listener.calls.size(), 2u);
}

TEST_F(SampleModel, SelectionWithoutProhibitCheckStillUpdatesTheRules) {
    // Hide rules must see a selection made without the prohibit check.
    ASSERT_TRUE(core.SelectItemById(541, 1, nullptr, 0, 0, 0));
    EXPECT_EQ(core.IsItemVisible(201, 259, 1, 0), 1);
    // And the prohibit check is really off.
    ASSERT_TRUE(core.SelectItemById(200, 20, nullptr, 0, 0, 0));
    EXPECT_EQ(core.SelectItemById(501, 1, nullptr, 0, 0, 0), 1);
}

TEST_F(SampleModel, LocalePaperReplacesAnA4Default) {
    SetLocalePaperQuery([]() -> DWORD { return 1; });
    DWORD id = 0;
    ASSERT_TRUE(core.GetSelectedItemId(200, &id));
    EXPECT_EQ(id, 9u) << "flag off";
    core.SetLocalePaperFlag(1);
    ASSERT_TRUE(core.GetSelectedItemId(200, &id));
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(core.GetSelectedItemId(203, &id));
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(core.GetSelectedItemId(201, &id));
    EXPECT_EQ(id, 263u) << "only paper functions";
    // ReapplySelectedItem selects the substituted paper.
    ASSERT_TRUE(core.ReapplySelectedItem(200));
    EXPECT_EQ(Current(200), 1u);
    EXPECT_EQ(core.IsDefaultValue(200), 1);
    SetLocalePaperQuery(nullptr);
    EXPECT_EQ(core.IsDefaultValue(200), 0);
}

TEST_F(SampleModel, RootInformationReachesTheVisitor) {
    struct Visitor : IGetModelInfo {
        int FromRecord(const ModelInfoRecord*) override { return 0; }
        int FromElement(CCoreBaseInfo* root) override {
            tag = root->Tag();
            CCoreBaseInfo* a = root->FindChild(u"a");
            if (a && a->FindChild(u"am")) a->FindChild(u"am")->GetAttributeInt(nullptr, u"a", &version);
            return 7;
        }
        std::u16string tag;
        LONG version = 0;
    } visitor;
    EXPECT_EQ(core.VisitRootInfo(nullptr), 0);
    EXPECT_EQ(core.VisitRootInfo(&visitor), 7);
    EXPECT_EQ(visitor.tag, u"i");
    EXPECT_EQ(visitor.version, 104);
}

TEST_F(SampleModel, FilterListLimitsFunctionsAndPriorities) {
    FixedFilePath fp(uicore_test::SampleModel());
    CUICore c;
    std::vector<DWORD> filter{200, 501, 801};
    ASSERT_TRUE(c.Initialize(&fp, nullptr, nullptr, &filter));
    std::vector<DWORD> ids, prio;
    c.GetFunctionIds(ids);
    EXPECT_EQ(ids, filter);
    c.GetPriorityFunctionIds(prio);
    EXPECT_EQ(prio, (std::vector<DWORD>{200, 501}));
}

namespace {

// Collects every condition ("E" with "b") below a rule element.
void CollectConditions(const CCoreBaseInfo* e, std::vector<const CCoreBaseInfo*>& out) {
    for (const CCoreBaseInfo* c : e->Children()) {
        if (c->Tag() == u"E" && c->FindAttribute(u"b")) out.push_back(c);
        CollectConditions(c, out);
    }
}

}  // namespace

// The sample model is well formed, every rule names a function and item the
// model has, and every string number has an English text.
TEST_F(SampleModel, EveryRuleAndStringReferenceResolves) {
    const auto strings = uicore_test::SampleModel().parent_path() / "ZVP4500S.XML";
    for (const auto& f : {uicore_test::SampleModel(), strings})
        EXPECT_EQ(uicore_test::RunCapture("xmllint --noout '" + f.string() + "' 2>&1"), "") << f;

    zv::xml::Document stringDoc = zv::xml::Document::Create();
    ASSERT_EQ(stringDoc.load(zv::ToU16(strings.string())), S_OK);
    auto hasString = [&](LONG id) {
        zv::xml::Node n;
        return stringDoc.selectSingleNode(u"//F[@a='0x409']/E[@a='" + zv::ToU16(std::to_string(id)) + u"']", &n) ==
               S_OK;
    };

    std::vector<const CCoreBaseInfo*> conditions;
    std::vector<LONG> stringIds;
    std::vector<DWORD> fids;
    core.GetFunctionIds(fids);
    for (DWORD fid : fids) {
        CCoreFunction* fn = core.FindFunction(fid);
        CollectConditions(fn, conditions);
        LONG j;
        if (fn->GetJValue(&j)) stringIds.push_back(j);
        std::vector<CCoreItemInfo*> items;
        ASSERT_TRUE(fn->GetItems(items)) << "function " << fid << " has items";
        for (CCoreItemInfo* item : items) {
            LONG id;
            EXPECT_TRUE(item->GetId(&id)) << "item of " << fid << " without id";
            CollectConditions(item, conditions);
            if (item->GetJValue(&j)) stringIds.push_back(j);
        }
        EXPECT_NE(fn->FindSelectedItem(), nullptr) << "function " << fid << " has a default item";
    }
    for (const CCoreProhibitInfo* entry : core.ProhibitEvaluator()->Entries()) {
        CollectConditions(entry, conditions);
        LONG j;
        ASSERT_NE(entry->Replacement(), nullptr);
        if (entry->Replacement()->GetJValue(&j)) stringIds.push_back(j);
    }
    EXPECT_GT(conditions.size(), 20u);
    for (const CCoreBaseInfo* c : conditions) {
        LONG b = 0, a = 0;
        c->GetAttributeInt(nullptr, u"b", &b);
        c->GetAttributeInt(nullptr, u"a", &a);
        EXPECT_NE(core.FindItem(static_cast<DWORD>(b), static_cast<DWORD>(a)), nullptr)
            << "condition names " << b << "/" << a;
    }
    for (LONG id : stringIds) EXPECT_TRUE(hasString(id)) << "string " << id;
    std::vector<DWORD> prio;
    core.GetPriorityFunctionIds(prio);
    for (DWORD fid : prio) EXPECT_NE(core.FindFunction(fid), nullptr) << "priority names " << fid;
}

// Items made through interface slots 15 to 17.
TEST_F(SampleModel, NewItemsReplaceInsertAndKeepTheRulesSnapshotValid) {
    // The rules snapshot records the current media type (item 1) ...
    ASSERT_EQ(core.IsItemVisible(501, 1, 1, 0), 1);
    // ... which a new item with the same id replaces; it becomes current.
    ASSERT_TRUE(core.AddNewItem(202, 1, u"Plain (mine)", 1, 0));
    CCoreItemInfo* current = core.GetCurrentItem(202);
    ASSERT_NE(current, nullptr);
    std::u16string z;
    ASSERT_TRUE(current->GetZText(&z));
    EXPECT_EQ(z, u"Plain (mine)");
    EXPECT_EQ(core.LiveSnapshot()->Find(202), current);
    EXPECT_EQ(core.IsItemVisible(501, 1, 1, 0), 1);
    // The replaced item kept its place; its "k" marks it as a user item.
    std::vector<DWORD> ids;
    core.GetItemIds(202, ids);
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(current->IsUserItem(), 1);

    // A copy of a model item with a new id is appended; "j" is reset.
    ASSERT_TRUE(core.AddItemCopy(200, 300, 9, u"A4 (copy)", 0, 0));
    LONG v = 0;
    ASSERT_TRUE(core.GetItemAttributeInt(200, 300, u"c", &v));
    EXPECT_EQ(v, 2100);
    ASSERT_TRUE(core.GetItemJValue(200, 300, &v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(core.AddItemCopy(200, 301, 4242, u"none", 0, 0), 0);

    // Inserting before a missing id fails but still records the insertion point.
    EXPECT_EQ(core.InsertNewItemAt(200, 302, u"nowhere", 4242, 1, 0), 0);
    EXPECT_EQ(core.FindItem(200, 302), nullptr);
    ASSERT_TRUE(core.FindFunction(200)->GetAttributeInt(nullptr, u"o", &v));
    EXPECT_EQ(v, 4242);
    ASSERT_TRUE(core.InsertNewItemAt(200, 303, u"before Letter", 1, 1, 0));
    ids.clear();
    core.GetItemIds(200, ids);
    EXPECT_EQ(std::vector<DWORD>(ids.begin(), ids.begin() + 3), (std::vector<DWORD>{9, 303, 1}));
    EXPECT_EQ(core.AddNewItem(4242, 1, u"no function", 1, 0), 0);
}

// The default item and the item in force are separate answers: a DEVMODE
// converter's fallback reads one or the other, never one meaning for both.
TEST_F(SampleModel, DefaultItemAndCurrentItemStayApart) {
    ASSERT_TRUE(core.SelectItemById(400, 1, 0, 0));
    ASSERT_TRUE(core.SelectItemById(200, 5, 0, 0));
    DWORD selected = 0, current = 0;
    ASSERT_TRUE(core.GetSelectedItemId(400, &selected));
    ASSERT_TRUE(core.GetCurrentItemId(400, &current));
    EXPECT_EQ(current, 1u);
    EXPECT_NE(selected, current);
    LONG h = 0;
    ASSERT_TRUE(core.GetItemAttributeInt(400, selected, u"H", &h));
    EXPECT_EQ(h, 600) << "the model default, 600 dpi";
    ASSERT_TRUE(core.GetSelectedItemId(200, &selected));
    EXPECT_EQ(selected, 9u);
    ASSERT_TRUE(core.GetCurrentItemId(200, &current));
    EXPECT_EQ(current, 5u);
}
