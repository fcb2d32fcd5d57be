// The UI process manager on the installed sample printer: the manager flags
// and the UI functions it sets from the port, the printer and the printer-side
// libraries, the image lists, the toner interval, the form search, the
// failures of Initialize, and the window list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsvalues.h"
#include "platform/registry/registry.h"
#include "ui/framework/formservices.h"
#include "ui/framework/helpfiles.h"
#include "ui/framework/installservices.h"
#include "ui/framework/tests/recording_bidi.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

namespace fs = std::filesystem;
using settings_test::kDriver;
using settings_test::kPrinter;
using UIProc::CUIProcMgr;

using settings_test::ReadText;

// Installs the sample printer package and the dialog data before a test, and gives the tests the
// means to change that installation and open a UI process manager on it. A test usually edits the
// printer, its port, the INI, the model file or the driver folder first and then makes an Opened,
// because the flags, libraries and function items it checks are settled while Initialize runs.
// Current then reads back the item a function ended up with. Edited files are mostly put back
// inside the test, so that its next manager starts from the sample again.
class Manager : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        // A fatal assertion inside a called function returns from that function alone, so the
        // setup has to ask for it here. Without the check the dialog data would be installed on
        // top of a package that is not there.
        if (HasFatalFailure()) return;
        InstallDialogData();
    }
    void TearDown() override {
        // The form search test sets this variable for each row and does not clear it itself.
        // Clearing it here also covers a test that an ASSERT left early.
        unsetenv("ZV_PANE5_FORMS");
    }

    // The sample printer again on a port, with attributes.
    static void PrinterOn(const std::u16string& port, DWORD attributes = PRINTER_ATTRIBUTE_LOCAL,
                          bool refuseAdminister = false) {
        // The old printer goes first so that the same name can be added again, now on the given
        // port and without the printer data it had. The result is ignored, since a failure that
        // matters shows in AddPrinter below.
        zv::spool::DeletePrinter(kPrinter);
        zv::spool::PortSpec spec{port, zv::spool::PortKind::Monitor, u"", 0};
        spec.monitor = u"Local Port";
        // In a helper this ASSERT ends the helper and not the test that called it. The test then
        // goes on and fails at its own checks.
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPort(spec));
        zv::spool::PrinterSpec p;
        p.name = kPrinter;
        p.driver = kDriver;
        p.port = port;
        p.attributes = attributes;
        p.refuseAdminister = refuseAdminister;
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
    }
    static void AddIniLines(const std::string& lines) {
        settings_test::WriteText(IniHostPath(), ReadText(IniHostPath()) + lines);
    }
    static DWORD Current(CUIProcMgr& m, DWORD fid) {
        // The result of GetCurrentItemId is not looked at. If it writes nothing, 0xFFFF comes
        // back, an id no expectation here uses, so a missing function fails the comparison instead
        // of passing as item 0.
        DWORD item = 0xFFFF;
        m.Core()->GetCurrentItemId(fid, &item);
        return item;
    }
    // A manager opened as the document sheet opens it (pictures as asked).
    struct Opened {
        // The handle is declared before the manager because it is opened by this initializer and
        // then used in the constructor's body.
        HANDLE printer = OpenPrinterHandle();
        std::unique_ptr<CUIProcMgr> manager;
        int result = 0;
        explicit Opened(int noPictures = 1) {
            manager = std::make_unique<CUIProcMgr>(kPrinter, printer, 0, 0);
            // The result is kept rather than asserted: gtest's ASSERT macros cannot be used in a
            // constructor, and some tests expect 0 here.
            result = manager->Initialize(nullptr, noPictures);
        }
        ~Opened() {
            // The manager was built on this handle, so it must be gone before the handle is
            // closed. Left to the member destructors, it would go after ClosePrinter.
            manager.reset();
            ClosePrinter(printer);
        }
    };
};

// Form requests of the tests' own: a pattern that must reach the library as
// it is, and one that cannot be made.
int PatternRequest(BYTE* request, UIProc::CUIProcMgr*) {
    // Fills the whole request with a0, a1 up to af, repeated every sixteen bytes. Returning 1
    // tells SetFormConfirm that the request was made, and the transcript must then begin with
    // a0a1a2a3a4a5.
    for (size_t i = 0; i < UIProc::kFormRequestBytes; ++i) request[i] = BYTE(0xA0 + i % 16);
    return 1;
}
// Leaves the buffer alone and reports failure. SetFormConfirm must then give 0 and must not call
// the library.
int NoRequest(BYTE*, UIProc::CUIProcMgr*) { return 0; }

// The transcript's last line that starts with the call's name.
std::string LastCall(const std::string& transcript, const std::string& name) {
    std::string found;
    std::istringstream lines(transcript);
    // Searching backwards from position 0 makes rfind a test for a prefix. The added space keeps a
    // longer call name that starts with the same letters from matching. Later matches replace
    // earlier ones, and a transcript without the call gives an empty string.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + " ", 0) == 0) found = line;
    return found;
}

// A dialog object of the window list.
struct Dialog : UIProc::IPsDlgObj {
    Dialog(DWORD id, UIProc::IWinMgr* list, int* deleted) : id(id), list(list), deleted(deleted) {}
    ~Dialog() override {
        // A dialog given a list takes itself out of it while being deleted, so the list changes
        // under whoever deletes it. One given a null list leaves its entry behind, which is the
        // other case DeleteObjectList has to handle.
        if (list != nullptr) list->Unregister(this);
        if (deleted != nullptr) ++*deleted;
    }
    DWORD GetDialogTemplateID() const override { return id; }
    DWORD id;
    UIProc::IWinMgr* list;
    int* deleted;
};

}  // namespace

TEST_F(Manager, PortsAndPrintersGiveTheFlagsAndFunctions) {
    // The rows come in near pairs to pin down how a port name is compared. The USB memory port
    // must match in full, since one more character loses 0x08 and turns 582 from 1 to 2. "FILE:"
    // counts in capitals and "file:" does not, while "NUL" counts in either case.
    struct Case {
        const char16_t* port;
        DWORD attributes;
        bool refuseAdminister;
        DWORD flags;  // of 0x08, 0x10, 0x20, 0x80
        DWORD f582, f594;
    } const cases[] = {
        {u"ZAVRO\\USBMemory:", PRINTER_ATTRIBUTE_LOCAL, false, 0x08 | 0x20, 1, 1},
        {u"ZAVRO\\USBMemory:x", PRINTER_ATTRIBUTE_LOCAL, false, 0x20, 2, 1},
        {u"FILE:", PRINTER_ATTRIBUTE_LOCAL, false, 0x10 | 0x20, 2, 1},
        {u"file:", PRINTER_ATTRIBUTE_LOCAL, false, 0x20, 2, 1},
        {u"NUL", PRINTER_ATTRIBUTE_LOCAL, false, 0x80 | 0x20, 2, 1},
        {u"nul", PRINTER_ATTRIBUTE_LOCAL, false, 0x80 | 0x20, 2, 1},
        {u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, false, 0x20, 2, 1},
        {u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, true, 0, 2, 2},
        // A network printer counts as 0x20 but never as an administrator
        // (the administrator open would be refused if it were tried).
        {u"LPT1:", PRINTER_ATTRIBUTE_NETWORK, true, 0x20, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.port) + (c.refuseAdminister ? " refusing administration" : "") +
                     (c.attributes & PRINTER_ATTRIBUTE_NETWORK ? " network" : ""));
        // The printer has to be on its port before the manager is opened. For "LPT1:" as a local
        // printer that refuses administration, the manager must end with none of the four flags,
        // 582 at 2, 594 at 2 and no administrator rights.
        PrinterOn(c.port, c.attributes, c.refuseAdminister);
        Opened o;
        ASSERT_EQ(o.result, 1);
        // 0xB8 is 0x80, 0x20, 0x10 and 0x08 together. Other flags are masked out, so the row does
        // not depend on them.
        EXPECT_EQ(o.manager->Flags() & 0xB8u, c.flags);
        EXPECT_EQ(Current(*o.manager, 582), c.f582);
        EXPECT_EQ(Current(*o.manager, 594), c.f594);
        // HasAdminRights and the item of 594 must agree: 1 goes with item 1, and 0 with item 2.
        EXPECT_EQ(o.manager->HasAdminRights(), c.f594 == 1 ? 1 : 0);
    }
}

TEST_F(Manager, PrinterSideLibrariesAndTheTonerInterval) {
    // The sample INI names the utility and the bidirectional library, neither
    // of which lies in the driver's folder yet.
    {
        // The inner blocks end one manager before the next change to the files or the store, so
        // that each one starts from what is there at that moment.
        Opened o;
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(o.manager->Flags() & UIProc::kMgrStatusUtility, 0u);
        EXPECT_EQ(Current(*o.manager, 583), 2u);
        EXPECT_EQ(o.manager->BidiLibrary(), nullptr);
        EXPECT_EQ(Current(*o.manager, 584), 2u) << "untouched";
        EXPECT_EQ(o.manager->FormLibrary(), nullptr);
        ASSERT_NE(o.manager->StatusUtility(), nullptr);
        EXPECT_NE(o.manager->BidiClient(), nullptr);
        EXPECT_EQ(Current(*o.manager, 831), 0u) << "no stored interval: the model's";
        EXPECT_EQ(Current(*o.manager, 245), 12u);
    }
    // Copy errors land in ec and are not checked here. A file that did not arrive would show
    // below, as a missing flag or a null library.
    std::error_code ec;
    fs::copy_file(ZV_STATUS_LIBRARY, DriverFile("zvstatus.so"), ec);
    fs::copy_file(ZV_STATUS_PROGRAM, DriverFile("zvstatusmon"), ec);
    fs::copy_file(ZV_QKAPI_LIBRARY, DriverFile("zvqkapi.so"), ec);
    DDI::CIFAUDF store;
    store.SetNames(kPrinter, kDriver);
    // Written through the store and not through a manager. The next Initialize has to find it
    // under the same printer and driver names and turn it into item 24 of 245.
    ASSERT_TRUE(store.WriteTonerInterval(24));
    {
        Opened o;
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(o.manager->Flags() & UIProc::kMgrStatusUtility, UIProc::kMgrStatusUtility);
        EXPECT_EQ(Current(*o.manager, 583), 1u);
        EXPECT_NE(o.manager->BidiLibrary(), nullptr);
        EXPECT_EQ(Current(*o.manager, 584), 1u);
        EXPECT_EQ(Current(*o.manager, 831), 0u);
        EXPECT_EQ(Current(*o.manager, 245), 24u);
        EXPECT_EQ(Current(*o.manager, 562), 1u);
    }
    // The same stored value carries the switch and the interval. 0xFFFFFFFF sets 831 to 1 and says
    // nothing about an interval, so 245 shows the model's 12 and not the 24 stored before.
    ASSERT_TRUE(store.WriteTonerInterval(0xFFFFFFFFu));
    {
        Opened o;
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(Current(*o.manager, 831), 1u) << "-1: automatic acquisition off";
        EXPECT_EQ(Current(*o.manager, 245), 12u) << "the interval is left alone";
    }
    // A stored value of another type or size is no interval: both keep the
    // model's items.
    struct Odd {
        // Each row spoils either the type or the size of a value that otherwise says 24. The text
        // is "24" in UTF-16 without its zero, which makes four bytes: the right size under the
        // wrong type. The second row has the right type and just one byte.
        const char* what;
        DWORD type;
        std::vector<uint8_t> bytes;
    } const odd[] = {
        {"a text", REG_SZ, {'2', 0, '4', 0}},
        {"one byte", REG_DWORD, {24}},
        {"eight bytes", REG_BINARY, {24, 0, 0, 0, 0, 0, 0, 0}},
        {"four bytes of binary", REG_BINARY, {24, 0, 0, 0}},
    };
    for (const Odd& v : odd) {
        SCOPED_TRACE(v.what);
        // The row must overwrite the 0xFFFFFFFF stored above, under the same key and name. Were
        // that still there, 831 would read 1 and not 0.
        StoreSet(std::u16string(settings_test::kModelKey) + u"\\TempSTS\\" + kPrinter, u"TonerInterval", v.type,
                 v.bytes);
        Opened o;
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(Current(*o.manager, 831), 0u);
        EXPECT_EQ(Current(*o.manager, 245), 12u);
    }
    // A utility that does not offer request 3 is still a utility.
    settings_test::WriteText(zv::MapPathUtf8("C:\\ZVStatus\\control.ini"), "job=0\n");
    {
        Opened o;
        EXPECT_EQ(o.manager->Flags() & UIProc::kMgrStatusUtility, UIProc::kMgrStatusUtility);
        EXPECT_EQ(Current(*o.manager, 583), 1u);
    }
    // Taken away so that the remaining manager meets the utility without this setting.
    fs::remove(zv::MapPathUtf8("C:\\ZVStatus\\control.ini"), ec);
    // An INI without "QKAPIModule": no library, 584 untouched, still opened.
    const std::string ini = ReadText(IniHostPath());
    // The cut is made on a copy, because the untouched text is needed to restore the file at the
    // end.
    std::string cut = ini;
    const size_t at = cut.find("\nQKAPIModule=");
    ASSERT_NE(at, std::string::npos);
    // Removes the key's line with its own newline and keeps the newline before it. With at = 10
    // and the next newline at 30, it erases 20 characters from 11 on, which are 11 to 30.
    cut.erase(at + 1, cut.find('\n', at + 1) - at);
    settings_test::WriteText(IniHostPath(), cut);
    {
        Opened o;
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(o.manager->BidiLibrary(), nullptr);
        // The library file still lies in the driver's folder, so it is the missing INI key that
        // keeps 584 from becoming 1.
        EXPECT_EQ(Current(*o.manager, 584), 2u) << "untouched";
    }
    settings_test::WriteText(IniHostPath(), ini);
}

TEST_F(Manager, ImageListsFromTheResourceModule) {
    Opened o(/*noPictures=*/0);
    ASSERT_EQ(o.result, 1);
    // List numbers start at 1 and this array at 0, hence list - 1 below.
    const int counts[] = {112, 2, 12, 4, 10};  // list 3: the items of 834
    for (int list = 1; list <= 5; ++list) {
        ASSERT_NE(o.manager->ImageList(list), nullptr) << list;
        EXPECT_EQ(o.manager->ImageList(list)->Count(), counts[list - 1]) << list;
    }
    // Opened while the first manager still holds its lists, so the null pointers show that the
    // lists belong to a manager and are not shared between them.
    Opened none(/*noPictures=*/1);
    for (int list = 1; list <= 5; ++list) EXPECT_EQ(none.manager->ImageList(list), nullptr);
}

TEST_F(Manager, ImageList3OnlyWithFunction834) {
    // The model without 834: the other functions only.
    const fs::path model = DriverFile("ZVP4500C.XML");
    std::string text = ReadText(model);
    const size_t at = text.find("    <F a=\"834\"");
    ASSERT_NE(at, std::string::npos);
    // The search text begins with the line's indentation, so the erased range runs from the start
    // of the line up to and including its newline.
    text.erase(at, text.find('\n', at) + 1 - at);
    settings_test::WriteText(model, text);
    // The model carries a key computed from its bytes, and the edit has changed them. It has to be
    // stamped again before a manager reads the file.
    install_test::StampKey(model);
    Opened o(/*noPictures=*/0);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.manager->ImageList(3), nullptr);
    // List 4 shows that pictures were loaded at all, so the null list 3 comes from the missing
    // function and not from a failed resource module.
    EXPECT_NE(o.manager->ImageList(4), nullptr);
}

TEST_F(Manager, TheFormSearchSetsFunction561) {
    std::error_code ec;
    fs::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"), ec);
    const fs::path transcript = zv::Root() / "pane5.txt";
    // Names the file that the copied library's calls are read from below. It has to be set before
    // the manager is opened, since the search happens during Initialize.
    setenv("ZV_PANE5_TRANSCRIPT", transcript.c_str(), 1);
    struct Case {
        const char* what;
        const char* forms;  // ZV_PANE5_FORMS: the answer is the second field
        DWORD f511;
        DWORD f561;
        bool asked;
    } const cases[] = {
        {"overlay off: not asked", "0:7:0", 2, 2, false},
        {"a found form", "0:7:0", 1, 1, true},
        {"no search possible", "0:65535:0", 1, 2, true},
        {"no such form", "0:0:0", 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls of the row before would otherwise still be in the transcript and count as asked.
        fs::remove(transcript, ec);
        setenv("ZV_PANE5_FORMS", c.forms, 1);
        {
            // The item of 511 the printer keeps: set through the store's
            // device properties would be long; the model default is 2, so
            // a model with 1 as default stands for "on".
            const fs::path model = DriverFile("ZVP4500C.XML");
            std::string text = ReadText(model);
            // The two texts differ in which item carries A="l", the mark of the default. Swapping
            // one for the other moves the default of 511 between item 1 and item 2.
            const std::string off = "<E a=\"1\" j=\"9001\"/><E a=\"2\" A=\"l\" j=\"9002\"/></F>";
            const std::string on = "<E a=\"1\" A=\"l\" j=\"9001\"/><E a=\"2\" j=\"9002\"/></F>";
            const size_t at = text.find("<F a=\"511\"");
            ASSERT_NE(at, std::string::npos);
            const size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            const std::string& from = c.f511 == 1 ? off : on;
            const std::string& to = c.f511 == 1 ? on : off;
            // Does nothing when the line is already as wanted. The second row turns 511 on, and
            // the two after it find nothing left to change. A pattern that fits neither way would
            // show in the check of 511 below.
            if (line.find(from) != std::string::npos) line.replace(line.find(from), from.size(), to);
            text.replace(at, end - at, line);
            settings_test::WriteText(model, text);
            install_test::StampKey(model);
        }
        Opened o;
        ASSERT_EQ(o.result, 1);
        // Checked in the row with the overlay off too: the library is loaded there, and still no
        // search may be asked of it.
        ASSERT_NE(o.manager->FormLibrary(), nullptr);
        EXPECT_EQ(Current(*o.manager, 511), c.f511);
        EXPECT_EQ(Current(*o.manager, 561), c.f561);
        const std::string t = ReadText(transcript);
        EXPECT_EQ(t.find("ZVSearchForm") != std::string::npos, c.asked) << t;
        // The sample is a monochrome model by its capabilities: kind 1 and
        // the constant 3 (a colour model passes 2, 3 and 0x4001).
        ASSERT_EQ(o.manager->LogPrinter().wCapabilities2 & 0x20, 0);
        // The arguments can be checked just where a search was made. In the first row there is no
        // such call in the transcript.
        if (c.asked) {
            EXPECT_NE(t.find(" count=1 words=3 0x0000 form=0"), std::string::npos) << t;
        }
    }
    unsetenv("ZV_PANE5_TRANSCRIPT");
}

TEST_F(Manager, FailedInitializeLeavesNoService) {
    struct Case {
        const char* what;
        const char* key;  // the INI key that is taken away
        // A row names either a key or a file and leaves the other null, and the code below
        // branches on that.
        const char* file;  // or the file
    } const cases[] = {
        {"no string data", "StringData", nullptr},
        {"no dialog templates", nullptr, "ZVP4500D.XML"},
        {"no dependency file", nullptr, "ZVP4500U.XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ini = ReadText(IniHostPath());
        if (c.key != nullptr) {
            std::string cut = ini;
            const size_t at = cut.find(std::string("\n") + c.key + "=");
            ASSERT_NE(at, std::string::npos);
            cut.erase(at + 1, cut.find('\n', at + 1) - at);
            settings_test::WriteText(IniHostPath(), cut);
        }
        const fs::path file = c.file != nullptr ? DriverFile(c.file) : fs::path();
        // Read before the file is removed, since this copy is the one way back.
        const std::string saved = c.file != nullptr ? ReadText(file) : std::string();
        std::error_code ec;
        if (c.file != nullptr) fs::remove(file, ec);
        {
            Opened o;
            EXPECT_EQ(o.result, 0);
            // The manager object outlives its failed Initialize, so the services must have been
            // let go by then and not later in the destructor.
            EXPECT_FALSE(o.manager->HoldsServices());
        }
        // Restored after each row, so that a row fails for its own reason and not for that of the
        // row before.
        settings_test::WriteText(IniHostPath(), ini);
        if (c.file != nullptr && !saved.empty()) settings_test::WriteText(file, saved);
    }
    // The control: with the files back, the same opening succeeds, so the three failures came from
    // what was taken away.
    Opened o;
    EXPECT_EQ(o.result, 1) << "restored";
    EXPECT_NE(o.manager->IDData(), nullptr);
    EXPECT_EQ(o.manager->GetContextMenuStringID(), 50590u);
}

TEST(ManagerText, MnemonicsValuesAndHelpNames) {
    struct {
        const char16_t* in;
        const char16_t* out;
    } const mnemonics[] = {
        {u"&Paper size:", u"Paper size"}, {u"Save && close", u"Save & close"}, {u"Quit (&Q) now", u"Quit "},
        {u"Ratio::", u"Ratio:"},          {u"plain", u"plain"},                {u"&&&A", u"&A"},
        {u"", u""},
    };
    for (const auto& c : mnemonics) {
        std::u16string text = c.in;
        // "&&&A" shows the order of the rules: the first two signs make one "&", the third is
        // dropped as a mnemonic mark, and "&A" is left. "Ratio::" loses just one colon. A mnemonic
        // in brackets cuts the text from the bracket on, so " now" goes too and the blank before
        // the bracket stays.
        UIProc::CUIMgr::RemoveMnemonic(text);
        EXPECT_EQ(text, c.out) << zv::ToUtf8(c.in);
    }
    // 415 and 416 count in tenths, so 15 reads 1.5. The -5 guards the sign: its whole part is 0,
    // and a plain division would lose the minus. 419 and 300 show the number as it is.
    EXPECT_EQ(UIProc::CUIMgr::FormatFunctionValue(416, 15), u"1.5");
    EXPECT_EQ(UIProc::CUIMgr::FormatFunctionValue(415, -5), u"-0.5");
    EXPECT_EQ(UIProc::CUIMgr::FormatFunctionValue(300, 15), u"15");
    EXPECT_EQ(UIProc::CUIMgr::FormatFunctionValue(419, 15), u"15");
    // The first five characters of the cabinet's name are followed by the language as four
    // hexadecimal digits. "ZVHLP0HC.CAB" with 0x0407 gives "ZVHLP", "0407" and ".chm".
    EXPECT_EQ(UIProc::HelpFileName(u"ABCDEFGH.CAB", 0x0409), u"ABCDE0409.chm");
    EXPECT_EQ(UIProc::HelpFileName(u"ZVHLP0HC.CAB", 0x0407), u"ZVHLP0407.chm");
}

TEST(WindowList, TwoDialogsOfOneTemplateLeaveInEitherOrder) {
    for (bool firstFirst : {true, false}) {
        UIProc::CWinMgr list;
        // Before the first Register there is no list at all, and callers get null rather than an
        // empty one.
        EXPECT_EQ(list.GetWindowList(), nullptr);
        int deleted = 0;
        // Both dialogs have template 1250, so a list that looked an entry up by its template could
        // drop the wrong one. Running the loop both ways makes either choice of "first match" fail
        // once.
        auto* a = new Dialog(1250, &list, &deleted);
        auto* b = new Dialog(1250, &list, &deleted);
        ASSERT_EQ(list.Register(a), 1);
        ASSERT_EQ(list.Register(b), 1);
        // No Unregister is called here: the dialog's destructor does that.
        delete (firstFirst ? a : b);
        ASSERT_EQ(list.GetWindowList()->size(), 1u);
        EXPECT_EQ(list.GetWindowList()->front(), firstFirst ? b : a) << "the other dialog's own entry stays";
        // Same template id as the entry that is left, but another object. Its own list is null, so
        // its destructor at the end of the block stays away from the list.
        Dialog stranger(1250, nullptr, nullptr);
        list.Unregister(&stranger);
        EXPECT_EQ(list.GetWindowList()->size(), 1u) << "a dialog not in the list removes nothing";
        // The remaining dialog unregisters itself while it is being deleted, so the list shrinks
        // during the call. With the one deleted above, the count comes to 2.
        UIProc::DeleteObjectList(list.GetWindowList());
        EXPECT_TRUE(list.GetWindowList()->empty());
        EXPECT_EQ(deleted, 2) << "each deleted once";
    }
    // Entries that stay (a dialog that does not unregister) and null entries
    // end the deletion too.
    UIProc::CWinMgr list;
    int deleted = 0;
    list.Register(new Dialog(1, nullptr, &deleted));
    list.Register(nullptr);
    list.Register(new Dialog(2, nullptr, &deleted));
    // Nothing in these three entries removes itself, so a deletion that waited for the destructors
    // to empty the list would not end. Two objects are counted, and the null entry is just
    // dropped.
    UIProc::DeleteObjectList(list.GetWindowList());
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(list.GetWindowList()->empty());
}

TEST_F(Manager, RefreshDevicePropertiesGivesANewPrinterItsDefaults) {
    struct Case {
        const char* what;
        bool monitorBit;    // bit 0x10 of dwUICapabilities1
        bool withoutB6x86;  // the INI lacks QKAPIB6Namex86
    } const cases[] = {{"the sample, which asks for the monitor value", true, false},
                       {"a model that does not, an INI without a name", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ini = ReadText(IniHostPath());
        if (c.withoutB6x86) {
            std::string cut = ini;
            const size_t at = cut.find("\nQKAPIB6Namex86=");
            ASSERT_NE(at, std::string::npos);
            cut.erase(at + 1, cut.find('\n', at + 1) - at);
            settings_test::WriteText(IniHostPath(), cut);
        }
        const fs::path model = DriverFile("ZVP4500C.XML");
        const std::string saved = ReadText(model);
        if (!c.monitorBit) {
            std::string text = saved;
            const size_t at = text.find("<S aa=\"0x00000010\"/>");
            ASSERT_NE(at, std::string::npos);
            // The searched tag is 20 characters long and so is the new one. The length of the file
            // stays, but its bytes change, hence the new stamp below.
            text.replace(at, 20, "<S aa=\"0x00000000\"/>");
            settings_test::WriteText(model, text);
            install_test::StampKey(model);
        }
        PrinterOn(u"LPT1:");  // a new printer: no printer data
        // Opened with full access because printer data is written through this handle, by the
        // refresh and later by the test itself.
        HANDLE printer = OpenPrinterHandle(kPrinter, PRINTER_ALL_ACCESS);
        // 0 here means that the properties were not there and had to be written. The second call
        // below gives 1 because it finds them.
        EXPECT_EQ(DDI::RefreshDeviceProperties(printer), 0);
        // The model's defaults as the device-property converter writes them.
        std::vector<BYTE> expected(953, 0);
        {
            // A data manager of the test's own computes the expected bytes, so the comparison
            // follows the model file and needs no fixed copy of the 953 bytes.
            UIProc::CDataMgr data;
            ASSERT_EQ(data.Initialize(printer, nullptr, 24, 0), 1);
            ASSERT_EQ(data.PropertyConverter().GetDeviceProperty(expected.data(), data.Core(), 0), 1);
        }
        // Larger than the expected 953 bytes, so that a longer value would be read whole. After
        // the resize the comparison covers the length as well as the contents.
        std::vector<BYTE> stored(2000, 0);
        DWORD type = 0, size = 0;
        ASSERT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"ZVDeviceProperty"), &type, stored.data(),
                                  DWORD(stored.size()), &size),
                  DWORD(ERROR_SUCCESS));
        stored.resize(size);
        EXPECT_EQ(stored, expected);
        for (const DDI::ModuleNameCopy& copy : DDI::kModuleNameCopies) {
            WCHAR text[64] = {};
            const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(copy.valueName), &type,
                                             reinterpret_cast<BYTE*>(text), sizeof text, &size);
            // The key missing from the INI must leave no value behind, not even an empty one. The
            // other copies are checked in full in that row too.
            if (c.withoutB6x86 && std::u16string(copy.valueName) == u"QKAPIB6Namex86") {
                EXPECT_NE(rc, DWORD(ERROR_SUCCESS));
                continue;
            }
            EXPECT_EQ(rc, DWORD(ERROR_SUCCESS)) << zv::ToUtf8(copy.valueName);
            EXPECT_EQ(type, DWORD(REG_SZ));
            EXPECT_EQ(std::u16string(text), u"zvqkapi.dll") << zv::ToUtf8(copy.valueName);
            // "zvqkapi.dll" has 11 characters. With the zero that makes 12, and at two bytes each
            // 24.
            EXPECT_EQ(size, 24u) << "with its terminating zero";
        }
        DWORD monitor = 0;
        const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"LPT_MonitorPRIUp"), &type,
                                         reinterpret_cast<BYTE*>(&monitor), 4, &size);
        // One comparison serves both rows. With the bit the value must be there, be a REG_DWORD
        // and hold 1. Without it that combination must not come about.
        EXPECT_EQ(rc == ERROR_SUCCESS && monitor == 1 && type == REG_DWORD, c.monitorBit);
        // A printer that has its properties is left as it is.
        std::vector<BYTE> other(953, 0x11);
        // A value of the right size with contents the converter did not make, so that a refresh
        // that wrote anyway would be noticed.
        ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"ZVDeviceProperty"), REG_BINARY, other.data(), 953),
                  DWORD(ERROR_SUCCESS));
        EXPECT_EQ(DDI::RefreshDeviceProperties(printer), 1);
        GetPrinterDataW(printer, const_cast<LPWSTR>(u"ZVDeviceProperty"), &type, stored.data(), 953, &size);
        EXPECT_EQ(stored[500], 0x11);
        // A null printer gives 0 as well, so a caller cannot tell it from a first write by the
        // result alone.
        EXPECT_EQ(DDI::RefreshDeviceProperties(nullptr), 0);
        ClosePrinter(printer);
        settings_test::WriteText(IniHostPath(), ini);
        settings_test::WriteText(model, saved);
    }
}

TEST_F(Manager, TonerIntervalAndInstallLanguageAreStored) {
    HANDLE printer = OpenPrinterHandle();
    UIProc::CDataMgr data;
    ASSERT_EQ(data.Initialize(printer, nullptr, 0, 0), 1);
    DDI::CIFAUDF store;
    store.SetNames(kPrinter, kDriver);
    DWORD interval = 0;
    data.Core()->SelectItemById(245, 6, 1, 0);
    // Reads the interval from the core's current items, so the selection just above has to come
    // first.
    DDI::StoreTonerInterval(&data, data.Core());
    ASSERT_TRUE(store.ReadTonerInterval(&interval));
    EXPECT_EQ(interval, 6u);
    // 245 still holds 6 at this point, and 831 at 1 has to win over it.
    data.Core()->SelectItemById(831, 1, 1, 0);
    DDI::StoreTonerInterval(&data, data.Core());
    ASSERT_TRUE(store.ReadTonerInterval(&interval));
    EXPECT_EQ(interval, 0xFFFFFFFFu) << "automatic acquisition off, whatever 245 holds";
    ClosePrinter(printer);

    // The installer's language, from the registry into the store.
    EXPECT_FALSE(DDI::CopyInstallLanguage(kDriver)) << "nothing in the registry";
    const std::u16string key = std::u16string(u"SOFTWARE\\ZAVRO\\PRINTER\\") + kDriver;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The zero is stored first and must count as nothing chosen. The same value name is then
    // overwritten with 0x407, which is taken.
    DWORD zero = 0, german = 0x407;
    RegSetValueExW(k, u"InstallDefaultLang", 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4);
    EXPECT_FALSE(DDI::CopyInstallLanguage(kDriver)) << "a zero is no choice";
    RegSetValueExW(k, u"InstallDefaultLang", 0, REG_DWORD, reinterpret_cast<BYTE*>(&german), 4);
    RegCloseKey(k);
    EXPECT_TRUE(DDI::CopyInstallLanguage(kDriver));
    std::vector<uint8_t> value;
    // The copy lies under a subkey and a slightly different name than the source. 0x407 as a
    // little-endian DWORD gives the bytes 07, 04, 0 and 0.
    ASSERT_TRUE(StoreGet(key + u"\\MultiLanguage", u"InstallDefaultLangID", &value));
    EXPECT_EQ(value, (std::vector<uint8_t>{0x07, 0x04, 0, 0}));
}

TEST_F(Manager, CfgxKeyOfAFileThroughTheExportByName) {
    HMODULE zvui = LoadLibraryW(u"" ZV_UI_MODULE_W);
    ASSERT_NE(zvui, nullptr);
    using KeyFn = WORD (*)(LPCSTR path, char* buffer, BOOL skipKey);
    // The export is found by name and cast by hand, so KeyFn has to match its real signature. The
    // compiler cannot check that.
    auto getKey = reinterpret_cast<KeyFn>(GetProcAddress(zvui, "GetCfgxKey"));
    ASSERT_NE(getKey, nullptr);
    const fs::path dir = zv::MapPathUtf8("C:\\Keys");
    fs::create_directories(dir);
    std::string bytes(512, 'x');
    // Gives the columns different contents. A file of one repeated character would have the same
    // sum in all sixteen, and mixed-up columns would go unseen.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 3);
    settings_test::WriteText(dir / "k512.bin", bytes);
    settings_test::WriteText(dir / "k511.bin", bytes.substr(0, 511));
    char key[48] = {};
    // One byte below the smallest accepted size. Together with the null buffer, the missing file
    // and the null path, the four ways to get 0 are tried before the calls that succeed.
    EXPECT_EQ(getKey("C:\\Keys\\k511.bin", key, FALSE), 0);
    EXPECT_EQ(getKey("C:\\Keys\\k512.bin", nullptr, FALSE), 0);
    EXPECT_EQ(getKey("C:\\Keys\\none.bin", key, FALSE), 0);
    EXPECT_EQ(getKey(nullptr, key, FALSE), 0);
    ASSERT_EQ(getKey("C:\\Keys\\k512.bin", key, FALSE), 1);
    // Sixteen column sums of the bytes from offset 256 on: the last 256.
    EXPECT_EQ(std::string(key), install_test::SumKey(bytes));
    // With skipKey set the bytes do not matter: the buffer gets 32 zeros in place of the 32 digits
    // just read.
    ASSERT_EQ(getKey("C:\\Keys\\k512.bin", key, TRUE), 1);
    EXPECT_EQ(std::string(key), std::string(32, '0')) << "the key that waives the check";
    // The sample model as committed and as installed: each one's key is the
    // one stamped into its header.
    settings_test::WriteText(dir / "ZVP4500C.XML", ReadText(settings_test::SourceDir() / "samples/model/ZVP4500C.XML"));
    const std::string installed = zv::ToUtf8(zv::spool::DriverFolderWindows(kDriver)) + "\\ZVP4500C.XML";
    // The first of a pair is the path on the host, for reading the model here. The second is the
    // Windows path of the same file, which the export takes.
    for (const auto& [file, path] : {std::pair{dir / "ZVP4500C.XML", std::string("C:\\Keys\\ZVP4500C.XML")},
                                     std::pair{DriverFile("ZVP4500C.XML"), installed}}) {
        SCOPED_TRACE(path);
        const std::string model = ReadText(file);
        const size_t at = model.find("<ar a=\"");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(getKey(path.c_str(), key, FALSE), 1);
        // The searched text is 7 characters long, so the stamped key starts at at + 7 and runs for
        // 32 digits.
        EXPECT_EQ(std::string(key), model.substr(at + 7, 32));
    }
    // getKey points into this module and must not be called after this.
    FreeLibrary(zvui);
}

TEST_F(Manager, NamesValuesAndDialogTablesFromTheOpenedCore) {
    Opened o;
    ASSERT_EQ(o.result, 1);
    CUIProcMgr& m = *o.manager;
    // Starts with other contents, so that a call that appended or left the text alone would not
    // pass.
    std::u16string text = u"stale";
    ASSERT_EQ(m.GetFunctionName(200, text), 1);
    EXPECT_EQ(text, u"Paper Size");
    ASSERT_EQ(m.GetFunctionValueText(200, 9, text), 1);
    EXPECT_EQ(text, u"A4") << "a choice shows its item's string";
    // The value is set first, and the text is then asked for with item 0. The 15 comes out in
    // tenths for 416 and unchanged for 300, as in the formatting test above.
    ASSERT_EQ(m.Core()->SetCurrentItemXValue(416, 15), 1);
    ASSERT_EQ(m.GetFunctionValueText(416, 0, text), 1);
    EXPECT_EQ(text, u"1.5");
    ASSERT_EQ(m.Core()->SetCurrentItemXValue(300, 15), 1);
    ASSERT_EQ(m.GetFunctionValueText(300, 0, text), 1);
    EXPECT_EQ(text, u"15");
    // The control table of a page template, built on the first request; a
    // template that does not exist has none.
    const ControlTableEntry* table = UIProc::FindDialogResource(1000, &m);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->controlId, 0u);
    // Compares the pointers and not the contents: a second request must hand out the table that
    // was already built.
    EXPECT_EQ(UIProc::FindDialogResource(1000, &m), table) << "cached";
    EXPECT_EQ(UIProc::FindDialogResource(4242, &m), nullptr);
    EXPECT_TRUE(DDI::HasDialogTemplate(&m, 1000));
    EXPECT_FALSE(DDI::HasDialogTemplate(&m, 4242));
    EXPECT_FALSE(DDI::HasDialogTemplate(nullptr, 1000));
    // Both calls return the count after the change, so one add gives 1 and its release 0.
    EXPECT_EQ(m.AddHookRef(), 1);
    EXPECT_EQ(m.ReleaseHookRef(), 0);
}

TEST_F(Manager, TheBidirectionalClientIsMadeEmptyAndReleasedBeforeTheLibrary) {
    std::error_code ec;
    fs::copy_file(ZV_QKAPI_LIBRARY, DriverFile("zvqkapi.so"), ec);
    // Stays in place for the whole test, and must be there before a manager is opened so that the
    // client it makes is the recording one.
    bidi_test::Install recording;
    bidi_test::Record& r = bidi_test::Shared();
    {
        Opened o;
        ASSERT_EQ(o.result, 1);
        ASSERT_NE(o.manager->BidiLibrary(), nullptr);
        EXPECT_EQ(r.made, 1);
        EXPECT_TRUE(r.calls.empty()) << "made empty: the client asks nothing at the start";
        // The pages reach the client through the manager's face.
        r.manager = o.manager.get();
        DDI::TonerAndPhotoStatusRecord stored;
        EXPECT_EQ(o.manager->BidiClient()->AutoAcquire(nullptr, o.manager.get()), 1);
        EXPECT_EQ(o.manager->BidiClient()->ReadStoredStatus(o.manager.get(), &stored), 1);
    }
    // Checked after the block, because "release" is recorded when the manager goes away. It has to
    // come last and just once.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"AutoAcquire", "ReadStoredStatus", "release"}));
    EXPECT_TRUE(r.releasedAfterIni) << "the INI reader goes first";
    EXPECT_TRUE(r.releasedBeforeLibrary) << "the client's release may still call the library";

    // A manager whose first layer fails makes no client.
    r = bidi_test::Record{};
    const std::string ini = ReadText(IniHostPath());
    std::string cut = ini;
    const size_t at = cut.find("\nStringData=");
    ASSERT_NE(at, std::string::npos);
    cut.erase(at + 1, cut.find('\n', at + 1) - at);
    settings_test::WriteText(IniHostPath(), cut);
    {
        Opened o;
        EXPECT_EQ(o.result, 0);
        // Both the pointer and the count below are checked: a client that was made and dropped
        // again would leave the pointer null too.
        EXPECT_EQ(o.manager->BidiClient(), nullptr);
    }
    EXPECT_EQ(r.made, 0);
    settings_test::WriteText(IniHostPath(), ini);
}

TEST_F(Manager, SetFormConfirmHandsTheLibraryItsSixArguments) {
    {
        Opened o;
        ASSERT_EQ(o.manager->FormLibrary(), nullptr);
        EXPECT_EQ(UIProc::SetFormConfirm(o.manager.get(), nullptr), 0) << "no library";
    }
    // A null manager gives 0 like a missing library, without being looked into.
    EXPECT_EQ(UIProc::SetFormConfirm(nullptr, nullptr), 0);
    std::error_code ec;
    fs::copy_file(ZV_PANE5_MODULE, DriverFile("zvpane5.so"), ec);
    const fs::path transcript = zv::Root() / "pane5.txt";
    setenv("ZV_PANE5_TRANSCRIPT", transcript.c_str(), 1);
    // The library is told zvui's full path in the driver's folder (the INI's
    // UserIFModule), and the printer by its ANSI name.
    const std::string zvui = zv::ToUtf8(zv::spool::DriverFolderWindows(kDriver)) + "\\zvui.dll";
    struct Case {
        const char* what;
        DWORD f800, f822;
        const char* answer;  // ZV_PANE5_CONFIRM
        // The builder is called by SetFormConfirm to fill the request. Null stands for the
        // built-in one, whose first word is the colour kind, so kind 1 shows as the bytes 01 00.
        UIProc::FormRequestBuilder builder;
        LONG result;
        const char* request;  // how the request's bytes start (null: not asked)
    } const cases[] = {
        {"800 at 1: colour kind 1 in the request's first word", 1, 0, "5", nullptr, 5, "0100"},
        {"800 at 2: colour kind 2; the library's negative answer passed on", 2, 3, "-3", nullptr, -3, "0200"},
        {"the builder's request reaches the library unchanged", 1, 2, "1", PatternRequest, 1, "a0a1a2a3a4a5"},
        {"a request that cannot be made: 0, nothing asked", 1, 1, "9", NoRequest, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("ZV_PANE5_CONFIRM", c.answer, 1);
        // The builder is kept outside the manager and lasts beyond this row. Each row sets its
        // own, and null is set again after the loop so that later callers get the built-in one.
        UIProc::SetFormRequestBuilder(c.builder, nullptr);
        Opened o;
        ASSERT_EQ(o.result, 1);
        ASSERT_NE(o.manager->FormLibrary(), nullptr);
        ASSERT_EQ(o.manager->Core()->SelectItemById(800, c.f800, 1, 0), 1);
        ASSERT_EQ(o.manager->Core()->SelectItemById(822, c.f822, 1, 0), 1);
        // Removed after the opening and right before the call, so that neither the opening nor the
        // row before leaves a line that LastCall could take for this one.
        fs::remove(transcript, ec);
        EXPECT_EQ(UIProc::SetFormConfirm(o.manager.get(), nullptr), c.result);
        const std::string line = LastCall(ReadText(transcript), "ZVSetFormConfirm");
        if (c.request == nullptr) {
            EXPECT_EQ(line, "");
            continue;
        }
        // The request is printed longer than the row gives it, so its beginning alone is compared.
        // What follows it is compared in full below.
        ASSERT_EQ(line.rfind(std::string("ZVSetFormConfirm request=") + c.request, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.find(" printer=")),
                  " printer=ZV-P4500 zvui=" + zvui + " form=0 source=" + std::to_string(c.f822))
            << "the printer, zvui, the value of 230 (the model's default item 0) and that of 822";
    }
    UIProc::SetFormRequestBuilder(nullptr, nullptr);
    unsetenv("ZV_PANE5_CONFIRM");
    unsetenv("ZV_PANE5_TRANSCRIPT");
}

TEST_F(Manager, TheTonerIntervalKeyUsesThePlainPrinterName) {
    // A printer name with a server, a plain name and a suffix: the interval
    // lives under "TempSTS\P1" and a manager of that name reads it back.
    const std::u16string odd = u"\\\\srv\\P1,suffix";
    HANDLE printer = OpenPrinterHandle();
    {
        UIProc::CDataMgr data;
        ASSERT_EQ(data.Initialize(printer, nullptr, 0, 0), 1);
        // The printer information as a connection of that name reports it.
        auto* info = const_cast<PRINTER_INFO_2W*>(data.Manager().Creator().PrinterInfo());
        ASSERT_NE(info, nullptr);
        // The printer information belongs to the data manager, so its own name pointer is kept and
        // put back before the block ends. The borrowed text in odd lives until the end of the
        // test.
        LPWSTR own = info->pPrinterName;
        info->pPrinterName = const_cast<LPWSTR>(odd.c_str());
        ASSERT_EQ(data.Core()->SelectItemById(245, 6, 1, 0), 1);
        DDI::StoreTonerInterval(&data, data.Core());
        info->pPrinterName = own;
    }
    std::vector<uint8_t> value;
    ASSERT_TRUE(StoreGet(std::u16string(settings_test::kModelKey) + u"\\TempSTS\\P1", u"TonerInterval", &value));
    EXPECT_EQ(value, (std::vector<uint8_t>{6, 0, 0, 0}));
    EXPECT_FALSE(StoreGet(std::u16string(settings_test::kModelKey) + u"\\TempSTS\\ZV-P4500", u"TonerInterval", &value))
        << "not under the printer of the handle";
    {
        // The name given here and the printer behind the handle differ on purpose. Reading 6 shows
        // that the interval's key is made from the name, cut down to "P1", and not from the
        // handle.
        CUIProcMgr manager(odd.c_str(), printer, 0, 0);
        ASSERT_EQ(manager.Initialize(nullptr, 1), 1);
        EXPECT_EQ(Current(manager, 245), 6u);
        EXPECT_EQ(Current(manager, 831), 0u);
    }
    Opened plain;
    EXPECT_EQ(Current(*plain.manager, 245), 12u) << "the printer's own name has no stored interval";
    ClosePrinter(printer);
}
