// A combined job built from arbitrary work files and layouts, through the
// sheet marks, the print sheet preparation and the whole print flow against
// the recording spooler hook on a simulated printer. The input: a page count
// (1 to 6); per page two layout bytes (pages per sheet 1, 2, 4 or 3, duplex,
// orientation, linked, own landscape, turned, A3, rotation, colour, upside
// down); a byte of printer values (language flag 8, colour device); a u16
// length and the settings file's bytes (an odd first byte: laid over a
// whole settings record at an offset the next two bytes give, else the file
// as it stands); the rest the page's records behind a page head (or, with the
// control's top bit, the page file as it stands). Every page has its own
// copy of both files. No crash, no hang, a known result code, and nothing
// written in the JobCombine folder beside CMB_FOLDER.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/print_flow.h"
#include "arrange/engine/print_prep.h"
#include "arrange/engine/sheet_marks.h"
#include "arrange/engine/work_files.h"
#include "fuzz/fuzz_reader.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/records.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"

using namespace zv::arr;
namespace fs = std::filesystem;
namespace ss = zv::spoolstream;

namespace {

using fuzz_check::Require;

void Write(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The simulated machine, made once: a printer whose driver INI names the
// recording hook, its device property, a paper-orientation table and a
// JobCombine folder.
struct PrintBench {
  PrintBench() {
    m = std::make_unique<zv::spl::test::Machine>();
    fs::copy_file(ZV_FUZZ_RECHOOK, m->driverFolder / "rec.so", fs::copy_options::overwrite_existing);
    std::ofstream(m->driverFolder / "zv.ini", std::ios::app) << "UMDModule=rec.so\r\n";
    std::vector<uint8_t> v(953, 0);
    zv::le::put32(v.data(), 31, 0x20000);
    std::u16string name = m->printerName, key = u"ZVDeviceProperty";
    HANDLE admin = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(name.data(), &admin, &all)) {
      SetPrinterDataW(admin, key.data(), 3, v.data(), static_cast<DWORD>(v.size()));
      ClosePrinter(admin);
    }
    const fs::path bin = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\ZV Test Driver\\CFGXBIN"));
    fs::create_directories(bin / "ZV Test");
    std::vector<uint8_t> t(12, 0);
    zv::le::put16(t.data(), 0, 1);
    zv::le::put16(t.data(), 4, 9);
    zv::le::put16(t.data(), 6, 1);
    Write(bin / "PAPERORI.bin", t);
    Write(bin / "ZV Test" / "PAPERORI.bin", t);
    jobCombine = zv::MapPath(std::string_view("C:\\fuzz\\JobCombine"));
    store.jobCombine = "C:\\fuzz\\JobCombine";
    folder = WorkFolder(store.jobCombine);
    folder.Create();
    cmb = jobCombine / "CMB_FOLDER";
    app.driverDataFile = zv::U16ToMb(zv::spool::DriverFolderWindows(u"ZV Test Driver")) + "\\zv.ini";
    app.printerName = m->printerName;
    app.key = u"ZV Test Driver";
    app.printer = m->printer;
    app.mainWindow = reinterpret_cast<HWND>(0x5150);
    app.store = &store;
    const std::string hook = zv::U16ToMb(zv::spool::DriverFolderWindows(u"ZV Test Driver")) + "\\rec.so";
    module = LoadLibraryA(hook.c_str());
    reset = module ? reinterpret_cast<void (*)()>(GetProcAddress(module, "RecordHookReset")) : nullptr;
  }
  std::unique_ptr<zv::spl::test::Machine> m;
  zv::spl::JobStore store;
  WorkFolder folder;
  fs::path jobCombine, cmb;
  ArrangerContext app;
  HMODULE module = nullptr;
  void (*reset)() = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PrintBench bench;
  fuzz_input::Reader in{data, size};
  const int pages = 1 + in.get<uint8_t>() % 6;
  std::vector<std::pair<uint8_t, uint8_t>> layouts;
  for (int i = 0; i < pages; ++i) {
    const uint8_t a = in.get<uint8_t>();
    layouts.push_back({a, in.get<uint8_t>()});
  }
  const uint8_t printer = in.get<uint8_t>();
  bench.app.languageFlag = (printer & 1) ? 8 : 0;
  bench.app.colorDevice = (printer & 2) ? 1 : 0;
  const size_t settingsLength = in.get<uint16_t>();
  const size_t take = settingsLength < in.n ? settingsLength : in.n;
  std::vector<uint8_t> chunk(in.p, in.p + take);
  std::vector<uint8_t> body(in.p + take, in.p + in.n);

  // The settings file.
  std::vector<uint8_t> settings;
  if (!chunk.empty() && (chunk[0] & 1)) {
    settings.assign(ss::pagehead::kSignature, ss::pagehead::kSignature + ss::pagehead::kSignatureSize);
    settings.resize(ss::pagehead::kSignatureSize + ss::kSettingsRecordSize, 0);
    uint8_t* r = settings.data() + 20;
    settings[16] = ss::RecJobSettings;
    zv::le::put32(r, 4, 4720);
    zv::le::put32(r, 8, 6776);
    zv::le::put16(r, 36, 1);
    zv::le::put16(r, 38, 9);
    zv::le::put16(r, 640, 6780);
    zv::le::put16(r, 652, 600);
    const size_t at = chunk.size() >= 3 ? (chunk[1] | chunk[2] << 8) % ss::kJobSettingsSize : 0;
    for (size_t i = 3; i < chunk.size() && at + i - 3 < ss::kJobSettingsSize; ++i) r[at + i - 3] = chunk[i];
  } else {
    settings = chunk;
  }
  // The page file.
  std::vector<uint8_t> page;
  if (printer & 0x80) {
    page = body;
  } else {
    page.assign(ss::pagehead::kSize, 0);
    std::memcpy(page.data(), ss::pagehead::kSignature, ss::pagehead::kSignatureSize);
    page.insert(page.end(), body.begin(), body.end());
  }

  CCombinedJob combined;
  for (int i = 0; i < pages; ++i) {
    const auto [a, b] = layouts[i];
    const std::string s = "S" + std::to_string(i) + ".tmp", p = "P" + std::to_string(i) + ".tmp";
    Write(bench.cmb / s, settings);
    Write(bench.cmb / p, page);
    JobSettings js;
    static constexpr int32_t kPerSheet[4] = {1, 2, 4, 3};
    static constexpr uint32_t kRotations[4] = {0, 90, 180, 30};
    js.pagesPerSheet = kPerSheet[a & 3];
    js.duplex = (a >> 2) & 1 ? 1 + (b >> 6) % 3 : 0;
    js.orientation = (a & 8) ? 2 : 1;
    js.pageFlags = ((a & 0x10) ? kPageLinked : 0) | ((a & 0x20) ? kPageOwnLandscape : 0) | ((b & 0x8) ? kPageUpsideDown : 0) |
                   ((a & 0x80) ? 0x00 : 0x80);
    js.nodeFlags = (a & 0x40) ? kNodeTurned : 0;
    js.paperSize = (a & 0x80) ? 8 : 9;
    js.rotation = kRotations[b & 3];
    js.rotationFlag = (b >> 2) & 1;
    js.colorMode = (b & 0x10) ? 1 : 2;
    js.layoutOrder = (b >> 5) & 1 ? 2 : 4;
    js.resolution = 600;
    const JobFileNames names{zv::MbToU16(s), zv::MbToU16(p), u""};
    combined.InsertNode(kPageNode, new CPageData(js, names), 0, true);
  }
  RecomputeSheetMarks(&combined);
  {
    CCombinedJob dest;
    CPooledJob pool;
    int marked = 0;
    const int prepared = PreparePrintPages(bench.app, bench.folder, &pool, &combined, &dest, nullptr, &marked);
    Require(marked == 0 || marked == 1);
    Require(prepared <= 0);
  }
  {
    CPooledJob pool;
    zv::le::put16(pool.Devmode().data(), 68, 220);
    PrintSettings u;
    u.colorMode = (printer & 4) ? 1 : 2;
    u.copies = 1;
    const int r = PrintCombinedJobFlow(bench.app, &pool, &combined, u, nullptr);
    Require(r == 0 || r == 1 || r == 2 || r == 4 || r == 8 || r == 16 || r == 32 || r == 64 || r == 128 || r == -1);
  }
  // Nothing beside CMB_FOLDER in the JobCombine folder; the work files go.
  for (const auto& e : fs::directory_iterator(bench.jobCombine)) Require(e.path().filename() == "CMB_FOLDER");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(bench.cmb, ec)) fs::remove(e.path(), ec);
  if (bench.reset) bench.reset();
  return 0;
}
