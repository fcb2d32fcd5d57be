// The job arranger's entry points of the zvui module, bound by name from the
// built module as the arranger binds them: texts and run-time lists of the
// arranger's string data (with references to the driver's strings), dialog
// templates of its template XML, the help path, the external settings
// dialog's handle and DEVMODE, the validation, and the one exit function on
// both kinds of handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arrange/engine/ui_abi.h"
#include "platform/base/endian.h"
#include "ui/module/tests/module_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace {

namespace le = zv::le;
namespace arrui = zv::arr::ui;
constexpr int kCancel = 2;

// The arranger's string data: plain texts, a reference to the driver's
// string 1200 ("Paper Size" in the sample model), one to a string the driver
// lacks, and run-time lists.
constexpr char kArrangerStrings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<y xmlns="http://schemas.zavro.example/printschema/tessel/v100">
  <F a="0x409" A="l">
    <E a="10000" w="Combine jobs"/>
    <E a="10001" w="Preview"/>
    <E a="10020" w="Arranger caption"/>
    <E a="10050" w="#1200"/>
    <E a="10051" w="#0x4B0"/>
    <E a="10052" w="#99999"/>
    <h a="1034" w="100,200,400"/>
    <h a="1040" w="Sans Serif,Serif"/>
  </F>
</y>
)";

// Captions "##10020" (the arranger's string) and "#1200" (the driver's).
constexpr char kArrangerTemplates[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<T>
  <F a="101" O="0x80C800C4" ad="Sans Serif">
    <h a="0x409" H="0" V="0" U="200" f="100" B="8" T="##10020"/>
  </F>
  <F a="102" O="0x80C800C4" ad="Sans Serif">
    <h a="0x409" H="0" V="0" U="200" f="100" B="8" T="#1200"/>
  </F>
</T>
)";

// The caption of a DLGTEMPLATE without menu and class.
std::u16string Caption(const void* block) {
    const auto* b = static_cast<const uint8_t*>(block);
    EXPECT_EQ(le::get16(b, 18), 0u);  // no menu
    EXPECT_EQ(le::get16(b, 20), 0u);  // default class
    std::u16string out;
    for (size_t at = 22; le::get16(b, at) != 0 && out.size() < 300; at += 2)
        out.push_back(static_cast<char16_t>(le::get16(b, at)));
    return out;
}

class ArrangerExports : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        InstallDialogData();
        settings_test::WriteText(DriverFile("ZVMI4500S.XML"), kArrangerStrings);
        settings_test::WriteText(DriverFile("ZVMI4500D.XML"), kArrangerTemplates);
        init = Bind<arrui::ZVMIResourceInitFn>(arrui::kResourceInit);
        exitFn = Bind<arrui::ZVMIResourceExitFn>(arrui::kResourceExit);
        dlgExit = Bind<arrui::ExternalDlgExitFn>(arrui::kDlgExit);
        getString = Bind<arrui::ZVMIGetStringFn>(arrui::kGetString);
        getTemplate = Bind<arrui::ZVMIGetDlgTemplateFn>(arrui::kGetDlgTemplate);
        getDynamic = Bind<arrui::ZVMIGetDynamicDataFn>(arrui::kGetDynamicData);
        getHelp = Bind<arrui::ZVMIGetHelpPathFn>(arrui::kGetHelpPath);
        validate = Bind<arrui::ValidateZVMIPrintFn>(arrui::kValidatePrint);
        dlgInit = Bind<arrui::ExternalDlgInitFn>(arrui::kDlgInit);
        dlgShow = Bind<arrui::ExternalDlgShowFn>(arrui::kDlgShow);
        dlgDevmode = Bind<arrui::ExternalDlgGetDevmodeFn>(arrui::kDlgGetDevmode);
    }
    template <class F>
    F Bind(const char* name) {
        auto f = reinterpret_cast<F>(GetProcAddress(module, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    void* Open() {
        std::u16string ini = IniPath();
        return init(settings_test::kPrinter, settings_test::kDriver, ini.c_str());
    }
    // The installed INI without the lines of the given keys.
    static void DropIniKeys(const std::vector<std::string>& keys) {
        std::string text = settings_test::ReadText(IniHostPath()), out;
        size_t from = 0;
        while (from < text.size()) {
            size_t end = text.find('\n', from);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string line = text.substr(from, end - from);
            bool drop = false;
            for (const auto& k : keys) drop = drop || line.rfind(k + "=", 0) == 0;
            if (!drop) out += line;
            from = end;
        }
        settings_test::WriteText(IniHostPath(), out);
    }

    arrui::ZVMIResourceInitFn init = nullptr;
    arrui::ZVMIResourceExitFn exitFn = nullptr;
    arrui::ExternalDlgExitFn dlgExit = nullptr;
    arrui::ZVMIGetStringFn getString = nullptr;
    arrui::ZVMIGetDlgTemplateFn getTemplate = nullptr;
    arrui::ZVMIGetDynamicDataFn getDynamic = nullptr;
    arrui::ZVMIGetHelpPathFn getHelp = nullptr;
    arrui::ValidateZVMIPrintFn validate = nullptr;
    arrui::ExternalDlgInitFn dlgInit = nullptr;
    arrui::ExternalDlgShowFn dlgShow = nullptr;
    arrui::ExternalDlgGetDevmodeFn dlgDevmode = nullptr;
};

}  // namespace

TEST_F(ArrangerExports, TextsOfTheArrangerAndReferencesToTheDriver) {
    void* h = Open();
    ASSERT_NE(h, nullptr);
    const struct {
        UINT id;
        std::u16string text;
    } cases[] = {
        {10000, u"Combine jobs"},
        {10050, u"Paper Size"},  // "#1200": the driver's string
        {10051, u"Paper Size"},  // "#0x4B0": the number's base follows its prefix
        {10052, u""},            // the driver lacks the string
        {10999, u""},            // neither holds it: empty, not null
    };
    for (const auto& c : cases) {
        LPCWSTR t = getString(h, c.id);
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_EQ(std::u16string(t), c.text) << c.id;
    }
    // One result text: the first pointer shows the second text.
    LPCWSTR first = getString(h, 10000);
    LPCWSTR second = getString(h, 10001);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::u16string(first), u"Preview");
    // Run-time lists as written.
    EXPECT_EQ(std::u16string(getDynamic(h, 1034)), u"100,200,400");
    EXPECT_EQ(std::u16string(getDynamic(h, 1040)), u"Sans Serif,Serif");
    EXPECT_EQ(std::u16string(getDynamic(h, 1099)), u"");
    exitFn(h);
}

TEST_F(ArrangerExports, TemplateCaptionsOfBothStringData) {
    void* h = Open();
    ASSERT_NE(h, nullptr);
    const void* t101 = getTemplate(h, 101);
    ASSERT_NE(t101, nullptr);
    EXPECT_EQ(Caption(t101), u"Arranger caption");
    const void* t102 = getTemplate(h, 102);
    ASSERT_NE(t102, nullptr);
    EXPECT_EQ(Caption(t102), u"Paper Size");
    EXPECT_EQ(getTemplate(h, 103), nullptr);
    // Built once and kept by the handle.
    EXPECT_EQ(getTemplate(h, 101), t101);
    exitFn(h);
}

TEST_F(ArrangerExports, HelpPathAndFailedInitialisation) {
    void* h = Open();
    ASSERT_NE(h, nullptr);
    // The sample has no arranger help cabinet: the INI's help file.
    const std::u16string help = getHelp(h);
    EXPECT_EQ(help, DriverFolderW() + u"zvarrange.chm");
    exitFn(h);

    std::u16string ini = IniPath();
    EXPECT_EQ(init(nullptr, settings_test::kDriver, ini.c_str()), nullptr);
    EXPECT_EQ(init(settings_test::kPrinter, nullptr, ini.c_str()), nullptr);
    EXPECT_EQ(init(settings_test::kPrinter, settings_test::kDriver, nullptr), nullptr);
    // Neither a cabinet nor the INI's help file: no handle.
    DropIniKeys({"PreviewJobEditHelp"});
    EXPECT_EQ(Open(), nullptr);
    // Without the arranger's string data in the INI: no handle either.
    DropIniKeys({"StringDataZVMI"});
    EXPECT_EQ(Open(), nullptr);
}

TEST_F(ArrangerExports, NullUnknownAndWrongKindHandles) {
    EXPECT_EQ(getString(nullptr, 10000), nullptr);
    EXPECT_EQ(getDynamic(nullptr, 1034), nullptr);
    EXPECT_EQ(getHelp(nullptr), nullptr);
    EXPECT_EQ(getTemplate(nullptr, 101), nullptr);
    EXPECT_EQ(dlgShow(nullptr, nullptr, 1236), kCancel);
    std::vector<uint8_t> out(arrui::kDevmodeSize, 0xAA);
    EXPECT_EQ(dlgDevmode(nullptr, out.data()), 0);

    // A pointer the module never handed out: nothing happens.
    int foreign = 0;
    exitFn(&foreign);
    dlgExit(&foreign);
    exitFn(nullptr);
    EXPECT_EQ(getString(&foreign, 10000), nullptr);

    void* res = Open();
    ASSERT_NE(res, nullptr);
    HANDLE printer = OpenPrinterHandle();
    ASSERT_NE(printer, nullptr);
    void* dlg = dlgInit(settings_test::kPrinter, printer, nullptr, FALSE);
    ASSERT_NE(dlg, nullptr);
    // Each call checks its handle's kind.
    EXPECT_EQ(dlgShow(res, nullptr, 1236), kCancel);
    EXPECT_EQ(dlgDevmode(res, out.data()), 0);
    EXPECT_EQ(getString(dlg, 10000), nullptr);
    EXPECT_EQ(getTemplate(dlg, 101), nullptr);
    // One exit function for both kinds, under both names; a second exit of
    // the same pointer does nothing.
    dlgExit(res);
    exitFn(dlg);
    exitFn(res);
    dlgExit(dlg);
    EXPECT_EQ(getString(res, 10000), nullptr);
    EXPECT_EQ(dlgDevmode(dlg, out.data()), 0);
    ClosePrinter(printer);
}

TEST_F(ArrangerExports, ValidationAndTheDialogsDevmode) {
    HANDLE printer = OpenPrinterHandle();
    ASSERT_NE(printer, nullptr);
    std::vector<uint8_t> none(arrui::kDevmodeSize, 0);
    EXPECT_FALSE(validate(nullptr, nullptr, none.data(), 0));
    EXPECT_FALSE(validate(printer, nullptr, nullptr, 0));

    // No DEVMODE, call type 0: the printer's settings, complete.
    std::vector<uint8_t> start(arrui::kDevmodeSize, 0xAA);
    ASSERT_TRUE(validate(printer, nullptr, start.data(), arrui::kReasonStart));
    const auto* dm = reinterpret_cast<const DEVMODEW*>(start.data());
    EXPECT_TRUE(IsValidDEVMODE(dm));
    EXPECT_EQ(size_t(dm->dmSize) + dm->dmDriverExtra, arrui::kDevmodeSize);
    EXPECT_EQ(le::geti16(start.data(), arrui::kDmPaperSize), 9);  // the sample model's A4

    // A DEVMODE of the caller's, landscape, through the print path's check.
    std::vector<uint8_t> in = start, checked(arrui::kDevmodeSize, 0);
    le::put16(in.data(), arrui::kDmOrientation, 2);
    le::put16(in.data(), arrui::kDevmodeReasonWord, 101);
    ASSERT_TRUE(validate(printer, in.data(), checked.data(), arrui::kReasonPrintPath));
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(checked.data())));
    EXPECT_EQ(le::geti16(checked.data(), arrui::kDmOrientation), 2);

    // The dialog's DEVMODE: bits 0x80 and 0x100 of the private flags clear,
    // whatever the DEVMODE given held.
    std::vector<uint8_t> flagged = start;
    le::put32(flagged.data(), arrui::kDevmodeFlagsWord, le::get32(flagged.data(), arrui::kDevmodeFlagsWord) | 0x180);
    for (BOOL inspection : {FALSE, TRUE}) {
        void* dlg = dlgInit(settings_test::kPrinter, printer, flagged.data(), inspection);
        ASSERT_NE(dlg, nullptr);
        std::vector<uint8_t> out(arrui::kDevmodeSize, 0xAA);
        ASSERT_EQ(dlgDevmode(dlg, out.data()), 1);
        EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(out.data())));
        EXPECT_EQ(le::get32(out.data(), arrui::kDevmodeFlagsWord) & 0x180u, 0u);
        dlgExit(dlg);
    }
    EXPECT_EQ(dlgInit(settings_test::kPrinter, nullptr, nullptr, FALSE), nullptr);
    ClosePrinter(printer);
}
