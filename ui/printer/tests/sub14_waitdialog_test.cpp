// The wait-message dialog on the window system: centred on its parent or the
// desktop, and made from the installed sample's template 1240 with its texts
// through a UI process manager, rendered to PNG and read back by ImageMagick.
// (The exchange without the template: sub14_manager_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/base/dialog_results.h"
#include "platform/spool/spool.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/render.h"
#include "platform/window/window.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"
#include "ui/printer/storedstatus.h"
#include "ui/printer/waitdialog.h"

namespace {

namespace fs = std::filesystem;
using settings_test::kPrinter;

// Makes a bare popup without a title, hidden unless WS_VISIBLE is passed, so that a test can see
// whether the code under test shows it.
HWND Popup(HWND owner, int x, int y, int width, int height, DWORD visible = 0) {
    return CreateWindowExW(0, u"static", u"", WS_POPUP | visible, x, y, width, height, owner, nullptr, nullptr,
                           nullptr);
}

TEST(WaitDialogPosition, CentredOnTheParentOrTheDesktopNeverLeftOfOrAboveZero) {
    // The position is the parent's corner plus half the difference in size, then raised to 0 if
    // negative. For the first row x is 100 + (800 - 300) / 2 = 350. An odd difference of 501 gives
    // 250. A 300-wide window on a 100-wide parent at 10 would land at -90 and goes to 0. Each axis
    // is limited on its own: the 2000-wide window gets x = 0 but keeps y = 490.
    struct Case {
        const char* name;
        bool parent;
        RECT parentRect;  // left, top, right, bottom
        int width, height;
        POINT expected;
    } cases[] = {
        {"parent 800 x 600 at (100, 100)", true, {100, 100, 900, 700}, 300, 100, {350, 350}},
        {"odd differences round down", true, {0, 0, 801, 601}, 300, 100, {250, 250}},
        {"larger than its parent", true, {10, 10, 110, 110}, 300, 300, {0, 0}},
        {"desktop", false, {}, 320, 80, {(1920 - 320) / 2, (1080 - 80) / 2}},
        {"wider than the desktop", false, {}, 2000, 100, {0, 490}},
    };
    // Fixes the desktop size that the rows without a parent are worked out from.
    zv::SetScreenSize(1920, 1080);
    for (const auto& c : cases) {
        HWND parent = c.parent ? Popup(nullptr, c.parentRect.left, c.parentRect.top,
                                       c.parentRect.right - c.parentRect.left, c.parentRect.bottom - c.parentRect.top,
                                       WS_VISIBLE)
                               : nullptr;
        // The start at (5, 7) matches no expected position, so a window that was never moved fails
        // the check.
        HWND w = Popup(parent, 5, 7, c.width, c.height);
        ASSERT_NE(nullptr, w) << c.name;
        // Hidden before the call and visible after it: centring also shows the window, and it must
        // leave the size alone.
        EXPECT_FALSE(IsWindowVisible(w));
        DDI::CenterWindowOnParent(w);
        RECT r{};
        ASSERT_TRUE(GetWindowRect(w, &r));
        EXPECT_EQ(c.expected.x, r.left) << c.name;
        EXPECT_EQ(c.expected.y, r.top) << c.name;
        EXPECT_EQ(c.width, r.right - r.left) << c.name;
        EXPECT_EQ(c.height, r.bottom - r.top) << c.name;
        EXPECT_TRUE(IsWindowVisible(w)) << c.name;
        DestroyWindow(w);
        if (parent) DestroyWindow(parent);
    }
}

class WaitDialog : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        // A failed ASSERT inside a helper only returns from that helper. Without this check the
        // setup would carry on with a package that is not installed.
        if (HasFatalFailure()) return;
        InstallDialogData();
        // OpenPrinterW takes a pointer to writable characters, so it gets a local copy of the
        // name.
        std::u16string name = kPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and the handle is then still null.
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    static std::u16string Text(HWND w) {
        WCHAR buffer[256] = {};
        GetWindowTextW(w, buffer, 256);
        return buffer;
    }
    HANDLE printer_ = nullptr;
};

TEST_F(WaitDialog, TheSamplesTemplateShowsTheMessageWithoutItsButton) {
    UIProc::CUIProcMgr manager(kPrinter, printer_, 0, 0);
    ASSERT_EQ(1, manager.Initialize(nullptr, 1));
    // Has to come before the dialog is made, because the dialog is centred while it is being
    // shown.
    zv::SetScreenSize(1920, 1080);
    HWND w = DDI::ShowWaitWindow(&manager, DDI::kTextWaitForPrinter);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(UINT(DDI::kWaitDialogTemplate), zv::DialogTemplateId(w));
    EXPECT_EQ(u"ZV-P4500 Printer Driver", Text(w));
    EXPECT_EQ(u"Communicating with the printer. Please wait...", Text(GetDlgItem(w, DDI::kWaitMessageControl)));
    // The template's OK button must exist but stay hidden, so the user sees only the message.
    ASSERT_NE(nullptr, GetDlgItem(w, IDOK));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, IDOK)));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_NE(0, GetWindowLongPtrW(w, DWLP_USER)) << "the dialog holds its record";
    // Centred on the desktop (it has no owner).
    RECT r{};
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ((1920 - (r.right - r.left)) / 2, r.left);
    EXPECT_EQ((1080 - (r.bottom - r.top)) / 2, r.top);

    // As a person sees it: ImageMagick reads a picture of the window's size
    // that is not blank.
    const fs::path png = fs::path(::testing::TempDir()) / "wait-1240.png";
    ASSERT_TRUE(zv::RenderWindowPng(w, png));
    // Without ImageMagick the picture is only checked for having been written, and the test still
    // passes.
    if (fs::exists("/usr/bin/identify")) {
        // Prints width, height and 1 if the pixels differ at all; a picture in a single colour has
        // a standard deviation of 0 and prints 0. The format has no line feed, so the line can be
        // compared whole.
        FILE* p = popen(("/usr/bin/identify -format '%w %h %[fx:standard_deviation>0]' " + png.string()).c_str(), "r");
        ASSERT_NE(nullptr, p);
        char line[128] = {};
        ASSERT_NE(nullptr, fgets(line, sizeof line, p));
        pclose(p);
        EXPECT_EQ(std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + " 1", std::string(line));
    }

    // OK (hidden, but a command still arrives): the record is freed and the
    // dialog ended with 0; the caller's WM_DESTROY then destroys it.
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(0, GetWindowLongPtrW(w, DWLP_USER));
    // Starts at -1 so that the 0 expected below can only come from DialogEnded.
    INT_PTR ended = -1;
    EXPECT_TRUE(zv::DialogEnded(w, &ended));
    EXPECT_EQ(0, ended);
    // Ending the dialog does not destroy its window. The caller has to do that, and until then the
    // handle stays valid.
    EXPECT_TRUE(IsWindow(w));
    SendMessageW(w, WM_DESTROY, 0, 0);
    EXPECT_FALSE(IsWindow(w));

    // Closed the other way: DestroyWindow.
    HWND again = DDI::ShowWaitWindow(&manager, DDI::kTextAcquireFailed);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(u"The printer's status could not be read.", Text(GetDlgItem(again, DDI::kWaitMessageControl)));
    EXPECT_TRUE(DestroyWindow(again));
    EXPECT_FALSE(IsWindow(again));
    // Without a manager there is no window, so callers must be ready for null.
    EXPECT_EQ(nullptr, DDI::ShowWaitWindow(nullptr, DDI::kTextWaitForPrinter));
}

}  // namespace
