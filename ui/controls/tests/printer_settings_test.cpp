// The printer-setting dialog (1210) of the sample model on a printer whose
// file port keeps what it was sent: the execute buttons' raw jobs compared
// byte for byte with commands written out by hand, the USB speed sent only
// once changed, a port that fails, pairs that would break their line, the
// offset labels, the standby list's choice 0, the panel values of the total
// status; and the trace buttons of the utility page.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/window/commdlg.h"
#include "ui/controls/prtset.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"
#include "ui/core/settingsvalues.h"

namespace controls_test {
namespace {

using zv::InputStep;

constexpr char16_t kPanelPrinter[] = u"ZV-P4500 Panel";
constexpr char16_t kPanelPort[] = u"C:\\Panel\\panel.prn";
const std::string kSettingsHead = "\x1b\x01@RKP \n@RKP SE LA=VKX/PAGE\n@RKP DE";
const std::string kControlHead = "\x1b\x01@RKP \n@RKP PC";

// A total status with the ten fields given.
class ScriptedStatus : public DDI::CTotalStatus {
public:
    explicit ScriptedStatus(const std::vector<LONGLONG>& v) : v_(v) {}
    LONGLONG TotalStatusField1() const override { return v_[0]; }
    LONGLONG TotalStatusField2() const override { return v_[1]; }
    LONGLONG TotalStatusField3() const override { return v_[2]; }
    LONGLONG TotalStatusField4() const override { return v_[3]; }
    LONGLONG TotalStatusField5() const override { return v_[4]; }
    LONGLONG TotalStatusField6() const override { return v_[5]; }
    LONGLONG TotalStatusField7() const override { return v_[6]; }
    LONGLONG TotalStatusField8() const override { return v_[7]; }
    LONGLONG TotalStatusField9() const override { return v_[8]; }
    LONGLONG TotalStatusField10() const override { return v_[9]; }

private:
    std::vector<LONGLONG> v_;
};

// The client of the panel printer: answers the total status it is given
// (none when empty) and counts the questions.
std::vector<LONGLONG> g_status;
int g_statusAsked = 0;
class StatusBidi : public bidi_test::RecordingBidi {
public:
    std::unique_ptr<DDI::CTotalStatus> GetTotalStatus(HWND, UIProc::CUIProcMgr*) override {
        ++g_statusAsked;
        if (g_status.empty()) return nullptr;
        return std::make_unique<ScriptedStatus>(g_status);
    }
};

class PrinterSettings : public Controls {
public:
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::u16string_view(u"C:\\Panel"))));
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPort({kPanelPort, zv::spool::PortKind::File, u"", 0}));
        zv::spool::PrinterSpec p;
        p.name = kPanelPrinter;
        p.driver = settings_test::kDriver;
        p.port = kPanelPort;
        p.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
        panelHandle_ = OpenPrinterHandle(kPanelPrinter);
        g_status.clear();
        g_statusAsked = 0;
        DDI::SetBidiClientFactory([]() -> std::unique_ptr<DDI::IBidiClient> { return std::make_unique<StatusBidi>(); });
        panel_ = std::make_unique<CUIProcMgr>(kPanelPrinter, panelHandle_, 1, 0);
        ASSERT_EQ(panel_->Initialize(nullptr, 1), 1);
        core_ = panel_->Manager().Creator().XmlCore();
        ASSERT_NE(core_, nullptr);
        UIProc::InstallPrinterSettingDialog();
        zv::TakeWindowEvents();
    }
    void TearDown() override {
        zv::SetWriteFaultHook(nullptr);
        UIProc::RegisterModalDialogClass(UIProc::CPrinterSettingDlg::kTemplate, nullptr);
        panel_.reset();
        DDI::SetBidiClientFactory(nullptr);
        if (panelHandle_ != nullptr) ClosePrinter(panelHandle_);
        Controls::TearDown();
    }

    // Runs the dialog with the steps; the dialog's result (5 while open).
    INT_PTR Run(std::vector<InputStep> steps) {
        ScriptModal(UIProc::CPrinterSettingDlg::kTemplate, std::move(steps));
        std::unique_ptr<UIProc::CPsDlgObj> dialog(
            UIProc::CreateModalDialog(panel_.get(), UIProc::CPrinterSettingDlg::kTemplate, 1, 0));
        EXPECT_NE(dynamic_cast<UIProc::CPrinterSettingDlg*>(dialog.get()), nullptr);
        return dialog != nullptr ? dialog->DoModal(nullptr) : -99;
    }
    static InputStep Click(int id, std::vector<int> held = {}) {
        InputStep s;
        s.op = InputStep::Click;
        s.control = id;
        s.held = std::move(held);
        return s;
    }
    static InputStep Choose(int id, const char16_t* text) {
        InputStep s;
        s.op = InputStep::Choose;
        s.control = id;
        s.text = text;
        s.value = -1;
        return s;
    }
    static InputStep Focus() {
        InputStep s;
        s.op = InputStep::Focus;
        s.control = 16001;
        return s;
    }
    // Ends the dialog with OK, so that what it changed stays (any other
    // end rolls its snapshot back).
    static InputStep EndOK() {
        InputStep s;
        s.op = InputStep::End;
        s.value = IDOK;
        return s;
    }
    static InputStep Track(int id, int position) {
        InputStep s;
        s.op = InputStep::Track;
        s.control = id;
        s.value = position;
        return s;
    }
    // What the port received since the last call (then cleared).
    std::string Sent() {
        const auto file = zv::spool::FilePortTarget(kPanelPort);
        std::string bytes = settings_test::ReadText(file);
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return bytes;
    }
    // The document names of the printer's jobs, in order.
    std::vector<std::u16string> JobNames() {
        DWORD need = 0, count = 0;
        EnumJobsW(panelHandle_, 0, 100, 1, nullptr, 0, &need, &count);
        std::vector<BYTE> buffer(need + 1);
        std::vector<std::u16string> names;
        if (!EnumJobsW(panelHandle_, 0, 100, 1, buffer.data(), need, &need, &count)) return names;
        auto* jobs = reinterpret_cast<JOB_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) names.push_back(jobs[i].pDocument != nullptr ? jobs[i].pDocument : u"");
        return names;
    }
    void SetFunctionAttr(DWORD f, const char16_t* name, const char16_t* value) {
        UICore::CCoreFunction* function = core_->FindFunction(f);
        ASSERT_NE(function, nullptr) << f;
        function->SetAttribute(nullptr, name, value);
    }
    void SetItemAttr(DWORD f, DWORD item, const char16_t* name, const char16_t* value) {
        UICore::CCoreItemInfo* i = core_->FindItem(f, item);
        ASSERT_NE(i, nullptr) << f << " " << item;
        i->SetAttribute(nullptr, name, value);
    }
    void Select(DWORD f, DWORD item) { ASSERT_EQ(core_->SelectItemById(f, item, 0, 0), 1) << f << " " << item; }
    DWORD Current(DWORD f) { return UIProc::GetFunctionValue(panel_->Core(), f); }

    HANDLE panelHandle_ = nullptr;
    std::unique_ptr<CUIProcMgr> panel_;
    UICore::CUICore* core_ = nullptr;
};

// The command of one button: its head, the pairs of its group in the
// dialog's order (check boxes before combos), LF; the job is "ZAVRO Panel".
TEST_F(PrinterSettings, TheExecuteButtonsSendTheirGroupsPairs) {
    // Two visible controls of group 3 with the keywords A and B and the
    // values 1 and 2 (the offsets leave the group).
    SetFunctionAttr(960, u"L", u"A");
    SetFunctionAttr(960, u"dj", u"3");
    SetItemAttr(960, 5, u"L", u"1");
    SetFunctionAttr(961, u"L", u"B");
    SetFunctionAttr(961, u"dj", u"3");
    SetItemAttr(961, 2, u"L", u"2");
    SetFunctionAttr(964, u"dj", u"9");
    SetFunctionAttr(965, u"dj", u"9");
    EXPECT_EQ(Run({Click(17617)}), 5);
    const std::string expected = kControlHead + " A=1 B=2\n";
    const auto sent = zv::spool::FilePortTarget(kPanelPort);
    const auto hand = std::filesystem::path(sent).replace_filename("expected.prn");
    settings_test::WriteText(hand, expected);
    EXPECT_EQ(install_test::RunShell("cmp " + install_test::Quote(sent) + " " + install_test::Quote(hand) +
                                     " && echo same"),
              "same\n");
    EXPECT_EQ(JobNames(), std::vector<std::u16string>{u"ZAVRO Panel"});
    Sent();

    struct Case {
        const char* what;
        std::vector<InputStep> steps;
        std::string bytes;
    } cases[] = {
        // Group 1 of the sample as it stands: the check box, then the combos.
        {"sample group 1", {Click(16047)}, kSettingsHead + " AC=OFF A=1 B=2\n"},
        // "L" and "LL" of one item give two pairs with one keyword.
        {"two values", {Choose(16032, u"Dark (saving)"), Click(16047)}, kSettingsHead + " AC=OFF A=1 B=DARK B=SAVE\n"},
        // Button 2 carries the USB speed and the execute line after it.
        {"usb speed", {Click(16048)}, kSettingsHead + " US=HIGH\n@RKP PR EXEC\n"},
    };
    SetFunctionAttr(960, u"dj", u"1");
    SetFunctionAttr(961, u"dj", u"1");
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c.steps);
        EXPECT_EQ(Sent(), c.bytes);
    }
}

// Controls that take no part: a hidden function, a function without "L",
// an item without a value, another "dj"; and pairs that would add commands
// of their own (a control character anywhere, a blank or "=" in the
// keyword).
TEST_F(PrinterSettings, PairsThatTakeNoPart) {
    SetFunctionAttr(964, u"dj", u"9");
    SetFunctionAttr(965, u"dj", u"9");
    // 960 (ST=5), 961 (TD=NORMAL) and 962 (AC=OFF) are group 1.
    struct Case {
        const char* what;
        DWORD function;
        DWORD item;       // 0: the function's "L", else the item's "L"
        const char16_t* name;
        const char16_t* value;
        std::string bytes;
    } cases[] = {
        {"no keyword", 960, 0, u"L", u"", " AC=OFF TD=NORMAL"},
        {"no value", 961, 2, u"L", u"", " AC=OFF ST=5"},
        {"another group", 962, 0, u"dj", u"2", " ST=5 TD=NORMAL"},
        {"no group", 962, 0, u"dj", nullptr, " ST=5 TD=NORMAL"},
        {"LF in the keyword", 960, 0, u"L", u"S\nT", " AC=OFF TD=NORMAL"},
        {"ESC in the value", 961, 2, u"L", u"N\x1b" u"E", " AC=OFF ST=5"},
        {"CR in the second value", 961, 2, u"LL", u"X\r", " AC=OFF ST=5"},
        {"a blank in the keyword", 960, 0, u"L", u"S T", " AC=OFF TD=NORMAL"},
        {"= in the keyword", 960, 0, u"L", u"S=1 X", " AC=OFF TD=NORMAL"},
        {"a blank in the value stays one value", 961, 2, u"L", u"VERY DARK", " AC=OFF ST=5 TD=VERY DARK"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        UICore::CCoreBaseInfo* element = c.item == 0 ? static_cast<UICore::CCoreBaseInfo*>(core_->FindFunction(c.function))
                                                     : core_->FindItem(c.function, c.item);
        ASSERT_NE(element, nullptr);
        const std::u16string* before = element->FindAttribute(c.name);
        const std::u16string keep = before != nullptr ? *before : u"";
        const bool had = before != nullptr;
        if (c.value != nullptr)
            element->SetAttribute(nullptr, c.name, c.value);
        else
            element->RemoveAttribute(c.name);
        Run({Click(16047)});
        EXPECT_EQ(Sent(), kSettingsHead + c.bytes + "\n");
        if (had)
            element->SetAttribute(nullptr, c.name, keep.c_str());
        else
            element->RemoveAttribute(c.name);
    }
    // A hidden function takes no part.
    Select(960, 5);
    SetFunctionAttr(960, u"h", u"m");
    Run({Click(16047)});
    EXPECT_EQ(Sent(), kSettingsHead + " AC=OFF TD=NORMAL\n");
}

// With the printer's settings read (805 at 1), the USB speed goes out only
// once changed; a second press without a change leaves it out.  A port that
// fails answers 0 and marks nothing as sent, so the next press sends the
// USB speed again.
TEST_F(PrinterSettings, TheUsbSpeedIsSentOnlyOnceChanged) {
    Select(805, 1);
    EXPECT_EQ(Run({Click(16048), Choose(16045, u"Full Speed"), Click(16048), Click(16048), EndOK()}), IDOK);
    EXPECT_EQ(Sent(), kSettingsHead + "\n" + kSettingsHead + " US=FULL\n@RKP PR EXEC\n" + kSettingsHead + "\n");
    // Without 805 the first press of a dialog sends the speed, the second
    // without a change does not.
    Select(805, 2);
    Run({Click(16048), Click(16048)});
    EXPECT_EQ(Sent(), kSettingsHead + " US=FULL\n@RKP PR EXEC\n" + kSettingsHead + "\n");

    // The port's disk is full, then the spooled data cannot be written.
    Select(805, 1);
    const auto target = zv::spool::FilePortTarget(kPanelPort);
    for (const char* fault : {"port", "spool"}) {
        SCOPED_TRACE(fault);
        ScriptModal(UIProc::CPrinterSettingDlg::kTemplate, {Choose(16045, u"High Speed"), EndOK()});
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(panel_.get(), 1210, 1, 0));
        ASSERT_EQ(dialog->DoModal(nullptr), IDOK);
        // The dialog's controls outlive the run until the object goes.
        ASSERT_NE(dialog->FindControl(16045), nullptr);
        const std::string port = fault;
        zv::SetWriteFaultHook([target, port](const std::filesystem::path& p, size_t) {
            const bool toPort = p == target;
            return (port == "port") == toPort ? ENOSPC : 0;
        });
        EXPECT_FALSE(UIProc::SendPanelCommand(dialog.get(), 2, UIProc::PanelHeadSettings()));
        zv::SetWriteFaultHook(nullptr);
        EXPECT_EQ(Sent(), "");
        EXPECT_TRUE(UIProc::SendPanelCommand(dialog.get(), 2, UIProc::PanelHeadSettings()));
        EXPECT_EQ(Sent(), kSettingsHead + " US=HIGH\n@RKP PR EXEC\n") << "sent again after the failure";
        EXPECT_TRUE(UIProc::SendPanelCommand(dialog.get(), 2, UIProc::PanelHeadSettings()));
        EXPECT_EQ(Sent(), kSettingsHead + "\n");
        Select(963, 1);
    }
}

// The offsets: "x" in tenths, sent and labelled with one decimal.
TEST_F(PrinterSettings, OffsetsAreSentAndLabelledInTenths) {
    std::u16string label;
    zv::SetInputObserver([&](HWND dialog, const InputStep& step) {
        if (step.op == InputStep::Track && step.control == 17604) {
            WCHAR text[32] = {};
            GetDlgItemTextW(dialog, 17602, text, 32);
            label = text;
        }
    });
    Run({Track(17604, 25), Track(17608, -7), Click(17617)});
    zv::SetInputObserver(nullptr);
    EXPECT_EQ(label, u"2.5");
    EXPECT_EQ(Sent(), kControlHead + " OX=2.5 OY=-0.7\n");
}

// The standby list offers 0 only while it is current; Ctrl+Shift+OK keeps
// the dialog open and offers it.
TEST_F(PrinterSettings, TheStandbyListOffersZeroOnlyWhenCurrent) {
    auto entries = [&](std::vector<InputStep> steps, INT_PTR* result) {
        std::vector<std::u16string> out;
        zv::SetInputObserver([&](HWND dialog, const InputStep& step) {
            if (step.op != InputStep::Focus) return;
            out.clear();
            HWND combo = GetDlgItem(dialog, 16001);
            const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i) {
                WCHAR text[64] = {};
                SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
                out.push_back(text);
            }
        });
        *result = Run(std::move(steps));
        zv::SetInputObserver(nullptr);
        return out;
    };
    INT_PTR result = 0;
    const std::vector<std::u16string> without = {u"5 minutes", u"15 minutes", u"30 minutes"};
    const std::vector<std::u16string> with = {u"Off", u"5 minutes", u"15 minutes", u"30 minutes"};
    EXPECT_EQ(entries({Focus()}, &result), without);
    Select(960, 0);
    EXPECT_EQ(entries({Focus()}, &result), with);
    Select(960, 15);
    EXPECT_EQ(entries({Click(1, {VK_CONTROL, VK_SHIFT}), Focus()}, &result), with);
    EXPECT_EQ(result, 5) << "the dialog stays open";
    EXPECT_EQ(entries({Focus(), Click(1, {VK_CONTROL})}, &result), without);
    EXPECT_EQ(result, IDOK);
}

// With 805 at 1 the total status selects the panel values before the
// controls are made; without an answer they stay.
TEST_F(PrinterSettings, TheTotalStatusSelectsThePanelValues) {
    Run({});
    EXPECT_EQ(g_statusAsked, 0) << "805 is not 1";
    Select(805, 1);
    Run({EndOK()});
    EXPECT_EQ(g_statusAsked, 1);
    for (DWORD f = 252; f <= 258; ++f) EXPECT_EQ(Current(f), 0u) << f;
    EXPECT_EQ(Current(567), 1u);
    struct Case {
        std::vector<LONGLONG> status;
        DWORD panel[7];
        DWORD f567, f568, f569;
    } cases[] = {
        {{1, 2, 0, 1, 2, 1, 2, 1, 1, 1}, {1, 2, 0, 1, 2, 1, 2}, 2, 1, 1},
        {{2, 2, 2, 2, 2, 2, 2, 0, 2, 0}, {2, 2, 2, 2, 2, 2, 2}, 1, 2, 2},
        // A value with no item of its own leaves that function as it was.
        {{7, 1, 1, 1, 1, 1, 1, 0, 1, 2}, {2, 1, 1, 1, 1, 1, 1}, 1, 1, 2},
    };
    for (auto& c : cases) {
        g_status = c.status;
        Run({EndOK()});
        for (DWORD i = 0; i < 7; ++i) EXPECT_EQ(Current(252 + i), c.panel[i]) << 252 + i;
        EXPECT_EQ(Current(567), c.f567);
        EXPECT_EQ(Current(568), c.f568);
        EXPECT_EQ(Current(569), c.f569);
    }
}

// The trace buttons: the switch from 555 and 838, the delete question and
// its failure, the copy of the log.
TEST_F(PrinterSettings, TheTraceButtons) {
    Open();
    UIProc::CTraceUpdateButton update(dialog_.get(), 10906);
    auto boxes = [&]() {
        std::vector<std::u16string> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) out.push_back(e.text);
        return out;
    };
    // Without the base key nothing can be written.
    Set(555, 1);
    Set(838, 2);
    EXPECT_EQ(update.OnClicked(), 0);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{S(7027)});
    HKEY base = nullptr;
    ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, DDI::kSettingsBase, KEY_ALL_ACCESS, &base, nullptr), 0u);
    ZVAUDFCloseKey(base);
    struct Case {
        DWORD on, level;
        int result;
        const char16_t* stored;
    } cases[] = {{2, 1, 1, u"0"}, {1, 1, 1, u"19"}, {1, 2, 1, u"1"}, {1, 3, 1, u"3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on * 10 + c.level);
        Set(555, c.on);
        Set(838, c.level);
        EXPECT_EQ(update.OnClicked(), c.result);
        EXPECT_EQ(settings_test::SettingsTest::StoreText(DDI::kSettingsBase, u"TraceMode"), c.stored);
        EXPECT_TRUE(boxes().empty());
    }
    // A level the table does not know writes nothing.
    UICore::CCoreItemInfo* level = Xml()->FindItem(838, 3);
    ASSERT_NE(level, nullptr);
    level->SetAttribute(nullptr, u"a", u"4");
    Set(838, 4);
    EXPECT_EQ(update.OnClicked(), 0);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{S(7027)});
    EXPECT_EQ(settings_test::SettingsTest::StoreText(DDI::kSettingsBase, u"TraceMode"), u"3");

    // Delete: No changes nothing; a missing log shows 7028.
    const std::u16string log = UIProc::TraceLogPath();
    const auto host = zv::MapPath(log);
    settings_test::WriteText(host, "trace line 1\ntrace line 2\n");
    UIProc::CTraceDeleteButton erase(dialog_.get(), 10905);
    zv::QueueBoxAnswer(IDNO);
    EXPECT_EQ(erase.OnClicked(), 1);
    EXPECT_TRUE(std::filesystem::exists(host));
    EXPECT_EQ(boxes(), std::vector<std::u16string>{S(5027)});

    // Save: a copy equal to the log; cancel copies nothing.
    UIProc::CTraceSaveButton save(dialog_.get(), 10904);
    const std::u16string copy = u"C:\\Users\\Public\\trace-copy.txt";
    zv::CreateDirectories(zv::MapPath(std::u16string_view(u"C:\\Users\\Public")));
    zv::QueueFileAnswer(u"", true);
    EXPECT_EQ(save.OnClicked(), 0);
    EXPECT_FALSE(std::filesystem::exists(zv::MapPath(copy)));
    zv::QueueFileAnswer(copy, false);
    EXPECT_EQ(save.OnClicked(), 1);
    EXPECT_EQ(install_test::RunShell("cmp " + install_test::Quote(host) + " " +
                                     install_test::Quote(zv::MapPath(copy)) + " && echo same"),
              "same\n");
    zv::ClearFileAnswers();

    zv::QueueBoxAnswer(IDYES);
    EXPECT_EQ(erase.OnClicked(), 1);
    EXPECT_FALSE(std::filesystem::exists(host));
    boxes();
    zv::QueueBoxAnswer(IDYES);
    EXPECT_EQ(erase.OnClicked(), 0);
    EXPECT_EQ(boxes(), (std::vector<std::u16string>{S(5027), S(7028)}));
    zv::ClearAnswers();
}

}  // namespace
}  // namespace controls_test
