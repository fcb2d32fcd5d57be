// The fixture of the form dialog tests: the sample package installed, the
// form source added to its model, a manager of its printer and an empty
// forms data folder; a printer of the sample driver that keeps its jobs;
// the fake printer's web side; script steps and a status utility's block.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <map>
#include <memory>

#include "platform/base/dialog_results.h"
#include "platform/base/memory.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "ui/formdlg/formconfirm.h"
#include "platform/gdi/gdi.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/factory.h"
#include "ui/framework/comctrl.h"
#include "ui/formdlg/formcontrols.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/folderdialog.h"
#include "ui/formdlg/formcreate.h"
#include "ui/formdlg/formedit.h"
#include "ui/formdlg/formregjobs.h"
#include "ui/formdlg/weblogin.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/tests/formwriter.h"
#include "ui/forms/tests/testmachine.h"
#include "platform/inet/tests/webpeer.h"
#include "platform/window/commdlg.h"
#include "platform/window/input.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/tests/recording_bidi.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace formdlg_test {

using settings_test::kPrinter;
namespace fs = std::filesystem;


// Replaces the first occurrence only. When the text is not found, the assertion returns from this
// helper alone and leaves the text unchanged; the caller goes on running with the test marked as
// failed.
inline void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The base holds one manager of the sample printer for each test. Tests reach its model through
// Core() and SetText, and make dialogs on it with Make.
class FormDialogs : public install_test::InstallTest {
protected:
    // The driver's model and dialog files are edited before the manager is made and initialized,
    // so the manager starts on the edited files.
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        // A fatal assertion in a called function returns from that function only, so the failure
        // has to be asked for here to stop the setup.
        if (HasFatalFailure()) return;
        InstallDialogData();
        // The form source, which the sample leaves out.
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        // The marker is put back after the new element, which makes this an insertion in front of
        // 232. Item 5 of 242 is the one tests select for the forms stored in the printer.
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"242\" n=\"0\" h=\"m\"><E a=\"1\" A=\"l\"/><E a=\"5\"/></F>\n"
                "    <F a=\"232\" n=\"0\" h=\"m\">");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        // A dialog holding the confirmation list.
        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        // The template goes in front of the first closing tag, which the replacement text
        // restores. Its control 19201 is the list whose rows the confirmation test reads.
        Replace(d, "</T>",
                "  <F a=\"1299\" O=\"0x80C800C4\" ad=\"Sans Serif\">\n"
                "    <h a=\"0x409\" H=\"0\" V=\"0\" U=\"320\" f=\"120\" B=\"8\" T=\"#1240\"/>\n"
                "    <h a=\"0x407\" H=\"0\" V=\"0\" U=\"320\" f=\"120\" B=\"8\" T=\"#1240\"/>\n"
                "    <E a=\"19201\" n=\"144\" O=\"0x50010001\" bk=\"l\"><h a=\"0x409\" H=\"7\" V=\"7\" U=\"300\" "
                "f=\"100\"/><h a=\"0x407\" H=\"7\" V=\"7\" U=\"300\" f=\"100\"/></E>\n  </F>\n</T>");
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);
        printer_ = OpenPrinterHandle();
        bidi_ = std::make_unique<bidi_test::Install>();
        manager_ = std::make_unique<UIProc::CUIProcMgr>(kPrinter, printer_, 0, 0);
        // This is a plain pointer beside the owning one, so a test that replaces manager_ must set
        // it again.
        bidi_test::Shared().manager = manager_.get();
        ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
        UIProc::RegisterFormDialogClasses();
        zv::ClearAnswers();
        // Events left from earlier work are taken and dropped, so a test counts only its own
        // message boxes.
        zv::TakeWindowEvents();
        WCHAR folder[260] = {};
        ASSERT_EQ(Forms::GetFormDataFolder(folder), 1);
        folder_ = folder;
        host_ = zv::MapPath(folder_);
        std::error_code ec;
        // The folder is removed, not recreated. Errors go to ec instead of being thrown, and a
        // folder that does not exist is no error.
        fs::remove_all(host_, ec);
    }
    // The manager was made with printer_, so it is destroyed before the handle is closed. The
    // handle is still null when the setup stopped early.
    void TearDown() override {
        UIProc::RegisterFormDialogClasses(false);
        zv::ClearAnswers();
        manager_.reset();
        bidi_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    UICore::IUICore* Core() { return manager_->Core(); }
    void SetText(DWORD fid, const std::u16string& text) { ASSERT_TRUE(Core()->SetCurrentItemText(fid, text.c_str())); }
    // Returns the dialog only if its template made a T; otherwise the object is deleted and the
    // result is null. For example, 1254 makes a CNormalDlg, so asking for a CFormSelectDlg with
    // that id gives null.
    template <class T>
    std::unique_ptr<T> Make(WORD id, LPARAM parameter = 0) {
        UIProc::CPsDlgObj* d = UIProc::CreateModalDialog(manager_.get(), id, 0, parameter);
        T* t = dynamic_cast<T*>(d);
        if (!t) delete d;
        return std::unique_ptr<T>(t);
    }
    static COLORREF At(HWND w, int x, int y) {
        HDC dc = GetDC(w);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(w, dc);
        return c;
    }

    HANDLE printer_ = nullptr;
    std::unique_ptr<bidi_test::Install> bidi_;
    std::unique_ptr<UIProc::CUIProcMgr> manager_;
    // The forms data folder as the driver names it, for the model's texts; host_ is the same
    // folder mapped to the host's file system, for writing files.
    std::u16string folder_;
    fs::path host_;
};


// A printer of the sample driver that keeps its printed jobs, with a
// manager of its own.
struct KeepingPrinter {
    // A constructor cannot report failure, so each failing step leaves manager null; tests assert
    // on it before going on.
    explicit KeepingPrinter(const char16_t* name, zv::spool::PortSpec port = {}, DWORD permission = 0,
                            DWORD deviceSheet = 0)
        : name(name) {
        if (port.name.empty()) port.name = u"NulPort";
        zv::spool::AddPort(port);
        zv::spool::PrinterSpec p;
        p.name = name;
        p.driver = settings_test::kDriver;
        p.port = port.name;
        p.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
        // A printer of the same name from an earlier test or an earlier round of a loop is removed
        // first, so the new one is added afresh.
        zv::spool::DeletePrinter(p.name);
        if (zv::spool::AddPrinter(p) != ERROR_SUCCESS) return;
        OpenPrinterW(const_cast<WCHAR*>(name), &handle, nullptr);
        if (!handle) return;
        manager = std::make_unique<UIProc::CUIProcMgr>(name, handle, permission, deviceSheet);
        if (manager->Initialize(nullptr, 1) != 1) manager.reset();
    }
    ~KeepingPrinter() {
        manager.reset();
        if (handle) ClosePrinter(handle);
    }
    // The jobs kept: document name, pages and the DEVMODE's bytes.
    struct Job {
        std::u16string document;
        DWORD pages = 0;
        std::string devmode;
    };
    // Tries the ids 1 to 32 and skips those without a job, so the result is in id order and a job
    // with a higher id is not seen.
    std::vector<Job> Jobs() const {
        std::vector<Job> jobs;
        for (DWORD id = 1; id <= 32; ++id) {
            DWORD need = 0;
            // The call without a buffer only asks for the size; a size still 0 means there is no
            // job to read under this id.
            GetJobW(handle, id, 2, nullptr, 0, &need);
            if (!need) continue;
            std::vector<BYTE> buf(need);
            if (!GetJobW(handle, id, 2, buf.data(), need, &need)) continue;
            const auto* j = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
            Job job{j->pDocument ? j->pDocument : u"", j->TotalPages, {}};
            // The DEVMODE lies in buf, which ends with this round, so its bytes are copied. The
            // length adds the driver's private part to the public one, because tests read fields
            // there.
            if (j->pDevMode)
                job.devmode.assign(reinterpret_cast<const char*>(j->pDevMode),
                                   j->pDevMode->dmSize + j->pDevMode->dmDriverExtra);
            jobs.push_back(job);
        }
        return jobs;
    }
    // The pointer is kept, not the text, so the name must outlive this object; a string literal
    // does.
    const char16_t* name;
    HANDLE handle = nullptr;
    std::unique_ptr<UIProc::CUIProcMgr> manager;
};

// The fake printer's web side, once per program: the administrator
// password "s3cret", a plain listener beside it.
inline webtest::WebPeer& LoginPeer(bool* ready) {
    static webtest::WebPeer peer;
    // The initializer runs on the first call only; later calls share the same peer and get the
    // same result, even a failed one.
    static bool started = [] {
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"}) unsetenv(v);
        const fs::path dir = fs::path(testing::TempDir()) / "formlogin_web";
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path password = fs::path(testing::TempDir()) / "formlogin_password";
        // The temporary stream closes at the end of this statement, so the password is on disk
        // before the peer starts. The file lies beside the served folder, not in it.
        std::ofstream(password) << "s3cret\n";
        return peer.Start(dir, 3.0, {"--password-file", password.string(), "--plain"});
    }();
    *ready = started;
    return peer;
}

// The meaning of value depends on the step: the entry's index for Choose, the button returned for
// AnswerBox.
inline zv::InputStep Step(zv::InputStep::Op op, int control = 0, std::u16string text = u"", int value = 0) {
    zv::InputStep s;
    s.op = op;
    s.control = control;
    s.text = std::move(text);
    s.value = value;
    return s;
}


// A status utility's information block naming its bidirectional library.
inline std::vector<BYTE> UtilityBlock(const std::string& library) {
    std::vector<BYTE> block(80, 0);
    const size_t at = block.size();
    block.insert(block.end(), library.begin(), library.end());
    block.push_back(0);
    // The address is taken after the last insertion, since growing the vector can move its bytes.
    // With "bidi.dll" the block has 80 + 8 + 1 = 89 bytes and the pointer leads to offset 80. A
    // copy of the vector would still point into this one's buffer.
    const uint64_t p = reinterpret_cast<uintptr_t>(block.data() + at);
    std::memcpy(block.data() + UIProc::COstrel::kBidiLibrary, &p, 8);
    return block;
}


inline std::u16string ItemText(HWND dialog, int id) {
    // Holds up to 299 characters and the terminator; longer text is cut. The zeros make the result
    // empty if nothing is written.
    WCHAR text[300] = {};
    GetDlgItemTextW(dialog, id, text, 300);
    return text;
}


// A file port at path (its folder emptied first) and the file it writes.
inline zv::spool::PortSpec FilePort(const char16_t* path, fs::path* out) {
    *out = zv::MapPath(std::u16string(path));
    std::error_code ec;
    // The whole parent folder is deleted, so the path needs a folder of its own:
    // C:\formdlg_delete\port.out empties C:\formdlg_delete.
    fs::remove_all(out->parent_path(), ec);
    fs::create_directories(out->parent_path(), ec);
    zv::spool::PortSpec port;
    port.name = path;
    return port;
}

// The form dialogs with the control factory and the resident-form classes.
class FormControlDialogs : public FormDialogs {
protected:
    void SetUp() override {
        FormDialogs::SetUp();
        if (HasFatalFailure()) return;
        UIProc::InstallControlFactory();
        UIProc::RegisterFormControls();
    }
    // Undoes the setup in reverse, the base last. The observer goes first because one left by a
    // test may refer to local variables that no longer exist.
    void TearDown() override {
        zv::SetInputObserver(nullptr);
        zv::ClearInput();
        UIProc::RegisterFormControls(false);
        UIProc::SetControlFactory(nullptr);
        FormDialogs::TearDown();
    }
};

// Reads in binary mode, so no byte is translated. A file that cannot be opened gives an empty
// string, the same as an empty file.
inline std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace formdlg_test
