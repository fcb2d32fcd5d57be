// Page data (shown and enabled states in the model document, control
// bindings) and the dependency data (four maps from the dependency XML).
#include <gtest/gtest.h>

#include "platform/base/strings.h"
#include "ui/core/coreelements.h"
#include "ui/core/tests/testsupport.h"
#include "ui/ddi/dependdata.h"
#include "ui/ddi/pagedata.h"

using UICore::CCoreBaseInfo;

namespace {

// Checks the page states kept in a model's element tree, the control bindings, and the dependency
// maps read from an XML file. This helper gives the page data an empty root, under which SetState
// builds the path o/f/F and, for a control, an E below it; IsVisible and IsEnabled then read the
// same tree. Bindings need no root. The dependency data is separate: one load fills four maps,
// which the test compares with a small file written on the spot.
struct RootedPageData {
    RootedPageData() {
        root.SetTagName(u"i");
        data.FromElement(&root);
    }
    // Must stay ahead of data: the page data works on this very element, so the root has to be
    // built first and destroyed last.
    CCoreBaseInfo root;
    CUIPageData data;
};

}  // namespace

// Without a root, reads fall back to shown and enabled, while writes are refused with 0.
TEST(UIPageData, StatesInTheModelDocument) {
    CUIPageData bare;
    EXPECT_EQ(bare.IsVisible(1000, 0), 1) << "no root";
    EXPECT_EQ(bare.IsEnabled(1000, 5), 1);
    EXPECT_EQ(bare.SetState(1000, 0, kPageHidden), 0);
    EXPECT_EQ(bare.FindChild(nullptr, u"o", 0), nullptr);
    EXPECT_EQ(bare.FromRecord(nullptr), 0);

    RootedPageData p;
    EXPECT_EQ(p.data.IsVisible(1000, 0), 1) << "no F";
    // The root has no children yet, so this call also has to create the elements on the path.
    // Control 0 addresses the dialog itself.
    ASSERT_EQ(p.data.SetState(1000, 0, kPageHidden), 1);
    EXPECT_EQ(p.data.IsVisible(1000, 0), 0);
    CCoreBaseInfo* o = p.data.GetPageDataElement();
    ASSERT_NE(o, nullptr);
    CCoreBaseInfo* f = p.data.FindChild(o, u"f", 0);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(p.data.FindChild(f, u"F", 1000), nullptr) << "the path o/f/F exists";
    EXPECT_EQ(p.data.IsVisible(1001, 0), 1);

    struct Case {
        DWORD control;
        int state;
        int visible, enabled;
    };
    // Hidden implies disabled, but a disabled control stays visible. The last row takes control 10
    // from shown to disabled.
    const Case cases[] = {
        {10, kPageShown, 1, 1},
        {11, kPageDisabled, 1, 0},
        {12, kPageHidden, 0, 0},
        {10, kPageDisabled, 1, 0},  // a second state replaces the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(p.data.SetState(1001, c.control, c.state), 1);
        EXPECT_EQ(p.data.IsVisible(1001, c.control), c.visible);
        EXPECT_EQ(p.data.IsEnabled(1001, c.control), c.enabled);
    }
    EXPECT_EQ(p.data.IsVisible(1001, 0), 1) << "a control's state leaves its dialog shown";
    // A control that was never given a state counts as enabled.
    EXPECT_EQ(p.data.IsEnabled(1001, 99), 1);
    // One for 1000 and one for 1001, although 1001 was written four times.
    EXPECT_EQ(f->Children().size(), 2u) << "one F per dialog";

    // Only "m" hides or disables; "M" does not.
    CCoreBaseInfo* e = p.data.FindChild(p.data.FindChild(f, u"F", 1001), u"E", 12);
    ASSERT_NE(e, nullptr);
    // Control 12 was hidden above; overwriting both attributes with values other than "m" brings
    // it back to shown and enabled.
    e->SetAttribute(nullptr, u"h", u"M");
    e->SetAttribute(nullptr, u"i", u"x");
    EXPECT_EQ(p.data.IsVisible(1001, 12), 1);
    EXPECT_EQ(p.data.IsEnabled(1001, 12), 1);

    EXPECT_EQ(PageStateOf(0), kPageShown);
    EXPECT_EQ(PageStateOf(1), kPageHidden);
    EXPECT_EQ(PageStateOf(2), kPageDisabled);
}

// Replaces the whole page data by a tree built by hand, in which only dialog 2000 is hidden.
TEST(UIPageData, ReplacePageData) {
    RootedPageData p;
    ASSERT_EQ(p.data.SetState(1000, 0, kPageHidden), 1);
    CCoreBaseInfo other;
    other.SetTagName(u"o");
    CCoreBaseInfo* f = new CCoreBaseInfo();
    f->SetTagName(u"f");
    other.AppendChild(f);
    CCoreBaseInfo* dialog = new CCoreBaseInfo();
    dialog->SetTagName(u"F");
    dialog->SetAttributeInt(nullptr, u"a", 2000);
    dialog->SetAttribute(nullptr, u"h", u"m");
    f->AppendChild(dialog);
    ASSERT_EQ(p.data.ReplacePageData(&other), 1);
    // The old entry for 1000 is gone, so the dialog falls back to shown.
    EXPECT_EQ(p.data.IsVisible(1000, 0), 1);
    EXPECT_EQ(p.data.IsVisible(2000, 0), 0);
    // The source is a local destroyed before p, so the root must not hold on to it.
    EXPECT_NE(p.data.GetPageDataElement(), &other) << "a copy";
    // The old "o" is removed, not left beside the new one.
    EXPECT_EQ(p.root.Children().size(), 1u);
    EXPECT_EQ(p.data.ReplacePageData(nullptr), 0);
    CUIPageData bare;
    EXPECT_EQ(bare.ReplacePageData(&other), 0);
}

TEST(UIPageData, ControlBindings) {
    CUIPageData data;
    // An unbound control gives an all-zero binding, so controlId 0 tells the caller that nothing
    // was found.
    ControlBinding b = data.GetControlData(10015);
    EXPECT_EQ(b.reserved, 0u);
    EXPECT_EQ(b.controlId, 0u);
    EXPECT_EQ(b.functionId, 0u);
    EXPECT_EQ(b.itemValue, 0u);
    EXPECT_EQ(data.AddControlData(10015, 1000, 200, DWORD(-1)), 1);
    EXPECT_EQ(data.AddControlData(10015, 1001, 300, 4), 0) << "the first binding stays";
    b = data.GetControlData(10015);
    EXPECT_EQ(b.controlId, 10015u);
    EXPECT_EQ(b.functionId, 200u);
    EXPECT_EQ(b.itemValue, DWORD(-1));
    // The refused second binding leaves no trace here either: 200, not 300.
    EXPECT_EQ(data.LastControlData().functionId, 200u);
}

TEST(UIDependData, FourMaps) {
    auto dir = uicore_test::ScratchDir("dependdata");
    // In this file f is a dialog, F a follower in it and E a leader of that follower; "a" holds
    // the id and "n" the kind. Ids are repeated on purpose, to show which occurrence wins in each
    // map.
    uicore_test::WriteFile(dir / "dep.xml",
                           "<Z xmlns='urn:x'>"
                           "<f a='1000'>"
                           "<F a='10021' n='1'><E a='10020' n='2'/><E a='10022' n='3'/></F>"
                           "<F a='10030' n='4'><E a='10020' n='9'/></F>"
                           "</f>"
                           "<f a='0x10'><F a='50'><E a='51'/></F></f>"
                           "<f a='1000'><F a='77'><E a='78'/></F></f>"
                           "<f a='1001'><F a='10021' n='8'><E a='11000'/></F><X a='5'/></f>"
                           "</Z>");
    CUIDependData d;
    ASSERT_EQ(d.LoadFile(zv::ToU16((dir / "dep.xml").string()).c_str()), 1);
    using V = std::vector<DWORD>;
    // Follower 77 stands in the second f of 1000 and so is missing from this list.
    EXPECT_EQ(d.followersByDialog[1000], (V{10021, 10030})) << "the first f of an id stays";
    EXPECT_EQ(d.followersByDialog[16], (V{50})) << "0x10 is dialog 16";
    EXPECT_EQ(d.followersByDialog[1001], (V{10021}));
    // Leaders: found by the text of the dialog id, so dialog 16 (written 0x10)
    // has none; the second f of 1000 is queried along with the first.
    EXPECT_EQ(d.leadersOf.count(50), 0u);
    // Dialog 1001 names 11000 as a further leader of 10021, but the list made under dialog 1000
    // stands. The reverse map below still takes 11000.
    EXPECT_EQ(d.leadersOf[10021], (V{10020, 10022}));
    EXPECT_EQ(d.leadersOf[10030], (V{10020}));
    EXPECT_EQ(d.leadersOf[77], (V{78}));
    EXPECT_EQ(d.followersOf[10020], (V{10021, 10030}));
    EXPECT_EQ(d.followersOf[11000], (V{10021}));
    // 10021 appears with n 1 and later 8, and 10020 with 2 and later 9; the earlier value is kept.
    EXPECT_EQ(d.kinds[10021], 1u) << "the first element with an id";
    EXPECT_EQ(d.kinds[10020], 2u);
    EXPECT_EQ(d.kinds[10030], 4u);
    // An element without "n" has kind 0.
    EXPECT_EQ(d.kinds[78], 0u);

    CUIDependData missing;
    EXPECT_EQ(missing.LoadFile(u"C:\\nowhere\\DEP.XML"), 0);
    EXPECT_EQ(missing.Load(nullptr), 0);
    // The elements are never closed, so parsing fails and the load answers 0.
    uicore_test::WriteFile(dir / "bad.xml", "<Z><f a='1'>");
    EXPECT_EQ(missing.LoadFile(zv::ToU16((dir / "bad.xml").string()).c_str()), 0);
    uicore_test::WriteFile(dir / "other.xml", "<Q><f a='1'><F a='2'/></f></Q>");
    CUIDependData other;
    // A well-formed file with another root element still loads with 1, so that result doesn't
    // promise any entries.
    EXPECT_EQ(other.LoadFile(zv::ToU16((dir / "other.xml").string()).c_str()), 1);
    EXPECT_TRUE(other.followersByDialog.empty());
}
