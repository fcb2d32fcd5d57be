// The resident-form commands and dialogs on the sample's network printer
// "ZV-P4500 Net" against real peers: the sample installed with its port
// number set to the fake printer's raw-data port (which keeps every job it
// is sent), the fake printer's HTTPS side asking for the administrator's
// password and serving the forms' previews, net-snmp's agent serving the
// printer's form table to the library's stand-in.  The deletion jobs are
// checked against bytes written out by hand from the job's layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/snmp/testsupport/snmpd.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/inet/tests/webpeer.h"
#include "platform/registry/registry.h"
#include "ui/formdlg/tests/pngcolours.h"
#include "ui/forms/tests/formtable_agent.h"
#include "ui/forms/tests/testmachine.h"
#include "ui/printer/tests/fixture.h"

namespace {

namespace fs = std::filesystem;
using webtest::Output;

const char kDriverKey[] = "SOFTWARE\\ZAVRO\\PRINTER\\ZAVRO ZV-P4500 VKX";
const char kPassword[] = "s3cret";

// A deletion job as the printer's page language has it: the job-language
// entry, the language line, the page mode 10, the memory mode 0, the delete
// command with its byte count (the 4-byte marker and the name), the entry
// again.
std::string DeleteJob(const std::string& name, bool colour) {
    const std::string entry = "\x1b\x01@RKP \n";
    return entry + (colour ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n") + "\x1d" "10pmE" "\x1d" "0mmE" +
           "\x1d" + std::to_string(4 + name.size()) + "dfo{M\x01\x02\x03\x04" + name + entry;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FormsNet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"}) unsetenv(v);
        zvhost_ = std::getenv("ZVHOST") ? std::getenv("ZVHOST") : "";
        const std::string python = snmptest::FindProgram("python3");
        if (zvhost_.empty() || python.empty() || snmptest::FindProgram("snmpd").empty()) {
            error_ = "ZVHOST unset, or python3 or snmpd missing";
            return;
        }
        // The jobs of an earlier run would share their numbers with this one's.
        std::error_code gone;
        fs::remove_all(zv::Root() / "fakeprinter" / "jobs", gone);
        printer_ = &printertest::FakePrinter::Get();
        if (printer_->rawPort == 0) {
            error_ = "the fake printer (python3) did not start";
            return;
        }
        // The sample as it stands but for the network printer's port number.
        const fs::path sample = zv::Root() / "sample";
        std::error_code ec;
        fs::remove_all(sample, ec);
        fs::copy(fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples", sample, fs::copy_options::recursive, ec);
        if (ec || !WritePrivateProfileStringA("NetPrinter", "PortNumber", std::to_string(printer_->rawPort).c_str(),
                                              (sample / "sample.ini").c_str())) {
            error_ = "the sample cannot be copied and given the fake printer's port";
            return;
        }
        // The form source, which the sample leaves out, with the printer's
        // forms as the current item (the install stamps the file's key).
        const fs::path model = sample / "model" / "ZVP4500C.XML";
        std::string c = ReadAll(model);
        const std::string at = "    <F a=\"232\" n=\"0\" h=\"m\">";
        if (c.find(at) == std::string::npos) {
            error_ = "no function 232 in the sample model";
            return;
        }
        c.insert(c.find(at), "    <F a=\"242\" n=\"0\" h=\"m\"><E a=\"1\"/><E a=\"5\" A=\"l\"/></F>\n");
        std::ofstream(model, std::ios::binary | std::ios::trunc) << c;
        Output install = Host({"demo", "--samples", sample.string(), "--modules", std::getenv("ZV_MODULES_DIR")});
        fs::remove_all(sample, ec);
        if (install.code != 0) {
            error_ = "zvhost demo: " + install.out;
            return;
        }
        // The web side with the administrator's password, a preview of the
        // printer's first form (a JPEG of one colour that convert makes).
        password_ = zv::Root() / "admin-password";
        std::ofstream(password_) << kPassword << "\n";
        if (!web_.Start(zv::Root() / "netweb", 3.0, {"--password-file", password_.string(), "--plain"})) {
            error_ = web_.Error();
            return;
        }
        fs::create_directories(web_.Files() / "forms", ec);
        const std::string convert = snmptest::FindProgram("convert");
        for (const char* image : {"1.jpg", "4.jpg"}) {
            Output jpeg = webtest::Run({convert, "-size", "60x80", "xc:#3060C0", "-quality", "95",
                                        (web_.Files() / "forms" / image).string()},
                                       true);
            if (jpeg.code != 0) {
                error_ = "convert (ImageMagick) cannot make the preview: " + jpeg.out;
                return;
            }
        }
        // The form table, which the library's stand-in reads over SNMP.
        if (!formtest::StartFormTableAgent(agent_, zv::Root() / "netsnmpd", python)) {
            error_ = agent_.Error();
            return;
        }
        // The peers' ports for the installed library file and the settings.
        const fs::path ini = DriverFolder() / "ZVQKAPI.INI";
        if (!WritePrivateProfileStringA("ZV-P4500 Net", "SnmpPort", std::to_string(agent_.Port()).c_str(), ini.c_str()) ||
            !WritePrivateProfileStringA("ZV-P4500 Net", "RkpPort", std::to_string(printer_->rkpPort).c_str(),
                                        ini.c_str()) ||
            !WritePrivateProfileStringA("QKAPI", "MaxWaitMs", "800", ini.c_str())) {
            error_ = "cannot write " + ini.string();
            return;
        }
        if (!formtest::SetMachineText("SOFTWARE\\ZV\\Internet", "CAFile", web_.Certificate().string()) ||
            !formtest::SetMachineDword("SOFTWARE\\ZV\\Internet", "TransferTimeoutMs", 20000) ||
            !formtest::SetMachineDword(kDriverKey, "WebPort", DWORD(web_.Port()))) {
            error_ = "cannot write the settings store";
            return;
        }
    }
    static void TearDownTestSuite() {
        agent_.Stop();
        web_.Stop();
    }
    void SetUp() override { ASSERT_EQ(error_, ""); }

    static Output Host(std::vector<std::string> args) {
        args.insert(args.begin(), {zvhost_, "--root", zv::Root().string()});
        return webtest::Run(args, true);
    }
    static fs::path DriverFolder() {
        return zv::MapPath(std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX"));
    }
    // The jobs the fake printer kept, by number.
    static std::map<int, std::string> Jobs() {
        std::map<int, std::string> jobs;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(printer_->dir / "jobs", ec)) {
            const std::string n = e.path().filename().string();
            if (n.rfind("job-", 0) == 0 && e.path().extension() == ".bin")
                jobs[std::atoi(n.c_str() + 4)] = ReadAll(e.path());
        }
        return jobs;
    }
    // The jobs after `before`, once `count` of them came (bounded wait).
    static std::vector<std::string> NewJobs(const std::map<int, std::string>& before, size_t count) {
        std::vector<std::string> fresh;
        for (int i = 0; i < 100; ++i) {
            fresh.clear();
            for (const auto& [n, bytes] : Jobs())
                if (!before.count(n)) fresh.push_back(bytes);
            if (fresh.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fresh;
    }

    static inline std::string zvhost_, error_;
    static inline fs::path password_;
    static inline printertest::FakePrinter* printer_ = nullptr;
    static inline webtest::WebPeer web_;
    static inline snmptest::Snmpd agent_;
};

TEST_F(FormsNet, DeletionAfterTheLoginLeavesTheJobsAtTheRawPort) {
    auto before = Jobs();
    Output out = Host({"forms", "ZV-P4500 Net", "delete", "FORMA", "FORMB", "--password-file", password_.string()});
    ASSERT_EQ(out.code, 0) << out.out;
    EXPECT_NE(out.out.find("prompts: 1"), std::string::npos) << out.out;
    const std::vector<std::string> jobs = NewJobs(before, 2);
    ASSERT_EQ(jobs.size(), 2u) << out.out;
    EXPECT_EQ(jobs[0], DeleteJob("FORMA", true));
    EXPECT_EQ(jobs[1], DeleteJob("FORMB", true));
    // The login went over TLS only, the password in no log of ours.
    EXPECT_EQ(web_.PlainLog(), "");
    EXPECT_EQ(out.out.find(kPassword), std::string::npos);

    // Every form in the monochrome page language.
    before = Jobs();
    out = Host({"forms", "ZV-P4500 Net", "delete", "--all", "--colour", "2", "--password-file", password_.string()});
    ASSERT_EQ(out.code, 0) << out.out;
    const std::vector<std::string> all = NewJobs(before, 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], std::string("\x1b\x01@RKP \n@RKP EN LA=VKX/PAGE\n\x1d" "10pmE\x1d" "0mmE\x1d" "7dfo{M\xfc\xfd\xfe\xff"
                                  "ALL\x1b\x01@RKP \n"));

    // A password the printer refuses: four prompts, no job.
    const fs::path wrong = zv::Root() / "wrong-password";
    std::ofstream(wrong) << "guess\n";
    before = Jobs();
    out = Host({"forms", "ZV-P4500 Net", "delete", "FORMA", "--password-file", wrong.string()});
    EXPECT_EQ(out.code, 3) << out.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Jobs().size(), before.size());
}

TEST_F(FormsNet, PrinterFormChosenWithItsPreviewSavedAsPresetAndChosenAgain) {
    const std::string scripts = ZV_FORM_SCRIPTS;
    const fs::path pngs = zv::Root() / "net-pngs";
    Output out = Host({"dialog", "ZV-P4500 Net", "1250", "--script", scripts + "/net_select.txt", "--png-each",
                       pngs.string()});
    ASSERT_EQ(out.code, 0) << out.out;
    EXPECT_NE(out.out.find("Dialog ended with 1"), std::string::npos) << out.out;
    EXPECT_EQ(out.out.find("7026"), std::string::npos) << "no read failure\n" << out.out;
    for (const char* name : {"net-opened", "net-chosen", "net-saved", "net-named"}) {
        Output info = webtest::Run({snmptest::FindProgram("identify"), "-format", "%m", (pngs / (std::string(name) + ".png")).string()}, true);
        EXPECT_EQ(info.out, "PNG") << name;
    }
    // The front preview is the printer's JPEG (one colour, within the
    // decoder's rounding); the dialog before the choice shows none of it.
    EXPECT_GT(formdlg_test::PixelsNear(formdlg_test::PngColours(pngs / "net-chosen.png"), 0x3060C0, 6), 2000);
    EXPECT_EQ(formdlg_test::PixelsNear(formdlg_test::PngColours(pngs / "net-opened.png"), 0x3060C0, 6), 0);
    EXPECT_NE(web_.Log().find("/forms/1.jpg"), std::string::npos) << web_.Log();

    // The same preview through the host tool, drawn into the image area of
    // the form view dialog: larger than the selection dialog's.
    const fs::path view = zv::Root() / "net-view.png";
    out = Host({"forms", "ZV-P4500 Net", "preview", "INVOICE", "--png", view.string()});
    ASSERT_EQ(out.code, 0) << out.out;
    EXPECT_NE(out.out.find("in the view dialog's image area"), std::string::npos) << out.out;
    EXPECT_GT(formdlg_test::PixelsNear(formdlg_test::PngColours(view), 0x3060C0, 6),
              formdlg_test::PixelsNear(formdlg_test::PngColours(pngs / "net-chosen.png"), 0x3060C0, 6));

    // The printer forms' preset file holds NETMINE with INVOICE in front.
    out = Host({"forms", "ZV-P4500 Net", "presets", "--kind", "5"});
    ASSERT_EQ(out.code, 0) << out.out;
    EXPECT_NE(out.out.find("NETMINE\tfirst INVOICE"), std::string::npos) << out.out;

    // Opened again, the preset chosen, OK.
    out = Host({"dialog", "ZV-P4500 Net", "1250", "--script", scripts + "/net_preset.txt", "--png-each", pngs.string()});
    ASSERT_EQ(out.code, 0) << out.out;
    EXPECT_NE(out.out.find("Dialog ended with 1"), std::string::npos) << out.out;
    EXPECT_GT(formdlg_test::PixelsNear(formdlg_test::PngColours(pngs / "net-preset.png"), 0x3060C0, 6), 2000)
        << "the preset's front form previewed";
}

TEST_F(FormsNet, DeletionDialogSendsItsJobsToTheRawPort) {
    const auto before = Jobs();
    Output out = Host({"dialog", "ZV-P4500 Net", "1256", "--script", std::string(ZV_FORM_SCRIPTS) + "/delete_forms.txt",
                       "--png-each", (zv::Root() / "net-delete-pngs").string()});
    ASSERT_EQ(out.code, 0) << out.out;
    const std::vector<std::string> jobs = NewJobs(before, 2);
    ASSERT_EQ(jobs.size(), 2u) << out.out;
    // The sample prints in colour (dmColor 2, the jobs' colour value 1): the
    // colour page language.
    EXPECT_EQ(jobs[0], DeleteJob("FORMA", true));
    EXPECT_EQ(jobs[1], DeleteJob("FORMB", true));
}

TEST_F(FormsNet, RegistrationJobGoesThroughThePrintPathToThePrinter) {
    // A form file of a folder of its own, registered after the login.
    const fs::path dir = zv::MapPath(std::u16string(u"C:\\RegForms"));
    fs::create_directories(dir);
    fs::copy_file(zv::MapPath(std::u16string(u"C:\\Users\\Public\\Documents\\ZAVRO\\ZAVRO Pane!5 Data\\Memo.zfp")),
                  dir / "Memo.zfp", fs::copy_options::overwrite_existing);
    const std::string form = ReadAll(dir / "Memo.zfp");
    const fs::path transcript = zv::Root() / "pane5.txt";
    setenv("ZV_PANE5_TRANSCRIPT", transcript.c_str(), 1);
    const auto before = Jobs();
    Output out = Host({"forms", "ZV-P4500 Net", "register", (dir / "Memo.zfp").string(), "--password-file",
                       password_.string()});
    unsetenv("ZV_PANE5_TRANSCRIPT");
    ASSERT_EQ(out.code, 0) << out.out;
    EXPECT_NE(out.out.find("registration job of MEMO"), std::string::npos) << out.out;
    // One job under the registration's document name at the printer's
    // raw-data port, through the driver's print path: the sample is no
    // Japanese-language model, so its DEVMODE names the form file in the
    // paper-source detail block (the file-name kind), the job's header names
    // the form (FILE, PREVIEW 2) and the form goes in place of the empty
    // page as a storage form: the language line of its colour, the storage
    // start with its name, its information record (the header's form
    // number, name, attribute block and form value), its data, the end.
    const std::vector<std::string> jobs = NewJobs(before, 1);
    ASSERT_EQ(jobs.size(), 1u) << out.out;
    EXPECT_NE(jobs[0].find("DOCUMENT=\"Form registration\""), std::string::npos) << jobs[0];
    EXPECT_NE(jobs[0].find(" FILE=\"MEMO\" PREVIEW=\"2\""), std::string::npos) << jobs[0];
    ASSERT_GE(form.size(), 319u);
    const uint32_t header = static_cast<uint8_t>(form[0]) | static_cast<uint8_t>(form[1]) << 8 |
                            static_cast<uint8_t>(form[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(form[3])) << 24;
    std::string record = "FMI001" + form.substr(279, 2) + std::string(2, '\0') + "MEMO" + std::string(21, '\0') +
                         form.substr(285, 34) + form.substr(283, 2);
    const std::string storage = std::string(form[304] == 1 ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n") +
                                "\x1d" "4bfo{MMEMO" "\x1d" "71;3ifo{M" + record + form.substr(header) + "\x1d" "efoM";
    EXPECT_NE(jobs[0].find(storage), std::string::npos) << jobs[0];
    EXPECT_NE(jobs[0].find("@RKP JI PAGES=\"1\"\n\x1b\x01@RKP \n@RKP EJ"), std::string::npos) << jobs[0];
    EXPECT_EQ(jobs[0].find("#JC"), std::string::npos) << "no page of the job's own";
    // No form module call and no file written beside the form file.
    std::error_code ec;
    EXPECT_FALSE(fs::exists(transcript, ec)) << ReadAll(transcript);
    EXPECT_EQ(ReadAll(dir / "Memo.zfp"), form);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
