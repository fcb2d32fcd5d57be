// End to end through `zvhost print PRINTER --document sample` on a fresh root:
// the renderer records the sample document, the spooler hook frames the job
// and plays its pages through the job-control stand-in to the port file. The
// job options of the command line reach the hook through the DEVMODE; the
// port file's frame is read back by `zvhost dump-port` and the kept control
// file by `zvhost dump-control`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "platform/gdi/dcdevmode.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"
#include "ui/settings/driver_devmode.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

// The tool runs with the sanitizers' leak check: a print unloads the driver
// modules before the process ends, and what they leave behind is reported.
ToolRun PrintTool(const std::string& args) { return Tool(args); }

fs::path PortFile() { return zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")); }

// The page numbers of the port file's job-control transcript, in order.
std::string TranscriptPages(const std::string& port) {
  std::istringstream lines(port);
  std::string pages;
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("#JC PAGE n=", 0) == 0) pages += (pages.empty() ? "" : " ") + l.substr(11, l.find(' ', 11) - 11);
  return pages;
}

// The work folder a print with --keep-files names; empty when it names none.
fs::path KeptWorkFolder(const ToolRun& run) {
  const std::string said = "Work files kept in ";
  const size_t at = run.out.find(said);
  if (at == std::string::npos) return {};
  return run.out.substr(at + said.size(), run.out.find('\n', at) - at - said.size());
}

std::string Devmode() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return (fs::path(src ? src : ".") / "samples/printer/ZV-P4500.devmode").string();
}

// The sample document's first page as a document of its own ("sample1" in
// the case's root): the lines of the sample up to its first page end.
fs::path SampleFirstPage() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  std::ifstream in(fs::path(src ? src : ".") / "samples/documents/sample");
  const fs::path out = fs::path(std::getenv("ZV_ROOT")) / "sample1";
  std::ofstream o(out);
  for (std::string l; std::getline(in, l);) {
    o << l << "\n";
    if (l == "endpage") break;
  }
  return out;
}

class PrintDocumentEndToEnd : public ::testing::Test {
 protected:
  // Stores the printer's device settings ("ZVDeviceProperty"): the sample
  // record with the duplex unit installed or not and the printer memory.
  static void SetDeviceSettings(bool duplexUnit, uint32_t memoryKb) {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    std::ifstream in(fs::path(src ? src : ".") / "samples/printer/ZVDeviceProperty.bin", std::ios::binary);
    std::vector<uint8_t> prop((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(prop.size(), 953u);
    prop[807] = uint8_t(duplexUnit ? prop[807] | 0x01 : prop[807] & ~0x01);  // installed options, bit 0 the duplex unit
    // Without the third paper unit (bit 0x800) or 538 (bit 0x4), either of
    // which makes the printer collate whatever its memory.
    prop[807] = uint8_t(prop[807] & ~0x04);
    prop[808] = uint8_t(prop[808] & ~0x08);
    for (int i = 0; i < 4; ++i) prop[31 + i] = uint8_t(memoryKb >> (8 * i));  // memory: "af" x "an" of function 221
    std::u16string name = u"ZV-P4500", value = u"ZVDeviceProperty";
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &admin));
    EXPECT_EQ(SetPrinterDataW(h, value.data(), REG_BINARY, prop.data(), DWORD(prop.size())), 0u);
    ClosePrinter(h);
  }

  // Each case on a copy of one installation made once per program.
  void SetUp() override { ASSERT_TRUE(FreshInstalledRoot()); }
  // A case's root holds a whole installation (and page pictures): it is
  // removed when the case passed, kept to look at when it failed.
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(std::getenv("ZV_ROOT"), ec);
  }

  // Prints the sample with `options`; the transcript's page order.
  std::string Print(const std::string& options, ToolRun* run = nullptr) {
    fs::remove(PortFile());
    ToolRun r = PrintTool("print ZV-P4500 --document sample --devmode " + Devmode() + " " + options);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Document 'sample': 5 page(s) printed on 'ZV-P4500'"), std::string::npos) << r.out;
    std::ifstream in(PortFile(), std::ios::binary);
    std::string port((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string pages = TranscriptPages(port);
    ToolRun d = PrintTool("dump-port " + PortFile().string());
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find(", 1 job\n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("header: @RKP SJ ID="), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("DOCUMENT=\"sample\""), std::string::npos) << d.out;
    const size_t calls = pages.empty() ? 0 : std::count(pages.begin(), pages.end(), ' ') + 1;
    EXPECT_NE(d.out.find(std::to_string(calls) + " page calls"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("end: @RKP EJ"), std::string::npos) << d.out;
    if (run) *run = r;
    return pages;
  }
};

TEST_F(PrintDocumentEndToEnd, JobOptionsGiveThePageOrderOfThePort) {
  struct Case {
    const char* options;
    const char* order;
  };
  // The printer as installed: a duplex unit, 512 MB (at or above the
  // model's minimum collatable memory, 64 MB) and the third paper unit, so
  // the printer collates copies from its own storage and each page goes once.
  // Five pages make a booklet of two sheets (eight slots, the last three
  // blank, "-"), imposed inner sheet first.
  const Case cases[] = {
      {"", "1 2 3 4 5"},
      {"--copies 2 --collate", "1 2 3 4 5"},
      {"--copies 2", "1 2 3 4 5"},  // uncollated copies are the printer's: each page once
      {"--reverse", "5 4 3 2 1"},
      {"--booklet", "5 4 3 - - 2 1 -"},  // the hook's booklet imposition (binding 0)
      {"--booklet --binding 1", "4 5 - 3 2 - - 1"},  // the binding reaches the hook: another imposition
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(Print(c.options), c.order);
  }
}

// The printer's device settings changed as its device property sheet would:
// a duplex unit and 32 MB, below the minimum collatable memory, so the hook
// repeats collated copies itself.
TEST_F(PrintDocumentEndToEnd, DeviceSettingsDecideWhoCollatesAndWhetherDuplexIsKept) {
  SetDeviceSettings(/*duplexUnit=*/true, /*memoryKb=*/32 * 1024);
  EXPECT_EQ(Print("--copies 2 --collate"), "1 2 3 4 5 1 2 3 4 5");
  EXPECT_EQ(Print("--copies 2"), "1 2 3 4 5");
  EXPECT_EQ(Print("--duplex"), "1 2 3 4 5 -");  // the last sheet's back is blank
  EXPECT_EQ(Print("--booklet"), "5 4 3 - - 2 1 -");
  // 64 MB is not below the minimum: the printer collates again.
  SetDeviceSettings(true, 64 * 1024);
  EXPECT_EQ(Print("--copies 2 --collate"), "1 2 3 4 5");
}

// A printer whose stored device settings are no device-property record (an
// empty value) prints with the model's defaults (the renderer takes them from
// the driver UI library's ZVGetDefaultProperty, the UI side from the model):
// 512 MB, so the printer collates again where the 32 MB stored before made
// the hook repeat the copies.
TEST_F(PrintDocumentEndToEnd, WithoutStoredDeviceSettingsTheModelsDefaultsPrint) {
  SetDeviceSettings(/*duplexUnit=*/true, /*memoryKb=*/32 * 1024);
  ASSERT_EQ(Print("--copies 2 --collate"), "1 2 3 4 5 1 2 3 4 5");
  std::u16string name = u"ZV-P4500", value = u"ZVDeviceProperty";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &admin));
  BYTE none = 0;
  EXPECT_EQ(SetPrinterDataW(h, value.data(), REG_BINARY, &none, 0), 0u);
  ClosePrinter(h);
  EXPECT_EQ(Print("--copies 2 --collate"), "1 2 3 4 5");
}

// Options the printer's driver does not keep in the DEVMODE of a DC fail the
// command with the reason, and nothing is printed.
TEST_F(PrintDocumentEndToEnd, OptionsTheDriverDropsAreRefused) {
  SetDeviceSettings(/*duplexUnit=*/false, /*memoryKb=*/256 * 1024);
  const struct {
    const char* options;
    const char* said;
  } cases[] = {{"--duplex", "--duplex: the printer has no duplex unit"},
               {"--manual-duplex", "--manual-duplex: the driver clears the manual-duplex mark"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove(PortFile());
    ToolRun r = PrintTool("print ZV-P4500 --document sample --devmode " + Devmode() + " " + c.options);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(PortFile()));
  }
}

// The DEVMODE the driver's document event hands back before a DC is made,
// the event run on its own on a handle of the printer opened without
// defaults: what the print command checked the job options in before it read
// them from the DC.
std::vector<uint8_t> EventDevmode(const std::vector<uint8_t>& dm) {
  std::u16string name = u"ZV-P4500";
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD need = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need);
  EXPECT_TRUE(GetPrinterDriverW(h, nullptr, 2, info.data(), need, &need));
  HMODULE module = LoadLibraryW(reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pConfigFile);
  auto event = module ? reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(module, "DrvDocumentEvent")) : nullptr;
  std::vector<uint8_t> out = dm;
  if (event != nullptr) {
    std::vector<uint8_t> in = dm;
    DOCEVENT_CREATEDCPRE pre{nullptr, name.data(), reinterpret_cast<PDEVMODEW>(in.data()), FALSE};
    PDEVMODEW handed = nullptr;
    EXPECT_EQ(event(h, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handed, &handed),
              DOCUMENTEVENT_SUCCESS);
    if (handed != nullptr) {
      const auto* b = reinterpret_cast<const uint8_t*>(handed);
      out.assign(b, b + size_t(handed->dmSize) + handed->dmDriverExtra);
    }
    event(h, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
  }
  if (module) FreeLibrary(module);
  ClosePrinter(h);
  return out;
}

// The DEVMODE a printer DC made with `dm` holds.
std::vector<uint8_t> DcDevmodeOf(const std::vector<uint8_t>& dm) {
  HDC dc = CreateDCW(nullptr, u"ZV-P4500", nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  EXPECT_NE(dc, nullptr) << GetLastError();
  std::vector<BYTE> held;
  if (dc) {
    EXPECT_TRUE(zv::PrinterDcDevmode(dc, &held));
    DeleteDC(dc);
  }
  return std::vector<uint8_t>(held.begin(), held.end());
}

// The print command checks the job options in the DEVMODE of the DC it
// prints with, as the driver's document event rebuilt it when the DC was
// made, instead of running the event once more beforehand: the two are the
// same bytes, for the sample's DEVMODE as it stands, with the options the
// benchmarks and the tests print with, and under changed device settings,
// which change what the driver keeps (a duplex job without a duplex unit).
TEST_F(PrintDocumentEndToEnd, TheDcsDevmodeIsTheOneTheDocumentEventHandsBack) {
  namespace D = DriverDevmode;
  std::ifstream in(Devmode(), std::ios::binary);
  const std::vector<uint8_t> sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(sample.size(), D::kSize);
  auto with = [&](const std::function<void(uint8_t*)>& edit) {
    std::vector<uint8_t> dm = sample;
    uint8_t* p = dm.data();
    zv::le::put32(p, D::kJobFlags, zv::le::get32(p, D::kJobFlags) & ~0x180u);  // as the property sheet hands it back
    edit(p);
    return dm;
  };
  const std::vector<uint8_t> banding = with([](uint8_t* p) {
    for (size_t off : {D::kState220, D::kState220b, D::kState220c}) zv::le::put16(p, off, 0);
  });
  const std::vector<uint8_t> monochrome = with([](uint8_t* p) {
    for (size_t off : {D::kState220, D::kState220b, D::kState220c}) zv::le::put16(p, off, 0);
    zv::le::put16(p, D::kColor, 1);
    zv::le::put32(p, D::kFields, zv::le::get32(p, D::kFields) | D::kDmColor);
  });
  const std::vector<uint8_t> duplex = with([](uint8_t* p) {
    zv::le::put16(p, D::kDuplex, 2);
    zv::le::put32(p, D::kFields, zv::le::get32(p, D::kFields) | D::kDmDuplex);
    zv::le::put16(p, D::kWordA, WORD(zv::le::get16(p, D::kWordA) | D::kADuplex));
    zv::le::put16(p, D::kCopies, 2);
    zv::le::put32(p, D::kFields, zv::le::get32(p, D::kFields) | D::kDmCopies);
  });
  for (const bool unit : {true, false}) {
    SetDeviceSettings(/*duplexUnit=*/unit, /*memoryKb=*/32 * 1024);
    const std::pair<const char*, const std::vector<uint8_t>*> cases[] = {
        {"as stored", &sample}, {"banding", &banding}, {"monochrome banding", &monochrome}, {"duplex, 2 copies", &duplex}};
    for (const auto& [what, dm] : cases) {
      SCOPED_TRACE(testing::Message() << what << (unit ? ", duplex unit" : ", no duplex unit"));
      const std::vector<uint8_t> event = EventDevmode(*dm);
      ASSERT_EQ(event.size(), D::kSize);
      EXPECT_TRUE(DcDevmodeOf(*dm) == event);
      // Either order: the event run beforehand left nothing the DC's differs by.
      EXPECT_TRUE(EventDevmode(*dm) == event);
      if (dm == &duplex) {
        EXPECT_EQ((zv::le::get16(event.data(), D::kWordA) & D::kADuplex) != 0, unit);
      }
    }
  }
}

// A confidential job keeps its password, user and job name through the
// DEVMODE the driver rebuilds for the DC, also at the longest the job's
// fields hold (7 and 15 characters): the port's storage line carries them as
// the job language gives a confidential job (PENDING 1, KEEPJOB 0). A
// password of other than four characters makes the spooler hook ask for the
// texts (the model has it check them at job start) through the password
// dialog, which keeps the texts it is given when no dialog can be shown.
TEST_F(PrintDocumentEndToEnd, ConfidentialJobsCarryTheirTextsToThePort) {
  const struct {
    const char* options;
    const char* line;
  } cases[] = {
      {"--confidential 1234 alice report",
       "@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"1234\" AUID=\"alice\" TITLE=\"report\"\n"},
      {"--confidential 4321 user-id-1234567 job-name-123456",
       "@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"4321\" AUID=\"user-id-1234567\" TITLE=\"job-name-123456\"\n"},
      {"--confidential 1234567 bob minutes",
       "@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"1234567\" AUID=\"bob\" TITLE=\"minutes\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ToolRun run;
    EXPECT_EQ(Print(c.options, &run), "1 2 3 4 5");
    std::ifstream in(PortFile(), std::ios::binary);
    const std::string port((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(port.find(c.line), std::string::npos) << port.substr(0, 800);
    // The tool's own output and the port listing hold none of the texts.
    EXPECT_EQ(run.out.find("PASSWORD"), std::string::npos) << run.out;
    ToolRun d = PrintTool("dump-port " + PortFile().string());
    const std::string password = std::string(c.options).substr(15, std::string(c.options).find(' ', 15) - 15);
    EXPECT_EQ(d.out.find("\"" + password + "\""), std::string::npos) << d.out;
  }
}

TEST_F(PrintDocumentEndToEnd, KeptWorkFilesShowTheBookletRecords) {
  ToolRun run;
  EXPECT_EQ(Print("--booklet --keep-files", &run), "5 4 3 - - 2 1 -");
  const fs::path work = KeptWorkFolder(run);
  ASSERT_FALSE(work.empty()) << run.out;
  std::string booklet;
  int files = 0;
  for (const auto& e : fs::directory_iterator(work)) {
    ++files;
    ToolRun d = PrintTool("dump-control " + e.path().string() + " --work " + work.string());
    // The page-list record and the booklet's sheet records both list pages.
    if (d.out.find("\n  1: ") != std::string::npos) booklet += d.out;
  }
  EXPECT_GT(files, 5);  // the five page files, the settings file, the control files
  EXPECT_NE(booklet.find("  1: page 5, page 4, page 3, blank\n"), std::string::npos) << booklet;
  EXPECT_NE(booklet.find("end of job"), std::string::npos) << booklet;

  // The store value was for that run only: the next job keeps nothing.
  for (const auto& e : fs::directory_iterator(work)) fs::remove(e.path());
  EXPECT_EQ(Print(""), "1 2 3 4 5");
  EXPECT_TRUE(fs::is_empty(work));
}

// Document prints killed a bounded number of times, at random points and
// (every other one) the moment the print has a page file in its work folder:
// the next print erases what they left there (page, control and settings
// files, their notes), the port holds whole jobs only, and no job is left but
// ones stopped by an error, which cancel removes. One page keeps each print
// short.
TEST_F(PrintDocumentEndToEnd, KilledPrintsLeaveNothingInTheWorkFolder) {
  const std::string page = SampleFirstPage().string(), print = "print ZV-P4500 --document " + page;
  // The work folder, and how long one print takes here: the random kills fall
  // within it.
  const auto t0 = std::chrono::steady_clock::now();
  ToolRun run = PrintTool(print + " --keep-files");
  const long spanUs = std::max<long>(
      20000, long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
  ASSERT_EQ(run.status, 0) << run.out;
  const fs::path work = KeptWorkFolder(run);
  ASSERT_FALSE(work.empty()) << run.out;
  for (const auto& e : fs::directory_iterator(work)) fs::remove(e.path());
  // A page file with more than the 16 bytes a file has in the instant before
  // its note line is written (a kill then leaves it, by design).
  auto pageFileMade = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work, ec))
      if (e.path().filename().string().rfind("DSP", 0) == 0 && e.file_size(ec) > 16) return true;
    return false;
  };
  const char* tool = std::getenv("ZVHOST");
  ASSERT_NE(tool, nullptr);
  std::mt19937 rng(101);
  for (int i = 0; i < 6; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      ::execl(tool, tool, "print", "ZV-P4500", "--document", page.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (i % 2 == 0) {
      ::usleep(useconds_t(rng() % spanUs));
    } else {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!pageFileMade() && ::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
        ::usleep(500);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(work)) left.push_back(e.path().filename().string());
  EXPECT_FALSE(left.empty()) << "no kill left a work file: the trial tried nothing";
  // The next print erases what the killed ones left.
  ToolRun r = PrintTool(print);
  ASSERT_EQ(r.status, 0) << r.out;
  // Left alone: only a file a random kill caught in that instant.
  left.clear();
  for (const auto& e : fs::directory_iterator(work))
    if (e.file_size() > 16) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  // The port: whole jobs only.
  ToolRun d = PrintTool("dump-port " + PortFile().string());
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(d.out.find("problem:"), std::string::npos) << d.out;
  // Jobs: none left spooling, printing or queued; cancel removes the rest.
  ToolRun jobs = PrintTool("jobs ZV-P4500");
  EXPECT_EQ(jobs.status, 0) << jobs.out;
  std::istringstream lines(jobs.out);
  for (std::string l; std::getline(lines, l);)
    EXPECT_NE(l.find("  stopped by an error  "), std::string::npos) << l;
  EXPECT_EQ(PrintTool("cancel ZV-P4500 --all").status, 0);
  EXPECT_EQ(PrintTool("jobs ZV-P4500").out, "");
}

TEST_F(PrintDocumentEndToEnd, BadOptionsAreRefused) {
  for (const char* options : {"--copies 0", "--copies x", "--pages-per-sheet 3", "--binding 1", "--booklet --pages-per-sheet 2"}) {
    SCOPED_TRACE(options);
    ToolRun r = PrintTool("print ZV-P4500 --document sample --devmode " + Devmode() + " " + options);
    EXPECT_EQ(r.status, 1) << r.out;
  }
}

}  // namespace
}  // namespace zv::spl::test

namespace zv::spl::test {
namespace {

// The installed driver INI of the sample printer.
fs::path InstalledIni() {
  for (const auto& e : fs::recursive_directory_iterator(std::getenv("ZV_ROOT")))
    if (e.path().filename() == "ZVP4500.INI") return e.path();
  return {};
}

// Switches the installed sample printer's job-control stand-in to its
// rendering form, the output-module stand-in writing page pictures into
// ROOT/pages; the pictures' folder (empty when the INI is not found).
fs::path RenderingFormPictures() {
  const fs::path ini = InstalledIni();
  if (ini.empty()) return {};
  const fs::path pictures = fs::path(std::getenv("ZV_ROOT")) / "pages";
  fs::create_directories(pictures);
  std::ofstream(ini, std::ios::app) << "\r\n[zvjcmod]\r\nForm=render\r\n[zvvkxout]\r\nPageFiles=" << pictures.string()
                                    << "\r\n";
  return pictures;
}

// A drawing script of the spooler hook's test data.
std::string TestDocument(const char* name) {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return (fs::path(src ? src : ".") / "spool/tests/data" / name).string();
}

// The tagged records the output-module stand-in writes to the port (a player
// job "ZOJB" ... "ZOJE", each record a tag and a 32-bit length), over every
// player job of the port: how many of each tag; "broken" counts a record that
// runs past the end.
std::map<std::string, int> PortRecords(const std::string& port) {
  std::map<std::string, int> tags;
  for (size_t at = port.find("ZOJB"); at != std::string::npos; at = port.find("ZOJB", at)) {
    while (at + 8 <= port.size()) {
      const std::string tag = port.substr(at, 4);
      if (tag.rfind("ZO", 0) != 0) break;
      uint32_t n = 0;
      for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(port[at + 4 + i])) << (8 * i);
      if (at + 8 + n > port.size()) {
        ++tags["broken"];
        return tags;
      }
      ++tags[tag];
      at += 8 + n;
      if (tag == "ZOJE") break;
    }
  }
  return tags;
}

// Inked pixels of a plane picture as ImageMagick decodes it (8-bit grey,
// ink dark); -1 when it cannot be read.
long InkOfPixels(const std::string& grey) {
  long ink = 0;
  for (char c : grey) ink += static_cast<unsigned char>(c) < 128;
  return ink;
}
long InkOf(const fs::path& pgm) {
  const std::string grey = zv_test::ShellOutput("convert '" + pgm.string() + "' -depth 8 gray:- 2>/dev/null");
  return grey.empty() ? -1 : InkOfPixels(grey);
}

// The picture of a plane as ImageMagick reads it (8-bit grey, row by row).
struct Picture {
  long width = 0, height = 0;
  std::string pixels;
  unsigned char at(long x, long y) const { return static_cast<unsigned char>(pixels[size_t(y * width + x)]); }
};
Picture ReadPicture(const fs::path& file) {
  Picture p;
  // -ping: the size from the header, without decoding the picture twice.
  const std::string size = zv_test::ShellOutput("identify -ping -format '%w %h' '" + file.string() + "' 2>/dev/null");
  if (std::sscanf(size.c_str(), "%ld %ld", &p.width, &p.height) != 2) p.width = p.height = 0;
  p.pixels = zv_test::ShellOutput("convert '" + file.string() + "' -depth 8 gray:- 2>/dev/null");
  if (p.pixels.size() != size_t(p.width * p.height)) p.width = p.height = 0;
  return p;
}

// With the job-control module's rendering form the hook's pages are replayed
// into the display-list player, whose engine bands reach the port through
// the output module: the players take the page files of a real print (the
// driver's rebuilt DEVMODE carries the resolution and unit words they need).
// The output-module stand-in decodes every band it is given into plane
// pictures, which ImageMagick reads back: page n of the document carries n
// bars, so the ink of each page tells the page.
TEST_F(PrintDocumentEndToEnd, PagesReachThePortAsThePlayersPrinterData) {
  const fs::path pictures = RenderingFormPictures();
  ASSERT_FALSE(pictures.empty());
  const std::string document = TestDocument("bars4");
  for (const char* options : {"", "--reverse"}) {
    SCOPED_TRACE(options);
    fs::remove(PortFile());
    for (const auto& e : fs::directory_iterator(pictures)) fs::remove(e.path());
    ToolRun r = PrintTool("print ZV-P4500 --document " + document + " --monochrome " + options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Document 'bars4': 4 page(s) printed on 'ZV-P4500'"), std::string::npos) << r.out;
    std::ifstream in(PortFile(), std::ios::binary);
    const std::string port((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The RKP frame around the job, and the player's job with four pages of bands.
    ToolRun d = PrintTool("dump-port " + PortFile().string());
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find(", 1 job\n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("end: @RKP EJ"), std::string::npos) << d.out;
    std::map<std::string, int> records = PortRecords(port);
    EXPECT_EQ(records["broken"], 0);
    EXPECT_GE(records["ZOJB"], 1);
    EXPECT_EQ(records["ZOJB"], records["ZOJE"]);
    EXPECT_EQ(records["ZOPG"], 4);
    EXPECT_EQ(records["ZOPE"], 4);
    EXPECT_GE(records["ZOBD"], 4);
    // The planes as pictures: page n (counted from the end with --reverse)
    // has n times the ink of the one-bar page.
    std::vector<Picture> pics;
    std::vector<long> ink;
    for (int page = 1; page <= 4; ++page) {
      char name[32];
      std::snprintf(name, sizeof name, "page%03d-plane4.pgm", page);
      pics.push_back(ReadPicture(pictures / name));
      ink.push_back(pics.back().width ? InkOfPixels(pics.back().pixels) : -1);
    }
    const bool reversed = *options != 0;
    const long one = reversed ? ink[3] : ink[0];
    ASSERT_GT(one, 0);
    for (int page = 1; page <= 4; ++page)
      EXPECT_EQ(ink[page - 1], (reversed ? 5 - page : page) * one) << "page " << page;
    // The ink is where the bars are: the middle of each bar of the page is
    // black, the paper beside it white, inside the bands that carry the
    // bars (above and below a bar, and between two bars) as well as far
    // away. Page point (x, y) is plane pixel (width - y, x).
    for (int page = 1; page <= 4; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      const Picture& pic = pics[size_t(page - 1)];
      ASSERT_GT(pic.width, 2700);
      ASSERT_GT(pic.height, 3000);
      const int bars = reversed ? 5 - page : page;
      auto at = [&](long x, long y) { return int(pic.at(pic.width - y, x)); };
      for (int k = 0; k < 4; ++k) {
        const long x = 200 + 400 * k;  // the middle of bar k
        EXPECT_EQ(at(x, 1400), k < bars ? 0 : 255) << "bar " << k;
        EXPECT_EQ(at(x, 100), 255) << "above bar " << k;
        EXPECT_EQ(at(x, 2800), 255) << "below bar " << k;
        EXPECT_EQ(at(x + 200, 1400), 255) << "beside bar " << k;
      }
      EXPECT_EQ(at(3000, 5000), 255) << "far from the bars";
    }
  }
}

// A blank entry of the hook's records (the back of an odd page in duplex, a
// booklet's or a layout's filler) comes to the job-control module as a page
// call without a page file; the rendering form plays it as an empty page, so
// the job prints with every entry one page and its records counted in the
// trailer. Three pages: page n holds n bars, so each picture's ink tells the
// page (scaled alike within a job), and a blank page has none.
TEST_F(PrintDocumentEndToEnd, LayoutJobsPrintTheirBlankSides) {
  const fs::path pictures = RenderingFormPictures();
  ASSERT_FALSE(pictures.empty());
  const std::string document = TestDocument("bars3");
  struct Case {
    const char* options;
    std::vector<int> bars;  // per page picture in port order; 0 a blank page
    int records;            // the trailer's page count: the records (sheets) played
  };
  const Case cases[] = {
      {"--duplex", {1, 2, 3, 0}, 2},              // two sheets, the last back blank
      {"--booklet", {3, 2, 1, 0}, 1},             // one sheet, imposed: 3 | 2, 1 | blank
      {"--pages-per-sheet 4", {1, 2, 3, 0}, 1},   // one side of four cells, one blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove(PortFile());
    for (const auto& e : fs::directory_iterator(pictures)) fs::remove(e.path());
    ToolRun r = PrintTool("print ZV-P4500 --document " + document + " --monochrome " + c.options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Document 'bars3': 3 page(s) printed on 'ZV-P4500'"), std::string::npos) << r.out;
    std::ifstream in(PortFile(), std::ios::binary);
    const std::string port((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(port.find("@RKP JI PAGES=\"" + std::to_string(c.records) + "\"\n"), std::string::npos);
    std::map<std::string, int> records = PortRecords(port);
    EXPECT_EQ(records["broken"], 0);
    EXPECT_EQ(records["ZOPG"], int(c.bars.size()));
    EXPECT_EQ(records["ZOPE"], int(c.bars.size()));
    std::vector<long> ink;
    long one = 0;
    for (size_t page = 1; page <= c.bars.size(); ++page) {
      char name[32];
      std::snprintf(name, sizeof name, "page%03zu-plane4.pgm", page);
      // A page the engine sent no band of leaves no picture: all paper.
      ink.push_back(fs::exists(pictures / name) ? InkOf(pictures / name) : 0);
      if (c.bars[page - 1] == 1) one = ink.back();
    }
    ASSERT_GT(one, 0);
    for (size_t page = 1; page <= c.bars.size(); ++page) {
      const long want = c.bars[page - 1] * one;
      EXPECT_NEAR(double(ink[page - 1]), double(want), 0.02 * double(want)) << "page " << page;
    }
  }
}

// The sample document in monochrome through the rendering form to the port:
// every page arrives as the player's data, page pictures as large as the
// printable area that the recorded first page gives its preview (A4 at 600 dpi),
// and the pattern rectangle of several colours on page 1 is printed as its
// halftone: a 4 x 4 pattern of red, white and blue whose 8 x 8 dithered tile
// has 48 white and 16 black pixels (worked out by hand from the ordered
// dither), so the rectangle's inside holds two levels in the ratio 3 : 1.
TEST_F(PrintDocumentEndToEnd, SampleInMonochromeReachesThePortAtPageSize) {
  if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const fs::path pictures = RenderingFormPictures();
  ASSERT_FALSE(pictures.empty());
  const fs::path previews = fs::path(std::getenv("ZV_ROOT")) / "previews";
  fs::remove(PortFile());
  ToolRun r = PrintTool("print ZV-P4500 --document sample --monochrome");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Document 'sample': 5 page(s) printed on 'ZV-P4500'"), std::string::npos) << r.out;
  std::ifstream in(PortFile(), std::ios::binary);
  const std::string port((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, int> records = PortRecords(port);
  EXPECT_EQ(records["broken"], 0);
  EXPECT_EQ(records["ZOPG"], 5);
  EXPECT_EQ(records["ZOPE"], 5);

  // Its first page recorded, and the preview's size: the printable area
  // (the page pictures of the other pages are not looked at).
  const fs::path stream = fs::path(std::getenv("ZV_ROOT")) / "sample1.spl";
  r = PrintTool("print ZV-P4500 --document " + SampleFirstPage().string() + " --monochrome --record " + stream.string());
  ASSERT_EQ(r.status, 0) << r.out;
  r = PrintTool("dump-stream " + stream.string() + " --png " + previews.string());
  ASSERT_EQ(r.status, 0) << r.out;
  const Picture preview = ReadPicture(previews / "page-1.png");
  ASSERT_GT(preview.width, 4700) << "the printable width of A4 at 600 dpi";
  ASSERT_GT(preview.height, 6700);

  // The engine's planes are the page turned a quarter (plane x runs down the
  // page from its foot, plane y across it) and within 1% of the preview.
  const Picture page = ReadPicture(pictures / "page001-plane4.pgm");
  ASSERT_GT(page.width, 0);
  EXPECT_NEAR(double(page.width), double(preview.height), preview.height / 100.0);
  EXPECT_NEAR(double(page.height), double(preview.width), preview.width / 100.0);
  // The pattern rectangle (2900, 1700)-(3900, 2300), 100 dots inside its edges.
  std::map<int, long> levels;
  long all = 0;
  for (long x = 3000; x < 3800; ++x)
    for (long y = 1800; y < 2200; ++y, ++all) ++levels[page.at(page.width - y, x)];
  ASSERT_EQ(levels.size(), 2u) << "a halftone of two levels";
  const long fewer = std::min(levels.begin()->second, levels.rbegin()->second);
  EXPECT_NEAR(double(fewer) / double(all), 0.25, 0.01);
}

// A player that cannot start: the job is not printed, and the user is told
// so with the reason, by a non-zero exit.
TEST_F(PrintDocumentEndToEnd, AFailedPlayerIsNotReportedAsPrinted) {
  const fs::path ini = InstalledIni();
  ASSERT_FALSE(ini.empty());
  std::ifstream in(ini, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string key = "PrnPageModule=zvoutf.dll";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, key.size(), "PrnPageModule=zvmissing.dll");
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << text << "\r\n[zvjcmod]\r\nForm=render\r\n";
  ToolRun r = PrintTool("print ZV-P4500 --document sample --monochrome");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(r.out.find("printed on"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("zvjcmod: the player could not start the job"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("zvmissing.dll"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sample: not printed: the printer driver could not print the job"), std::string::npos) << r.out;
}

// The pixels of a picture as ImageMagick writes them (8-bit RGB), made by
// the ImageMagick command `args` (its output is "rgb:-"); empty on failure.
std::string MagickRgb(const std::string& args) {
  int status = -1;
  std::string out = zv_test::ShellOutput("convert " + args + " -depth 8 rgb:- 2>/dev/null", &status);
  return status == 0 ? out : std::string();
}

// In the banding mode the renderer gets the page band by band from the
// graphics interface's banding loop: the stream holds the page start, the
// band images (24-bit, copied with ROP 0xCCCC) and the page end, nothing
// else. The band images, decoded by dump-stream --images and put together by
// ImageMagick at their destinations, are the page that the record mode's
// preview shows.
TEST_F(PrintDocumentEndToEnd, BandingModeSendsThePageAsBandImages) {
  const fs::path root = std::getenv("ZV_ROOT");
  const fs::path banded = root / "banded.zvs", recorded = root / "recorded.zvs";
  ToolRun r = PrintTool("print ZV-P4500 --document text --devmode " + Devmode() + " --mode banding --record " +
                        banded.string());
  ASSERT_EQ(r.status, 0) << r.out;
  r = PrintTool("print ZV-P4500 --document text --devmode " + Devmode() + " --record " + recorded.string());
  ASSERT_EQ(r.status, 0) << r.out;

  const fs::path images = root / "bands", preview = root / "preview";
  fs::create_directories(images);
  fs::create_directories(preview);
  ToolRun d = PrintTool("dump-stream " + banded.string() + " --images " + images.string());
  ASSERT_EQ(d.status, 0) << d.out;
  // Record by record: what kinds there are, and each band's place.
  std::map<std::string, int> kinds;
  struct Placed {
    fs::path file;
    int x0, y0, x1, y1;
  };
  std::vector<Placed> bands;
  int previousRight = -1;
  std::istringstream lines(d.out);
  for (std::string l; std::getline(lines, l);) {
    std::istringstream words(l);
    std::string offset, kind;
    if (!(words >> offset >> kind) || offset.size() != 8) continue;
    ++kinds[kind];
    if (kind != "RecImage16") continue;
    EXPECT_NE(l.find("flags=0x01 "), std::string::npos) << l;
    EXPECT_NE(l.find("rop4=0xcccc "), std::string::npos) << l;
    EXPECT_NE(l.find(" fmt=5 "), std::string::npos) << l;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(4, std::sscanf(l.c_str() + l.find("dest="), "dest=(%d,%d)-(%d,%d)", &x0, &y0, &x1, &y1)) << l;
    // The sample's A4 is a paper the printer knows, with the rotation bit of
    // its paper item (the job head's rotation flag 1): a portrait page is cut
    // into colour bands of 64 columns down the whole page, left to right,
    // blank ones left out.
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x0 % 64, 0) << l;
    EXPECT_LE(x1 - x0, 64) << l;
    EXPECT_GE(x0, previousRight) << l;
    previousRight = x1;
    char name[32];
    std::snprintf(name, sizeof name, "image-%08lu.bmp", std::stoul(offset, nullptr, 16));
    bands.push_back({images / name, x0, y0, x1, y1});
  }
  EXPECT_EQ(kinds["RecJobSettings"], 1);
  EXPECT_EQ(kinds["RecPageStart"], 1);
  EXPECT_EQ(kinds["RecPageEnd"], 1);
  EXPECT_GE(kinds["RecImage16"], 10);
  EXPECT_EQ(kinds.size(), 4u) << "only band images between page start and end";

  d = PrintTool("dump-stream " + recorded.string() + " --png " + preview.string());
  ASSERT_EQ(d.status, 0) << d.out;
  const std::string want = MagickRgb("'" + (preview / "page-1.png").string() + "'");
  ASSERT_FALSE(want.empty());
  int w = 0, h = 0;
  {
    const std::string size = zv_test::ShellOutput("identify -format '%w %h' '" + (preview / "page-1.png").string() + "'");
    EXPECT_EQ(2, std::sscanf(size.c_str(), "%d %d", &w, &h));
  }
  // The page put together from the bands as ImageMagick decodes them.
  std::string got(size_t(w) * h * 3, char(0xFF));
  for (const Placed& b : bands) {
    SCOPED_TRACE(b.file.string());
    ASSERT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= w && b.y1 <= h);
    const std::string rows = MagickRgb("'" + b.file.string() + "'");
    const size_t rowBytes = size_t(b.x1 - b.x0) * 3;
    ASSERT_EQ(rows.size(), rowBytes * size_t(b.y1 - b.y0));
    for (int y = b.y0; y < b.y1; ++y)
      got.replace((size_t(y) * w + b.x0) * 3, rowBytes, rows, size_t(y - b.y0) * rowBytes, rowBytes);
  }
  ASSERT_EQ(got.size(), want.size());
  // Both sides put the same glyph bitmaps on white: no pixel may differ.
  size_t differ = 0;
  for (size_t i = 0; i < got.size(); i += 3) differ += got.compare(i, 3, want, i, 3) != 0;
  EXPECT_EQ(differ, 0u);
}

// The whole sample document in the banding mode, in colour and in
// monochrome: five pages of band images only. Page 1, put together from its
// bands as ImageMagick decodes them, holds the sample's fills pixel by pixel
// as worked out from its script: the solid gold rectangle, the diagonal
// cross hatch (rows 81 42 24 18 18 24 42 81 of an 8 x 8 tile) and the 4 x 4
// red, white and blue pattern, both anchored at the page origin across band
// edges, and the green exclusive-or fill over white paper (magenta). A grey
// page holds the grey levels (38 R + 76 G + 14 B) >> 7 of the same colours
// (and the exclusive-or of grey levels).
//
// Under the sanitizers a banded page costs some ten CPU seconds, and the
// decoding of its band images some six: there the colour pass keeps the
// whole sample but decodes the band images of its first page printed alone
// (every pixel checked is on it), the monochrome pass takes the sample's
// first page alone, and the banding mode's way to the port is that of the
// one-page case below.
TEST_F(PrintDocumentEndToEnd, BandingModeSampleDocumentPagesAreItsDrawing) {
  const fs::path root = std::getenv("ZV_ROOT");
  struct Placed {
    fs::path file;
    int x0, y0, x1, y1;
    std::string rgb;
  };
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    const bool whole = !(mono && kUnderSanitizers);
    // The band images come from the print itself, or (the whole sample under
    // the sanitizers) from its first page printed alone.
    const bool ownImages = !(whole && kUnderSanitizers);
    const std::string first = whole && ownImages ? std::string() : SampleFirstPage().string();
    const std::string document = whole ? "sample" : first;
    const int pages = whole ? 5 : 1;
    const fs::path images = root / (mono ? "bands-mono" : "bands-colour");
    fs::create_directories(images);
    // Prints `doc` banded into `stream`; its listing (with the band images
    // written into `images` when `withImages`).
    auto printBanded = [&](const std::string& doc, const fs::path& stream, int count, bool withImages) {
      ToolRun r = PrintTool("print ZV-P4500 --document " + doc + " --devmode " + Devmode() + " --mode banding" +
                            (mono ? " --monochrome" : "") + " --record " + stream.string());
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("Document '" + fs::path(doc).filename().string() + "': " + std::to_string(count) +
                           " page(s)"),
                std::string::npos)
          << r.out;
      ToolRun d = PrintTool("dump-stream " + stream.string() + (withImages ? " --images " + images.string() : ""));
      EXPECT_EQ(d.status, 0) << d.out;
      return d.out;
    };
    // The kinds of a listing's records, and the band images of its page 1.
    std::vector<Placed> bands;
    auto readListing = [&](const std::string& listing, bool keepBands) {
      std::map<std::string, int> kinds;
      int page = 0;
      std::istringstream lines(listing);
      for (std::string l; std::getline(lines, l);) {
        std::istringstream words(l);
        std::string offset, kind;
        if (!(words >> offset >> kind) || offset.size() != 8) continue;
        ++kinds[kind];
        if (kind == "RecPageStart") ++page;
        if (kind != "RecImage16" || page != 1) continue;
        EXPECT_NE(l.find(mono ? " fmt=3 " : " fmt=5 "), std::string::npos) << l;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        EXPECT_EQ(4, std::sscanf(l.c_str() + l.find("dest="), "dest=(%d,%d)-(%d,%d)", &x0, &y0, &x1, &y1)) << l;
        char name[32];
        std::snprintf(name, sizeof name, "image-%08lu.bmp", std::stoul(offset, nullptr, 16));
        if (keepBands) bands.push_back({images / name, x0, y0, x1, y1, {}});
      }
      return kinds;
    };
    const fs::path banded = root / (mono ? "sample-mono.zvs" : "sample-colour.zvs");
    const std::string listing = printBanded(document, banded, pages, ownImages);
    ASSERT_FALSE(HasFailure());
    std::map<std::string, int> kinds = readListing(listing, ownImages);
    EXPECT_EQ(kinds["RecPageStart"], pages);
    EXPECT_EQ(kinds["RecPageEnd"], pages);
    EXPECT_EQ(kinds.size(), 4u) << "only band images between page starts and ends";
    if (!ownImages) {
      kinds = readListing(printBanded(first, root / "sample1-colour.zvs", 1, true), true);
      EXPECT_EQ(kinds.size(), 4u) << "only band images between page start and end";
    }
    ASSERT_FALSE(HasFailure());
    // Page pixel (x, y) as 0xRRGGBB, white where no band was sent.
    auto pixel = [&](int x, int y) -> uint32_t {
      for (Placed& b : bands) {
        if (x < b.x0 || x >= b.x1 || y < b.y0 || y >= b.y1) continue;
        if (b.rgb.empty()) b.rgb = MagickRgb("'" + b.file.string() + "'");
        const size_t at = (size_t(y - b.y0) * size_t(b.x1 - b.x0) + size_t(x - b.x0)) * 3;
        if (at + 3 > b.rgb.size()) return 0xDEADu;
        return uint32_t(uint8_t(b.rgb[at])) << 16 | uint32_t(uint8_t(b.rgb[at + 1])) << 8 | uint8_t(b.rgb[at + 2]);
      }
      return 0xFFFFFF;
    };
    auto shade = [&](uint32_t c) {
      if (!mono) return c;
      return ((38 * (c >> 16 & 255) + 76 * (c >> 8 & 255) + 14 * (c & 255)) >> 7) * 0x010101u;
    };
    EXPECT_EQ(pixel(800, 2000), shade(0xFFD700));
    // White exclusive-or green: magenta; on a grey page the levels are
    // combined (255 ^ 151).
    EXPECT_EQ(pixel(2700, 4700), mono ? (0xFF ^ (shade(0x00FF00) & 0xFF)) * 0x010101u : 0xFF00FFu);
    static constexpr uint8_t kCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    static constexpr uint32_t kPattern[4][4] = {{0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF},
                                                {0xFFFFFF, 0x0000FF, 0xFFFFFF, 0x0000FF},
                                                {0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF},
                                                {0xFFFFFF, 0x0000FF, 0xFFFFFF, 0x0000FF}};
    int differ = 0;
    // Rows 1980-2059 cross the colour bands' edges at 1984 and 2048.
    for (int y = 1980; y < 2060; ++y)
      for (int x = 2000; x < 2016; ++x) {
        const uint32_t hatch = (kCross[y % 8] & (0x80 >> (x % 8))) ? 0x0000FF : 0xFFFFFF;
        if (pixel(x, y) != shade(hatch) && ++differ < 5) ADD_FAILURE() << "hatch " << x << "," << y;
        const int px = x + 1300;
        if (pixel(px, y) != shade(kPattern[y % 4][px % 4]) && ++differ < 5) ADD_FAILURE() << "pattern " << px << "," << y;
      }
    EXPECT_EQ(differ, 0);
  }
  // And through the spooler to the port: all five pages.
  if (!kUnderSanitizers) {
    EXPECT_EQ(Print("--mode banding"), "1 2 3 4 5");
  }
}

// Through the spooler to the port in the banding mode; an unknown mode is
// refused before anything is printed.
TEST_F(PrintDocumentEndToEnd, BandingModeThroughThePort) {
  fs::remove(PortFile());
  ToolRun r = PrintTool("print ZV-P4500 --document text --devmode " + Devmode() + " --mode banding");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Document 'text': 1 page(s) printed on 'ZV-P4500'"), std::string::npos) << r.out;
  std::ifstream in(PortFile(), std::ios::binary);
  const std::string port((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(TranscriptPages(port), "1");
  r = PrintTool("print ZV-P4500 --document text --mode vector");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("--mode is banding or records"), std::string::npos) << r.out;
}

// A DC on the printer's stored DEVMODE (no --devmode): the driver rebuilds it
// from its settings, so a fresh root answers the application.
TEST_F(PrintDocumentEndToEnd, CapsOnTheStoredDevmode) {
  ToolRun r = PrintTool("caps ZV-P4500");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Printer DC on 'ZV-P4500' (graphics module enabled)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LOGPIXELSX       600\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LOGPIXELSY       600\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Render mode 0x10003: records, colour"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zv::spl::test
