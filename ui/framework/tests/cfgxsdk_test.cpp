// The configuration tools' interface over the fixture of tests/cfgx, made
// fresh for every case.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/core/inireader.h"
#include "ui/core/uicore.h"
#include "ui/framework/cfgxsdk.h"
#include "ui/framework/cfgxuicore.h"
#include "ui/framework/tests/cfgx/cfgx_fixture.h"

namespace {

namespace fs = std::filesystem;
using cfgx_test::kModelNames;
using cfgx_test::Read;
using cfgx_test::Write;
using UIProc::CfgxInitSub;
using UIProc::CfgxExitSub;
using UIProc::CfgxGetControlStateSub;
using UIProc::CfgxSetControlStateSub;
using UIProc::CfgxSetControlStateOnlySub;
using UIProc::CfgxSetFunctionStateSub;
using UIProc::CfgxGetVersionStringSub;
using UIProc::CfgxSetVersionStringSub;
using UIProc::CfgxSetDefaultSub;
using UIProc::CfgxSetDefaultByDevmodeSub;
using UIProc::CfgxSaveSub;
using UIProc::CfgxLiveHandle;
using UIProc::CfgxReadVersion;
using UIProc::CCfgxApiSubBody;
using UIProc::CCfgxUICore;
using UIProc::CUIMgr;

// Every file below a folder with its bytes.
std::map<std::string, std::string> Listing(const fs::path& folder) {
    std::map<std::string, std::string> out;
    // With an error code, exists reports trouble as false instead of throwing. A folder that is
    // absent gives an empty map, so two listings of an absent folder compare equal.
    std::error_code ec;
    if (!fs::exists(folder, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? Read(e.path()) : "<dir>";
    return out;
}

// Runs a command with its error output merged into the result. A nonzero exit puts "FAILED: " in
// front, so a comparison with the expected text fails and the failure message shows what the
// command printed.
std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (pclose(p) != 0) out = "FAILED: " + out;
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The base of the cases: SetUp builds the folders but opens no handle, so a case can edit the INI
// or the models first and then call Open. The handle stays null until then.
class CfgxSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = zv::Root() / "c" / "cfgx";
        cfgx_test::MakeFixture(base, {ZV_INSTALL_TEST_UIRES});
        tool = base / "tool";
        config = base / "config";
        // This folder lies under base, which MakeFixture removes first, so it has to be created
        // after that call.
        out = base / "out";
        fs::create_directories(out);
    }
    void TearDown() override {
        // A case that ends its handle itself sets the member back to null, so that the same handle
        // is not passed on a second time here.
        if (handle != nullptr) CfgxExitSub(handle);
    }

    // Asks the platform for the temporary folder in its Windows form and maps it to the local
    // path, so that Listing can show whether a refused start left anything there.
    static fs::path TempFolder() {
        WCHAR temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        return zv::MapPath(std::u16string_view(temp));
    }
    std::u16string Win(const fs::path& p) const { return zv::ToWindowsPath(p); }
    std::u16string Ini() const { return Win(tool / "fixture.ini"); }
    std::u16string Config() const { return Win(config); }
    // ASSERT_EQ returns from the function it stands in, so this must return void. A failure ends
    // Open itself, not the case that called it.
    void Open() { ASSERT_EQ(CfgxInitSub(&handle, Ini().c_str(), Config().c_str()), UIProc::kCfgxOk); }
    // Needs a live handle: the result of CfgxLiveHandle is used without a null check, so call Open
    // before this, Core or FnAttr.
    CUIMgr& Manager() { return *CfgxLiveHandle(handle)->manager; }
    UICore::CUICore* Core() { return dynamic_cast<UICore::CUICore*>(Manager().Core()); }
    // Gives "-" both for a null element and for a missing attribute. Absence can thus be expected
    // as text and told apart from an attribute that is present but empty.
    std::u16string Attr(UICore::CCoreBaseInfo* e, const WCHAR* name) {
        const std::u16string* v = e != nullptr ? e->FindAttribute(name) : nullptr;
        return v != nullptr ? *v : u"-";
    }
    std::u16string FnAttr(DWORD fid, const WCHAR* name) { return Attr(Core()->FindFunction(fid), name); }
    // Replaces the first occurrence of the text in the caller's INI. Text that is not found fails
    // the case and leaves the file unwritten, so an edit cannot silently do nothing. It has to
    // come before Open, since a handle works with its own copy of the INI.
    void EditIni(const std::string& from, const std::string& to) {
        std::string text = Read(tool / "fixture.ini");
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        Write(tool / "fixture.ini", text);
    }

    fs::path base, tool, config, out;
    void* handle = nullptr;
};

// Each row breaks one thing, either in the INI or in the folder argument. The start must return
// the expected code, store no handle and leave the tool, configuration and temporary folders as
// they were.
TEST_F(CfgxSdkTest, StartRefusalsLeaveTheCallersFilesAsTheyWere) {
    struct Case {
        const char* what;
        std::string from, to;  // INI edit
        int folder;            // 0 the config folder, 1 missing, 2 with a backslash
        int expected;
    };
    // Rows with an empty "from" leave the INI as it is; there the folder argument alone causes the
    // refusal.
    const Case cases[] = {
        {"no sub-module key", "CFGXSDKSubModule=zvui.dll\n", "", 0, UIProc::kCfgxModelData},
        {"sub-module ERROR", "CFGXSDKSubModule=zvui.dll", "CFGXSDKSubModule=ERROR", 0, UIProc::kCfgxModelData},
        {"module with a separator", "CFGXSDKSubModule=zvui.dll", "CFGXSDKSubModule=..\\zvui.dll", 0,
         UIProc::kCfgxModelData},
        {"resource with a separator", "CFGXSDKSubResource=zvbmp.dll", "CFGXSDKSubResource=sub/zvbmp.dll", 0,
         UIProc::kCfgxModelData},
        {"missing folder", "", "", 1, UIProc::kCfgxNoFolder},
        {"folder with a backslash", "", "", 2, UIProc::kCfgxNoFolder},
        {"no model in the folder", "CFGX=ZVCFGX0.XML", "CFGX=MISSING.XML", 0, UIProc::kCfgxNoMemory},
    };
    const std::string original = Read(tool / "fixture.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The INI is put back before each row, so that edits do not add up and a row fails for its
        // own reason.
        Write(tool / "fixture.ini", original);
        if (!c.from.empty()) EditIni(c.from, c.to);
        // The listings are taken after the INI edit, so any difference found later comes from the
        // start call and not from the test.
        const auto before = Listing(tool);
        const auto configBefore = Listing(config);
        const auto tempBefore = Listing(TempFolder());
        std::u16string folder = c.folder == 1 ? Win(base / "nothing") : Config();
        // The folder itself exists here, so this row shows that the trailing backslash alone is
        // enough for the refusal.
        if (c.folder == 2) folder += u'\\';
        // A non-null marker tells an untouched output from one that was set to null; with a null
        // start value the two would look the same.
        void* h = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CfgxInitSub(&h, Ini().c_str(), folder.c_str()), c.expected);
        EXPECT_EQ(h, reinterpret_cast<void*>(0x1)) << "no handle stored";
        EXPECT_EQ(Listing(tool), before);
        EXPECT_EQ(Listing(config), configBefore);
        EXPECT_EQ(Listing(TempFolder()), tempBefore) << "no work folder left behind";
    }
    EXPECT_EQ(CfgxInitSub(nullptr, Ini().c_str(), Config().c_str()), UIProc::kCfgxBadArgument);
    void* h = nullptr;
    EXPECT_EQ(CfgxInitSub(&h, nullptr, Config().c_str()), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxInitSub(&h, Ini().c_str(), u""), UIProc::kCfgxBadArgument);
}

TEST_F(CfgxSdkTest, TheHandleWorksInItsOwnFolderAndRemovesOnlyThat) {
    const auto before = Listing(tool);
    Open();
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    ASSERT_NE(body, nullptr);
    const fs::path work = zv::MapPath(std::u16string_view(body->workFolder));
    ASSERT_TRUE(fs::is_directory(work));
    // The mask keeps the nine permission bits, which must be exactly the owner's three: neither
    // the group nor others may have access to the work folder.
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(work.parent_path(), tool);
    // The copy names the caller's folder as the module folder; the caller's
    // INI is not written.
    const std::string copy = Read(work / "fixture.ini");
    EXPECT_NE(copy.find("ModuleFolder=" + zv::ToUtf8(Win(tool)) + "\\"), std::string::npos) << copy;
    EXPECT_EQ(Listing(tool), before);
    CfgxExitSub(handle);
    handle = nullptr;
    EXPECT_FALSE(fs::exists(work));
    // The parent must survive: the exit removes the handle's own folder and not the folder that
    // holds it.
    EXPECT_TRUE(fs::exists(work.parent_path()));
    EXPECT_EQ(Listing(tool), before);
}

TEST_F(CfgxSdkTest, NullFreedAndForeignHandlesAreRefused) {
    Open();
    void* freed = nullptr;
    // The second handle is opened and freed while the first one lives. That gives a value that
    // once was valid and lets the last check show that refusing it did not disturb the other
    // handle.
    ASSERT_EQ(CfgxInitSub(&freed, Ini().c_str(), Config().c_str()), UIProc::kCfgxOk);
    CfgxExitSub(freed);
    // The address of a local variable is non-null but was never given out as a handle.
    int foreign = 0;
    WCHAR buffer[40];
    const std::u16string dest = Win(out);
    const WCHAR text[] = u"abc";
    for (void* h : {static_cast<void*>(nullptr), freed, static_cast<void*>(&foreign)}) {
        EXPECT_EQ(CfgxGetControlStateSub(h, 1001, 10201), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxSetControlStateSub(h, 1001, 10201, 1), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxSetControlStateOnlySub(h, 1001, 10201, 1), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxSetFunctionStateSub(h, 1001, 10201, 1), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxGetVersionStringSub(h, buffer, 40, 0), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxSetVersionStringSub(h, text, 0), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxSetDefaultSub(h, 200, 1, 1, 1, 0, 0), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxSetDefaultByDevmodeSub(h, u"x", nullptr), UIProc::kCfgxBadArgument);
        EXPECT_EQ(CfgxSaveSub(h, dest.c_str()), UIProc::kCfgxBadArgument);
        CfgxExitSub(h);  // nothing happens
    }
    EXPECT_EQ(CfgxGetControlStateSub(handle, 1001, 10201), 1) << "the live handle still works";
}

// A control id of 0 addresses the dialog itself. The states 1 to 3 are accepted for a control,
// while the dialog refuses 2 and takes 3 and 1.
TEST_F(CfgxSdkTest, ControlStatesReadBackThroughThePageData) {
    Open();
    EXPECT_EQ(CfgxSetControlStateOnlySub(handle, 1201, 0, 2), UIProc::kCfgxDialogDisabled);
    // One argument is out of range in each of these calls: dialog 0, a negative control id, state
    // 4. The read that follows still gives 1, so the refused state 4 was not stored.
    EXPECT_EQ(CfgxSetControlStateOnlySub(handle, 0, 5, 1), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetControlStateOnlySub(handle, 1001, -1, 1), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetControlStateOnlySub(handle, 1001, 10201, 4), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxGetControlStateSub(handle, 1001, 10201), 1) << "not in the page data";
    // The loop starts at 3 because 1 is also the answer for a control without an entry. Reading 3
    // proves that the state was stored, and ending on 1 proves that it can be taken back.
    for (int state : {3, 2, 1}) {
        EXPECT_EQ(CfgxSetControlStateOnlySub(handle, 1001, 10201, state), UIProc::kCfgxOk);
        EXPECT_EQ(CfgxGetControlStateSub(handle, 1001, 10201), state);
    }
    EXPECT_EQ(CfgxSetControlStateOnlySub(handle, 1201, 0, 3), UIProc::kCfgxOk);
    EXPECT_EQ(CfgxGetControlStateSub(handle, 1201, 0), 3);
    EXPECT_EQ(CfgxSetControlStateOnlySub(handle, 1201, 0, 1), UIProc::kCfgxOk);
    EXPECT_EQ(CfgxGetControlStateSub(handle, 1201, 0), 1);
}

// Controls 10301 and 10302 belong to two items of function 501. State 3 marks an item with "h",
// and the function itself is marked only while both items agree: one hidden leaves it unmarked,
// two mark it, and changing one to state 2 clears "h" again.
TEST_F(CfgxSdkTest, RadioButtonsDecideTheirFunctionTogether) {
    Open();
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1001, 10301, 3), UIProc::kCfgxOk);
    EXPECT_EQ(Attr(Core()->FindItem(501, 1), u"h"), u"m");
    EXPECT_EQ(FnAttr(501, u"h"), u"-") << "the other item is still shown";
    EXPECT_EQ(FnAttr(501, u"i"), u"-");
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1001, 10302, 3), UIProc::kCfgxOk);
    EXPECT_EQ(FnAttr(501, u"h"), u"m");
    EXPECT_EQ(FnAttr(501, u"i"), u"m");
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1001, 10302, 2), UIProc::kCfgxOk);
    EXPECT_EQ(FnAttr(501, u"h"), u"-") << "the items differ again";
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1001, 10201, 5), UIProc::kCfgxBadArgument);
}

// With control id 0 the state is applied to the functions of the whole dialog. State 3 shows up as
// "h" and state 2 as "i", so the walks can be told apart on the same model.
TEST_F(CfgxSdkTest, DialogWalksSkipTheFixedControlsAndFollowSubDialogsOnce) {
    Open();
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1208, 0, 3), UIProc::kCfgxOk);
    EXPECT_EQ(FnAttr(522, u"h"), u"m");
    EXPECT_EQ(FnAttr(400, u"h"), u"-") << "17111 is skipped";
    EXPECT_EQ(FnAttr(201, u"h"), u"-") << "17134 is skipped";
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1206, 0, 2), UIProc::kCfgxOk);
    EXPECT_EQ(FnAttr(802, u"i"), u"m");
    EXPECT_EQ(FnAttr(202, u"i"), u"-") << "15602 is skipped";
    // 10101 opens 1206, or 1207 in its second form: both are walked.
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1001, 10101, 3), UIProc::kCfgxOk);
    EXPECT_EQ(FnAttr(200, u"h"), u"m");
    EXPECT_EQ(FnAttr(802, u"h"), u"m");
    EXPECT_EQ(FnAttr(806, u"h"), u"m");
    // 1201 and 1203 open one another: the walk ends.
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1201, 0, 2), UIProc::kCfgxOk);
    EXPECT_EQ(FnAttr(502, u"i"), u"m");
    EXPECT_EQ(FnAttr(801, u"i"), u"m");
    // Dialog 0 and a negative control id are refused here just as they are by the control state
    // call.
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 0, 0, 1), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetFunctionStateSub(handle, 1001, -3, 1), UIProc::kCfgxBadArgument);
}

TEST_F(CfgxSdkTest, VersionStrings) {
    Open();
    // A null buffer of size 0 asks for the length alone: "ZV64.DLL" has 8 characters, and the
    // terminator is not counted.
    EXPECT_EQ(CfgxGetVersionStringSub(handle, nullptr, 0, 1), 8);
    WCHAR buffer[40];
    // The filler makes an untouched buffer visible. Size 8 must leave it as it is, because 8
    // characters and a terminator need 9.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(CfgxGetVersionStringSub(handle, buffer, 8, 1), 8);
    EXPECT_EQ(buffer[0], u'#') << "exactly the length copies nothing";
    EXPECT_EQ(CfgxGetVersionStringSub(handle, buffer, 9, 1), 8);
    EXPECT_EQ(std::u16string(buffer), u"ZV64.DLL");
    EXPECT_EQ(CfgxGetVersionStringSub(handle, buffer, 40, 2), UIProc::kCfgxBadArgument);
    // The two lengths lie on either side of the limit: 31 characters are refused and 30 accepted.
    const std::u16string longText(31, u'x'), fits(30, u'y');
    EXPECT_EQ(CfgxSetVersionStringSub(handle, longText.c_str(), 1), UIProc::kCfgxTextTooLong);
    EXPECT_EQ(CfgxSetVersionStringSub(handle, u"", 1), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetVersionStringSub(handle, fits.c_str(), 2), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetVersionStringSub(handle, fits.c_str(), 1), UIProc::kCfgxOk);
    EXPECT_EQ(CfgxGetVersionStringSub(handle, buffer, 40, 1), 30);
    EXPECT_EQ(std::u16string(buffer), fits);
    // The new text must also reach the manager's log printer, not just the value that is read back
    // from the model.
    EXPECT_EQ(Manager().LogPrinter().moduleName, fits);
}

// In these calls the fourth argument gives the kind of value (1 number, 2 text, 3 switch array),
// the fifth its length or count, and the sixth asks for the rules to be checked. A kind that does
// not fit the function gives kCfgxWrongKind.
TEST_F(CfgxSdkTest, Defaults) {
    Open();
    UICore::CUICore* core = Core();
    // Function 504 has no "bg", 587 has 0x2.
    EXPECT_EQ(CfgxSetDefaultSub(handle, 504, 1, 1, 1, 0, 0), UIProc::kCfgxModelData);
    EXPECT_EQ(CfgxSetDefaultSub(handle, 587, 1, 1, 1, 0, 0), UIProc::kCfgxNotChangeable);
    // A function the model does not have gives the same result as one that may not be changed.
    EXPECT_EQ(CfgxSetDefaultSub(handle, 77777, 1, 1, 1, 0, 0), UIProc::kCfgxNotChangeable);
    EXPECT_EQ(CfgxSetDefaultSub(handle, 200, 1, 2, 1, 0, 0), UIProc::kCfgxWrongKind);
    EXPECT_EQ(CfgxSetDefaultSub(handle, 200, 5, 1, 1, 1, 0), UIProc::kCfgxOk);
    DWORD item = 0;
    ASSERT_TRUE(core->GetCurrentItemId(200, &item));
    EXPECT_EQ(item, 5u);

    // A switch array naming no item of 901 changes nothing.
    struct Pair {
        DWORD id, on;
    } none[] = {{4242, 1}};
    std::vector<DWORD> before;
    core->GetFunctionIds(before);
    // Only functions that have a current item go into the map. The comparison covers all of these
    // and not just 901, so a side effect of the rules on another function would be noticed.
    std::map<DWORD, DWORD> current;
    for (DWORD f : before)
        if (core->GetCurrentItemId(f, &item)) current[f] = item;
    EXPECT_EQ(CfgxSetDefaultSub(handle, 901, INT_PTR(none), 3, 1, 1, 0), UIProc::kCfgxOk);
    for (const auto& [f, i] : current) {
        ASSERT_TRUE(core->GetCurrentItemId(f, &item));
        EXPECT_EQ(item, i) << f;
    }
    // A count of 0 is a bad argument, while the same array passed as a number is the wrong kind.
    EXPECT_EQ(CfgxSetDefaultSub(handle, 901, INT_PTR(none), 3, 0, 1, 0), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetDefaultSub(handle, 901, INT_PTR(none), 1, 1, 1, 0), UIProc::kCfgxWrongKind);

    // Copies: the rules refuse 5000 (range 1 to 999) only when asked.
    LONG copies = 0;
    ASSERT_TRUE(core->GetCurrentItemXValue(300, &copies, 0));
    EXPECT_EQ(CfgxSetDefaultSub(handle, 300, 5000, 1, 1, 1, 0), UIProc::kCfgxRefused);
    LONG now = 0;
    core->GetCurrentItemXValue(300, &now, 0);
    EXPECT_EQ(now, copies);
    EXPECT_EQ(CfgxSetDefaultSub(handle, 300, 5000, 1, 1, 0, 0), UIProc::kCfgxOk);
    // The value is read from the item element itself, since the unchecked call is expected to
    // store 5000 in the model although the rules refuse it.
    LONG stored = 0;
    core->FindItem(300, 0)->GetXValue(&stored);
    EXPECT_EQ(stored, 5000);

    // Text: five characters of a longer buffer.
    const WCHAR text[] = u"HelloWorld";
    EXPECT_EQ(CfgxSetDefaultSub(handle, 601, INT_PTR(text), 1, 5, 0, 0), UIProc::kCfgxWrongKind);
    EXPECT_EQ(CfgxSetDefaultSub(handle, 601, INT_PTR(text), 2, 0, 0, 0), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetDefaultSub(handle, 601, INT_PTR(text), 2, 5, 0, 0), UIProc::kCfgxOk);
    std::u16string y;
    core->FindItem(601, 0)->GetYString(&y);
    EXPECT_EQ(y, u"Hello");

    // The text serves merely as a non-null pointer in place of a device mode, so that the printer
    // name decides the result.
    EXPECT_EQ(CfgxSetDefaultByDevmodeSub(handle, u"No such printer", reinterpret_cast<const DEVMODEW*>(text)),
              UIProc::kCfgxNoPrinter);
    EXPECT_EQ(CfgxSetDefaultByDevmodeSub(handle, u"", reinterpret_cast<const DEVMODEW*>(text)), UIProc::kCfgxBadArgument);
    EXPECT_EQ(CfgxSetDefaultByDevmodeSub(handle, u"x", nullptr), UIProc::kCfgxBadArgument);
    // No call leaves its undo snapshot behind.
    EXPECT_EQ(core->RestoreSnapshot(UIProc::kCfgxBackupSlot), 0);
}

// Loads a saved file into a UI core.
std::unique_ptr<CCfgxUICore> LoadSaved(const std::u16string& ini, const std::u16string& folder, int mode) {
    auto paths = std::make_unique<CFilePagePath>();
    // Initialize gets a raw pointer to the paths, so the paths of a loaded core are kept until the
    // process ends and outlive the core handed to the caller.
    static std::vector<std::unique_ptr<CFilePagePath>> keep;
    paths->SetIniFile(ini.c_str());
    paths->SetDataFolder(folder.c_str());
    paths->SetConfigType(mode);
    auto core = std::make_unique<CCfgxUICore>();
    // On failure both objects die here, the core first because it was declared last, so the paths
    // are still there while it is destroyed.
    if (!core->Initialize(paths.get(), nullptr, nullptr, nullptr)) return nullptr;
    keep.push_back(std::move(paths));
    return core;
}

TEST_F(CfgxSdkTest, SavedFilesCarryTheDefaultsAndStates) {
    Open();
    ASSERT_EQ(CfgxSetDefaultSub(handle, 200, 5, 1, 1, 0, 0), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSetDefaultSub(handle, 300, 7, 1, 1, 0, 0), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSetControlStateSub(handle, 1001, 10201, 3), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSetVersionStringSub(handle, u"NEW64", 1), UIProc::kCfgxOk);
    const auto configBefore = Listing(config);
    // The separate folder comes first. Saving into the configuration folder rewrites the sources,
    // after which the comparison with the listing taken before would no longer hold.
    for (const fs::path& dest : {out, config}) {
        SCOPED_TRACE(dest.string());
        ASSERT_EQ(CfgxSaveSub(handle, Win(dest).c_str()), UIProc::kCfgxOk);
        if (dest == out) {
            EXPECT_EQ(Listing(config), configBefore) << "the source stays";
        }
        for (const char* name : kModelNames) {
            const fs::path file = dest / name;
            // One xmllint run per file: it parses the file (a malformed one
            // fails the run), then the hidden function and the page data.
            const std::string q = "xmllint --xpath \"concat(string(//*[local-name()='F'][@a='503']/@h), ' ', "
                                  "count(//*[local-name()='i']/*[local-name()='o']))\" '" + file.string() + "'";
            // The hidden mark on function 503 must be in all four files, but the page data only in
            // the first: "m 1" is expected for that one and "m 0" for the other three.
            EXPECT_EQ(Shell(q), std::string("m ") + (std::string(name) == kModelNames[0] ? "1" : "0")) << name;
        }
        auto saved = LoadSaved(Ini(), Win(dest), 0);
        ASSERT_NE(saved, nullptr);
        DWORD item = 0;
        ASSERT_TRUE(saved->GetCurrentItemId(200, &item));
        EXPECT_EQ(item, 5u);
        LONG copies = 0;
        saved->FindItem(300, 0)->GetXValue(&copies);
        EXPECT_EQ(copies, 7);
        std::u16string version;
        EXPECT_EQ(CfgxReadVersion(saved->RootElement(), 1, &version), UIProc::kCfgxOk);
        EXPECT_EQ(version, u"NEW64");
    }
    EXPECT_EQ(CfgxSaveSub(handle, Win(base / "none").c_str()), UIProc::kCfgxNoFolder);
    EXPECT_EQ(CfgxSaveSub(handle, u""), UIProc::kCfgxBadArgument);
}

// A save whose files are written from what an earlier save of the process
// wrote them from takes that save's bytes: the same as written anew, and a
// changed default, or a model file another process rewrote, is written anew.
TEST_F(CfgxSdkTest, ASaveOfTheSameStateWritesTheSameBytes) {
    Open();
    // A version no other case sets, so that the first save builds its files.
    ASSERT_EQ(CfgxSetVersionStringSub(handle, u"KEPT7", 1), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSetDefaultSub(handle, 200, 5, 1, 1, 0, 0), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSaveSub(handle, Win(out).c_str()), UIProc::kCfgxOk);
    const auto built = Listing(out);
    // Exactly the four model files may appear, so a leftover helper file would fail the case here.
    ASSERT_EQ(built.size(), 4u);
    const fs::path again = base / "again";
    fs::create_directories(again);
    ASSERT_EQ(CfgxSaveSub(handle, Win(again).c_str()), UIProc::kCfgxOk);
    EXPECT_EQ(Listing(again), built);

    ASSERT_EQ(CfgxSetDefaultSub(handle, 200, 7, 1, 1, 0, 0), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSaveSub(handle, Win(again).c_str()), UIProc::kCfgxOk);
    // The changed default has to reach all four files. The load that follows shows that the
    // difference is the new item 7 and not some other change.
    for (const char* name : kModelNames) EXPECT_NE(Read(again / name), built.at(name)) << name;
    auto saved = LoadSaved(Ini(), Win(again), 0);
    ASSERT_NE(saved, nullptr);
    DWORD item = 0;
    ASSERT_TRUE(saved->GetCurrentItemId(200, &item));
    EXPECT_EQ(item, 7u);
    // Going back to item 5 must give the first bytes again, even though a save with other contents
    // came in between.
    ASSERT_EQ(CfgxSetDefaultSub(handle, 200, 5, 1, 1, 0, 0), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSaveSub(handle, Win(again).c_str()), UIProc::kCfgxOk);
    EXPECT_EQ(Listing(again), built);
    // The handle is ended before the model file is changed, so that the next Open starts from the
    // rewritten file.
    CfgxExitSub(handle);
    handle = nullptr;

    // The second model file rewritten by another process, with an element
    // the save keeps as it stands (the same length, so only the text tells).
    const fs::path second = config / kModelNames[1];
    const std::string text = Read(second);
    // The last closing tag is that of the root element, so the new element becomes the root's last
    // child and the file stays well formed.
    const size_t end = text.rfind("</");
    ASSERT_NE(end, std::string::npos);
    Write(second, text.substr(0, end) + "<Kept9/>" + text.substr(end));
    // sed prints nothing when it succeeds, so an empty result is expected; a failed run would give
    // text starting with "FAILED: ".
    ASSERT_EQ(Shell("sed -i 's/<Kept9\\/>/<Kept8\\/>/' '" + second.string() + "'"), "");
    Open();
    // Version and default are the same as for the first save, so the model text is the one
    // difference. Three files must equal the first build, and the second must differ and carry the
    // new element.
    ASSERT_EQ(CfgxSetVersionStringSub(handle, u"KEPT7", 1), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSetDefaultSub(handle, 200, 5, 1, 1, 0, 0), UIProc::kCfgxOk);
    ASSERT_EQ(CfgxSaveSub(handle, Win(again).c_str()), UIProc::kCfgxOk);
    const auto changed = Listing(again);
    for (const char* name : kModelNames) {
        const bool rewritten = std::string(name) == kModelNames[1];
        EXPECT_EQ(changed.at(name) == built.at(name), !rewritten) << name;
        EXPECT_EQ(changed.at(name).find("Kept8") != std::string::npos, rewritten) << name;
    }
}

TEST_F(CfgxSdkTest, FailedSavesLeaveTheDestinationAsItWas) {
    // Existing files with known text make the check stricter: a failed save must bring back the
    // earlier contents, and deleting what it had placed would not be enough.
    for (const char* name : kModelNames) Write(out / name, std::string("earlier ") + name);
    Open();
    ASSERT_EQ(CfgxSetDefaultSub(handle, 200, 5, 1, 1, 0, 0), UIProc::kCfgxOk);
    const auto outBefore = Listing(out);
    const auto configBefore = Listing(config);

    // A write failure at the third file put in place, into either folder.
    for (const fs::path& dest : {out, config}) {
        SCOPED_TRACE(dest.string());
        int placed = 0;
        // Writes elsewhere are not counted, because the folder test comes first in the condition.
        // The count runs on after the third write, so the writes that put files back are included
        // in the total.
        zv::SetWriteFaultHook([&](const fs::path& p, size_t) {
            return p.parent_path() == dest && ++placed == 3 ? ENOSPC : 0;
        });
        EXPECT_EQ(CfgxSaveSub(handle, Win(dest).c_str()), UIProc::kCfgxCopyFailed);
        // The hook refers to the locals of this pass of the loop, so it has to be taken out before
        // they go out of scope.
        zv::SetWriteFaultHook(nullptr);
        EXPECT_EQ(placed, 5) << "three writes, the third refused, and two files put back";
        EXPECT_EQ(Listing(out), outBefore);
        EXPECT_EQ(Listing(config), configBefore);
    }

    // A fourth file that cannot be loaded: nothing is put in place.
    Write(config / kModelNames[3], "<not a model");
    EXPECT_EQ(CfgxSaveSub(handle, Win(out).c_str()), UIProc::kCfgxModelData);
    EXPECT_EQ(Listing(out), outBefore);
    // The fixture writes the same model under all four names, so the first file can be used to
    // restore the fourth.
    Write(config / kModelNames[3], Read(config / kModelNames[0]));
}

TEST_F(CfgxSdkTest, ASaveWithoutAllFourNamesWritesNothing) {
    // The name is removed before Open, as later edits to the caller's INI would not reach the copy
    // in the work folder. The handle still opens without it; it is the save that fails, with the
    // same code as a failed write.
    EditIni("CFGX_GD=ZVCFGX22.XML\n", "");
    Open();
    const auto before = Listing(out);
    EXPECT_EQ(CfgxSaveSub(handle, Win(out).c_str()), UIProc::kCfgxCopyFailed);
    EXPECT_EQ(Listing(out), before);
}

}  // namespace
