// Core elements: attributes, texts, children, copies, prohibit entries and
// snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/base/strings.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"

using namespace UICore;

namespace {

CCoreBaseInfo* MakeElement(const WCHAR* tag) {
    auto* e = new CCoreBaseInfo();
    e->SetTagName(tag);
    return e;
}

// Pseudo-random draws below n, the same series for a seed.
struct Draws {
    uint32_t seed;
    uint32_t operator()(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
};

// A new item with the id (none when it is empty).
CCoreItemInfo* ItemWithId(const std::u16string& id) {
    auto* i = new CCoreItemInfo();
    if (!id.empty()) i->SetAttribute(nullptr, kAttrId, id.c_str());
    return i;
}

}  // namespace

TEST(CoreElements, AttributeArrayGrowsInBlocksOfFive) {
    CCoreBaseInfo e;
    EXPECT_EQ(e.AttributeBlocks(), 0);
    const int expectBlocks[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3};
    for (int i = 0; i < 11; ++i) {
        std::u16string name = u"n" + std::u16string(1, char16_t(u'a' + i));
        ASSERT_TRUE(e.AddAttribute(name.c_str(), u"v"));
        EXPECT_EQ(e.AttributeBlocks(), expectBlocks[i]) << "after pair " << i + 1;
    }
    EXPECT_EQ(e.AttributeCount(), 11);
    // Order of addition is kept across growth.
    EXPECT_EQ(e.AttributeAt(0)->first, u"na");
    EXPECT_EQ(e.AttributeAt(10)->first, u"nk");
}

TEST(CoreElements, DuplicateNamesUseTheFirstPair) {
    CCoreBaseInfo e;
    e.AddAttribute(u"a", u"1");
    e.AddAttribute(u"a", u"2");
    WCHAR buf[8];
    ASSERT_TRUE(e.GetAttribute(nullptr, u"a", buf, 8));
    EXPECT_EQ(std::u16string(buf), u"1");
    ASSERT_TRUE(e.SetAttribute(nullptr, u"a", u"3"));
    EXPECT_EQ(e.AttributeAt(0)->second, u"3");
    EXPECT_EQ(e.AttributeAt(1)->second, u"2");
    ASSERT_TRUE(e.RemoveAttribute(u"a"));
    ASSERT_EQ(e.AttributeCount(), 1);
    EXPECT_EQ(e.AttributeAt(0)->second, u"2");
    EXPECT_FALSE(e.RemoveAttribute(u"missing"));
}

TEST(CoreElements, GetAttributeIntUsesAutomaticBase) {
    struct Case {
        const char16_t* text;
        LONG value;
    } cases[] = {
        {u"0x10", 16}, {u"010", 8}, {u"12abc", 12}, {u"-7", -7}, {u"  42", 42},
        // Item ids keep all 32 bits.
        {u"0xFFFF0000", static_cast<LONG>(0xFFFF0000u)}, {u"4294901760", static_cast<LONG>(0xFFFF0000u)},
        {u"abc", 0},
    };
    for (const Case& c : cases) {
        CCoreBaseInfo e;
        e.AddAttribute(u"v", c.text);
        LONG out = 12345;
        ASSERT_TRUE(e.GetAttributeInt(nullptr, u"v", &out)) << zv::ToUtf8(c.text);
        EXPECT_EQ(out, c.value) << zv::ToUtf8(c.text);
    }
    CCoreBaseInfo e;
    LONG out = 99;
    EXPECT_FALSE(e.GetAttributeInt(nullptr, u"v", &out));
    EXPECT_EQ(out, 99) << "a missing attribute leaves the value alone";
}

// The id follows every change of the attributes, asked before and after.
TEST(CoreElements, IdFollowsEveryAttributeChange) {
    CCoreBaseInfo e;
    LONG id = 77;
    EXPECT_FALSE(e.GetId(&id));
    EXPECT_EQ(id, 77);
    EXPECT_FALSE(e.GetId(nullptr));
    ASSERT_TRUE(e.AddAttribute(u"a", u"0x10"));
    ASSERT_TRUE(e.GetId(&id));
    EXPECT_EQ(id, 16);
    ASSERT_TRUE(e.SetAttribute(nullptr, u"a", u"5"));
    ASSERT_TRUE(e.GetId(&id));
    EXPECT_EQ(id, 5);
    ASSERT_TRUE(e.SetAttributeInt(nullptr, u"a", -3));
    ASSERT_TRUE(e.GetId(&id));
    EXPECT_EQ(id, -3);
    // A second pair of the name counts once the first is gone.
    ASSERT_TRUE(e.AddAttribute(u"a", u"9"));
    ASSERT_TRUE(e.GetId(&id));
    EXPECT_EQ(id, -3);
    ASSERT_TRUE(e.RemoveAttribute(u"a"));
    ASSERT_TRUE(e.GetId(&id));
    EXPECT_EQ(id, 9);
    ASSERT_TRUE(e.RemoveAttribute(u"a"));
    EXPECT_FALSE(e.GetId(&id));
    CCoreBaseInfo source;
    source.AddAttribute(u"a", u"0xFFFF0000");
    ASSERT_TRUE(e.CopyFrom(&source));
    ASSERT_TRUE(e.GetId(&id));
    EXPECT_EQ(id, static_cast<LONG>(0xFFFF0000u));
    CCoreBaseInfo none;
    ASSERT_TRUE(e.CopyFrom(&none));
    EXPECT_FALSE(e.GetId(&id));
    // A tagged child's attribute is the child's, not the element's.
    auto* child = MakeElement(u"Z");
    e.AppendChild(child);
    EXPECT_FALSE(child->GetId(&id));
    ASSERT_TRUE(e.SetAttribute(u"Z", u"a", u"4"));
    EXPECT_FALSE(e.GetId(&id));
    ASSERT_TRUE(child->GetId(&id));
    EXPECT_EQ(id, 4);
}

TEST(CoreElements, TaggedChildrenTextsAndAttributes) {
    CCoreItemInfo item;
    item.SetTagName(u"E");
    // SetText with a tag creates the child; SetAttribute with a tag does not.
    EXPECT_FALSE(item.SetAttribute(u"x", u"s", u"1"));
    ASSERT_TRUE(item.SetText(u"x", u"500"));
    ASSERT_EQ(item.Children().size(), 1u);
    EXPECT_EQ(item.Children()[0]->Tag(), u"x");
    ASSERT_TRUE(item.SetAttribute(u"x", u"s", u"100"));
    LONG v = 0;
    ASSERT_TRUE(item.GetXValue(&v));
    EXPECT_EQ(v, 500);
    ASSERT_TRUE(item.GetAttributeInt(u"x", u"s", &v));
    EXPECT_EQ(v, 100);

    // GetText into a short buffer: truncated, terminated, still success.
    std::u16string longText(40, u'q');
    item.SetText(nullptr, longText.c_str());
    WCHAR buf[32];
    ASSERT_TRUE(item.GetText(nullptr, buf, 32));
    EXPECT_EQ(std::u16string(buf), std::u16string(31, u'q'));
    EXPECT_FALSE(item.GetText(nullptr, buf, 0));
    EXPECT_FALSE(item.GetText(u"nochild", buf, 32));

    std::u16string s = u"unchanged";
    EXPECT_FALSE(item.GetZText(&s));
    EXPECT_EQ(s, u"unchanged");
    item.SetText(u"z", u"Name");
    ASSERT_TRUE(item.GetZText(&s));
    EXPECT_EQ(s, u"Name");
}

TEST(CoreElements, RealValuesUseTenSignificantDigits) {
    struct Case {
        double value;
        const char16_t* text;
    } cases[] = {{2.0, u"2"}, {0.5, u"0.5"}, {123456.789, u"123456.789"}, {1e-12, u"1e-12"},
                 {3.14159265358979, u"3.141592654"}};
    for (const Case& c : cases) {
        CCoreBaseInfo e;
        ASSERT_TRUE(e.SetXValueReal(c.value));
        EXPECT_EQ(e.FindChild(u"x")->Text(), c.text);
        double back = 0;
        ASSERT_TRUE(e.GetXValueReal(&back));
        EXPECT_NEAR(back, c.value, std::abs(c.value) * 1e-9);
    }
    for (const char16_t* t : {u"2.", u"2", u"2.0"}) {
        CCoreBaseInfo e;
        e.SetText(u"x", t);
        double back = 0;
        ASSERT_TRUE(e.GetXValueReal(&back));
        EXPECT_EQ(back, 2.0) << zv::ToUtf8(t);
    }
}

TEST(CoreElements, CopyFromReplacesChildrenWithPlainElements) {
    CCoreBaseInfo source;
    source.SetTagName(u"E");
    source.AddAttribute(u"a", u"5");
    auto* item = new CCoreItemInfo();
    item->SetTagName(u"R");
    item->AppendChild(MakeElement(u"E"));
    source.AppendChild(item);
    source.SetText(nullptr, u"t");

    CCoreBaseInfo target;
    target.AppendChild(MakeElement(u"old1"));
    target.AppendChild(MakeElement(u"old2"));
    ASSERT_TRUE(target.CopyFrom(&source));
    EXPECT_EQ(target.Tag(), u"E");
    EXPECT_EQ(target.Text(), u"t");
    ASSERT_EQ(target.Children().size(), 1u);
    EXPECT_EQ(target.Children()[0]->Tag(), u"R");
    EXPECT_EQ(dynamic_cast<CCoreItemInfo*>(target.Children()[0]), nullptr);
    ASSERT_EQ(target.Children()[0]->Children().size(), 1u);
    EXPECT_NE(target.Children()[0], item) << "deep copy";
    EXPECT_EQ(target.AttributeBlocks(), source.AttributeBlocks());
}

// AssignFrom leaves the element equal to the source whatever the two held
// before, and keeps the element's own children where their number matches.
TEST(CoreElements, AssignFromGivesTheSourceInTheElementsOwnStorage) {
    auto build = [](CCoreBaseInfo& e, const std::vector<const char16_t*>& values, int children, const char16_t* text) {
        e.SetTagName(u"E");
        for (const char16_t* v : values) {
            std::u16string name = u"n" + std::u16string(1, char16_t(u'a' + e.AttributeCount()));
            e.AddAttribute(name.c_str(), v);
        }
        for (int i = 0; i < children; ++i) {
            CCoreBaseInfo* c = MakeElement(u"x");
            c->AddAttribute(u"s", i == 0 ? text : u"1");
            c->SetText(nullptr, text);
            e.AppendChild(c);
        }
        e.SetText(nullptr, text);
    };
    struct Case {
        const char* what;
        std::vector<const char16_t*> targetValues, sourceValues;
        int targetChildren, sourceChildren;
        const char16_t* targetText;
        bool childrenKept;
    } cases[] = {
        {"alike", {u"1", u"2"}, {u"1", u"2"}, 2, 2, u"new", true},
        {"other values, same shape", {u"1", u"2"}, {u"9", u"a longer value than the one before"}, 2, 2, u"old", true},
        {"other texts only", {u"1"}, {u"1"}, 2, 2, u"old", true},
        {"fewer attributes in the same block", {u"1", u"2", u"3"}, {u"1"}, 1, 1, u"old", true},
        {"more attributes than the block holds", {u"1"}, {u"1", u"2", u"3", u"4", u"5", u"6"}, 1, 1, u"old", false},
        {"other children", {u"1"}, {u"1"}, 1, 3, u"old", false},
        {"no children left", {u"1"}, {}, 2, 0, u"old", false},
    };
    for (const Case& c : cases) {
        CCoreBaseInfo source, target;
        build(source, c.sourceValues, c.sourceChildren, u"new");
        build(target, c.targetValues, c.targetChildren, c.targetText);
        const std::vector<CCoreBaseInfo*> before = target.Children();
        ASSERT_TRUE(target.AssignFrom(&source)) << c.what;
        EXPECT_TRUE(target.SameAs(&source)) << c.what;
        EXPECT_TRUE(source.SameAs(&target)) << c.what;
        EXPECT_EQ(target.AttributeCount(), source.AttributeCount()) << c.what;
        for (int i = 0; i < source.AttributeCount(); ++i) {
            EXPECT_EQ(*target.AttributeAt(i), *source.AttributeAt(i)) << c.what << " attribute " << i;
        }
        ASSERT_EQ(target.Children().size(), source.Children().size()) << c.what;
        for (size_t i = 0; i < source.Children().size(); ++i) {
            EXPECT_EQ(target.Children()[i]->Text(), source.Children()[i]->Text()) << c.what;
            EXPECT_EQ(*target.Children()[i]->FindAttribute(u"s"), *source.Children()[i]->FindAttribute(u"s")) << c.what;
        }
        EXPECT_EQ(target.Text(), u"new") << c.what;
        if (c.childrenKept) {
            EXPECT_EQ(target.Children(), before) << c.what;
        }
        // The source is untouched by later writes of the target.
        target.SetText(nullptr, u"later");
        if (!target.Children().empty()) target.Children()[0]->SetText(nullptr, u"later");
        EXPECT_EQ(source.Text(), u"new") << c.what;
        if (!source.Children().empty()) {
            EXPECT_EQ(source.Children()[0]->Text(), u"new") << c.what;
        }
        EXPECT_FALSE(target.SameAs(&source)) << c.what;
    }
    CCoreBaseInfo e;
    EXPECT_EQ(e.AssignFrom(nullptr), 0);
    EXPECT_EQ(e.SameAs(nullptr), 0);
}

TEST(CoreElements, ChildrenIndexRelationsAndRemoval) {
    CCoreBaseInfo e;
    CCoreBaseInfo* r1 = MakeElement(u"R");
    CCoreBaseInfo* h = MakeElement(u"H");
    CCoreBaseInfo* r2 = MakeElement(u"R");
    e.AppendChild(r1);
    e.AppendChild(h);
    e.AppendChild(r2);
    EXPECT_FALSE(e.AppendChild(nullptr));
    CCoreBaseInfo::TagIndex index;
    e.IndexChildrenByTag(index);
    auto range = index.equal_range(u"R");
    ASSERT_EQ(std::distance(range.first, range.second), 2);
    EXPECT_EQ(range.first->second, r1) << "equal tags stay in child order";
    std::vector<CCoreBaseInfo*> rels;
    EXPECT_TRUE(e.GetRelations(rels));
    EXPECT_EQ(rels, (std::vector<CCoreBaseInfo*>{r1, r2}));
    EXPECT_EQ(e.FindChildH(), h);
    EXPECT_EQ(e.FindChildD(), nullptr);

    CCoreBaseInfo stranger;
    EXPECT_FALSE(e.RemoveChild(&stranger));
    EXPECT_TRUE(e.RemoveChild(h));
    EXPECT_EQ(e.Children(), (std::vector<CCoreBaseInfo*>{r1, r2}));
}

TEST(CoreElements, ProhibitEntryKeepsFirstConditionAndLastReplacement) {
    CCoreProhibitInfo entry;
    auto cond = [](const WCHAR* b, const WCHAR* a) {
        CCoreBaseInfo* c = MakeElement(u"E");
        if (b) c->AddAttribute(u"b", b);
        if (a) c->AddAttribute(u"a", a);
        return c;
    };
    CCoreBaseInfo* first = cond(u"300", u"0");
    entry.AppendChild(cond(u"200", u"20"));
    entry.AppendChild(first);
    entry.AppendChild(cond(u"300", u"0"));
    entry.AppendChild(cond(nullptr, nullptr));
    CCoreBaseInfo* m1 = MakeElement(u"M");
    CCoreBaseInfo* m2 = MakeElement(u"M");
    entry.AppendChild(m1);
    entry.AppendChild(m2);
    ASSERT_TRUE(entry.IndexConditions());
    const auto& c = entry.Conditions();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.begin()->first, CCoreProhibitInfo::Key(0, 0)) << "missing b and a read as 0";
    EXPECT_EQ(c.at(CCoreProhibitInfo::Key(300, 0)), first);
    EXPECT_EQ(entry.Replacement(), m2);
}

TEST(CoreElements, SnapshotKeepsFirstEntryAndOwnsOnlyWhenAsked) {
    CCoreItemInfo a, b;
    {
        CCoreDevmode snap(0);
        EXPECT_FALSE(snap.Insert(200, nullptr));
        EXPECT_TRUE(snap.Insert(200, &a));
        EXPECT_TRUE(snap.Insert(200, &b));
        EXPECT_EQ(snap.Find(200), &a);
        EXPECT_EQ(snap.Find(201), nullptr);
    }  // refers only: a and b stay alive
    auto* owned = new CCoreItemInfo();
    {
        CCoreDevmode snap(1);
        snap.Insert(1, owned);
    }  // owns: the copy is destroyed (checked by the sanitizer build)
    SUCCEED();
}

// A function's item lookup after edits that change which item has an id: the
// lookup keeps an index of the items by id, which must never answer from
// before the edit (the first item of an id wins, as a search of the list).
TEST(CoreFunction, FindItemFollowsIdChanges) {
    CCoreFunction fn;
    auto item = [](const char16_t* id) {
        auto* i = new CCoreItemInfo();
        i->SetAttribute(nullptr, kAttrId, id);
        return i;
    };
    std::vector<CCoreItemInfo*> list{item(u"1"), item(u"2"), item(u"2"), item(u"3")};
    CCoreItemInfo* const one = list[0];
    CCoreItemInfo* const firstTwo = list[1];
    CCoreItemInfo* const secondTwo = list[2];
    CCoreItemInfo* const three = list[3];
    fn.ReplaceItems(std::move(list), 0, 0);
    EXPECT_EQ(fn.FindItem(2), firstTwo) << "the first of two items with an id";
    EXPECT_EQ(fn.FindItem(9), nullptr);

    firstTwo->SetAttribute(nullptr, kAttrId, u"9");  // an id set anew
    EXPECT_EQ(fn.FindItem(2), secondTwo);
    EXPECT_EQ(fn.FindItem(9), firstTwo);
    three->RemoveAttribute(kAttrId);  // an id removed
    EXPECT_EQ(fn.FindItem(3), nullptr);
    three->AddAttribute(kAttrId, u"0x2");  // an id added, in hexadecimal
    EXPECT_EQ(fn.FindItem(2), secondTwo);
    secondTwo->RemoveAttribute(kAttrId);
    EXPECT_EQ(fn.FindItem(2), three);
    CCoreItemInfo source;
    source.SetAttribute(nullptr, kAttrId, u"4");
    one->CopyFrom(&source);  // every attribute replaced
    EXPECT_EQ(fn.FindItem(1), nullptr);
    EXPECT_EQ(fn.FindItem(4), one);

    // Inserted before an item, moved, replaced and removed.
    CCoreItemInfo* const five = item(u"5");
    ASSERT_EQ(fn.InsertItemAt(five, 4, 0), 1);
    EXPECT_EQ(fn.FindItem(5), five);
    CCoreItemInfo* const otherFour = item(u"4");
    ASSERT_EQ(fn.InsertItemAt(otherFour, 5, 0), 1) << "an id already listed replaces its item";
    EXPECT_EQ(fn.FindItem(4), otherFour);
    ASSERT_EQ(fn.AddItem(item(u"6"), 0), 1);
    ASSERT_NE(fn.FindItem(6), nullptr);
    secondTwo->SetAttribute(nullptr, kAttrId, u"2");
    EXPECT_EQ(fn.FindItem(2), secondTwo);
    ASSERT_EQ(fn.MoveItem(three, -2), 1);  // now before secondTwo
    EXPECT_EQ(fn.FindItem(2), three);
    ASSERT_EQ(fn.RemoveItem(otherFour), 1);
    EXPECT_EQ(fn.FindItem(4), nullptr);
    EXPECT_EQ(fn.FindItem(5), five);

    // An insertion matches ids on their whole value, however long.
    CCoreItemInfo* const longSeven = item((std::u16string(300, u'0') + u"7").c_str());
    ASSERT_EQ(fn.AddItem(longSeven, 0), 1);
    CCoreItemInfo* const seven = item(u"07");
    ASSERT_EQ(fn.InsertItemAt(seven, 5, 0), 1);
    EXPECT_EQ(fn.ItemList().back(), seven) << "the item of the same id is replaced in its place";
}

// Insertions into a function's list against a plain search of the list: an
// item whose id's whole value is listed replaces the first such item in its
// place, any other goes before the first item whose id is the insert point
// (nothing changes when none is), through random insertions, id changes of
// listed items and lookups between them (which keep the list's indexes up
// to date, so that an insertion updates them instead of building them).
TEST(CoreFunction, InsertItemAtMatchesASearchOfTheList) {
    const std::vector<std::u16string> ids = {u"1", u"2", u"3", u"0x2", u"02", u"7", u"256", u"2001",
                                             std::u16string(300, u'0') + u"3", u""};
    auto idOf = [](const CCoreItemInfo* i, bool whole, LONG* out) {
        const std::u16string* v = i->FindAttribute(kAttrId);
        if (v == nullptr) return false;
        // GetId reads at most 255 characters of the value, the match of an
        // insertion the whole of it.
        const std::u16string text = whole ? *v : v->substr(0, 255);
        *out = ParseCoreInt(text.c_str());
        return true;
    };
    Draws next{12345};
    auto make = [&](size_t which) { return ItemWithId(ids[which]); };
    for (int round = 0; round < 20; ++round) {
        CCoreFunction fn;
        std::vector<CCoreItemInfo*> start;
        for (int k = 0; k < 6; ++k) start.push_back(make(next(ids.size())));
        start.push_back(make(0));
        fn.ReplaceItems(std::move(start), 0, 0);
        std::vector<CCoreItemInfo*> expected = fn.ItemList();
        for (int step = 0; step < 60; ++step) {
            const uint32_t op = next(4);
            if (op == 0 && !expected.empty()) {
                // A listed item's id changed, removed or given.
                CCoreItemInfo* target = expected[next(uint32_t(expected.size()))];
                const size_t which = next(ids.size());
                if (ids[which].empty()) target->RemoveAttribute(kAttrId);
                else target->SetAttribute(nullptr, kAttrId, ids[which].c_str());
            } else if (op == 1) {
                LONG probe = LONG(next(8));
                (void)fn.FindItem(probe);
            } else {
                CCoreItemInfo* item = make(next(ids.size()));
                const LONG before = LONG(next(4)) + 1;
                LONG value = 0, other = 0;
                auto same = expected.end();
                if (idOf(item, true, &value))
                    same = std::find_if(expected.begin(), expected.end(),
                                        [&](CCoreItemInfo* i) { return idOf(i, true, &other) && other == value; });
                int want = 1;
                if (same != expected.end()) {
                    *same = item;
                } else {
                    auto at = std::find_if(expected.begin(), expected.end(),
                                           [&](CCoreItemInfo* i) { return idOf(i, false, &other) && other == before; });
                    if (at == expected.end()) want = 0;
                    else expected.insert(at, item);
                }
                ASSERT_EQ(fn.InsertItemAt(item, before, 0), want) << "round " << round << " step " << step;
                if (want == 0) delete item;
            }
            ASSERT_EQ(fn.ItemList(), expected) << "round " << round << " step " << step;
            if (next(2) == 0) continue;  // the indexes left as they are for the next step
            for (LONG probe = 0; probe < 8; ++probe) {
                LONG other = 0;
                auto first = std::find_if(expected.begin(), expected.end(),
                                          [&](CCoreItemInfo* i) { return idOf(i, false, &other) && other == probe; });
                EXPECT_EQ(fn.FindItem(probe), first == expected.end() ? nullptr : *first)
                    << "round " << round << " step " << step << " id " << probe;
            }
        }
    }
}

// Items inserted at once against the same items inserted one by one into a
// twin list: where InsertsNewItemsAt says yes, the lists, the items' user
// flags, the insert point and every lookup come out the same; it says no
// (and changes nothing) exactly where an insertion one by one would replace
// an item, go before an item just inserted, or be refused.
TEST(CoreFunction, ItemsInsertedAtOnceMatchOneByOne) {
    const std::vector<std::u16string> ids = {u"1", u"2", u"3", u"0x2", u"02", u"7", u"256", u"2001", u"9",
                                             u"11", u"12", u"13", std::u16string(300, u'0') + u"3", u""};
    Draws next{777};
    auto make = [&](size_t which) {
        CCoreItemInfo* i = ItemWithId(ids[which]);
        i->SetAttribute(nullptr, u"n", ids[which].c_str());
        return i;
    };
    auto describe = [](CCoreFunction& fn) {
        std::vector<std::u16string> out;
        for (const CCoreItemInfo* i : fn.ItemList()) {
            std::u16string text;
            for (int a = 0; a < i->AttributeCount(); ++a)
                text += i->AttributeAt(a)->first + u"=" + i->AttributeAt(a)->second + u" ";
            out.push_back(text);
        }
        const std::u16string* point = fn.FindAttribute(kAttrInsertPoint);
        out.push_back(u"insert point " + (point != nullptr ? *point : u"none"));
        for (LONG probe = 0; probe < 14; ++probe) {
            const CCoreItemInfo* found = fn.FindItem(probe);
            const auto at = std::find(fn.ItemList().begin(), fn.ItemList().end(), found);
            out.push_back(u"find " + zv::ToU16(std::to_string(probe) + " at " +
                                               std::to_string(at - fn.ItemList().begin())));
        }
        return out;
    };
    int atOnce = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<size_t> start;
        for (int k = 0; k < 5; ++k) start.push_back(next(ids.size()));
        std::vector<size_t> added;
        const uint32_t count = next(5);
        for (uint32_t k = 0; k < count; ++k) added.push_back(next(ids.size()));
        const LONG before = LONG(next(4)) + 1;
        CCoreFunction one, all;
        for (CCoreFunction* fn : {&one, &all}) {
            std::vector<CCoreItemInfo*> list;
            for (size_t w : start) list.push_back(make(w));
            fn->ReplaceItems(std::move(list), 0, 0);
        }
        std::vector<CCoreItemInfo*> forOne, forAll;
        for (size_t w : added) {
            forOne.push_back(make(w));
            forAll.push_back(make(w));
        }
        // One by one: whether each is a plain insertion before the listed item.
        bool plain = true;
        for (CCoreItemInfo* item : forOne) {
            const std::vector<CCoreItemInfo*> was = one.ItemList();
            CCoreItemInfo* target = one.FindItem(before);
            if (one.InsertItemAt(item, before, 0) == 0) {
                plain = false;
                delete item;
                continue;
            }
            auto at = std::find(was.begin(), was.end(), target);
            std::vector<CCoreItemInfo*> want = was;
            if (at != was.end()) want.insert(want.begin() + (at - was.begin()), item);
            if (one.ItemList() != want || target == nullptr) plain = false;
            LONG id = 0;
            if (item->GetId(&id) && id == before) plain = false;  // the next ones go before it
        }
        // Every other round with the lists' indexes built before (then an
        // insertion updates them), the others without.
        const std::vector<CCoreItemInfo*> listBefore = all.ItemList();
        const std::vector<std::u16string> before2 = round % 2 ? describe(all) : std::vector<std::u16string>();
        const int yes = all.InsertsNewItemsAt(forAll, before);
        ASSERT_EQ(yes, plain ? 1 : 0) << "round " << round;
        if (yes) {
            all.InsertNewItemsAt(forAll, before, 0);
            ++atOnce;
            EXPECT_EQ(describe(all), describe(one)) << "round " << round;
        } else {
            ++refused;
            EXPECT_EQ(all.ItemList(), listBefore) << "a refusal changed the list, round " << round;
            if (round % 2) {
                EXPECT_EQ(describe(all), before2) << "a refusal changed the list, round " << round;
            }
            for (CCoreItemInfo* item : forAll) delete item;
        }
    }
    EXPECT_GT(atOnce, 50);
    EXPECT_GT(refused, 50);
}

// Copies of an element share its attribute pairs until one of them writes:
// every kind of write into one copy (or into the source) reaches no other,
// whichever of them writes first, and a write of the value a pair holds
// changes nothing.
TEST(CoreElements, CopiesShareTheirPairsUntilOneWrites) {
    auto make = [](CCoreItemInfo& source) {
        source.SetTagName(u"E");
        for (int i = 0; i < 12; ++i) {
            const std::u16string name = u"n" + std::u16string(1, char16_t(u'a' + i));
            source.AddAttribute(name.c_str(), i == 0 ? u"7" : u"a value longer than a short string holds");
        }
        source.SetAttribute(nullptr, kAttrId, u"5");
    };
    auto pairs = [](const CCoreBaseInfo& e) {
        std::vector<CCoreBaseInfo::Attribute> out;
        for (int i = 0; i < e.AttributeCount(); ++i) out.push_back(*e.AttributeAt(i));
        return out;
    };
    const std::vector<std::pair<const char*, std::function<void(CCoreBaseInfo&)>>> writes = {
        {"set", [](CCoreBaseInfo& e) { e.SetAttribute(nullptr, u"nb", u"other"); }},
        {"set as a number", [](CCoreBaseInfo& e) { e.SetAttributeInt(nullptr, u"na", 9); }},
        {"add", [](CCoreBaseInfo& e) { e.AddAttribute(u"new", u"1"); }},
        {"set a new name", [](CCoreBaseInfo& e) { e.SetAttribute(nullptr, u"zz", u"1"); }},
        {"remove", [](CCoreBaseInfo& e) { e.RemoveAttribute(u"nc"); }},
        {"the id set", [](CCoreBaseInfo& e) { e.SetAttribute(nullptr, kAttrId, u"6"); }},
        {"copied over", [](CCoreBaseInfo& e) {
             CCoreBaseInfo other;
             other.AddAttribute(u"x", u"1");
             e.CopyFrom(&other);
         }},
        {"assigned from one of the same blocks", [](CCoreBaseInfo& e) {
             CCoreBaseInfo other;
             other.CopyFrom(&e);
             other.SetAttribute(nullptr, u"nd", u"changed");
             e.AssignFrom(&other);
         }},
    };
    for (const auto& [what, write] : writes) {
        for (int writer = 0; writer < 3; ++writer) {
            CCoreItemInfo source;
            make(source);
            const auto before = pairs(source);
            CCoreItemInfo first, second;
            ASSERT_TRUE(first.CopyFrom(&source));
            ASSERT_TRUE(second.AssignFrom(&first));
            CCoreBaseInfo* elements[] = {&source, &first, &second};
            write(*elements[writer]);
            LONG id = 0;
            for (int other = 0; other < 3; ++other) {
                if (other == writer) continue;
                EXPECT_EQ(pairs(*elements[other]), before) << what << ", written by " << writer << ", seen by " << other;
                EXPECT_TRUE(elements[other]->GetId(&id) && id == 5) << what << ", seen by " << other;
            }
            EXPECT_NE(pairs(*elements[writer]), before) << what << ", written by " << writer;
            // The written element's own later writes stay its own too.
            elements[writer]->SetAttribute(nullptr, u"na", u"later");
            for (int other = 0; other < 3; ++other) {
                if (other != writer) {
                    EXPECT_EQ(*elements[other]->FindAttribute(u"na"), u"7") << what;
                }
            }
        }
    }
    // A write of the value a pair holds leaves every copy alike.
    CCoreItemInfo source;
    make(source);
    CCoreItemInfo copy;
    ASSERT_TRUE(copy.CopyFrom(&source));
    copy.SetAttribute(nullptr, u"na", u"7");
    EXPECT_TRUE(copy.SameAs(&source));
    EXPECT_EQ(pairs(copy), pairs(source));
}
