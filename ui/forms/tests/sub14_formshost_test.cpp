// zvhost forms against real peers: a driver whose INI names the
// bidirectional library's stand-in in its folder, net-snmp's agent serving
// the form table (snmpwalk reading it beside us), the stand-in's FORMLIST
// reply of a local printer, and the fake printer's HTTPS side with curl
// --cacert reading the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/snmp/testsupport/snmpd.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/inet/tests/webpeer.h"
#include "platform/registry/registry.h"
#include "platform/spool/spool.h"
#include "ui/forms/tests/formtable_agent.h"
#include "ui/forms/tests/testmachine.h"

namespace {

namespace fs = std::filesystem;
using namespace zv::spool;
using webtest::Output;

// Runs zvhost's forms commands as child processes and checks their exit codes and text, and the
// files some of them write, against peers started for the suite. The suite setup starts an SNMP
// agent and an HTTPS server, then installs three printers whose INI and registry values lead to
// those peers. Entry packs one form of the local printer's reply: byte 1, name length, name,
// record length, then a 71-byte record with the resolution low byte first at 52. Tests share the
// peers and the machine root, so SetUp puts the Internet key back to a known state before each
// one.
std::string Entry(const std::string& name, int colour, int dpi) {
    std::string r = "FMI001" + std::string(65, '\0');
    r.replace(10, name.size(), name);
    r[52] = char(dpi & 255);
    r[53] = char(dpi >> 8);
    r[54] = char(colour);
    return std::string(1, '\x01') + char(name.size()) + name + char(r.size()) + r;
}

// The suite state is static because the peers are started once and serve all the tests. A setup
// step that fails leaves its reason in error_ and ready_ at false, and SetUp then turns that into
// a failure of the test.
class FormsHost : public ::testing::Test {
protected:
    // The order matters: the agent and the web server come first because their port numbers are
    // written into the INI and the registry further down.
    static void SetUpTestSuite() {
        zvhost_ = std::getenv("ZVHOST") ? std::getenv("ZVHOST") : "";
        // zvhost takes proxies from the environment: none here.
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        snmpwalk_ = snmptest::FindProgram("snmpwalk");
        const std::string python = snmptest::FindProgram("python3");
        // A missing tool ends the setup early without a message in error_. ready_ stays false, so
        // the tests fail in SetUp instead of running without a peer.
        if (zvhost_.empty() || snmpwalk_.empty() || python.empty() || snmptest::FindProgram("snmpd").empty()) return;
        if (!formtest::StartFormTableAgent(agent_, zv::Root() / "hostsnmpd", python)) {
            error_ = agent_.Error();
            return;
        }
        if (!web_.Start(zv::Root() / "hostweb", 3.0)) {
            error_ = web_.Error();
            return;
        }
        // 4 + 2000 + 2 = 2006 bytes. Nothing decodes this file as a picture: the fetch test
        // compares it byte for byte, so filler will do in the middle.
        image_ = std::string("\xff\xd8\xff\xe0", 4) + std::string(2000, 'z') + std::string("\xff\xd9", 2);
        std::ofstream(web_.Files() / "forms" / "1.jpg", std::ios::binary) << image_;
        // The driver: its INI names the stand-in, copied into its folder with
        // the stand-in's own INI beside it.
        folder_ = DriverFolder(u"FDHOST");
        // One printer for each outcome of the classification: a TCP/IP port with an address, a USB
        // port, and a port name that no rule knows. An empty result means success, which ready_
        // relies on below.
        error_ = formtest::InstallPrinters(
            u"FDHOST", "[User Mode Printer Driver Information]\nQKAPIModule=zvqkapi.so\n",
            {{u"FormsNet", {u"IP_HOSTFORMS", PortKind::TcpIp, u"127.0.0.1", 9100, u""}},
             {u"FormsUsb", {u"USB003", PortKind::Monitor, u"", 0, u"USB Monitor"}},
             {u"FormsOdd", {u"ODD3", PortKind::Monitor, u"", 0, u"Local Port"}}});
        std::error_code ec;
        // Without overwrite_existing the copy would fail when the folder already holds the
        // library.
        fs::copy_file(ZV_QKAPI_LIBRARY, folder_ / "zvqkapi.so", fs::copy_options::overwrite_existing, ec);
        fs::create_directories(folder_ / "usb", ec);
        // The sections are named after printers. SnmpPort leads FormsNet to the agent's own port,
        // and ReplyDir leads FormsUsb to the FORMLIST file written below. FormsOdd has no section
        // on purpose: the tests expect it to stay unclassified and its list to be unreadable.
        std::ofstream(folder_ / "ZVQKAPI.INI") << "[FormsNet]\nChannels=0x10010002:4,4:2\nSnmpPort=" << agent_.Port()
                                               << "\n[FormsUsb]\nChannels=0x10010002:4\nReplyDir=usb\n";
        // MONO takes 1 + 1 + 4 + 1 + 71 = 78 bytes and COLOUR 80, so the reply header announces
        // 158. The count has to match the bytes that follow, since a reply with a wrong count
        // yields no forms.
        const std::string records = Entry("MONO", 2, 600) + Entry("COLOUR", 1, 1200);
        std::ofstream(folder_ / "usb" / "FORMLIST", std::ios::binary)
            << "@RKP SDC FORMLIST = " << records.size() << "\r\n" << records;
        formtest::SetMachineDword("SOFTWARE\\ZAVRO\\PRINTER\\FDHOST", "WebPort", DWORD(web_.Port()));
        // Reached only when both peers have started, so true here means that the peers and the
        // printers are in place.
        ready_ = error_.empty();
    }
    // Also runs after a setup that returned early, so Stop may be called on a peer that was not
    // started.
    static void TearDownTestSuite() {
        agent_.Stop();
        web_.Stop();
    }
    void SetUp() override {
        ASSERT_FALSE(zvhost_.empty() || snmpwalk_.empty()) << "ZVHOST unset, or snmpd, snmpwalk or python3 missing";
        ASSERT_TRUE(ready_) << error_;
        // Drops what an earlier test left under the key, such as the 300 ms time-out of the fetch
        // test. The result is not checked because the key may not exist yet.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Internet");
        // The server's own certificate is the trust anchor, the same file that curl gets through
        // --cacert.
        ASSERT_TRUE(formtest::SetMachineText("SOFTWARE\\ZV\\Internet", "CAFile", web_.Certificate().string()));
    }
    // Host({"FormsNet", "classify"}) runs zvhost --root ROOT forms FormsNet classify. The root has
    // to be this process's own, since the printers and registry values were set up there.
    static Output Host(std::vector<std::string> args) {
        args.insert(args.begin(), {zvhost_, "--root", zv::Root().string(), "forms"});
        return webtest::Run(args, true);
    }

    static inline std::string zvhost_, snmpwalk_, error_, image_;
    static inline fs::path folder_;
    static inline snmptest::Snmpd agent_;
    static inline webtest::WebPeer web_;
    // Stays false until the last line of the suite setup, so every early return there counts as
    // not ready.
    static inline bool ready_ = false;
};

TEST_F(FormsHost, PrinterListShowsTheTableSnmpwalkReads) {
    Output ours = Host({"FormsNet", "printer-list"});
    ASSERT_EQ(0, ours.code) << ours.out;
    // The image number is the form's row in the agent's table: MONO600 sits in row 4 and keeps
    // 4.jpg although one row before it is not listed.
    EXPECT_EQ("INVOICE\tcolour 2\tresolution 1200\tlength 256\thttps://127.0.0.1/forms/1.jpg\n"
              "LETTER\tcolour 1\tresolution 600\tlength 80\thttps://127.0.0.1/forms/2.jpg\n"
              "MONO600\tcolour 2\tresolution 600\tlength 71\thttps://127.0.0.1/forms/4.jpg\n",
              ours.out);
    // Each form listed is a row of the name column snmpwalk reads.
    snmptest::Output names = snmptest::Exec({snmpwalk_, "-v1", "-c", "kestrl", "-On", "-Oq", agent_.Address(),
                                             "1.3.6.1.4.1.32473.1.2.2.41.1.1.3"},
                                            agent_.Env());
    ASSERT_EQ(0, names.code);
    // snmpwalk prints strings in quotes, and searching with the quotes keeps a longer name from
    // passing as a match.
    for (const char* n : {"\"INVOICE\"", "\"LETTER\"", "\"MONO600\""}) EXPECT_NE(std::string::npos, names.out.find(n));
    Output all = Host({"FormsNet", "printer-list", "--all"});
    // These are the hex digits of FMI001, the six characters that start a record: 46 4D 49 30 30
    // 31.
    EXPECT_NE(std::string::npos, all.out.find("  record 464D49303031")) << all.out;
    // The local printer's list is the FORMLIST reply's.
    Output local = Host({"FormsUsb", "printer-list"});
    ASSERT_EQ(0, local.code) << local.out;
    // The length is 6 + 65 = 71, as Entry builds it. The lines end in a tab because the reply
    // holds no image address and that column stays empty.
    EXPECT_EQ("MONO\tcolour 2\tresolution 600\tlength 71\t\nCOLOUR\tcolour 1\tresolution 1200\tlength 71\t\n", local.out);
    Output none = Host({"FormsOdd", "printer-list"});
    // Exit code 3 tells a list that could not be read from an empty one, which would end with 0.
    EXPECT_EQ(3, none.code);
    EXPECT_NE(std::string::npos, none.out.find("cannot be read")) << none.out;
}

TEST_F(FormsHost, ClassifyShowsKindAndAddress) {
    struct Case {
        const char* printer;
        int code;
        const char* out;
    } cases[] = {
        {"FormsNet", 0, "port: IP_HOSTFORMS\nkind: 3 (network)\naddress: 127.0.0.1\n"},
        {"FormsUsb", 0, "port: USB003\nkind: 1 (local)\naddress: \n"},
        {"FormsOdd", 3, "port: ODD3\nkind: 0 (not classified)\naddress: \n"},
    };
    // The unclassified port still prints all three lines; the exit code of 3 is what a script can
    // test.
    for (const auto& c : cases) {
        Output o = Host({c.printer, "classify"});
        EXPECT_EQ(c.code, o.code) << c.printer;
        EXPECT_EQ(c.out, o.out);
    }
}

TEST_F(FormsHost, FetchGivesWhatCurlGivesOrSaysWhyNot) {
    // The failing fetches below name this file too, so the good copy must be read and compared
    // before they run.
    const std::string out = (zv::Root() / "fetched.jpg").string();
    Output ok = Host({"FormsNet", "fetch", "https://127.0.0.1/forms/1.jpg", out});
    ASSERT_EQ(0, ok.code) << ok.out;
    // curl does not know the WebPort value, so the port has to stand in its address.
    Output theirs = webtest::Run({ZV_CURL, "-s", "--cacert", web_.Certificate().string(),
                                  "https://127.0.0.1:" + std::to_string(web_.Port()) + "/forms/1.jpg"});
    ASSERT_EQ(0, theirs.code);
    std::ifstream f(out, std::ios::binary);
    std::stringstream got;
    got << f.rdbuf();
    EXPECT_EQ(theirs.out, got.str());
    // Comparing with the bytes written in the setup as well rules out that both clients received
    // the same wrong content.
    EXPECT_EQ(image_, got.str());
    struct Case {
        const char* url;
        const char* why;
    } cases[] = {
        {"https://192.0.2.7/forms/1.jpg", "names a host other than the printer"},
        {"https://127.0.0.1/truncated/forms/1.jpg", "ended before its announced length"},
        {"https://127.0.0.1/nolength/forms/1.jpg", "the reply has no length"},
        {"https://127.0.0.1/overlong", "larger than 8388608 bytes"},
        {"https://127.0.0.1/redirect", "status 302"},
        {"not a url", "not a web address"},
    };
    for (const auto& c : cases) {
        Output o = Host({"FormsNet", "fetch", c.url, out});
        EXPECT_EQ(3, o.code) << c.url;
        EXPECT_NE(std::string::npos, o.out.find(c.why)) << o.out;
    }
    // Set after the other cases so that they run with the default time-out and cannot fail on a
    // slow machine for this reason.
    formtest::SetMachineDword("SOFTWARE\\ZV\\Internet", "TransferTimeoutMs", 300);
    Output slow = Host({"FormsNet", "fetch", "https://127.0.0.1/slow", out});
    EXPECT_EQ(3, slow.code);
    EXPECT_NE(std::string::npos, slow.out.find("within the time-out")) << slow.out;
    // Removes the time-out and CAFile together, so the next fetch runs at normal speed but has no
    // certificate to check the server's against.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Internet");
    Output noCa = Host({"FormsNet", "fetch", "https://127.0.0.1/forms/1.jpg", out});
    EXPECT_EQ(3, noCa.code);
    EXPECT_NE(std::string::npos, noCa.out.find("certificate does not verify")) << noCa.out;
    Output local = Host({"FormsUsb", "fetch", "https://127.0.0.1/forms/1.jpg", out});
    EXPECT_EQ(3, local.code);
    // CAFile is still missing here, yet the message is about the printer: a local port is turned
    // down before the certificate matters.
    EXPECT_NE(std::string::npos, local.out.find("not a network printer")) << local.out;
}

// A printer form's preview from the web side, fitted into 400 x 300 as the
// image areas draw it, against ImageMagick's point-sampled resize of the same
// JPEG to the size the fit gives (r_h 9.375 > r_w 6.25: 400 x 200 at y 50).
TEST_F(FormsHost, PreviewIsTheFittedPicture) {
    // The agent gives 2.jpg as LETTER's image. Using it leaves 1.jpg, which the fetch test
    // compares byte for byte, untouched.
    const fs::path jpeg = web_.Files() / "forms" / "2.jpg";
    const fs::path work = zv::Root() / "preview";
    fs::create_directories(work);
    const std::string convert = snmptest::FindProgram("convert"), sh = snmptest::FindProgram("sh");
    if (convert.empty() || snmptest::FindProgram("compare").empty()) GTEST_SKIP() << "no ImageMagick";
    snmptest::Output made = snmptest::Exec({convert, "-size", "64x32", "gradient:red-blue", "-quality", "95",
                                            jpeg.string()}, {});
    ASSERT_EQ(made.code, 0) << made.out;
    const fs::path png = work / "letter.png";
    Output o = Host({"FormsNet", "preview", "LETTER", "--size", "400x300", "--png", png.string()});
    ASSERT_EQ(0, o.code) << o.out;
    EXPECT_NE(std::string::npos, o.out.find("turn 0x0")) << o.out;
    // Cuts rows 50 to 249, the picture without its bands. The +repage drops the crop's offset so
    // that compare sees two plain 400 x 200 images.
    ASSERT_EQ(0, snmptest::Exec({convert, png.string(), "-crop", "400x200+0+50", "+repage", (work / "a.ppm").string()},
                                {}).code);
    // The exclamation mark forces exactly 400 x 200, and the point filter copies the nearest pixel
    // without blending.
    ASSERT_EQ(0, snmptest::Exec({convert, jpeg.string(), "-filter", "point", "-resize", "400x200!",
                                 (work / "b.ppm").string()}, {}).code);
    // The mean absolute error, normalised (ImageMagick prints "N (n)").
    snmptest::Output mae = snmptest::Exec({sh, "-c", "compare -metric MAE '" + (work / "a.ppm").string() + "' '" +
                                                           (work / "b.ppm").string() + "' null: 2>&1"},
                                          {});
    const size_t open = mae.out.find('(');
    // Must stop here if there is no parenthesis: npos + 1 wraps to 0 and the text would be parsed
    // from its start.
    ASSERT_NE(std::string::npos, open) << mae.out;
    // stod stops at the closing parenthesis. A limit of 0.02 is 2 percent of the full range, about
    // 5 steps of 255.
    EXPECT_LT(std::stod(mae.out.substr(open + 1)), 0.02) << mae.out;
    // The bands above and below are the light grey fill.
    snmptest::Output band = snmptest::Exec({convert, png.string(), "-format", "%[pixel:p{200,20}] %[pixel:p{200,280}]",
                                            "info:"}, {});
    // The picture covers rows 50 to 249, so the points sampled at y 20 and y 280 lie outside it.
    EXPECT_NE(std::string::npos, band.out.find("192")) << band.out;
    // A form the printer does not have.
    Output none = Host({"FormsNet", "preview", "NOSUCH", "--size", "400x300", "--png", png.string()});
    EXPECT_EQ(3, none.code) << none.out;
}

TEST_F(FormsHost, PresetsAndFolders) {
    const fs::path dir = zv::Root() / "presets";
    fs::create_directories(dir);
    Output add = Host({"FormsNet", "presets", "--folder", dir.string(), "--add", "Monthly", "--first", "INVOICE",
                       "INVOICE.zfp"});
    ASSERT_EQ(0, add.code) << add.out;
    // The second form was not given, so its name and file are both empty and the space between
    // them is left after the label.
    EXPECT_EQ("Monthly\tfirst INVOICE INVOICE.zfp\tsecond  \n", add.out);
    EXPECT_EQ(420u, fs::file_size(dir / "ZVFPRE01.DAT"));
    Output del = Host({"FormsNet", "presets", "--folder", dir.string(), "--delete", "Monthly"});
    EXPECT_EQ(0, del.code);
    EXPECT_EQ("", del.out);
    // The file is not removed with its last preset: 420 - 400 leaves the 20 bytes that come before
    // the entries.
    EXPECT_EQ(20u, fs::file_size(dir / "ZVFPRE01.DAT"));
    // Kind 5 works without --folder, unlike the plain --add in UsageErrors. The empty last
    // argument is the file name, so the line shows nothing after MONO600.
    Output printerKind = Host({"FormsNet", "presets", "--kind", "5", "--add", "Resident", "--first", "MONO600", ""});
    EXPECT_EQ(0, printerKind.code) << printerKind.out;
    EXPECT_EQ("Resident\tfirst MONO600 \tsecond  \n", printerKind.out);
    // A folder without form files lists nothing; a file that is no form is
    // refused.
    Output folder = Host({"FormsNet", "folder", dir.string()});
    EXPECT_EQ(0, folder.code) << folder.out;
    // ZVFPRE01.DAT is in the folder at this point and must not be listed as a form.
    EXPECT_EQ("", folder.out);
    // A form file as the analyser writes it: a 960-byte header (its length,
    // the name at 4, the description at 29, number 3 at 279, the attribute
    // block at 285 with flag 2, 600 dots and colour 2 at its offsets 2, 17
    // and 19, the extension's UTF-16 name at 321 and description at 373).
    std::string form(976, '\0');
    // The header length, low byte first: 0x03C0 is 960, stored as C0 03.
    form[0] = char(0xC0);
    form[1] = 3;
    form.replace(4, 7, "INVOICE");
    form.replace(29, 7, "Monthly");
    form[279] = 3;
    form[285 + 2] = 2;
    // 600 is 0x0258, stored as 58 02.
    form[285 + 17] = char(600 & 255);
    form[285 + 18] = char(600 >> 8);
    form[285 + 19] = 2;
    form[319] = 1;
    // Writes the low byte of each UTF-16 unit; the high bytes are already 0 from the fill. Both
    // words have 7 letters, so one loop serves them, and the name ends at 335, well before 373.
    for (size_t i = 0; i < 7; ++i) {
        form[321 + 2 * i] = "INVOICE"[i];
        form[373 + 2 * i] = "Monthly"[i];
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // zvhost opens it.
    std::ofstream(dir / "INVOICE.zfp", std::ios::binary) << form;
    Output listed = Host({"FormsNet", "folder", dir.string()});
    EXPECT_EQ(0, listed.code) << listed.out;
    // Number 3 in the header comes out as id 1003, and flag 2 is the byte set at 285 + 2.
    EXPECT_EQ("INVOICE\tINVOICE.zfp\tflag 2\tid 1003\n", listed.out);
    // The form's 600 dots exceed the limit of 300. The next line drops it by colour, 2 against the
    // 1 asked for; both times the list is empty.
    EXPECT_EQ("", Host({"FormsNet", "folder", dir.string(), "--max-dpi", "300"}).out);
    EXPECT_EQ("", Host({"FormsNet", "folder", dir.string(), "--colour", "1"}).out);
    Output shown = Host({"FormsNet", "show", (dir / "INVOICE.zfp").string()});
    EXPECT_EQ(0, shown.code) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("name: INVOICE\nlist id: 1003\n")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("resolution 600, colour 2,")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("description: Monthly\nextension block: yes\n")) << shown.out;
    Output show = Host({"FormsNet", "show", (dir / "ZVFPRE01.DAT").string()});
    // The file exists but is no form, which gives 2; a printer that cannot deliver gives 3 in the
    // tests above.
    EXPECT_EQ(2, show.code);
    EXPECT_NE(std::string::npos, show.out.find("is not a form file")) << show.out;
}

TEST_F(FormsHost, UsageErrors) {
    // The codes tell the causes apart: 1 for a command line that makes no sense, 2 for a folder
    // that is not there, 3 for an unknown printer.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* text;
    } cases[] = {
        {{"FormsNet"}, 1, "usage: zvhost forms PRINTER"},
        {{"FormsNet", "nothing"}, 1, "unknown forms command 'nothing'"},
        {{"NoSuchPrinter", "classify"}, 3, "printer 'NoSuchPrinter'"},
        {{"FormsNet", "fetch", "https://127.0.0.1/x"}, 1, "usage:"},
        {{"FormsNet", "presets", "--kind", "3"}, 1, "--kind is 1 or 5"},
        {{"FormsNet", "presets", "--add", "X"}, 1, "need --folder DIR"},
        {{"FormsNet", "folder", "--colour", "red"}, 1, "--colour takes a number"},
        {{"FormsNet", "folder", "/no/such/folder"}, 2, "no folder"},
    };
    for (const auto& c : cases) {
        Output o = Host(c.args);
        EXPECT_EQ(c.code, o.code) << o.out;
        EXPECT_NE(std::string::npos, o.out.find(c.text)) << o.out;
    }
    // Called without Host because the help must come without a root or a printer name.
    Output help = webtest::Run({zvhost_, "forms", "--help"});
    EXPECT_EQ(0, help.code);
    EXPECT_NE(std::string::npos, help.out.find("forms PRINTER printer-list [--all]"));
}

}  // namespace
