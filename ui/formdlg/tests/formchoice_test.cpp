// The controls of the form selection, preset, registration, deletion and
// browse dialogs, run as modal dialogs of the installed sample with scripts:
// list choices, clicks and typed names, the message boxes answered and
// recorded, the UI core's functions and the controls' states read back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ui/formdlg/formdelete.h"
#include "ui/formdlg/formpreset.h"
#include "ui/formdlg/formregister.h"
#include "ui/formdlg/formselect.h"
#include "ui/formdlg/tests/formdialogs_fixture.h"
#include "ui/forms/formpresets.h"
#include "ui/formdlg/formregjobs.h"
#include "ui/settings/driver_devmode.h"

using namespace formdlg_test;

namespace {

using S = zv::InputStep;

// Takes entries by index, counted from 0. A multiple-selection list can be given several at once,
// as the browse test does with {0, 1, 2}.
S Select(int control, std::vector<int> indices) {
    S s = Step(S::Select, control);
    s.indices = std::move(indices);
    return s;
}
// An Answer step stands before the click that raises the box. The click does not return until the
// box is closed, so a step placed after it would come too late.
S Answer(int id) { return Step(S::AnswerBox, 0, u"", id); }
// The name is only a label. Observers find it in step.text and file what they read back under it,
// so each Render in a script needs its own name.
S Render(const char16_t* name) { return Step(S::Render, 0, name); }

// What a control shows: 0 shown, 1 hidden, 2 disabled (as Refresh sets it).
int StateOf(HWND dialog, int id) {
    // A control the dialog does not have gives -1, so a wrong id cannot pass for a state. Hidden
    // is tested before disabled: a control that is both reads 1. IsWindowVisible also looks at the
    // parents, so the dialog itself has to be showing.
    HWND c = GetDlgItem(dialog, id);
    if (!c) return -1;
    if (!IsWindowVisible(c)) return 1;
    return IsWindowEnabled(c) ? 0 : 2;
}

std::vector<std::u16string> ListTexts(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    std::vector<std::u16string> texts;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // LB_GETTEXT copies without a length limit, so an entry must stay below 300 characters
        // with its terminating zero.
        WCHAR text[300] = {};
        SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

// A TCP listener on the loopback that keeps each connection's bytes as one
// job, as a printer's raw-data port takes them.
class RawPort {
public:
    // Binds with port 0, so the system picks a free port, and getsockname reads the number back.
    // If a call fails, port_ stays 0 and no thread starts; the tests therefore check Port() before
    // they use the object.
    RawPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // One connection is served at a time and read to its end before the next accept, so jobs_
        // keeps the order in which the connections were accepted. A connection that closes without
        // sending still counts as a job, an empty one.
        thread_ = std::thread([this] {
            while (!stop_) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) break;
                std::string job;
                char buf[4096];
                for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) job.append(buf, size_t(n));
                ::close(c);
                // A job whose end is reached only after the destructor has set stop_ is dropped.
                if (stop_) break;
                std::lock_guard g(m_);
                jobs_.push_back(std::move(job));
            }
        });
    }
    // The order matters: stop_ is set first, shutdown then wakes the thread blocked in accept, and
    // the descriptor is closed only after the join, so the thread never works on a number the
    // system may have given out again. The join also waits for a connection still being read, so a
    // sender has to close its side.
    ~RawPort() {
        stop_ = true;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    int Port() const { return port_; }
    // The jobs that arrived (waits a little for the last one).
    std::vector<std::string> Take(size_t expected) {
        // Waits at most 200 times 10 ms, about two seconds, and then returns what is there, be it
        // fewer or more jobs than expected. The jobs are moved out, so the next call counts from
        // zero again. Take(0) does not wait at all.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard g(m_);
                if (jobs_.size() >= expected) break;
            }
            usleep(10000);
        }
        std::lock_guard g(m_);
        return std::exchange(jobs_, {});
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Started at the end of the constructor body, when the mutex and the job list declared below
    // it already exist.
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> jobs_;
};

// Adds the script runner and the read-back helpers to the fixture. The tests share one pattern:
// prepare items and form files, run a dialog by its template number with a list of steps, collect
// states in an observer at the Render steps, and compare after the dialog has ended.
class FormChoice : public FormControlDialogs {
protected:
    // Runs the dialog with the steps; the observer sees every step.
    INT_PTR Run(UIProc::CUIProcMgr* manager, WORD templateId, std::vector<S> steps,
                std::function<void(HWND, const S&)> observer = nullptr) {
        zv::InputScript script;
        script.templateId = templateId;
        script.steps = std::move(steps);
        // The script is registered for its template number. A dialog opened from within this one
        // needs a script of its own, registered before Run, as the registration test does for the
        // folder dialog.
        zv::SetDialogInput(script);
        zv::SetInputObserver([&](HWND dialog, const S& step) {
            if (observer) observer(dialog, step);
        });
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager, templateId, 0, 0));
        // If the dialog cannot be created the result is -1, which equals neither IDOK nor
        // IDCANCEL, so a test that compares the result fails.
        const INT_PTR result = dialog ? dialog->DoModal(nullptr) : -1;
        // The registered lambda refers to this call's observer parameter, so it has to be removed
        // before Run returns.
        zv::SetInputObserver(nullptr);
        return result;
    }
    // The texts of the message boxes shown since the last call.
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> boxes;
        // Taking the events empties the record, and events of other kinds are thrown away with it.
        // Tests call TakeWindowEvents before a run so that boxes from earlier steps are not
        // counted.
        for (const auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) boxes.push_back(e.text);
        return boxes;
    }
    std::u16string String(DWORD id) {
        std::u16string t;
        manager_->Resources().GetString(id, &t);
        return t;
    }
    std::u16string Text(UICore::IUICore* core, DWORD fid) {
        std::u16string t;
        core->GetCurrentItemYString(fid, &t, 0);
        return t;
    }
    // Gives 0 when the core leaves the variable untouched, just as Text above gives an empty
    // string.
    DWORD Value(UICore::IUICore* core, DWORD fid) {
        DWORD v = 0;
        core->GetCurrentItemId(fid, &v);
        return v;
    }
    void WriteForm(const char* file, const char* name, uint8_t attrFlag = 1) {
        formtest::FormFileSpec f;
        f.name = name;
        f.colour = 1;  // the colour forms the colour setting lists
        f.attrFlag = attrFlag;
        // ASSERT_TRUE leaves only this helper. The calling test is marked as failed but runs on
        // without the file.
        ASSERT_TRUE(formtest::WriteFormFile(host_, file, f));
    }
};

}  // namespace

TEST_F(FormChoice, SelectionListsChooseFormsAndColours) {
    WriteForm("A.zfp", "FORMA", 2);
    WriteForm("B.zfp", "FORMB", 1);
    SetText(622, folder_);
    std::map<std::u16string, std::vector<std::u16string>> seen;
    std::map<std::u16string, std::vector<int>> states;
    // Starts as black, so the white expected at the end can come only from a pixel that was really
    // read.
    COLORREF backPixel = 0;
    auto note = [&](HWND d, const S& step) {
        // The Hover step serves as a hook: it lets the test change the core's items between two
        // list choices while the dialog is running.
        if (step.op == S::Hover) {
            // The preset text and the colour a repeated choice must keep.
            SetText(634, u"MINE");
            ASSERT_TRUE(Core()->SelectItemById(828, 1, 0, 0));
            return;
        }
        if (step.op != S::Render) return;
        // The number is turned into one character so that it fits among the texts: 2 becomes "2".
        // This reads well only for values from 0 to 9.
        seen[step.text] = {Text(Core(), 632), Text(Core(), 698), Text(Core(), 634),
                           std::u16string(1, char16_t(u'0' + Value(Core(), 828)))};
        states[step.text] = {StateOf(d, UIProc::kSelBrowseButton), StateOf(d, UIProc::kSelSourceText)};
        if (step.text == u"start") seen[u"list"] = ListTexts(d, UIProc::kSelFrontList);
        if (step.text == u"back none") {
            HWND back = GetDlgItem(d, UIProc::kSelBackImage);
            RECT r{};
            GetClientRect(back, &r);
            // Reads the pixel in the middle of the preview control.
            backPixel = At(back, r.right / 2, r.bottom / 2);
            seen[u"back"] = {Text(Core(), 633), Text(Core(), 699)};
        }
    };
    // Index 0 is the entry for no form, so FORMA is 1 and FORMB is 2. The back list goes to 2
    // before it returns to 0: without that detour the empty back items would prove nothing, as
    // they could have been empty all along.
    EXPECT_EQ(Run(manager_.get(), 1250,
                  {Render(u"start"), Select(UIProc::kSelFrontList, {1}), Render(u"chosen"),
                   Step(S::Hover, UIProc::kSelFrontList), Select(UIProc::kSelFrontList, {1}), Render(u"again"),
                   Select(UIProc::kSelFrontList, {0}), Render(u"none"), Select(UIProc::kSelBackList, {2}),
                   Select(UIProc::kSelBackList, {0}), Render(u"back none"), Step(S::Click, IDOK)},
                  note),
              IDOK);
    EXPECT_EQ(seen[u"list"], (std::vector<std::u16string>{String(20145), u"FORMA", u"FORMB"}));
    EXPECT_EQ(states[u"start"], (std::vector<int>{0, 0})) << "the folder source: browse and folder shown";
    // Entry 1: its name and file, the colour of its attribute flag 2, the
    // preset text reset.
    EXPECT_EQ(seen[u"chosen"], (std::vector<std::u16string>{u"FORMA", u"A.zfp", String(20150), u"2"}));
    // The same entry again: neither the preset text nor the colour change.
    EXPECT_EQ(seen[u"again"], (std::vector<std::u16string>{u"FORMA", u"A.zfp", u"MINE", u"1"}));
    // Only the name and the file are checked after the change to entry 0, not the preset text or
    // the colour.
    EXPECT_EQ(seen[u"none"][0], u"");
    EXPECT_EQ(seen[u"none"][1], u"");
    // The back list back at entry 0: no back form, its preview painted blank.
    EXPECT_EQ(seen[u"back"], (std::vector<std::u16string>{u"", u""}));
    EXPECT_EQ(backPixel, RGB(255, 255, 255));
}

TEST_F(FormChoice, ChosenFormsReachTheDevmode) {
    WriteForm("A.zfp", "FORMA", 2);
    WriteForm("B.zfp", "FORMB", 1);
    SetText(622, folder_);
    // Both forms come from the folder list, front FORMA and back FORMB, and OK must leave them in
    // the core, because the DEVMODE is built from the core after the dialog is gone.
    EXPECT_EQ(Run(manager_.get(), 1250,
                  {Select(UIProc::kSelFrontList, {1}), Select(UIProc::kSelBackList, {2}), Step(S::Click, IDOK)}),
              IDOK);
    // Forms switched on (the overlay page's check box, 511) with the
    // resident-form kind (822 at 1): the DEVMODE made afterwards carries
    // the chosen front and back forms, their files and the folder in its
    // paper-source detail block.
    UICore::IUICore* core = Core();
    ASSERT_TRUE(core->SelectItemById(511, 1, 0, 0));
    ASSERT_TRUE(core->SelectItemById(822, 1, 0, 0));
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    ASSERT_TRUE(manager_->DevmodeConverter().GetDEVMODE(devmode.data(), core, 0));
    // Reads UTF-16 with the low byte first from a byte offset, up to a zero character or the end
    // of the block. The bytes 46 00 give 0x46, the letter F. Working on single bytes avoids any
    // demand on alignment.
    auto text = [&](size_t offset) {
        std::u16string t;
        for (size_t i = offset; i + 1 < devmode.size() && (devmode[i] || devmode[i + 1]); i += 2)
            t += char16_t(devmode[i] | devmode[i + 1] << 8);
        return t;
    };
    // Front and back use the same layout 120 bytes apart: the names are at 3644 and 3764, and each
    // file name follows 56 bytes after its form name, at 3700 and 3820.
    EXPECT_EQ(text(3644), u"FORMA");
    EXPECT_EQ(text(3700), u"A.zfp");
    EXPECT_EQ(text(3764), u"FORMB");
    EXPECT_EQ(text(3820), u"B.zfp");
    EXPECT_EQ(text(3120), folder_);
    EXPECT_EQ(devmode[3112] & 1, 1) << "forms on";
    EXPECT_EQ(devmode[3116], 1) << "the resident-form kind";
}

TEST_F(FormChoice, PrinterSourceDisablesBrowseAndHidesTheFolder) {
    // Item 242 chooses where the forms come from: 5 is the printer and 1 the folder. It is set
    // before the dialog opens, so the states read are those of the first display.
    ASSERT_TRUE(Core()->SelectItemById(242, 5, 0, 0));
    std::vector<int> states;
    zv::TakeWindowEvents();
    EXPECT_EQ(Run(manager_.get(), 1250, {Render(u"printer"), Step(S::Click, 2)},
                  [&](HWND d, const S& step) {
                      if (step.op == S::Render)
                          states = {StateOf(d, UIProc::kSelBrowseButton), StateOf(d, UIProc::kSelSourceText)};
                  }),
              IDCANCEL);
    // Browse is there but disabled (2), and the folder text is hidden altogether (1).
    EXPECT_EQ(states, (std::vector<int>{2, 1}));
    // The sample printer has no bidirectional library: the list stays empty
    // without a word.
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{});
}

TEST_F(FormChoice, PagesRadiosSetTheLabels) {
    std::map<std::u16string, std::vector<std::u16string>> labels;
    auto note = [&](HWND d, const S& step) {
        if (step.op == S::Render)
            labels[step.text] = {ItemText(d, UIProc::kSelFrontLabel), ItemText(d, UIProc::kSelBackLabel),
                                 std::u16string(1, char16_t(u'0' + Value(Core(), 827)))};
    };
    Run(manager_.get(), 1250,
        {Step(S::Click, UIProc::kSelOddEvenRadio), Render(u"odd"), Step(S::Click, UIProc::kSelAllPagesRadio),
         Render(u"all"), Step(S::Click, 2)},
        note);
    // Odd and even pages give both lists a label and set item 827 to 3. All pages sets it to 1,
    // gives the front list a different label and leaves the back label blank.
    EXPECT_EQ(labels[u"odd"], (std::vector<std::u16string>{String(50854), String(50851), u"3"}));
    EXPECT_EQ(labels[u"all"], (std::vector<std::u16string>{String(50850), u"", u"1"}));
}

namespace {

// The sample driver on a network printer at 127.0.0.1 whose web side is
// the fake printer's, with a status utility naming its library.
struct NetworkPrinter {
    // Returns early when the printer has no manager, so a test has to check printer.manager before
    // it uses the object. Tests that send no jobs can leave the raw port at its default.
    NetworkPrinter(const char16_t* name, webtest::WebPeer& peer, int rawPort = 9100)
        : printer(name, Port(rawPort)) {
        if (!printer.manager) return;
        // The fake printer presents its own certificate, so that certificate is entered as the CA
        // file for the encrypted connection.
        formtest::SetMachineText("SOFTWARE\\ZV\\Internet", "CAFile", peer.Certificate().string());
        // A transfer time-out a loaded two-core machine does not reach: the
        // fake printer's encrypted answers once took over 3 s there.
        formtest::SetMachineDword("SOFTWARE\\ZV\\Internet", "TransferTimeoutMs", 20000);
        const std::string model = "SOFTWARE\\ZAVRO\\PRINTER\\" + zv::ToUtf8(settings_test::kDriver);
        formtest::SetMachineDword(model.c_str(), "WebPort", DWORD(peer.Port()));
        UIProc::CUIProcMgr& m = *printer.manager;
        // The flag is set only when the manager has a status utility and that utility has taken
        // over the block with the library path, which it reports with 1.
        if (m.StatusUtility() && m.StatusUtility()->AdoptInformation(UtilityBlock("C:\\Util\\bidi.dll"), 3) == 1)
            m.SetFlags(m.Flags() | UIProc::kMgrStatusUtility);
    }
    // Static because it is called in the initialiser list, before the printer member exists.
    static zv::spool::PortSpec Port(int raw) {
        zv::spool::PortSpec port;
        port.name = u"IP_127.0.0.1";
        port.kind = zv::spool::PortKind::TcpIp;
        port.address = u"127.0.0.1";
        port.portNumber = DWORD(raw);
        return port;
    }
    KeepingPrinter printer;
};

Forms::FormListEntry PrinterEntry(const char* name, const std::string& address) {
    Forms::FormListEntry e;
    // The zero fill supplies the terminating zeros: the copies below bring none and check no
    // length, so name and address must be shorter than their fields.
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, name, std::strlen(name));
    std::memcpy(e.record, "FMI001", 6);
    e.length = 80;
    std::memcpy(e.imageAddress, address.data(), address.size());
    return e;
}

}  // namespace

// Calls LoadPreview directly on a list whose dialog is never run, with entries made by hand. Each
// case differs in one respect from the form that works: the bytes of its file or the host in its
// address.
TEST_F(FormChoice, PrinterPreviewsOnlyWholeJpegsOfThePrinter) {
    bool ready = false;
    webtest::WebPeer& peer = LoginPeer(&ready);
    ASSERT_TRUE(ready) << peer.Error();
    fs::create_directories(peer.Files() / "forms");
    // A JPEG starts with FF D8 and ends with FF D9. The bytes between are no real picture, so the
    // check can rest only on the two markers.
    const std::string whole = {char(0xFF), char(0xD8), 1, 2, 3, char(0xFF), char(0xD9)};
    const std::string endsD8 = {char(0xFF), char(0xD8), 1, char(0xFF), char(0xD8)};
    std::ofstream(peer.Files() / "forms" / "whole.jpg", std::ios::binary) << whole;
    std::ofstream(peer.Files() / "forms" / "one.jpg", std::ios::binary) << char(0xFF);
    std::ofstream(peer.Files() / "forms" / "d8.jpg", std::ios::binary) << endsD8;
    NetworkPrinter net(u"ZV Form Preview", peer);
    ASSERT_NE(net.printer.manager, nullptr);
    UIProc::CUIProcMgr* m = net.printer.manager.get();
    ASSERT_TRUE(m->Core()->SelectItemById(242, 5, 0, 0));
    UIProc::CFormSelectDlg dialog(m, 1250, 0);
    const std::string base = "https://127.0.0.1:" + std::to_string(peer.Port());
    // AWAY has the same path as the form that works, so the host is what makes the difference.
    std::vector<Forms::FormListEntry> forms = {
        PrinterEntry("WHOLE", base + "/forms/whole.jpg"), PrinterEntry("ONE", base + "/forms/one.jpg"),
        PrinterEntry("D8", base + "/forms/d8.jpg"), PrinterEntry("AWAY", "https://192.0.2.7/forms/whole.jpg")};
    // The dialog's three fields have to describe the same forms, since no printer is asked to fill
    // them here.
    dialog.currentList = UIProc::PrinterFormEntries(forms);
    dialog.currentCount = DWORD(forms.size());
    dialog.printerList = forms;
    UIProc::CEmbedFormListBase list(&dialog, UIProc::kSelFrontList);
    struct Case {
        const char16_t* name;
        bool preview;
        int boxes;
    } cases[] = {
        {u"WHOLE", true, 0},
        {u"ONE", false, 0},   // one byte: dropped without a word
        {u"D8", false, 0},    // ends in FF D8
        {u"AWAY", false, 1},  // another host: refused, 7026
    };
    zv::TakeWindowEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.name));
        // The same list object is used for all cases. After WHOLE it holds a picture, so the null
        // expected for ONE also shows that a failed load does not leave the former preview
        // standing.
        list.LoadPreview(c.name);
        ASSERT_EQ(list.CurrentFormImage() != nullptr, c.preview);
        if (c.preview) {
            EXPECT_EQ(std::string(list.CurrentFormImage()->jpeg.begin(), list.CurrentFormImage()->jpeg.end()), whole);
        }
        EXPECT_EQ(Boxes().size(), size_t(c.boxes));
    }
    EXPECT_EQ(peer.Log().find("192.0.2.7"), std::string::npos) << "nothing asked of another host";
    // The folder source frees a preview and fetches none.
    list.LoadPreview(u"WHOLE");
    // The preview must exist at this point, otherwise the null after the change of source would
    // not show that it was freed.
    ASSERT_NE(list.CurrentFormImage(), nullptr);
    ASSERT_TRUE(m->Core()->SelectItemById(242, 1, 0, 0));
    list.LoadPreview(u"WHOLE");
    EXPECT_EQ(list.CurrentFormImage(), nullptr);
    // The two markers with nothing between them are enough, so four bytes count as whole. A single
    // byte cannot hold even one marker.
    EXPECT_TRUE(UIProc::IsWholeJpeg(reinterpret_cast<const BYTE*>("\xFF\xD8\xFF\xD9"), 4));
    EXPECT_FALSE(UIProc::IsWholeJpeg(reinterpret_cast<const BYTE*>("\xFF"), 1));
}

namespace {

// Fills a preset of the files kind. The copies add no terminating zero and check no length, so the
// names must fit their fields. The values 2, 2 and 1 for items 827 to 829 are what the combo test
// expects to find in the core later.
Forms::FormPreset Preset(const char16_t* name, const char16_t* front = u"FORMA", const char16_t* file = u"A.zfp") {
    Forms::FormPreset p;
    p.kind = Forms::kPresetFiles;
    p.value827 = 2;
    p.value828 = 2;
    p.value829 = 1;
    std::u16string n = name, f = front, x = file;
    std::copy(n.begin(), n.end(), p.presetName);
    std::copy(f.begin(), f.end(), p.firstName);
    std::copy(x.begin(), x.end(), p.firstFile);
    return p;
}

// Reads the preset file again at each call, so it shows what is stored in the folder and not what
// a dialog still holds.
std::vector<std::u16string> PresetNames(const std::u16string& folder) {
    std::vector<std::u16string> names;
    for (const auto& r : Forms::ReadFormPresets(folder.c_str(), Forms::kPresetFiles))
        names.push_back(UIProc::PresetName(r));
    return names;
}

}  // namespace

TEST_F(FormChoice, PresetDialogSavesAndDeletes) {
    SetText(622, folder_);
    fs::create_directories(host_);
    // The save dialog takes the form from the core, so name and file are set there directly and no
    // selection dialog is needed.
    SetText(632, u"FORMA");
    SetText(698, u"A.zfp");
    // A name of 45 characters is saved as its first 41.
    const std::u16string long45(45, u'n');
    EXPECT_EQ(Run(manager_.get(), 1251, {Step(S::SetText, UIProc::kSdpNameText, long45), Step(S::Click, 19104)}),
              IDOK);
    EXPECT_EQ(PresetNames(folder_), (std::vector<std::u16string>{long45.substr(0, 41)}));
    EXPECT_EQ(Text(Core(), 634), long45.substr(0, 41));

    // An existing name asks 5022 first: No keeps the file, Yes rewrites it.
    ASSERT_EQ(Forms::AddFormPreset(folder_.c_str(), Preset(u"P1", u"OLD")), 1);
    zv::TakeWindowEvents();
    // No and Yes both end the dialog with IDOK, so the result does not tell whether the preset was
    // written; the records have to be read.
    EXPECT_EQ(Run(manager_.get(), 1251, {Step(S::SetText, 19103, u"P1"), Answer(IDNO), Step(S::Click, 19104)}), IDOK);
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{String(5022)}));
    EXPECT_EQ(Run(manager_.get(), 1251, {Step(S::SetText, 19103, u"P1"), Answer(IDYES), Step(S::Click, 19104)}), IDOK);
    auto records = Forms::ReadFormPresets(folder_.c_str(), Forms::kPresetFiles);
    // Still two records, with P1 second: the rewrite replaces the record in its place and appends
    // nothing.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(UIProc::PresetName(records[1]), u"P1");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(records[1].firstName), 5), u"FORMA");

    // Delete follows the typed name for its state, and deletes the preset
    // selected in the list.
    std::vector<int> deleteStates;
    auto note = [&](HWND d, const S& step) {
        if (step.op == S::Render) deleteStates.push_back(StateOf(d, UIProc::kSdpDeleteButton));
    };
    // The preset list has no entry for none, so index 1 is the second record, P1. The unknown name
    // leaves Delete disabled (2), choosing P1 enables it (0), and after Yes only the long name
    // remains.
    EXPECT_EQ(Run(manager_.get(), 1251,
                  {Step(S::SetText, 19103, u"nobody"), Render(u"unknown"), Select(UIProc::kSdpPresetList, {1}),
                   Render(u"chosen"), Answer(IDYES), Step(S::Click, UIProc::kSdpDeleteButton)},
                  note),
              IDOK);
    EXPECT_EQ(deleteStates, (std::vector<int>{2, 0}));
    EXPECT_EQ(PresetNames(folder_), (std::vector<std::u16string>{long45.substr(0, 41)}));

    // A 21st preset of the kind: 7016, the dialog stays open (Cancel ends it).
    for (int i = 1; i < 20; ++i)
        ASSERT_EQ(Forms::AddFormPreset(folder_.c_str(), Preset((u"Q" + std::u16string(1, char16_t(u'A' + i))).c_str())),
                  1);
    ASSERT_EQ(PresetNames(folder_).size(), 20u);
    zv::TakeWindowEvents();
    // The second click, Cancel, is reached only because the refused save left the dialog open; a
    // save that went through would have given IDOK.
    EXPECT_EQ(Run(manager_.get(), 1251, {Step(S::SetText, 19103, u"NEW"), Step(S::Click, 19104), Step(S::Click, 2)}),
              IDCANCEL);
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{String(7016)}));
    EXPECT_EQ(PresetNames(folder_).size(), 20u);
}

TEST_F(FormChoice, PresetWriteFailureIsReportedAndTheDialogStaysOpen) {
    // A folder that does not exist: the preset cannot be written.
    SetText(622, u"C:\\NoSuchFormFolder\\");
    zv::TakeWindowEvents();
    EXPECT_EQ(Run(manager_.get(), 1251, {Step(S::SetText, 19103, u"LOST"), Step(S::Click, 19104), Step(S::Click, 2)}),
              IDCANCEL);
    std::u16string expected = String(7042);
    // Puts the preset's name where the message has %s. If the text had no %s, find would return
    // npos and replace would throw, so the test would fail here.
    expected.replace(expected.find(u"%s"), 2, u"LOST");
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{expected}));
    EXPECT_EQ(Text(Core(), 634), u"") << "the preset name as it was";
}

TEST_F(FormChoice, PresetComboAppliesAPreset) {
    WriteForm("A.zfp", "FORMA", 1);
    WriteForm("B.zfp", "FORMB", 1);
    SetText(622, folder_);
    Forms::FormPreset flagged = Preset(u"FLAGGED");
    ASSERT_EQ(Forms::AddFormPreset(folder_.c_str(), flagged), 1);
    // A preset written without its flag word: the colours come from the
    // attribute flags of its form files.
    Forms::FormPreset bare = Preset(u"BARE", u"FORMB", u"B.zfp");
    ASSERT_EQ(Forms::AddFormPreset(folder_.c_str(), bare), 1);
    {
        const fs::path file = host_ / "ZVFPRE01.DAT";
        std::string bytes = FileBytes(file);
        // FLAGGED was added first, so BARE is the second record and starts after the file header
        // and one whole record. The size check keeps the write below inside the file's bytes.
        const size_t second = Forms::kPresetHeaderBytes + sizeof(Forms::FormPresetRecord);
        ASSERT_GE(bytes.size(), second + 320);
        bytes[second + offsetof(Forms::FormPresetRecord, one318)] = 0;
        // Opening for output empties the file and the whole content is written back. The stream is
        // a temporary, so it is flushed and closed at the end of this statement, before the dialog
        // reads the presets.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    DWORD flags = 0;
    ASSERT_EQ(Forms::ReadFormFileAttributes(folder_.c_str(), u"B.zfp", &flags), 1);
    // Bit 0 of the form file's flags decides the expected colour value: set gives 2, clear gives
    // 1. It is worked out from the file itself, so the test does not depend on how WriteForm
    // stores its flag.
    const DWORD bareColour = (flags & 1) ? 2 : 1;
    std::map<std::u16string, std::vector<std::u16string>> seen;
    auto note = [&](HWND, const S& step) {
        if (step.op != S::Render) return;
        seen[step.text] = {Text(Core(), 632), Text(Core(), 698), Text(Core(), 634)};
        // Each entry ends up with six texts: front name, file, preset name, then items 827, 828
        // and 829. Index 4, checked below for BARE, is therefore item 828.
        for (DWORD fid : {827u, 828u, 829u}) seen[step.text].push_back(std::u16string(1, char16_t(u'0' + Value(Core(), fid))));
    };
    // The starting values 1 and 2 differ from the 2 and 1 in FLAGGED, so the values seen after
    // choosing it must come from the preset.
    ASSERT_TRUE(Core()->SelectItemById(828, 1, 0, 0));
    ASSERT_TRUE(Core()->SelectItemById(829, 2, 0, 0));
    // In this combo entry 0 means no preset, so FLAGGED is 1 and BARE is 2. Going back to 0 clears
    // the three texts and sets the three numbers to 1.
    Run(manager_.get(), 1250,
        {Step(S::Choose, UIProc::kSelPresetCombo, u"", 1), Render(u"flagged"), Step(S::Choose, UIProc::kSelPresetCombo, u"", 2),
         Render(u"bare"), Step(S::Choose, UIProc::kSelPresetCombo, u"", 0), Render(u"none"), Step(S::Click, 2)},
        note);
    EXPECT_EQ(seen[u"flagged"], (std::vector<std::u16string>{u"FORMA", u"A.zfp", u"FLAGGED", u"2", u"2", u"1"}));
    ASSERT_EQ(seen[u"bare"].size(), 6u);
    EXPECT_EQ(seen[u"bare"][0], u"FORMB");
    EXPECT_EQ(seen[u"bare"][4], std::u16string(1, char16_t(u'0' + bareColour)));
    EXPECT_EQ(seen[u"none"], (std::vector<std::u16string>{u"", u"", u"", u"1", u"1", u"1"}));
}

TEST_F(FormChoice, RegistrationRegistersTheSelectedFormsInOrder) {
    // An empty folder: Register and Select all disabled.
    fs::create_directories(host_);
    std::vector<int> empty;
    Run(manager_.get(), 1255, {Render(u"empty"), Step(S::Click, 2)}, [&](HWND d, const S& step) {
        if (step.op == S::Render)
            empty = {StateOf(d, UIProc::kRegRegisterButton), StateOf(d, UIProc::kRegSelectAllButton)};
    });
    EXPECT_EQ(empty, (std::vector<int>{2, 2}));

    KeepingPrinter keep(u"ZV Form Registration");
    ASSERT_NE(keep.manager, nullptr);
    WriteForm("A.zfp", "FORMA");
    WriteForm("B.zfp", "FORMB");
    WriteForm("C.zfp", "FORMC");
    std::map<std::u16string, std::vector<std::u16string>> seen;
    std::map<std::u16string, LRESULT> carets;
    auto note = [&](HWND d, const S& step) {
        // The file is removed after the dialog has listed it, so FORMB is still selected and fails
        // only when its turn to be registered comes.
        if (step.op == S::Hover) {
            // The second form's file goes before Register: its job fails.
            fs::remove(host_ / "B.zfp");
            return;
        }
        if (step.op != S::Render) return;
        seen[step.text] = ListTexts(d, UIProc::kRegFormList);
        // The description field goes behind the list entries, so three forms give four texts and
        // index 3 is the description.
        seen[step.text].push_back(ItemText(d, 19306));
        HWND list = GetDlgItem(d, UIProc::kRegFormList);
        // Packs two numbers into one: the caret's index times ten plus the count of selected
        // entries. 11 is caret 1 with one selected, 13 is caret 1 with all three. It works for
        // fewer than ten selected entries.
        carets[step.text] = SendMessageW(list, LB_GETCARETINDEX, 0, 0) * 10 + SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    };
    // The Browse button opens a dialog of its own, which this script ends with OK without changing
    // the folder.
    zv::SetDialogInput(zv::InputScript{UIProc::kFormFolderDialog, {}, {Step(S::Click, IDOK)}});
    zv::TakeWindowEvents();
    EXPECT_EQ(Run(keep.manager.get(), 1255,
                  {Select(UIProc::kRegFormList, {1}), Render(u"one"), Step(S::Click, UIProc::kRegSelectAllButton),
                   Render(u"all"), Step(S::Click, UIProc::kRegBrowseButton), Render(u"same folder"),
                   Step(S::Hover, 0), Answer(IDYES), Step(S::Click, UIProc::kRegRegisterButton), Step(S::Click, 2)},
                  note),
              IDCANCEL);
    EXPECT_EQ(seen[u"one"].size(), 4u);
    EXPECT_NE(seen[u"one"][3], u"-") << "the caret's form described";
    // Select all keeps the caret on entry 1.
    EXPECT_EQ(carets[u"one"], 11);
    EXPECT_EQ(carets[u"all"], 13);
    // The same folder again: the list and the fields as they were.
    EXPECT_EQ(seen[u"same folder"], seen[u"all"]);
    // A then B (failed, named), C not tried.
    std::u16string failed = String(UIProc::kRegisterFailed);
    failed.replace(failed.find(u"%s"), 2, u"FORMB");
    // First comes the question, answered with Yes, then the failure for FORMB. A further message
    // would show that the run had gone on to FORMC.
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{String(5016), failed}));
    const auto jobs = keep.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].document, u"Form registration");
}

TEST_F(FormChoice, RegistrationPrintsTheFormListAfterYesOnly) {
    fs::path out;
    KeepingPrinter keep(u"ZV Form List", FilePort(u"C:\\formdlg_list\\port.out", &out));
    ASSERT_NE(keep.manager, nullptr);
    fs::create_directories(host_);
    // Presses the same button twice, answering No and then Yes. The single job found below shows
    // that the first press printed nothing.
    Run(keep.manager.get(), 1255,
        {Answer(IDNO), Step(S::Click, UIProc::kRegPrintListButton), Answer(IDYES),
         Step(S::Click, UIProc::kRegPrintListButton), Step(S::Click, 2)});
    const auto jobs = keep.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].document, String(50951));
    const std::string bytes = FileBytes(out);
    EXPECT_EQ(bytes.size(), 29u);
    // The @ is no hexadecimal digit, so the escape \x01 ends before it. The two control bytes, 26
    // characters of text and the line feed make the 29 bytes checked above.
    EXPECT_EQ(bytes, std::string("\x1b\x01@RKP PRINT FORMOVERLAYLIST\n"));
}

TEST(FormNameWalk, BlanksAndTabsSeparate) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
        std::string first;
    } cases[] = {
        {"  FORMA\tFORMB  FORM-C", {"FORMA", "FORMB", "FORM-C"}, ""},
        {"A", {"A"}, "A"},
        {"A B", {"A", "B"}, "A"},
        {"\t\t", {}, ""},
        {"", {}, ""},
        {"FOR.M X", {"FOR.M", "X"}, "FOR.M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The two functions treat leading blanks differently. SplitFormNames skips them, while
        // FirstFormName takes what stands before the first blank or tab, so a text that starts
        // with blanks has an empty first name although the split finds FORMA.
        EXPECT_EQ(UIProc::SplitFormNames(c.text), c.names);
        EXPECT_EQ(UIProc::FirstFormName(c.text), c.first);
    }
}

TEST_F(FormChoice, DeletionWalksTheNamesAndReportsAFailure) {
    bool ready = false;
    webtest::WebPeer& peer = LoginPeer(&ready);
    ASSERT_TRUE(ready) << peer.Error();
    RawPort raw;
    ASSERT_NE(raw.Port(), 0);
    NetworkPrinter net(u"ZV Form Deletion", peer, raw.Port());
    ASSERT_NE(net.printer.manager, nullptr);
    UIProc::CUIProcMgr* m = net.printer.manager.get();
    UICore::IUICore* core = m->Core();
    // Builds the wanted job with the same function the dialog code offers, so the comparison
    // covers which jobs arrive, their order and their colour rather than the job language itself.
    // A null name stands for every form.
    auto expected = [](const char* name, BYTE colour) {
        std::string job;
        UIProc::BuildFormDeleteJob(name, colour, &job);
        return job;
    };
    // The DEVMODE's colour as the jobs count it.
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    ASSERT_TRUE(m->DevmodeConverter().GetDEVMODE(devmode.data(), core, 0));
    short dmColor = 0;
    // Copied out with memcpy because the DEVMODE is held here as plain bytes.
    std::memcpy(&dmColor, devmode.data() + offsetof(DEVMODEW, dmColor), 2);
    const BYTE colour = UIProc::DeleteJobColourOf(dmColor);
    ASSERT_NE(colour, 0);

    std::map<std::u16string, std::vector<int>> states;
    auto note = [&](HWND d, const S& step) {
        if (step.op == S::Render)
            states[step.text] = {StateOf(d, UIProc::kRmvDeleteButton), StateOf(d, UIProc::kRmvSampleButton),
                                 StateOf(d, UIProc::kRmvThumbnailButton)};
    };
    const std::u16string tooLong(25, u'L');
    // Of the five names, the one of 25 characters and FOR.M are passed over, and No sends nothing,
    // so the first Yes gives three jobs. With the radio for all forms the name text no longer
    // matters: Delete stays enabled even when it is empty, and the second Yes gives the fourth
    // job.
    Run(m, 1256,
        {Step(S::Click, UIProc::kRmvSelectRadio), Render(u"empty"), Step(S::Type, UIProc::kRmvNameText, u"F"),
         Render(u"typed"), Step(S::SetText, UIProc::kRmvNameText, u"  FORMA\tFORMB  " + tooLong + u" FOR.M FORM-C"),
         Answer(IDNO), Step(S::Click, UIProc::kRmvDeleteButton), Answer(IDYES), Step(S::Click, UIProc::kRmvDeleteButton),
         Step(S::Click, UIProc::kRmvAllRadio), Render(u"all"), Step(S::SetText, UIProc::kRmvNameText, u""),
         Render(u"all empty"), Answer(IDYES), Step(S::Click, UIProc::kRmvDeleteButton), Step(S::Click, 2)},
        note);
    EXPECT_EQ(states[u"empty"], (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(states[u"typed"], (std::vector<int>{0, 0, 0})) << "every keystroke refreshes the buttons";
    EXPECT_EQ(states[u"all"], (std::vector<int>{0, 2, 2}));
    EXPECT_EQ(states[u"all empty"], (std::vector<int>{0, 2, 2}));
    const auto jobs = raw.Take(4);
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[0], expected("FORMA", colour));
    EXPECT_EQ(jobs[1], expected("FORMB", colour));
    EXPECT_EQ(jobs[2], expected("FORM-C", colour));
    EXPECT_EQ(jobs[3], expected(nullptr, colour)) << "every form";
    // The colour line follows the DEVMODE: colour 2 is the colour language.
    EXPECT_NE(jobs[0].find(dmColor == 2 ? "PAGE-COLOR" : "LA=VKX/PAGE\n"), std::string::npos);

    // A first name outside the rule: 5015 and nothing printed.
    zv::TakeWindowEvents();
    Run(m, 1256,
        {Step(S::Click, UIProc::kRmvSelectRadio), Step(S::SetText, UIProc::kRmvNameText, u"FOR.M FORMA"),
         Step(S::Click, UIProc::kRmvSampleButton), Step(S::Click, 2)});
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{String(5015)}));
    // The four jobs above were already taken out, so anything found here would come from this run.
    EXPECT_TRUE(raw.Take(0).empty());

    // A deletion the printer cannot be sent (nothing listens on its port):
    // the walk ends there, and the message names the form.
    int closed = 0;
    {
        // The inner block ends the listener's life, so closed keeps the number of a port that
        // existed a moment ago and now refuses connections.
        RawPort gone;
        closed = gone.Port();
    }
    NetworkPrinter off(u"ZV Form Deletion Off", peer, closed);
    ASSERT_NE(off.printer.manager, nullptr);
    zv::TakeWindowEvents();
    Run(off.printer.manager.get(), 1256,
        {Step(S::Click, UIProc::kRmvSelectRadio), Step(S::SetText, UIProc::kRmvNameText, u"FORMA FORMB"),
         Answer(IDYES), Step(S::Click, UIProc::kRmvDeleteButton), Step(S::Click, 2)});
    std::u16string failed = String(UIProc::kDeleteFailed);
    failed.replace(failed.find(u"%s"), 2, u"FORMA");
    // The question comes first, then one failure. FORMB was not tried, or a second failure naming
    // it would follow.
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{String(5017), failed}));
}

TEST_F(FormChoice, DeleteButtonLogsInThenItsDialogSendsTheJobs) {
    bool ready = false;
    webtest::WebPeer& peer = LoginPeer(&ready);
    ASSERT_TRUE(ready) << peer.Error();
    RawPort raw;
    ASSERT_NE(raw.Port(), 0);
    NetworkPrinter net(u"ZV Form Delete Button", peer, raw.Port());
    ASSERT_NE(net.printer.manager, nullptr);
    UIProc::CUIProcMgr* m = net.printer.manager.get();
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    ASSERT_TRUE(m->DevmodeConverter().GetDEVMODE(devmode.data(), m->Core(), 0));
    short dmColor = 0;
    std::memcpy(&dmColor, devmode.data() + offsetof(DEVMODEW, dmColor), 2);
    auto expected = [&](const char* name) {
        std::string job;
        UIProc::BuildFormDeleteJob(name, UIProc::DeleteJobColourOf(dmColor), &job);
        return job;
    };
    // The overlay page's delete button: the password dialog first (a wrong
    // password, then the right one), then the deletion dialog it opens.
    UIProc::CFormDlgBase page(m, 1001, -1);
    UIProc::CEmbedFormDeleteButton button(&page, UIProc::kFormDeleteButton);
    int prompt = 0;
    zv::InputScript password;
    password.templateId = UIProc::kPasswordDialog;
    password.steps = {Step(S::Hover, UIProc::kPasswordText), Step(S::Click, 1)};
    // Two scripts are registered side by side, one for each template number, because a single
    // click on the button leads through both dialogs.
    zv::SetDialogInput(password);
    zv::InputScript deletion;
    deletion.templateId = 1256;
    deletion.steps = {Step(S::Click, UIProc::kRmvSelectRadio), Step(S::SetText, UIProc::kRmvNameText, u"FORMA FORMB"),
                      Answer(IDYES), Step(S::Click, UIProc::kRmvDeleteButton), Step(S::Click, 2)};
    zv::SetDialogInput(deletion);
    // The password is typed from the observer because a script has fixed steps: the counter makes
    // the first prompt get the wrong text and later ones the right one. The nested step is no
    // Hover, so it cannot set off this branch again.
    zv::SetInputObserver([&](HWND dialog, const S& step) {
        if (step.op != S::Hover) return;
        zv::PerformInputStep(dialog, Step(S::SetText, UIProc::kPasswordText, prompt++ == 0 ? u"wrong" : u"s3cret"));
    });
    const int before = peer.Logins();
    // Old answers are cleared first, so the IDOK queued next is not preceded by one left over from
    // before.
    zv::ClearAnswers();
    zv::QueueBoxAnswer(IDOK);
    // Returns only when the dialogs it opened have ended, so the observer, which refers to the
    // local counter, can be removed straight afterwards.
    button.OnClicked();
    zv::SetInputObserver(nullptr);
    zv::ClearInput();
    EXPECT_EQ(prompt, 2);
    // The count is a difference because the peer may already have had logins. The wrong attempt
    // reaches the printer too, hence two.
    EXPECT_EQ(peer.Logins() - before, 2);
    const auto jobs = raw.Take(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], expected("FORMA"));
    EXPECT_EQ(jobs[1], expected("FORMB"));

    // Without the password nothing opens and nothing is sent.
    password.steps = {Step(S::Click, 2)};
    zv::SetDialogInput(password);
    zv::SetDialogInput(deletion);
    const int sent = peer.Logins();
    button.OnClicked();
    // Removes the deletion script that was not used, so it cannot drive a dialog opened later.
    zv::ClearInput();
    EXPECT_EQ(peer.Logins(), sent);
    EXPECT_TRUE(raw.Take(0).empty());
}

TEST_F(FormChoice, BrowseOkJoinsTheChosenNames) {
    SetText(626, u"OLD");
    // The list control exists only while the dialog runs, so it is filled from the Hover step.
    // Each run creates a new dialog and has to fill its list again.
    auto fill = [](HWND d, const S& step) {
        if (step.op != S::Hover) return;
        HWND list = GetDlgItem(d, UIProc::kBrwMultipleList);
        for (const char16_t* name : {u"A", u"B", u"C", u"D"})
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    };
    EXPECT_EQ(Run(manager_.get(), 1257, {Step(S::Hover, 0), Step(S::Click, IDOK)}, fill), IDOK);
    EXPECT_EQ(Text(Core(), 626), u"OLD") << "none chosen: the old text";
    EXPECT_EQ(Run(manager_.get(), 1257, {Step(S::Hover, 0), Select(UIProc::kBrwMultipleList, {0, 1, 2}), Step(S::Click, IDOK)},
                  fill),
              IDOK);
    // Of the four names D is not selected and stays out. The others are joined with one blank
    // between them and replace the old text, the form in which SplitFormNames can take them apart
    // again.
    EXPECT_EQ(Text(Core(), 626), u"A B C");
}
