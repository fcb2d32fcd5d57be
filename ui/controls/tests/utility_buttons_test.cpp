// The utility page's program buttons and sub-dialog buttons on the sample
// printer: the driver-update program started from the driver's folder with
// each value one argument (the stand-in's log read back), the job arranger's
// command line with every quote of the names turned into "!", and the
// display rules of the buttons.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/sync/process.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/utilbuttons.h"
#include "ui/core/coreelements.h"
#include "ui/core/traceservices.h"

namespace controls_test {
namespace {

class UtilityButtons : public Controls {
public:
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        Open();
    }
    std::filesystem::path UpdateLog() {
        WCHAR temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        return zv::MapPath(std::u16string(temp) + u"zvupdate.log");
    }
    // The INI with a key set to a value.
    void SetIni(const char* key, const std::string& value) {
        std::string ini = settings_test::ReadText(IniHostPath());
        const std::string from = std::string("\n") + key + "=";
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << key;
        const size_t end = ini.find('\n', at + 1);
        ini.replace(at + 1, end - at - 1, std::string(key) + "=" + value);
        settings_test::WriteText(IniHostPath(), ini);
    }
};

// The driver-update program: the five switches and their values, each one
// argument; the program only from the driver's folder.
TEST_F(UtilityButtons, TheDriverUpdateProgramGetsOneArgumentPerValue) {
    UIProc::CDriverUpdateButton button(dialog_.get(), 11114);
    button.BindItem();
    std::u16string program;
    std::vector<std::u16string> args;
    ASSERT_TRUE(UIProc::DriverUpdateCommand(&button, printer_, window_, &program, &args));
    EXPECT_EQ(program, DriverFolderW() + u"zvupdate.exe");
    ASSERT_EQ(args.size(), 10u);
    const std::vector<std::u16string> fixed = {u"/P", settings_test::kDriver, u"/D", IniPath(), u"/W"};
    EXPECT_EQ(std::vector<std::u16string>(args.begin(), args.begin() + 5), fixed);
    EXPECT_EQ(args[5].size(), 8u);
    EXPECT_EQ(args[5].find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
    EXPECT_EQ(args[6], u"/U");
    EXPECT_EQ(args[7], u"0");
    EXPECT_EQ(args[8], u"/L");
    EXPECT_EQ(args[9], u"0409");

    // Started for real: the stand-in from the build logs what it got.
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(std::getenv("ZV_BINARY_DIR")) / "modules" / "zvupdate",
                               zv::spool::DriverFolder(settings_test::kDriver) / "zvupdate",
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::remove(UpdateLog(), ec);
    auto waitLog = [&]() {
        // The stand-in writes its entry in one write; a started program can
        // take seconds on a loaded machine (above all under the sanitizers).
        for (int i = 0; i < 3000 && settings_test::ReadText(UpdateLog()).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string log = settings_test::ReadText(UpdateLog());
        std::filesystem::remove(UpdateLog(), ec);
        return log;
    };
    EXPECT_EQ(button.OnClicked(), 1);
    // The click names the button's own window (none here).
    ASSERT_TRUE(UIProc::DriverUpdateCommand(&button, printer_, button.GetCtrlHwnd(), &program, &args));
    std::string expected;
    for (const auto& a : args) expected += zv::ToUtf8(a) + "\n";
    EXPECT_EQ(waitLog(), expected + "\n");

    // An install name with quotes and blanks stays one argument.
    SetIni("DriverNameForInstall", "ZAVRO \"ZV\" /X 4500");
    UIProc::StartDriverUpdate(&button, printer_, window_);
    const std::string log = waitLog();
    EXPECT_EQ(log.substr(0, log.find("/D")), "/P\nZAVRO \"ZV\" /X 4500\n");

    // A program outside the driver's folder starts nothing.
    for (const char* exe : {"..\\zvupdate.exe", "sub\\zvupdate.exe", "C:\\zvupdate.exe", "/zvupdate", ".."}) {
        SCOPED_TRACE(exe);
        SetIni("UpdateEXE", exe);
        EXPECT_FALSE(UIProc::DriverUpdateCommand(&button, printer_, window_, &program, &args));
    }
}

// The display rule of the driver-update button: disabled on a network
// printer.
TEST_F(UtilityButtons, TheDriverUpdateButtonIsDisabledOnANetworkPrinter) {
    UIProc::CDriverUpdateButton button(dialog_.get(), 11114);
    EXPECT_EQ(button.MapState(UIProc::kStateShown), UIProc::kStateShown);
    EXPECT_EQ(button.MapState(UIProc::kStateHidden), UIProc::kStateHidden);
    auto* info = const_cast<PRINTER_INFO_2W*>(manager_->PrinterInfo());
    ASSERT_NE(info, nullptr);
    info->Attributes |= PRINTER_ATTRIBUTE_NETWORK;
    EXPECT_EQ(button.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
}

// The job arranger: the program of the driver's folder and one argument
// "driver,printer,user" (with ",Eazfnfdfi", the arranger's id display
// keyword, in the external mode), every quote of the three names turned
// into "!".
TEST_F(UtilityButtons, TheJobArrangerCommandLine) {
    UIProc::CExecuteJobConPrvButton button(dialog_.get(), 11311);
    std::u16string user;
    ASSERT_TRUE(GetCurrentUserName(&user));
    std::u16string line;
    ASSERT_TRUE(UIProc::JobArrangerCommandLine(&button, &line));
    auto args = zv::SplitCommandLine(line);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], DriverFolderW() + u"zvarrange.exe");
    EXPECT_EQ(args[1], std::u16string(settings_test::kDriver) + u"," + settings_test::kPrinter + u"," + user);

    manager_->SetUIMode(2);
    auto* info = const_cast<PRINTER_INFO_2W*>(manager_->PrinterInfo());
    std::u16string printer = u"my \"fast\" printer";
    info->pPrinterName = printer.data();
    ASSERT_TRUE(UIProc::JobArrangerCommandLine(&button, &line));
    args = zv::SplitCommandLine(line);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], std::u16string(settings_test::kDriver) + u",my !fast! printer," + user + u",Eazfnfdfi");
    manager_->SetUIMode(0);

    // A program named outside the driver's folder is not started.
    std::string ini = settings_test::ReadText(IniHostPath());
    Replace(ini, "PreviewJobEditExe=zvarrange.exe", "PreviewJobEditExe=..\\zvarrange.exe");
    settings_test::WriteText(IniHostPath(), ini);
    EXPECT_FALSE(UIProc::JobArrangerCommandLine(&button, &line));
    EXPECT_EQ(button.OnClicked(), 0);
}

// The job arranger's display rule: a long printer name, 515-517 at 1, or
// 518 enabled and at 1 disable it, whatever the incoming state.
TEST_F(UtilityButtons, TheJobArrangerButtonsDisplayRule) {
    UIProc::CExecuteJobConPrvButton button(dialog_.get(), 11311);
    EXPECT_EQ(button.MapState(UIProc::kStateHidden), UIProc::kStateShown) << "the incoming state is not used";
    for (DWORD f : {515u, 517u}) {
        bool present = false;
        UIProc::CurrentItemOf(dialog_.get(), f, &present);
        if (!present) continue;
        SCOPED_TRACE(f);
        Set(f, 1);
        EXPECT_EQ(button.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
        Set(f, 2);
        EXPECT_EQ(button.MapState(UIProc::kStateShown), UIProc::kStateShown);
    }
    auto* info = const_cast<PRINTER_INFO_2W*>(manager_->PrinterInfo());
    std::u16string longName(101, u'p');
    info->pPrinterName = longName.data();
    EXPECT_EQ(button.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
}

// The consumables button by the manager's flags; the reserved-jobs button
// by 514, 518, 541 and 834.
TEST_F(UtilityButtons, TheSubDialogButtonsDisplayRules) {
    UIProc::CConsumablesInfoButton consumables(dialog_.get(), 10415, 1);
    struct Flags {
        DWORD flags;
        int state;
    } flags[] = {{0x02, UIProc::kStateShown},          {0x02 | 0x08, UIProc::kStateDisabled},
                 {0x02 | 0x10, UIProc::kStateDisabled}, {0x02 | 0x80, UIProc::kStateDisabled},
                 {0x08, UIProc::kStateHidden},          {0x10, UIProc::kStateDisabled},
                 {0x80, UIProc::kStateDisabled},        {0, UIProc::kStateDisabled}};
    const DWORD before = manager_->Flags();
    for (const Flags& f : flags) {
        manager_->SetFlags(f.flags);
        EXPECT_EQ(consumables.MapState(UIProc::kStateShown), f.state) << f.flags;
    }
    manager_->SetFlags(before);

    UIProc::CReserveJobsButton reserve(dialog_.get(), 10411, 1);
    EXPECT_EQ(reserve.MapState(UIProc::kStateHidden), UIProc::kStateHidden);
    bool has514 = false, has541 = false;
    UIProc::CurrentItemOf(dialog_.get(), 514, &has514);
    UIProc::CurrentItemOf(dialog_.get(), 541, &has541);
    ASSERT_TRUE(has514 && has541);
    Set(514, 2);
    Set(541, 2);
    EXPECT_EQ(reserve.MapState(UIProc::kStateShown), UIProc::kStateDisabled) << "neither 514 nor 541";
    Set(541, 1);
    EXPECT_EQ(reserve.MapState(UIProc::kStateShown), UIProc::kStateShown);
    Set(834, 2);
    EXPECT_EQ(reserve.MapState(UIProc::kStateShown), UIProc::kStateDisabled) << "834 at 2";
}

// Ctrl+Alt+Z opens the printer-command dialog when the resources define it,
// else the optional settings.
TEST_F(UtilityButtons, CtrlAltZOpensTheCommandDialog) {
    std::vector<WORD> opened;
    auto record = [&opened]() {
        for (WORD t : {WORD(1205), WORD(1226)})
            UIProc::RegisterModalDialogClass(t, [&opened](UIProc::CUIProcMgr*, WORD id, LONG, LPARAM) -> UIProc::CPsDlgObj* {
                opened.push_back(id);
                return nullptr;
            });
    };
    auto press = [&](bool keys) {
        UIProc::CExOptionSetButton button(dialog_.get(), 10408, 1);
        zv::SetKeyDown(VK_CONTROL, keys);
        zv::SetKeyDown(VK_MENU, keys);
        zv::SetKeyDown('Z', keys);
        button.OnClicked();
        zv::SetKeyDown('Z', false);
        zv::SetKeyDown(VK_MENU, false);
        zv::SetKeyDown(VK_CONTROL, false);
    };
    record();
    ASSERT_EQ(UIProc::FindDialogResource(1226, manager_.get()), nullptr) << "the sample has no command dialog";
    press(false);
    press(true);
    EXPECT_EQ(opened, (std::vector<WORD>{1205, 1205}));

    // With a command dialog in the resources.
    std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
    Replace(d, "  <F a=\"1210\"",
            "  <F a=\"1226\" O=\"0x80C800C4\" ad=\"Sans Serif\">\n    " + Placement(0, 0, 100, 40, " B=\"8\" T=\"#21210\"") +
                "\n    <E a=\"2\" n=\"128\" O=\"0x50010000\" bk=\"l\">" + Placement(7, 20, 48, 14, " T=\"#20121\"") +
                "</E>\n  </F>\n  <F a=\"1210\"");
    settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);
    Close();
    manager_.reset();
    manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
    bidi_test::Shared().manager = manager_.get();
    ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
    Open();
    opened.clear();
    press(false);
    press(true);
    EXPECT_EQ(opened, (std::vector<WORD>{1205, 1226}));
    for (WORD t : {WORD(1205), WORD(1226)}) UIProc::RegisterModalDialogClass(t, nullptr);
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

// The status-sheet buttons on a printer that keeps its jobs: one job each,
// named by its kind, whose DEVMODE carries the kind at byte 254; the UI
// core as it was.  An unknown kind prints nothing.
TEST_F(UtilityButtons, StatusSheetsLeaveOneJobEach) {
    const char16_t* name = u"ZV-P4500 Sheets";
    zv::spool::PrinterSpec p;
    p.name = name;
    p.driver = settings_test::kDriver;
    p.port = u"NulPort";
    p.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
    HANDLE handle = OpenPrinterHandle(name);
    {
        CUIProcMgr sheets(name, handle, 0, 0);
        ASSERT_EQ(sheets.Initialize(nullptr, 1), 1);
        UIProc::CNormalDlg owner(&sheets, 1000, -1);
        const DWORD paper = UIProc::GetFunctionValue(sheets.Core(), 200);
        for (int kind : {1, 2, 3, 4}) {
            UIProc::CStsSheet2007Button button(&owner, 10418 + kind, kind);
            EXPECT_EQ(button.OnClicked(), kind <= 3 ? 1 : 0) << kind;
        }
        EXPECT_EQ(UIProc::GetFunctionValue(sheets.Core(), 200), paper);
    }
    std::vector<std::pair<std::u16string, int>> jobs;
    for (DWORD id = 1; id <= 16; ++id) {
        DWORD need = 0;
        GetJobW(handle, id, 2, nullptr, 0, &need);
        if (!need) continue;
        std::vector<BYTE> buf(need);
        ASSERT_TRUE(GetJobW(handle, id, 2, buf.data(), need, &need));
        const auto* j = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
        ASSERT_NE(j->pDevMode, nullptr);
        ASSERT_GE(size_t(j->pDevMode->dmSize + j->pDevMode->dmDriverExtra), UIProc::kStatusSheetOffset + 2);
        WORD kind = 0;
        std::memcpy(&kind, reinterpret_cast<const BYTE*>(j->pDevMode) + UIProc::kStatusSheetOffset, sizeof kind);
        jobs.emplace_back(j->pDocument ? j->pDocument : u"", kind);
    }
    ClosePrinter(handle);
    const std::vector<std::pair<std::u16string, int>> expected = {
        {u"Configuration Status Sheet", 1}, {u"Supplies Status Sheet", 2}, {u"Usage History Sheet", 3}};
    EXPECT_EQ(jobs, expected);
}

}  // namespace
}  // namespace controls_test
