// The printer's configuration applied to a UI core: a small core of the
// functions the application reads, and status blocks written by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ui/printer/printerconfig.h"
#include "ui/printer/statusreply.h"

namespace {

// Applies hand-written status blocks to an in-memory core and checks which items were selected and
// which attributes written. A test fills the core with Add and TwoState and builds a reply with
// Block; the paper source steps get a table made from that reply, the others the reply itself.
// What the applied functions do comes back through Select and SetAttribute, and the tests read it
// from the core's maps.
struct FakeCore : DDI::IConfigurationCore {
    struct Function {
        // 1 is multiple choice and 0 single choice, which changes how the units are reset.
        int kind = 0;
        // Kept in the order added; where two items carry the same code, the earlier one is
        // expected to win.
        std::vector<LONG> items;
        std::map<LONG, std::map<std::u16string, LONG>> attributes;
    };
    std::map<DWORD, Function> functions;
    // A function that was never selected has no entry. Tests ask with count first, because
    // operator[] would add one with 0.
    std::map<DWORD, LONG> selected;
    std::vector<std::pair<DWORD, LONG>> log;

    bool HasFunction(DWORD f) override { return functions.count(f) != 0; }
    // An unknown function gives 0, the same as single choice; HasFunction tells them apart. The
    // check also keeps operator[] from creating the function.
    int FunctionKind(DWORD f) override { return HasFunction(f) ? functions[f].kind : 0; }
    std::vector<LONG> Items(DWORD f) override { return HasFunction(f) ? functions[f].items : std::vector<LONG>{}; }
    bool HasItem(DWORD f, LONG i) override {
        if (!HasFunction(f)) return false;
        for (LONG x : functions[f].items)
            if (x == i) return true;
        return false;
    }
    // An absent function, item or attribute gives nullopt, so a stored 0 remains a value of its
    // own.
    std::optional<LONG> Attribute(DWORD f, LONG i, const char16_t* name) override {
        if (!HasItem(f, i)) return std::nullopt;
        auto& a = functions[f].attributes[i];
        auto it = a.find(name);
        if (it == a.end()) return std::nullopt;
        return it->second;
    }
    // Writes without checking, so a write to an item that does not exist would show up in the
    // maps.
    void SetAttribute(DWORD f, LONG i, const char16_t* name, LONG value) override {
        functions[f].attributes[i][name] = value;
    }
    void Select(DWORD f, LONG i) override {
        log.push_back({f, i});
        // Selecting an item the function does not have leaves the earlier selection in place.
        if (HasItem(f, i)) selected[f] = i;
    }
    // Adds to the items already there, while the kind is replaced.
    void Add(DWORD f, std::vector<std::pair<LONG, std::map<std::u16string, LONG>>> items, int kind = 0) {
        Function& fn = functions[f];
        fn.kind = kind;
        for (auto& [id, attrs] : items) {
            fn.items.push_back(id);
            fn.attributes[id] = attrs;
        }
    }
    // Item 1 is on and item 2 is off in the expectations below.
    void TwoState(std::initializer_list<DWORD> list) {
        for (DWORD f : list) Add(f, {{1, {}}, {2, {}}});
    }
};

// The pairs are (byte index, value) in the decoded block. Its 80 bytes become 160 hex digits
// behind a 17-byte header; an index of 80 or more throws from at().
std::unique_ptr<DDI::CRequestStatus_Ver177> Block(std::vector<std::pair<size_t, BYTE>> set) {
    std::vector<BYTE> data(80, 0);
    // 0xB1 is 177, the version this reply class is for.
    data[0] = 0xB1;
    for (auto [k, v] : set) data.at(k) = v;
    std::string raw(17, 'H');
    for (BYTE b : data) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        raw += two;
    }
    return DDI::CreateRequestStatus(reinterpret_cast<const BYTE*>(raw.data()), raw.size());
}

// Sources 1 (item 261) and 2 (item 258) installed, their units items 10 and
// 20 of a multiple-choice 900 in group 1 with ranks `r1` and `r2`.
void Units(FakeCore& core, LONG r1, LONG r2, LONG z2 = 1) {
    // The values 700, 710 and 720 are functions of their own, and the tests look for the on or off
    // of a unit there, not on 900.
    core.Add(900, {{399, {{u"g", 700}}}, {10, {{u"g", 710}, {u"Z", 1}, {u"ae", r1}}},
                   {20, {{u"g", 720}, {u"Z", z2}, {u"ae", r2}}}},
             1);
    // Source 259 names no unit, so it has none to switch on.
    core.Add(201, {{261, {{u"ay1", 10}}}, {258, {{u"ay1", 20}}}, {259, {}}});
    core.TwoState({700, 710, 720});
}

TEST(PrinterConfig, TheHigherRankOfAGroupWins) {
    const auto reply = Block({{28, 1}, {32, 1}});
    // Both orders of the ranks, so that neither the first nor the last unit can win by its place:
    // 2/5 gives 720, 5/2 gives 710.
    for (auto [r1, r2] : {std::pair<LONG, LONG>{2, 5}, {5, 2}}) {
        FakeCore core;
        Units(core, r1, r2);
        ASSERT_EQ(1, DDI::ApplyOptionUnits(core, DDI::BuildPaperSourceTable(*reply)));
        const DWORD winner = r1 > r2 ? 710 : 720, loser = r1 > r2 ? 720 : 710;
        EXPECT_EQ(1, core.selected[winner]) << r1 << "/" << r2;
        EXPECT_EQ(2, core.selected[loser]) << r1 << "/" << r2;
        EXPECT_EQ(2, core.selected[700]) << "the linked function of item 399 is switched off";
    }
    // A group outside 0-8 is ignored; the other unit is switched on.
    FakeCore core;
    // Group 9 takes the second unit out of the contest although its rank of 5 is the higher one.
    Units(core, 2, 5, 9);
    DDI::ApplyOptionUnits(core, DDI::BuildPaperSourceTable(*reply));
    EXPECT_EQ(1, core.selected[710]);
    EXPECT_EQ(2, core.selected[720]);  // from the reset only
    // A source not installed (state FF) is not looked at; a single-choice 900
    // is reset to item 399.
    FakeCore single;
    Units(single, 2, 5);
    single.functions[900].kind = 0;
    DDI::ApplyOptionUnits(single, DDI::BuildPaperSourceTable(*Block({{28, 0xFF}, {32, 0}})));
    // With a single choice the linked functions are not reset one by one, so 710 has no entry at
    // all, not even an off.
    EXPECT_EQ(399, single.selected[900]);
    EXPECT_EQ(0u, single.selected.count(710));
}

TEST(PrinterConfig, PaperSizeFeedAndMediaOfTheSources) {
    FakeCore core;
    // Items 5 and 6 share code 3 to test which is taken; 255 and 256 both hold -1, so the reported
    // size 255 cannot be found by its code.
    core.Add(200, {{5, {{u"M", 3}, {u"j", 1005}}}, {6, {{u"M", 3}, {u"j", 1006}}}, {255, {{u"M", -1}, {u"j", 1255}}},
                   {256, {{u"M", -1}, {u"j", 1256}}}});
    core.Add(202, {{1, {{u"M", 9}, {u"bf", 2009}}}});
    core.Add(201, {{261, {}}, {258, {}}, {259, {}}, {269, {}}});
    // Source 1: size 3, media 9, feed 1; source 2: size 255, media 9, feed
    // not reported; source 3: media 0 (nothing written); source 6: size 7 (no
    // such size).
    const auto reply = Block({{29, 3}, {30, 9}, {33, 0xFF}, {34, 9}, {37, 3}, {69, 7}, {70, 9}, {71, 0x01}, {72, 0x01}});
    ASSERT_EQ(1, DDI::ApplyTrayPaperInfo(core, DDI::BuildPaperSourceTable(*reply)));
    // A source left alone has an empty map here, also when this lookup is what creates it.
    auto& a = core.functions[201].attributes;
    EXPECT_EQ(1005, a[261][u"bl"]);  // the first item of a size code wins
    // Feed 1 is written as 60087; a feed that was not reported is written as 0, as source 2 shows.
    EXPECT_EQ(60087, a[261][u"bm"]);
    EXPECT_EQ(2009, a[261][u"bn"]);
    EXPECT_EQ(1256, a[258][u"bl"]);  // 255 from item 256 only
    EXPECT_EQ(0, a[258][u"bm"]);
    EXPECT_TRUE(a[259].empty());
    // An unknown size holds back the media too, though its code 9 is known: a source is written
    // whole or not at all.
    EXPECT_TRUE(a[269].empty());
    // A paper size without "M" ends the step before anything is written.
    FakeCore bad = core;
    // The copy still holds what the first run wrote; it has to go, or the check for an empty map
    // would say nothing.
    bad.functions[201].attributes.clear();
    // Item 6 would never be chosen, as item 5 has the same code, yet its lack of "M" ends the
    // step: the sizes are gone through before a source is written.
    bad.functions[200].attributes[6].erase(u"M");
    EXPECT_EQ(0, DDI::ApplyTrayPaperInfo(bad, DDI::BuildPaperSourceTable(*reply)));
    EXPECT_TRUE(bad.functions[201].attributes.empty());
}

TEST(PrinterConfig, OptionsAndConfiguration) {
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, BYTE>> bytes;
        std::map<DWORD, LONG> want;  // 0: not touched
        // Only the last case leaves function 221 out; the step still has to return 1.
        bool with221 = true;
    } cases[] = {
        {"byte 55 = 0x20", {{55, 0x20}}, {{541, 1}, {538, 1}, {534, 2}, {539, 2}, {514, 2}, {542, 0}, {595, 0}}},
        {"byte 55 = 0x10, 56 = 0xC2", {{55, 0x10}, {56, 0xC2}},
         {{541, 2}, {538, 2}, {534, 1}, {539, 1}, {514, 1}, {542, 1}, {595, 2}}},
        {"state 1", {{56, 0x01}}, {{542, 2}, {595, 2}}},
        {"state 3", {{56, 0x03}}, {{542, 1}, {595, 1}}},
        {"configuration 0x8001", {{4, 0x80}, {5, 0x01}}, {{221, 31}}},
        {"configuration 7", {{5, 7}}, {{221, 30}}},
        {"no function 221", {{5, 7}}, {{221, 0}}, false},
    };
    for (const auto& c : cases) {
        FakeCore core;
        core.TwoState({541, 538, 534, 539, 514, 542, 595});
        // Bytes 4 and 5 form a signed 16-bit number, high byte first: 0x8001 is 32769 - 65536 =
        // -32767, item 31. For 7 both items 30 and 32 match and the first is taken; item 29 has no
        // "af" and is passed over.
        if (c.with221) core.Add(221, {{29, {}}, {30, {{u"af", 7}}}, {31, {{u"af", -32767}}}, {32, {{u"af", 7}}}});
        ASSERT_EQ(1, DDI::ApplyPrinterConfiguration(core, *Block(c.bytes))) << c.name;
        for (auto [f, item] : c.want) {
            if (item == 0) {
                // count, not operator[], which would create the entry it asks about.
                EXPECT_EQ(0u, core.selected.count(f)) << c.name << ": " << f << " touched";
            } else {
                EXPECT_EQ(item, core.selected[f]) << c.name << ": function " << f;
            }
        }
    }
}

TEST(PrinterConfig, UnitOfItem377) {
    for (int kind : {0, 1}) {
        for (BYTE b55 : {BYTE(0x80), BYTE(0)}) {
            FakeCore core;
            // Items 399 and 377 each link to a function, 800 and 810, where the result is read.
            core.Add(906, {{399, {{u"g", 800}}}, {377, {{u"g", 810}}}}, kind);
            core.TwoState({800, 810});
            DDI::ApplyOption906(core, *Block({{55, b55}}));
            const bool on = b55 != 0;
            // With bit 0x80 function 810 goes on for either kind. Without it, multiple choice
            // switches it off (2) and single choice leaves it untouched (0).
            EXPECT_EQ(on ? 1 : (kind == 1 ? 2 : 0), core.selected.count(810) ? core.selected[810] : 0)
                << kind << "/" << int(b55);
            EXPECT_NE(377, core.selected.count(906) ? core.selected[906] : 0);  // never selected itself
            // In a multiple choice 800 is the reverse of 810; in a single choice 906 itself goes
            // to item 399, whatever the bit.
            if (kind == 1) EXPECT_EQ(on ? 2 : 1, core.selected[800]);
            else EXPECT_EQ(399, core.selected[906]);
        }
    }
}

}  // namespace
