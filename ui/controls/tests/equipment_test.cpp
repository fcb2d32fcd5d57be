// The options dialog (1204) of the sample model: the summary of the installed
// options (the paper sources second after the memory, 15408's entry left
// out, tray 2 only with its paper unit, "%s" texts with the caption), the
// memory sizes by their "af", the mode radios' permission, and the
// get-from-printer button on a port that cannot answer.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/controls/equipment.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace controls_test {
namespace {

using zv::InputStep;

class Equipment : public Controls {
public:
    Equipment() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        // The optional-source list 15408 in the dialog (its entry never
        // shows), and a "not installed" text that names the option.
        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        const std::string anchor = "    <E a=\"10417\" n=\"131\"";
        Replace(d, anchor,
                "    <E a=\"15408\" n=\"131\" O=\"0x50A10009\" b=\"595\" bk=\"l\">" + Placement(160, 40, 70, 30, "") +
                    "</E>\n" + anchor);
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);
        std::string s = settings_test::ReadText(DriverFile("ZVP4500S.XML"));
        Replace(s, "<E a=\"60071\" w=\"Not installed\"/>", "<E a=\"60071\" w=\"%s: not installed\"/>");
        settings_test::WriteText(DriverFile("ZVP4500S.XML"), s);
        MakeManager();
        if (HasFatalFailure()) return;
    }
    // The entries of a list box or combo of dialog 1204 after the steps.
    std::vector<std::u16string> Entries(int id, bool combo) {
        std::vector<std::u16string> out;
        zv::SetInputObserver([&](HWND dialog, const InputStep& step) {
            if (step.op != InputStep::Focus) return;
            HWND box = GetDlgItem(dialog, id);
            const LRESULT n = SendMessageW(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i) {
                WCHAR text[128] = {};
                SendMessageW(box, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
                out.push_back(text);
            }
        });
        InputStep focus;
        focus.op = InputStep::Focus;
        focus.control = id;
        ScriptModal(UIProc::kOptionsDialog, {focus});
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager_.get(), UIProc::kOptionsDialog, 1, 0));
        EXPECT_EQ(dialog->DoModal(nullptr), 5);
        zv::SetInputObserver(nullptr);
        return out;
    }
};

TEST_F(Equipment, TheSummaryListsTheOptionsDialogsFunctions) {
    const std::u16string notInstalled = u": not installed";
    std::vector<std::u16string> expected = {
        S(9670), u"   " + S(9670) + notInstalled,  // the mode radios' function, once
        S(1300), u"   " + S(1357), u"   " + S(1358), u"   " + S(1360),  // tray 2 needs its unit
        S(2210), u"   256 MB",
        S(5340), u"   Installed",
        S(5410), u"   " + S(5410) + notInstalled,
    };
    EXPECT_EQ(Entries(10417, false), expected);
    // With the paper unit installed, tray 2 is listed.
    Set(541, 1);
    expected = {S(9670), u"   " + S(9670) + notInstalled, S(1300), u"   " + S(1357), u"   " + S(1358),
                u"   " + S(1359), u"   " + S(1360), S(2210), u"   256 MB", S(5340), u"   Installed",
                S(5410), u"   Installed"};
    EXPECT_EQ(Entries(10417, false), expected);
}

TEST_F(Equipment, TheMemoryComboShowsTheSizes) {
    EXPECT_EQ(Entries(15402, true), (std::vector<std::u16string>{u"32", u"64", u"256", u"512", u"1024"}));
}

// The options allow an item by the first option their rule names.
TEST_F(Equipment, ItemsAreAllowedByTheFirstOptionTheirRuleNames) {
    Open();
    UIProc::CEquipInfoTextArea list(dialog_.get(), 10417);
    list.BindItem();
    UICore::CCoreItemInfo* tray2 = Xml()->FindItem(201, 259);
    UICore::CCoreItemInfo* tray1 = Xml()->FindItem(201, 258);
    ASSERT_TRUE(tray2 && tray1);
    Set(541, 2);
    EXPECT_EQ(UIProc::IsItemAllowedByOptions(&list, tray2), 0);
    EXPECT_EQ(UIProc::IsItemAllowedByOptions(&list, tray1), 1) << "no rule";
    Set(541, 1);
    EXPECT_EQ(UIProc::IsItemAllowedByOptions(&list, tray2), 1);
    // A rule whose first clause names no option leaves the decision to the
    // next "E" that does.
    UICore::CCoreBaseInfo* clause = tray2->FindChildH()->Children().front();
    UICore::CCoreBaseInfo* first = clause->Children().front();
    first->SetAttribute(nullptr, u"b", u"502");
    EXPECT_EQ(UIProc::IsItemAllowedByOptions(&list, tray2), 1) << "502 is no option";
}

TEST_F(Equipment, TheModeRadiosNeedThePermission) {
    Open();
    UIProc::CGetEquipInfoRadio get(dialog_.get(), 10401);
    UIProc::CSetEquipInfoRadio set(dialog_.get(), 10402);
    EXPECT_EQ(get.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
    EXPECT_EQ(set.MapState(UIProc::kStateHidden), UIProc::kStateDisabled);
    CUIProcMgr allowed(kPrinter, printer_, 1, 0);
    ASSERT_EQ(allowed.Initialize(nullptr, 1), 1);
    UIProc::CNormalDlg other(&allowed, 1204, -1);
    UIProc::CGetEquipInfoRadio permitted(&other, 10401);
    EXPECT_EQ(permitted.MapState(UIProc::kStateShown), UIProc::kStateShown);
    EXPECT_EQ(permitted.MapState(UIProc::kStateHidden), UIProc::kStateHidden);
}

// A port that cannot answer only shows 7006; otherwise the client is asked
// and a success refreshes the controls.
TEST_F(Equipment, GetFromPrinter) {
    Open();
    UIProc::CGetFromPrinterButton button(dialog_.get(), 10424);
    const DWORD before = manager_->Flags();
    for (DWORD flag : {UIProc::kMgrFilePort, UIProc::kMgrNulPort, UIProc::kMgrUsbMemoryPort}) {
        manager_->SetFlags(before | flag);
        bidi_test::Shared().calls.clear();
        zv::TakeWindowEvents();
        EXPECT_EQ(button.OnClicked(), 1);
        auto events = zv::TakeWindowEvents();
        ASSERT_EQ(events.size(), 1u) << flag;
        EXPECT_EQ(events[0].text, S(7006));
        EXPECT_EQ(events[0].caption, S(1240));
        EXPECT_TRUE(bidi_test::Shared().calls.empty());
    }
    manager_->SetFlags(before & ~(UIProc::kMgrFilePort | UIProc::kMgrNulPort | UIProc::kMgrUsbMemoryPort));
    for (int answer : {1, 0}) {
        bidi_test::Shared().calls.clear();
        bidi_test::Shared().answer = answer;
        const int shown = choice_->shown;
        EXPECT_EQ(button.OnClicked(), 1);
        EXPECT_EQ(bidi_test::Shared().calls, std::vector<std::string>{"GetFromPrinter"});
        EXPECT_EQ(choice_->shown > shown, answer == 1) << "refreshed only after a success";
    }
    bidi_test::Shared().answer = 1;
    manager_->SetFlags(before);
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

// The colour bits of an icon (empty for none).
std::vector<uint32_t> IconPixels(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return {};
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    std::vector<uint32_t> bits(size_t(bm.bmWidth) * size_t(std::abs(bm.bmHeight)));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -std::abs(bm.bmHeight);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, UINT(std::abs(bm.bmHeight)), bits.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bits;
}

// The output dialog 1246: each of the three icons beside the source-mode
// radios shows the icon its item of 834 names by "x" (the first three items,
// 1 to 3, in list order), from the UI bitmap module. An item without "x" and
// a list too short for the index leave their icons empty.
TEST_F(Equipment, TheOutputSettingsIconsShowTheIconsOfTheSourceModes) {
    struct Seen {
        std::vector<uint32_t> pixels[3];
        bool shown[3] = {};
    };
    auto open = [&] {
        Seen seen;
        zv::SetInputObserver([&](HWND dialog, const InputStep& step) {
            if (step.op != InputStep::Focus) return;
            for (int k = 0; k < 3; ++k) {
                HWND icon = GetDlgItem(dialog, 20191 + k);
                seen.pixels[k] = IconPixels(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)));
                seen.shown[k] = (GetWindowLongW(icon, GWL_STYLE) & WS_VISIBLE) != 0;
            }
        });
        InputStep focus;
        focus.op = InputStep::Focus;
        focus.control = 10235;
        ScriptModal(1246, {focus});
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager_.get(), 1246, 1, 0));
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            EXPECT_EQ(dialog->DoModal(nullptr), 5);
        }
        zv::SetInputObserver(nullptr);
        return seen;
    };
    HMODULE pictures = reinterpret_cast<HMODULE>(manager_->Resources().Module());
    ASSERT_NE(pictures, nullptr);
    std::vector<uint32_t> expected[3];
    for (int k = 0; k < 3; ++k) {
        HICON icon = LoadIconW(pictures, MAKEINTRESOURCEW(3320 + k));
        expected[k] = IconPixels(icon);
        ASSERT_EQ(expected[k].size(), 32u * 32u) << k;
        DestroyIcon(icon);
    }
    ASSERT_NE(expected[0], expected[1]);
    ASSERT_NE(expected[1], expected[2]);

    const std::string sample = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
    const struct {
        const char* what;
        std::string from, to;
        bool third;
    } cases[] = {
        {"the sample", "", "", true},
        {"the third item without an icon", "<E a=\"3\" x=\"3322\"/>", "<E a=\"3\"/>", false},
        {"two items", "<E a=\"3\" x=\"3322\"/><E a=\"4\"/><E a=\"5\"/><E a=\"6\"/><E a=\"7\"/><E a=\"8\"/>"
                      "<E a=\"9\"/><E a=\"10\"/><E a=\"11\"/><E a=\"12\"/>", "", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (!k.from.empty()) {
            std::string model = sample;
            Replace(model, k.from, k.to);
            settings_test::WriteText(DriverFile("ZVP4500C.XML"), model);
            install_test::StampKey(DriverFile("ZVP4500C.XML"));
            manager_.reset();
            manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
            bidi_test::Shared().manager = manager_.get();
            ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
        }
        Seen seen = open();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(seen.shown[i]) << i;
        EXPECT_EQ(seen.pixels[0], expected[0]);
        EXPECT_EQ(seen.pixels[1], expected[1]);
        EXPECT_EQ(seen.pixels[2], k.third ? expected[2] : std::vector<uint32_t>{});
    }
    settings_test::WriteText(DriverFile("ZVP4500C.XML"), sample);
}

// The output dialog 1246 sets the source mode: its radios 20183 to 20185
// stand for items 1 to 3 of function 834 (the icons 20191 to 20193 beside
// them show those items), and the DEVMODE carries 834's current item in
// word 2374, where the job arranger's print dialog reads it (2: only the
// first paper source). Each radio clicked and the dialog confirmed gives its
// item in the word.
TEST_F(Equipment, TheOutputDialogsRadiosSetTheSourceMode) {
    auto word = [&] {
        std::vector<BYTE> d(DriverDevmode::kSize);
        EXPECT_EQ(manager_->DevmodeConverter().GetDEVMODE(d.data(), manager_->Core(), 0), 1);
        return zv::le::get16(d.data(), DriverDevmode::kFn834);
    };
    EXPECT_EQ(word(), 1u);
    const struct {
        int radio;
        unsigned mode;
    } cases[] = {{20184, 2}, {20185, 3}, {20183, 1}, {20184, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        ScriptModal(1246, {ScriptStep(InputStep::Click, c.radio), ScriptStep(InputStep::Click, IDOK)});
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager_.get(), 1246, 1, 0));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->DoModal(nullptr), IDOK);
        EXPECT_EQ(word(), c.mode);
    }
}

}  // namespace
}  // namespace controls_test
