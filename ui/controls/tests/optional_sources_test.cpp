// The optional paper-source list on the status page of a test model: five
// units ("none" of level 0, two groups of level 1, one unit each of levels 2
// and 3), each entry an on/off function; clicks are made consistent with the
// stacking rules before the selection is stored.
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/optsource.h"
#include "ui/controls/tests/controls_fixture.h"

namespace controls_test {
namespace {

constexpr WORD kSourceList = 15410;

class OptionalSources : public Controls {
public:
    OptionalSources() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        std::string units = "    <F a=\"970\" n=\"1\">"
                            "<E a=\"1\" j=\"9601\" Z=\"0\" g=\"971\" A=\"l\"/>"
                            "<E a=\"2\" j=\"9631\" Z=\"1\" ae=\"1\" g=\"972\"/>"
                            "<E a=\"3\" j=\"9632\" Z=\"1\" ae=\"2\" g=\"973\"/>"
                            "<E a=\"4\" j=\"9611\" Z=\"2\" ae=\"1\" g=\"974\"/>"
                            "<E a=\"5\" j=\"9613\" Z=\"3\" g=\"975\"/></F>\n";
        for (int f = 971; f <= 975; ++f)
            units += "    <F a=\"" + std::to_string(f) + "\" n=\"0\" h=\"m\"><E a=\"1\" e=\"" + std::to_string(f - 970) +
                     "\"" + (f == 971 ? " A=\"l\"" : "") + "/><E a=\"2\"" + (f == 971 ? "" : " A=\"l\"") + "/></F>\n";
        Replace(c, "  </g>\n", units + "  </g>\n");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        const std::string anchor = "    <E a=\"10004\" n=\"128\"";
        Replace(d, anchor,
                "    <E a=\"15410\" n=\"131\" O=\"0x50A10009\" b=\"970\" bk=\"l\">" +
                    Placement(7, 200, 100, 50, "") + "</E>\n" + anchor);
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);
        MakeManager();
        if (HasFatalFailure()) return;
        Open();
        list_ = Find<UIProc::COptSourceTextArea>(kSourceList);
        ASSERT_NE(list_, nullptr);
    }
    // The selection of the list's entries, as "10010" (entry 0 first).
    std::string Shown() {
        std::string s;
        for (int i = 0; i < 5; ++i) s += SendMessageW(Item(kSourceList), LB_GETSEL, WPARAM(i), 0) > 0 ? '1' : '0';
        return s;
    }
    // The stored units, in the same form.
    std::string Stored() {
        std::string s;
        for (DWORD f = 971; f <= 975; ++f) s += Value(f) == 1 ? '1' : '0';
        return s;
    }
    // Clicks entry i (toggles it) and lets the list handle it.
    int Click(int i) {
        const bool on = SendMessageW(Item(kSourceList), LB_GETSEL, WPARAM(i), 0) > 0;
        SendMessageW(Item(kSourceList), LB_SETSEL, WPARAM(!on), LPARAM(i));
        return list_->OnSelChange();
    }
    UIProc::COptSourceTextArea* list_ = nullptr;
};

TEST_F(OptionalSources, TheRecordsFollowLevelsAndGroups) {
    const UIProc::OptSourceEntry* none = list_->Entry(0);
    const UIProc::OptSourceEntry* a = list_->Entry(1);
    const UIProc::OptSourceEntry* two = list_->Entry(3);
    ASSERT_TRUE(none && a && two);
    EXPECT_EQ(none->exclusive, 1u);
    EXPECT_TRUE(none->requirements.empty() && none->alternatives.empty() && none->dependants.empty());
    EXPECT_EQ(a->requirements, std::vector<int>{});
    EXPECT_EQ(a->alternatives, std::vector<int>{2});
    EXPECT_EQ(a->dependants, (std::vector<int>{3, 4}));
    EXPECT_EQ(two->requirements, (std::vector<int>{1, 2}));
    EXPECT_EQ(two->dependants, std::vector<int>{4});
    EXPECT_EQ(Shown(), "10000");
}

// A table of clicks from the state the model starts in: the selection shown
// and stored after each.
TEST_F(OptionalSources, ClicksFollowTheStackingRules) {
    struct Step {
        int entry;
        const char* shown;
        const char* stored;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"clicking the selected none keeps it and stores nothing", {{0, "10000", "10000"}}},
        {"a level-2 unit without a level-1 unit is undone", {{3, "10000", "10000"}}},
        {"a level-1 unit replaces none", {{1, "01000", "01000"}}},
        {"a unit of the other group replaces it, not the units above",
         {{1, "01000", "01000"}, {3, "01010", "01010"}, {2, "00110", "00110"}}},
        {"deselecting level 1 deselects the levels above and selects none",
         {{1, "01000", "01000"}, {3, "01010", "01010"}, {4, "01011", "01011"}, {1, "10000", "10000"}}},
        {"selecting none deselects every other entry", {{2, "00100", "00100"}, {3, "00110", "00110"}, {0, "10000", "10000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the model's start.
        for (DWORD f = 971; f <= 975; ++f) Set(f, f == 971 ? 1 : 2);
        list_->Refresh(1);
        ASSERT_EQ(Shown(), "10000");
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.entry);
            EXPECT_EQ(Click(s.entry), 1);
            EXPECT_EQ(Shown(), s.shown);
            EXPECT_EQ(Stored(), s.stored);
        }
    }
}

// Without an exclusive entry the list can end empty.
TEST_F(OptionalSources, AListWithoutNoneCanEndEmpty) {
    Xml()->FindItem(970, 1)->SetAttribute(nullptr, u"Z", u"4");
    Set(971, 2);
    Set(972, 1);
    list_->Refresh(1);
    ASSERT_EQ(Shown(), "01000");
    EXPECT_EQ(Click(1), 1);
    EXPECT_EQ(Shown(), "00000");
    EXPECT_EQ(Stored(), "00000");
}

}  // namespace
}  // namespace controls_test
