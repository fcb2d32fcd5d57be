// A test model for the framework's tests: the installed sample with its
// restorable functions marked ("bg" bit 0), the lock functions 516 to 518, a
// sixth item of 232, a default text of 603, the form-text functions 827,
// 632, 698, 633 and 699, and two controls of template 1238 that the
// dialog-function filter refuses.  A fixture opens the printer's UI process
// manager over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/tests/recording_bidi.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace test_model {

using settings_test::kPrinter;
using UIProc::CUIProcMgr;

// The sample model with what the tests need of a model that marks its
// restorable functions.
inline void MakeTestModel(const std::filesystem::path& file) {
    std::string text = settings_test::ReadText(file);
    auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("<F a=\"603\" n=\"4\" j=\"6030\"><E a=\"0\" A=\"l\" j=\"6030\" r=\"63\" bb=\"4\"><y/></E></F>",
            "<F a=\"603\" n=\"4\" j=\"6030\"><E a=\"0\" A=\"l\" j=\"6030\" r=\"63\" bb=\"4\"><y>Sample text</y></E></F>");
    // The sample's own marks give way to the test's.
    for (size_t at; (at = text.find(" bg=\"0x")) != std::string::npos;) text.erase(at, std::string(" bg=\"0x1\"").size());
    for (const char* f : {"204", "205", "210", "211", "509", "200", "901", "300", "603", "502"})
        replace(std::string("<F a=\"") + f + "\" n=\"", std::string("<F bg=\"1\" a=\"") + f + "\" n=\"");
    // 206 is marked, but not for this restore (bit 1 only).
    replace("<F a=\"206\" n=\"", "<F bg=\"2\" a=\"206\" n=\"");
    replace("<F a=\"232\" n=\"0\" h=\"m\"><E a=\"1\" A=\"l\"/><E a=\"2\"/><E a=\"3\"/><E a=\"4\"/></F>",
            "<F a=\"232\" n=\"0\" h=\"m\"><E a=\"1\" A=\"l\"/><E a=\"2\"/><E a=\"3\"/><E a=\"4\"/><E a=\"6\"/></F>");
    // The page assignment with every value (the sample has four); the form
    // names and file names 632, 633, 698 and 699 are the sample's.
    replace("<F a=\"827\" n=\"0\" h=\"m\"><E a=\"1\"/><E a=\"2\" A=\"l\"/><E a=\"3\"/><E a=\"4\"/></F>",
            "<F a=\"827\" n=\"0\" h=\"m\"><E a=\"0\" A=\"l\"/><E a=\"1\"/><E a=\"2\"/><E a=\"3\"/><E a=\"4\"/>"
            "<E a=\"5\"/></F>");
    replace("  </g>\n  <!-- Priority",
            "    <F a=\"517\" n=\"0\" h=\"m\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
            "    <F a=\"518\" n=\"0\" h=\"m\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F>\n"
            "  </g>\n  <!-- Priority");
    settings_test::WriteText(file, text);
    install_test::StampKey(file);
}

// Two edits of the ids the dialog-function filter refuses on template 1238,
// bound to the texts 603 and 606.
inline void AddFilteredControls(const std::filesystem::path& file) {
    std::string text = settings_test::ReadText(file);
    const std::string anchor = "    <E a=\"1\" n=\"128\" O=\"0x50010001\" bi=\"30001\" bh=\"20120\" bp=\"17011\">";
    const size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    std::string extra;
    for (auto [id, function] : {std::pair{17111, 603}, std::pair{17134, 606}})
        extra += "    <E a=\"" + std::to_string(id) + "\" n=\"129\" O=\"0x50810080\" b=\"" + std::to_string(function) +
                 "\" bk=\"l\"><h a=\"0x409\" H=\"80\" V=\"60\" U=\"110\" f=\"12\"/>"
                 "<h a=\"0x407\" H=\"80\" V=\"60\" U=\"110\" f=\"12\"/></E>\n";
    text.insert(at, extra);
    settings_test::WriteText(file, text);
}

class TestModel : public install_test::InstallTest {
public:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        if (HasFatalFailure()) return;
        InstallDialogData();
        MakeTestModel(DriverFile("ZVP4500C.XML"));
        if (HasFatalFailure()) return;
        AddFilteredControls(DriverFile("ZVP4500D.XML"));
        if (HasFatalFailure()) return;
        unsetenv("ZV_PAPER_SIZE");
        printer_ = OpenPrinterHandle();
        bidi_ = std::make_unique<bidi_test::Install>();
        manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        bidi_test::Shared().manager = manager_.get();
        ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
        ASSERT_NE(Xml(), nullptr);
        zv::ClearInput();
        zv::TakeWindowEvents();
    }
    void TearDown() override {
        unsetenv("ZV_PAPER_SIZE");
        UIProc::SetNextHideMessageMaker(nullptr);
        UIProc::SetControlFactory(nullptr);
        UIProc::SetCreatePageFunction(nullptr);
        zv::ClearInput();
        manager_.reset();
        bidi_.reset();
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    UICore::CUICore* Xml() { return manager_->Manager().Creator().XmlCore(); }
    DWORD Value(DWORD f) { return UIProc::GetFunctionValue(manager_->Core(), f); }
    void Set(DWORD f, DWORD item) { ASSERT_EQ(Xml()->SelectItemById(f, item, 0, 0), 1) << f << " " << item; }

    HANDLE printer_ = nullptr;
    std::unique_ptr<bidi_test::Install> bidi_;
    std::unique_ptr<CUIProcMgr> manager_;
};


}  // namespace test_model
