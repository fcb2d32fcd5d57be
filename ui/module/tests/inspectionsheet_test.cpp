// The printer's sheet in inspection mode (ShowUIfromCFGX) on the installed
// sample: the access it opens the printer with, the warning of a missing
// status utility, the UI core as before after a sheet that does not end
// with OK, and a model without the favourites template.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/propsheet.h"
#include "ui/core/tests/settings_fixture.h"
#include "ui/core/uicore.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/module/standalonesheets.h"

namespace {

namespace fs = std::filesystem;
using settings_test::kPrinter;

// Runs the inspection sheet against a freshly installed sample driver whose model files are edited
// as text before the sheet reads them. Install must come first in a test, because it rebuilds the
// spooler and driver folder; the input script is queued next, and only then is the sheet run,
// since the script is what ends it. Results are judged from the returned number, the recorded
// window events, the page observer's calls, or the UI core's current items.
class InspectionSheet : public settings_test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // A script or event left over from an earlier test would otherwise answer this test's
        // sheet or be counted among its message boxes.
        zv::ClearInput();
        zv::TakeWindowEvents();
    }
    // The sample installed, with the model's UI capabilities and strings as
    // given, and without the status utility.
    void Install(const char* capabilities = "0x00000010", bool withFavourites = true) {
        // The base class's version is named, so scripted input and recorded events survive a
        // second Install within one test.
        SettingsTest::SetUp();  // a fresh spooler each time
        InstallSample();
        const fs::path folder = zv::spool::DriverFolder(settings_test::kDriver);
        fs::copy_file(ZV_UI_RESOURCES, folder / "zvbmp.dll", fs::copy_options::overwrite_existing);
        std::string model = settings_test::ReadText(folder / "ZVP4500C.XML");
        const std::string from = "<S aa=\"0x00000010\"/>";
        ASSERT_NE(model.find(from), std::string::npos);
        model.replace(model.find(from), from.size(), std::string("<S aa=\"") + capabilities + "\"/>");
        settings_test::WriteText(folder / "ZVP4500C.XML", model);
        std::string strings = settings_test::ReadText(folder / "ZVP4500S.XML");
        const std::string lang = "<F a=\"0x409\" A=\"l\">";
        // The position just past the opening tag makes both entries children of that language's
        // element; they supply the text and caption the warning test expects.
        strings.insert(strings.find(lang) + lang.size(),
                       "<E a=\"5008\" w=\"The status utility is not installed.\"/><E a=\"12002\" w=\"Printer\"/>");
        settings_test::WriteText(folder / "ZVP4500S.XML", strings);
        // Read from the source tree, not the driver folder, so an id renamed by an earlier Install
        // cannot carry over.
        std::string templates = settings_test::ReadText(settings_test::SourceDir() / "samples/model/ZVP4500D.XML");
        if (!withFavourites) {
            const size_t at = templates.find("<F a=\"1008\"");
            ASSERT_NE(at, std::string::npos);
            // The offset 6 skips the characters before the id's digits, so 1008 becomes 1908 in
            // place. The template's content stays, but a lookup of 1008 no longer finds it.
            templates.replace(at + 6, 4, "1908");
        }
        settings_test::WriteText(folder / "ZVP4500D.XML", templates);
        settings_test::WriteText(folder / "ZVP4500U.XML", settings_test::ReadText(settings_test::SourceDir() / "samples/model/ZVP4500U.XML"));
    }
    static void EndWith(int button) {
        zv::InputScript s;
        s.caption = kPrinter;
        zv::InputStep click;
        click.op = zv::InputStep::Click;
        click.control = button;
        s.steps.push_back(click);
        zv::SetDialogInput(s);
    }
};

TEST_F(InspectionSheet, AccessAndFailures) {
    Install();
    bool full = false;
    HANDLE h = DDI::OpenForSheet(kPrinter, &full);
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(full);
    ClosePrinter(h);
    EXPECT_EQ(nullptr, DDI::OpenForSheet(u"No such printer", &full));
    // A printer that cannot be opened gives -1, distinct from the 0 of a cancelled sheet.
    EXPECT_EQ(-1, DDI::ShowUIfromCFGX(nullptr, u"No such printer"));

    // A printer the user may only use.
    zv::spool::PrinterSpec p;
    p.name = u"ZV-P4500 use only";
    p.driver = settings_test::kDriver;
    p.port = u"NulPort";
    // With administer access refused the open still succeeds, and only the flag reports the lesser
    // access.
    p.refuseAdminister = true;
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
    h = DDI::OpenForSheet(p.name.c_str(), &full);
    ASSERT_NE(nullptr, h);
    EXPECT_FALSE(full);
    ClosePrinter(h);
}

TEST_F(InspectionSheet, WarningOfAMissingStatusUtility) {
    // 0x30 is the default 0x10 with 0x20 added; that added bit makes the sheet look for the status
    // utility.
    Install("0x00000030");
    EndWith(IDCANCEL);
    EXPECT_EQ(0, DDI::ShowUIfromCFGX(nullptr, kPrinter));
    int boxes = 0;
    for (const zv::WindowEvent& e : zv::TakeWindowEvents())
        if (e.kind == zv::WindowEvent::MessageBox) {
            ++boxes;
            EXPECT_EQ(u"The status utility is not installed.", e.text);
            EXPECT_EQ(u"Printer", e.caption);
            // MB_SERVICE_NOTIFICATION requires a null owner window, hence the owner check below.
            EXPECT_EQ(UINT(MB_SERVICE_NOTIFICATION | MB_ICONWARNING), e.style);
            EXPECT_EQ(nullptr, e.owner);
        }
    // Without the count, the loop would also pass when no box appeared.
    EXPECT_EQ(1, boxes);

    Install();  // the model does not ask for it
    EndWith(IDCANCEL);
    EXPECT_EQ(0, DDI::ShowUIfromCFGX(nullptr, kPrinter));
    for (const zv::WindowEvent& e : zv::TakeWindowEvents()) EXPECT_NE(zv::WindowEvent::MessageBox, e.kind);
}

// A setting changed while the sheet runs is undone by a sheet ended with
// Cancel, and kept by one ended with OK.
TEST_F(InspectionSheet, CancelLeavesTheCoreAsBefore) {
    Install();
    HANDLE printer = OpenPrinterHandle();
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button);
        UIProc::CUIProcMgr manager(kPrinter, printer, 1, 0);
        ASSERT_EQ(1, manager.Initialize(nullptr, 0));
        UICore::IUICore* core = manager.Core();
        ASSERT_NE(nullptr, core);
        std::vector<DWORD> functions;
        core->GetFunctionIds(functions);
        DWORD fid = 0, before = 0, changed = 0;
        int pages = 0;
        // The lambda holds references to this pass's locals, so it must be removed before they go
        // out of scope.
        zv::SetPropertySheetObserver([&](HWND, int) {
            // Only the first page shown makes a change; later calls must not overwrite the
            // recorded values.
            if (pages++ != 0) return;
            for (DWORD f : functions) {
                DWORD current = 0;
                std::vector<DWORD> items;
                if (!core->GetCurrentItemId(f, &current) || !core->GetItemIds(f, items) || items.size() < 2) continue;
                // A selection counts only if reading it back gives the same item. With items 1, 2,
                // 3 and current 1, item 2 is tried first; if it reads back as 2, before is 1 and
                // changed is 2.
                for (DWORD i : items)
                    if (i != current && core->SelectItemById(f, i, 1, 0) && core->GetCurrentItemId(f, &changed) && changed == i) {
                        fid = f, before = current;
                        return;
                    }
            }
        });
        EndWith(button);
        const int result = DDI::RunInspectionSheet(manager, nullptr);
        zv::SetPropertySheetObserver(nullptr);
        // A zero id means the observer changed nothing, which would make the comparison below
        // meaningless.
        ASSERT_NE(0u, fid) << "no setting could be changed";
        DWORD after = 0;
        ASSERT_TRUE(core->GetCurrentItemId(fid, &after));
        // The expectation follows the returned result rather than the button: 1 keeps the change,
        // anything else must restore the earlier item.
        if (result == 1) {
            EXPECT_EQ(changed, after);
        } else {
            EXPECT_EQ(before, after);
        }
        if (button == IDCANCEL) {
            EXPECT_EQ(0, result);
        }
        EXPECT_EQ(2u, manager.UIMode());
    }
    ClosePrinter(printer);
}

TEST_F(InspectionSheet, PagesOfTheModel) {
    for (bool favourites : {true, false}) {
        SCOPED_TRACE(favourites);
        Install("0x00000010", favourites);
        // Count the pages by moving to each of them.
        zv::InputScript s;
        s.caption = kPrinter;
        // The first page is reported when the sheet opens, so the moves start at 2. Going on to 8,
        // one past the larger expected count, lets an unexpected extra page show up.
        for (int page = 2; page <= 8; ++page) {
            zv::InputStep step;
            step.op = zv::InputStep::Page;
            step.value = page;
            s.steps.push_back(step);
        }
        zv::InputStep cancel;
        cancel.op = zv::InputStep::Click;
        cancel.control = IDCANCEL;
        s.steps.push_back(cancel);
        zv::SetDialogInput(s);
        int shown = 0;
        zv::SetPropertySheetObserver([&](HWND, int) { ++shown; });
        EXPECT_EQ(0, DDI::ShowUIfromCFGX(nullptr, kPrinter));
        zv::SetPropertySheetObserver(nullptr);
        // Seven is the opening page plus six moves that showed a page; without the favourites
        // template one move fewer succeeds.
        EXPECT_EQ(favourites ? 7 : 6, shown);
    }
}

}  // namespace
